#pragma once
// The rasterizer's working pixel: premultiplied blue, green, red and alpha, one 16-bit
// lane each. A finished pixel keeps every lane in 0..255; while a pixel is being
// anti-aliased its lanes hold sums of sub-samples.

#include <cstdint>

namespace coreplayer {

struct RGBI {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
};

static_assert(sizeof(RGBI) == 8);

// Source-over of one premultiplied pixel onto another, each lane kept to 8 bits.
inline RGBI compositeOver(RGBI top, RGBI below) {
    const uint32_t keep = 256u - top.alpha;
    return RGBI{uint16_t((top.blue + ((keep * below.blue) >> 8)) & 0xFF),
                uint16_t((top.green + ((keep * below.green) >> 8)) & 0xFF),
                uint16_t((top.red + ((keep * below.red) >> 8)) & 0xFF),
                uint16_t((top.alpha + ((keep * below.alpha) >> 8)) & 0xFF)};
}

}  // namespace coreplayer
