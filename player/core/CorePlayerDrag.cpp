// The player's mouse drag: which node it moves, from where, and within which bounds,
// and the move of a dragged node with the pointer, which the touch drags share.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/input/PointerInput.h"
#include "player/input/TouchPointState.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

struct DragVector {
    double x = 0;
    double y = 0;
    DragVector operator+(DragVector o) const { return {x + o.x, y + o.y}; }
    DragVector operator-(DragVector o) const { return {x - o.x, y - o.y}; }
    bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

DragVector vectorOf(Zunder::SPOINT p) {
    return {double(p.x), double(p.y)};
}

Zunder::SPOINT wholeTwips(DragVector v) {
    return {Quenvar::saturatingInt32(std::round(v.x)), Quenvar::saturatingInt32(std::round(v.y))};
}

// A matrix in doubles, mapping (x, y) to (a x + c y + tx, b x + d y + ty).
struct DragAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    explicit DragAffine(const Zunder::MATRIX& m)
        : a(m.getA()), b(m.getB()), c(m.getC()), d(m.getD()), tx(m.tx), ty(m.ty) {}
    DragAffine(double a, double b, double c, double d, double tx, double ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

    DragVector delta(DragVector v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    DragVector apply(DragVector v) const { return delta(v) + DragVector{tx, ty}; }
    // None for a singular (or non-finite) matrix.
    std::optional<DragAffine> inverse() const {
        const double determinant = a * d - b * c;
        if (determinant == 0 || !std::isfinite(determinant)) return std::nullopt;
        const double ia = d / determinant, ib = -b / determinant, ic = -c / determinant, id = a / determinant;
        return DragAffine(ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty));
    }
};

bool isUnderStageRoot(const SObject* node, const SObject* stageRoot) {
    if (!node || node->destroyed || !stageRoot) return false;
    while (node->parent) node = node->parent;
    return node == stageRoot;
}

}  // namespace

void CorePlayer::startDrag(SObject* node, bool lockCenter, const DragPixelBounds& bounds) {
    if (!node) return;
    dragObject = node;
    node->flags |= SObject::kScriptControlled;
    dragStart = Zunder::SPOINT{mouseX, mouseY};
    if (lockCenter)
        node->flags |= SObject::kLockCenter;
    else
        node->flags &= ~uint32_t(SObject::kLockCenter);
    if (!bounds.hasBounds) {
        dragBounds = emptyDragBounds();
        return;
    }
    dragBounds.xmin = wholePixelsToTwipsSaturated(std::min(bounds.left, bounds.right));
    dragBounds.xmax = wholePixelsToTwipsSaturated(std::max(bounds.left, bounds.right));
    dragBounds.ymin = wholePixelsToTwipsSaturated(std::min(bounds.top, bounds.bottom));
    dragBounds.ymax = wholePixelsToTwipsSaturated(std::max(bounds.top, bounds.bottom));
}

// The node keeps its flags: a node once dragged stays under script control. No drop
// target is worked out, since nothing followed the pointer.
void CorePlayer::stopDrag() {
    if (!dragObject) return;
    dragObject = nullptr;
    dragBounds = emptyDragBounds();
}

bool CorePlayer::viewToStageTwips(Zunder::SPOINT viewPoint, Zunder::SPOINT& out) const {
    const std::optional<DragAffine> fromView = DragAffine(displayList.stageMatrix).inverse();
    if (!fromView) return false;
    const double scale = displayList.getAntialiasScale();
    const DragVector stage = fromView->apply({viewPoint.x * scale, viewPoint.y * scale});
    if (!stage.finite()) return false;
    out = wholeTwips(stage);
    return true;
}

bool CorePlayer::updateDrag(Zunder::SPOINT viewPoint) {
    if (isPaused() || !dragObject) return false;
    if (moveDraggedNode(dragObject, dragStart, dragBounds, viewPoint)) return true;
    stopDrag();
    return false;
}

// Without kLockCenter the node moves by the pointer's movement in its parent's
// coordinates; with it the node's origin goes under the pointer. A position the bounds
// clamp moves the followed point back by the part cut off, so moving back moves the node
// at once.
bool CorePlayer::moveDraggedNode(SObject* node, Zunder::SPOINT& reference, const Zunder::SRECT& bounds,
                                 Zunder::SPOINT viewPoint) {
    if (!isUnderStageRoot(node, displayList.getRoot())) return false;
    Zunder::SPOINT stagePoint;
    if (!viewToStageTwips(viewPoint, stagePoint)) return true;
    const DragAffine parents(ancestorMatrix(node, false));
    const std::optional<DragAffine> toParent = parents.inverse();
    if (!toParent) return true;
    const bool lockCenter = node->flags & SObject::kLockCenter;
    const DragVector pointer = vectorOf(stagePoint);
    const DragVector wanted = lockCenter ? toParent->apply(pointer)
                                         : DragVector{double(node->matrix.tx), double(node->matrix.ty)} +
                                               toParent->delta(pointer - vectorOf(reference));
    if (!wanted.finite()) return true;
    DragVector placed = wanted;
    if (!bounds.isEmpty()) {
        placed.x = std::clamp(placed.x, double(bounds.xmin), double(bounds.xmax));
        placed.y = std::clamp(placed.y, double(bounds.ymin), double(bounds.ymax));
    }
    const DragVector followed = lockCenter ? parents.apply(placed) : pointer - parents.delta(wanted - placed);
    const Zunder::SPOINT position = wholeTwips(placed);
    setPositionTwips(node, false, position.x);
    setPositionTwips(node, true, position.y);
    if (followed.finite()) reference = wholeTwips(followed);
    return true;
}

bool CorePlayer::updateTouchDrag(int32_t touchId, const Zunder::SPOINT* point) {
    if (isPaused() || !pointerInput || !point) return false;
    TouchPointState* touch = pointerInput->touchPoints->find(touchId);
    SObject* node = touch ? touch->dragObject.get() : nullptr;
    if (!node) return false;
    if (moveDraggedNode(node, touch->dragReference, touch->dragBounds, *point)) return true;
    touch->dragObject = nullptr;
    touch->dragging = false;
    return false;
}

}  // namespace coreplayer
