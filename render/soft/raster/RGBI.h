#pragma once
// The rasterizer's working pixel: four 16-bit lanes in the order blue, green, red,
// alpha, premultiplied, each 0..255 in a finished pixel (the high byte of every lane
// is 0). While a pixel is being anti-aliased the lanes hold sums of sub-samples, up
// to 255 x 256. Fills produce runs (contiguous arrays) of it and targets consume them.

#include <bit>
#include <cstdint>
#include <cstring>

namespace render {

struct RGBI {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;

    // A 32-bit 0xAARRGGBB word as lanes.
    static RGBI fromWord(uint32_t p) {
        return {uint16_t(p & 255), uint16_t((p >> 8) & 255), uint16_t((p >> 16) & 255), uint16_t(p >> 24)};
    }
    uint32_t toWord() const {
        return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
    }
    bool operator==(const RGBI&) const = default;
};

static_assert(sizeof(RGBI) == 8);

// The four lanes 16 bits apart in one word, blue lowest: on a little-endian machine the
// pixel's own bytes.
inline uint64_t packedLanes(RGBI value) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t packed;
        std::memcpy(&packed, &value, sizeof packed);
        return packed;
    } else {
        return uint64_t(value.blue) | uint64_t(value.green) << 16 | uint64_t(value.red) << 32 |
               uint64_t(value.alpha) << 48;
    }
}

}  // namespace render
