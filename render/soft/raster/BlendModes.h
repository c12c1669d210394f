#pragma once
// The blend modes on RGBI runs. Lanes are premultiplied 0..255; s and d are a source
// and a destination lane, sa and da their alphas. R1(v) = (v + (v >> 8) + 1) >> 8 is the
// rounded division by 255.

#include <cstdint>

#include "soft/raster/RGBI.h"

namespace coreplayer {

// Blends `count` source pixels (or the first one repeated when `srcIsConstant`) onto
// `dst` with a blend mode code; codes outside 3..14 (and 15, shader, until shaders
// exist) are source-over.
void blendRun(const RGBI* src, RGBI* dst, int count, uint8_t mode, bool srcIsConstant, void* shader);
// Source-over of one pixel onto every pixel of `dst`.
void blendConstantOver(RGBI pixel, RGBI* dst, int count);

}  // namespace coreplayer
