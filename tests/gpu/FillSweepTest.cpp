/*
 * Builds closed outlines into meshes and checks the trapezoids that the fill sweep cuts them into.
 * Points go through ShapePathBuilder, end() returns the mesh, and the tests read the trapezoids of
 * its first fill path. Small shapes are checked field by field, others by exact doubled area, and
 * self-crossing ones by random points compared with a separate winding count. The last test pushes
 * the sweep to its trapezoid limit. The trapezoid lists are references into the mesh, so the mesh
 * has to stay alive while they are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "render/gpu/tess/FillSweep.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "tests/gpu/RandomOutline.h"

using namespace render;

namespace {

using Area = __int128;

struct Pt {
    int32_t x, y;
};
using Polygon = std::vector<Pt>;

// One fill style under one rule, each polygon a closed subpath drawn in its point order.
std::unique_ptr<ShapeMesh> filledPolygons(const std::vector<Polygon>& polygons, bool evenOdd) {
    // Every polygon needs at least one point, since polygon[0] both opens and closes its subpath.
    // All polygons share fill style 1, so they end up in one fill path and overlap under the same
    // rule.
    ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, evenOdd);
    for (const Polygon& polygon : polygons) {
        builder.moveTo(polygon[0].x, polygon[0].y);
        for (size_t i = 1; i < polygon.size(); ++i) builder.lineTo(polygon[i].x, polygon[i].y);
        builder.lineTo(polygon[0].x, polygon[0].y);
    }
    return builder.end();
}

// The reference points into the mesh, so callers keep the mesh in a local variable first. at(0)
// throws if the mesh has no fill path.
const std::vector<Trapezoid>& trapezoidsOf(const ShapeMesh& mesh) {
    return mesh.fillPaths.at(0)->trapezoids;
}

// Twice the area the trapezoids cover, exact.
Area doubledArea(const std::vector<Trapezoid>& trapezoids) {
    Area sum = 0;
    // Width times the sum of the left and right heights is twice a trapezoid's area, so nothing is
    // halved or rounded. The 10..310 by 20..220 rectangle gives 300 × (200 + 200) = 120000. The
    // first factor is widened to 128 bits before multiplying, because at full coordinate range the
    // product does not fit in 64.
    for (const Trapezoid& t : trapezoids)
        sum += Area(int64_t{t.xRight} - t.xLeft) *
               ((int64_t{t.yBottomLeft} - t.yTopLeft) + (int64_t{t.yBottomRight} - t.yTopRight));
    return sum;
}

Polygon square(int32_t x, int32_t y, int32_t side, bool clockwise) {
    // Clockwise is as seen with y growing downwards: right along the top side, then down. The
    // other order starts at the same corner and runs the opposite way, which flips the sign of the
    // winding.
    if (clockwise) return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}};
}

TEST(FillSweep, RectangleIsOneTrapezoidUnderEitherRule) {
    for (bool evenOdd : {true, false}) {
        auto mesh = filledPolygons({{{10, 20}, {310, 20}, {310, 220}, {10, 220}}}, evenOdd);
        const auto& trapezoids = trapezoidsOf(*mesh);
        ASSERT_EQ(trapezoids.size(), 1u) << evenOdd;
        const Trapezoid& t = trapezoids[0];
        EXPECT_EQ(t.xLeft, 10);
        EXPECT_EQ(t.xRight, 310);
        EXPECT_EQ(t.yTopLeft, 20);
        EXPECT_EQ(t.yTopRight, 20);
        EXPECT_EQ(t.yBottomRight, 220);
        EXPECT_EQ(t.yBottomLeft, 220);
        // A value of -1 means no neighbour in the chain. The vertex index still holds kNoVertex at
        // this point, because no vertex has been given to the trapezoid.
        EXPECT_EQ(t.previous, -1);
        EXPECT_EQ(t.next, -1);
        EXPECT_EQ(t.vertexIndex, Trapezoid::kNoVertex);
        // The upper edge is the top side, the lower edge the bottom side.
        EXPECT_EQ(mesh->edges[t.upperEdge].y0, 20);
        EXPECT_EQ(mesh->edges[t.lowerEdge].y0, 220);
    }
}

// The overlap of two 200-twip squares is 100 × 100: even-odd always leaves it empty,
// non-zero fills it when both run the same way.
TEST(FillSweep, OverlappingSquaresFollowTheFillRule) {
    struct Case {
        bool evenOdd;
        bool sameDirection;
        Area area;
    };
    // The squares cover 40000 each. Even-odd drops the 10000 overlap from both, leaving 60000;
    // non-zero with equal directions counts it once, giving 70000. With opposite directions the
    // windings cancel to 0 in the overlap, so non-zero leaves it empty as well.
    for (auto [evenOdd, sameDirection, area] : {Case{true, true, 60000}, Case{false, true, 70000},
                                                Case{true, false, 60000}, Case{false, false, 60000}}) {
        auto mesh = filledPolygons({square(0, 0, 200, true), square(100, 100, 200, sameDirection)}, evenOdd);
        EXPECT_EQ(doubledArea(trapezoidsOf(*mesh)), 2 * area) << evenOdd << sameDirection;
    }
}

TEST(FillSweep, BowTieIsCutIntoSeparateChainsAtItsCrossing) {
    for (bool evenOdd : {true, false}) {
        // The diagonals cross at (100, 100), leaving two triangles of 200 × 100 / 2 = 10000 each.
        // They wind in opposite directions, yet both are non-zero and odd, so the two rules agree.
        auto mesh = filledPolygons({{{0, 0}, {200, 200}, {200, 0}, {0, 200}}}, evenOdd);
        const auto& trapezoids = trapezoidsOf(*mesh);
        EXPECT_EQ(doubledArea(trapezoids), 2 * 20000) << evenOdd;
        ASSERT_EQ(trapezoids.size(), 2u);
        for (const Trapezoid& t : trapezoids) {
            // No trapezoid may span x = 100, where the upper and lower edges change places. The
            // two sides touch only in a point there and so are not linked.
            EXPECT_TRUE(t.xRight <= 100 || t.xLeft >= 100);
            EXPECT_EQ(t.previous, -1);
            EXPECT_EQ(t.next, -1);
        }
    }
}

TEST(FillSweep, ConvexShapeIsOneChainAcrossItsSlabs) {
    // The corners at x = 100 split the shape into slabs 0..100 and 100..300, with areas of 10000
    // and 20000. The full side at x = 100 is shared, so previous and next join the two trapezoids
    // by their index in the list.
    auto mesh = filledPolygons({{{0, 100}, {100, 0}, {300, 100}, {100, 200}}}, true);
    const auto& trapezoids = trapezoidsOf(*mesh);
    ASSERT_EQ(trapezoids.size(), 2u);
    EXPECT_EQ(trapezoids[0].xRight, 100);
    EXPECT_EQ(trapezoids[0].previous, -1);
    EXPECT_EQ(trapezoids[0].next, 1);
    EXPECT_EQ(trapezoids[1].previous, 0);
    EXPECT_EQ(trapezoids[1].next, -1);
    EXPECT_EQ(doubledArea(trapezoids), 2 * 30000);
}

// Polygons are exact in twips, far out to the 32-bit range too: every difference of two
// coordinates is formed in 64 bits.
TEST(FillSweep, TrapezoidsCoverExactlyThePolygonArea) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        Polygon polygon;
        Area doubled;
    };
    // The second polygon is a 400 square with a notch 400 wide and 300 deep, hence 160000 - 60000.
    // The third spans the whole int32 range: its side is 2^32 - 1, so its doubled area is just
    // under 2^65 and needs the 128-bit type.
    const Case cases[] = {
        {{{0, 0}, {1000, 0}, {0, 600}}, Area(1000) * 600},
        {{{0, 0}, {400, 0}, {400, 400}, {200, 100}, {0, 400}}, Area(2) * (160000 - 60000)},
        {{{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}},
         Area(2) * (Area(kMax) - kMin) * (Area(kMax) - kMin)},
        {{{kMin, kMin}, {kMax, kMin}, {kMin, kMax}}, (Area(kMax) - kMin) * (Area(kMax) - kMin)},
    };
    for (const Case& c : cases) {
        for (bool evenOdd : {true, false}) {
            auto mesh = filledPolygons({c.polygon}, evenOdd);
            EXPECT_EQ(doubledArea(trapezoidsOf(*mesh)), c.doubled) << c.polygon.size() << evenOdd;
        }
    }
}

TEST(FillSweep, PathWithoutAreaHasNoTrapezoids) {
    // A path with no edges makes sweep return false, whereas the vertical path below returns true
    // with an empty list. Having nothing to sweep and finding no area are different results.
    FillPath empty;
    ShapeMesh owner;
    empty.owner = &owner;
    EXPECT_FALSE(sweep(empty));

    // Edges all on one vertical line: each starts and ends at one stop.
    ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, true);
    builder.moveTo(50, 0);
    builder.lineTo(50, 300);
    builder.lineTo(50, 100);
    auto mesh = builder.end();
    ASSERT_EQ(mesh->fillPaths.size(), 1u);
    // Elsewhere the trapezoids are read straight after end(); here sweep is called directly to see
    // its return value.
    EXPECT_TRUE(sweep(*mesh->fillPaths[0]));
    EXPECT_TRUE(mesh->fillPaths[0]->trapezoids.empty());
}

// Reference inside test: winding number of a point against the closed polygons.
int windingAt(const std::vector<Polygon>& polygons, double px, double py) {
    // Counts the edges that pass above the point, +1 for those running right and -1 for those
    // running left. In a clockwise 0..200 square, (100, 100) has only the top edge above it, so
    // its winding is 1. The half-open x range counts a corner shared by two edges once, and
    // skipping vertical edges avoids a division by zero.
    int winding = 0;
    for (const Polygon& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            Pt a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if (a.x == b.x) continue;
            double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
            if (px < lo || px >= hi) continue;
            double y = a.y + (px - a.x) * (double(b.y) - a.y) / (double(b.x) - a.x);
            if (y < py) winding += a.x < b.x ? 1 : -1;
        }
    }
    return winding;
}

double distanceToPolygons(const std::vector<Polygon>& polygons, double px, double py) {
    double best = std::numeric_limits<double>::max();
    for (const Polygon& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            Pt a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            // t is the point's projection onto the edge, clamped so that beyond either end the
            // distance is to the end point. Neighbouring points must differ, since the squared
            // edge length is the divisor.
            double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)));
        }
    }
    return best;
}

int trapezoidsHolding(const std::vector<Trapezoid>& trapezoids, double px, double py) {
    int count = 0;
    for (const Trapezoid& t : trapezoids) {
        // All the comparisons are strict, so a point on a border belongs to no trapezoid.
        // Neighbours sharing a side are therefore not both counted.
        if (px <= t.xLeft || px >= t.xRight) continue;
        double f = (px - t.xLeft) / (double(t.xRight) - t.xLeft);
        double top = t.yTopLeft + f * (double(t.yTopRight) - t.yTopLeft);
        double bottom = t.yBottomLeft + f * (double(t.yBottomRight) - t.yBottomLeft);
        if (py > top && py < bottom) ++count;
    }
    return count;
}

// Self-intersecting outlines with many crossings: every sampled point clear of the
// outline lies in exactly one trapezoid when the rule fills it, in none otherwise.
TEST(FillSweep, SampledPointsMatchTheFillRule) {
    std::vector<std::vector<Polygon>> shapes;
    Polygon star;
    for (int i = 0; i < 5; ++i) {
        // Each step is two fifths of a turn, which draws a five-pointed star in one stroke. Its
        // centre is wound twice, so even-odd leaves it empty and non-zero fills it.
        double angle = 2 * M_PI * (2 * i) / 5;
        star.push_back(
            {int32_t(std::lround(2000 * std::sin(angle))), int32_t(std::lround(-2000 * std::cos(angle)))});
    }
    shapes.push_back({star});
    // The fixed seed makes the shapes and the sample points repeat from run to run, so a reported
    // failure can be reproduced.
    std::mt19937 random(78);
    std::uniform_int_distribution<int32_t> coordinate(-3000, 3000);
    for (int shape = 0; shape < 4; ++shape) {
        std::vector<Polygon> polygons(2);
        for (Polygon& polygon : polygons)
            for (int i = 0; i < 14; ++i) polygon.push_back({coordinate(random), coordinate(random)});
        shapes.push_back(polygons);
    }
    std::uniform_real_distribution<double> sample(-3100, 3100);
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (bool evenOdd : {true, false}) {
            auto mesh = filledPolygons(shapes[s], evenOdd);
            const auto& trapezoids = trapezoidsOf(*mesh);
            int checked = 0;
            for (int i = 0; i < 3000; ++i) {
                double px = sample(random), py = sample(random);
                // Trapezoid corners are whole twips while crossings generally are not, so an edge
                // may shift slightly. Points within 3 twips of the outline are left out for that
                // reason.
                if (distanceToPolygons(shapes[s], px, py) < 3) continue;
                int winding = windingAt(shapes[s], px, py);
                // The test is against 0 rather than 1 because a negative odd winding gives -1 as
                // its remainder.
                bool inside = evenOdd ? (winding % 2 != 0) : winding != 0;
                ASSERT_EQ(trapezoidsHolding(trapezoids, px, py), inside ? 1 : 0)
                    << "shape " << s << " even-odd " << evenOdd << " at " << px << ", " << py;
                ++checked;
            }
            // Guards against a test that passes because nearly every point was skipped as too
            // close to the outline.
            EXPECT_GT(checked, 1000);
        }
    }
}

// Thousands of random segments, lines and curves: crowded into a few hundred twips they
// meet at few stops and draw; spread wide they cross so often that the trapezoid limit
// fails the sweep, which leaves the path with nothing to draw.
TEST(FillSweep, ManyCrossingsDrawOrFailCleanly) {
    struct Case {
        int32_t range;
        bool draws;
    };
    std::mt19937 random(121);
    for (auto [range, draws] : {Case{50, true}, Case{1 << 16, false}}) {
        ShapePathBuilder builder;
        builder.begin(1, 0);
        builder.setFill0(1, false);
        drawRandomOutline(builder, random, range, 3000);
        auto mesh = builder.end();
        const FillPath& path = *mesh->fillPaths.at(0);
        EXPECT_EQ(!path.trapezoids.empty(), draws) << range;
        EXPECT_LE(path.trapezoids.size(), kMaxSweepTrapezoids);
        for (const Trapezoid& t : path.trapezoids) {
            // A trapezoid must have positive width and stay within the outline's x range. When the
            // sweep fails the list is empty and this loop has nothing to check.
            ASSERT_LT(t.xLeft, t.xRight);
            ASSERT_GE(t.xLeft, -range);
            ASSERT_LE(t.xRight, range);
        }
    }
}

}  // namespace
