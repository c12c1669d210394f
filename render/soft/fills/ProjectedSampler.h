#pragma once
// Reads a bitmap through a projection: a 3 x 3 matrix, stored as rows of four floats
// of which the last is padding, maps device pixel (px, py) to (u, v, w), and the texel
// read is (u / w, v / w) rounded to 16.16. Without repeat the coordinates are held to
// [0, maxU] x [0, maxV]; with repeat only their fractional part counts, scaled by the
// bitmap's width and height.
//
// texelsStayInside: every index is clamped or wrapped into [0, width) x [0, height)
// before a read, both neighbours of a bilinear read included, and a run ends early
// rather than read at or past `end`. A quotient that is not finite (w of 0) reads as 0.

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
    // The same for a bitmap read texel by texel through `read` (a palette or a frame
    // source), point-sampled.
    using TexelReader = RGBI (*)(void* source, int32_t column, int32_t row);
    static int32_t sampleTexels(PerspectiveSampler& state, void* source, TexelReader read, int32_t width,
                                int32_t height, int32_t count, RGBI* run, bool repeat);
};

}  // namespace render
