/*
 * Resets, traces and walks the pointer state. Dispatch can still reach the ancestors of a hovered
 * object that was unlinked, because their chain is saved beforehand.
 */
#include "player/input/PointerInput.h"

#include "display/node/SObject.h"

namespace coreplayer {

void PointerInput::clear() {
    mouseOverTarget = nullptr;
    mouseDownTarget = nullptr;
    hoverObjectRef = nullptr;
    middleDownTarget = nullptr;
    lastMiddleClickTarget = nullptr;
    rightDownTarget = nullptr;
    lastRightClickTarget = nullptr;
    hoverObjectTime = 0;
    savedOverChain.clear();
    // The map is emptied in place, not dropped, since only the constructor makes one.
    touchPoints->clear();
    gestureTarget = nullptr;
    proximityPoint = nullptr;
}

void PointerInput::saveOverChainLeaving(SObject* leaving, SObject* stageRoot) {
    SObject* hovered = mouseOverTarget.get();
    if (!hovered || !(hovered == leaving || hovered->isDescendantOf(leaving))) return;
    // A removal tells of the object again once it is unlinked; the chain is the one it had.
    const SObject* top = hovered;
    while (top->parent) top = top->parent;
    // Once unlinked, the object's topmost parent is no longer the stage root, so a repeated call
    // returns before it can overwrite the good chain.
    if (top != stageRoot) return;
    savedOverChain.clear();
    collectChain(hovered, stageRoot, savedOverChain);
}

void PointerInput::collectChain(SObject* node, const SObject* stageRoot, Zunder::WeakRefList<SObject>& out) {
    for (SObject* at = node; at; at = at->parent) {
        if (at->getScriptObject()) out.add(at);
        // Tested after the add, so the root itself is included when it has a script object.
        if (at == stageRoot) break;
    }
}

bool PointerInput::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (const Zunder::WeakMember<SObject>* reference :
         {&mouseOverTarget, &mouseDownTarget, &hoverObjectRef, &middleDownTarget, &lastMiddleClickTarget,
          &rightDownTarget, &lastRightClickTarget, &gestureTarget})
        gc->traceObjectPointer(*reference);
    savedOverChain.gcTrace(gc);
    gc->traceObjectPointer(touchPoints);
    gc->traceObjectPointer(proximityPoint);
    return false;
}

}  // namespace coreplayer
