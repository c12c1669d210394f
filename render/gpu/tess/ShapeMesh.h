#pragma once
// The tessellated form of one style group of a vector shape, as the path builder leaves
// it: the prepared edges, one fill path per used fill style (in order of first use) and
// the line paths, indexed by line style index (entry 0 and unused styles stay empty).
//
// Fill and line paths refer to edges by 16-bit index, so a mesh holds at most
// `kMaxEdges` edges. A mesh whose tolerance floor is 0 is unusable and is never drawn:
// the builder leaves it so when the shape's edges or a style index exceed what the mesh
// can index.
//
// The vertex build flattens the edges into `vertices`, float (x, y) pairs shared by the
// trapezoid corners, the fill triangles and the strokes; indices into it are 16-bit, so
// a mesh holds at most `kMaxVertices` vertices. When the mesh has line paths `normals`
// runs parallel to it, one (nx, ny) pair per vertex, not normalised.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/LinePath.h"
#include "render/gpu/tess/ShapeEdge.h"

namespace render {

class ShapeMesh {
public:
    static constexpr size_t kMaxEdges = 65536;
    // Line paths are indexed by style index; larger indices fail the mesh.
    static constexpr uint32_t kMaxLineStyleIndex = 0xFFFF;
    static constexpr size_t kMaxVertices = 0xFFFE;

    std::vector<ShapeEdge> edges;
    std::vector<std::unique_ptr<FillPath>> fillPaths;
    std::vector<std::unique_ptr<LinePath>> linePaths;
    std::vector<float> vertices;
    std::vector<float> normals;
    bool clientMemory = false;
    bool needsVertexBuild = false;
    int32_t toleranceFloor = 1;

    bool isUsable() const { return toleranceFloor >= 1; }
    void markUnusable() { toleranceFloor = 0; }
    bool isEmpty() const { return edges.empty(); }
    size_t vertexCount() const { return vertices.size() / 2; }
    bool hasLinePaths() const;

    // The fill path of a style index, created with the given rule when the mesh has
    // none yet.
    FillPath* fillPathFor(uint32_t fillStyleIndex, bool evenOdd);
    // The line path of a style index, created when missing; null (and the mesh
    // unusable) past `kMaxLineStyleIndex`.
    LinePath* linePathFor(uint32_t lineStyleIndex);
    // Shrinks every array of the mesh and of its paths to its size.
    void trim();
};

}  // namespace render
