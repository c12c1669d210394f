// The software drawing of a drawn object: its command list walked record by record into
// the object's render cache. Fills become edges through an edge collector over the
// object's edge list and strokes become outlines through the stroke builder, with the
// colours built as shape records build theirs, so drawn content paints like a shape of
// the same geometry. A fill's colour is made at its first segment and a line style's
// at its first stroked segment, each with the next order number, so later content
// paints above earlier content and a stroke above the fill it outlines.

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SShapeParser.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/StrokeBuilder.h"

namespace coreplayer {

using render::RColor;
using render::REdge;
using render::StrokeBuilder;
using Zunder::CURVE;
using Zunder::SPOINT;

namespace {

using List = GraphicsCommandList;

class ListWalk {
public:
    ListWalk(const List& list, SObject& object, const RenderClipState& state, bool hitTest)
        : m_list(list),
          m_object(object),
          m_state(state),
          m_hitTest(hitTest),
          m_maskLayer(object.aux().clipDepth != 0),
          m_context(object.getRasterContext()),
          m_displayList(object.paintList()),
          m_fills(object.player, m_displayList, &object.edgeCache),
          m_fitsFills(state.hasScale9 && !hitTest && !m_maskLayer),
          m_strokeEdges(object.player) {
        m_antialiasScale =
            m_displayList && m_displayList->stageSurface ? m_displayList->stageSurface->antialiasScale : 4;
        if (object.rasterTarget && object.rasterTarget->owner) m_antialiasScale = object.getAntialiasScale();
        m_device = toDevice(SPOINT{0, 0});
        m_fills.edgeKind = REdge::kEvenOdd;
    }

