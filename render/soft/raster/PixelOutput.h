#pragma once
// Reading and writing runs of RGBI pixels in the target formats, the solid and erase
// painters, source-over composition, and the end of one anti-aliased pixel.
//
// Format 0 is x1r5g5b5 (red in bits 10-14, bit 15 zero), written as channel >> 3 or
// through the 4x4 dither, read back through Expand5 with alpha 255. Formats 1 and 2 are
// the word alpha << 24 | red << 16 | green << 8 | blue; format 1 reads alpha as 255
// while the target has layer groups.

#include <cstdint>

#include "render/soft/raster/PixelTarget.h"
#include "render/soft/raster/RGBI.h"

namespace render {

// The run's first pixel belongs at x = xStart.
void writeRun15(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run, uint32_t flags = 0);
void writeRun32(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run, uint32_t flags = 0);
// The address of pixel xStart of the current row of a 32-bit target, and in `count` how
// many of [xStart, xEnd) lie before the target's end (0 without a row).
uint8_t* pixelWords32(PixelTarget& target, int32_t xStart, int32_t xEnd, int32_t& count);
void readRun15(PixelTarget& target, int32_t xStart, int32_t xEnd, RGBI* run);
void readRun32(PixelTarget& target, int32_t xStart, int32_t xEnd, RGBI* run);

// The solid painters of a colour: the 15-bit one repeats the colour's 4x4 pattern
// (row & 3, (xOffset + x) & 3), the 32-bit one its packed word.
void paintSolid15(PixelTarget& target, const uint16_t pattern[4][4], int32_t xStart, int32_t xEnd);
void paintSolid32(PixelTarget& target, uint32_t word, int32_t xStart, int32_t xEnd, uint32_t flags);

// Zeroes the target pixels of [xStart, xEnd), or the run's own pixels.
void eraseRun(PixelTarget& target, int32_t xStart, int32_t xEnd);
void eraseFetch(RGBI* run, int32_t count);
// Sets the run's `count` pixels to the colour.
void fillRun(RGBI* run, int32_t count, RGBI colour);

// destination = source + (256 - source alpha) x destination >> 8, per lane, masked.
void blendRunOver(const RGBI* source, RGBI* destination, int32_t count);
// Composites the run over the target's pixels when the target is read back, else
// writes it as it is.
void writeRunBlended(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run);
// One pixel, composited onto the target when it is not opaque and the target is read
// back; a direct 15-bit store is never dithered.
void writePixel(PixelTarget& target, int32_t x, RGBI pixel);

// The sub-sample sums of one anti-aliased pixel at x, and the clip interval the
// pixel may be cleared in.
struct CoverageAccumulator {
    PixelTarget* target = nullptr;
    RGBI sum;
    int32_t x = 0;
    int32_t xMin = 0;
    int32_t xMax = 0;
};

// Divides the sums by the number of sub-samples and writes the pixel; a pixel without
// coverage is cleared inside the clip unless the target is read back. The sums are
// cleared in every case.
void flushCoveragePixel(CoverageAccumulator& accumulator);
// The average of sums over 2^shift samples with the colour channels taken through the
// linear-to-sRGB curve.
RGBI linearCoverageAverage(RGBI sum, int shift);

}  // namespace render
