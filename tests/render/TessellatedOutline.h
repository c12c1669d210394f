#pragma once
// Outlines for the GPU tessellator's tests, drawn through its path builder: a start
// point and segments (lines, or quadratic curves through a control point), closed with
// a line back to the start when `closed`.

#include <cstdint>
#include <vector>

#include "render/gpu/tess/ShapePathBuilder.h"

namespace render::testing {

struct TessellatedSegment {
    int32_t x, y;
    bool curve = false;
    int32_t cx = 0, cy = 0;
};

struct TessellatedSubpath {
    int32_t x, y;
    std::vector<TessellatedSegment> segments;
    bool closed = false;
};

inline void drawTessellatedSubpath(ShapePathBuilder& builder, const TessellatedSubpath& subpath) {
    builder.moveTo(subpath.x, subpath.y);
    for (const TessellatedSegment& s : subpath.segments) {
        if (s.curve)
            builder.curveTo(s.cx, s.cy, s.x, s.y);
        else
            builder.lineTo(s.x, s.y);
    }
    if (subpath.closed) builder.lineTo(subpath.x, subpath.y);
}

}  // namespace render::testing