    // The list's commands, as forEachCommand hands them over.
    void fill(const List::FillCommand& fill);
    void lineStyle(const List::LineStyleCommand& line);
    void moveTo(const List::MoveCommand& move);
    void lineTo(const List::LineCommand& line) { segment({}, line.to, true, line.rectangleEdge); }
    void curveTo(const List::CurveCommand& curve) { segment(curve.control, curve.anchor, false, false); }
    void cubicCurveTo(const List::CubicCommand& cubic);
    void endFill();
    void path(const List::PathCommand& path);
    void triangles(const List::TrianglesCommand& mesh);
    void finish(const List& list);

private:
    // Through the scale-9 mapping when a grid applies.
    SPOINT toDevice(SPOINT p) const {
        SPOINT out;
        if (m_state.hasScale9)
            m_state.scale9.mapPoint(p, out);
        else
            m_state.matrix.transformPoint(p, out);
        return out;
    }
    RColor* newColour() {
        RColor* colour = new (std::nothrow) RColor();
        if (!colour) return nullptr;
        colour->order = m_order++ & 0xFFFF;
        colour->context = m_context;
        colour->nextInShape = m_object.colorList;
        m_object.colorList = colour;
        return colour;
    }
    void closeSubpath() {
        if (m_fillOpen && !m_subpathClosed && m_hasSegments) {
            if (m_fillColour) {
                CURVE closing;
                closing.setLine(m_device, toDevice(m_subpathStart));
                m_fills.addCurve(closing);
            }
            m_current = m_subpathStart;
            m_device = toDevice(m_subpathStart);
            m_subpathClosed = true;
        }
    }
    void flushStroke() {
        if (!m_stroking) return;
        m_stroking = false;
        m_stroker->finish();
        m_strokeEdges.moveOnto(&m_object.edgeCache);
    }
    // The walk's one stroke builder, taken up for a stroke of the active line style.
    void startStroke() {
        if (!m_stroker) {
            m_stroker = std::make_unique<StrokeBuilder>(m_antialiasScale, m_lineFlags, m_miter);
            m_stroker->setRecordSource(&m_strokeEdges);
        } else {
            m_stroker->setJoinsAndCaps(m_lineFlags, m_miter);
        }
        m_stroker->setLineStyle(m_lineWidth, m_lineColour);
        m_stroking = true;
    }
    int32_t deviceLineWidth(int32_t width, uint16_t flags) const {
        switch (flags & List::kScaleModeMask) {
            case List::kScaleNone:
                return std::max(twipsToWholePixels(width * m_antialiasScale), 1);
            case List::kScaleVertical:
            case List::kScaleHorizontal: {
                SPOINT mapped;
                m_state.matrix.deltaTransformPoint(SPOINT{width, width}, mapped);
                const int32_t component =
                    (flags & List::kScaleModeMask) == List::kScaleVertical ? mapped.x : mapped.y;
                return std::max(std::abs(component), 1);
            }
            default:
                return m_state.hasScale9 ? m_state.scale9.transformLength(width)
                                         : m_state.matrix.transformLength(width);
        }
    }
    // `deferMatrix`: a gradient's or bitmap's matrix waits for fitFillsToGrid.
    void setStyle(RColor& colour, const List::FillCommand& style, bool deferMatrix = false) const;
    // Under a scale-9 mapping, the area of a fill or of a line style's colour in the
    // list's twips grows by the segment (a cubic by its control polygon).
    void noteFillArea(RColor* colour, const Zunder::SRECT& area);
    void noteFillArea(RColor* colour, const CURVE& local) { noteFillArea(colour, local.tightBounds()); }
    // The segment's area for the open fill (unless it is an edge of an internally drawn
    // rectangle) and for the active line style.
    void noteSegmentArea(const Zunder::SRECT& area, bool rectangleEdge);
    // The fills and line colours made under a scale-9 mapping get their matrices and are
    // prepared: a gradient or bitmap is stretched from where the drawing matrix alone
    // puts its area onto where the mapping draws that area, a line colour's area grown on
    // both sides by half the stroke's width.
    void fitFillsToGrid();
    void emit(const CURVE& curve, bool rectangleEdge);
    void arrive(SPOINT anchor);
    void segment(SPOINT control, SPOINT anchor, bool isLine, bool rectangleEdge);
    template <typename Each>
    void cubicPieces(SPOINT from, SPOINT c1, SPOINT c2, SPOINT end, Each&& each) const;
    // New colours of the open fill and the active line style, prepared unless hit-testing.
    RColor* fillColour();
    RColor* lineColour();
    RColor* textureColour(const SPOINT (&corner)[3], const float* const (&texture)[3], uint32_t perVertex);

    const List& m_list;
    SObject& m_object;
    const RenderClipState& m_state;
    bool m_hitTest, m_maskLayer;
    render::RasterContext* m_context;
    DisplayList* m_displayList;
    EdgeCollector m_fills;
    bool m_fitsFills;
    struct GridFill {
        RColor* colour;
        int32_t halfStrokeWidth;  // 0 for a fill
    };
    std::vector<GridFill> m_gridFills;
    int32_t m_antialiasScale = 4;
    uint32_t m_order = 0;

    // The fill: its command while open, its colour from its first segment on.
    bool m_fillOpen = false;
    List::FillCommand m_fill;
    RColor* m_fillColour = nullptr;
    // The line style while active (its command, and the fill that replaces its colour),
    // and the running stroke.
    bool m_lineActive = false;
    List::LineStyleCommand m_line;
    std::optional<List::FillCommand> m_lineFill;
    uint16_t m_lineFlags = 0, m_miter = 0;
    int32_t m_lineWidth = 0;
    // One colour for every subpath of a line style, as a shape's line style has.
    RColor* m_lineColour = nullptr;
    // Built at the first stroke and kept for the walk's later ones; `m_stroking` while a
    // stroke is running. Its edges go straight into records of the player's allocator.
    std::unique_ptr<StrokeBuilder> m_stroker;
    bool m_stroking = false;
    StrokeEdgeChain m_strokeEdges;
    // The colours of the last path record, which a continuing one takes again.
    RColor* m_pathFill = nullptr;
    RColor* m_pathLine = nullptr;

