#pragma once
// Quads drawn as indexed triangles: four corners a quad (top left, top right, bottom
// left, bottom right), two triangles of six 16-bit indices, so at most this many quads
// share one call.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

constexpr size_t kQuadsPerIndexedCall = 16383;

// The six indices of the quad whose first corner is vertex `first`.
inline void appendQuadTriangles(std::vector<uint16_t>& indices, uint16_t first) {
    const uint16_t corners[6] = {first,
                                 uint16_t(first + 1),
                                 uint16_t(first + 2),
                                 uint16_t(first + 2),
                                 uint16_t(first + 1),
                                 uint16_t(first + 3)};
    indices.insert(indices.end(), corners, corners + 6);
}

}  // namespace render
