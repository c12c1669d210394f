#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

using Zunder::SPOINT;

// Strokes black onto a white square canvas, 64 x 64 at scale 4 unless told otherwise.
struct StrokeFrame {
    explicit StrokeFrame(uint16_t flags, uint16_t miterLimit = 0, int32_t scale = 4, int canvasSize = 64)
        : size(canvasSize),
          canvas(canvasSize, canvasSize, Canvas::kAlpha32),
          context(globals, slots),
          builder(scale, flags, miterLimit) {
        canvas.fill32(0xFFFFFFFF);
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.readBackTarget = 1;
        context.resetEdges();
        black.setKind(RColor::kSolid);
        black.setSolid(nullptr, 0, 0, 0, 255);
        black.buildCache(&context);
    }
    void polyline(int32_t width, std::initializer_list<SPOINT> points) {
        builder.setLineStyle(width, &black);
        const SPOINT* p = points.begin();
        for (size_t i = 1; i < points.size(); ++i) builder.addCurve(lineCurve(p[i - 1], p[i]));
        builder.finish();
    }
    void paint() {
        context.addShape(builder.edges(), &black, 0, nullptr);
        context.flush();
    }
    bool dark(int x, int y) const { return (canvas.pixel32(x, y) & 0xFF) < 64; }
    int darkPixels() const {
        int count = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) count += dark(x, y);
        return count;
    }

    int size;
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    RColor black;
    StrokeBuilder builder;
};

TEST(StrokeBuilder, AClosedSquareWithMiterJoinsHasSharpCorners) {
    StrokeFrame frame(StrokeBuilder::kJoinMiter, 3 * 256);
    // 8 pixels wide around the square (16, 16)-(48, 48): its outer corner is (12, 12).
    frame.polyline(32, {{64, 64}, {192, 64}, {192, 192}, {64, 192}, {64, 64}});
    frame.paint();
    EXPECT_TRUE(frame.dark(12, 12));
    EXPECT_TRUE(frame.dark(51, 51));
    EXPECT_FALSE(frame.dark(11, 11));
    EXPECT_FALSE(frame.dark(30, 30));
}

TEST(StrokeBuilder, ASharpSpikeBeyondTheMiterLimitIsCut) {
    // A 10-degree spike pointing right at (48, 32): its miter tip would lie 11.5 widths
    // out, the limit of 3 cuts it at 1.5 widths (6 pixels) from the corner.
    const double half = 5.0 * M_PI / 180;
    const SPOINT tip{48 * 4, 32 * 4};
    const int32_t length = 30 * 4;
    const SPOINT upper{tip.x - int32_t(length * std::cos(half)), tip.y - int32_t(length * std::sin(half))};
    const SPOINT lower{tip.x - int32_t(length * std::cos(half)), tip.y + int32_t(length * std::sin(half))};
    for (const uint16_t limit : {uint16_t(3 * 256), uint16_t(30 * 256)}) {
        StrokeFrame frame(
            StrokeBuilder::kJoinMiter | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone, limit);
        frame.polyline(16, {upper, tip, lower});
        frame.paint();
        EXPECT_TRUE(frame.dark(49, 32)) << limit;
        EXPECT_EQ(frame.dark(58, 32), limit > 3 * 256) << limit;
        EXPECT_FALSE(frame.dark(56, 32) && limit == 3 * 256) << limit;
    }
}

TEST(StrokeBuilder, AZeroLengthSegmentWithRoundCapsIsADotOfTheStrokeWidth) {
    StrokeFrame frame(StrokeBuilder::kJoinRound);
    frame.builder.setLineStyle(40, &frame.black);  // 10 pixels
    frame.builder.addCurve(lineCurve({128, 128}, {128, 128}));
    frame.builder.finish();
    frame.paint();
    // A disc of radius 5 pixels: about 78 pixels, none beyond the radius.
    EXPECT_NEAR(frame.darkPixels(), 78, 10);
    EXPECT_TRUE(frame.dark(32, 32));
    EXPECT_FALSE(frame.dark(32, 38));
}

