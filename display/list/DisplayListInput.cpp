// The object that takes pointer input at a point of the view, and, for a touch, a much
// smaller object near it: both from one pointer-target search (SObjectHitTest.cpp).

#include <algorithm>
#include <limits>

#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/SearchRegion.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"

namespace coreplayer {

using Zunder::SPOINT;

DisplayList::MouseTargetAnswer DisplayList::searchMouseTarget(Zunder::SPOINT device, SearchRegion* region) {
    if (!root) return {};
    calc();
    MouseTargetSearch search;
    search.stageRoot = root.get();
    search.bySubtreeBounds = true;
    const RenderContext stage = stageContext();
    RenderContext rootContext;
    SObject::buildChildContext(rootContext, stage, root->matrix, &root->aux().colorTransform);
    // The stage root takes no pointer itself; its drawn content is tested as any other's.
    if (!(root->flags & SObject::kVisible)) return {};
    if (root->ownContentHolds(rootContext, nullptr, device, region, false)) search.drawn = root.get();
    root->findMouseTargetInChildren(search, rootContext, nullptr, device, region, false, false);
    return {search.target, search.drawn};
}

SObject* DisplayList::mouseTargetAt(Zunder::SPOINT viewPixel) {
    return searchMouseTarget(viewToDevice(viewPixel), nullptr).target;
}

// A legacy target without a script object of its own is spoken for by the nearest object
// above it that has one.
SObject* DisplayList::scriptTargetOf(SObject* target) const {
    for (SObject* at = target; at && at != root.get(); at = at->parent)
        if (at->getScriptObject()) return at;
    return nullptr;
}

SObject* DisplayList::hitTestInput(Zunder::SPOINT viewPixel) {
    if (!root || (view.get() && view->mouseLocked)) return nullptr;
    return scriptTargetOf(mouseTargetAt(viewPixel));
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
    const uint32_t candidateArea = Zunder::SRECT::area(candidateBounds);
    const double ratio = candidateArea ? double(Zunder::SRECT::area(hitBounds)) / double(candidateArea)
                                       : std::numeric_limits<double>::infinity();
    return ratio > kLargerAreaFactor && distance <= kNearestTouchDistance;
}

SObject* DisplayList::findMouseTarget(Zunder::SPOINT viewPixel, int32_t pointer) {
    return touchAnswer(viewPixel, pointer).drawn;
}

SObject* DisplayList::touchInputTarget(Zunder::SPOINT viewPixel, int32_t pointer) {
    if (!root || (view.get() && view->mouseLocked)) return nullptr;
    return scriptTargetOf(touchAnswer(viewPixel, pointer).target);
}

// The exact answer stands unless the candidate takes the touch by the rule above; the
// pointer goes to the object that takes it for what was chosen.
DisplayList::MouseTargetAnswer DisplayList::touchAnswer(Zunder::SPOINT viewPixel, int32_t pointer) {
    if (!root || !stageSurface) return {};
    const Zunder::SPOINT device = viewToDevice(viewPixel);
    const Zunder::SRECT& stageBounds = stageSurface->bounds;
    if (device.x < stageBounds.xmin || device.x > stageBounds.xmax || device.y < stageBounds.ymin ||
        device.y > stageBounds.ymax)
        return {};
    if (mouseCacheValid && mouseCachePointer == pointer && mouseCachePoint.x == device.x &&
        mouseCachePoint.y == device.y)
        return {mouseCacheTarget.get(), mouseCacheObject.get()};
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
    MouseTargetAnswer answer = searchMouseTarget(device, &region);
    if (region.candidate &&
        (!answer.drawn || (region.candidate != answer.drawn &&
                           candidateTakesTouch(answer.drawn, region.candidate, region.bestDistance))))
        answer = {region.candidateOwner, region.candidate};
    mouseCacheObject = answer.drawn;
    mouseCacheTarget = answer.target;
    return answer;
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

SObject* DisplayList::hitTestPoint(SPOINT stagePoint, bool includeInvisible) {
    calc();
    SPOINT device;
    stageMatrix.transformPoint(stagePoint, device);
    RenderContext stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    SObject* hit = nullptr;
    root->hitTestTree(hit, stage, nullptr, device, nullptr, includeInvisible, false, true);
    return hit;
}

}  // namespace coreplayer
