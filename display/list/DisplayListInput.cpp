// The object that takes pointer input at a point of the view: the topmost object drawn
// there, carried up to the display object whose script object takes input for it. A
// script object takes input when it is an InteractiveObject with `mouseEnabled` set; a
// container whose `mouseChildren` is clear takes the input of everything inside it.

#include "api/display/ContainerObject.h"
#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/view/View.h"

namespace coreplayer {

namespace {

// The input target for a hit on `hit`: the nearest interactive object at or above it
// below the stage root, unless a container above it keeps its children's input.
SObject* inputTargetOf(SObject* hit, const SObject* stageRoot) {
    SObject* target = nullptr;
    for (SObject* at = hit; at && at != stageRoot; at = at->parent) {
        auto* interactive = dynamic_cast<Quenvar::InteractiveObject*>(at->getScriptObject());
        if (!interactive) continue;
        auto* container = dynamic_cast<Quenvar::ContainerObject*>(interactive);
        if (target && container && !container->get_mouseChildren())
            target = interactive->get_mouseEnabled() ? at : nullptr;
        else if (!target && interactive->get_mouseEnabled())
            target = at;
    }
    return target;
}

}  // namespace

SObject* DisplayList::hitTestInput(Zunder::SPOINT viewPixel, bool includeInvisible) {
    if (!root || (view.get() && view->mouseLocked)) return nullptr;
    calc();
    const int32_t aa = getAntialiasScale();
    const Zunder::SPOINT device{saturatingProduct(viewPixel.x, aa), saturatingProduct(viewPixel.y, aa)};
    RenderContext stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    SObject* hit = nullptr;
    root->hitTestTree(hit, stage, device, nullptr, includeInvisible, false, true);
    return hit ? inputTargetOf(hit, root.get()) : nullptr;
}

int32_t DisplayList::saturatingProduct(int32_t value, int32_t factor) {
    const int64_t product = int64_t(value) * factor;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return int32_t(product);
}

}  // namespace coreplayer