    SPOINT m_current{0, 0}, m_subpathStart{0, 0}, m_device{0, 0};
    bool m_subpathClosed = true, m_hasSegments = false;
};

// A colour of the style record: a solid fill's or line style's colour, a gradient or a
// bitmap, through the drawing's matrix and colour transform as shape styles are built.
void ListWalk::setStyle(RColor& colour, const List::FillCommand& style, bool deferMatrix) const {
    const Zunder::ColorTransform& transform = m_state.colorTransform;
    switch (style.code) {
        case List::kGradientFill: {
            const uint32_t flags = style.gradientFlags;
            const uint8_t spread = flags & List::kSpreadReflect ? 1 : flags & List::kSpreadRepeat ? 2 : 0;
            const uint8_t spreadAndInterpolation =
                uint8_t(spread << 2 | ((flags & List::kLinearRgb) ? 1 : 0));
            const bool linear = style.gradientType == List::kLinearGradient;
            setGradientFillColour(&colour, transform, linear, spreadAndInterpolation,
                                  int32_t(flags & List::kFocalMask), *style.matrix, *style.stops);
            if (!deferMatrix)
                setGradientFillInverse(&colour, nullptr, 0, m_state.matrix, m_context, m_object.player);
            return;
        }
        case List::kBitmapFill:
            colour.setBitmap(&transform, style.bitmap->fillBitmap(), *style.matrix, style.repeatOff,
                             style.smoothing);
            if (colour.kind == RColor::kBitmap && !deferMatrix)
                setBitmapFillInverse(*colour.bitmapData(), nullptr, 0, m_state.matrix, m_context);
            return;
        default: {
            const uint32_t rgb = style.rgb;
            colour.setKind(RColor::kSolid);
            colour.setSolid(&transform, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF),
                            style.alpha / 100);
            return;
        }
    }
}

// One segment in device units: into the fill while one is open (an edge of an
// internally drawn rectangle gives no fill edge) and into the stroke while a line
// style is active.
void ListWalk::emit(const CURVE& curve, bool rectangleEdge) {
    if (m_fillOpen) {
        if (!m_fillColour && (m_fillColour = fillColour())) {
            m_fills.fill0 = m_fillColour;
            m_fills.order = m_fillColour->order;
        }
        if (m_fillColour && !rectangleEdge) m_fills.addCurve(curve);
    }
    if (m_lineActive && !m_hitTest && !m_maskLayer) {
        if (!m_lineColour) m_lineColour = lineColour();
        if (!m_stroking && m_lineColour) startStroke();
        if (m_stroking) m_stroker->addCurve(curve);
    }
    m_device = curve.anchor2;
}

void ListWalk::arrive(SPOINT anchor) {
    m_current = anchor;
    m_hasSegments = true;
    m_subpathClosed = anchor.x == m_subpathStart.x && anchor.y == m_subpathStart.y;
}

void ListWalk::segment(SPOINT control, SPOINT anchor, bool isLine, bool rectangleEdge) {
    CURVE curve;
    if (isLine)
        curve.setLine(m_device, toDevice(anchor));
    else
        curve.set(m_device, toDevice(control), toDevice(anchor));
    emit(curve, rectangleEdge);
    if (m_fitsFills) {
        CURVE local;
        if (isLine)
            local.setLine(m_current, anchor);
        else
            local.set(m_current, control, anchor);
        noteSegmentArea(local.tightBounds(), rectangleEdge);
    }
    arrive(anchor);
}

// Hull bounds of the points, in the list's twips.
Zunder::SRECT controlPolygonBounds(std::initializer_list<SPOINT> points) {
    Zunder::SRECT bounds;
    bounds.setEmpty();
    for (SPOINT p : points) Zunder::SRECT::includePoint(bounds, p);
    return bounds;
}

void ListWalk::noteFillArea(RColor* colour, const Zunder::SRECT& area) {
    if (!m_fitsFills || !colour || (colour->kind != RColor::kBitmap && colour->kind != RColor::kGradient))
        return;
    if (Zunder::SRECT* extents = colour->getFillExtent())
        Zunder::SRECT::setUnion(extents[0], extents[0], area);
}

void ListWalk::noteSegmentArea(const Zunder::SRECT& area, bool rectangleEdge) {
    if (m_fillOpen && !rectangleEdge) noteFillArea(m_fillColour, area);
    if (m_lineActive) noteFillArea(m_lineColour, area);
}

// A stroke's outline reaches half its width beyond the segments on every side.
Zunder::SRECT grownByHalfStroke(Zunder::SRECT rect, int32_t halfWidth) {
    if (rect.isEmpty() || halfWidth == 0) return rect;
    Zunder::SRECT::outset(rect, halfWidth);
    if (rect.xmin > rect.xmax || rect.ymin > rect.ymax) rect.setEmpty();
    return rect;
}

void ListWalk::fitFillsToGrid() {
    for (const GridFill& fill : m_gridFills) {
        RColor* colour = fill.colour;
        const Zunder::SRECT* extents = colour->fillExtent;
        Zunder::MATRIX stretch;
        const bool stretched = extents && !extents[0].isEmpty();
        if (stretched) {
            Zunder::SRECT plain, mapped;
            m_state.matrix.transformRect(extents[0], plain);
            m_state.scale9.mapRect(extents[0], mapped);
            stretch.setRectMapping(grownByHalfStroke(plain, fill.halfStrokeWidth),
                                   grownByHalfStroke(mapped, fill.halfStrokeWidth), m_object.player);
        }
        const Zunder::MATRIX* extra = stretched ? &stretch : nullptr;
        if (colour->kind == RColor::kGradient)
            setGradientFillInverse(colour, extra, 1, m_state.matrix, m_context, m_object.player);
        if (colour->kind == RColor::kBitmap)
            setBitmapFillInverse(*colour->bitmapData(), extra, 1, m_state.matrix, m_context);
        if (m_context) colour->buildCache(m_context);
    }
    m_gridFills.clear();
}

// The cubic in device units, cut into quadratics measured at pixel size, each handed
// to `each` as a curve.
template <typename Each>
void ListWalk::cubicPieces(SPOINT from, SPOINT c1, SPOINT c2, SPOINT end, Each&& each) const {
    SPOINT start = from;
    forEachCubicPiece(from, c1, c2, end, float(m_antialiasScale), [&](SPOINT control, SPOINT pieceEnd) {
        CURVE curve;
        curve.set(start, control, pieceEnd);
        each(curve);
        start = pieceEnd;
    });
}

void ListWalk::cubicCurveTo(const List::CubicCommand& cubic) {
    cubicPieces(m_device, toDevice(cubic.control1), toDevice(cubic.control2), toDevice(cubic.anchor),
                [&](const CURVE& curve) { emit(curve, false); });
    if (m_fitsFills)
        noteSegmentArea(controlPolygonBounds({m_current, cubic.control1, cubic.control2, cubic.anchor}),
                        false);
    arrive(cubic.anchor);
}

RColor* ListWalk::fillColour() {
    RColor* colour = newColour();
    if (!colour) return nullptr;
    if (m_maskLayer)
        colour->setKind(RColor::kClip);
    else
        setStyle(*colour, m_fill, m_fitsFills);
    if (m_fitsFills)
        m_gridFills.push_back({colour, 0});
    else if (!m_hitTest && m_context)
        colour->buildCache(m_context);
    return colour;
}

RColor* ListWalk::lineColour() {
    RColor* colour = newColour();
    if (!colour) return nullptr;
    setStyle(*colour, m_lineFill ? *m_lineFill : m_line.colour, m_fitsFills);
    if (m_fitsFills)
        m_gridFills.push_back({colour, m_lineWidth / 2});
    else if (m_context)
        colour->buildCache(m_context);
    return colour;
}

// A stored path: its own fill colour (of the open fill) and line colour, unless it
// continues the path record before it, whose colours it takes. A subpath is filled from
// its first segment that another segment directly follows; at each move a filled
// subpath is closed back to where its filling began (with no stroke), and its stroke is
// finished. Later segments outside the path take colours of their own.
void ListWalk::path(const List::PathCommand& path) {
    using Store = render::GraphicsPathStore;
    closeSubpath();
    flushStroke();
    if (!path.continues) {
        m_pathFill = m_fillOpen ? fillColour() : nullptr;
        m_pathLine = m_lineActive && !m_hitTest && !m_maskLayer ? lineColour() : nullptr;
    }
    EdgeCollector fills(m_object.player, m_displayList, &m_object.edgeCache);
    fills.edgeKind = path.winding == List::kNonZeroWinding ? REdge::kNonZeroWinding : REdge::kEvenOdd;
    fills.fill0 = m_pathFill;
    fills.order = m_pathFill ? m_pathFill->order : 0;

    struct Step {
        Store::Command command;
        SPOINT points[3];
        SPOINT twips[3];
        SPOINT end;  // in twips
    };
    std::vector<Step> steps;
    for (const List::PathStep& stored : m_list.pathSteps(path, m_object.getSwfVersion() >= 13)) {
        Step step{stored.command, {}, {}, m_current};
        for (int i = 0; i < Store::kPointsOf[stored.command] && i < 3; ++i) {
            step.end = step.twips[i] = stored.points[i];
            step.points[i] = toDevice(step.end);
        }
        steps.push_back(step);
    }
    auto draws = [](const Step& step) {
        return step.command == Store::kLineTo || step.command == Store::kCurveTo ||
               step.command == Store::kCubicCurveTo;
    };
    SPOINT pen = m_device, start = m_device;
    bool filling = false;
    std::unique_ptr<StrokeBuilder> stroke;
    auto endSubpath = [&] {
        if (filling && (pen.x != start.x || pen.y != start.y)) {
            CURVE closing;
            closing.setLine(pen, start);
            fills.addCurve(closing);
        }
        filling = false;
        if (stroke) {
            stroke->finish();
            takeStrokeEdges(*stroke, m_object.player, &m_object.edgeCache);
            stroke.reset();
        }
    };
    SPOINT lastReached = pen, lastTwips = m_current, penTwips = m_current;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.command == Store::kNoOp) continue;
        if (step.command == Store::kMoveTo) {
            endSubpath();
            lastReached = pen;
            lastTwips = penTwips;
            pen = start = step.points[0];
            penTwips = step.end;
            continue;
        }
        if (!filling && m_pathFill && i + 1 < steps.size() && draws(steps[i + 1])) {
            filling = true;
            start = pen;
        }
        if (m_pathLine && !stroke) {
            stroke = std::make_unique<StrokeBuilder>(m_antialiasScale, m_lineFlags, m_miter);
            stroke->setLineStyle(m_lineWidth, m_pathLine);
        }
        auto add = [&](const CURVE& curve) {
            if (filling) fills.addCurve(curve);
            if (stroke) stroke->addCurve(curve);
        };
        CURVE curve, local;
        if (step.command == Store::kLineTo) {
            curve.setLine(pen, step.points[0]);
            add(curve);
            pen = step.points[0];
            local.setLine(penTwips, step.twips[0]);
        } else if (step.command == Store::kCurveTo) {
            curve.set(pen, step.points[0], step.points[1]);
            add(curve);
            pen = step.points[1];
            local.set(penTwips, step.twips[0], step.twips[1]);
        } else {
            cubicPieces(pen, step.points[0], step.points[1], step.points[2], add);
            pen = step.points[2];
        }
        const Zunder::SRECT area =
            step.command == Store::kCubicCurveTo
                ? controlPolygonBounds({penTwips, step.twips[0], step.twips[1], step.twips[2]})
                : local.tightBounds();
        if (filling) noteFillArea(m_pathFill, area);
        if (stroke) noteFillArea(m_pathLine, area);
        penTwips = step.end;
        lastReached = pen;
        lastTwips = penTwips;
    }
    endSubpath();
    // The drawing goes on from the last point the path reached.
    m_device = lastReached;
    m_current = m_subpathStart = lastTwips;
    m_fillColour = nullptr;
    m_fills.fill0 = nullptr;
    m_lineColour = nullptr;
    m_hasSegments = false;
    m_subpathClosed = true;
}

