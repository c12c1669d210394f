// The collection walk: the command list's records in order, under the rules the
// software drawing follows (GraphicsCommandListDraw.cpp). Each fill and each line style
// becomes a run of segments from its first segment on; a run ends when its style does,
// and the finished runs are written in the order their first segments were drawn, which
// is the order the drawing paints them. A timeline shape's records are read the way the
// drawing reads them (SShapeParser), and its runs come from the colours they make.

#include "display/draw/GraphicsDataCollection.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/raster/GraphicsPathStore.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SPOINT;

namespace {

using List = GraphicsCommandList;

// Points stay in the object's own coordinates until writeRuns applies the matrix. The control
// point has meaning for a curve alone; a straight segment carries an empty one, which writeRuns
// skips.
struct CollectedSegment {
    SPOINT from, control, to;
    bool isLine;
};

// A width of 0 marks a fill and a width of 1 or more marks a line, and both chainSegments' caller
// and writeRuns branch on that. Order is the painting position, not the position in which the run
// was finished.
struct CollectedRun {
    uint32_t order = 0;
    CollectedStyle style;
    int32_t winding = List::kEvenOddWinding;
    int32_t width = 0;
    std::vector<CollectedSegment> segments;
};

// A gradient stop's colour (ARGB, not premultiplied) through the transform.
uint32_t transformedStop(uint32_t argb, const Zunder::ColorTransform& transform) {
    // The pixel is listed blue first and alpha last: 0x80FF4020 unpacks to 0x20, 0x40, 0xFF, 0x80.
    // The repacking after the transform has to mirror this order.
    render::RGBI pixel{uint16_t(argb & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t((argb >> 16) & 0xFF),
                       uint16_t(argb >> 24)};
    render::applyToRGBI(transform, &pixel, 1);
    return uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue;
}

// The style of a fill or of a line's colour, its colours through the transform (a
// bitmap's pixels are not transformed).
CollectedStyle styleOf(const List::FillCommand& fill, const Zunder::ColorTransform& transform) {
    CollectedStyle style;
    switch (fill.code) {
        case List::kGradientFill: {
            const uint32_t flags = fill.gradientFlags;
            style.kind = CollectedStyle::kGradient;
            style.gradientShape =
                fill.gradientType == List::kLinearGradient ? CollectedStyle::kLinearShape : 0x12;
            // The matrix and the stops are dereferenced unchecked, so a gradient command must
            // carry both.
            style.fillMatrix = *fill.matrix;
            style.stops = *fill.stops;
            if (transform.flags != 0)
                for (int stop = 0; stop < style.stops.count && stop < 16; ++stop)
                    style.stops.colour[stop] = transformedStop(style.stops.colour[stop], transform);
            style.gradientFlags = uint8_t((flags & List::kLinearRgb ? CollectedStyle::kLinearRgb : 0) |
                                          (flags & List::kSpreadReflect ? CollectedStyle::kReflect : 0) |
                                          (flags & List::kSpreadRepeat ? CollectedStyle::kRepeat : 0));
            // The focal ratio × 255 as a signed 9-bit value.
            const int32_t focal = int32_t(flags & List::kFocalMask);
            // The upper half of the range stands for the negative ratios: 511 becomes -1 and 300
            // becomes -212, while 255 stays 255.
            style.focal = int16_t(focal >= 256 ? focal - 512 : focal);
            return style;
        }
        case List::kBitmapFill:
            style.kind = CollectedStyle::kBitmap;
            style.bitmap = fill.bitmap->sharedCore();
            style.fillMatrix = *fill.matrix;
            return style;
        default: {
            uint32_t rgb = fill.rgb & 0xFFFFFF;
            // Alpha arrives as 100 times its 0 to 255 value, and the division drops the remainder:
            // 25500 gives 255 and 12750 gives 127.
            uint32_t alpha = fill.alpha / 100;
            // The transform works on the straight colour, so it has to run before the channels are
            // multiplied by alpha; the alpha it yields is the one they are multiplied by.
            if (transform.flags != 0) {
                const uint32_t argb = transformedStop(alpha << 24 | rgb, transform);
                alpha = argb >> 24;
                rgb = argb & 0xFFFFFF;
            }
            // The division truncates: a channel of 200 at alpha 128 gives 25600 / 255, stored as
            // 100. Alpha is captured by value, so this must follow the transform step.
            auto premultiplied = [alpha](uint32_t channel) { return uint8_t(channel * alpha / 255); };
            style.alpha = uint8_t(alpha);
            style.red = premultiplied((rgb >> 16) & 0xFF);
            style.green = premultiplied((rgb >> 8) & 0xFF);
            style.blue = premultiplied(rgb & 0xFF);
            return style;
        }
    }
}

// Turns commands into runs while tracking a pen, the current subpath and at most one open run each
// for the fill and the line. forEachCommand drives the handlers; finish() must come after it and
// before runs(), because until then the last runs are still open and the finished ones unsorted.
// The list is held by reference and must outlive the walk.
class CollectionWalk {
public:
    CollectionWalk(const List& list, const SObject& object, const Zunder::ColorTransform& transform)
        : m_list(list), m_cubics(object.getSwfVersion() >= 13), m_transform(transform) {}

    // The list's commands, as forEachCommand hands them over.
    void fill(const List::FillCommand& fill);
    void lineStyle(const List::LineStyleCommand& line);
    void moveTo(const List::MoveCommand& move);
    void lineTo(const List::LineCommand& line) { segment({}, line.to, true, line.rectangleEdge); }
    void curveTo(const List::CurveCommand& curve) { segment(curve.control, curve.anchor, false, false); }
    // The starting pen position is passed by value, so the pieces can move m_current through
    // segment() while the cubic is still being cut.
    void cubicCurveTo(const List::CubicCommand& cubic) {
        cubicPieces(m_current, cubic.control1, cubic.control2, cubic.anchor,
                    [&](SPOINT control, SPOINT end) { segment(control, end, false, false); });
    }
    void endFill();
    void path(const List::PathCommand& path);
    void triangles(const List::TrianglesCommand& mesh);
    void finish();
    std::vector<CollectedRun>& runs() { return m_done; }

private:
    // The open fill's run, made at its first segment.
    CollectedRun* fillRun() {
        if (!m_fillOpen) return nullptr;
        if (!m_fill) {
            m_fill = std::make_unique<CollectedRun>();
            // The number is claimed when the run is made, not when the fill begins, so a fill that
            // starts drawing after a line paints over that line.
            m_fill->order = m_order++;
            m_fill->style = styleOf(m_fillStyle, m_transform);
        }
        return m_fill.get();
    }
    CollectedRun* lineRun() {
        if (!m_lineActive) return nullptr;
        if (!m_line) {
            m_line = std::make_unique<CollectedRun>();
            m_line->order = m_order++;
            // A gradient or bitmap set for the line takes the place of its plain colour. The style
            // is fixed here, so a later change must end this run first to have an effect.
            m_line->style = styleOf(m_lineFill ? *m_lineFill : m_lineColour, m_transform);
            // A hairline still paints: its width is never read as a fill's.
            m_line->width = std::max(m_lineWidth, 1);
        }
        return m_line.get();
    }
    void endRun(std::unique_ptr<CollectedRun>& run) {
        // A run without segments is dropped and its number goes unused, which does no harm since
        // only the relative order counts. The pointer is reset either way, so the next segment
        // makes a fresh run.
        if (run && !run->segments.empty()) m_done.push_back(std::move(*run));
        run.reset();
    }
    void closeSubpath() {
        // Closes the fill's outline without stroking it: the closing side goes to the fill's run
        // and not to the line's. After a move to (0,0) and lines to (100,0) and (100,100), the
        // fill gains a side from (100,100) to (0,0).
        if (m_fillOpen && !m_subpathClosed && m_hasSegments) {
            if (CollectedRun* fill = fillRun())
                fill->segments.push_back({m_current, {}, m_subpathStart, true});
            // The pen goes back to the start as well, so drawing that continues without a move
            // leaves from there. The closed flag keeps a second call from adding the side again.
            m_current = m_subpathStart;
            m_subpathClosed = true;
        }
    }
    void segment(SPOINT control, SPOINT anchor, bool isLine, bool rectangleEdge) {
        const CollectedSegment piece{m_current, control, anchor, isLine};
        // A rectangle edge reaches the line's run but not the fill's. The fill is asked before the
        // line, so when both start on the same segment the fill gets the lower number and paints
        // beneath.
        if (!rectangleEdge)
            if (CollectedRun* fill = fillRun()) fill->segments.push_back(piece);
        if (CollectedRun* line = lineRun()) line->segments.push_back(piece);
        m_current = anchor;
        m_hasSegments = true;
        m_subpathClosed = anchor.x == m_subpathStart.x && anchor.y == m_subpathStart.y;
    }
    template <typename Each>
    static void cubicPieces(SPOINT from, SPOINT c1, SPOINT c2, SPOINT end, Each&& each);

    const List& m_list;
    // From version 13 on; handed to pathSteps, which reads a stored path's commands.
    bool m_cubics;
    Zunder::ColorTransform m_transform;
    // Shared by fills and lines, so that the two kinds interleave in one painting order.
    uint32_t m_order = 0;
    bool m_fillOpen = false, m_lineActive = false;
    List::FillCommand m_fillStyle, m_lineColour;
    // Empty while the line uses m_lineColour; a new line style clears it.
    std::optional<List::FillCommand> m_lineFill;
    int32_t m_lineWidth = 0;
    std::unique_ptr<CollectedRun> m_fill, m_line;
    std::vector<CollectedRun> m_done;
    SPOINT m_current{0, 0}, m_subpathStart{0, 0};
    bool m_subpathClosed = true, m_hasSegments = false;
};

// The quadratics the drawing cuts a cubic into, at its tolerance of a pixel.
template <typename Each>
void CollectionWalk::cubicPieces(SPOINT from, SPOINT c1, SPOINT c2, SPOINT end, Each&& each) {
    forEachCubicPiece(from, c1, c2, end, float(kTwipsPerPixel), each);
}

// A stored path: its own runs of the open fill (under the path's winding) and of the
// line style, each subpath filled from its first segment another follows and closed at
// the next move.
void CollectionWalk::path(const List::PathCommand& path) {
    using Store = render::GraphicsPathStore;
    // The subpath is closed while the fill's run is still open. The other way round, the closing
    // side would create a new run and land in the wrong one.
    closeSubpath();
    endRun(m_fill);
    endRun(m_line);
    // Both runs are requested up front, the fill first so that it paints under the line. The
    // pointers hold for the whole loop because nothing resets m_fill or m_line before its end.
    CollectedRun* fill = fillRun();
    if (fill) fill->winding = path.winding;
    CollectedRun* line = lineRun();
    using Step = List::PathStep;
    const std::vector<Step> steps = m_list.pathSteps(path, m_cubics);
    auto draws = [](const Step& step) {
        return step.command == Store::kLineTo || step.command == Store::kCurveTo ||
               step.command == Store::kCubicCurveTo;
    };
    SPOINT pen = m_current, start = m_current, lastReached = m_current;
    bool filling = false;
    auto add = [&](SPOINT control, SPOINT anchor, bool isLine) {
        const CollectedSegment piece{pen, control, anchor, isLine};
        // The fill pointer needs no check here, since filling is turned on only where it was found
        // non-null.
        if (filling) fill->segments.push_back(piece);
        if (line) line->segments.push_back(piece);
        pen = anchor;
    };
    auto endSubpath = [&] {
        // Only the fill is closed, and only if the pen is away from the start, so no side of zero
        // length is added.
        if (filling && (pen.x != start.x || pen.y != start.y))
            fill->segments.push_back({pen, {}, start, true});
        filling = false;
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.command == Store::kNoOp) continue;
        if (step.command == Store::kMoveTo) {
            endSubpath();
            // The pen is noted before it jumps, so a single move at the end of the path does not
            // shift where later drawing resumes: a line to (100,0) and then a move to (200,0)
            // leaves m_current at (100,0).
            lastReached = pen;
            pen = start = step.points[0];
            continue;
        }
        // A subpath with a single drawing step adds nothing to the fill. The very next step must
        // draw, so a no-op in between postpones the start: for line, no-op, line, line, filling
        // begins at the second line, and the closing side returns to that line's starting point.
        if (!filling && fill && i + 1 < steps.size() && draws(steps[i + 1])) {
            filling = true;
            start = pen;
        }
        if (step.command == Store::kLineTo) {
            add({}, step.points[0], true);
        } else if (step.command == Store::kCurveTo) {
            add(step.points[0], step.points[1], false);
        } else {
            // What is not a no-op, move, line or quadratic is read as a cubic with three points,
            // so pathSteps must hand over no other kind of step.
            cubicPieces(pen, step.points[0], step.points[1], step.points[2],
                        [&](SPOINT control, SPOINT anchor) { add(control, anchor, false); });
        }
        lastReached = pen;
    }
    endSubpath();
    // The path's runs end here while the fill and line style stay active; drawing that follows
    // opens new runs, with the default winding.
    endRun(m_fill);
    endRun(m_line);
    // Pen and subpath start meet at the same point with no segments pending, so the next
    // closeSubpath adds nothing for this path.
    m_current = m_subpathStart = lastReached;
    m_hasSegments = false;
    m_subpathClosed = true;
}

// A mesh: each triangle the drawing keeps as its three sides, in the fill's run and the
// line's.
void CollectionWalk::triangles(const List::TrianglesCommand& mesh) {
    if (!m_fillOpen && !m_lineActive) return;
    closeSubpath();
    endRun(m_fill);
    endRun(m_line);
    const render::GraphicsPathStore& store = m_list.paths();
    const render::GraphicsPathStore::Range vertices = mesh.vertices;
    const render::GraphicsPathStore::Range indices = mesh.indices;
    // The indices live in the store's command array and the vertices in its coordinate array, so
    // each range is checked against its own array before anything is read.
    if (vertices.end > store.coordinates.count() || indices.end > store.commands.count()) return;
    const uint32_t vertexCount = (vertices.end - vertices.start) / 2;
    const bool indexed = indices.end > indices.start;
    // Left-over entries are ignored: 16 coordinates are 8 vertices, and without indices they give
    // 2 triangles.
    const uint32_t count = indexed ? (indices.end - indices.start) / 3 : vertexCount / 3;
    const int32_t culling = mesh.culling;
    CollectedRun* fill = fillRun();
    CollectedRun* line = lineRun();
    for (uint32_t t = 0; t < count; ++t) {
        SPOINT corner[3];
        for (uint32_t j = 0; j < 3; ++j) {
            uint32_t index = 3 * t + j;
            if (indexed) {
                const int32_t given = store.commands.data()[indices.start + 3 * t + j];
                // A bad index stops the mesh but keeps the triangles gathered before it. A
                // negative value is caught before the unsigned comparison.
                if (given < 0 || uint32_t(given) >= vertexCount) {
                    endRun(m_fill);
                    endRun(m_line);
                    return;
                }
                index = uint32_t(given);
            }
            const float* p = store.coordinates.data() + vertices.start + 2 * index;
            // Rounds to the nearest unit, with halves going to the even neighbour under the
            // default rounding mode: 10.5 gives 10 and 11.5 gives 12.
            corner[j] = {int32_t(std::lrintf(p[0])), int32_t(std::lrintf(p[1]))};
        }
        if (culledTriangle(corner, culling)) continue;
        for (int j = 0; j < 3; ++j) {
            // The modulo brings the third side back to corner 0, so the sides join end to end and
            // the triangle is closed without closeSubpath.
            const CollectedSegment side{corner[j], {}, corner[(j + 1) % 3], true};
            if (fill) fill->segments.push_back(side);
            if (line) line->segments.push_back(side);
        }
    }
    endRun(m_fill);
    endRun(m_line);
}

// A line fill restyles the active line and leaves the open fill alone; without an active line it
// is ignored. Any other fill replaces the open one.
void CollectionWalk::fill(const List::FillCommand& fill) {
    if (fill.lineFill) {
        if (!m_lineActive) return;
        endRun(m_line);
        m_lineFill.reset();
        // A shader leaves the override empty, so the line falls back to its plain colour.
        if (fill.code != List::kShaderFill) m_lineFill = fill;
        return;
    }
    // The previous fill ends even when the new one is then rejected, so after a shader or ignored
    // fill the segments reach the line only.
    endFill();
    if (fill.code == List::kShaderFill || fill.ignored) return;
    m_fillStyle = fill;
    m_fillOpen = true;
}

// A move ends the line's run but keeps the fill's, so several subpaths share one fill run and can
// cut holes in each other, while each stretch of line gets its own painting position. An internal
// move does the same closing but does not take the pen to its target.
void CollectionWalk::moveTo(const List::MoveCommand& move) {
    closeSubpath();
    m_hasSegments = false;
    endRun(m_line);
    if (!move.internal) {
        m_subpathStart = m_current = move.to;
        m_subpathClosed = true;
    }
}

// Ending the run first matters because its colour and width were fixed when it was made. The open
// fill and the pen are untouched.
void CollectionWalk::lineStyle(const List::LineStyleCommand& line) {
    endRun(m_line);
    m_lineActive = false;
    if (line.noLine) return;
    m_lineWidth = line.width;
    m_lineColour = line.colour;
    m_lineFill.reset();
    m_lineActive = true;
}

// The order is strict: closeSubpath and fillRun do nothing once m_fillOpen is false, so clearing
// it earlier would lose the closing side.
void CollectionWalk::endFill() {
    closeSubpath();
    endRun(m_fill);
    m_fillOpen = false;
}

void CollectionWalk::finish() {
    closeSubpath();
    endRun(m_fill);
    endRun(m_line);
    // Runs were stored as they ended. A fill numbered 0 whose line, numbered 1, is ended by a move
    // is stored second, and the sort puts it first again.
    std::stable_sort(m_done.begin(), m_done.end(),
                     [](const CollectedRun& a, const CollectedRun& b) { return a.order < b.order; });
}

// A timeline colour as a collected style: a solid's premultiplied channels, a
// gradient's square, stops and spread, a bitmap's library character.
CollectedStyle styleOfColour(const render::RColor& colour,
                             const std::vector<std::pair<const render::RColor*, uint16_t>>& bitmapIds,
                             const ScriptPlayer& movie) {
    CollectedStyle style;
    if (colour.kind == render::RColor::kGradient) {
        const render::GradientFillData& gradient = *colour.gradientData();
        style.kind = CollectedStyle::kGradient;
        style.gradientShape =
            gradient.type == render::GradientFillData::kLinear ? CollectedStyle::kLinearShape : 0x12;
        style.fillMatrix = gradient.matrix;
        style.stops = gradient.gradient;
        // The low two bits hold the interpolation and the next two the spread: 5 means linear RGB
        // with reflect, 8 means repeat without linear RGB.
        const uint8_t spread = (gradient.spreadAndInterpolation >> 2) & 3;
        style.gradientFlags = uint8_t(
            ((gradient.spreadAndInterpolation & 3) == 1 ? CollectedStyle::kLinearRgb : 0) |
            (spread == 1 ? CollectedStyle::kReflect : 0) | (spread == 2 ? CollectedStyle::kRepeat : 0));
        style.focal = gradient.focalPoint;
        return style;
    }
    if (colour.kind == render::RColor::kBitmap) {
        style.kind = CollectedStyle::kBitmap;
        style.fillMatrix = colour.bitmapData()->matrix;
        // The match is by address, so the colour passed in must be the very object the parser
        // recorded, not a copy. With no match the library bitmap keeps its default.
        for (const auto& [owner, id] : bitmapIds)
            if (owner == &colour) style.libraryBitmap = movie.findCharacter(id);
        return style;
    }
    style.alpha = uint8_t(colour.color.alpha);
    style.red = uint8_t(colour.color.red);
    style.green = uint8_t(colour.color.green);
    style.blue = uint8_t(colour.color.blue);
    return style;
}

// Orders a fill's segments into outlines: each one is followed by a segment that starts
// where it ends, while there is one, so every closed outline reads as one subpath.
void chainSegments(std::vector<CollectedSegment>& segments) {
    // Packs both coordinates into one key, x in the upper half. Going through uint32_t keeps a
    // negative y from spreading its sign into x: (1,-1) becomes 0x00000001FFFFFFFF.
    auto key = [](SPOINT p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); };
    std::unordered_multimap<uint64_t, size_t> starts;
    for (size_t i = 0; i < segments.size(); ++i) starts.emplace(key(segments[i].from), i);
    std::vector<bool> used(segments.size(), false);
    std::vector<CollectedSegment> ordered;
    ordered.reserve(segments.size());
    auto take = [&](size_t i) {
        used[i] = true;
        ordered.push_back(segments[i]);
        return segments[i].to;
    };
    // Each outline starts at the earliest unused segment, so A to B, C to A, B to C is reordered
    // to A to B, B to C, C to A. Segments that lead nowhere are kept as open chains.
    for (size_t first = 0; first < segments.size(); ++first) {
        if (used[first]) continue;
        const SPOINT start = segments[first].from;
        SPOINT end = take(first);
        // Stops as soon as the outline is back at its start, even if other segments leave from
        // that point; those begin outlines of their own.
        while (end.x != start.x || end.y != start.y) {
            auto [at, last] = starts.equal_range(key(end));
            while (at != last && used[at->second]) ++at;
            if (at == last) break;
            end = take(at->second);
        }
    }
    segments = std::move(ordered);
}

