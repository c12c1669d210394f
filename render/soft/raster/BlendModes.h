#pragma once
// The blend modes on RGBI runs. Lanes are premultiplied 0..255; s and d are a source
// and a destination lane, sa and da their alphas. R1(v) = (v + (v >> 8) + 1) >> 8 is the
// rounded division by 255.

#include <cstdint>

#include "render/soft/raster/RGBI.h"

namespace render {

// Source-over of one premultiplied pixel onto another, each lane kept to 8 bits.
inline RGBI compositeOver(RGBI top, RGBI below) {
    const uint32_t keep = 256u - top.alpha;
    return RGBI{uint16_t((top.blue + ((keep * below.blue) >> 8)) & 0xFF),
                uint16_t((top.green + ((keep * below.green) >> 8)) & 0xFF),
                uint16_t((top.red + ((keep * below.red) >> 8)) & 0xFF),
                uint16_t((top.alpha + ((keep * below.alpha) >> 8)) & 0xFF)};
}

// Blends `count` source pixels (or the first one repeated when `srcIsConstant`) onto
// `dst` with a blend mode code; codes outside 3..15 are source-over. Code 15 runs
// `shader`, a ShaderInterpreter of the calling rendering thread, with the destination
// as its output and first input and the source as its second; without one it is
// source-over too.
void blendRun(const RGBI* src, RGBI* dst, int count, uint8_t mode, bool srcIsConstant, void* shader);
// Source-over of one pixel onto every pixel of `dst`.
void blendConstantOver(RGBI pixel, RGBI* dst, int count);

}  // namespace render