// One builder strokes path after path (as a drawing's walk keeps one for all its
// strokes), taking each path's edges and clearing them, with the joins and caps changed
// in between: each path's edges are those a builder made for that path alone gives. The
// paths leave state behind that the next must not see: a tight curve's pieces and its
// own hull loop, round, miter and bevel joins, each cap, a hinted width and a dot.
TEST(StrokeBuilder, ABuilderReusedForPathAfterPathBuildsEachAsAFreshOneDoes) {
    using Zunder::CURVE;
    struct Path {
        uint16_t flags, miterLimit;
        int32_t width;
        std::vector<CURVE> segments;
    };
    const std::vector<Path> paths = {
        {StrokeBuilder::kJoinRound,
         0,
         24,
         {quadCurve({40, 40}, {200, 60}, {48, 80}), lineCurve({48, 80}, {10, 90})}},
        {StrokeBuilder::kJoinMiter | StrokeBuilder::kEndCapSquare,
         3 * 256,
         16,
         {lineCurve({20, 20}, {120, 24}), lineCurve({120, 24}, {30, 60})}},
        {StrokeBuilder::kJoinBevel | StrokeBuilder::kStartCapNone,
         0,
         12,
         {lineCurve({10, 100}, {60, 140}), lineCurve({60, 140}, {110, 100}),
          lineCurve({110, 100}, {10, 100})}},
        {StrokeBuilder::kPixelHinting,
         0,
         10,
         {lineCurve({13, 17}, {91, 17}), quadCurve({91, 17}, {120, 50}, {90, 90})}},
        {StrokeBuilder::kJoinRound, 0, 40, {lineCurve({128, 128}, {128, 128})}},
        {StrokeBuilder::kJoinRound | StrokeBuilder::kNoClose,
         0,
         8,
         {lineCurve({0, 0}, {80, 30}), lineCurve({80, 30}, {0, 60}), lineCurve({0, 60}, {0, 0})}},
    };
    auto edgesOf = [](StrokeBuilder& builder, RColor* colour, const Path& path) {
        builder.setLineStyle(path.width, colour);
        for (const CURVE& segment : path.segments) builder.addCurve(segment);
        builder.finish();
        std::vector<std::vector<int32_t>> out;
        for (const REdge* edge = builder.edges(); edge; edge = edge->next)
            out.push_back({edge->x1, edge->y1, edge->cx, edge->cy, edge->x2, edge->y2, edge->isLine,
                           edge->direction, edge->fillRule, edge->colour1 == colour});
        return out;
    };
    RColor colour;
    StrokeBuilder reused(4, paths[0].flags, paths[0].miterLimit);
    for (size_t i = 0; i < paths.size(); ++i) {
        const Path& path = paths[i];
        StrokeBuilder fresh(4, path.flags, path.miterLimit);
        const auto expected = edgesOf(fresh, &colour, path);
        ASSERT_FALSE(expected.empty()) << "path " << i;
        reused.setJoinsAndCaps(path.flags, path.miterLimit);
        EXPECT_EQ(edgesOf(reused, &colour, path), expected) << "path " << i;
        reused.clear();
    }
}

TEST(StrokeBuilder, AWidthBelowOnePixelIsRaisedToOnePixel) {
    StrokeBuilder builder(8, 0, 0);
    RColor colour;
    builder.setLineStyle(3, &colour);
    EXPECT_EQ(builder.strokeWidth(), 8);
}

TEST(StrokeBuilder, HintedStrokesAtScaleEightSnapByWidthOverSeven) {
    // Width 14: 14 / 7 = 2, even: pixel edges; width 7 is raised to 8, 8 / 7 = 1, odd:
    // pixel centres. A vertical line at x = 21 moves to 24 or to 20.
    struct Case {
        int32_t width;
        int32_t centre;
    };
    for (auto [width, centre] : {Case{14, 24}, Case{7, 20}}) {
        StrokeBuilder builder(
            8, StrokeBuilder::kPixelHinting | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone, 0);
        RColor colour;
        builder.setLineStyle(width, &colour);
        builder.addCurve(lineCurve({21, 0}, {21, 160}));
        builder.finish();
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (REdge* edge = builder.edges(); edge; edge = edge->next) {
            left = std::min({left, edge->x1, edge->x2});
            right = std::max({right, edge->x1, edge->x2});
        }
        EXPECT_EQ((left + right) / 2, centre) << width;
    }
}

