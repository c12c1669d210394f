#pragma once
// The rasterizer's two number formats: sub-pixel units for coordinates, and 16.16 fixed
// point for the positions of edges between sub-rows.
//
// Sub-pixel units. The stage matrix maps a shape's twips (1/20 pixel) to target pixels
// times the anti-aliasing scale s (a context's `aaScale`: 1, 2, 4, 8 or 16) and rounds
// the result to an integer the way MATRIX rounds, so one unit is 1/s pixel on each
// axis and a row of units is a sub-row. A unit coordinate v lies in pixel
// v >> subPixelShift(s), rounded down below 0 too, at sub-pixel column v & (s - 1);
// pixel p spans units [p·s, p·s + s). A pixel's coverage counts the sub-samples a
// shape covers, s columns on each of s sub-rows, so it is 0 to fullCoverage(s) = s².
// Each lane of a sub-sample is at most kMaxSampleValue, so the lane sums of one pixel
// stay below 2^16 even at scale 16 (255 × 256): that is what lets RGBI hold them.
//
// 16.16 fixed point. The edges of content up to SWF 12 are stepped in fixed point: a
// position is a 16.16 number of sub-pixel units (kFixedOne is one unit), 64 bits wide
// so that stepping keeps the whole fraction, and the x an edge has on a sub-row is its
// position rounded to the nearest unit, halves upward (towards +inf):
// (v + kFixedHalf) >> kFixedShift. A curve's forward differences carry
// kCurveFractionBits fraction bits and lose kCurveToFixedShift of them as they are
// added to a 16.16 position. The edges of later content are stepped in float and round
// to the nearest unit as lrintf does, halves to even (roundFloat).

#include <cmath>
#include <cstdint>

#include "base/geom/FixedArithmetic.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace render {

using Zunder::kFixedHalf;
using Zunder::kFixedOne;
using Zunder::kFixedShift;
using Zunder::roundFixed;
using Zunder::toFixed;

// lrintf in the current rounding mode, truncated to 32 bits; on x86-64 the conversion
// lrintf itself makes, without the call.
inline int32_t roundFloat(float value) {
#if defined(__x86_64__)
    return int32_t(_mm_cvtss_si64(_mm_set_ss(value)));
#else
    return int32_t(lrintf(value));
#endif
}

// std::lround, halves away from zero, without the call: below 2^52 in magnitude the
// truncated value and the exact remainder decide; larger, infinite and NaN values go to
// std::lround itself.
inline long roundHalfAway(double value) {
    if (!(std::fabs(value) < 4503599627370496.0)) return std::lround(value);
    const long whole = long(value);
    const double rest = value - double(whole);
    return whole + (rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0);
}

inline constexpr int kCurveFractionBits = 24;
inline constexpr int64_t kCurveOne = int64_t(1) << kCurveFractionBits;
inline constexpr int64_t kCurveHalf = kCurveOne >> 1;
inline constexpr int kCurveToFixedShift = kCurveFractionBits - kFixedShift;

inline constexpr int32_t kMaxAntialiasScale = 16;
inline constexpr uint32_t kMaxSampleValue = 255;

// log2 of an anti-aliasing scale; 0 for a value that is not one.
inline constexpr int subPixelShift(int32_t aaScale) {
    switch (aaScale) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        case 16:
            return 4;
        default:
            return 0;
    }
}

inline constexpr bool isAntialiasScale(int32_t value) {
    return value == 1 || subPixelShift(value) > 0;
}

inline constexpr int32_t fullCoverage(int32_t aaScale) {
    return aaScale * aaScale;
}

static_assert(kMaxSampleValue * fullCoverage(kMaxAntialiasScale) <= UINT16_MAX);

}  // namespace render
