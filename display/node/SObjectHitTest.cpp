// Hit testing: whether a point in device AA units lies on an object's own content,
// inside the region a mask covers, or on anything of a subtree. Geometry is the
// object's render cache, built for hit testing when the object has none (lines are
// left out of such a cache), and tested with the rasterizer's point-in-fill rule.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "api/display/InteractiveObject.h"
#include "avm1/core/ClipActions.h"
#include "base/geom/CURVE.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SearchRegion.h"
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "player/ScriptThread.h"
#include "render/soft/raster/REdge.h"

namespace coreplayer {

using render::REdge;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

constexpr uint32_t kMouseEventBits = 0x3FC00;

bool inside(const SRECT& rect, SPOINT p) {
    return !rect.isEmpty() && p.x >= rect.xmin && p.x <= rect.xmax && p.y >= rect.ymin && p.y <= rect.ymax;
}

// A probe's best point is an edge end point nearer the region's point than its radius.
SRECT grownBy(SRECT rect, const SearchRegion* region) {
    if (!region || rect.isEmpty()) return rect;
    const int64_t r = region->radius;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return SRECT{clamp(rect.xmin - r), clamp(rect.xmax + r), clamp(rect.ymin - r), clamp(rect.ymax + r)};
}

// The end point of the list's edges nearest to p, other than p itself.
bool findNearestEdgeEndpoint(const REdge* edges, SPOINT p, SPOINT& out) {
    bool found = false;
    int32_t best = 0;
    for (const REdge* edge = edges; edge; edge = edge->next) {
        for (SPOINT end : {SPOINT{edge->x1, edge->y1}, SPOINT{edge->x2, edge->y2}}) {
            const int32_t dx = end.x - p.x, dy = end.y - p.y;
            const int32_t squared = int32_t(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
            if (squared == 0) continue;
            if (!found || squared < best) {
                best = squared;
                out = end;
                found = true;
            }
        }
    }
    return found;
}

void offerNearestEndpoint(const REdge* edges, SPOINT p, ProximityProbe* probe) {
    SPOINT nearest;
    if (probe && findNearestEdgeEndpoint(edges, p, nearest)) probe->consider(nearest);
}

}  // namespace

void ProximityProbe::consider(SPOINT candidate) {
    const int32_t dx = std::abs(candidate.x - point.x), dy = std::abs(candidate.y - point.y);
    if (dx >= bestDistance || dy >= bestDistance) return;
    const int32_t distance = SPOINT{dx, dy}.length();
    if (distance < bestDistance) {
        bestDistance = distance;
        bestPoint = candidate;
    }
}

void SearchRegion::mergeProbe(SObject* object, const ProximityProbe& probe) {
    if (bestDistance < 1 || probe.bestDistance >= bestDistance || !inside(clip, probe.bestPoint)) return;
    candidate = object;
    candidatePoint = probe.bestPoint;
    bestDistance = probe.bestDistance;
}

// Legacy sprites act as buttons when their clip events include a mouse event; script 3
// sprites need a script object, which no display object has here.
bool SObject::actsAsButton() const {
    if (!timeline || (characterType != int32_t(CharacterType::Sprite) &&
                      characterType != int32_t(CharacterType::LoadedContentHolder)))
        return false;
    if (flags & kAs3Object) return false;
    avm1::ClipActions* actions = timeline->getClipActions();
    return actions && (actions->eventMask() & kMouseEventBits);
}

bool SObject::isTrackAsMenu() const {
    if (characterType == int32_t(CharacterType::Button)) return character && character->trackAsMenu;
    auto* interactive = dynamic_cast<Quenvar::InteractiveObject*>(getScriptObject());
    using Legacy = Quenvar::InteractiveObject;
    return interactive && interactive->hasFlag(Quenvar::DisplayObject::kButtonMode) &&
           interactive->legacyBooleanProperty(Legacy::LegacyProperty::TrackAsMenu) ==
               Legacy::LegacyBoolean::True;
}

// The object's own content at the point; children are not visited.
bool SObject::hitTestPoint(const RenderContext& context, SPOINT point, ProximityProbe* probe,
                           bool regionMode) {
    if (characterType == int32_t(CharacterType::EditText)) return false;
    if (regionMode) return actsAsButton() && hitTestMaskRegion(context, point, true, nullptr) != nullptr;
    // Most objects of a query lie away from the point: the clip state is made only to draw.
    auto drawForHitTest = [&] {
        RenderClipState state;
        state.matrix = context.matrix;
        state.colorTransform = context.colorTransform;
        draw(state, 1, 0);
    };
    if (inside(deviceBounds, point)) {
        drawForHitTest();
        const bool hit = render::hitTestEdges(edgeCache, colorList, point);
        offerNearestEndpoint(edgeCache, point, probe);
        return hit;
    }
    if (probe && !deviceBounds.isEmpty()) {
        SRECT grown = deviceBounds;
        const int32_t growX = std::max(0, probe->radius - (grown.xmax - grown.xmin) / 2);
        const int32_t growY = std::max(0, probe->radius - (grown.ymax - grown.ymin) / 2);
        grown.xmin -= growX, grown.xmax += growX, grown.ymin -= growY, grown.ymax += growY;
        if (inside(grown, point)) {
            drawForHitTest();
            offerNearestEndpoint(edgeCache, point, probe);
        }
    }
    return false;
}

// Counts the winding of the ray from the point towards +x over the edges with a fill
// on one side only, through the whole subtree. Legacy content of SWF 5 and earlier
// tests a mask as one shape.
SObject* SObject::hitTestMaskRegion(const RenderContext& context, SPOINT point, bool single, int* winding) {
    RenderClipState state;
    state.matrix = context.matrix;
    state.colorTransform = context.colorTransform;
    concatState(state, matrix, aux().colorTransform);
    draw(state, 1, single ? 1 : 0);
    if (!winding && timeline && (!timeline->movie || timeline->movie->swfVersion <= 5)) {
        calcTransformedBounds(state.matrix, deviceBounds);
        return hitTestPoint(state, point, nullptr, false) ? this : nullptr;
    }
    int localCount = 0;
    int& count = winding ? *winding : localCount;
    for (const REdge* edge = edgeCache; edge; edge = edge->next) {
        if (point.y < edge->y1 || point.y >= edge->y2) continue;
        Zunder::CURVE curve;
        if (edge->isLine)
            curve.setLine({edge->x1, edge->y1}, {edge->x2, edge->y2});
        else
            curve.set({edge->x1, edge->y1}, {edge->cx, edge->cy}, {edge->x2, edge->y2});
        if ((curve.countCrossings(point, 0) & 1) && edge->colour1 && !edge->colour2) count += edge->direction;
    }
    for (SObject* child = firstChild; child; child = child->nextSibling)
        child->hitTestMaskRegion(state, point, true, &count);
    if (single) return count ? this : nullptr;
    if (count) return nextSibling;
    SObject* next = nextSibling;
    while (next && next->depth <= aux().clipDepth) next = next->nextSibling;
    return next;
}

// The exact test over a subtree: the last object hit in drawing order stays in `hit`.
void SObject::hitTestTree(SObject*& hit, const RenderContext& parentContext, SPOINT point,
                          SearchRegion* region, bool includeInvisible, bool regionMode,
                          bool bySubtreeBounds) {
    if (!(flags & kVisible) && !includeInvisible) return;
    if (SObject* mask = getMaskLink()) {
        if (flags & kIsMask) {
            regionMode = true;
        } else {
            RenderContext maskContext;
            mask->getParentChainMatrix(maskContext, false);
            if (!mask->hitTestMaskRegion(maskContext, point, true, nullptr)) return;
        }
    }
    // Outside the subtree's bounds nothing below can be hit, and a search region's probe
    // finds nothing farther than its radius past them; a mask's region test reaches past.
    if (bySubtreeBounds && subtreeBoundsCurrent && !regionMode &&
        !inside(grownBy(subtreeBounds, region), point))
        return;
    RenderContext context;
    buildChildContext(context, parentContext, matrix, &aux().colorTransform);
    const SRECT savedBounds = deviceBounds;
    calcTransformedBounds(context.matrix, deviceBounds);
    ProximityProbe probe(region ? region->point : point, region ? region->radius : 0);
    if (hitTestPoint(context, point, region ? &probe : nullptr, regionMode)) hit = this;
    if (region && probe.foundSomething()) region->mergeProbe(this, probe);
    deviceBounds = savedBounds;
    for (SObject* child = firstChild; child;) {
        if (child->aux().clipDepth) {
            child = child->hitTestMaskRegion(context, point, false, nullptr);
        } else {
            child->hitTestTree(hit, context, point, region, includeInvisible, regionMode, bySubtreeBounds);
            child = child->nextSibling;
        }
    }
    for (SObject* child = firstChild; child;) {
        if (child->aux().clipDepth) {
            child->hitTestTree(hit, context, point, region, includeInvisible, true, bySubtreeBounds);
            SObject* next = child->nextSibling;
            while (next && next->depth <= child->aux().clipDepth) next = next->nextSibling;
            child = next;
        } else {
            child = child->nextSibling;
        }
    }
}

SObject* DisplayList::hitTestPoint(SPOINT stagePoint, bool includeInvisible) {
    calc();
    SPOINT device;
    stageMatrix.transformPoint(stagePoint, device);
    RenderContext stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    SObject* hit = nullptr;
    root->hitTestTree(hit, stage, device, nullptr, includeInvisible, false, true);
    return hit;
}

}  // namespace coreplayer
