#include "render/gpu/tess/ShapeMesh.h"

namespace render {

FillPath* ShapeMesh::fillPathFor(uint32_t fillStyleIndex, bool evenOdd) {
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
    for (const auto& path : linePaths)
        if (path) return true;
    return false;
}

void ShapeMesh::trim() {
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
