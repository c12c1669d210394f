/*
 * Fills a run of pixels with gradient colours. A span maps its first pixel through the inverse
 * matrix once, then walks along the row by a constant step, turns the position into a ramp index
 * or fraction, folds it and looks the colour up. The integer spans read a ramp of packed words,
 * while the float spans blend between neighbouring float entries and dither the result. The radial
 * span alone carries its radius over from pixel to pixel; the others work a position out afresh
 * and fold it by the fill's spread.
 */
#include "render/soft/fills/GradientSpans.h"

#include <algorithm>
#include <cmath>

#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

using Zunder::MATRIX;
using Zunder::SPOINT;

// Holds 0/64 to 63/64 once each. As the largest stays below 1, dithering lifts a floored channel
// by at most one level, and a channel of exactly 255 remains 255.
const float Bayer8[8][8] = {
    {0 / 64.f, 32 / 64.f, 8 / 64.f, 40 / 64.f, 2 / 64.f, 34 / 64.f, 10 / 64.f, 42 / 64.f},
    {48 / 64.f, 16 / 64.f, 56 / 64.f, 24 / 64.f, 50 / 64.f, 18 / 64.f, 58 / 64.f, 26 / 64.f},
    {12 / 64.f, 44 / 64.f, 4 / 64.f, 36 / 64.f, 14 / 64.f, 46 / 64.f, 6 / 64.f, 38 / 64.f},
    {60 / 64.f, 28 / 64.f, 52 / 64.f, 20 / 64.f, 62 / 64.f, 30 / 64.f, 54 / 64.f, 22 / 64.f},
    {3 / 64.f, 35 / 64.f, 11 / 64.f, 43 / 64.f, 1 / 64.f, 33 / 64.f, 9 / 64.f, 41 / 64.f},
    {51 / 64.f, 19 / 64.f, 59 / 64.f, 27 / 64.f, 49 / 64.f, 17 / 64.f, 57 / 64.f, 25 / 64.f},
    {15 / 64.f, 47 / 64.f, 7 / 64.f, 39 / 64.f, 13 / 64.f, 45 / 64.f, 5 / 64.f, 37 / 64.f},
    {63 / 64.f, 31 / 64.f, 55 / 64.f, 23 / 64.f, 61 / 64.f, 29 / 64.f, 53 / 64.f, 21 / 64.f},
};

namespace {

// Where a span starts in the gradient square and how far one pixel to the right moves
// it, both at the scale of 256 per gradient unit. The integer spans step by the
// matrix's x column shifted right by 8, the float spans by its exact value.
struct GradientStart {
    // 64 bits wide, so that stepping far outside the gradient square does not wrap.
    int64_t gx, gy;
    int64_t stepX, stepY;
    double exactStepX, exactStepY;
};

// The pixel goes in multiplied by 256, so the matrix's x column has to be scaled alike to give the
// step for one pixel.
GradientStart startOf(const GradientFillData& gradient, int32_t x0, int32_t row) {
    const MATRIX& inverse = gradient.inverse;
    SPOINT start;
    // The shifts are made on unsigned values because a span may start at a negative x or row.
    inverse.transformPoint(SPOINT{int32_t(uint32_t(x0) << 8), int32_t(uint32_t(row) << 8)}, start);
    GradientStart walk{start.x, start.y, 0, 0, 0, 0};
    if (inverse.isFloat()) {
        walk.exactStepX = double(inverse._fp.a) * 256.0;
        walk.exactStepY = double(inverse._fp.b) * 256.0;
        walk.stepX = std::lrint(walk.exactStepX);
        walk.stepY = std::lrint(walk.exactStepY);
    } else {
        // Fixed coefficients are 16.16, so the scale of 256 becomes a division by 256. A
        // coefficient of 65664 steps by 256 here and by 256.5 in the exact fields, a difference
        // that grows along the run.
        walk.stepX = inverse._fixed.a >> 8;
        walk.stepY = inverse._fixed.b >> 8;
        walk.exactStepX = inverse._fixed.a / 256.0;
        walk.exactStepY = inverse._fixed.b / 256.0;
    }
    return walk;
}

int32_t rowOf(const RColor& fill) {
    return fill.context ? fill.context->pixelRow : 0;
}

// No bounds check is made. Padding can yield index 256, so the ramp needs 257 entries.
RGBI rampPixel(const uint32_t* ramp, int32_t index) {
    return RGBI::fromWord(ramp[index]);
}

// The focal position of a point of the gradient square (at the scale of 2^22 per
// radius): the ramp fraction t where the ray from the focus through the point meets
// the circle, t = f·px / (1 - f²) + sqrt((px² + py²) / (1 - f²) + (f·px / (1 - f²))²),
// with px measured from the focus.
double focalPosition(double f, double px, double py) {
    // With f = 0 this reduces to the plain distance from the centre. For f = 0.5 and the centre
    // itself, px is -0.5, k is 4/3 and g is -1/3, giving 2/3 - 1/3 = 1/3: the centre lies 0.5
    // along a ray of length 1.5.
    const double k = 1.0 / (1.0 - f * f);
    const double g = f * px * k;
    return std::sqrt((px * px + py * py) * k + g * g) + g;
}

// Very distant points would not fit the integer index; they all lie past either end.
int64_t roundedRampIndex(double t) {
    // The clamp comes before the rounding so that the result fits a 32-bit long as well.
    return std::lrint(std::clamp(t * 256.0, -1.0e9, 1.0e9));
}

}  // namespace

