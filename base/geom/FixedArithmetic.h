#pragma once
// The one product and the one quotient of 16.16 fixed point that every geometry
// operation uses. Hit tests, bounds and dirty rectangles compare results of these
// operations for equality, so every caller must round exactly the same way.

#include <algorithm>
#include <cstdint>

namespace Zunder {

// The value of one 16.16 unit as a float.
inline constexpr float kFixedScale = 1.0f / 65536.0f;

// f · v for a 16.16 f and an integer or 16.16 v: rounds half up and keeps the low 32
// bits of the result without saturating.
inline int32_t fixedProduct(int32_t f, int32_t v) {
    return int32_t(uint32_t(uint64_t((int64_t(f) * v + 0x8000) >> 16)));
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
