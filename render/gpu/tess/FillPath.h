#pragma once
// The edges that bound one fill style of a shape mesh: every edge with that style on
// exactly one of its sides, by index into the mesh's edge array. A path keeps the fill
// rule it was created with.

#include <cstdint>
#include <vector>

namespace render {

class ShapeMesh;

struct FillPath {
    uint32_t fillStyleIndex = 0;
    ShapeMesh* owner = nullptr;
    std::vector<uint16_t> edges;
    bool evenOdd = false;
};

}  // namespace render
