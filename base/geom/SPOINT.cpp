/*
 * Measures and builds twip vectors, mostly in fixed point. Both length estimates reduce the
 * components to magnitudes first; the finer one scales the larger magnitude by a factor
 * interpolated from a table built on first use. Rescaling to a given length works in float
 * instead.
 */
#include "base/geom/SPOINT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/geom/FixedArithmetic.h"
#include "base/math/FixedPointMath.h"

namespace Zunder {

namespace {

// sqrt(1 + (i/64)²) · 2^20 for i = 0..64; the last entry repeats so that a ratio of
// exactly 1 interpolates inside the table.
const std::array<int32_t, 66>& lengthFactors() {
    static const std::array<int32_t, 66> table = [] {
        std::array<int32_t, 66> t{};
        for (int i = 0; i <= 64; ++i)
            t[i] = int32_t(std::lround(std::sqrt(1.0 + (i / 64.0) * (i / 64.0)) * 1048576.0));
        t[65] = t[64];
        return t;
    }();
    return table;
}

// INT32_MIN has no positive counterpart in 32 bits, so it saturates to INT32_MAX instead of
// overflowing in abs.
int32_t magnitude(int32_t v) {
    return v == INT32_MIN ? INT32_MAX : std::abs(v);
}

}  // namespace

int32_t SPOINT::fastLength() const {
    const int32_t ax = magnitude(x), ay = magnitude(y);
    return int32_t(uint32_t(ax) + uint32_t(ay) - uint32_t(std::min(ax, ay) >> 1));
}

int32_t SPOINT::length() const {
    const int32_t ax = magnitude(x), ay = magnitude(y);
    const int32_t big = std::max(ax, ay), small = std::min(ax, ay);
    if (big == 0) return 0;
    const int32_t ratio = small == 0 ? 0 : fixedQuotient(small, big);
    // The 16.16 ratio splits into a table index from 0 to 64 and ten fraction bits. For (3000,
    // 4000) it is 49152, giving entry 48 and fraction 0; the factor becomes 81920, which is 1.25
    // in 16.16, and the length 5000.
    const int32_t i = ratio >> 10, f = ratio & 0x3FF;
    const auto& t = lengthFactors();
    const int32_t factor = (t[i + 1] * f + t[i] * (1024 - f)) >> 14;
    return int32_t((int64_t(factor) * big + 0x8000) >> 16);
}

int32_t SPOINT::distance(SPOINT p, SPOINT q) {
    return SPOINT{int32_t(uint32_t(p.x) - uint32_t(q.x)), int32_t(uint32_t(p.y) - uint32_t(q.y))}.length();
}

int32_t SPOINT::angleTo(SPOINT p, SPOINT q) {
    return fixedAtan2(p.y - q.y, p.x - q.x, 16, 16);
}

void SPOINT::setPolar(int32_t radius, int32_t angle, SPOINT centre) {
    x = fixedProduct(fixedCos(angle, 16, 16), radius) + centre.x;
    y = fixedProduct(fixedSin(angle, 16, 16), radius) + centre.y;
}

void SPOINT::setLength(int32_t newLength) {
    const float fx = float(x), fy = float(y);
    const float len = sqrtf(fx * fx + fy * fy);
    if (!(len > 0.0f)) return;
    const float s = float(newLength) / len;
    x = int32_t(lrintf(fx * s));
    y = int32_t(lrintf(fy * s));
}

}  // namespace Zunder
