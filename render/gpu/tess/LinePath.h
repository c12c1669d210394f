#pragma once
// The stroked edges of one line style of a shape mesh, in drawing order, and the joins
// between consecutive segments: six integers each (previous point, joint, next point),
// in twips. The stroke build fills either the hairline indices (vertex pairs drawn as
// lines) or the triangle indices (triples), into the owner mesh's vertex and normal
// arrays.

#include <cstdint>
#include <vector>

namespace render {

class ShapeMesh;

struct LinePath {
    uint32_t lineStyleIndex = 0;
    ShapeMesh* owner = nullptr;
    std::vector<uint16_t> edges;
    std::vector<int32_t> joins;
    std::vector<uint16_t> hairlineIndices;
    std::vector<uint16_t> triangleIndices;

    size_t joinCount() const { return joins.size() / 6; }
};

}  // namespace render
