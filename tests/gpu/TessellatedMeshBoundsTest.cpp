// Shapes that push the tessellator to its limits: coordinates across the whole 32-bit
// range, degenerate curves, thousands of crossings, strokes that reach the 16-bit index
// limit. Each either builds, with every index inside its vertex array, or fails and
// keeps nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/LinePath.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/tess/StrokeTessellation.h"
#include "render/gpu/tess/VertexBuild.h"
#include "tests/gpu/RandomOutline.h"

using namespace render;

namespace {

// An empty list passes, so a path that yields no triangles counts as inside.
bool meshBoundsIndicesInside(const std::vector<uint16_t>& indices, size_t vertexCount) {
    for (uint16_t index : indices)
        if (index >= vertexCount) return false;
    return true;
}

// Rejects NaN as well as both infinities; an empty array passes.
bool meshBoundsAllFinite(const std::vector<float>& values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// One cap value serves both ends of the line, and the miter limit stays 2 whichever join is asked
// for.
StrokeParameters meshBoundsStroke(StrokeCap cap, StrokeJoin join, float width) {
    StrokeParameters stroke;
    stroke.width = width;
    stroke.startCap = stroke.endCap = cap;
    stroke.join = join;
    stroke.miterLimit = 2;
    return stroke;
}

TEST(TessellatedMeshBounds, AdversarialOutlinesBuildWithinTheirArraysOrFailCleanly) {
    struct Case {
        int32_t range;
        int segments;
    };
    // The fixed seed gives the same outlines on every run. The cases share this one generator, so
    // adding, removing or reordering a case changes the outlines of those after it.
    std::mt19937 random(130);
    for (auto [range, segments] : {Case{40, 2000}, Case{1 << 30, 400}, Case{INT32_MAX, 60}, Case{3, 500}}) {
        for (bool evenOdd : {true, false}) {
            ShapePathBuilder builder;
            builder.begin(1, 1);
            builder.setFill0(1, evenOdd);
            builder.setLine(1);
            drawRandomOutline(builder, random, range, segments);
            auto mesh = builder.end();
            // The same mesh is built at both tolerances. When the first pass succeeds, the second
            // starts from arrays that still hold its vertices, so a failure there must also clear
            // what was built before.
            for (int32_t tolerance : {1, 16777216}) {
                SCOPED_TRACE(::testing::Message() << range << " " << evenOdd << " " << tolerance);
                if (!buildVertices(*mesh, tolerance)) {
                    EXPECT_TRUE(mesh->vertices.empty());
                    EXPECT_TRUE(mesh->normals.empty());
                    continue;
                }
                ASSERT_LE(mesh->vertexCount(), ShapeMesh::kMaxVertices);
                ASSERT_EQ(mesh->normals.size(), mesh->vertices.size());
                // Each fill path has its own index list, but the indices refer to the vertex array
                // of the whole mesh, which is why the bound is the mesh's count.
                for (auto& path : mesh->fillPaths) {
                    ASSERT_TRUE(triangulate(*path));
                    EXPECT_EQ(path->triangles.size() % 3, 0u);
                    EXPECT_TRUE(meshBoundsIndicesInside(path->triangles, mesh->vertexCount()));
                }
                LinePath& line = *mesh->linePaths.at(1);
                buildStroke(line, meshBoundsStroke(StrokeCap::Round, StrokeJoin::Round, 400), true, false,
                            tolerance);
                // The stroke can add vertices to the arrays the fills already use, so the limit
                // and the matching sizes are checked a second time.
                ASSERT_LE(mesh->vertexCount(), ShapeMesh::kMaxVertices);
                EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
                EXPECT_TRUE(meshBoundsIndicesInside(line.triangleIndices, mesh->vertexCount()));
                EXPECT_TRUE(meshBoundsAllFinite(mesh->vertices));
                EXPECT_TRUE(meshBoundsAllFinite(mesh->normals));

                std::vector<float> vertices, normals;
                std::vector<uint16_t> indices;
                const StrokeMatrix matrix{0.05f, 0.01f, -0.02f, 0.04f};
                // The determinant is 0.05 * 0.04 - 0.01 * -0.02 = 0.0022. It is not zero, so the
                // inverse below exists; its first element is 0.04 / 0.0022, about 18.2.
                const float det = matrix.a * matrix.d - matrix.b * matrix.c;
                const StrokeMatrix inverse{matrix.d / det, -matrix.b / det, -matrix.c / det, matrix.a / det};
                buildDeviceCapsAndMiters(line, meshBoundsStroke(StrokeCap::Square, StrokeJoin::Miter, 400),
                                         matrix, inverse, vertices, normals, indices, 0.05f);
                EXPECT_EQ(normals.size(), vertices.size());
                // These indices count from the start of the local array, not the mesh's. A vertex
                // is two floats, so half the array's size is the bound.
                EXPECT_TRUE(meshBoundsIndicesInside(indices, vertices.size() / 2));
                EXPECT_TRUE(meshBoundsAllFinite(vertices));
            }
        }
    }
}

// A polyline whose strip alone takes 65,532 vertices: its wide round joins would need
// hundreds more each, and those that no longer fit under the index limit are left out.
TEST(TessellatedMeshBounds, StrokeVerticesStopAtTheSixteenBitIndexLimit) {
    ShapePathBuilder builder;
    builder.begin(0, 1);
    builder.setLine(1);
    builder.moveTo(0, 0);
    // A zigzag of 16,383 segments, y going 100, 0, 100. At four vertices a segment that makes
    // 65,532, leaving room for at most four more below 65,536.
    for (int i = 1; i <= 16383; ++i) builder.lineTo(i * 100, (i % 2) * 100);
    auto mesh = builder.end();
    ASSERT_TRUE(buildVertices(*mesh, 1));
    ASSERT_EQ(mesh->vertexCount(), 65532u);
    LinePath& line = *mesh->linePaths.at(1);
    buildStroke(line, meshBoundsStroke(StrokeCap::Round, StrokeJoin::Round, 2000), true, false, 1);
    EXPECT_LE(mesh->vertexCount(), ShapeMesh::kMaxVertices);
    EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
    EXPECT_EQ(line.triangleIndices.size() % 3, 0u);
    // Two triangles of three indices for each segment come to 98,298. It is a lower bound because
    // the joins that still fit add their own.
    EXPECT_GE(line.triangleIndices.size(), 3u * 2 * 16383) << "the strip is whole";
    EXPECT_TRUE(meshBoundsIndicesInside(line.triangleIndices, mesh->vertexCount()));
}

}  // namespace