// A textured triangle's own colour: the open bitmap fill read through the mapping that
// takes the triangle's screen corners (in pixels) to its texture coordinates. Each of
// u x t, v x t and t is the affine function of the screen point that has the corner's
// value at each corner, so u and v are their quotients by t (t is 1 with two values a
// vertex); u and v are then scaled to the 16.16 units the fill reads.
// A triangle without area has no mapping and no colour.
RColor* ListWalk::textureColour(const SPOINT (&corner)[3], const float* const (&texture)[3],
                                uint32_t perVertex) {
    const double scale = m_context && m_context->aaScale > 1 ? 1.0 / m_context->aaScale : 1.0;
    double x[3], y[3], h[3][3];
    for (int i = 0; i < 3; ++i) {
        x[i] = corner[i].x * scale;
        y[i] = corner[i].y * scale;
        const double t = perVertex == 3 ? double(texture[i][2]) : 1.0;
        h[0][i] = double(texture[i][0]) * t;
        h[1][i] = double(texture[i][1]) * t;
        h[2][i] = t;
    }
    const double ex1 = x[1] - x[0], ey1 = y[1] - y[0], ex2 = x[2] - x[0], ey2 = y[2] - y[0];
    const double det = ex1 * ey2 - ey1 * ex2;
    if (det == 0 || !std::isfinite(det)) return nullptr;
    render::SBitmapCore* bitmap = m_fill.bitmap->fillBitmap();
    // A repeating fill reads the fraction of 16.16 units of the whole bitmap; a clipped one
    // reads 16.16 texels.
    const bool clipped = m_fill.repeatOff;
    const double sizes[3] = {clipped && bitmap ? bitmap->getWidth() * 65536.0 : 65536.0,
                             clipped && bitmap ? bitmap->getHeight() * 65536.0 : 65536.0, 1.0};
    float projection[3][4] = {};
    for (int row = 0; row < 3; ++row) {
        const double d1 = h[row][1] - h[row][0], d2 = h[row][2] - h[row][0];
        const double gx = (d1 * ey2 - d2 * ey1) / det, gy = (ex1 * d2 - ex2 * d1) / det;
        projection[row][0] = float(gx * sizes[row]);
        projection[row][1] = float(gy * sizes[row]);
        projection[row][2] = float((h[row][0] - gx * x[0] - gy * y[0]) * sizes[row]);
    }
    RColor* colour = newColour();
    if (!colour) return nullptr;
    colour->setPerspectiveBitmap(&m_state.colorTransform, bitmap, projection, 0, 0, m_fill.repeatOff,
                                 m_fill.smoothing);
    if (m_context) colour->buildCache(m_context);
    return colour;
}

