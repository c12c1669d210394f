#pragma once
// The edges that bound one fill style of a shape mesh: every edge with that style on
// exactly one of its sides, by index into the mesh's edge array. A path keeps the fill
// rule it was created with.
//
// The fill sweep cuts the path's area into `Trapezoid`s: one per filled span of each
// vertical slab between two successive event x positions. The left and right sides are
// the slab boundaries (integer twips); the top and bottom are the bounding edges' y
// there. The trapezoids of successive slabs that continue one another are linked into
// x-monotone chains through `previous` and `next` (indices into `trapezoids`, -1 at a
// chain's ends). The triangulation turns the chains into `triangles`: 16-bit indices,
// three per triangle, into the owner mesh's vertex array.

#include <cstdint>
#include <vector>

namespace render {

class ShapeMesh;

struct Trapezoid {
    static constexpr uint16_t kNoVertex = 0xFFFF;

    int32_t xLeft = 0, xRight = 0;
    int32_t yTopLeft = 0, yTopRight = 0;
    int32_t yBottomRight = 0, yBottomLeft = 0;
    int32_t previous = -1, next = -1;
    // The bounding edge with the larger y (lower on screen) and the one with the smaller.
    uint32_t lowerEdge = 0, upperEdge = 0;
    // First of its corner vertices in the mesh's vertex array, set by the vertex build.
    uint16_t vertexIndex = kNoVertex;
};

struct FillPath {
    uint32_t fillStyleIndex = 0;
    ShapeMesh* owner = nullptr;
    std::vector<uint16_t> edges;
    bool evenOdd = false;
    std::vector<Trapezoid> trapezoids;
    std::vector<uint16_t> triangles;
};

}  // namespace render
