// Shapes painted by the rasterizer and by cairo from the same path with the same fill
// rule, black on white.
//
// The bound. A pixel at scale s holds s x s samples: one per sub-row and sub-column.
// Each sub-row samples the edges at its top, and each crossing is rounded to the
// nearest sub-column, so a sample is taken at (column centre, sub-row top): cairo is
// given the same path moved down by half a sub-row, and what remains is sampling error.
// Rounding a crossing moves at most one sample of a sub-row, and an edge that is nearly
// horizontal flips at most one whole sub-row (s samples), so every edge through a
// pixel changes at most s of its s x s samples: a coverage error of 1/s per edge. A
// curve is stepped by forward differences, two steps per sub-row on average and at most
// one sub-row per step, and its crossing is the first step point at or past the sub-row,
// so a curve may be one more sub-row off: it counts as two edges. Our
// pixel divides by s x s with truncation, and cairo rounds; two more levels. Pixels no
// edge comes within a pixel of are exact.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

constexpr int kSize = 64;

// A path in 1/16 pixel units: subpaths of points, with quadratic controls.
struct Segment {
    bool curve;
    double cx, cy, x, y;
};
struct Subpath {
    double x, y;
    std::vector<Segment> segments;
};
struct PathCase {
    std::string name;
    uint8_t fillRule;
    std::vector<Subpath> subpaths;
};

Subpath polygonPath(std::vector<std::pair<double, double>> points) {
    Subpath path{points[0].first, points[0].second, {}};
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& p = points[i % points.size()];
        path.segments.push_back(Segment{false, 0, 0, p.first, p.second});
    }
    return path;
}

Subpath starPath(double cx, double cy, double radius, int points, int step) {
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < points; ++i) {
        const double angle = -M_PI / 2 + 2 * M_PI * double(i * step) / double(points);
        corners.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return polygonPath(corners);
}

// A closed blob of quadratic curves around (cx, cy).
Subpath blobPath(double cx, double cy, double radius) {
    Subpath path{cx + radius, cy, {}};
    const int pieces = 6;
    for (int i = 1; i <= pieces; ++i) {
        const double a0 = 2 * M_PI * (i - 1) / pieces, a1 = 2 * M_PI * i / pieces, am = (a0 + a1) / 2;
        const double r = radius * (i % 2 ? 1.45 : 0.7);
        path.segments.push_back(Segment{true, cx + r * std::cos(am), cy + r * std::sin(am),
                                        cx + radius * std::cos(a1), cy + radius * std::sin(a1)});
    }
    return path;
}

std::vector<PathCase> pathCases() {
    const double k = 16;
    return {
        {"ConvexPolygon",
         REdge::kEvenOdd,
         {polygonPath(
             {{10 * k, 6 * k}, {50 * k, 12 * k}, {56 * k, 40 * k}, {30 * k, 58 * k}, {6 * k, 34 * k}})}},
        {"ConcavePolygon",
         REdge::kNonZeroWinding,
         {polygonPath({{6 * k, 6 * k},
                       {58 * k, 8 * k},
                       {30 * k, 30 * k},
                       {56 * k, 56 * k},
                       {8 * k, 52 * k},
                       {20 * k, 30 * k}})}},
        {"StarEvenOdd", REdge::kEvenOdd, {starPath(32 * k, 33 * k, 28 * k, 5, 2)}},
        {"StarNonZero", REdge::kNonZeroWinding, {starPath(32 * k, 33 * k, 28 * k, 5, 2)}},
        {"Curves", REdge::kNonZeroWinding, {blobPath(32 * k, 32 * k, 18 * k)}},
        {"ThinSliver",
         REdge::kEvenOdd,
         {polygonPath({{4 * k, 10 * k}, {60 * k, 50 * k}, {60 * k, 50.6 * k}})}},
        {"NearlyHorizontalSliver",
         REdge::kEvenOdd,
         {polygonPath({{2 * k, 30 * k}, {62 * k, 33 * k}, {62 * k, 33.4 * k}, {2 * k, 30.3 * k}})}},
        {"OverlappingSubpathsNonZero",
         REdge::kNonZeroWinding,
         {polygonPath({{8 * k, 8 * k}, {40 * k, 8 * k}, {40 * k, 40 * k}, {8 * k, 40 * k}}),
          polygonPath({{24 * k, 24 * k}, {56 * k, 24 * k}, {56 * k, 56 * k}, {24 * k, 56 * k}})}},
        {"OverlappingSubpathsEvenOdd",
         REdge::kEvenOdd,
         {polygonPath({{8 * k, 8 * k}, {40 * k, 8 * k}, {40 * k, 40 * k}, {8 * k, 40 * k}}),
          polygonPath({{24 * k, 24 * k}, {56 * k, 24 * k}, {56 * k, 56 * k}, {24 * k, 56 * k}})}},
    };
}

