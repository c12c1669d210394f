// The player's mouse drag: which node it moves, from where, and within which bounds.

#include <algorithm>
#include <cstdint>

#include "display/node/SObject.h"
#include "player/CorePlayer.h"

namespace coreplayer {

namespace {

// Pixels to twips in 64 bits, saturated into 32, so no edge wraps.
int32_t edgeTwips(int32_t pixels) {
    const int64_t twips = int64_t(pixels) * 20;
    return int32_t(std::clamp<int64_t>(twips, INT32_MIN, INT32_MAX));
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
    dragBounds.xmin = edgeTwips(std::min(bounds.left, bounds.right));
    dragBounds.xmax = edgeTwips(std::max(bounds.left, bounds.right));
    dragBounds.ymin = edgeTwips(std::min(bounds.top, bounds.bottom));
    dragBounds.ymax = edgeTwips(std::max(bounds.top, bounds.bottom));
}

// The node keeps its flags: a node once dragged stays under script control. No drop
// target is worked out, since nothing followed the pointer.
void CorePlayer::stopDrag() {
    if (!dragObject) return;
    dragObject = nullptr;
    dragBounds = emptyDragBounds();
}

}  // namespace coreplayer
