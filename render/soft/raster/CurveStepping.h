#pragma once
// A quadratic edge is stepped by forward differences: each step adds the first
// difference d1 to the point and the second difference d2 to d1. In fixed point the
// differences carry the curve fraction bits and are shifted to 16.16 as they are added
// (FixedPoint.h); in float they are added as they are. A sub-row's x is the x of the
// first step point at or below the sub-row, so stepping to a sub-row takes steps while
// steps remain and the point lies above it.

#include <cstdint>
#include <type_traits>

#include "render/soft/raster/FixedPoint.h"

namespace render {

// A first difference as the position step it makes.
inline int64_t curveStepToPosition(int64_t difference) {
    return difference >> kCurveToFixedShift;
}
inline float curveStepToPosition(float difference) {
    return difference;
}

// Steps a curve's forward differences while steps remain and the point lies above
// `target`. A sub-row takes one to three steps, mostly two, so while three remain they
// are taken without branches, each decided by the point's height alone: a step not taken
// changes nothing, and the condition stays false after it. A wrongly foreseen branch
// costs more than the steps a sub-row does not need.
template <typename T>
inline void stepCurveToRow(T (&pos)[2], T (&d1)[2], const T (&d2)[2], int32_t& stepsLeft, T target) {
    T x = pos[0], y = pos[1], dx = d1[0], dy = d1[1];
    int32_t left = stepsLeft;
    if (left >= 3) {
        if constexpr (std::is_integral_v<T>) {
            // The sign of the height still to go masks the step (all ones while the
            // point lies above the target), so the compiler cannot make it a branch.
            // Positions stay far inside 64 bits, so the difference cannot overflow.
            // The first differences are kept offset by 2^63 meanwhile: shifted right
            // without their sign they give the arithmetic shift plus 2^(63 - shift), one
            // instruction where a pair of 64-bit arithmetic shifts takes five in vector
            // registers. The offset wraps, and adding d2 keeps it.
            constexpr uint64_t kOffset = uint64_t(1) << 63;
            constexpr int64_t kShiftedOffset = int64_t(kOffset >> kCurveToFixedShift);
            uint64_t offsetDx = uint64_t(dx) ^ kOffset, offsetDy = uint64_t(dy) ^ kOffset;
            const uint64_t ddx = uint64_t(d2[0]), ddy = uint64_t(d2[1]);
            for (int step = 0; step < 3; ++step) {
                const int64_t mask = (y - target) >> 63;
                x += (int64_t(offsetDx >> kCurveToFixedShift) - kShiftedOffset) & mask;
                y += (int64_t(offsetDy >> kCurveToFixedShift) - kShiftedOffset) & mask;
                offsetDx += ddx & uint64_t(mask);
                offsetDy += ddy & uint64_t(mask);
                left += int32_t(mask);
            }
            dx = int64_t(offsetDx ^ kOffset);
            dy = int64_t(offsetDy ^ kOffset);
        } else {
            const T ddx = d2[0], ddy = d2[1];
            for (int step = 0; step < 3; ++step) {
                const bool taken = y < target;
                x = taken ? x + dx : x;
                y = taken ? y + dy : y;
                dx = taken ? dx + ddx : dx;
                dy = taken ? dy + ddy : dy;
                left -= int32_t(taken);
            }
        }
    }
    while (left > 0 && y < target) {
        x += curveStepToPosition(dx);
        y += curveStepToPosition(dy);
        dx += d2[0];
        dy += d2[1];
        --left;
    }
    pos[0] = x;
    pos[1] = y;
    d1[0] = dx;
    d1[1] = dy;
    stepsLeft = left;
}

}  // namespace render
