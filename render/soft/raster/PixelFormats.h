#pragma once
// The target pixel formats and the functions that move RGBI runs in and out of the
// current row of a RasterContext: format 0 is 16-bit x1r5g5b5, formats 1 and 2 are
// 32-bit words alpha << 24 | red << 16 | green << 8 | blue (2 keeps its alpha). x is
// relative to the target's left edge; every function stops at the end of the target.

#include <cstdint>

#include "soft/raster/RGBI.h"

namespace coreplayer {

class RasterContext;
class RColor;

enum PixelFormat : int32_t { kPixelFormat15 = 0, kPixelFormat32Opaque = 1, kPixelFormat32Alpha = 2 };

extern const uint8_t DitherMatrix[4][4];
extern const uint16_t RedBits15[33];
extern const uint16_t GreenBits15[33];
extern const uint8_t BlueBits15[33];
extern const uint8_t Expand5[32];

inline uint16_t ditheredPixel15(int red, int green, int blue, int matrixValue) {
    return RedBits15[(red + matrixValue) >> 3] | GreenBits15[(green + matrixValue) >> 3] |
           BlueBits15[(blue + matrixValue) >> 3];
}

void writeRun15(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run, int flags);
void writeRun32(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run, int flags);
void readRun15(RasterContext& context, int32_t xStart, int32_t xEnd, RGBI* run);
void readRun32(RasterContext& context, int32_t xStart, int32_t xEnd, RGBI* run);
void readRunOpaqueWhite(RasterContext& context, int32_t xStart, int32_t xEnd, RGBI* run);
void paintSolid15(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void paintSolid32(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void fetchSolid(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void eraseRun(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void eraseFetch(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void erasePixelColour(RColor* colour, int32_t x);
void blendRunOver(const RGBI* source, RGBI* destination, int count);
void writeRunBlended(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run);
void writePixel(RasterContext& context, int32_t x, RGBI pixel);

// One anti-aliased pixel being summed from sub-samples.
struct CoverageAccumulator {
    RasterContext* context;
    uint32_t sumBlue, sumGreen, sumRed, sumAlpha;
    int32_t x;
    int32_t xMin, xMax;
};
void flushCoveragePixel(CoverageAccumulator& accumulator, int shift);
RGBI linearCoverageAverage(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha, int shift);


}  // namespace coreplayer
