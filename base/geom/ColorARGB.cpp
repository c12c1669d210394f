/*
 * Scales and unpremultiplies packed colours channel by channel in integer arithmetic, and converts
 * degrees to radians.
 */
#include "base/geom/ColorARGB.h"

#include <cmath>
#include <numbers>

namespace Zunder {

uint32_t scaleColorARGB(uint32_t colour, uint32_t factor) {
    const uint32_t f = factor & 255;
    if (f == 0) return 0;
    if (f == 255) return colour;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t v = ((colour >> shift) & 255) * f;
        // Divides by 255 without a division: channel 200 with factor 128 gives v = 25600 and a
        // result of 100.
        result |= ((v + ((v + 127) >> 8) + 128) >> 8) << shift;
    }
    return result;
}

uint32_t unpremultiplyARGB(uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    if (colour == 0 || alpha == 255) return colour;
    // An 8.8 reciprocal of alpha: alpha 128 gives 510, which takes channel 64 to 127. Zero alpha
    // avoids the division.
    const uint32_t t = alpha == 0 ? 0 : 65280 / alpha;
    uint32_t result = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) result |= (((colour >> shift) & 255) * t + 127) >> 8 << shift;
    return result;
}

double degreesToRadians(double degrees) {
    return std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
}

}  // namespace Zunder