// An index of 300 becomes 256 when padded, 44 when repeated and 211 when reflected (300 ^ 255 is
// 467, whose low byte is 211). Negative indices work through their two's complement bits: -1
// reflects to 0 and repeats to 255.
int32_t spreadRampIndex(uint8_t spread, int64_t t) {
    switch (spread) {
        case kSpreadReflect:
            if (t & 0x100) t ^= 255;
            return int32_t(t & 255);
        case kSpreadRepeat:
            return int32_t(t & 255);
        default:
            return int32_t(std::clamp<int64_t>(t, 0, 256));
    }
}

double gradientSpread(uint8_t spread, double t) {
    switch (spread) {
        case kSpreadReflect: {
            // Reflection is symmetric about 0, so the sign can be dropped: -0.25 and 0.25 both
            // give 0.25. Odd whole parts run backwards, which turns 1.25 into 0.75.
            const double magnitude = std::fabs(t);
            const double whole = std::floor(magnitude);
            const double fraction = magnitude - whole;
            return std::fmod(whole, 2.0) != 0 ? 1.0 - fraction : fraction;
        }
        case kSpreadRepeat:
            return t - std::floor(t);
        default:
            return std::clamp(t, 0.0, 1.0);
    }
}

// The limit keeps 1 - f² at about 0.046 or more, so the division in focalPosition never meets
// zero.
double focalFraction(int16_t focalPoint) {
    return std::clamp<int>(focalPoint, -250, 250) / 256.0;
}

void linearGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run) {
    const GradientFillData& gradient = *fill.gradientData();
    if (!gradient.ramp) return;
    const uint8_t spread = spreadOf(gradient);
    GradientStart walk = startOf(gradient, x0, rowOf(fill));
    const int32_t count = x1 - x0;
    // Without a horizontal step the index is the same for the whole run, and one lookup serves it.
    if (walk.stepX == 0) {
        const RGBI colour = rampPixel(gradient.ramp, spreadRampIndex(spread, (walk.gx >> 15) + 128));
        std::fill(run, run + count, colour);
        return;
    }
    // The square's -2^22..2^22 shifted right by 15 is -128..128, and adding 128 makes it the
    // ramp's 0..256.
    for (int32_t i = 0; i < count; ++i, walk.gx += walk.stepX)
        run[i] = rampPixel(gradient.ramp, spreadRampIndex(spread, (walk.gx >> 15) + 128));
}

// The radius moves by whole steps from the last pixel's towards the integer square
// root of the new squared distance, so no square root is taken per pixel. Distances
// past the circle stop at 255, the last colour.
void radialGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run) {
    const GradientFillData& gradient = *fill.gradientData();
    if (!gradient.ramp) return;
    GradientStart walk = startOf(gradient, x0, rowOf(fill));
    const int64_t startX = std::clamp<int64_t>(walk.gx, INT32_MIN / 2, INT32_MAX / 2);
    const int64_t startY = std::clamp<int64_t>(walk.gy, INT32_MIN / 2, INT32_MAX / 2);
    // A radius of 2^22 shifted right by 14 is 256, the ramp's length. The spread is not consulted
    // here; positions beyond the circle are padded.
    int64_t r = std::min<int64_t>(SPOINT{int32_t(startX), int32_t(startY)}.length() >> 14, 256);
    const int32_t count = x1 - x0;
    for (int32_t i = 0; i < count; ++i) {
        // r already belongs to this pixel, so it is drawn before the walk advances and r is
        // adjusted for the next one.
        run[i] = rampPixel(gradient.ramp, int32_t(std::clamp<int64_t>(r, 0, 256)));
        walk.gx += walk.stepX;
        walk.gy += walk.stepY;
        const int64_t qx = walk.gx >> 14, qy = walk.gy >> 14;
        // The first loop climbs to or past the root and the second drops back to its floor: from r
        // = 10 with d = 130, r rises to 12 and settles at 11. The cap bounds the climb, since 256
        // squared exceeds 65535.
        const int64_t d = std::min<int64_t>(qx * qx + qy * qy, 65535);
        while (r * r < d) ++r;
        while (d < r * r) --r;
    }
}

