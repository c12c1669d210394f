#pragma once
// Quads drawn as indexed triangles: four corners a quad (top left, top right, bottom
// left, bottom right), two triangles of six 16-bit indices, so at most this many quads
// share one call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

constexpr size_t kQuadsPerIndexedCall = 16383;

// The six indices of the quad whose first corner is vertex 0.
inline constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 1, 3};

// The six indices of the quad whose first corner is vertex `first`.
inline void appendQuadTriangles(std::vector<uint16_t>& indices, uint16_t first) {
    for (uint16_t corner : kQuadTriangles) indices.push_back(uint16_t(first + corner));
}

}  // namespace render
