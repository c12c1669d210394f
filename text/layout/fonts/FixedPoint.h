#pragma once
// Fixed-point arithmetic of the font library. Values are signed 32-bit: 16.16 (`Fixed`,
// 1.0 = 0x10000) for coordinates and metrics, 2.30 (`Frac`, 1.0 = 0x40000000) for unit
// factors, 26.6 inside the TrueType engine, and the text engine's unit with 2048 to 1.0.
// Every product and quotient goes through 64 bits and saturates to 0x7FFFFFFF and
// 0x80000000 instead of wrapping; there is no floating point.

#include <cstddef>
#include <cstdint>

#include "base/geom/FixedArithmetic.h"

namespace coreplayer {

using Fixed = int32_t;
using Frac = int32_t;

// 1.0 in 16.16, and the saturating 16.16 product: (a × b + 0x8000) >> 16.
using Zunder::fixedProductSaturated;
using Zunder::kFixedOne;
constexpr Frac kFracOne = 0x40000000;

// a + b and a − b, saturated.
inline int32_t addSaturated(int32_t a, int32_t b) {
    int32_t sum;
    // An overflowing sum has b's sign.
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT32_MIN : INT32_MAX;
    return sum;
}
inline int32_t subSaturated(int32_t a, int32_t b) {
    return addSaturated(a, b == INT32_MIN ? INT32_MAX : -b);
}
// v × 2^shift, saturated (26.6 to 16.16 is a shift of 10).
inline int32_t shiftUpSaturated(int32_t v, int shift) {
    int64_t wide = int64_t{v} * (int64_t{1} << shift);
    return wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide);
}

// (a × b + 1024) >> 11, saturated.
inline int32_t mul2048(int32_t a, int32_t b) {
    constexpr int64_t kBound = int64_t{1} << 42;
    const int64_t p = int64_t{a} * b;
    if (p >= kBound) return INT32_MAX;
    if (p < -(kBound - 1)) return INT32_MIN;
    return static_cast<int32_t>((p + 1024) >> 11);
}
// (a << 16) / b rounded to nearest, exact halves toward +∞; b = 0 saturates by a's sign.
int32_t fixDiv16(int32_t a, int32_t b);
// (a << 11) / b, rounded as `fixDiv16`.
int32_t div2048(int32_t a, int32_t b);
// a × b / c in 64 bits, rounded as `fixDiv16`; c = 0 saturates by the sign of a × b.
int32_t fixMulDiv(int32_t a, int32_t b, int32_t c);

// (a × b + 0x20000000) >> 30: a 2.30 product, or 2.30 × 16.16 → 16.16.
int32_t fracMul(int32_t a, int32_t b);
// (a << 30) / b rounded to nearest (2.30 result).
int32_t fracDiv(int32_t a, int32_t b);
// The rounded square root of a non-negative 2.30 value as 2.30; negative gives 0x80000000.
int32_t fracSqrt(int32_t a);
// A 64-bit numerator over a 32-bit divisor, rounded half away from zero; numerators of
// magnitude 2^62 or more saturate.
int32_t wideDivRound(int64_t numerator, int32_t divisor);
// The rounded square root of a non-negative 64-bit value (16.16 for a sum of squares of
// 16.16 values); saturates to 0x7FFFFFFF.
int32_t wideSqrt(int64_t value);

// Round a sample coordinate down or up to a multiple of 3 (the LCD sample groups).
int32_t roundDownToThird(int32_t value);
int32_t roundUpToThird(int32_t value);

// accumulator += (y1 − y0) × x0 − (x1 − x0) × y0: twice the signed area a segment sweeps.
void signedAreaAdd(int64_t& accumulator, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// A box of 16.16 values; empty is min = 0x7FFFFFFF and max = 0x80000000.
struct FontBox {
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    bool isEmpty() const { return xMin > xMax || yMin > yMax; }
};
void boxInclude(FontBox& box, int32_t x, int32_t y);

// Packs 8-bit coverage rows into 1-bit rows, most significant bit first and each row
// padded to whole bytes; a bit is set where the coverage is at least `threshold`. The
// rows may overlap in place: `out` may equal `coverage`.
void coverageToMono(const uint8_t* coverage, int32_t width, int32_t height, uint8_t* out, uint32_t threshold);

}  // namespace coreplayer
