/*
 * Picks a header test by codec; an id without one counts as independent, whatever its length.
 */
#include "render/gpu/context/IndependentFrame.h"

namespace render {

bool isIndependentFrame(uint32_t codecId, const uint8_t* data, size_t length) {
    switch (codecId) {
        case kCodecKeyFlagged:
            return length >= 1 && (data[0] & 0x80) == 0;
        case kCodecH263: {
            if (length < 5) return false;
            uint32_t selector = data[3] >> 5;
            // Selector 1 tests bytes 5 and 6, so that frame needs at least 7 bytes.
            size_t position = selector == 0 ? 3 : selector == 1 ? 5 : 1;
            if (position + 1 >= length) return false;
            return data[position] == 0 && data[position + 1] < 32;
        }
        default:
            return true;
    }
}

}  // namespace render
