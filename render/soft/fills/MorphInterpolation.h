#pragma once
// Blending a morph shape's start and end values at a ratio in 16.16 (0 the start,
// 0x10000 the end). Integer values take start + (((end - start) x ratio + 32768) >> 16)
// with the product in 64 bits and an arithmetic shift, so halves round up; every
// helper here uses that one rule, `interpolateInteger`.

#include <cstdint>

#include "base/geom/ContentVersionSource.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/RGBI.h"

namespace render {

inline int32_t interpolateInteger(int32_t start, int32_t end, int32_t ratio) {
    return int32_t(start + ((int64_t(end - int64_t(start)) * ratio + 32768) >> 16));
}

void interpolateRect(const Zunder::SRECT& start, const Zunder::SRECT& end, int32_t ratio, Zunder::SRECT& out);

// Both inputs are converted in place to the form the result takes: float for a player
// of SWF 8 or later content, fixed otherwise. The translation follows the integer rule
// in both forms.
void interpolateMatrix(Zunder::MATRIX& start, Zunder::MATRIX& end, int32_t ratio, Zunder::MATRIX& out,
                       const Zunder::ContentVersionSource* player);

void interpolateRGBI(const RGBI& start, const RGBI& end, int32_t ratio, RGBI& out);

// A 32-bit colour byte by byte; a ratio below 1 keeps the start, one of 0x10000 or more
// takes the end.
uint32_t interpolateSRGB(uint32_t start, uint32_t end, int32_t ratio);

}  // namespace render
