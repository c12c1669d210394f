/*
 * Checks the curve routines of the tessellator against results worked out by hand and against the
 * same quadratic evaluated in double. Small builders make the edges, and a bisection on the double
 * curve supplies the reference y wherever a result may be off by rounding. That reference holds
 * only for an edge whose x grows from its first anchor to its second, so the edges given to it are
 * built that way round. Edges spanning the whole int32 range recur because their coordinate
 * differences no longer fit in 32 bits. The random cases use fixed seeds, so one build sees the
 * same edges on each run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/gpu/tess/CurveGeometry.h"

using namespace render;

namespace {

// The two limits add up to -1, not 0, so the falling diagonal from (kMin, kMax) to (kMax, kMin)
// passes through (-1, 0) and misses the origin by one.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Arguments run anchor, control, anchor. The flags are stored as given and are not derived from
// the points, so a curve whose control lies on its chord stays unmarked unless the caller passes
// kStraight.
ShapeEdge curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, uint16_t flags = 0) {
    ShapeEdge e;
    e.x0 = x0;
    e.y0 = y0;
    e.cx = cx;
    e.cy = cy;
    e.x1 = x1;
    e.y1 = y1;
    e.flags = flags;
    return e;
}

// The control is parked on the first anchor, a position isStraight also accepts, so the flag and
// the geometry agree.
ShapeEdge line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return curve(x0, y0, x0, y0, x1, y1, ShapeEdge::kStraight);
}

// B(t) in double, for checking integer and float results.
double bezier(double p0, double c, double p1, double t) {
    // Double holds any int32 exactly, and the products cannot overflow as they would in integers.
    return (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * c + t * t * p1;
}

// The exact y of an x-monotone curve at x, by bisection on t.
double exactYAtX(const ShapeEdge& e, double x) {
    // The bisection keeps the parameter of x between lo and hi and moves lo up while the midpoint
    // is still left of x. This needs x to rise with t; on an edge running right to left it would
    // close in on the wrong end. 200 halvings go well past the precision of a double, so the
    // result is as close as the type allows.
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        double mid = (lo + hi) / 2;
        (bezier(e.x0, e.cx, e.x1, mid) < x ? lo : hi) = mid;
    }
    return bezier(e.y0, e.cy, e.y1, lo);
}

// True when y is the curve's y within `slack` twips of x and `ySlack` twips in y: the
// halving truncates its positions, which moves y by the slope and down a little.
bool onCurveNear(const ShapeEdge& e, int32_t x, double y, double slack, double ySlack = 1.0) {
    // The window around x is cut off at the anchors, since the bisection has no answer outside
    // them. The y values at its two ends bound the accepted range, which relies on the curve not
    // peaking between them by more than ySlack.
    double a = exactYAtX(e, std::max<double>(e.x0, x - slack)),
           b = exactYAtX(e, std::min<double>(e.x1, x + slack));
    // The allowance grows with y because a float has 24 significant bits: near 2^31 neighbouring
    // floats lie 128 apart, and the term adds about 2147 there. For small coordinates it is
    // negligible.
    ySlack += std::abs(y) * 1e-6;
    return y >= std::min(a, b) - ySlack && y <= std::max(a, b) + ySlack;
}

// A quadratic does not turn back in a coordinate when its control lies between the anchors in that
// coordinate. The bounds are inclusive, so a control level with an anchor passes.
bool monotone(int32_t control, int32_t a, int32_t b) {
    return control >= std::min(a, b) && control <= std::max(a, b);
}

TEST(CurveGeometry, StraightnessFollowsTheControlPoint) {
    struct Case {
        const char* name;
        ShapeEdge edge;
        bool straight;
    };
    // In the first case (1, 2) is slightly off the chord to (3, 5), as 1 * 5 - 2 * 3 = -1, but it
    // is what halving 3 and 5 in integers gives, so it must count as straight. The two collinear
    // controls beyond an anchor must not: with the control at x = 15 and the second anchor at 10,
    // the curve runs out to 11.25 and comes back.
    const Case cases[] = {
        {"control at the truncated midpoint", curve(0, 0, 1, 2, 3, 5), true},
        {"control at the exact midpoint", curve(0, 0, 50, 50, 100, 100), true},
        {"control on the first anchor", curve(0, 0, 0, 0, 40, 90), true},
        {"control on the second anchor", curve(0, 0, 40, 90, 40, 90), true},
        {"control on the segment", curve(0, 0, 3, 6, 10, 20), true},
        {"collinear control past the second anchor", curve(0, 0, 15, 30, 10, 20), false},
        {"collinear control before the first anchor", curve(0, 0, -5, -10, 10, 20), false},
        {"control off the line", curve(0, 0, 5, 1, 10, 0), false},
        {"full-range diagonal, control on it", curve(kMin, kMin, 0, 0, kMax, kMax), true},
        {"full-range diagonal, control one twip off", curve(kMin, kMin, 1, 0, kMax, kMax), false},
        {"full-range anti-diagonal, control on it", curve(kMin, kMax, -1, 0, kMax, kMin), true},
    };
    for (const Case& c : cases) EXPECT_EQ(isStraight(c.edge), c.straight) << c.name;
}

TEST(CurveGeometry, OrientPutsTheLeftOrUpperAnchorFirstAndTogglesBothDirectionBits) {
    struct Case {
        ShapeEdge edge;
        bool swapped;
    };
    // x decides first: (10, 0) to (0, 5) is swapped although its first anchor is the upper one. y
    // counts only where both x are equal, as in the vertical pair.
    const Case cases[] = {
        {line(10, 0, 0, 5), true},
        {line(0, 5, 10, 0), false},
        {line(7, 9, 7, 3), true},
        {line(7, 3, 7, 9), false},
    };
    for (const Case& c : cases) {
        ShapeEdge e = c.edge;
        orient(e);
        EXPECT_TRUE(e.x0 < e.x1 || (e.x0 == e.x1 && e.y0 < e.y1));
        EXPECT_EQ(e.has(ShapeEdge::kReversed), c.swapped);
        EXPECT_EQ(e.has(ShapeEdge::kRightToLeft), c.swapped);
        // The direction bits toggle on a swap, so a second call that swapped again would clear
        // them and lose the drawing direction.
        orient(e);
        EXPECT_EQ(e.has(ShapeEdge::kReversed), c.swapped) << "orienting twice changes nothing";
    }
}

// Each case names the split, whether it succeeds, and the pieces' anchors and controls.
TEST(CurveGeometry, MonotoneSplitsCutAtTheExtremeOrMoveTheControl) {
    enum Axis { X, Y };
    struct Case {
        const char* name;
        Axis axis;
        ShapeEdge edge;
        bool split;
        ShapeEdge first;   // flags compared only for the straight bit
        ShapeEdge second;  // unused when the split fails
    };
    // The extreme lies at t = (p0 - c) / (p0 - 2c + p1). In the first case that is 100 / 160 =
    // 0.625, where the curve is at (62.5, 62.5), truncated to 62. A control of -1 against an
    // anchor at 100000 gives about 1 / 100002, less than one step of 1/65536, so there is nothing
    // to cut. With 0, 5, 10 the divisor is 0. In the failing cases the control moves to an
    // anchor's coordinate; the x cases then expect the straight bit, the y cases expect it clear.
    const Case cases[] = {
        {"x extreme inside", X, curve(0, 0, 100, 50, 40, 100), true, curve(0, 0, 62, 31, 62, 62),
         curve(62, 62, 62, 81, 40, 100)},
        {"y extreme at the middle", Y, curve(0, 0, 50, 100, 100, 0), true, curve(0, 0, 25, 50, 50, 50),
         curve(50, 50, 75, 50, 100, 0)},
        {"x parameter rounding to 0",
         X,
         curve(0, 0, -1, 50, 100000, 100),
         false,
         curve(0, 0, 0, 50, 100000, 100, ShapeEdge::kStraight),
         {}},
        {"x control at the anchors' midpoint",
         X,
         curve(0, 0, 5, 50, 10, 100),
         false,
         curve(0, 0, 0, 50, 10, 100, ShapeEdge::kStraight),
         {}},
        {"x parameter negative",
         X,
         curve(0, 0, 5, 50, 20, 0),
         false,
         curve(0, 0, 20, 50, 20, 0, ShapeEdge::kStraight),
         {}},
        {"y parameter rounding to 0",
         Y,
         curve(0, 0, 50, -1, 100, 100000),
         false,
         curve(0, 0, 50, 0, 100, 100000),
         {}},
        {"y parameter past 1", Y, curve(0, 0, 50, 15, 100, 20), false, curve(0, 0, 50, 20, 100, 20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeEdge first = c.edge, second;
        // The first argument goes in as the whole edge and comes back as the first piece or, when
        // there is no split, as the same edge with its control moved. The second is meaningful
        // only after a successful split.
        bool split = c.axis == X ? splitAtXExtreme(first, second) : splitAtYExtreme(first, second);
        ASSERT_EQ(split, c.split);
        auto expectEdge = [](const ShapeEdge& got, const ShapeEdge& want) {
            EXPECT_EQ(got.x0, want.x0);
            EXPECT_EQ(got.y0, want.y0);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(got.x1, want.x1);
            EXPECT_EQ(got.y1, want.y1);
            EXPECT_EQ(got.straight(), want.straight());
        };
        expectEdge(first, c.first);
        if (!split) continue;
        expectEdge(second, c.second);
        if (c.axis == X) {
            EXPECT_TRUE(monotone(first.cx, first.x0, first.x1) && monotone(second.cx, second.x0, second.x1));
        } else {
            EXPECT_TRUE(monotone(first.cy, first.y0, first.y1) && monotone(second.cy, second.y0, second.y1));
        }
    }
}

TEST(CurveGeometry, SplitKeepsSubpathMarksWithTheDrawingOrderEnds) {
    const uint16_t marks = ShapeEdge::kSubpathStart | ShapeEdge::kSubpathEnd | ShapeEdge::kStroked;
    struct Case {
        uint16_t flags;
        uint16_t firstMarks, secondMarks;
    };
    const uint16_t reversed = ShapeEdge::kReversed | ShapeEdge::kRightToLeft;
    // Pieces are ordered by position, marks by drawing order. On a reversed edge the drawing
    // begins at the second anchor, so the first piece carries the subpath end and the second the
    // start.
    const Case cases[] = {
        {marks, ShapeEdge::kSubpathStart, ShapeEdge::kSubpathEnd},
        {uint16_t(marks | reversed), ShapeEdge::kSubpathEnd, ShapeEdge::kSubpathStart},
    };
    for (const Case& c : cases) {
        ShapeEdge first = curve(0, 0, 50, 100, 100, 0, c.flags), second;
        // The parameter is in 1/65536 steps, so 32768 cuts at the half.
        splitAt(first, 32768, second);
        const uint16_t both = ShapeEdge::kSubpathStart | ShapeEdge::kSubpathEnd;
        EXPECT_EQ(first.flags & both, c.firstMarks);
        EXPECT_EQ(second.flags & both, c.secondMarks);
        EXPECT_TRUE(first.has(ShapeEdge::kStroked) && second.has(ShapeEdge::kStroked));
        EXPECT_EQ(first.reversed(), second.reversed());
    }
}

TEST(CurveGeometry, SplitOfAFullRangeCurveStaysOnTheCurve) {
    ShapeEdge first = curve(kMin, kMin, kMax, kMin, kMax, kMax), second;
    // 49152 / 65536 = 0.75. The x difference of the first anchor and the control is 2^32 - 1, so
    // an int32 intermediate would overflow here. The pieces must also share the cut point exactly,
    // or a gap would open between them.
    splitAt(first, 49152, second);
    double x = bezier(kMin, kMax, kMax, 0.75), y = bezier(kMin, kMin, kMax, 0.75);
    EXPECT_NEAR(first.x1, x, 1.0);
    EXPECT_NEAR(first.y1, y, 1.0);
    EXPECT_EQ(second.x0, first.x1);
    EXPECT_EQ(second.x1, kMax);
    EXPECT_TRUE(monotone(first.cx, first.x0, first.x1) && monotone(second.cx, second.x0, second.x1));
}

TEST(CurveGeometry, YAtXClampsOutsideTheAnchorsAndFollowsTheCurveInside) {
    const ShapeEdge arch = curve(0, 0, 50, 100, 100, 0);
    const ShapeEdge rising = curve(0, 0, 100, 0, 100, 100);
    const ShapeEdge ramp = line(0, 10, 100, 60);
    for (const ShapeEdge& e : {arch, rising, ramp}) {
        EXPECT_EQ(yAtX(e, -5), e.y0);
        EXPECT_EQ(yAtX(e, e.x0), e.y0);
        EXPECT_EQ(yAtX(e, 105), e.y1);
        EXPECT_EQ(yAtXFloat(e, -5), float(e.y0));
        EXPECT_EQ(yAtXFloat(e, 105), float(e.y1));
        for (int32_t x = 1; x < 100; ++x) {
            // The integer result gets 3 twips of room in y against 1 for the float one, since it
            // also loses its fraction.
            EXPECT_TRUE(onCurveNear(e, x, yAtX(e, x), 2.0, 3.0)) << x << " " << yAtX(e, x);
            EXPECT_TRUE(onCurveNear(e, x, yAtXFloat(e, x), 2.0)) << x << " " << yAtXFloat(e, x);
        }
    }
    // On the arch x = 100t, so x = 25 means t = 0.25 and y = 2 * 0.25 * 0.75 * 100 = 37.5: the
    // integer version drops the half, the float version keeps it.
    EXPECT_EQ(yAtX(arch, 50), 50);
    EXPECT_EQ(yAtX(arch, 25), 37);
    EXPECT_FLOAT_EQ(yAtXFloat(arch, 25), 37.5f);
    EXPECT_EQ(yAtX(ramp, 50), 35);
}

// On the falling diagonal y = -1 - x, so x = 0 gives -1 and x = kMax - 1 gives kMin + 1. The last
// two calls check no value: they pass by returning, which a halving loop that never narrowed would
// not do.
TEST(CurveGeometry, YAtXOnFullRangeEdgesNeedsNoWideningByTheCaller) {
    const ShapeEdge diagonal = line(kMin, kMax, kMax, kMin);
    EXPECT_NEAR(yAtX(diagonal, 0), 0, 1);
    EXPECT_NEAR(yAtX(diagonal, kMax - 1), kMin + 1, 1);
    // The halving narrows a quarter at a time where the control sits on an anchor, the
    // slowest case; every x still ends on the curve.
    const ShapeEdge slow = curve(kMin, kMin, kMax, kMin, kMax, kMax);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> anyX(kMin + 1, kMax - 1);
    for (int i = 0; i < 200; ++i) {
        int32_t x = anyX(random);
        EXPECT_TRUE(onCurveNear(slow, x, yAtX(slow, x), 256.0)) << x;
        EXPECT_TRUE(onCurveNear(slow, x, yAndDirectionAtX(slow, x).y, 256.0)) << x;
        EXPECT_TRUE(onCurveNear(slow, x, yAtXFloat(slow, x), 256.0)) << x;
    }
    // A control far outside the anchors (never left so by the path builder) still ends.
    const ShapeEdge wild = curve(0, 0, kMax, kMin, 2, 0);
    (void)yAtX(wild, 1);
    (void)yAtXFloat(wild, 1);
}

TEST(CurveGeometry, DirectionAtXIsTheTangentOfTheEdge) {
    const ShapeEdge arch = curve(0, 0, 50, 100, 100, 0);
    YAndDirection apex = yAndDirectionAtX(arch, 50);
    EXPECT_EQ(apex.y, 50);
    EXPECT_GT(apex.dx, 0);
    EXPECT_EQ(apex.dy, 0);
    YAndDirection left = yAndDirectionAtX(arch, -3), right = yAndDirectionAtX(arch, 100);
    // At or beyond an anchor the direction is the plain leg to or from the control: (50, 100) -
    // (0, 0) on the left and (100, 0) - (50, 100) on the right. It is not scaled to unit length.
    EXPECT_EQ(left.dx, 50);
    EXPECT_EQ(left.dy, 100);
    EXPECT_EQ(right.dx, 50);
    EXPECT_EQ(right.dy, -100);
    const ShapeEdge ramp = line(kMin, kMin, kMax, kMax);
    YAndDirection inside = yAndDirectionAtX(ramp, 0);
    // The difference is 2^32 - 1, which is why the components are 64 bits wide.
    EXPECT_EQ(inside.dx, int64_t{kMax} - kMin);
    EXPECT_EQ(inside.dy, int64_t{kMax} - kMin);
}

TEST(CurveGeometry, StartDirectionIsTheSixteenthPointRoundedDown) {
    int64_t dx, dy;
    // At t = 1/16, x is 2 * (1/16) * (15/16) * 160 + 160/256 = 19.375 and y is 160/256 = 0.625.
    // The mirrored curve tells rounding down from truncation: -19.375 must become -20 and -0.625
    // must become -1, not -19 and 0.
    startDirection(curve(0, 0, 160, 0, 160, 160), dx, dy);
    EXPECT_EQ(dx, 19);  // 19.375
    EXPECT_EQ(dy, 0);   // 0.625
    startDirection(curve(0, 0, -160, 0, -160, -160), dx, dy);
    EXPECT_EQ(dx, -20);
    EXPECT_EQ(dy, -1);
}

TEST(CurveGeometry, FlatteningStopsAtTheToleranceOrTheDepth) {
    // The deviation is the squared distance from the curve's middle to the chord's: (50, 50)
    // against (50, 0) gives 50 * 50. For a half it is (25, 37.5) against (25, 25), so 12.5 * 12.5.
    const ShapeEdge arch = curve(0, 0, 50, 100, 100, 0);  // deviation 2500, its halves 156.25
    struct Case {
        const char* name;
        ShapeEdge edge;
        int depth;
        float tolerance;
        std::vector<float> points;  // empty: only the count is checked
        int floats;
    };
    // A deviation equal to the tolerance is accepted, so 2500 leaves only the anchors. After one
    // split the output holds the middles of the two halves, at x = 25 and 75, and not the cut
    // point (50, 50). The expected count is in floats, two per point.
    const Case cases[] = {
        {"straight edge", line(0, 0, 100, 40), 7, 0.0f, {0, 0, 100, 40}, 4},
        {"curve within tolerance", arch, 7, 2500.0f, {0, 0, 100, 0}, 4},
        {"curve with flat halves", arch, 7, 1000.0f, {0, 0, 25, 37.5f, 75, 37.5f, 100, 0}, 8},
        {"no depth left", arch, 1, 0.0f, {0, 0, 25, 37.5f, 75, 37.5f, 100, 0}, 8},
        {"depth 7 at zero tolerance", arch, 7, 0.0f, {}, 2 * kMaxFlattenedPoints},
        {"depth above 7 is taken as 7", arch, 12, 0.0f, {}, 2 * kMaxFlattenedPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 8 extra floats keep points[n] inside the buffer even at the largest count, and the
        // -1 filling shows a write beyond it.
        std::vector<float> points(2 * kMaxFlattenedPoints + 8, -1.0f), normals(points.size(), -1.0f);
        int n = flatten(c.edge, points.data(), c.depth, c.tolerance);
        ASSERT_EQ(n, c.floats);
        EXPECT_EQ(points[n], -1.0f) << "nothing written past the count";
        if (!c.points.empty()) {
            EXPECT_EQ(std::vector<float>(points.begin(), points.begin() + n), c.points);
        }
        std::vector<float> again(points.size());
        EXPECT_EQ(flattenWithNormals(c.edge, again.data(), normals.data(), c.depth, c.tolerance), n);
        EXPECT_TRUE(std::equal(again.begin(), again.begin() + n, points.begin()));
    }
}

TEST(CurveGeometry, FlattenedNormalsArePerpendicularToTheCurve) {
    float points[4], normals[4];
    ASSERT_EQ(flattenWithNormals(line(0, 0, 100, 40), points, normals, 7, 0.0f), 4);
    // For a line the normal is (y0 - y1, x1 - x0), the same at both ends and as long as the edge.
    EXPECT_EQ(std::vector<float>(normals, normals + 4), (std::vector<float>{-40, 100, -40, 100}));

    const ShapeEdge arch = curve(0, 0, 50, 100, 100, 0);
    std::vector<float> p(2 * kMaxFlattenedPoints), n(2 * kMaxFlattenedPoints);
    int count = flattenWithNormals(arch, p.data(), n.data(), 7, 4.0f);
    ASSERT_GT(count, 8);
    EXPECT_EQ(n[0], -100);  // (y0 - cy, cx - x0)
    EXPECT_EQ(n[1], 50);
    for (int i = 0; i < count; i += 2) {
        // The curve's tangent at its flattened point, from the exact parameter.
        double t = p[i] / 100.0;
        // The derivative of the arch is (100, 200 - 400t). Dividing the product by both lengths
        // leaves the cosine of the angle, so the bound does not depend on how long the normals
        // are.
        double tx = 100.0, ty = 100.0 * (2 - 4 * t);
        double dot = (n[i] * tx + n[i + 1] * ty) / std::hypot(n[i], n[i + 1]) / std::hypot(tx, ty);
        EXPECT_NEAR(dot, 0.0, 1e-3) << "point " << i / 2;
    }
}

TEST(CurveGeometry, IntersectionsOfEdgePairs) {
    struct Case {
        const char* name;
        ShapeEdge e, f;
        std::vector<FloatPoint> points;
    };
    const ShapeEdge arc = curve(0, 0, 100, 0, 100, 100);
    // The curve from (0, 0) to (100, 100) has x = 100t² and y = 200t - 100t²; on x + y = 120 this
    // gives t = 0.6 and the point (36, 84). The mirrored curves meet at y = 50, where t² = 0.5 and
    // x = 200t - 50 = 91.42. A meeting at an edge's own anchor is not reported, even where that
    // anchor lies inside the other line.
    const Case cases[] = {
        {"crossing lines", line(0, 0, 100, 100), line(0, 100, 100, 0), {{50, 50}}},
        {"lines sharing a first anchor", line(0, 0, 100, 100), line(0, 0, 100, 0), {}},
        {"lines sharing a second anchor", line(0, 0, 100, 100), line(0, 100, 100, 100), {}},
        {"line ending on another line", line(0, 0, 100, 100), line(0, 100, 50, 50), {}},
        {"parallel lines", line(0, 0, 100, 100), line(0, 10, 100, 110), {}},
        {"disjoint y ranges", line(0, 0, 100, 10), line(0, 20, 100, 30), {}},
        {"line across a curve", curve(0, 0, 0, 100, 100, 100), line(0, 120, 120, 0), {{36, 84}}},
        {"two mirrored curves", arc, curve(0, 100, 100, 100, 100, 0), {{91.42f, 50}}},
        {"line across the full range", line(kMin, kMin, kMax, kMax), line(kMin, kMax, kMax, kMin), {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatPoint out[4], swapped[4];
        int n = intersect(c.e, c.f, out);
        ASSERT_EQ(n, int(c.points.size()));
        ASSERT_EQ(intersect(c.f, c.e, swapped), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i].x, c.points[i].x, 1.5);
            EXPECT_NEAR(out[i].y, c.points[i].y, 1.5);
            EXPECT_EQ(out[i], swapped[i]) << "a pair is handled alike in either order";
        }
    }
    FloatPoint out[4];
    EXPECT_EQ(intersect(arc, arc, out), 0) << "a curve with itself";
    // The copy has another address, so the pair has to be recognised by its values.
    const ShapeEdge copy = arc;
    EXPECT_EQ(intersect(arc, copy, out), 0) << "two identical curves";
}

// Arbitrary oriented edges, huge or tiny: never more than four points, the same in
// either order, each on one curve and near the other (the stepped curves are 8-segment
// polylines, off their curves by up to a sixteenth of their span).
TEST(CurveGeometry, IntersectionsStayBoundedForArbitraryEdges) {
    std::mt19937 random(78);
    for (int32_t range : {200, 1 << 20, kMax}) {
        std::uniform_int_distribution<int32_t> coordinate(-range, range);
        for (int i = 0; i < 1500; ++i) {
            ShapeEdge pair[2];
            for (ShapeEdge& e : pair) {
                e = curve(coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                          coordinate(random), coordinate(random));
                orient(e);
                // A third of the edges are declared straight whatever their control, which must
                // then be ignored. The flag is set after orient so that isStraight sees the final
                // order of the anchors.
                e.set(ShapeEdge::kStraight, random() % 3 == 0 || isStraight(e));
            }
            FloatPoint out[4], swapped[4];
            int n = intersect(pair[0], pair[1], out);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 4);
            ASSERT_EQ(intersect(pair[1], pair[0], swapped), n);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(out[k], swapped[k]);
                for (const ShapeEdge& e : pair) {
                    // Coordinates span up to twice the range, so a sixteenth of the span is range
                    // / 8; the slack is double that plus one twip.
                    double slack = 1.0 + range / 4.0;
                    // The control joins the bounds of a curve because these edges are not split at
                    // their extremes and may bulge past their anchors. For a straight edge an
                    // anchor stands in, since its control has no meaning.
                    double lowX = std::min({e.x0, e.x1, e.straight() ? e.x0 : e.cx}) - slack;
                    double highX = std::max({e.x0, e.x1, e.straight() ? e.x1 : e.cx}) + slack;
                    double lowY = std::min({e.y0, e.y1, e.straight() ? e.y0 : e.cy}) - slack;
                    double highY = std::max({e.y0, e.y1, e.straight() ? e.y1 : e.cy}) + slack;
                    EXPECT_TRUE(out[k].x >= lowX && out[k].x <= highX && out[k].y >= lowY &&
                                out[k].y <= highY)
                        << out[k].x << "," << out[k].y;
                }
            }
        }
    }
}

}  // namespace