// A triangle mesh: each triangle whose indices lie among the vertices (the first that
// does not ends the mesh) and that its culling keeps is filled with its own colour of
// the open fill and stroked on its own with a colour of the line style that all the
// mesh's triangles share. Culling k (1 or -1) drops a triangle when k times the
// cross product of its device edges is not negative. Under a bitmap fill, texture
// coordinates of exactly two or three values a vertex map the bitmap onto each
// triangle; other counts leave the plain bitmap fill.
void ListWalk::triangles(const List::TrianglesCommand& mesh) {
    if (!m_fillOpen && !m_lineActive) return;
    closeSubpath();
    flushStroke();
    const render::GraphicsPathStore& store = m_list.paths();
    const render::GraphicsPathStore::Range vertices = mesh.vertices;
    const render::GraphicsPathStore::Range indices = mesh.indices;
    if (vertices.end > store.coordinates.count() || indices.end > store.commands.count()) return;
    const uint32_t vertexCount = (vertices.end - vertices.start) / 2;
    const bool indexed = indices.end > indices.start;
    const uint32_t count = indexed ? (indices.end - indices.start) / 3 : vertexCount / 3;
    const int32_t culling = mesh.culling;
    const render::GraphicsPathStore::Range uvt = mesh.uvt;
    const uint32_t uvtCount = uvt.end <= store.uvt.count() && uvt.end > uvt.start ? uvt.end - uvt.start : 0;
    const uint32_t perVertex = vertexCount && (uvtCount == 2 * vertexCount || uvtCount == 3 * vertexCount)
                                   ? uvtCount / vertexCount
                                   : 0;
    const bool textured =
        perVertex && m_fillOpen && m_fill.code == List::kBitmapFill && !m_hitTest && !m_maskLayer;
    RColor* line = m_lineActive && !m_hitTest && !m_maskLayer ? lineColour() : nullptr;
    auto vertex = [&](uint32_t i) {
        const float* p = store.coordinates.data() + vertices.start + 2 * i;
        return SPOINT{int32_t(std::lrintf(p[0])), int32_t(std::lrintf(p[1]))};
    };
    for (uint32_t t = 0; t < count; ++t) {
        SPOINT twips[3], corner[3];
        const float* texture[3] = {};
        for (uint32_t j = 0; j < 3; ++j) {
            uint32_t index = 3 * t + j;
            if (indexed) {
                const int32_t given = store.commands.data()[indices.start + 3 * t + j];
                if (given < 0 || uint32_t(given) >= vertexCount) return;
                index = uint32_t(given);
            }
            twips[j] = vertex(index);
            corner[j] = toDevice(twips[j]);
            if (textured) texture[j] = store.uvt.data() + uvt.start + perVertex * index;
        }
        if (culledTriangle(corner, culling)) continue;
        // Under a scale-9 mapping each triangle's fill stretches with the triangle.
        const Zunder::SRECT area = controlPolygonBounds({twips[0], twips[1], twips[2]});
        CURVE sides[3];
        for (int j = 0; j < 3; ++j) sides[j].setLine(corner[j], corner[(j + 1) % 3]);
        if (m_fillOpen) {
            if (RColor* colour = textured ? textureColour(corner, texture, perVertex) : fillColour()) {
                noteFillArea(colour, area);
                EdgeCollector fill(m_object.player, m_displayList, &m_object.edgeCache);
                fill.edgeKind = REdge::kEvenOdd;
                fill.fill0 = colour;
                fill.order = colour->order;
                for (const CURVE& side : sides) fill.addCurve(side);
            }
        }
        if (line) {
            noteFillArea(line, area);
            StrokeBuilder stroke(m_antialiasScale, m_lineFlags, m_miter);
            stroke.setLineStyle(m_lineWidth, line);
            for (const CURVE& side : sides) stroke.addCurve(side);
            stroke.finish();
            takeStrokeEdges(stroke, m_object.player, &m_object.edgeCache);
        }
    }
    m_fillColour = nullptr;
    m_fills.fill0 = nullptr;
    m_lineColour = nullptr;
}

