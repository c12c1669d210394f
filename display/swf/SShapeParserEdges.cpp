// The record walk that turns one shape character into an object's render cache: fills
// become edges through an edge collector, lines become stroke outlines whose edges are
// moved onto the object's edge list.

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "display/node/SObject.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/KeptGlyphShapes.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/MorphInterpolation.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/StrokeBuilder.h"

namespace coreplayer {

using render::RColor;
using render::REdge;
using render::StrokeBuilder;

// Walks every record once. A fill change selects the fills on the edges' two sides; a
// move or a line change finishes the running stroke and starts the next one; an edge
// goes to the collector while a fill is selected and to the running stroke.
//
// Under a scale-9 mapping the fills' extents are gathered for fitFillsToGrid: the drawn
// edges note where the mapping puts each gradient or bitmap fill, and a second collector,
// which emits nothing, where the object matrix alone would. A line style filled with a
// gradient or bitmap notes both extents of its stroked edges, grown by half its width,
// so its fill stretches with the stroke. Under a matrix that is more than a positive
// scale both are taken back into the shape's space, where a rectangle stays a rectangle.
template <typename NextRecord>
void SShapeParser::walkRecords(SObject* object, bool hitTest, NextRecord nextRecord) {
    EdgeCollector collector(player, displayList, &object->edgeCache);
    EdgeCollector unmappedCollector(player, displayList, &object->edgeCache);
    const bool fitsFills = scale9 && prepareColours;
    bool extentsInShapeSpace = false;
    if (fitsFills) {
        collector.boundsMode = EdgeCollector::kSecondExtentOfPaintFills;
        unmappedCollector.boundsMode = EdgeCollector::kBoundsOnly | EdgeCollector::kFirstExtentOfPaintFills;
        Zunder::MATRIX toShape;
        if (!objectMatrix.isPositiveScaleOnly() && objectMatrix.invert(toShape, player)) {
            collector.matrix = unmappedCollector.matrix = toShape;
            collector.hasMatrix = unmappedCollector.hasMatrix = 1;
            extentsInShapeSpace = true;
        }
    }
    const bool maskLayer = object->aux().clipDepth != 0;
    auto adjustStyles = [&] {
        if (m_glyphMode) return;
        if (hitTest)
            makeClipFills(false);
        else if (maskLayer)
            makeClipFills(true);
    };
    adjustStyles();
    std::unique_ptr<StrokeBuilder> stroker;
    RColor* strokePaint = nullptr;
    int32_t halfStrokeWidth = 0;
    auto noteStrokeExtent = [&](int index, const Zunder::CURVE& edge) {
        Zunder::SRECT area = edge.tightBounds();
        Zunder::SRECT::outset(area, halfStrokeWidth);
        if (extentsInShapeSpace) {
            Zunder::SRECT inShape;
            collector.matrix.transformRect(area, inShape);
            area = inShape;
        }
        Zunder::SRECT& extent = strokePaint->getFillExtent()[index];
        Zunder::SRECT::setUnion(extent, extent, area);
    };
    auto finishStroke = [&] {
        if (!stroker) return;
        stroker->finish();
        takeStrokeEdges(*stroker, player, &object->edgeCache);
        stroker.reset();
    };
    bool fillsPresent = false;
    for (;;) {
        Zunder::CURVE curve, unmapped;
        const int32_t record = nextRecord(curve, fitsFills ? &unmapped : nullptr);
        if (record == kEndRecord) break;
        if (record == 0) {
            if (fillsPresent) collector.addCurve(curve);
            if (fillsPresent && fitsFills) unmappedCollector.addCurve(unmapped);
            if (stroker) stroker->addCurve(curve);
            if (stroker && strokePaint) {
                noteStrokeExtent(0, unmapped);
                noteStrokeExtent(1, curve);
            }
            continue;
        }
        if (record & kNewStyles) {
            finishStroke();
            adjustStyles();
        }
        if (record & (kFill0 | kFill1 | kNewStyles)) {
            RColor* fill0 = m_fills[currentFill0];
            RColor* fill1 = m_fills[currentFill1];
            if (!fill0) std::swap(fill0, fill1);
            collector.fill0 = unmappedCollector.fill0 = fill0;
            collector.fill1 = unmappedCollector.fill1 = fill1;
            collector.edgeKind = fill1            ? REdge::kTwoColours
                                 : useWindingRule ? REdge::kNonZeroWinding
                                                  : REdge::kEvenOdd;
            collector.order = fill0 ? fill0->order : 0;
            fillsPresent = fill0 != nullptr;
        }
        if (record & (kMoveTo | kLineStyle | kNewStyles)) {
            finishStroke();
            const LineStyle& style = m_lines[currentLine];
            strokePaint = nullptr;
            if (!hitTest && currentLine != 0 && style.colour) {
                stroker = std::make_unique<StrokeBuilder>(m_antialiasScale, style.flags, style.miterFactor);
                stroker->setLineStyle(style.width, style.colour);
                const auto kind = style.colour->kind;
                if (fitsFills && (kind == RColor::kBitmap || kind == RColor::kGradient) &&
                    style.colour->getFillExtent()) {
                    strokePaint = style.colour;
                    halfStrokeWidth = style.width / 2;
                }
            }
        }
    }
    finishStroke();
    fitFillsToGrid(extentsInShapeSpace);
}

void SShapeParser::fitFillsToGrid(bool extentsInShapeSpace) {
    for (RColor* colour : m_gridFills) {
        const bool paintFill = colour->kind == RColor::kBitmap || colour->kind == RColor::kGradient;
        const Zunder::SRECT* extents = colour->fillExtent;
        if (paintFill && extents && !extents[0].isEmpty() && !extents[1].isEmpty()) {
            Zunder::MATRIX stretch;
            stretch.setRectMapping(extents[0], extents[1], player);
            buildFillMatrix(colour, true, &stretch, extentsInShapeSpace ? 0 : 1);
        } else {
            buildFillMatrix(colour, true, nullptr, 0);
        }
    }
    m_gridFills.clear();
}

void SShapeParser::configureFor(const SObject& object) {
    // DefineShape4's flag for the non-zero winding rule, honoured from version 10.
    constexpr uint8_t kWindingRuleFlag = 0x04;
    const SCharacter* shape = object.character;
    const bool morph = shape->type == CharacterType::MorphShape;
    hasAlpha = morph || shape->tagCode == TagCode::DefineShape3 || shape->tagCode == TagCode::DefineShape4;
    lineStyleVersion =
        shape->tagCode == TagCode::DefineShape4 || shape->tagCode == TagCode::DefineMorphShape2 ? 2 : 0;
    forceSmoothing =
        object.parent && (object.parent->aux().displayBits & SObjectAuxiliaryData::kMovieClipFlag);
    useWindingRule = object.getSwfVersion() >= 10 && (shape->shapeFlags & kWindingRuleFlag);
}

void SShapeParser::buildEdges(SObject* object, bool withStyles, bool hitTest) {
    rasterContext = object->getRasterContext();
    colourList = &object->colorList;
    if (withStyles) {
        if (!getStyles()) return;
    } else {
        unreadBufferedBytes();
        initBits();
        fillBits = int32_t(getBits(4));
        lineBits = int32_t(getBits(4));
    }
    walkRecords(object, hitTest,
                [&](Zunder::CURVE& curve, Zunder::CURVE* unmapped) { return getEdge(curve, unmapped); });
}

// In glyph mode the walk above only selects fills and collects edges: a glyph has one
// fill and no lines, so its records are all it needs to be drawn again.
bool SShapeParser::readGlyphShape(KeptGlyphShape& outline, size_t mostRecords) {
    outline = KeptGlyphShape{};
    if (overrun || !m_glyphMode) return false;
    unreadBufferedBytes();
    initBits();
    fillBits = int32_t(getBits(4));
    lineBits = int32_t(getBits(4));
    for (;;) {
        Zunder::CURVE curve;
        const int32_t record = getEdge(curve);
        if (record == kEndRecord) break;
        if ((record & kNewStyles) || outline.records.size() >= mostRecords) return false;
        KeptGlyphShape::Record kept;
        kept.flags = uint8_t(record);
        kept.anchor = currentPoint;
        if (record == 0) {
            kept.straight = curve.isLine != 0;
            kept.control = controlPoint;
        } else {
            kept.fill0 = uint8_t(currentFill0);
            kept.fill1 = uint8_t(currentFill1);
        }
        outline.records.push_back(kept);
    }
    outline.kept = !overrun;
    return outline.kept;
}

namespace {

// Walks a kept outline's records, each point mapped through `toDevice`: a fill record
// tells `selectFills` whether the fill lies on the edges' first side and on their second,
// and it answers whether the following edges are filled at all; filled edges go to the
// splitter.
template <typename SelectFills>
void walkKeptGlyph(const KeptGlyphShape& outline, const Zunder::MATRIX& toDevice,
                   render::EdgeSplitter& splitter, SelectFills selectFills) {
    bool fillsPresent = false;
    Zunder::SPOINT last;
    toDevice.transformPoint(Zunder::SPOINT{0, 0}, last);
    for (const KeptGlyphShape::Record& record : outline.records) {
        if (record.flags == 0) {
            const Zunder::SPOINT start = last;
            toDevice.transformPoint(record.anchor, last);
            if (!fillsPresent) continue;
            Zunder::CURVE curve;
            if (record.straight) {
                curve.setLine(start, last);
            } else {
                Zunder::SPOINT control;
                toDevice.transformPoint(record.control, control);
                curve.set(start, control, last);
            }
            splitter.addCurve(curve);
            continue;
        }
        if (record.flags & SShapeParser::kMoveTo) toDevice.transformPoint(record.anchor, last);
        if (record.flags & (SShapeParser::kFill0 | SShapeParser::kFill1))
            fillsPresent = selectFills((record.fill0 & 1) != 0, (record.fill1 & 1) != 0);
    }
}

// Splits a glyph at its origin into a placement's edges. The range rule is left out: the
// placement is used only where its moved edges keep to the range.
class PlacementCollector : public render::EdgeSplitter {
public:
    PlacementCollector(render::SplitRules rules, PlacedGlyphEdges& placement)
        : EdgeSplitter(withoutRangeRule(rules)), m_placement(placement) {}
    ~PlacementCollector() override { finish(); }

