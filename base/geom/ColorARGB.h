#pragma once
// Colour helpers shared by the filters and the bitmap operations. Colours are 32-bit
// ARGB words with alpha in the top byte.

#include <cstdint>

namespace Zunder {

// Each of the four channels times (factor & 255) / 255, rounded. Premultiplies a colour
// when called with (colour | 0xFF000000) and the colour's own alpha.
uint32_t scaleColorARGB(uint32_t colour, uint32_t factor);

// Divides red, green and blue by alpha through 65280 / alpha. Channels must not exceed
// alpha (premultiplied input): the results are not clamped.
uint32_t unpremultiplyARGB(uint32_t colour);

// fmod(degrees, 360) in radians; the remainder keeps the sign of `degrees`.
double degreesToRadians(double degrees);

}  // namespace Zunder
