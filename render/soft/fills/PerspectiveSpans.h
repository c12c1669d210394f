#pragma once
// The spans of perspective-mapped bitmaps. A 3 x 3 mapping (rows of four floats, the
// fourth unused) takes a pixel (px, py) to homogeneous bitmap coordinates (u, v, w);
// per pixel (U, V) = (u / w, v / w) rounded, in 16.16. Clamped spans read texels at
// U, V clamped to [0, maxU] x [0, maxV] (the last column and row, scaled); repeating
// spans take the fraction of U and V as a share of the bitmap's width and height.
//
// Every texel a span reads lies inside the bitmap (texelsStayInside): indices are
// clamped or wrapped into [0, width) x [0, height) before any read, the neighbours of a
// bilinear read included, and a span stops early rather than read at or past `end`.
// A projection without a finite quotient (w of 0) reads as position 0.

#include <cstdint>

#include "render/soft/raster/RGBI.h"

namespace render {

struct PerspectiveSampler {
    float u = 0, v = 0, w = 1;
    float du = 0, dv = 0, dw = 0;
    int32_t maxU = 0, maxV = 0;

    // Starts the walk at pixel (x, y), the fill's offset already added.
    static void begin(const float mapping[3][4], PerspectiveSampler& state, int32_t x, int32_t y);
    // count pixels of a 32-bit premultiplied bitmap into run; the number produced.
    static int32_t sample32(PerspectiveSampler& state, const uint8_t* bits, int32_t rowBytes, int32_t width,
                            int32_t height, int32_t count, RGBI* run, bool bilinear, bool repeat,
                            const uint8_t* end);
    // The same for a 5-5-5 bitmap, point-sampled, alpha 255.
    static int32_t sample16(PerspectiveSampler& state, const uint8_t* bits, int32_t rowBytes, int32_t width,
                            int32_t height, int32_t count, RGBI* run, bool repeat, const uint8_t* end);
};

}  // namespace render
