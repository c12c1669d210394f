#pragma once
// The ordered dither applied to 8-bit RGBA pixels before they are reduced to 4 bits per
// channel: each channel of the pixel at (x, y) gains the 4×4 matrix entry at
// (y mod 4, x mod 4), saturating at 255.

#include <cstdint>

namespace render {

extern const uint8_t kDitherMatrix[16];

// Dithers `count` pixels (4 bytes each, R, G, B, A) of row `y` from column `x` on.
void ditherRgba(uint8_t* pixels, int32_t x, int32_t y, uint32_t count);

}  // namespace render