void ListWalk::fill(const List::FillCommand& fill) {
    if (fill.lineFill) {
        // The line style's colour from now on: its stroke so far keeps the old one.
        if (!m_lineActive) return;
        flushStroke();
        m_lineColour = nullptr;
        m_lineFill.reset();
        if (fill.code != List::kShaderFill) m_lineFill = fill;
        return;
    }
    endFill();
    if (fill.code == List::kShaderFill || fill.ignored) return;
    m_fill = fill;
    m_fillOpen = true;
}

void ListWalk::moveTo(const List::MoveCommand& move) {
    closeSubpath();
    m_hasSegments = false;
    flushStroke();
    if (!move.internal) {
        m_subpathStart = m_current = move.to;
        m_device = toDevice(m_current);
        m_subpathClosed = true;
    }
}

void ListWalk::lineStyle(const List::LineStyleCommand& line) {
    flushStroke();
    m_lineActive = false;
    m_lineColour = nullptr;
    if (line.noLine) return;
    m_lineFlags = line.flags;
    m_miter = line.miter;
    if (m_miter == 0) m_miter = 768;
    m_lineWidth = deviceLineWidth(line.width, m_lineFlags);
    m_line = line;
    m_lineFill.reset();
    m_lineActive = true;
}

void ListWalk::endFill() {
    closeSubpath();
    m_fillOpen = false;
    m_fillColour = nullptr;
    m_fills.fill0 = nullptr;
}

