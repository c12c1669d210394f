#pragma once
// Truncation of a double toward zero into the 32-bit ranges that saturates at their
// limits, and the clamp of a double into the float range that a narrowing to float
// needs; NaN gives 0.

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Quenvar {

inline int32_t saturatingInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

inline uint32_t saturatingUint32(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= double(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(value);
}

// A double that narrows to a finite float: NaN gives 0, the rest clamps at FLT_MAX.
inline double saturatingFloatRange(double value) {
    if (std::isnan(value)) return 0;
    return std::fmin(std::fmax(value, -double(FLT_MAX)), double(FLT_MAX));
}

}  // namespace Quenvar
