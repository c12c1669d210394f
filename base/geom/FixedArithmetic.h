#pragma once
// 16.16 fixed point: the one value of 1.0, the conversions between integers and 16.16,
// and the products and the quotient every user of the format shares.
//
// Geometry (matrices, points, curves) multiplies with `fixedProduct` and divides with
// `fixedQuotient`; hit tests, bounds and dirty rectangles compare results of these
// operations for equality, so every caller must round exactly the same way. The font
// scaler multiplies with `fixedProductSaturated`, which rounds as `fixedProduct` does
// but saturates where `fixedProduct` keeps the low 32 bits: the two agree on every
// product that fits 32 bits and on nothing else. The rasterizer steps 64-bit 16.16
// positions made by `toFixed` and read back by `roundFixed`.

#include <algorithm>
#include <cstdint>

namespace Zunder {

inline constexpr int kFixedShift = 16;
inline constexpr int32_t kFixedOne = int32_t(1) << kFixedShift;
inline constexpr int32_t kFixedHalf = kFixedOne >> 1;

// The value of one 16.16 unit as a float.
inline constexpr float kFixedScale = 1.0f / 65536.0f;

// An integer as a 16.16 value 64 bits wide, so that no 32-bit integer overflows.
inline constexpr int64_t toFixed(int64_t whole) {
    return whole << kFixedShift;
}
// A 64-bit 16.16 value rounded to the nearest integer, halves upward (towards +inf).
inline constexpr int32_t roundFixed(int64_t value) {
    return int32_t((value + kFixedHalf) >> kFixedShift);
}

// f · v for a 16.16 f and an integer or 16.16 v: rounds half up and keeps the low 32
// bits of the result without saturating.
inline int32_t fixedProduct(int32_t f, int32_t v) {
    return int32_t(uint32_t(uint64_t((int64_t(f) * v + 0x8000) >> 16)));
}

// a · b for 16.16 values, (a × b + 0x8000) >> 16 as `fixedProduct` rounds, saturated to
// INT32_MAX and INT32_MIN where the result does not fit.
inline int32_t fixedProductSaturated(int32_t a, int32_t b) {
    constexpr int64_t kBound = int64_t{1} << 47;
    const int64_t p = int64_t{a} * b;
    if (p >= kBound) return INT32_MAX;
    if (p < -(kBound - 1)) return INT32_MIN;
    return int32_t((p + 0x8000) >> 16);
}

// n / d as 16.16. The quotient is taken with one extra bit and that bit is added away
// from zero after an arithmetic (flooring) shift, so a negative odd intermediate ends
// one unit further from zero than rounding half away from zero would. A zero divisor
// saturates towards the sign of n.
inline int32_t fixedQuotient(int32_t n, int32_t d) {
    if (d == 0) return n < 0 ? INT32_MIN : INT32_MAX;
    const int64_t q = (int64_t(n) * (int64_t(1) << 17)) / d;
    const int64_t r = std::clamp<int64_t>(q >> 1, INT32_MIN, INT32_MAX);
    return int32_t(r >= 0 ? r + (q & 1) : r - (q & 1));
}

}  // namespace Zunder
