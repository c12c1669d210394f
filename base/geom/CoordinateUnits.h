#pragma once
// Movie coordinates are integer twips: the frame rectangle, and the positions, bounds,
// line widths and matrix translations of the movie's display objects. Scripts, the
// stage's size and device rectangles count pixels; a pixel is kTwipsPerPixel twips.
//
// Each conversion keeps its callers' arithmetic. `twipsToPixels` and `pixelsToTwips`
// divide and multiply in double. The whole-pixel ones stay in the integer width of the
// argument (32 or 64 bits): `twipsToWholePixels` truncates toward zero, as integer
// division does, and `wholePixelsToTwips` does not check for overflow, which
// `wholePixelsToTwipsSaturated` avoids by multiplying in 64 bits and saturating to 32.
// Single-precision code scales by float(kTwipsPerPixel) or kPixelsPerTwipFloat.

#include <algorithm>
#include <cstdint>

namespace coreplayer {

inline constexpr int32_t kTwipsPerPixel = 20;
// 1 / kTwipsPerPixel as a factor: the nearest double to 0.05 and the nearest float.
inline constexpr double kPixelsPerTwip = 1.0 / kTwipsPerPixel;
inline constexpr float kPixelsPerTwipFloat = 1.0f / kTwipsPerPixel;
static_assert(kPixelsPerTwip == 0.05 && kPixelsPerTwipFloat == 0.05f);

inline constexpr double twipsToPixels(double twips) {
    return twips / kTwipsPerPixel;
}
inline constexpr double pixelsToTwips(double pixels) {
    return pixels * kTwipsPerPixel;
}

inline constexpr int32_t twipsToWholePixels(int32_t twips) {
    return twips / kTwipsPerPixel;
}
inline constexpr int64_t twipsToWholePixels(int64_t twips) {
    return twips / kTwipsPerPixel;
}
inline constexpr int32_t wholePixelsToTwips(int32_t pixels) {
    return pixels * kTwipsPerPixel;
}
inline constexpr int64_t wholePixelsToTwips(int64_t pixels) {
    return pixels * kTwipsPerPixel;
}
inline constexpr int32_t wholePixelsToTwipsSaturated(int32_t pixels) {
    return int32_t(std::clamp<int64_t>(int64_t(pixels) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

}  // namespace coreplayer