void focalGradientSpan(const RColor& fill, int32_t x0, int32_t x1, RGBI* run) {
    const GradientFillData& gradient = *fill.gradientData();
    if (!gradient.ramp) return;
    const uint8_t spread = spreadOf(gradient);
    const double f = focalFraction(gradient.focalPoint);
    const GradientStart walk = startOf(gradient, x0, rowOf(fill));
    constexpr double kUnit = 1.0 / 4194304.0;  // 2^-22
    // Subtracting f moves the origin to the focus, as focalPosition expects.
    const double px0 = double(walk.gx) * kUnit - f, py0 = double(walk.gy) * kUnit;
    const double stepX = walk.exactStepX * kUnit, stepY = walk.exactStepY * kUnit;
    const int32_t count = x1 - x0;
    for (int32_t i = 0; i < count; ++i) {
        // Multiplying the exact step by i, instead of adding it up, keeps rounding errors from
        // accumulating along the run.
        const double t = focalPosition(f, px0 + stepX * i, py0 + stepY * i);
        run[i] = rampPixel(gradient.ramp, spreadRampIndex(spread, roundedRampIndex(t)));
    }
}

RGBI floatRampPixel(const float* floatRamp, double t, int32_t x, int32_t row) {
    // Position 1 stays just under 256, so index 255 is used with almost full weight on entry 256.
    // The float ramp therefore needs 257 entries of four floats.
    const double s = t >= 1.0 ? 255.99997 : 256.0 * t;
    const int index = std::clamp(int(std::floor(s)), 0, 255);
    const double weight = s - index;
    const double dither = Bayer8[row & 7][x & 7];
    const float* low = floatRamp + index * 4;
    const float* high = low + 4;
    auto channel = [&](int c) {
        // The threshold decides which way a fraction goes: 10.5 gives 10 with a dither of 0.25 and
        // 11 with 0.5.
        return uint16_t(int(std::floor(low[c] + (high[c] - low[c]) * weight + dither)) & 255);
    };
    // The ramp stores red, green, blue, alpha, while RGBI lists blue first.
    return RGBI{channel(2), channel(1), channel(0), channel(3)};
}

void linearGradientSpanFloat(const RColor& fill, int32_t x0, int32_t x1, RGBI* run) {
    const GradientFillData& gradient = *fill.gradientData();
    if (!gradient.floatRamp) return;
    const uint8_t spread = spreadOf(gradient);
    const int32_t row = rowOf(fill);
    const GradientStart walk = startOf(gradient, x0, row);
    constexpr double kUnit = 1.0 / 8388608.0;  // 2^-23
    for (int32_t i = 0; i < x1 - x0; ++i) {
        // The square is 2^23 wide, so -2^22 maps to 0, the centre to 0.5 and 2^22 to 1.
        const double t = (double(walk.gx) + walk.exactStepX * i) * kUnit + 0.5;
        // The dither uses the device pixel x0 + i, not i, so the pattern lines up between
        // neighbouring spans.
        run[i] = floatRampPixel(gradient.floatRamp, gradientSpread(spread, t), x0 + i, row);
    }
}

void focalGradientSpanFloat(const RColor& fill, int32_t x0, int32_t x1, RGBI* run) {
    const GradientFillData& gradient = *fill.gradientData();
    if (!gradient.floatRamp) return;
    const uint8_t spread = spreadOf(gradient);
    const double f = gradient.type == GradientFillData::kFocal ? focalFraction(gradient.focalPoint) : 0.0;
    const int32_t row = rowOf(fill);
    const GradientStart walk = startOf(gradient, x0, row);
    constexpr double kUnit = 1.0 / 4194304.0;  // 2^-22
    const double px0 = double(walk.gx) * kUnit - f, py0 = double(walk.gy) * kUnit;
    const double stepX = walk.exactStepX * kUnit, stepY = walk.exactStepY * kUnit;
    for (int32_t i = 0; i < x1 - x0; ++i) {
        const double t = focalPosition(f, px0 + stepX * i, py0 + stepY * i);
        run[i] = floatRampPixel(gradient.floatRamp, gradientSpread(spread, t), x0 + i, row);
    }
}

}  // namespace render
