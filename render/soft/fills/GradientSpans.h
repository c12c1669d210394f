#pragma once
// The span generators of gradient fills. A gradient position is found by mapping the
// point (x << 8, row << 8) of a pixel through the fill's inverse matrix into the
// gradient square, which spans -2^22..2^22 on each axis at that scale; the row is the
// pixel row of the fill's context. Every generator writes x1 - x0 premultiplied RGBI
// pixels (at most one 256-pixel chunk) and writes nothing when the fill has no ramp.
//
// Spread (bits 2-3 of `spreadAndInterpolation`) folds a ramp index t: pad clamps it to
// 0..256, reflect takes t ^ 255 when bit 8 of t is set and then t & 255, repeat takes
// t & 255; the code 3 pads. Float ramps fold the position in [0, 1] the same way and
// add the 8 x 8 ordered dither to every channel before it is floored.

#include <cstdint>

#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RGBI.h"

namespace render {

enum GradientSpread : uint8_t { kSpreadPad = 0, kSpreadReflect = 1, kSpreadRepeat = 2 };

inline uint8_t spreadOf(const GradientFillData& gradient) {
    return (gradient.spreadAndInterpolation >> 2) & 3;
}

// The 8 x 8 ordered-dither matrix divided by 64, indexed [row & 7][x & 7].
extern const float Bayer8[8][8];

int32_t spreadRampIndex(uint8_t spread, int64_t t);
// A float position folded into [0, 1].
double gradientSpread(uint8_t spread, double t);
// The focal ratio as a fraction of the radius, clamped to -250/256..250/256.
double focalFraction(int16_t focalPoint);

void linearGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run);
void radialGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run);
void focalGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run);
void linearGradientSpanFloat(const RColor& fill, int32_t x0, int32_t x1, RGBI* run);
// Radial fills (type 18) take this span with a focal fraction of 0.
void focalGradientSpanFloat(const RColor& fill, int32_t x0, int32_t x1, RGBI* run);

// One pixel of the float ramp at a folded position in [0, 1], dithered for (x, row).
RGBI floatRampPixel(const float* floatRamp, double t, int32_t x, int32_t row);

}  // namespace render