TEST(StrokeBuilder, AThinHorizontalLineAtScaleOneCoversOneRow) {
    StrokeFrame frame(0, 0, 1);
    frame.polyline(1, {{2, 4}, {14, 4}});
    frame.paint();
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(frame.canvas.pixel32(8, y), y == 4 ? 0xFF000000u : 0xFFFFFFFFu) << y;
}

// The exact stroke with round joins and caps: every point within half the width of the
// centre line, a quadratic's distance found by sampling and Newton steps.
struct ExactStroke {
    struct Point {
        double x, y;
    };
    std::vector<Zunder::CURVE> segments;  // sub-pixels
    double scale;

    static double lineDistance(Point p, Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
    }
    // B(t) = a + 2t·u + t²·v.
    static double curveDistance(Point p, Point a, Point c, Point e) {
        const Point u{c.x - a.x, c.y - a.y}, v{a.x - 2 * c.x + e.x, a.y - 2 * c.y + e.y};
        auto at = [&](double t) {
            return Point{a.x + 2 * t * u.x + t * t * v.x, a.y + 2 * t * u.y + t * t * v.y};
        };
        auto squared = [&](double t) {
            const Point b = at(t);
            return (b.x - p.x) * (b.x - p.x) + (b.y - p.y) * (b.y - p.y);
        };
        // Newton steps from every sample nearer than both its neighbours: a curve that
        // turns back on itself passes a point twice, and the nearer pass need not hold
        // the nearest sample.
        constexpr int kSamples = 32;
        double samples[kSamples + 1];
        for (int i = 0; i <= kSamples; ++i) samples[i] = squared(double(i) / kSamples);
        double best = INFINITY;
        for (int i = 0; i <= kSamples; ++i) {
            if ((i > 0 && samples[i - 1] < samples[i]) || (i < kSamples && samples[i + 1] < samples[i]))
                continue;
            double t = double(i) / kSamples;
            for (int step = 0; step < 8; ++step) {
                const Point b = at(t), db{2 * (u.x + t * v.x), 2 * (u.y + t * v.y)};
                const double g = (b.x - p.x) * db.x + (b.y - p.y) * db.y;
                const double dg = db.x * db.x + db.y * db.y + 2 * ((b.x - p.x) * v.x + (b.y - p.y) * v.y);
                if (dg <= 0) break;
                t = std::clamp(t - g / dg, 0.0, 1.0);
            }
            best = std::min({best, samples[i], squared(t)});
        }
        return std::sqrt(best);
    }
    // In pixels, from a point in pixels.
    double distance(double x, double y) const {
        const Point p{x * scale, y * scale};
        double nearest = INFINITY;
        for (const Zunder::CURVE& k : segments) {
            const Point a{double(k.anchor1.x), double(k.anchor1.y)},
                e{double(k.anchor2.x), double(k.anchor2.y)};
            nearest = std::min(nearest,
                               k.isLine ? lineDistance(p, a, e)
                                        : curveDistance(p, a, {double(k.control.x), double(k.control.y)}, e));
        }
        return nearest / scale;
    }
};

// The distances of every pixel's samples from the centre line. A pixel at scale s is
// sampled at its s column centres on each of its s sub-row tops; pixels whose centre
// lies farther than `reach` keep no samples and count as far outside.
struct SampleDistances {
    SampleDistances(const ExactStroke& exact, int canvasSize, int32_t scale, double reach)
        : size(canvasSize), perPixel(scale * scale), distances(size_t(canvasSize) * canvasSize) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (exact.distance(x + 0.5, y + 0.5) > reach) continue;
                std::vector<double>& samples = distances[size_t(y) * size + x];
                for (int row = 0; row < scale; ++row)
                    for (int column = 0; column < scale; ++column)
                        samples.push_back(
                            exact.distance(x + (column + 0.5) / scale, y + double(row) / scale));
            }
    }
    int size;
    int perPixel;
    std::vector<std::vector<double>> distances;
};

struct StrokeAccuracy {
    int uncoveredInside = 0;  // pixels whose samples all lie inside but that are not fully covered
    int paintedOutside = 0;   // pixels whose samples all lie outside but that are not empty
    double drawnArea = 0, exactArea = 0;  // pixels
    int edgePixels = 0;                   // pixels with samples both inside and outside
};

