#pragma once
// One edge of a tessellated shape: a straight segment or a quadratic curve with integer
// anchors and control in twips.
//
// Once prepared by the path builder an edge is oriented (x0 < x1, or x0 = x1 and
// y0 < y1) and monotone in x and in y. Orientation may swap the anchors; the reversed
// bit then records that drawing order runs from (x1, y1) to (x0, y0), and the
// right-to-left bit, always set together with it, gives the edge the winding -1. The
// subpath-start and subpath-end bits stay on the pieces holding the drawing-order start
// and end of an open stroked subpath, where the stroke puts its caps.

#include <cstdint>

namespace render {

struct ShapeEdge {
    static constexpr uint16_t kStraight = 1 << 0;
    static constexpr uint16_t kStroked = 1 << 1;
    static constexpr uint16_t kReversed = 1 << 2;
    static constexpr uint16_t kSubpathStart = 1 << 3;
    static constexpr uint16_t kSubpathEnd = 1 << 4;
    static constexpr uint16_t kRightToLeft = 1 << 5;

    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    // For a straight edge, the segment's drawing-order start.
    int32_t cx = 0, cy = 0;
    uint16_t flags = 0;
    // Flattened points (per side for a stroked edge) and the first of them in the mesh's
    // vertex array, set by the vertex build.
    uint16_t pointCount = 0;
    uint32_t firstVertex = 0;

    bool has(uint16_t flag) const { return (flags & flag) != 0; }
    void set(uint16_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    bool straight() const { return has(kStraight); }
    bool reversed() const { return has(kReversed); }
};

}  // namespace render
