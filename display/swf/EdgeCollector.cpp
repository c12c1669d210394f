/*
 * Turns curves and polygons into edge records on a caller's list. The base splitter's `addCurve`
 * cuts each curve by the version's rules and works through two overrides: `notePiece` may add a
 * piece to its fills' extents and decides whether it is emitted, and `newEdge` supplies a record
 * stamped with the current fills, kind and order. These must therefore be set before curves are
 * added. Strokes bypass the splitter here: their edges are copied over, or their chain is spliced
 * on whole.
 */
#include "display/swf/EdgeCollector.h"

#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/StrokeBuilder.h"

namespace coreplayer {

using render::RColor;
using render::REdge;
using render::SplitRules;
using Zunder::CURVE;
using Zunder::SRECT;

namespace {

bool isPaintFill(const RColor* colour) {
    return colour && (colour->kind == RColor::kBitmap || colour->kind == RColor::kGradient);
}

void uniteExtent(RColor* colour, int index, const SRECT& bounds) {
    SRECT& extent = colour->getFillExtent()[index];
    SRECT::setUnion(extent, extent, bounds);
}

}  // namespace

void takeStrokeEdges(render::StrokeBuilder& stroker, CorePlayer* player, REdge** listHead) {
    for (const REdge* edge = stroker.edges(); edge; edge = edge->next) {
        REdge* copy = player->edgeAllocator.allocate();
        if (!copy) return;
        *copy = *edge;
        // The copy brings the stroke builder's links along, so both are replaced. Pushing at the
        // head reverses the order: A, B, C end as C, B, A before the old list.
        copy->bucketNext = nullptr;
        copy->next = *listHead;
        *listHead = copy;
    }
}

StrokeEdgeChain::~StrokeEdgeChain() {
    if (m_head) m_player->edgeAllocator.freeChain(m_head);
}

REdge* StrokeEdgeChain::takeRecord() {
    REdge* edge = m_player->edgeAllocator.allocate();
    if (!edge) return nullptr;
    edge->next = m_head;
    m_head = edge;
    if (!m_first) m_first = edge;
    return edge;
}

void StrokeEdgeChain::moveOnto(REdge** listHead) {
    if (!m_head) return;
    // Records are pushed at the head, so the first one taken is the tail and the lists join
    // without a walk.
    m_first->next = *listHead;
    *listHead = m_head;
    // Hands the records over: with the head still set, the destructor would free edges the list
    // now holds.
    m_head = m_first = nullptr;
}

// Version 7 gets short coordinates and the line limit but no curve width limit; 8 to 12 get all
// three; 13 and up keep only the width limit.
SplitRules EdgeCollector::rulesForVersion(int32_t swfVersion) {
    const bool shortCoordinates = swfVersion < 13;
    return SplitRules{
        .turnCut = SplitRules::TurnCut::kFixedEveryPiece,
        .maxCurveHeight = SplitRules::kMaxCurveRows,
        .maxCurveWidth = swfVersion >= 8 ? 256 : SplitRules::kUnlimited,
        .maxLineExtent = shortCoordinates ? 32768 : SplitRules::kUnlimited,
        .shortCoordinates = shortCoordinates,
        .maxSplitDepth = kMaxSplitDepth,
        .nearChordIsLine = true,
    };
}

void EdgeCollector::addMappedQuad(const Zunder::SPOINT (&corners)[4], const Zunder::MATRIX& toDevice) {
    Zunder::SPOINT device[4];
    for (int i = 0; i < 4; ++i) toDevice.transformPoint(corners[i], device[i]);
    addQuad(device);
}

void EdgeCollector::addQuad(const Zunder::SPOINT (&device)[4]) {
    addPolygon(device, 4);
}

void EdgeCollector::addPolygon(const Zunder::SPOINT* device, int count) {
    for (int i = 0; i < count; ++i) {
        Zunder::CURVE side;
        side.setLine(device[i], device[(i + 1) % count]);
        addCurve(side);
    }
}

void addRectEdges(CorePlayer* player, DisplayList* list, REdge** listHead, const SRECT& rect,
                  const Zunder::MATRIX& toDevice, RColor* colour) {
    EdgeCollector collector(player, list, listHead);
    collector.fill0 = colour;
    collector.edgeKind = REdge::kEvenOdd;
    // `colour` is dereferenced here, so it must not be null.
    collector.order = colour->order;
    const Zunder::SPOINT corners[] = {
        {rect.xmin, rect.ymax}, {rect.xmax, rect.ymax}, {rect.xmax, rect.ymin}, {rect.xmin, rect.ymin}};
    collector.addMappedQuad(corners, toDevice);
}

EdgeCollector::EdgeCollector(CorePlayer* owner, DisplayList* list, REdge** head)
    : EdgeSplitter(rulesForVersion(owner->getEffectiveSwfVersion())),
      player(owner),
      displayList(list),
      listHead(head) {}

bool EdgeCollector::notePiece(const CURVE& piece) {
    if (boundsMode == 0) return true;
    CURVE mapped = piece;
    // The mapped copy is only measured; the matrix does not change the piece that is emitted.
    if (hasMatrix) {
        matrix.transformPoint(piece.anchor1, mapped.anchor1);
        matrix.transformPoint(piece.control, mapped.control);
        matrix.transformPoint(piece.anchor2, mapped.anchor2);
    }
    const SRECT bounds = mapped.tightBounds();
    for (RColor* colour : {fill0, fill1}) {
        if (!colour) continue;
        // The paint-fill bit overrides the any-fill bit: with both set (0xC), a fill that is
        // neither bitmap nor gradient leaves its first extent untouched.
        if ((boundsMode & kFirstExtentOfPaintFills) ? isPaintFill(colour)
                                                    : (boundsMode & kFirstExtentOfAnyFill) != 0)
            uniteExtent(colour, 0, bounds);
        if ((boundsMode & kSecondExtentOfPaintFills) && isPaintFill(colour)) uniteExtent(colour, 1, bounds);
    }
    return (boundsMode & kBoundsOnly) == 0;
}

REdge* EdgeCollector::newEdge() {
    REdge* edge = player->edgeAllocator.allocate();
    // An exhausted allocator leaves the list as it was.
    if (!edge) return nullptr;
    edge->fillRule = edgeKind;
    edge->styleIndex = int16_t(order);
    edge->colour1 = fill0;
    edge->colour2 = fill1;
    edge->next = *listHead;
    *listHead = edge;
    return edge;
}

}  // namespace coreplayer
