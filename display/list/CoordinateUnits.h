#pragma once
// Movie coordinates are integer twips: the frame rectangle, and the positions, bounds,
// line widths and matrix translations of the movie's display objects. Scripts, the
// stage's size and device rectangles count pixels; a pixel is kTwipsPerPixel twips.

#include <cstdint>

namespace coreplayer {

inline constexpr int32_t kTwipsPerPixel = 20;

}  // namespace coreplayer
