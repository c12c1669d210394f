#pragma once
// How script values become filter parameters, for both script generations: blur amounts
// held to 0..255 (NaN kept, it blurs nothing), a quality held to 0..15, the 8.8 strength
// held to 0..65280, and alphas of 0..1 as the high byte of a colour word whose low 24
// bits are the RGB colour.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace render {

inline double clampFilterBlur(double value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

inline int32_t clampFilterQuality(int32_t value) {
    return std::clamp(value, 0, 15);
}

// The number times 256 truncated toward zero; below 0 and NaN give 0.
inline int32_t filterStrengthOf(double value) {
    const double scaled = value * 256;
    if (!(scaled > 0)) return 0;
    return scaled >= 65280 ? 65280 : int32_t(scaled);
}

// Below 0 (or NaN) is 0, above 1 is 255, else the value times 255 truncated.
inline uint32_t filterAlphaByteOf(double value) {
    if (!(value >= 0)) return 0;
    return uint32_t(std::min(value, 1.0) * 255);
}

// A colour word's low 24 bits replaced, its alpha byte kept; and its alpha byte replaced.
inline void setFilterColorBits(uint32_t& color, uint32_t value) {
    color = (color & 0xFF000000u) | (value & 0xFFFFFF);
}
inline void setFilterAlphaByte(uint32_t& color, double value) {
    color = (color & 0xFFFFFF) | filterAlphaByteOf(value) << 24;
}

// A double as a float: NaN stays NaN, values past the float range become infinities.
inline float narrowFilterFloat(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return float(value);
}

}  // namespace render