// Draws the centre line with round joins and caps, `widthPixels` wide, and measures it
// against the exact stroke. Positions are whole sub-pixels and a curve's edge may be a
// sub-row off, so a sample counts as inside or outside only beyond two sub-pixels and a
// tenth of a pixel from the exact edge.
StrokeAccuracy measureStroke(const std::vector<Zunder::CURVE>& centreLine, int32_t scale, int widthPixels,
                             const SampleDistances& samples) {
    const int size = samples.size;
    StrokeFrame frame(0, 0, scale, size);
    frame.builder.setLineStyle(widthPixels * scale, &frame.black);
    for (const Zunder::CURVE& segment : centreLine) frame.builder.addCurve(segment);
    frame.builder.finish();
    frame.paint();
    const double half = widthPixels / 2.0, slack = 2.0 / scale + 0.1;
    StrokeAccuracy accuracy;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t level = frame.canvas.pixel32(x, y) & 0xFF;
            accuracy.drawnArea += (255 - level) / 255.0;
            const std::vector<double>& distances = samples.distances[size_t(y) * size + x];
            double inside = 0;
            int wellInside = 0, wellOutside = distances.empty() ? samples.perPixel : 0;
            for (const double d : distances) {
                inside += d < half ? 1 : d == half ? 0.5 : 0;
                wellInside += d < half - slack;
                wellOutside += d > half + slack;
            }
            accuracy.exactArea += inside / samples.perPixel;
            accuracy.edgePixels += inside > 0 && inside < double(distances.size());
            if (wellInside == samples.perPixel && level != 0) ++accuracy.uncoveredInside;
            if (wellOutside == samples.perPixel && level != 255) ++accuracy.paintedOutside;
        }
    return accuracy;
}

// Sharp reversals of two straight arms, and quadratics whose tangents turn by the
// given angle (negative: the other way), each drawn in several directions and at every
// width, also where the width is many times the bend's tightest radius of curvature and
// the offset on its inner side doubles back on itself. The summed coverage may differ
// from the exact area by the same slack along each edge pixel.
TEST(StrokeBuilder, StrokesCoverTheirExactOutlineAtSharpReversalsAndBends) {
    enum Shape { kReversal, kBend };
    struct Case {
        Shape shape;
        double turn;        // degrees
        double arm;         // pixels from the corner or the control point to the start
        double endArm = 0;  // to the end, if not `arm`
    };
    const Case cases[] = {
        {kReversal, 180, 24},  {kReversal, 179.5, 24}, {kReversal, -179.5, 24}, {kReversal, 179, 24},
        {kReversal, -178, 24}, {kReversal, 177, 24},   {kReversal, -177, 24},   {kReversal, 175, 24},
        {kReversal, -175, 24}, {kBend, 60, 24},        {kBend, -90, 24},        {kBend, 95, 24},
        {kBend, -100, 24},     {kBend, 120, 24},       {kBend, -135, 24},       {kBend, 150, 24},
        {kBend, 60, 10},       {kBend, -80, 10},       {kBend, 90, 10},         {kBend, -95, 10},
        {kBend, 100, 10},      {kBend, -120, 10},      {kBend, 135, 10},        {kBend, -150, 10},
        {kBend, 90, 4},        {kBend, -110, 4},       {kBend, 130, 4},         {kBend, -150, 4},
        {kBend, 95, 2},        {kBend, -120, 2},       {kBend, 140, 2},         {kBend, 100, 1.5},
        {kBend, 100, 24, 3},   {kBend, -120, 16, 2},   {kBend, 140, 3, 12},     {kBend, -95, 20, 6},
    };
    constexpr int kSize = 96;
    for (const Case& c : cases)
        for (const int32_t scale : {2, 4})
            for (const double heading : {0.0, 17.0, 45.0, 100.0}) {
                auto point = [&](double x, double y) {
                    return SPOINT{int32_t(std::lround(x * scale)), int32_t(std::lround(y * scale))};
                };
                const double in = heading * M_PI / 180, out = (heading + c.turn) * M_PI / 180;
                const double cx = kSize / 2.0, cy = kSize / 2.0;
                const SPOINT start = point(cx - c.arm * std::cos(in), cy - c.arm * std::sin(in));
                const SPOINT corner = point(cx, cy);
                const double endArm = c.endArm > 0 ? c.endArm : c.arm;
                const SPOINT end = point(cx + endArm * std::cos(out), cy + endArm * std::sin(out));
                const std::vector<Zunder::CURVE> centreLine =
                    c.shape == kReversal ? std::vector{lineCurve(start, corner), lineCurve(corner, end)}
                                         : std::vector{quadCurve(start, corner, end)};
                const SampleDistances samples(ExactStroke{centreLine, double(scale)}, kSize, scale, 11);
                for (const int width : {2, 4, 8, 12, 16}) {
                    const StrokeAccuracy accuracy = measureStroke(centreLine, scale, width, samples);
                    const std::string label = std::string(c.shape == kReversal ? "reversal " : "bend ") +
                                              std::to_string(c.turn) + " arm " + std::to_string(c.arm) +
                                              " end arm " + std::to_string(endArm) + " width " +
                                              std::to_string(width) + " scale " + std::to_string(scale) +
                                              " heading " + std::to_string(heading);
                    EXPECT_EQ(accuracy.uncoveredInside, 0) << label;
                    EXPECT_EQ(accuracy.paintedOutside, 0) << label;
                    EXPECT_NEAR(accuracy.drawnArea, accuracy.exactArea,
                                accuracy.edgePixels * (2.0 / scale + 0.1))
                        << label;
                }
            }
}

}  // namespace
}  // namespace render::testing

