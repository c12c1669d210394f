/*
 * Adds a repeating 4×4 pattern to RGBA bytes in place, alpha included.
 */
#include "render/gpu/draw/OrderedDither.h"

namespace render {

const uint8_t kDitherMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

void ditherRgba(uint8_t* pixels, int32_t x, int32_t y, uint32_t count) {
    // The unsigned cast keeps negative rows in the pattern: y = -1 uses row 3.
    const uint8_t* matrixRow = kDitherMatrix + (uint32_t(y) % 4) * 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t d = matrixRow[(uint32_t(x) + i) % 4];
        for (int channel = 0; channel < 4; ++channel) {
            uint8_t& byte = pixels[i * 4 + channel];
            byte = byte > 255 - d ? 255 : uint8_t(byte + d);
        }
    }
}

}  // namespace render
