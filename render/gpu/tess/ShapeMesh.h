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
//
// Drawing (ShapeMeshDraw.cpp) picks a squared flattening tolerance from the drawing
// matrix and rebuilds the vertices only when it leaves [cached / 4, cached × 4], so a
// shape animated in scale is not re-flattened every frame. The mesh keeps GPU copies of
// its vertices and of each fill path's triangles unless it draws from client memory;
// strokes are always drawn from the arrays.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/draw/DisplayMesh.h"
#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LinePath.h"
#include "render/gpu/tess/LineStyle.h"
#include "render/gpu/tess/ShapeEdge.h"

namespace render {

class GLVertexBuffer;

// The squared flattening tolerance (twips²) for a drawing matrix's linear part a, b,
// c, d (floats) and the drawing context's coordinate scale: (q / 2)² over the larger
// squared axis scale, at most `kCoarsestTolerance` (also for an all-zero matrix), at
// least `floor`.
int32_t meshTolerance(float a, float b, float c, float d, uint32_t coordinateScale, int32_t floor);
// True when vertices built for `cached` (-1: none) must be rebuilt for `tolerance`.
bool meshToleranceMoved(int32_t cached, int32_t tolerance);

class ShapeMesh final : public DisplayMesh {
public:
    static constexpr int32_t kCoarsestTolerance = 16777216;

    static constexpr size_t kMaxEdges = 65536;
    // Line paths are indexed by style index; larger indices fail the mesh.
    static constexpr uint32_t kMaxLineStyleIndex = 0xFFFF;
    static constexpr size_t kMaxVertices = 0xFFFE;

    std::vector<ShapeEdge> edges;
    std::vector<std::unique_ptr<FillPath>> fillPaths;
    std::vector<std::unique_ptr<LinePath>> linePaths;
    std::vector<float> vertices;
    std::vector<float> normals;
    // Slot 0 of each stays empty; a path whose index has no style is not drawn.
    std::vector<std::unique_ptr<FillStyle>> fillStyles;
    std::vector<std::unique_ptr<LineStyle>> lineStyles;
    std::unique_ptr<GLVertexBuffer> vertexBuffer;
    std::unique_ptr<GLVertexBuffer> normalBuffer;
    // One index buffer per fill path, parallel to `fillPaths`.
    std::vector<std::unique_ptr<GLVertexBuffer>> indexBuffers;
    bool clientMemory = false;
    bool needsVertexBuild = false;
    // The squared tolerance the vertices were built with; -1 before the first build.
    int32_t cachedTolerance = -1;
    int32_t toleranceFloor = 1;

    ShapeMesh();
    ~ShapeMesh() override;

    bool isUsable() const { return toleranceFloor >= 1; }
    void markUnusable() { toleranceFloor = 0; }
    bool isEmpty() const override { return edges.empty(); }
    size_t vertexCount() const { return vertices.size() / 2; }
    bool hasLinePaths() const;

    // The fill path of a style index, created with the given rule when the mesh has
    // none yet.
    FillPath* fillPathFor(uint32_t fillStyleIndex, bool evenOdd);
    // The line path of a style index, created when missing; null (and the mesh
    // unusable) past `kMaxLineStyleIndex`.
    LinePath* linePathFor(uint32_t lineStyleIndex);
    // Shrinks every array of the mesh and of its paths to its size.
    void trim() override;

    bool drawWithOverride(GLDrawContext* context, const DrawState& state,
                          const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill) override;
    uint32_t fillStyleCount() const override { return uint32_t(fillStyles.size()) - 1; }
    uint32_t lineStyleCount() const override { return uint32_t(lineStyles.size()) - 1; }
    // Index 0 is refused; an index past the table grows it.
    void setFillStyle(uint32_t index, std::unique_ptr<FillStyle> style) override;
    void setLineStyle(uint32_t index, std::unique_ptr<LineStyle> style) override;
    size_t byteSize() const override;
    void useClientMemory() override;

    FillStyle* fillStyleAt(uint32_t index) const {
        return index < fillStyles.size() ? fillStyles[index].get() : nullptr;
    }
    LineStyle* lineStyleAt(uint32_t index) const {
        return index < lineStyles.size() ? lineStyles[index].get() : nullptr;
    }

private:
    void releaseBuffers();
    void drawFillPaths(GLDrawContext* context, const DrawState& state,
                       const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill, bool rebuilt);
    void drawStrokes(GLDrawContext* context, const DrawState& state, const coreplayer::Scale9Mapping* scale9,
                     bool rebuilt, int32_t tolerance);
};

}  // namespace render
