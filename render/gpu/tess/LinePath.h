#pragma once
// The stroked edges of one line style of a shape mesh, in drawing order, and the joins
// between consecutive segments: six integers each (previous point, joint, next point),
// in twips.

#include <cstdint>
#include <vector>

namespace render {

class ShapeMesh;

struct LinePath {
    uint32_t lineStyleIndex = 0;
    ShapeMesh* owner = nullptr;
    std::vector<uint16_t> edges;
    std::vector<int32_t> joins;

    size_t joinCount() const { return joins.size() / 6; }
};

}  // namespace render