// A timeline shape's runs: each fill the edges it lies beside, turned so that the fill
// is on their right (an edge with the fill on its left is reversed; one with it on both
// sides bounds nothing) and chained into outlines; each line style its edges in record
// order. The runs come in the drawing's painting order, the colours' numbers. A morph
// shape gives its edges and styles at the object's ratio. A shape whose records are
// malformed gives nothing.
void collectShapeRecords(SObject& object, const Zunder::ColorTransform& transform,
                         std::vector<CollectedRun>& runs) {
    SCharacter* shape = object.character;
    if (!shape || !shape->movie || shape->dataPos < 0) return;
    const bool morph = shape->type == CharacterType::MorphShape;
    if (!morph && shape->type != CharacterType::Shape) return;
    // With an identity matrix the edges stay in the shape's own coordinates; the real matrix is
    // applied once, in writeRuns.
    MATRIX identity;
    identity.setIdentity(object.player);
    SShapeParser parser(shape->movie, &object.player->displayList, shape->dataPos, int32_t(shape->dataLength),
                        identity);
    if (parser.overrun) return;
    parser.configureFor(object);
    parser.prepareColours = false;
    parser.colorTransform = transform;
    std::vector<std::pair<const render::RColor*, uint16_t>> bitmapIds;
    // Set before the styles are read, so that the parser can note which bitmap character each
    // colour stands for; styleOfColour looks it up afterwards.
    parser.bitmapFillIds = &bitmapIds;
    parser.morphRatio = object.aux().ratio;
    SShapeParser::MorphRecords morphRecords(parser);
    if (!(morph ? morphRecords.begin() : parser.getStyles())) return;
    auto next = [&](Zunder::CURVE& edge) { return morph ? morphRecords.next(edge) : parser.getEdge(edge); };
    std::unordered_map<const render::RColor*, size_t> runOfColour;
    // The map stores positions in this vector rather than pointers because the vector moves its
    // elements as it grows. For the same reason a reference from runOf is good only until the next
    // call.
    std::vector<std::pair<const render::RColor*, CollectedRun>> found;
    auto runOf = [&](const render::RColor* colour) -> CollectedRun& {
        auto [at, added] = runOfColour.emplace(colour, found.size());
        if (added) {
            found.emplace_back(colour, CollectedRun{});
            found.back().second.order = colour->order;
            found.back().second.winding =
                parser.useWindingRule ? List::kNonZeroWinding : List::kEvenOddWinding;
        }
        return found[at->second].second;
    };
    Zunder::CURVE edge;
    for (int32_t record = next(edge); record != SShapeParser::kEndRecord; record = next(edge)) {
        // Only a record of 0 delivers an edge to collect.
        if (record != 0) continue;
        const CollectedSegment forward{edge.anchor1, edge.control, edge.anchor2, edge.isLine != 0};
        const render::RColor* left = parser.fill(parser.currentFill0);
        const render::RColor* right = parser.fill(parser.currentFill1);
        if (left != right) {
            if (right) runOf(right).segments.push_back(forward);
            // Reversing swaps the two anchors and keeps the control point, which gives the same
            // curve travelled backwards.
            if (left)
                runOf(left).segments.push_back({forward.to, forward.control, forward.from, forward.isLine});
        }
        const SShapeParser::LineStyle& line = parser.line(parser.currentLine);
        if (line.colour) {
            CollectedRun& run = runOf(line.colour);
            run.width = std::max<int32_t>(line.width, 1);
            run.segments.push_back(forward);
        }
    }
    // Checked before anything is added to the caller's runs, so edges gathered ahead of the
    // overrun are discarded with the rest.
    if (parser.overrun) return;
    for (auto& [colour, run] : found) {
        // Lines keep their record order; only fills, whose width is still 0, are chained.
        if (!run.width) chainSegments(run.segments);
        run.style = styleOfColour(*colour, bitmapIds, *shape->movie);
        runs.push_back(std::move(run));
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const CollectedRun& a, const CollectedRun& b) { return a.order < b.order; });
}