    // Stores the last edge, and the bounds of all.
    void finish() {
        if (!m_pending) return;
        m_pending = false;
        const REdge& e = m_scratch;
        m_placement.edges.push_back({e.x1, e.y1, e.cx, e.cy, e.x2, e.y2, e.isLine, e.direction,
                                     uint8_t(e.fillRule == REdge::kTwoColours)});
        Zunder::SRECT& bounds = m_placement.bounds;
        for (const int32_t x : {e.x1, e.cx, e.x2})
            bounds.xmin = std::min(bounds.xmin, x), bounds.xmax = std::max(bounds.xmax, x);
        for (const int32_t y : {e.y1, e.cy, e.y2})
            bounds.ymin = std::min(bounds.ymin, y), bounds.ymax = std::max(bounds.ymax, y);
    }

    bool twoColours = false;

private:
    static render::SplitRules withoutRangeRule(render::SplitRules rules) {
        rules.shortCoordinates = false;
        return rules;
    }
    // The splitter fills in the record it is handed; it is taken at the next request.
    REdge* newEdge() override {
        finish();
        m_scratch = REdge{};
        m_scratch.fillRule = twoColours ? REdge::kTwoColours : REdge::kEvenOdd;
        m_pending = true;
        return &m_scratch;
    }

    PlacedGlyphEdges& m_placement;
    REdge m_scratch;
    bool m_pending = false;
};

PlacedGlyphEdges::Mapping mappingOf(const Zunder::MATRIX& m, int32_t swfVersion) {
    return {m.type, {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d}, swfVersion};
}

// The glyph's placement under the matrix's mapping, split now when it is not kept; null
// when the font's placements have spent their budget.
const PlacedGlyphEdges* placementFor(KeptGlyphShapes& shapes, KeptGlyphShape& outline,
                                     const Zunder::MATRIX& toDevice, int32_t swfVersion,
                                     const render::SplitRules& rules) {
    const PlacedGlyphEdges::Mapping mapping = mappingOf(toDevice, swfVersion);
    std::vector<PlacedGlyphEdges>& placements = outline.placements;
    if (outline.lastFound < placements.size() && placements[outline.lastFound].mapping == mapping)
        return &placements[outline.lastFound];
    for (size_t i = 0; i < placements.size(); ++i)
        if (placements[i].mapping == mapping) {
            outline.lastFound = uint8_t(i);
            return &placements[i];
        }
    if (shapes.placedEdges >= KeptGlyphShapes::kMostPlacedEdges) return nullptr;
    PlacedGlyphEdges* placement = nullptr;
    if (placements.size() < KeptGlyphShape::kMostPlacements) {
        outline.lastFound = uint8_t(placements.size());
        placement = &placements.emplace_back();
    } else {
        outline.lastFound = outline.nextPlacement;
        placement = &placements[outline.nextPlacement];
        outline.nextPlacement = uint8_t((outline.nextPlacement + 1) % KeptGlyphShape::kMostPlacements);
        shapes.placedEdges -= placement->edges.size();
        *placement = PlacedGlyphEdges{};
    }
    placement->mapping = mapping;
    placement->bounds = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    Zunder::MATRIX atOrigin = toDevice;
    atOrigin.tx = atOrigin.ty = 0;
    {
        PlacementCollector collector(rules, *placement);
        walkKeptGlyph(outline, atOrigin, collector, [&](bool first, bool second) {
            collector.twoColours = first && second;
            return first || second;
        });
    }
    // In the order the scan activates them, by first sub-row and left to right within one:
    // each edge of a row then lands at or right of the one placed before it.
    std::stable_sort(placement->edges.begin(), placement->edges.end(),
                     [](const PlacedGlyphEdges::Edge& a, const PlacedGlyphEdges::Edge& b) {
                         return a.y1 != b.y1 ? a.y1 < b.y1 : a.x1 < b.x1;
                     });
    placement->edges.shrink_to_fit();
    shapes.placedEdges += placement->edges.size();
    return placement;
}

// Whether the placement moved by (dx, dy) keeps every coordinate within the rules' range
// (and within 32 bits).
bool fitsWhenMoved(const PlacedGlyphEdges& placement, int32_t dx, int32_t dy,
                   const render::SplitRules& rules) {
    if (placement.edges.empty()) return true;
    const int64_t low = rules.shortCoordinates ? -32768 : INT32_MIN / 2;
    const int64_t high = rules.shortCoordinates ? 32768 : INT32_MAX / 2;
    const Zunder::SRECT& b = placement.bounds;
    return int64_t(b.xmin) + dx > low && int64_t(b.xmax) + dx < high && int64_t(b.ymin) + dy > low &&
           int64_t(b.ymax) + dy < high;
}

}  // namespace

void SShapeParser::addKeptGlyphEdges(SObject* object, CorePlayer* player, DisplayList* displayList,
                                     KeptGlyphShapes& shapes, KeptGlyphShape& outline,
                                     const Zunder::MATRIX& toDevice, RColor* fill,
                                     render::REdgeChainBox* cacheBox) {
    // A kept placement needs only the rules; the collector is made for a glyph split here.
    const int32_t swfVersion = player->getEffectiveSwfVersion();
    const render::SplitRules rules = EdgeCollector::rulesForVersion(swfVersion);
    const PlacedGlyphEdges* placement = rules.turnCut == render::SplitRules::TurnCut::kFixedEveryPiece && fill
                                            ? placementFor(shapes, outline, toDevice, swfVersion, rules)
                                            : nullptr;
    if (placement && fitsWhenMoved(*placement, toDevice.tx, toDevice.ty, rules)) {
        // As the collector stores them: at the list's head in the order they were split.
        const int32_t dx = toDevice.tx, dy = toDevice.ty;
        const int16_t order = int16_t(fill->order);
        if (cacheBox) cacheBox->cover(object->edgeCache);
        bool allPlaced = true;
        auto copy = [&](REdge& edge, const PlacedGlyphEdges::Edge& kept) {
            edge.fillRule = kept.twoColours ? REdge::kTwoColours : REdge::kEvenOdd;
            edge.styleIndex = order;
            edge.colour1 = fill;
            edge.colour2 = kept.twoColours ? fill : nullptr;
            edge.x1 = kept.x1 + dx, edge.y1 = kept.y1 + dy;
            edge.cx = kept.cx + dx, edge.cy = kept.cy + dy;
            edge.x2 = kept.x2 + dx, edge.y2 = kept.y2 + dy;
            edge.isLine = kept.isLine;
            edge.direction = kept.direction;
        };
        // The first edges come from the spare records in one go, the rest one record each.
        const PlacedGlyphEdges::Edge* const edges = placement->edges.data();
        const size_t total = placement->edges.size();
        REdge* chain = object->edgeCache;
        const size_t spared = player->edgeAllocator.pushSpares(
            total, chain, [&](REdge& edge, size_t i) { copy(edge, edges[i]); });
        for (size_t i = spared; i < total; ++i) {
            REdge* edge = player->edgeAllocator.allocate();
            if (!edge) {
                allPlaced = false;
                continue;
            }
            copy(*edge, edges[i]);
            edge->next = chain;
            chain = edge;
        }
        object->edgeCache = chain;
        if (cacheBox && !placement->edges.empty()) {
            // Fewer edges than the bounds hold would leave the box too big.
            const Zunder::SRECT& b = placement->bounds;
            if (allPlaced)
                cacheBox->addBefore({b.xmin + dx, b.xmax + dx, b.ymin + dy, b.ymax + dy}, object->edgeCache);
            else
                cacheBox->forget();
        }
        return;
    }
    EdgeCollector collector(player, displayList, &object->edgeCache);
    RColor* const fills[2] = {nullptr, fill};
    walkKeptGlyph(outline, toDevice, collector, [&](bool first, bool second) {
        RColor* fill0 = fills[first];
        RColor* fill1 = fills[second];
        if (!fill0) std::swap(fill0, fill1);
        collector.fill0 = fill0;
        collector.fill1 = fill1;
        collector.edgeKind = fill1 ? REdge::kTwoColours : REdge::kEvenOdd;
        collector.order = fill0 ? fill0->order : 0;
        return fill0 != nullptr;
    });
}

// The end shape has its own index widths and only moves and edges. Its moves are
// skipped (one before each edge at most); every start edge takes the next end edge, and
// the blended edge is a line only when both are.
bool SShapeParser::MorphRecords::begin() {
    const int32_t endOffset = int32_t(m_start.getDWord());
    const int64_t endPos = int64_t(m_start.pos) + endOffset;
    if (!m_start.withinData() || endOffset < 0 || endPos > m_start.tagEnd) return false;
    m_end = std::make_unique<SShapeParser>(m_start.movie, m_start.displayList, int32_t(endPos),
                                           m_start.tagEnd - int32_t(endPos), m_start.objectMatrix);
    m_end->morphRatio = m_start.morphRatio;
    m_end->lenient = true;
    m_end->initBits();
    m_end->fillBits = int32_t(m_end->getBits(4));
    m_end->lineBits = int32_t(m_end->getBits(4));
    m_start.m_pointsInTwips = m_end->m_pointsInTwips = m_start.scale9 != nullptr;
    return m_start.getMorphStyles();
}

int32_t SShapeParser::MorphRecords::nextEndEdge(Zunder::CURVE& curve) {
    int32_t record = m_end->getEdge(curve);
    if (record != 0 && record != kEndRecord) record = m_end->getEdge(curve);
    return record;
}

int32_t SShapeParser::MorphRecords::next(Zunder::CURVE& curve, Zunder::CURVE* unmapped) {
    const int32_t record = m_start.getEdge(curve);
    Zunder::CURVE endCurve;
    if (record == kEndRecord) {
        // Edges left in the end shape pair with none of the start shape's.
        if (!m_start.overrun && nextEndEdge(endCurve) == 0) m_start.overrun = 1;
        return kEndRecord;
    }
    if (record != 0) return record;
    if (nextEndEdge(endCurve) != 0 || m_end->overrun) {
        m_start.overrun = 1;
        return kEndRecord;
    }
    const int32_t ratio = m_start.morphRatio;
    auto blend = [ratio](Zunder::SPOINT a, Zunder::SPOINT b) {
        return Zunder::SPOINT{render::interpolateInteger(a.x, b.x, ratio),
                              render::interpolateInteger(a.y, b.y, ratio)};
    };
    const int32_t bothLines = curve.isLine && endCurve.isLine;
    if (unmapped && m_start.m_pointsInTwips) {
        auto plain = [&](Zunder::SPOINT a, Zunder::SPOINT b) {
            Zunder::SPOINT out;
            m_start.objectMatrix.transformPoint(blend(a, b), out);
            return out;
        };
        const Zunder::SPOINT from = plain(curve.anchor1, endCurve.anchor1);
        const Zunder::SPOINT to = plain(curve.anchor2, endCurve.anchor2);
        if (bothLines)
            unmapped->setLine(from, to);
        else
            unmapped->set(from, plain(curve.control, endCurve.control), to);
    }
    if (m_start.m_pointsInTwips) {
        // Mapped after blending; a line keeps its control at the middle of its mapped ends.
        const Zunder::SPOINT from = m_start.mapPoint(blend(curve.anchor1, endCurve.anchor1));
        const Zunder::SPOINT to = m_start.mapPoint(blend(curve.anchor2, endCurve.anchor2));
        if (bothLines)
            curve.setLine(from, to);
        else
            curve.set(from, m_start.mapPoint(blend(curve.control, endCurve.control)), to);
    } else {
        curve.set(blend(curve.anchor1, endCurve.anchor1), blend(curve.control, endCurve.control),
                  blend(curve.anchor2, endCurve.anchor2));
    }
    curve.isLine = bothLines;
    return 0;
}

void SShapeParser::buildMorphEdges(SObject* object, bool hitTest) {
    rasterContext = object->getRasterContext();
    colourList = &object->colorList;
    MorphRecords records(*this);
    if (!records.begin()) {
        overrun = 1;
        return;
    }
    walkRecords(object, hitTest,
                [&](Zunder::CURVE& curve, Zunder::CURVE* unmapped) { return records.next(curve, unmapped); });
    if (overrun) object->freeEdges();
}

}  // namespace coreplayer
