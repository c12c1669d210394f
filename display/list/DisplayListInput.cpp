// The object that takes pointer input at a point of the view: the topmost object drawn
// there, carried up to the display object whose script object takes input for it. A
// script object takes input when it is an InteractiveObject with `mouseEnabled` set; a
// container whose `mouseChildren` is clear, and a button, take the input of everything
// inside them.

#include <algorithm>
#include <limits>

#include "api/display/ContainerObject.h"
#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/SearchRegion.h"
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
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
        const bool keepsChildrensInput = (container && !container->get_mouseChildren()) ||
                                         at->characterType == int32_t(CharacterType::Button);
        if (target && keepsChildrensInput)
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
    SObject* hit = nullptr;
    root->hitTestTree(hit, stageContext(), viewToDevice(viewPixel), nullptr, includeInvisible, false, true);
    return hit ? inputTargetOf(hit, root.get()) : nullptr;
}

namespace {

// A touch goes to a small object near it, rather than to the large one it lands on, only
// when the small one lies inside the large one, is near enough and is much smaller.
constexpr int32_t kTouchRegionHalfSize = 40;  // device pixels
constexpr int32_t kNearestTouchDistance = 19;
constexpr double kLargerAreaFactor = 20.0;
constexpr int32_t kSiblingOrderVersion = 17;

bool contains(const Zunder::SRECT& outer, const Zunder::SRECT& inner) {
    return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
           inner.ymax <= outer.ymax;
}

uint32_t areaOf(const Zunder::SRECT& rect) {
    return uint32_t(rect.xmax - rect.xmin) * uint32_t(rect.ymax - rect.ymin);
}

// From SWF 17 a candidate inside the hit, or inside a sibling of it, takes the touch only
// on the stage's top level and only from a hit drawn below it.
bool passesOrderTest(const SObject* hit, const SObject* candidate) {
    const SObject* parent = hit->parent;
    if (!parent) return true;
    const SObject* sibling = candidate;
    while (sibling && sibling->parent != parent) sibling = sibling->parent;
    if (!sibling) return true;
    if (parent->parent) return false;
    if (sibling == hit) return false;
    for (const SObject* child = parent->firstChild; child; child = child->nextSibling) {
        if (child == hit) return true;
        if (child == sibling) return false;
    }
    return false;
}

}  // namespace

bool DisplayList::candidateTakesTouch(SObject* hit, SObject* candidate, int32_t distance) {
    if (player->getEffectiveSwfVersion() >= kSiblingOrderVersion && !passesOrderTest(hit, candidate))
        return false;
    Zunder::SRECT hitBounds, candidateBounds;
    hit->getBoundsInSpace(hitBounds, true, false);
    candidate->getBoundsInSpace(candidateBounds, true, false);
    if (hitBounds.isEmpty() || candidateBounds.isEmpty() || !contains(hitBounds, candidateBounds))
        return false;
    const uint32_t candidateArea = areaOf(candidateBounds);
    const double ratio = candidateArea ? double(areaOf(hitBounds)) / double(candidateArea)
                                       : std::numeric_limits<double>::infinity();
    return ratio > kLargerAreaFactor && distance <= kNearestTouchDistance;
}

SObject* DisplayList::findMouseTarget(Zunder::SPOINT viewPixel, int32_t pointer) {
    if (!root || !stageSurface) return nullptr;
    const Zunder::SPOINT device = viewToDevice(viewPixel);
    const Zunder::SRECT& stageBounds = stageSurface->bounds;
    if (device.x < stageBounds.xmin || device.x > stageBounds.xmax || device.y < stageBounds.ymin ||
        device.y > stageBounds.ymax)
        return nullptr;
    if (mouseCacheValid && mouseCachePointer == pointer && mouseCachePoint.x == device.x &&
        mouseCachePoint.y == device.y)
        return mouseCacheObject.get();
    calc();
    mouseCacheValid = 1;
    mouseCachePointer = pointer;
    mouseCachePoint = device;
    const int32_t half = saturatingProduct(kTouchRegionHalfSize, getAntialiasScale());
    Zunder::SRECT clip{
        std::max(stageBounds.xmin, device.x - half), std::min(stageBounds.xmax, device.x + half),
        std::max(stageBounds.ymin, device.y - half), std::min(stageBounds.ymax, device.y + half)};
    SearchRegion region;
    region.init(device, half, half, clip);
    SObject* hit = nullptr;
    root->hitTestTree(hit, stageContext(), device, &region, false, false, true);
    SObject* target = hit;
    if (!hit)
        target = region.candidate;
    else if (region.candidate && region.candidate != hit &&
             candidateTakesTouch(hit, region.candidate, region.bestDistance))
        target = region.candidate;
    mouseCacheObject = target;
    return target;
}

SObject* DisplayList::touchInputTarget(Zunder::SPOINT viewPixel, int32_t pointer) {
    if (!root || (view.get() && view->mouseLocked)) return nullptr;
    SObject* target = findMouseTarget(viewPixel, pointer);
    return target ? inputTargetOf(target, root.get()) : nullptr;
}

Zunder::SPOINT DisplayList::viewToDevice(Zunder::SPOINT viewPixel) const {
    const int32_t aa = getAntialiasScale();
    return {saturatingProduct(viewPixel.x, aa), saturatingProduct(viewPixel.y, aa)};
}

RenderContext DisplayList::stageContext() const {
    RenderContext stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    return stage;
}

int32_t DisplayList::saturatingProduct(int32_t value, int32_t factor) {
    const int64_t product = int64_t(value) * factor;
    if (product > INT32_MAX) return INT32_MAX;
    if (product < INT32_MIN) return INT32_MIN;
    return int32_t(product);
}

}  // namespace coreplayer