// Appends to the output and uses up the runs. Each run adds one style, one matrix and two header
// points, a marker and then winding with width, that have no command of their own. A move or line
// takes one point and a curve two, so a closed triangle gives one move, three lines and 2 + 4 = 6
// points.
void writeRuns(std::vector<CollectedRun>& runs, const MATRIX& matrix, CollectedGraphics& out) {
    for (CollectedRun& run : runs) {
        out.points.push_back({CollectedGraphics::kStyleMarker, 0});
        // The width is scaled by the matrix and held to at least 1, because a line shrunk to 0
        // would read as a fill.
        out.points.push_back({run.winding == List::kNonZeroWinding ? 2 : 1,
                              run.width ? std::max(matrix.transformLength(run.width), 1) : 0});
        out.styles.push_back(std::move(run.style));
        out.matrices.push_back(matrix);
        bool started = false;
        SPOINT at{0, 0};
        for (const CollectedSegment& piece : run.segments) {
            SPOINT from, control, to;
            matrix.transformPoint(piece.from, from);
            matrix.transformPoint(piece.to, to);
            // Transformed points are compared, so a move is written only where the outline really
            // breaks. The flag is needed for a first segment that begins at (0,0), which equals
            // the initial position.
            if (!started || from.x != at.x || from.y != at.y) {
                out.commands.push_back(CollectedGraphics::kMove);
                out.points.push_back(from);
                started = true;
            }
            if (piece.isLine) {
                out.commands.push_back(CollectedGraphics::kLine);
            } else {
                matrix.transformPoint(piece.control, control);
                out.commands.push_back(CollectedGraphics::kCurve);
                out.points.push_back(control);
            }
            out.points.push_back(to);
            at = to;
        }
    }
}

}  // namespace

