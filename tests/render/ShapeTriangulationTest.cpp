// The GPU tessellator's fill triangles against the software rasterizer: the same
// outline is built by both, and on a grid of samples every point the rasterizer's hit
// test finds inside (clear of the outline) lies in exactly one triangle, every point
// outside in none. Polygons also keep their exact area in twips.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/tess/VertexBuild.h"
#include "tests/render/RasterTestSupport.h"
#include "tests/render/TessellatedOutline.h"

namespace render::testing {
namespace {

// A closed subpath's last segment returns to its start.
using TriangulationSegment = TessellatedSegment;
using TriangulationSubpath = TessellatedSubpath;
using TriangulationOutline = std::vector<TriangulationSubpath>;

TriangulationSubpath triangulationPolygon(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    TriangulationSubpath subpath{points.begin()->first, points.begin()->second, {}};
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        subpath.segments.push_back({it->first, it->second});
    subpath.segments.push_back({subpath.x, subpath.y});
    return subpath;
}

TriangulationSubpath triangulationSquare(int32_t x, int32_t y, int32_t side, bool clockwise) {
    if (clockwise) return triangulationPolygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    return triangulationPolygon({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
}

std::unique_ptr<ShapeMesh> triangulationMesh(const TriangulationOutline& outline, bool evenOdd) {
    ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, evenOdd);
    for (const TriangulationSubpath& subpath : outline) drawTessellatedSubpath(builder, subpath);
    return builder.end();
}

// The software rasterizer's edges of the same outline.
struct TriangulationReference {
    TriangulationReference(const TriangulationOutline& outline, bool evenOdd)
        : shape(0xFF000000, evenOdd ? REdge::kEvenOdd : REdge::kNonZeroWinding) {
        for (const TriangulationSubpath& subpath : outline) {
            Zunder::SPOINT at{subpath.x, subpath.y};
            for (const TriangulationSegment& s : subpath.segments) {
                Zunder::SPOINT to{s.x, s.y};
                if (s.curve)
                    shape.builder.addCurve(at, {s.cx, s.cy}, to);
                else
                    shape.builder.addLine(at, to);
                at = to;
            }
        }
    }
    bool inside(int32_t x, int32_t y) { return hitTestEdges(shape.builder.edges(), &shape.colour, {x, y}); }
    SolidShape shape;
};

struct TriangulationPoint {
    double x, y;
};

double triangulationSegmentDistance(TriangulationPoint a, TriangulationPoint b, double px, double py) {
    double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    double t = length > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The distance from a point to the outline, curves taken as 512 chords.
double distanceToOutline(const TriangulationOutline& outline, double px, double py) {
    double best = INFINITY;
    for (const TriangulationSubpath& subpath : outline) {
        TriangulationPoint at{double(subpath.x), double(subpath.y)};
        for (const TriangulationSegment& s : subpath.segments) {
            const TriangulationPoint to{double(s.x), double(s.y)};
            if (!s.curve) {
                best = std::min(best, triangulationSegmentDistance(at, to, px, py));
            } else {
                TriangulationPoint previous = at;
                for (int i = 1; i <= 512; ++i) {
                    double t = i / 512.0, u = 1 - t;
                    TriangulationPoint next{u * u * at.x + 2 * t * u * s.cx + t * t * to.x,
                                            u * u * at.y + 2 * t * u * s.cy + t * t * to.y};
                    best = std::min(best, triangulationSegmentDistance(previous, next, px, py));
                    previous = next;
                }
            }
            at = to;
        }
    }
    return best;
}

TriangulationPoint triangulationVertex(const ShapeMesh& mesh, uint16_t index) {
    return {mesh.vertices.at(2 * size_t{index}), mesh.vertices.at(2 * size_t{index} + 1)};
}

double triangulationCross(TriangulationPoint a, TriangulationPoint b, TriangulationPoint c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// How many of the path's triangles hold the point strictly inside.
int trianglesHolding(const ShapeMesh& mesh, const FillPath& path, double px, double py) {
    int count = 0;
    const TriangulationPoint p{px, py};
    for (size_t i = 0; i + 3 <= path.triangles.size(); i += 3) {
        TriangulationPoint a = triangulationVertex(mesh, path.triangles[i]);
        TriangulationPoint b = triangulationVertex(mesh, path.triangles[i + 1]);
        TriangulationPoint c = triangulationVertex(mesh, path.triangles[i + 2]);
        double d1 = triangulationCross(a, b, p), d2 = triangulationCross(b, c, p),
               d3 = triangulationCross(c, a, p);
        if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++count;
    }
    return count;
}

double triangleArea(const ShapeMesh& mesh, const FillPath& path) {
    double sum = 0;
    for (size_t i = 0; i + 3 <= path.triangles.size(); i += 3)
        sum += std::fabs(triangulationCross(triangulationVertex(mesh, path.triangles[i]),
                                            triangulationVertex(mesh, path.triangles[i + 1]),
                                            triangulationVertex(mesh, path.triangles[i + 2]))) /
               2;
    return sum;
}

double trapezoidArea(const FillPath& path) {
    double sum = 0;
    for (const Trapezoid& t : path.trapezoids)
        sum += (double(t.xRight) - t.xLeft) *
               ((double(t.yBottomLeft) - t.yTopLeft) + (double(t.yBottomRight) - t.yTopRight)) / 2;
    return sum;
}

// Builds and triangulates the one fill path of the outline.
const FillPath& triangulated(ShapeMesh& mesh, int32_t squaredTolerance) {
    EXPECT_TRUE(buildVertices(mesh, squaredTolerance));
    FillPath& path = *mesh.fillPaths.at(0);
    EXPECT_TRUE(triangulate(path));
    return path;
}

TEST(FillTriangulation, RectangleIsOneChainOfTwoTriangles) {
    auto mesh = triangulationMesh({triangulationSquare(100, 200, 400, true)}, true);
    const FillPath& path = triangulated(*mesh, 4);
    ASSERT_EQ(path.trapezoids.size(), 1u);
    // A one-trapezoid chain has its four corners in a row: lower left, upper left, lower
    // right, upper right.
    EXPECT_EQ(path.trapezoids[0].vertexIndex, 0);
    const float corners[] = {100, 600, 100, 200, 500, 600, 500, 200};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mesh->vertices[size_t(i)], corners[i]) << i;
    ASSERT_EQ(path.triangles.size(), 6u);
    for (uint16_t index : path.triangles) EXPECT_LT(index, 4) << "a rectangle uses its corners only";
    EXPECT_DOUBLE_EQ(triangleArea(*mesh, path), 400.0 * 400.0);
}

struct TriangulationCase {
    const char* name;
    TriangulationOutline outline;
    // Polygons whose crossings lie on whole twips: the triangles keep the trapezoids'
    // area exactly.
    bool exactArea;
    // Otherwise, when given, the true area under each rule: a crossing is placed at its
    // truncated x, so each costs at most a needle under one twip wide along its edges.
    double evenOddArea = 0, nonZeroArea = 0, areaSlack = 0;
    // Curves that cross: coarse chords of one may cross the other's chains.
    bool curvesCross = false;
};

std::vector<TriangulationCase> triangulationCases() {
    std::vector<TriangulationCase> cases;
    cases.push_back({"rectangle", {triangulationSquare(-300, -200, 900, true)}, true});
    cases.push_back({"concave comb",
                     {triangulationPolygon({{0, 0},
                                            {1200, 0},
                                            {1200, 900},
                                            {1000, 200},
                                            {800, 900},
                                            {600, 150},
                                            {400, 900},
                                            {200, 250},
                                            {0, 900}})},
                     true});
    cases.push_back({"bow tie", {triangulationPolygon({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}})}, true});
    cases.push_back({"star",
                     {triangulationPolygon({{500, 0}, {794, 905}, {24, 345}, {976, 345}, {206, 905}})},
                     false,
                     194248.977,
                     281119.489,
                     400});
    cases.push_back({"overlapping squares",
                     {triangulationSquare(0, 0, 600, true), triangulationSquare(300, 300, 600, true)},
                     true});
    cases.push_back({"hole drawn the other way",
                     {triangulationSquare(0, 0, 1000, true), triangulationSquare(250, 250, 500, false)},
                     true});
    cases.push_back({"hole drawn the same way",
                     {triangulationSquare(0, 0, 1000, true), triangulationSquare(250, 250, 500, true)},
                     true});
    // A disc of four quadratic arcs around a square hole, and a lens of two curves.
    TriangulationSubpath disc{1000, 0, {}};
    disc.segments = {{2000, 1000, true, 2000, 0},
                     {1000, 2000, true, 2000, 2000},
                     {0, 1000, true, 0, 2000},
                     {1000, 0, true, 0, 0}};
    cases.push_back({"curved outline with a hole", {disc, triangulationSquare(700, 700, 600, false)}, false});
    TriangulationSubpath lens{0, 500, {}};
    lens.segments = {{1600, 500, true, 800, -300}, {0, 500, true, 800, 1300}};
    cases.push_back({"lens", {lens}, false});
    // An arch whose upper side is one deep concave curve: flattened finely, all of its
    // points are reflex and wait on the stack for the lower side's end corner.
    TriangulationSubpath arch{0, 0, {}};
    arch.segments = {{60000, 0, true, 30000, 40000}, {60000, 30000}, {0, 30000}, {0, 0}};
    cases.push_back({"arch of many reflex vertices", {arch}, false});
    // Curves that cross each other and a line.
    TriangulationSubpath knot{0, 0, {}};
    knot.segments = {
        {1500, 1500, true, 1500, 0}, {0, 1500, true, 700, 400}, {1500, 0, true, 800, 1800}, {0, 0}};
    cases.push_back({"crossing curves", {knot}, false, 0, 0, 0, true});
    // Four curves through the axes whose controls lie past them: the anchors are notches
    // between rounded lobes, so the chains of the lobes end on the middle chain's first
    // and last sides.
    const int32_t r = 900, k = 1260;
    TriangulationSubpath blob{r, 0, {}};
    blob.segments = {{0, r, true, k, k}, {-r, 0, true, -k, k}, {0, -r, true, -k, -k}, {r, 0, true, k, -k}};
    cases.push_back({"blob notched at its anchors", {blob}, false});
    // Squares whose sides meet other squares' corners along vertical lines.
    cases.push_back({"squares stacked against a taller one",
                     {triangulationSquare(0, 0, 400, true), triangulationSquare(0, 400, 400, true),
                      triangulationSquare(400, -200, 1000, true)},
                     true});
    return cases;
}

// Chains meet along vertical lines; a corner of one chain lying inside another's vertical
// side is a junction the rasterizer can leave pixels open along, so no path vertex may
// lie strictly inside a vertical triangle side, at any flattening.
TEST(FillTriangulation, NoVertexLiesInsideAVerticalTriangleSide) {
    for (const TriangulationCase& c : triangulationCases())
        for (bool evenOdd : {true, false})
            for (int32_t tolerance : {1, 400, 40000}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << (evenOdd ? " even-odd" : " non-zero") << " at " << tolerance);
                auto mesh = triangulationMesh(c.outline, evenOdd);
                const FillPath& path = triangulated(*mesh, tolerance);
                std::vector<uint16_t> used(path.triangles.begin(), path.triangles.end());
                std::sort(used.begin(), used.end());
                used.erase(std::unique(used.begin(), used.end()), used.end());
                int junctions = 0;
                for (size_t i = 0; i + 3 <= path.triangles.size(); i += 3)
                    for (int side = 0; side < 3; ++side) {
                        const TriangulationPoint a = triangulationVertex(*mesh, path.triangles[i + side]);
                        const TriangulationPoint b =
                            triangulationVertex(*mesh, path.triangles[i + (side + 1) % 3]);
                        if (a.x != b.x) continue;
                        for (uint16_t v : used) {
                            const TriangulationPoint p = triangulationVertex(*mesh, v);
                            if (p.x == a.x && p.y > std::min(a.y, b.y) && p.y < std::max(a.y, b.y))
                                ++junctions;
                        }
                    }
                EXPECT_EQ(junctions, 0);
            }
}

// Every sampled point clear of the outline is covered once when the rasterizer finds it
// inside and never when it finds it outside, under both rules; polygons keep their area.
TEST(FillTriangulation, TrianglesCoverWhatTheRasterizerFills) {
    for (const TriangulationCase& c : triangulationCases()) {
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        auto include = [&](int32_t x, int32_t y) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        };
        for (const TriangulationSubpath& s : c.outline) {
            include(s.x, s.y);
            for (const TriangulationSegment& segment : s.segments) {
                include(segment.x, segment.y);
                if (segment.curve) include(segment.cx, segment.cy);
            }
        }
        const int32_t stepX = std::max<int32_t>(1, (maxX - minX) / 97),
                      stepY = std::max<int32_t>(1, (maxY - minY) / 89);
        // The rasterizer's hit test is itself a few twips off near sharp corners.
        const double margin = std::max<int32_t>(8, std::max(stepX, stepY) / 4);
        for (bool evenOdd : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (evenOdd ? " even-odd" : " non-zero"));
            auto mesh = triangulationMesh(c.outline, evenOdd);
            const FillPath& path = triangulated(*mesh, 1);
            if (c.exactArea) {
                EXPECT_NEAR(triangleArea(*mesh, path), trapezoidArea(path), 1e-9 * trapezoidArea(path));
            } else if (c.areaSlack > 0) {
                EXPECT_NEAR(triangleArea(*mesh, path), evenOdd ? c.evenOddArea : c.nonZeroArea, c.areaSlack);
            }
            TriangulationReference reference(c.outline, evenOdd);
            int checked = 0, inside = 0;
            for (int32_t y = minY - 2 * stepY; y <= maxY + 2 * stepY; y += stepY) {
                for (int32_t x = minX - 2 * stepX; x <= maxX + 2 * stepX; x += stepX) {
                    if (distanceToOutline(c.outline, x, y) < margin) continue;
                    const bool filled = reference.inside(x, y);
                    ++checked;
                    inside += filled;
                    ASSERT_EQ(trianglesHolding(*mesh, path, x + 0.03711, y + 0.02933), filled ? 1 : 0)
                        << "at " << x << ", " << y;
                }
            }
            EXPECT_GT(checked, 5000);
            EXPECT_GT(inside, 300);

            // Flattened coarsely, curves leave the outline far behind, but the chains'
            // triangles, end slivers included, still never overlap.
            if (c.exactArea || c.curvesCross) continue;
            triangulated(*mesh, 40000);
            for (int32_t y = minY; y <= maxY; y += stepY)
                for (int32_t x = minX; x <= maxX; x += stepX)
                    ASSERT_LE(trianglesHolding(*mesh, path, x + 0.03711, y + 0.02933), 1)
                        << "at " << x << ", " << y;
        }
    }
}

