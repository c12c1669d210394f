/*
 * Keeps the storage of a tessellated shape: it creates fill and line paths on demand, holds the
 * style tables, drops the GPU copies and judges whether flattened vertices still suit a new
 * drawing scale. Paths are held through owning pointers, so the raw pointers the lookups return
 * stay valid while the path arrays grow or are trimmed. A tolerance is derived from the drawing
 * matrix first and then compared with the cached one.
 */
#include "render/gpu/tess/ShapeMesh.h"

#include <algorithm>

#include "render/gpu/draw/GLVertexBuffer.h"

namespace render {

int32_t meshTolerance(float a, float b, float c, float d, uint32_t coordinateScale, int32_t floor) {
    const double squaredScale = std::max(double(a) * a + double(b) * b, double(c) * c + double(d) * d);
    double tolerance = ShapeMesh::kCoarsestTolerance;
    if (squaredScale > 0) {
        const double half = double(coordinateScale) * 0.5;
        // A coordinate scale of 4 with a unit matrix gives 2² / 1 = 4; doubling the matrix scale
        // gives 4 / 4 = 1.
        tolerance = std::min(half * half / squaredScale, tolerance);
    }
    // Truncation can give 0, for instance from 0.25, which a floor of 1 lifts back to 1.
    return std::max(int32_t(tolerance), floor);
}

bool meshToleranceMoved(int32_t cached, int32_t tolerance) {
    if (cached < 0) return true;
    // A cached 100 is kept from 25 to 400. Cached values 1 to 3 shift down to 0, so for them only
    // a coarser tolerance causes a rebuild.
    return tolerance < (cached >> 2) || int64_t{tolerance} > int64_t{cached} * 4;
}

// Both tables start with their empty slot 0, so the style counts, taken as size minus one, begin
// at 0 instead of wrapping.
ShapeMesh::ShapeMesh() : fillStyles(1), lineStyles(1) {}

ShapeMesh::~ShapeMesh() {
    releaseBuffers();
}

void ShapeMesh::releaseBuffers() {
    vertexBuffer.reset();
    normalBuffer.reset();
    indexBuffers.clear();
}

void ShapeMesh::useClientMemory() {
    clientMemory = true;
    releaseBuffers();
}

void ShapeMesh::setFillStyle(uint32_t index, std::unique_ptr<FillStyle> style) {
    if (index == 0) return;
    // Growing leaves null styles in the gap: index 5 set on a new table leaves slots 1 to 4 null.
    if (fillStyles.size() <= index) fillStyles.resize(size_t{index} + 1);
    fillStyles[index] = std::move(style);
}

void ShapeMesh::setLineStyle(uint32_t index, std::unique_ptr<LineStyle> style) {
    if (index == 0) return;
    if (lineStyles.size() <= index) lineStyles.resize(size_t{index} + 1);
    lineStyles[index] = std::move(style);
}

size_t ShapeMesh::byteSize() const {
    // Counts capacities rather than sizes, so trimming can lower the result; style objects and GPU
    // buffers are not included.
    size_t bytes = sizeof(ShapeMesh) + edges.capacity() * sizeof(ShapeEdge) +
                   (vertices.capacity() + normals.capacity()) * sizeof(float) +
                   fillPaths.capacity() * sizeof(fillPaths[0]) + linePaths.capacity() * sizeof(linePaths[0]);
    for (const auto& path : fillPaths)
        bytes += sizeof(FillPath) + (path->edges.capacity() + path->triangles.capacity()) * sizeof(uint16_t) +
                 path->trapezoids.capacity() * sizeof(Trapezoid);
    for (const auto& path : linePaths) {
        if (!path) continue;
        bytes +=
            sizeof(LinePath) +
            (path->edges.capacity() + path->hairlineIndices.capacity() + path->triangleIndices.capacity()) *
                sizeof(uint16_t) +
            path->joins.capacity() * sizeof(int32_t);
    }
    return bytes;
}

FillPath* ShapeMesh::fillPathFor(uint32_t fillStyleIndex, bool evenOdd) {
    // An existing path keeps the fill rule it was created with, whatever `evenOdd` says now.
    for (auto& path : fillPaths)
        if (path->fillStyleIndex == fillStyleIndex) return path.get();
    auto path = std::make_unique<FillPath>();
    path->fillStyleIndex = fillStyleIndex;
    path->owner = this;
    path->evenOdd = evenOdd;
    fillPaths.push_back(std::move(path));
    return fillPaths.back().get();
}

LinePath* ShapeMesh::linePathFor(uint32_t lineStyleIndex) {
    if (lineStyleIndex > kMaxLineStyleIndex) {
        markUnusable();
        return nullptr;
    }
    if (linePaths.size() <= lineStyleIndex) linePaths.resize(size_t{lineStyleIndex} + 1);
    auto& slot = linePaths[lineStyleIndex];
    if (!slot) {
        slot = std::make_unique<LinePath>();
        slot->lineStyleIndex = lineStyleIndex;
        slot->owner = this;
    }
    return slot.get();
}

bool ShapeMesh::hasLinePaths() const {
    // The path builder sizes this array in advance with null slots, so its length does not tell
    // whether a line path exists.
    for (const auto& path : linePaths)
        if (path) return true;
    return false;
}

void ShapeMesh::trim() {
    fillStyles.shrink_to_fit();
    lineStyles.shrink_to_fit();
    edges.shrink_to_fit();
    vertices.shrink_to_fit();
    normals.shrink_to_fit();
    fillPaths.shrink_to_fit();
    linePaths.shrink_to_fit();
    for (auto& path : fillPaths) {
        path->edges.shrink_to_fit();
        path->trapezoids.shrink_to_fit();
        path->triangles.shrink_to_fit();
    }
    for (auto& path : linePaths) {
        if (!path) continue;
        path->edges.shrink_to_fit();
        path->joins.shrink_to_fit();
        path->hairlineIndices.shrink_to_fit();
        path->triangleIndices.shrink_to_fit();
    }
}

}  // namespace render