// Writes the object's own graphics before its children's, so the children come later in the
// painting order. A drawn command list takes precedence over timeline shape records.
void collectGraphicsData(SObject& object, const MATRIX& matrix, const Zunder::ColorTransform& colorTransform,
                         bool recurse, const std::function<bool(SObject&)>& mayDescend,
                         CollectedGraphics& out) {
    // A hidden object leaves out its whole subtree, not just its own graphics.
    if (!(object.flags & SObject::kVisible)) return;
    if (const GraphicsCommandList* list = object.graphics()) {
        CollectionWalk walk(*list, object, colorTransform);
        list->forEachCommand(walk);
        walk.finish();
        writeRuns(walk.runs(), matrix, out);
    } else if (object.characterType == int32_t(CharacterType::Shape) ||
               object.characterType == int32_t(CharacterType::MorphShape)) {
        std::vector<CollectedRun> runs;
        collectShapeRecords(object, colorTransform, runs);
        writeRuns(runs, matrix, out);
    }
    if (!recurse) return;
    for (SObject* child = object.firstChild; child; child = child->nextSibling) {
        // An empty predicate admits all children. A refused child is skipped together with its
        // descendants, and the object the walk started from is not asked about.
        if (mayDescend && !mayDescend(*child)) continue;
        MATRIX local = child->matrix, outer = matrix, combined;
        MATRIX::concat(local, outer, combined);
        // A fresh copy for each child keeps one sibling's colours from carrying over to the next.
        Zunder::ColorTransform colours = colorTransform;
        Zunder::ColorTransform::concat(colours, child->aux().colorTransform);
        collectGraphicsData(*child, combined, colours, true, mayDescend, out);
    }
}

}  // namespace coreplayer