// The path at scale s in whole sub-pixel units, as both renderers see it.
struct ScaledSegment {
    bool curve;
    Zunder::SPOINT from, control, to;
};

std::vector<ScaledSegment> scaledSegments(const PathCase& path, int scale) {
    auto sub = [&](double v) { return int32_t(std::lround(v * scale / 16.0)); };
    std::vector<ScaledSegment> out;
    for (const Subpath& subpath : path.subpaths) {
        Zunder::SPOINT at{sub(subpath.x), sub(subpath.y)};
        for (const Segment& segment : subpath.segments) {
            const Zunder::SPOINT to{sub(segment.x), sub(segment.y)};
            out.push_back(ScaledSegment{segment.curve, at, {sub(segment.cx), sub(segment.cy)}, to});
            at = to;
        }
    }
    return out;
}

// A white cairo surface the size of the test canvas, drawing in black, and its red
// channels once drawn.
class CairoCanvas {
public:
    CairoCanvas()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize)), cr(cairo_create(surface)) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Sub-pixel points in pixels, moved down by half a sub-row.
    std::pair<double, double> pixels(Zunder::SPOINT p, int scale) const {
        return {p.x / double(scale), (p.y + 0.5) / double(scale)};
    }
    void segmentTo(const ScaledSegment& segment, int scale) {
        const auto [x, y] = pixels(segment.to, scale);
        if (segment.curve) {
            const auto [x0, y0] = pixels(segment.from, scale);
            const auto [qx, qy] = pixels(segment.control, scale);
            cairo_curve_to(cr, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x),
                           y + 2.0 / 3 * (qy - y), x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    std::vector<int> reds() {
        cairo_surface_flush(surface);
        std::vector<int> red(kSize * kSize);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                red[y * kSize + x] = (reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 16) & 0xFF;
        return red;
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

// The rasterizer painting black onto a white canvas the size of the test canvas.
struct RasterFrame {
    explicit RasterFrame(int scale) : canvas(kSize, kSize, Canvas::kAlpha32), context(globals, slots) {
        canvas.fill32(0xFFFFFFFF);
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.readBackTarget = 1;
        context.resetEdges();
    }
    std::vector<int> reds() const {
        std::vector<int> red(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) red[y * kSize + x] = (canvas.pixel32(x, y) >> 16) & 0xFF;
        return red;
    }

    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
};

// The red channels of cairo's fill of the segments, black on white, moved down by
// half a sub-row.
std::vector<int> cairoFill(const std::vector<ScaledSegment>& segments, const PathCase& path, int scale) {
    CairoCanvas cairo;
    cairo_set_fill_rule(
        cairo.cr, path.fillRule == REdge::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool open = false;
    Zunder::SPOINT last{INT32_MIN, INT32_MIN};
    for (const ScaledSegment& segment : segments) {
        if (!open || segment.from.x != last.x || segment.from.y != last.y) {
            if (open) cairo_close_path(cairo.cr);
            const auto [x, y] = cairo.pixels(segment.from, scale);
            cairo_move_to(cairo.cr, x, y);
            open = true;
        }
        cairo.segmentTo(segment, scale);
        last = segment.to;
    }
    cairo_close_path(cairo.cr);
    cairo_fill(cairo.cr);
    return cairo.reds();
}

std::vector<int> rasterFill(const std::vector<ScaledSegment>& segments, const PathCase& path, int scale) {
    RasterFrame frame(scale);
    SolidShape shape(0xFF000000, path.fillRule);
    for (const ScaledSegment& segment : segments) {
        if (segment.curve) {
            shape.builder.addCurve(segment.from, segment.control, segment.to);
        } else {
            shape.builder.addLine(segment.from, segment.to);
        }
    }
    shape.addTo(frame.context);
    frame.context.flush();
    return frame.reds();
}

// How many segments pass within `margin` pixels of each pixel (by their bounds).
std::vector<int> edgesNear(const std::vector<ScaledSegment>& segments, int scale, double margin) {
    std::vector<int> count(kSize * kSize, 0);
    for (const ScaledSegment& segment : segments) {
        const double s = scale;
        double x0 = std::min(segment.from.x, segment.to.x) / s,
               x1 = std::max(segment.from.x, segment.to.x) / s;
        double y0 = std::min(segment.from.y, segment.to.y) / s,
               y1 = std::max(segment.from.y, segment.to.y) / s;
        if (segment.curve) {
            x0 = std::min(x0, segment.control.x / s), x1 = std::max(x1, segment.control.x / s);
            y0 = std::min(y0, segment.control.y / s), y1 = std::max(y1, segment.control.y / s);
        }
        for (int y = std::max(0, int(std::floor(y0 - margin)));
             y <= std::min(kSize - 1, int(std::ceil(y1 + margin))); ++y)
            for (int x = std::max(0, int(std::floor(x0 - margin)));
                 x <= std::min(kSize - 1, int(std::ceil(x1 + margin))); ++x)
                count[y * kSize + x] += segment.curve ? 2 : 1;
    }
    return count;
}

class CairoComparison : public ::testing::TestWithParam<std::tuple<PathCase, int>> {};

TEST_P(CairoComparison, InteriorPixelsAreExactAndEdgePixelsWithinTheSamplingBound) {
    const auto& [path, scale] = GetParam();
    const std::vector<ScaledSegment> segments = scaledSegments(path, scale);
    const std::vector<int> ours = rasterFill(segments, path, scale);
    const std::vector<int> theirs = cairoFill(segments, path, scale);
    const std::vector<int> near = edgesNear(segments, scale, 1.0);
    double totalError = 0;
    int edgePixels = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int i = y * kSize + x;
            const int difference = std::abs(ours[i] - theirs[i]);
            if (near[i] == 0) {
                ASSERT_EQ(difference, 0) << "interior pixel " << x << "," << y;
                continue;
            }
            const int bound = std::min(255, 255 * near[i] / scale + 2);
            ASSERT_LE(difference, bound) << "edge pixel " << x << "," << y << " ours " << ours[i] << " cairo "
                                         << theirs[i] << " edges " << near[i];
            totalError += difference;
            ++edgePixels;
        }
    // No bias either: on average an edge pixel is off by well under the bound.
    if (edgePixels) {
        EXPECT_LE(totalError / edgePixels, 255.0 / (2 * scale) + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CairoComparison,
                         ::testing::Combine(::testing::ValuesIn(pathCases()),
                                            ::testing::Values(1, 2, 4, 8, 16)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "AtScale" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Strokes: an open zigzag with a curve, and a closed triangle, with every join and cap.
struct StrokeCase {
    std::string name;
    uint16_t flags;
    uint16_t miterLimit;  // 8.8
    bool closed;
};

std::vector<StrokeCase> strokeCases() {
    using S = StrokeBuilder;
    return {
        {"RoundJoinRoundCaps", S::kJoinRound, 0, false},
        {"BevelJoinNoCaps", uint16_t(S::kJoinBevel | S::kStartCapNone | S::kEndCapNone), 0, false},
        {"MiterJoinSquareCaps", uint16_t(S::kJoinMiter | S::kStartCapSquare | S::kEndCapSquare), 10 * 256,
         false},
        {"ClosedMiter", S::kJoinMiter, 10 * 256, true},
        {"ClosedRound", S::kJoinRound, 0, true},
        {"ClosedBevel", S::kJoinBevel, 0, true},
    };
}

// The stroke's centre line in 1/16 pixels: lines and one curve, or a closed triangle.
std::vector<ScaledSegment> strokeCentreLine(const StrokeCase& stroke, int scale) {
    auto sub = [&](double v) { return int32_t(std::lround(v * 16 * scale / 16.0)); };
    auto point = [&](double x, double y) { return Zunder::SPOINT{sub(x), sub(y)}; };
    if (stroke.closed) {
        const Zunder::SPOINT a = point(12, 14), b = point(54, 20), c = point(24, 52);
        return {{false, a, a, b}, {false, b, b, c}, {false, c, c, a}};
    }
    const Zunder::SPOINT a = point(10, 12), b = point(30, 40), c = point(46, 14), d = point(56, 50);
    return {{false, a, a, b}, {false, b, b, c}, {true, c, point(60, 26), d}};
}

std::vector<int> cairoStroke(const std::vector<ScaledSegment>& segments, const StrokeCase& stroke, int scale,
                             double widthPixels) {
    CairoCanvas cairo;
    cairo_t* cr = cairo.cr;
    cairo_set_line_width(cr, widthPixels);
    const uint16_t join = stroke.flags & StrokeBuilder::kJoinMask;
    cairo_set_line_join(cr, join == StrokeBuilder::kJoinRound   ? CAIRO_LINE_JOIN_ROUND
                            : join == StrokeBuilder::kJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                : CAIRO_LINE_JOIN_MITER);
    if (stroke.miterLimit) cairo_set_miter_limit(cr, stroke.miterLimit / 256.0);
    const uint16_t cap = stroke.flags & StrokeBuilder::kEndCapMask;
    cairo_set_line_cap(cr, cap == 0                            ? CAIRO_LINE_CAP_ROUND
                           : cap == StrokeBuilder::kEndCapNone ? CAIRO_LINE_CAP_BUTT
                                                               : CAIRO_LINE_CAP_SQUARE);
    const auto [x, y] = cairo.pixels(segments[0].from, scale);
    cairo_move_to(cr, x, y);
    for (const ScaledSegment& segment : segments) cairo.segmentTo(segment, scale);
    if (stroke.closed) cairo_close_path(cr);
    cairo_stroke(cr);
    return cairo.reds();
}

class StrokeComparison : public ::testing::TestWithParam<std::tuple<StrokeCase, int>> {};

// The outline the stroke builder makes is filled like any shape, so the bound is the
// fill's, counted over the outline's own edges.
TEST_P(StrokeComparison, StrokesMatchCairoWithinTheSamplingBound) {
    const auto& [stroke, scale] = GetParam();
    const int32_t widthSub = 6 * scale;
    const std::vector<ScaledSegment> centre = strokeCentreLine(stroke, scale);

    RasterFrame frame(scale);
    RasterContext& context = frame.context;
    RColor black;
    black.setKind(RColor::kSolid);
    black.setSolid(nullptr, 0, 0, 0, 255);
    black.buildCache(&context);
    StrokeBuilder builder(scale, stroke.flags, stroke.miterLimit);
    builder.setLineStyle(widthSub, &black);
    for (const ScaledSegment& segment : centre)
        builder.addCurve(segment.curve ? render::quadCurve(segment.from, segment.control, segment.to)
                                       : render::lineCurve(segment.from, segment.to));
    builder.finish();
    ASSERT_TRUE(context.addShape(builder.edges(), &black, 0, nullptr));
    context.flush();

    std::vector<ScaledSegment> outline;
    for (REdge* edge = builder.edges(); edge; edge = edge->next)
        outline.push_back(
            ScaledSegment{!edge->isLine, {edge->x1, edge->y1}, {edge->cx, edge->cy}, {edge->x2, edge->y2}});
    const std::vector<int> near = edgesNear(outline, scale, 1.0);
    const std::vector<int> theirs = cairoStroke(centre, stroke, scale, widthSub / double(scale));
    const std::vector<int> ours = frame.reds();
    int darkened = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int i = y * kSize + x;
            const int difference = std::abs(ours[i] - theirs[i]);
            if (ours[i] < 128) ++darkened;
            const int bound = near[i] == 0 ? 0 : std::min(255, 255 * near[i] / scale + 2);
            ASSERT_LE(difference, bound) << "pixel " << x << "," << y << " ours " << ours[i] << " cairo "
                                         << theirs[i] << " edges " << near[i];
        }
    EXPECT_GT(darkened, 400);
}

INSTANTIATE_TEST_SUITE_P(JoinsAndCaps, StrokeComparison,
                         ::testing::Combine(::testing::ValuesIn(strokeCases()), ::testing::Values(2, 4, 16)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "AtScale" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace render::testing