void ListWalk::finish(const List& list) {
    if (m_fillOpen && !m_subpathClosed && m_hasSegments) {
        closeSubpath();
        list.notifyOnChange = 1;
    }
    flushStroke();
    fitFillsToGrid();
}

}  // namespace

void GraphicsCommandList::drawEdges(SObject& object, const RenderClipState& state, int forHitTest) const {
    ListWalk walk(*this, object, state, (forHitTest & 1) != 0);
    forEachCommand(walk);
    walk.finish(*this);
}

namespace {

// The owner's render cache set aside while the list builds throwaway edges into it;
// the throwaway edges are freed and the cache is put back, also when the build throws.
class SetAsideCache {
public:
    explicit SetAsideCache(SObject& owner)
        : m_owner(owner), m_edges(owner.edgeCache), m_copies(owner.edgeCopyList), m_colours(owner.colorList) {
        owner.edgeCache = owner.edgeCopyList = nullptr;
        owner.colorList = nullptr;
    }
    ~SetAsideCache() {
        m_owner.freeEdges();
        m_owner.edgeCache = m_edges;
        m_owner.edgeCopyList = m_copies;
        m_owner.colorList = m_colours;
    }
    SetAsideCache(const SetAsideCache&) = delete;
    SetAsideCache& operator=(const SetAsideCache&) = delete;

private:
    SObject& m_owner;
    REdge* m_edges;
    REdge* m_copies;
    RColor* m_colours;
};

}  // namespace

// Miter joints make the stroke box an estimate (the miter reach on every side): the
// exact box is that of the stroke outlines built in twips, with no transform.
void GraphicsCommandList::refreshStrokeBounds(SObject& owner) {
    if (!hasMiter || !owner.player) return;
    hasMiter = 0;
    Zunder::SRECT exact;
    exact.setEmpty();
    {
        const SetAsideCache aside(owner);
        RenderClipState state;
        state.matrix.setIdentity(owner.player);
        drawEdges(owner, state, 0);
        for (const REdge* edge = owner.edgeCache; edge; edge = edge->next) {
            CURVE curve;
            if (edge->isLine)
                curve.setLine(SPOINT{edge->x1, edge->y1}, SPOINT{edge->x2, edge->y2});
            else
                curve.set(SPOINT{edge->x1, edge->y1}, SPOINT{edge->cx, edge->cy}, SPOINT{edge->x2, edge->y2});
            Zunder::SRECT::setUnion(exact, exact, curve.tightBounds());
        }
    }
    if (!exact.isEmpty()) strokeBounds = exact;
}

}  // namespace coreplayer