namespace render::testing {
namespace {

// Quadratics that turn back on themselves, sharpest at a point the halving does not
// reach (and one reversing along a line), stroked with round caps: no pixel is painted
// farther from the curve than half the width and one pixel of anti-aliasing, and every
// pixel within half the width less a pixel is painted whole. Drawn at scales 2 and 4,
// the points rounded to whole sub-pixels.
TEST(StrokeBuilder, ACurveThatTurnsBackOnItselfStaysInsideItsOutline) {
    struct Case {
        double startX, startY, controlX, controlY, endX, endY;  // pixels
    };
    const Case cases[] = {
        {76, 43.5, 93, 14.5, 76.75, 42.25}, {44, 91, 79.5, 46.5, 40.5, 95.5}, {70.75, 40, 93, 97.5, 66, 27.5},
        {63, 84.5, 58, 42, 64.5, 98},       {30, 40, 90, 70, 40, 45},
    };
    constexpr int kSize = 128;
    for (const Case& c : cases)
        for (const int32_t scale : {2, 4})
            for (const int width : {4, 10, 24}) {
                auto point = [&](double x, double y) {
                    return SPOINT{int32_t(std::lround(x * scale)), int32_t(std::lround(y * scale))};
                };
                const Zunder::CURVE curve = quadCurve(point(c.startX, c.startY),
                                                      point(c.controlX, c.controlY), point(c.endX, c.endY));
                const ExactStroke exact{{curve}, double(scale)};
                StrokeFrame frame(0, 0, scale, kSize);
                frame.builder.setLineStyle(width * scale, &frame.black);
                frame.builder.addCurve(curve);
                frame.builder.finish();
                frame.paint();
                int paintedBeyond = 0, unpaintedInside = 0;
                double farthest = 0;
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x) {
                        const uint32_t level = frame.canvas.pixel32(x, y) & 0xFF;
                        const double beyond = exact.distance(x + 0.5, y + 0.5) - width / 2.0;
                        if (level != 255) farthest = std::max(farthest, beyond);
                        paintedBeyond += level != 255 && beyond > 1;
                        unpaintedInside += level != 0 && beyond < -1;
                    }
                const std::string label = "curve from " + std::to_string(c.startX) + ", " +
                                          std::to_string(c.startY) + " width " + std::to_string(width) +
                                          " scale " + std::to_string(scale);
                EXPECT_EQ(paintedBeyond, 0) << label << ": painted up to " << farthest << " pixels beyond";
                EXPECT_EQ(unpaintedInside, 0) << label;
            }
}

}  // namespace
}  // namespace render::testing
