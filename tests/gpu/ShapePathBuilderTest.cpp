/*
 * Draws lines, curves and style changes into a path builder and checks the mesh that end()
 * returns. Calls run in a fixed order: begin() with the fill and line counts, style selection,
 * moveTo() to start an outline, then segments, then end(). Segments become shared edges in drawing
 * order, and the fill and line paths refer to them by 16-bit index. The checks cover the marks and
 * joins of strokes, how curves are split and oriented, which fill paths receive an edge, and the
 * limits past which a mesh is reported unusable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "tests/gpu/RandomOutline.h"

using namespace render;

namespace {

constexpr uint16_t kStart = ShapeEdge::kSubpathStart;
constexpr uint16_t kEnd = ShapeEdge::kSubpathEnd;

// Whole-number coordinates, the form in which moveTo, lineTo and curveTo are called here.
struct PathPt {
    int32_t x, y;
};

// The subpath marks of each edge, in mesh order.
std::vector<uint16_t> marksOf(const ShapeMesh& mesh) {
    std::vector<uint16_t> marks;
    // The other flags, such as the stroke and direction bits, are masked off so that a comparison
    // sees subpath marks alone.
    for (const ShapeEdge& e : mesh.edges) marks.push_back(e.flags & (kStart | kEnd));
    return marks;
}

// A stroked polyline through the points, closed or not by its last point.
std::unique_ptr<ShapeMesh> strokedPolyline(const std::vector<PathPt>& points) {
    // Needs at least one point, because points[0] is read unchecked. With n points it draws n - 1
    // segments using line style 1 and no fill, so the mesh holds stroke data alone.
    ShapePathBuilder builder;
    builder.begin(0, 1);
    builder.setLine(1);
    builder.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) builder.lineTo(points[i].x, points[i].y);
    return builder.end();
}

// Returning to the first point closes the square, so neither end is left for a cap. The four
// segments give four joins, the last one between the final edge and the first.
TEST(ShapePathBuilder, ClosedStrokeHasAJoinAtEveryCornerAndNoSubpathMarks) {
    auto mesh = strokedPolyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    ASSERT_EQ(mesh->edges.size(), 4u);
    EXPECT_EQ(marksOf(*mesh), (std::vector<uint16_t>{0, 0, 0, 0}));
    // Line paths are looked up by style index, so slot 1 belongs to setLine(1).
    const LinePath& path = *mesh->linePaths[1];
    EXPECT_EQ(path.edges, (std::vector<uint16_t>{0, 1, 2, 3}));
    // Each join takes six numbers: the point before the corner, the corner itself and the point
    // after it. The first row is the corner (100, 0), reached from (0, 0) and left towards (100,
    // 100).
    EXPECT_EQ(path.joins, (std::vector<int32_t>{0,   0,   100, 0,   100, 100,   //
                                                100, 0,   100, 100, 0,   100,   //
                                                100, 100, 0,   100, 0,   0,     //
                                                0,   100, 0,   0,   100, 0}));  // closing join at the start
    for (const ShapeEdge& e : mesh->edges) EXPECT_TRUE(e.has(ShapeEdge::kStroked));
}

// An open line needs a start mark and an end mark for its caps, and a single segment carries both
// on one edge.
TEST(ShapePathBuilder, OpenStrokeMarksItsFirstAndLastEdgesAndJoinsTheRest) {
    struct Case {
        std::vector<PathPt> points;
        std::vector<uint16_t> marks;
    };
    const Case cases[] = {
        {{{0, 0}, {100, 0}}, {kStart | kEnd}},
        {{{0, 0}, {100, 0}, {100, 100}}, {kStart, kEnd}},
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {kStart, 0, kEnd}},
        // Drawn right to left: the marks follow drawing order, not the oriented anchors.
        {{{500, 0}, {400, 10}, {300, 0}, {200, 10}, {100, 0}, {0, 10}}, {kStart, 0, 0, 0, kEnd}},
    };
    for (const Case& c : cases) {
        auto mesh = strokedPolyline(c.points);
        EXPECT_EQ(marksOf(*mesh), c.marks);
        // Only inner points are corners: six points make five edges and four joins.
        EXPECT_EQ(mesh->linePaths[1]->joinCount(), c.points.size() - 2);
    }
}

// A stroke is cut where the fill changes even though the pen never lifts. Both halves are then
// open, and each has its own start and end mark.
TEST(ShapePathBuilder, ChangingTheFillEndsTheStrokedSubpath) {
    ShapePathBuilder builder;
    builder.begin(2, 1);
    builder.setLine(1);
    builder.setFill0(1, false);
    builder.moveTo(0, 0);
    builder.lineTo(100, 0);
    builder.lineTo(100, 100);
    // Edges 0 and 1 are already drawn under fill 1; edges 2 and 3 follow under fill 2. The pen
    // stays at (100, 100).
    builder.setFill0(2, false);
    builder.lineTo(0, 100);
    builder.lineTo(0, 0);
    auto mesh = builder.end();
    // The new subpath starts at the point of the change, so returning to (0, 0) is open.
    EXPECT_EQ(marksOf(*mesh), (std::vector<uint16_t>{kStart, kEnd, kStart, kEnd}));
    // One join inside each two-edge half. The corner at (100, 100), where the fill changed, gets
    // none.
    EXPECT_EQ(mesh->linePaths[1]->joinCount(), 2u);
    ASSERT_EQ(mesh->fillPaths.size(), 2u);
    EXPECT_EQ(mesh->fillPaths[0]->edges, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(mesh->fillPaths[1]->edges, (std::vector<uint16_t>{2, 3}));
}

// Closing a loop clears marks on that loop's own edges. The open line drawn before it must keep
// both of its marks.
TEST(ShapePathBuilder, ClosingAOneCurveLoopLeavesEarlierSubpathsMarked) {
    ShapePathBuilder builder;
    builder.begin(0, 1);
    builder.setLine(1);
    builder.moveTo(0, 0);
    builder.lineTo(100, 0);
    builder.moveTo(200, 0);
    builder.curveTo(300, 100, 200, 0);
    auto mesh = builder.end();
    // One edge for the line and at least two for the curve: its x runs from 200 out to 250 halfway
    // along and back to 200, which a single left-to-right edge cannot hold.
    ASSERT_GE(mesh->edges.size(), 3u);
    EXPECT_EQ(mesh->edges[0].flags & (kStart | kEnd), kStart | kEnd);
    for (size_t i = 1; i < mesh->edges.size(); ++i)
        EXPECT_EQ(mesh->edges[i].flags & (kStart | kEnd), 0) << "edge " << i << " of the closed loop";
}

TEST(ShapePathBuilder, DegenerateSegmentsAddNothingOrAStraightEdge) {
    ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill0(1, false);
    builder.moveTo(10, 10);
    builder.lineTo(10, 10);
    EXPECT_TRUE(builder.end()->isEmpty());

    struct Case {
        PathPt control;
    };
    // The control point lies on the start in the first case and on the end in the second. Either
    // way the curve has no bend and is stored as a straight edge. The same builder is begun again
    // after each end().
    for (Case c : {Case{{10, 10}}, Case{{90, 40}}}) {
        builder.begin(1, 0);
        builder.setFill0(1, false);
        builder.moveTo(10, 10);
        builder.curveTo(c.control.x, c.control.y, 90, 40);
        auto mesh = builder.end();
        ASSERT_EQ(mesh->edges.size(), 1u);
        const ShapeEdge& e = mesh->edges[0];
        EXPECT_TRUE(e.straight());
        EXPECT_EQ(e.x0, 10);
        EXPECT_EQ(e.x1, 90);
    }
}

// An edge is listed by the fill on each of its sides, but not when both sides have the same fill,
// since it then bounds nothing. Selecting a fill creates its path even so, which is why 1/1
// expects one path with no edges and 0/0 expects no path.
TEST(ShapePathBuilder, EdgesAreFiledUnderTheFillsOnTheirTwoSides) {
    struct Case {
        uint32_t fill0, fill1;
        std::vector<size_t> pathEdges;  // edge count of each fill path, in order of first use
    };
    const Case cases[] = {
        {0, 0, {}}, {1, 1, {0}}, {0, 1, {1}}, {1, 0, {1}}, {1, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        ShapePathBuilder builder;
        builder.begin(2, 0);
        builder.setFill0(c.fill0, false);
        builder.setFill1(c.fill1, false);
        builder.moveTo(0, 0);
        builder.lineTo(100, 50);
        auto mesh = builder.end();
        std::vector<size_t> sizes;
        for (auto& path : mesh->fillPaths) sizes.push_back(path->edges.size());
        EXPECT_EQ(sizes, c.pathEdges) << c.fill0 << "/" << c.fill1;
        // The edge stays in the mesh whatever its fills are, even when no fill path refers to it.
        EXPECT_EQ(mesh->edges.size(), 1u);
    }
}

// Each curve turns back once in x or y and must be cut at that turn. In the first case x peaks at
// two thirds of the way, near (133, 67), so one piece runs right and the other left.
TEST(ShapePathBuilder, CurvesAreSplitIntoMonotonePiecesInDrawingOrder) {
    struct Case {
        const char* name;
        PathPt from, control, to;
    };
    const Case cases[] = {
        {"control beyond both anchors in x", {0, 0}, {200, 50}, {100, 100}},
        {"the same drawn right to left", {100, 100}, {200, 50}, {0, 0}},
        {"folding back in y", {0, 0}, {50, 100}, {100, 0}},
        {"folding back in y, right to left", {100, 0}, {50, 100}, {0, 0}},
        {"vertical fold", {0, 0}, {0, 100}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapePathBuilder builder;
        builder.begin(1, 1);
        builder.setFill1(1, false);
        builder.setLine(1);
        builder.moveTo(c.from.x, c.from.y);
        builder.curveTo(c.control.x, c.control.y, c.to.x, c.to.y);
        auto mesh = builder.end();
        ASSERT_EQ(mesh->edges.size(), 2u);
        const ShapeEdge& first = mesh->edges[0];
        const ShapeEdge& second = mesh->edges[1];
        EXPECT_EQ(first.flags & (kStart | kEnd), kStart);
        EXPECT_EQ(second.flags & (kStart | kEnd), kEnd);
        // The first edge in drawing order begins where the pen did.
        PathPt start = first.reversed() ? PathPt{first.x1, first.y1} : PathPt{first.x0, first.y0};
        EXPECT_EQ(start.x, c.from.x);
        EXPECT_EQ(start.y, c.from.y);
        for (const ShapeEdge& e : mesh->edges) {
            // A quadratic piece is monotone when its control point lies between its anchors on
            // both axes. x0 never exceeds x1, but y may run either way, hence the min and max in
            // the y check.
            EXPECT_TRUE(e.straight() || (e.cx >= e.x0 && e.cx <= e.x1));
            EXPECT_TRUE(e.straight() || (e.cy >= std::min(e.y0, e.y1) && e.cy <= std::max(e.y0, e.y1)));
        }
        EXPECT_EQ(mesh->fillPaths[0]->edges, (std::vector<uint16_t>{0, 1}));
    }
}

TEST(ShapePathBuilder, SingleFillModeIgnoresLinesAndMergesFills) {
    ShapePathBuilder builder;
    // Set before begin(), and expected to govern the whole shape that follows.
    builder.setSingleFillMode(true);
    builder.begin(3, 2);
    builder.setLine(2);
    builder.setFill0(3, false);
    builder.moveTo(0, 0);
    builder.lineTo(100, 0);
    builder.setFill0(2, false);
    builder.lineTo(100, 100);
    auto mesh = builder.end();
    // Fills 3 and 2 both land in one path under index 1, so both edges are found there.
    ASSERT_EQ(mesh->fillPaths.size(), 1u);
    EXPECT_EQ(mesh->fillPaths[0]->fillStyleIndex, 1u);
    EXPECT_EQ(mesh->fillPaths[0]->edges.size(), 2u);
    // Slots for line styles may exist, but selecting a line must leave them empty.
    for (auto& path : mesh->linePaths) EXPECT_EQ(path, nullptr);
    for (const ShapeEdge& e : mesh->edges) EXPECT_FALSE(e.has(ShapeEdge::kStroked));
}

TEST(ShapePathBuilder, FillPathKeepsTheRuleItWasCreatedWith) {
    ShapePathBuilder builder;
    builder.begin(2, 0);
    builder.setFill0(1, true);
    // The path for fill 1 exists since the call above, so this different rule is ignored.
    builder.setFill0(1, false);
    // The override is on and asks for the non-zero rule, so the even-odd request for fill 2 below
    // has no effect.
    builder.setFillRuleOverride(true, false);
    builder.setFill1(2, true);
    auto mesh = builder.end();
    ASSERT_EQ(mesh->fillPaths.size(), 2u);
    EXPECT_TRUE(mesh->fillPaths[0]->evenOdd);
    EXPECT_FALSE(mesh->fillPaths[1]->evenOdd) << "the override replaces the flag";
}

TEST(ShapePathBuilder, SelectingTheNextFillIndexRaisesTheFillCount) {
    ShapePathBuilder builder;
    builder.begin(2, 0);
    // The count includes index 0, which means no fill: two fills give 3.
    EXPECT_EQ(builder.fillCount(), 3u);
    // Index 5 skips past the next free index, 3, and leaves the count alone. Index 3 equals the
    // count and so raises it to 4.
    builder.setFill0(5, false);
    EXPECT_EQ(builder.fillCount(), 3u);
    builder.setFill1(3, false);
    EXPECT_EQ(builder.fillCount(), 4u);
    builder.end();
}

// Random outlines over the whole coordinate range: every edge the builder keeps is
// oriented, monotone and not a point.
TEST(ShapePathBuilder, EveryKeptEdgeIsOrientedAndMonotone) {
    // The fixed seed makes each run draw the same outlines, so a failure can be repeated.
    std::mt19937 random(121);
    // The small range makes repeated points and vertical edges likely, while the largest one puts
    // coordinate differences beyond 32 bits.
    for (int32_t range : {50, 1 << 16, std::numeric_limits<int32_t>::max()}) {
        ShapePathBuilder builder;
        builder.begin(2, 1);
        builder.setFill0(1, false);
        builder.setLine(1);
        drawRandomOutline(builder, random, range, 3000);
        auto mesh = builder.end();
        ASSERT_TRUE(mesh->isUsable());
        for (const ShapeEdge& e : mesh->edges) {
            // Left to right, or increasing y when vertical. Both comparisons are strict, which
            // also rules out an edge that is a single point.
            ASSERT_TRUE(e.x0 < e.x1 || (e.x0 == e.x1 && e.y0 < e.y1));
            ASSERT_EQ(e.has(ShapeEdge::kReversed), e.has(ShapeEdge::kRightToLeft));
            if (e.straight()) continue;
            ASSERT_TRUE(e.cx >= e.x0 && e.cx <= e.x1) << e.x0 << " " << e.cx << " " << e.x1;
            ASSERT_TRUE(e.cy >= std::min(e.y0, e.y1) && e.cy <= std::max(e.y0, e.y1));
        }
    }
}

TEST(ShapePathBuilder, MoreEdgesThanSixteenBitIndicesFailTheMesh) {
    ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill0(1, false);
    builder.moveTo(0, 0);
    // The zigzag between y 0 and 1 keeps every segment a real edge that no rule for empty segments
    // can drop.
    for (int32_t i = 1; i <= int32_t(ShapeMesh::kMaxEdges); ++i) builder.lineTo(i, i % 2);
    auto full = builder.end();
    EXPECT_TRUE(full->isUsable());
    EXPECT_EQ(full->edges.size(), ShapeMesh::kMaxEdges);

    builder.begin(1, 0);
    builder.setFill0(1, false);
    builder.moveTo(0, 0);
    for (int32_t i = 1; i <= int32_t(ShapeMesh::kMaxEdges) + 1; ++i) builder.lineTo(i, i % 2);
    auto over = builder.end();
    EXPECT_FALSE(over->isUsable());
    EXPECT_EQ(over->edges.size(), ShapeMesh::kMaxEdges);
    // The last usable index is 0xFFFF, so a full mesh uses indices 0 to 65535 and the extra edge
    // must not be stored under any of them.
    EXPECT_EQ(over->fillPaths[0]->edges.back(), 0xFFFF) << "no index wrapped to 0";
}

TEST(ShapePathBuilder, ALineStyleIndexPastTheTableLimitFailsTheMesh) {
    ShapePathBuilder builder;
    builder.begin(0, 1);
    // The line table is indexed by style, so growing it to fit this index would take about two
    // billion slots. The builder has to fail the mesh instead of growing the table.
    builder.setLine(0x7FFFFFFF);
    builder.moveTo(0, 0);
    builder.lineTo(10, 10);
    auto mesh = builder.end();
    EXPECT_FALSE(mesh->isUsable());
    // The extra one is slot 0, which also counts towards the table's size.
    EXPECT_LE(mesh->linePaths.size(), size_t{ShapeMesh::kMaxLineStyleIndex} + 1);
}

}  // namespace