// A stroked polyline of n segments needs four vertices per segment (two points, each
// twice); indices are 16-bit, so past 65,534 vertices the build fails and keeps nothing.
TEST(FillTriangulation, VertexBuildFailsPastTheSixteenBitIndexLimit) {
    struct Case {
        int segments;
        bool builds;
    };
    for (auto [segments, builds] : {Case{16383, true}, Case{16384, false}}) {
        ShapePathBuilder builder;
        builder.begin(0, 1);
        builder.setLine(1);
        builder.moveTo(0, 0);
        for (int i = 1; i <= segments; ++i) builder.lineTo(i * 10, (i % 2) * 10);
        auto mesh = builder.end();
        ASSERT_EQ(mesh->edges.size(), size_t(segments));
        EXPECT_EQ(buildVertices(*mesh, 16), builds) << segments;
        EXPECT_EQ(mesh->vertexCount(), builds ? size_t(4 * segments) : 0u) << segments;
        EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
    }
}

// Each edge records where its flattened points start; a stroked edge's second copy
// carries the negated normals, and a coarser tolerance flattens a curve to fewer points.
TEST(FillTriangulation, VertexBuildFlattensEveryEdgeOnce) {
    ShapePathBuilder builder;
    builder.begin(1, 1);
    builder.setFill1(1, true);
    builder.moveTo(0, 0);
    builder.curveTo(2000, 0, 2000, 2000);
    builder.setLine(1);
    builder.lineTo(0, 2000);
    builder.lineTo(0, 0);
    auto mesh = builder.end();
    ASSERT_EQ(mesh->edges.size(), 3u);
    for (int32_t tolerance : {1, 10000}) {
        ASSERT_TRUE(buildVertices(*mesh, tolerance));
        const ShapeEdge& curve = mesh->edges[0];
        EXPECT_EQ(curve.pointCount, tolerance == 1 ? 64 : 8) << tolerance;
        size_t expected = curve.firstVertex + curve.pointCount;
        for (size_t e = 1; e < mesh->edges.size(); ++e) {
            const ShapeEdge& edge = mesh->edges[e];
            EXPECT_EQ(edge.firstVertex, expected);
            ASSERT_TRUE(edge.has(ShapeEdge::kStroked));
            ASSERT_EQ(edge.pointCount, 2);
            for (int i = 0; i < 2; ++i) {
                for (int axis = 0; axis < 2; ++axis) {
                    size_t first = 2 * (edge.firstVertex + i) + axis, second = first + 2 * edge.pointCount;
                    EXPECT_EQ(mesh->vertices[first], mesh->vertices[second]);
                    EXPECT_EQ(mesh->normals[first], -mesh->normals[second]);
                }
            }
            expected += 2 * edge.pointCount;
        }
        EXPECT_EQ(mesh->vertexCount(), expected);
        // The curve's points are filed without normals.
        for (size_t i = 2 * curve.firstVertex; i < 2 * (curve.firstVertex + curve.pointCount); ++i)
            EXPECT_EQ(mesh->normals[i], 0.0f);
        EXPECT_TRUE(triangulate(*mesh->fillPaths[0]));
        EXPECT_FALSE(mesh->fillPaths[0]->triangles.empty());
    }
}

TEST(FillTriangulation, PathWithoutTrapezoidsHasNoTriangles) {
    FillPath path;
    EXPECT_TRUE(triangulate(path));
    EXPECT_TRUE(path.triangles.empty());
}

}  // namespace
}  // namespace render::testing
