// Hit testing: whether a point in device AA units lies on an object's own content,
// inside the region a mask covers, or on anything of a subtree. Geometry is the
// object's render cache, built for hit testing when the object has none (lines are
// left out of such a cache), and tested with the rasterizer's point-in-fill rule.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "api/display/ContainerObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/SimpleButtonObject.h"
#include "api/display/SpriteObject.h"
#include "avm1/core/ClipActions.h"
#include "avm1/core/DisplayScriptObject.h"
#include "base/geom/CURVE.h"
#include "base/legacy/ScriptAtom.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "display/node/SearchRegion.h"
#include "display/swf/ButtonRecords.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "render/soft/raster/REdge.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

using render::REdge;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

constexpr uint32_t kMouseEventBits = 0x3FC00;

bool inside(const SRECT& rect, SPOINT p) {
    return !rect.isEmpty() && p.x >= rect.xmin && p.x <= rect.xmax && p.y >= rect.ymin && p.y <= rect.ymax;
}

// Whether p lies outside a rectangle grown by the region's radius: a probe's best point is
// an edge end point nearer the region's point than its radius. An empty rectangle holds
// nothing, however grown.
inline bool outsideGrown(const SRECT& rect, SPOINT p, const SearchRegion* region) {
    if (rect.isEmpty()) return true;
    const int64_t r = region ? region->radius : 0;
    return p.x < rect.xmin - r || p.x > rect.xmax + r || p.y < rect.ymin - r || p.y > rect.ymax + r;
}

// The rectangle a subtree's bounds must meet to hold the point or anything near it: the
// point grown by the region's radius, worked out once for all the children of a node.
struct NearWindow {
    NearWindow(SPOINT p, const SearchRegion* region) {
        const int64_t r = region ? region->radius : 0;
        xmin = p.x - r, xmax = p.x + r, ymin = p.y - r, ymax = p.y + r;
    }
    bool missedBy(const SRECT& rect) const {
        return rect.isEmpty() || rect.xmax < xmin || rect.xmin > xmax || rect.ymax < ymin || rect.ymin > ymax;
    }
    int64_t xmin, xmax, ymin, ymax;
};

// Whether a node and all under it are passed by on its subtree bounds before anything
// else is asked of it: the bounds are current and miss the window, and the node is no
// mask and has none (a mask's region test reaches past the bounds).
inline bool passedByOnBounds(const SObject* node, const NearWindow& window, bool regionMode) {
    if (!node->subtreeBoundsCurrent || regionMode || !window.missedBy(node->subtreeBounds)) return false;
    return !(node->flags & SObject::kIsMask) && !node->aux().maskPartner;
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

bool SObject::isTrackAsMenu() const {
    if (characterType == int32_t(CharacterType::Button)) return character && character->trackAsMenu;
    auto* interactive = Quenvar::InteractiveObject::from(getScriptObject());
    using Legacy = Quenvar::InteractiveObject;
    return interactive && interactive->hasFlag(Quenvar::DisplayObject::kButtonMode) &&
           interactive->legacyBooleanProperty(Legacy::LegacyProperty::TrackAsMenu) ==
               Legacy::LegacyBoolean::True;
}

// The object's own content at the point, drawn through `scale9` when a grid applies;
// children are not visited.
bool SObject::hitTestPoint(const RenderContext& context, const Scale9Mapping* scale9, SPOINT point,
                           ProximityProbe* probe, bool regionMode) {
    if (characterType == int32_t(CharacterType::EditText)) return false;
    if (regionMode) return actsAsButton() && hitTestMaskRegion(context, point, true, nullptr) != nullptr;
    // Most objects of a query lie away from the point: the clip state is made only to draw.
    auto drawForHitTest = [&] {
        RenderClipState state;
        state.matrix = context.matrix;
        state.colorTransform = context.colorTransform;
        state.hasScale9 = scale9 != nullptr;
        if (scale9) state.scale9 = *scale9;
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
        return hitTestPoint(state, nullptr, point, nullptr, false) ? this : nullptr;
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

// Outside its scroll rectangle (at the object's place, before the scroll) nothing of the
// object can be hit.
bool SObject::scrollRectAdmits(const Zunder::MATRIX& ownDeviceMatrix, SPOINT point) const {
    const SObjectAuxiliaryData& own = aux();
    if (!(own.surfaceBits & SObjectAuxiliaryData::kScrollRect)) return true;
    Zunder::MATRIX inverse;
    if (!ownDeviceMatrix.invert(inverse, player)) return false;
    SPOINT local;
    inverse.transformPoint(point, local);
    const SObjectAuxiliaryData::ScrollRect& scroll = own.scrollRect;
    const Zunder::SRECT area = scroll.area();
    return local.x >= area.xmin && local.x < area.xmax && local.y >= area.ymin && local.y < area.ymax;
}

// A mask that does not cover the point hides the object; a mask is tested as a region.
bool SObject::maskAdmits(SPOINT point, bool& regionMode) {
    SObject* mask = getMaskLink();
    if (!mask) return true;
    if (flags & kIsMask) {
        regionMode = true;
        return true;
    }
    RenderContext maskContext;
    mask->getParentChainMatrix(maskContext, false);
    return mask->hitTestMaskRegion(maskContext, point, true, nullptr) != nullptr;
}

// Outside the subtree's bounds nothing below can be hit, and a search region's probe
// finds nothing farther than its radius past them; a mask's region test reaches past.
bool SObject::subtreeMisses(SPOINT point, const SearchRegion* region, bool regionMode) const {
    return subtreeBoundsCurrent && !regionMode && outsideGrown(subtreeBounds, point, region);
}

namespace {

// The probe of an own-content test with or without a region: the region's point and
// radius, or the point with radius 0.
ProximityProbe probeFor(const SearchRegion* region, SPOINT point) {
    return ProximityProbe(region ? region->point : point, region ? region->radius : 0);
}

// The own content of `node` at the point in `context`, its nearest point left in
// `probe` when one is given.
bool ownContentAt(SObject* node, const RenderContext& context, const Scale9Mapping* scale9, SPOINT point,
                  ProximityProbe* probe, bool regionMode) {
    const SRECT savedBounds = node->deviceBounds;
    Zunder::MATRIX drawMatrix = context.matrix;
    node->calcDrawnBounds(drawMatrix, scale9, node->deviceBounds);
    // Edges drawn where the object lay before a move that no update has seen yet would
    // answer for the old place: they are drawn again where it lies now.
    const SRECT& bounds = node->deviceBounds;
    const bool moved = bounds.xmin != savedBounds.xmin || bounds.xmax != savedBounds.xmax ||
                       bounds.ymin != savedBounds.ymin || bounds.ymax != savedBounds.ymax;
    if (moved && (node->edgeCache || node->colorList)) node->freeCache();
    const bool hit = node->hitTestPoint(context, scale9, point, probe, regionMode);
    node->deviceBounds = savedBounds;
    return hit;
}

}  // namespace

// The object's own content at the point in `context`, offering its nearest point to the
// region.
bool SObject::ownContentHolds(const RenderContext& context, const Scale9Mapping* scale9, SPOINT point,
                              SearchRegion* region, bool regionMode, ProximityProbe* probeOut) {
    ProximityProbe probe = probeFor(region, point);
    const bool hit = ownContentAt(this, context, scale9, point, region ? &probe : nullptr, regionMode);
    if (region && probe.foundSomething()) region->mergeProbe(this, probe);
    if (probeOut) *probeOut = probe;
    return hit;
}

namespace {

// Every child in drawing order, the children under a clip-depth mask only where the mask
// covers the point; then each clip-depth mask itself, as a region.
template <class Visit>
void visitChildrenUnderClips(SObject* node, const RenderContext& context, SPOINT point, bool regionMode,
                             Visit&& visit) {
    bool clipsSeen = false;
    for (SObject* child = node->firstChild; child;) {
        if (child->aux().clipDepth) {
            clipsSeen = true;
            child = child->hitTestMaskRegion(context, point, false, nullptr);
        } else {
            visit(child, regionMode);
            child = child->nextSibling;
        }
    }
    if (!clipsSeen) return;
    for (SObject* child = node->firstChild; child;) {
        if (child->aux().clipDepth) {
            visit(child, true);
            SObject* next = child->nextSibling;
            while (next && next->depth <= child->aux().clipDepth) next = next->nextSibling;
            child = next;
        } else {
            child = child->nextSibling;
        }
    }
}

// The exact test of `node` over its subtree: the last object hit in drawing order stays in
// `hit`. Each object is tested as the update walk draws it, through the scale-9 mapping it
// takes from its parent's level. The node's own steps are made here; its children are
// tested by `testChildren(context, scale9, point, regionMode, bySubtreeBounds)`, given the
// node's context and mapping.
template <class TestChildren>
void hitTestNodeThen(SObject* node, SObject*& hit, const RenderContext& parentContext,
                     const Scale9Mapping* inherited, SPOINT point, SearchRegion* region,
                     bool includeInvisible, bool regionMode, bool bySubtreeBounds,
                     std::vector<SObject*>* collected, TestChildren&& testChildren) {
    if (!(node->flags & SObject::kVisible) && !includeInvisible) return;
    if (!node->maskAdmits(point, regionMode)) return;
    if (bySubtreeBounds && node->subtreeMisses(point, region, regionMode)) return;
    Scale9Mapping mappingStorage;
    const Scale9Mapping* scale9 = node->getScale9Mapping(parentContext.matrix, mappingStorage, inherited);
    RenderContext context;
    SObject::buildChildContext(context, parentContext, node->matrix, &node->aux().colorTransform);
    // A 3D object's subtree is tested on its plane, in the flat units of its surface,
    // where its grid maps it as its surface paints it; a 3D object inside it on its own.
    const bool onPlane = node->transform3D != nullptr;
    if (onPlane) {
        if (!node->enter3DPlane(parentContext, context, point)) return;
        bySubtreeBounds = false;
    }
    if (!node->scrollRectAdmits(context.matrix, point)) return;
    node->scrollContent(context.matrix, node->getAntialiasScale());
    if (onPlane) scale9 = node->getScale9MappingWithin(context.matrix, mappingStorage);
    if (node->ownContentHolds(context, scale9, point, region, regionMode)) {
        hit = node;
        if (collected) collected->push_back(node);
    }
    testChildren(context, scale9, point, regionMode, bySubtreeBounds);
}

}  // namespace

bool SObject::hitTestOwnTree(SPOINT device) {
    RenderContext parentContext;
    getConcatenatedContext(parentContext, false);
    Scale9Mapping gridStorage;
    const Scale9Mapping* grid = getInheritedScale9Mapping(gridStorage);
    SObject* hit = nullptr;
    hitTestTree(hit, parentContext, grid, device, nullptr, true, false);
    return hit != nullptr;
}

void SObject::hitTestTree(SObject*& hit, const RenderContext& parentContext, const Scale9Mapping* inherited,
                          SPOINT point, SearchRegion* region, bool includeInvisible, bool regionMode,
                          bool bySubtreeBounds, std::vector<SObject*>* collected) {
    hitTestNodeThen(
        this, hit, parentContext, inherited, point, region, includeInvisible, regionMode, bySubtreeBounds,
        collected,
        [&](const RenderContext& context, const Scale9Mapping* scale9, SPOINT at, bool ownRegionMode,
            bool childrenBySubtreeBounds) {
            const NearWindow window(at, region);
            visitChildrenUnderClips(
                this, context, at, ownRegionMode, [&](SObject* child, bool childRegionMode) {
                    if (childrenBySubtreeBounds && passedByOnBounds(child, window, childRegionMode)) return;
                    child->hitTestTree(hit, context, scale9, at, region, includeInvisible, childRegionMode,
                                       childrenBySubtreeBounds, collected);
                });
        });
}

// ----- the pointer-target search

namespace {

bool isSpriteKind(const SObject* node) {
    return node->isSpriteLike() || node->characterType == int32_t(CharacterType::MainMovieClip);
}

// A script sprite, or a node any interactive script object other than a button's speaks
// for, receives the pointer for what its subtree draws.
bool takesPointerForItsSubtree(const SObject* node, Quenvar::DisplayObject* script) {
    if (node->characterType == int32_t(CharacterType::TextLine) ||
        node->characterType == int32_t(CharacterType::Button))
        return false;
    if (isSpriteKind(node)) return node->timeline || script;
    return Quenvar::InteractiveObject::from(script) != nullptr;
}

bool allowsMouseChildren(const SObject* node) {
    auto* container = node ? Quenvar::ContainerObject::from(node->getScriptObject()) : nullptr;
    return !container || container->get_mouseChildren();
}

bool isMouseEnabled(const SObject* node) {
    auto* interactive = Quenvar::InteractiveObject::from(node->getScriptObject());
    return interactive && interactive->get_mouseEnabled();
}

// A script 3 object takes the pointer only where its parent and the stage root let
// their children take it.
bool ancestorsLetChildrenTakeInput(const SObject* node, const MouseTargetSearch& search) {
    return allowsMouseChildren(node->parent) && allowsMouseChildren(search.stageRoot);
}

// The clip a legacy clip's `hitArea` names, or null; without the legacy runtime no
// script names one.
SObject* legacyHitArea(SObject* node) {
    CorePlayer* player = node->player;
    if (!player || !player->collector()) return nullptr;
    avm1::ScriptObject* object = player->scriptObjectOf(node, false);
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    if (!object || !player->getMemberByName(object, "hitArea", value, 0)) return nullptr;
    ScriptThread* timeline = value.getSObject(*player);
    return timeline ? timeline->rootObject.get() : nullptr;
}

// The sprite a script sprite names as its `hitArea`, or null.
SObject* scriptHitArea(const SObject* node) {
    auto* sprite = Quenvar::SpriteObject::from(node->getScriptObject());
    Quenvar::SpriteObject* area = sprite ? sprite->get_hitArea() : nullptr;
    return area ? area->sobject() : nullptr;
}

// Whether a search passing a node by on its subtree bounds passes it by: a hit area may
// lie anywhere.
bool searchPassesBy(SObject* node) {
    if (Quenvar::DisplayObject* script = node->getScriptObject()) {
        Quenvar::SpriteObject* sprite = Quenvar::SpriteObject::from(script);
        Quenvar::SpriteObject* area = sprite ? sprite->get_hitArea() : nullptr;
        return !area || !area->sobject();
    }
    return (node->flags & SObject::kAs3Object) || !node->actsAsButton() || !legacyHitArea(node);
}

// Whether the pointer-target search of `child` tests it just as the exact test of its
// parent's subtree does: a leaf in its parent's plane, not a text field or a button,
// that takes no pointer, so the search goes straight to its own content.
bool searchedAsDrawnLeaf(const SObject* child) {
    if (child->firstChild || child->transform3D || isSpriteKind(child)) return false;
    if (child->characterType == int32_t(CharacterType::EditText) ||
        child->characterType == int32_t(CharacterType::Button))
        return false;
    return !Quenvar::InteractiveObject::from(child->getScriptObject());
}

// The exact tests a subtree test would make of the recorded children, answered from the
// record: the last child hit becomes `hit`, and each probe is offered to the region in
// drawing order.
void replayChildTests(const ChildContentRecord& record, SObject*& hit, SearchRegion* region, SPOINT point) {
    for (int32_t i = 0; i < record.count; ++i) {
        const ChildContentRecord::Test& test = record.tests[i];
        if (test.hit) hit = test.child;
        if (!region) continue;
        ProximityProbe probe = probeFor(region, point);
        probe.bestPoint = {test.bestX, test.bestY};
        probe.bestDistance = test.bestDistance;
        if (probe.foundSomething()) region->mergeProbe(test.child, probe);
    }
}

// A field that was static text and cannot be selected takes the pointer only over its
// characters.
constexpr uint32_t kCharacterHitFlags = textclassic::kWasStatic | textclassic::kNotSelectable;

// Whether a character of the field lies under the device point, as the pointer's
// handling places the point in the field.
bool fieldHitsCharacter(SObject& node, SPOINT devicePoint) {
    textclassic::RichEdit* field = node.richEdit();
    return field && field->characterAtRasterPoint(devicePoint);
}

bool drawsAsShape(const SCharacter* character) {
    return character->type == CharacterType::Shape || character->type == CharacterType::MorphShape ||
           character->type == CharacterType::Text;
}

// What the search learns from one exact test of a subtree on behalf of `owner`: a hit
// makes the owner the target; a candidate no farther than the region's best so far
// becomes the region's, owned by the deepest object that takes the pointer for it.
// `drawnInTree`: the subtree is drawn where it is tested, so what it hits and finds
// near is itself drawn; a hit area or hit state stands for the owner instead.
class SubtreeTest {
public:
    SubtreeTest(MouseTargetSearch& search, SearchRegion* region, SObject* owner, bool drawnInTree)
        : search(search), region(region), owner(owner), drawnInTree(drawnInTree) {
        if (region) copy = region->freshCopy();
    }
    SearchRegion* regionCopy() { return region ? &copy : nullptr; }
    // Runs `test`, which stores what it hits into the slot it is given.
    template <class Test>
    bool run(Test&& test) {
        SObject* hit = nullptr;
        test(hit);
        if (hit) {
            search.target = owner;
            search.drawn = drawnInTree ? hit : owner;
        }
        if (region && copy.candidate && copy.bestDistance <= region->bestDistance) adoptCandidate();
        return hit != nullptr;
    }

private:
    void adoptCandidate() {
        SObject* candidate = drawnInTree ? copy.candidate : owner;
        if (candidate != region->candidate || !region->candidateOwner)
            region->candidateOwner = copy.candidateOwner ? copy.candidateOwner : owner;
        region->candidate = candidate;
        region->candidatePoint = copy.candidatePoint;
        region->bestDistance = copy.bestDistance;
    }

    MouseTargetSearch& search;
    SearchRegion* region;
    SObject* owner;
    bool drawnInTree;
    SearchRegion copy;
};

// Whether a hit-test record of a legacy button lies under the point: each is drawn, as a
// node of its own that lives only for the test, through its record matrix below the
// button.
bool hitRecordsContain(SObject* button, const RenderContext& context, const Scale9Mapping* scale9,
                       SPOINT point, SearchRegion* region) {
    std::vector<ButtonRecord> records;
    if (!readButtonRecords(*button->character, records)) return false;
    ScriptPlayer* movie = button->character->movie;
    for (const ButtonRecord& record : records) {
        if (!(record.flags & ButtonRecord::kHitTest)) continue;
        SCharacter* character = movie ? movie->findCharacter(record.characterId) : nullptr;
        if (!character || character == button->character || !drawsAsShape(character)) continue;
        SObject* probe = SObject::create(button->player);
        probe->parent = button;
        probe->setTimeline(button->timeline);
        probe->setRasterTarget(button->rasterTarget);
        probe->setCharacter(character);
        probe->matrix = record.matrix;
        probe->flags = SObject::kVisible | SObject::kDetached;
        SObject* hit = nullptr;
        probe->hitTestTree(hit, context, scale9, point, region, true, false);
        if (region && region->candidate == probe) region->candidate = button;
        probe->destroy();
        if (hit) return true;
    }
    return false;
}

}  // namespace

bool SObject::actsAsButton() const {
    if (!timeline || !isSpriteLike()) return false;
    if (Quenvar::DisplayObject* script = getScriptObject())
        return Quenvar::SpriteObject::from(script) && script->hasFlag(Quenvar::DisplayObject::kButtonMode);
    if (flags & kAs3Object) return false;
    avm1::ClipActions* actions = timeline->getClipActions();
    return actions && (actions->eventMask() & kMouseEventBits);
}

bool SObject::parentIsButton() const {
    if (!parent) return false;
    return parent->characterType == int32_t(CharacterType::Button) ||
           Quenvar::SimpleButtonObject::from(parent->getScriptObject()) != nullptr;
}

bool SObject::hasButtonModeAncestor() const {
    const DisplayList* list = getDisplayList();
    const SObject* stageRoot = list ? list->getRoot() : nullptr;
    for (const SObject* at = parent; at && at != stageRoot; at = at->parent) {
        if (at->flags & kPlaceBit7) return false;
        auto* sprite = Quenvar::SpriteObject::from(at->getScriptObject());
        if (sprite && sprite->get_buttonMode()) return true;
    }
    return false;
}

void SObject::findMouseTargetInChildren(MouseTargetSearch& search, const RenderContext& context,
                                        const Scale9Mapping* scale9, SPOINT point, SearchRegion* region,
                                        bool regionMode, bool childSearch) {
    const NearWindow window(point, region);
    ChildContentRecord* record =
        search.childRecord && search.childRecord->owner == this ? search.childRecord : nullptr;
    // Inlined into the walk, so a child passed by costs no call.
    auto searchChild = [&](SObject * child, bool childRegionMode) __attribute__((always_inline)) {
        // Most children lie away from the point: they are passed by here, as the search
        // of each would pass it by, without entering it.
        if (search.bySubtreeBounds && passedByOnBounds(child, window, childRegionMode) &&
            searchPassesBy(child))
            return;
        // A clip mask or a child searched otherwise than as drawn leaves the record short.
        if (record && (childRegionMode || !searchedAsDrawnLeaf(child))) record->complete = false;
        child->findMouseTargetIn(search, context, scale9, point, region, childRegionMode, childSearch);
    };
    visitChildrenUnderClips(this, context, point, regionMode, searchChild);
}

// Objects that take the pointer: script sprites (the deepest one whose subtree holds the
// point), legacy buttons and clips acting as buttons (whose insides are their hit area),
// and text fields (by their bounds). Everything else passes the search on to its
// children, and is tested only as drawn.
void SObject::findMouseTargetIn(MouseTargetSearch& search, const RenderContext& parentContext,
                                const Scale9Mapping* inherited, SPOINT point, SearchRegion* region,
                                bool regionMode, bool childSearch) {
    if (!(flags & kVisible)) return;
    if (!maskAdmits(point, regionMode)) return;
    const bool script3 = flags & kAs3Object;
    Quenvar::DisplayObject* script = getScriptObject();
    // A hit area may lie anywhere: only the subtree of an object without one is passed by.
    if (search.bySubtreeBounds && subtreeMisses(point, region, regionMode) && searchPassesBy(this)) return;
    RenderContext context;
    buildChildContext(context, parentContext, matrix, &aux().colorTransform);
    // The subtree tests and hit areas take the device point; the children of a 3D object
    // are searched on its plane, where no subtree bounds apply.
    const SPOINT devicePoint = point;
    struct BoundsRestore {
        MouseTargetSearch& search;
        bool kept;
        ~BoundsRestore() { search.bySubtreeBounds = kept; }
    } restore{search, search.bySubtreeBounds};
    const bool onPlane = transform3D != nullptr;
    if (onPlane) {
        if (!enter3DPlane(parentContext, context, point)) return;
        search.bySubtreeBounds = false;
    }
    if (!scrollRectAdmits(context.matrix, point)) return;
    scrollContent(context.matrix, getAntialiasScale());
    Scale9Mapping mappingStorage;
    const Scale9Mapping* scale9 = onPlane ? getScale9MappingWithin(context.matrix, mappingStorage)
                                          : getScale9Mapping(parentContext.matrix, mappingStorage, inherited);
    auto searchChildren = [&] {
        findMouseTargetInChildren(search, context, scale9, point, region, regionMode, childSearch);
    };
    // The subtree as drawn, or the hit area that stands for it, makes this the target.
    // With a complete record of the children, the subtree test takes their answers from it.
    auto testOwnSubtree = [&](const ChildContentRecord* seen) {
        SubtreeTest test(search, region, this, true);
        test.run([&](SObject*& hit) {
            if (seen) {
                SearchRegion* copy = test.regionCopy();
                hitTestNodeThen(this, hit, parentContext, inherited, devicePoint, copy, false, regionMode,
                                restore.kept, nullptr,
                                [&](const RenderContext&, const Scale9Mapping*, SPOINT at, bool, bool) {
                                    replayChildTests(*seen, hit, copy, at);
                                });
            } else {
                hitTestTree(hit, parentContext, inherited, devicePoint, test.regionCopy(), false, regionMode,
                            restore.kept);
            }
        });
    };
    auto testHitArea = [&](SObject* area) {
        SubtreeTest test(search, region, this, false);
        test.run([&](SObject*& hit) {
            RenderContext areaContext;
            if (area->getConcatenatedContext(areaContext, false))
                area->hitTestTree(hit, areaContext, nullptr, devicePoint, test.regionCopy(), true, false);
        });
    };

    // A field takes the pointer by its bounds, or only over its characters when it was
    // static text that cannot be selected. A field with images is searched on into them:
    // an image that does not act as a button gives the pointer back to the field where
    // a character of the field lies under it.
    if (characterType == int32_t(CharacterType::EditText)) {
        textclassic::RichEdit* field = richEdit();
        if (script3) {
            if (script && !isMouseEnabled(this)) return;
            if (!ancestorsLetChildrenTakeInput(this, search)) return;
            if (field && (field->editFlags & kCharacterHitFlags) == kCharacterHitFlags) {
                if (fieldHitsCharacter(*this, point)) search.target = search.drawn = this;
                return;
            }
        }
        if (parentIsButton()) return;
        Zunder::MATRIX inverse;
        if (context.matrix.invert(inverse, player)) {
            SPOINT local;
            inverse.transformPoint(point, local);
            SRECT bounds;
            getBounds(0, bounds);
            if (inside(bounds, local)) search.target = search.drawn = this;
        }
        if (!field || field->imageTags().empty()) return;
        SObject* const target = search.target;
        SObject* const drawn = search.drawn;
        searchChildren();
        SObject* image = search.target;
        if (image != target && image && !image->actsAsButton() &&
            image->characterType != int32_t(CharacterType::Button) && fieldHitsCharacter(*this, point)) {
            search.target = target;
            search.drawn = drawn;
        }
        return;
    }

    if ((script || script3) && takesPointerForItsSubtree(this, script)) {
        if (!ancestorsLetChildrenTakeInput(this, search) || parentIsButton()) return;
        // The children are searched first; when none takes the pointer the subtree is
        // tested as drawn, from the same context, which tests again what the search of
        // the children tested. A record of those tests answers for them (outside a mask
        // region and a 3D plane, whose tests differ from the search's).
        ChildContentRecord record(this);
        bool recorded = false;
        if (allowsMouseChildren(this)) {
            SObject* const before = search.target;
            search.target = nullptr;
            ChildContentRecord* const outer = search.childRecord;
            recorded = !regionMode && !onPlane;
            search.childRecord = recorded ? &record : nullptr;
            searchChildren();
            search.childRecord = outer;
            if (search.target) return;
            search.target = before;
        }
        if (script && (!isMouseEnabled(this) || characterType == int32_t(CharacterType::LoadedContentHolder)))
            return;
        if (SObject* area = scriptHitArea(this))
            testHitArea(area);
        else
            testOwnSubtree(recorded && record.complete ? &record : nullptr);
        return;
    }
    if (!script && !script3) {
        if (childSearch && isSpriteKind(this) && timeline) {
            searchChildren();
            if (!search.target || isSpriteKind(search.target)) testOwnSubtree(nullptr);
            return;
        }
        if (actsAsButton()) {
            if (SObject* area = legacyHitArea(this))
                testHitArea(area);
            else
                testOwnSubtree(nullptr);
            return;
        }
    }

    if (characterType == int32_t(CharacterType::Button) && character) {
        if (!script3) {
            SubtreeTest test(search, region, this, false);
            test.run([&](SObject*& hit) {
                if (hitRecordsContain(this, context, scale9, point, test.regionCopy())) hit = this;
            });
        } else if (auto* button = Quenvar::SimpleButtonObject::from(script)) {
            if (!button->get_mouseEnabled() || !ancestorsLetChildrenTakeInput(this, search)) return;
            Quenvar::DisplayObject* state = button->get_hitTestState();
            if (SObject* area = state ? state->sobject() : nullptr) {
                SubtreeTest test(search, region, this, false);
                test.run([&](SObject*& hit) {
                    area->hitTestTree(hit, context, scale9, point, test.regionCopy(), true, false);
                });
            }
        } else {
            return;
        }
    }

    // Drawn content of its own; never a target itself. A child whose parent records its
    // children's tests leaves its answer there.
    if (ChildContentRecord* record = search.childRecord; record && record->owner == parent.get()) {
        ProximityProbe probe({0, 0}, 0);  // the probe ownContentHolds made
        const bool hit = ownContentHolds(context, scale9, point, region, regionMode, &probe);
        record->add(this, hit, probe);
        if (hit) search.drawn = this;
    } else if (ownContentHolds(context, scale9, point, region, regionMode)) {
        search.drawn = this;
    }
    searchChildren();
}

}  // namespace coreplayer
