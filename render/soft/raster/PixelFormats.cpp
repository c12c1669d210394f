/*
 * Moves pixels between RGBI runs and the current row of a 15-bit or 32-bit target, and fills or
 * erases spans of that row. The context supplies the row through rowPointer, pixelRow and
 * pixelFormat, so these must be set before a span is drawn; solid and erase painters reach it
 * through their colour. Spans exclude xEnd, and a run's first element belongs to xStart, not to
 * column 0. Anti-aliased pixels go from the accumulator through flushCoveragePixel to writePixel,
 * which composites over the target when it can be read back.
 */
#include "soft/raster/PixelFormats.h"

#include <cmath>
#include <cstring>

#include "soft/fills/RColor.h"
#include "soft/raster/BlendModes.h"
#include "soft/raster/RasterContext.h"

namespace coreplayer {

const uint8_t DitherMatrix[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};
// Entry 32 repeats entry 31 in the three channel tables, so an index one past the five-bit range
// still gives the full channel.
const uint16_t RedBits15[33] = {0, 1024, 2048, 3072, 4096, 5120, 6144, 7168, 8192, 9216, 10240, 11264, 12288, 13312, 14336, 15360, 16384, 17408, 18432, 19456, 20480, 21504, 22528, 23552, 24576, 25600, 26624, 27648, 28672, 29696, 30720, 31744, 31744};
const uint16_t GreenBits15[33] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608, 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 992};
const uint8_t BlueBits15[33] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 31};
const uint8_t Expand5[32] = {0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 95, 111, 119, 127, 135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

namespace {

// The end of the pixels of the current row that lie before the end of the target.
int32_t clampToTargetEnd(const RasterContext& context, int32_t xEnd, int bytesPerPixel) {
    // Room runs to the end of the whole target, not of the row, so keeping xEnd within the row is
    // up to the caller. With 10 rows of 400 bytes at 4 bytes a pixel, row 8 has room for 200
    // pixels and row 9 for 100.
    const uint8_t* end = context.pixelBase + size_t(context.rowBytes) * size_t(context.height);
    const intptr_t room = (end - context.rowPointer) / bytesPerPixel;
    return xEnd > room ? int32_t(room) : xEnd;
}

inline uint32_t packed32(const RGBI& pixel, int flags) {
    const uint32_t alpha = (flags & RColor::kForceOpaque) ? 255u : pixel.alpha;
    // Channels are not masked, so each must be at most 255; a red of 300 would carry into the
    // alpha byte.
    return alpha << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 | pixel.blue;
}

// RGBI lists blue first, so the word is taken apart from its lowest byte up.
inline RGBI unpacked32(uint32_t word) {
    return RGBI{uint16_t(word & 0xFF), uint16_t((word >> 8) & 0xFF), uint16_t((word >> 16) & 0xFF),
                uint16_t(word >> 24)};
}

}  // namespace

void writeRun15(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run, int) {
    if (!context.rowPointer || xEnd <= xStart) return;
    xEnd = clampToTargetEnd(context, xEnd, 2);
    auto* row = reinterpret_cast<uint16_t*>(context.rowPointer);
    // Row and column of the matrix come from target positions, not from the run's start, so the
    // pattern continues unbroken where two runs meet.
    const uint8_t* matrixRow = DitherMatrix[context.pixelRow & 3];
    for (int32_t x = xStart; x < xEnd; ++x, ++run) {
        row[x] = context.dither ? ditheredPixel15(run->red, run->green, run->blue, matrixRow[x & 3])
                                : uint16_t((run->red >> 3) << 10 | (run->green >> 3) << 5 | run->blue >> 3);
    }
}

void writeRun32(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run, int flags) {
    if (!context.rowPointer || xEnd <= xStart) return;
    xEnd = clampToTargetEnd(context, xEnd, 4);
    auto* row = reinterpret_cast<uint32_t*>(context.rowPointer);
    for (int32_t x = xStart; x < xEnd; ++x, ++run) row[x] = packed32(*run, flags);
}

void readRun15(RasterContext& context, int32_t xStart, int32_t xEnd, RGBI* run) {
    if (!context.rowPointer || xEnd <= xStart) return;
    // Entries of the run past the clamped end are left as they were, as is the whole run when
    // there is no row.
    const int32_t end = clampToTargetEnd(context, xEnd, 2);
    const auto* row = reinterpret_cast<const uint16_t*>(context.rowPointer);
    for (int32_t x = xStart; x < end; ++x, ++run) {
        const uint16_t pixel = row[x];
        *run = RGBI{Expand5[pixel & 31], Expand5[(pixel >> 5) & 31], Expand5[(pixel >> 10) & 31], 255};
    }
}

void readRun32(RasterContext& context, int32_t xStart, int32_t xEnd, RGBI* run) {
    if (!context.rowPointer || xEnd <= xStart) return;
    const int32_t end = clampToTargetEnd(context, xEnd, 4);
    const auto* row = reinterpret_cast<const uint32_t*>(context.rowPointer);
    // The stored alpha is replaced only for an opaque target with groups; in other cases the top
    // byte is passed on as it is.
    const bool opaque = context.pixelFormat == kPixelFormat32Opaque && context.hasGroups;
    for (int32_t x = xStart; x < end; ++x, ++run) {
        *run = unpacked32(row[x]);
        if (opaque) run->alpha = 255;
    }
}

// Reads neither the row nor its bounds, so the run must have room for the full span.
void readRunOpaqueWhite(RasterContext&, int32_t xStart, int32_t xEnd, RGBI* run) {
    for (int32_t x = xStart; x < xEnd; ++x) *run++ = RGBI{255, 255, 255, 255};
}

void paintSolid15(RColor* colour, int32_t xStart, int32_t xEnd, int) {
    RasterContext& context = *colour->context;
    if (!context.rowPointer || xEnd <= xStart) return;
    xEnd = clampToTargetEnd(context, xEnd, 2);
    auto* row = reinterpret_cast<uint16_t*>(context.rowPointer);
    // The pattern holds four rows of four pixels, and the row is picked by the low two bits of
    // pixelRow.
    const uint16_t* pattern = colour->solidPattern() + 4 * (context.pixelRow & 3);
    int32_t x = xStart;
    // Single pixels lead up to a multiple of 4, so that each 8-byte copy starts at the pattern's
    // first column. A span from 6 to 17 writes 6 and 7 singly, copies at 8 and 12, and ends with
    // 16.
    for (; x < xEnd && (x & 3); ++x) row[x] = pattern[x & 3];
    for (; x + 4 <= xEnd; x += 4) std::memcpy(row + x, pattern, 8);
    for (; x < xEnd; ++x) row[x] = pattern[x & 3];
}

void paintSolid32(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    RasterContext& context = *colour->context;
    if (!context.rowPointer || xEnd <= xStart) return;
    xEnd = clampToTargetEnd(context, xEnd, 4);
    auto* row = reinterpret_cast<uint32_t*>(context.rowPointer);
    const uint32_t word = (flags & RColor::kForceOpaque) ? (colour->solidWord() | 0xFF000000u) : colour->solidWord();
    for (int32_t x = xStart; x < xEnd; ++x) row[x] = word;
}

void fetchSolid(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    const int count = xEnd - xStart;
    if (count <= 0) return;
    // Modes 0 and 1 both take the plain over path. For the others the source is a single colour,
    // not a run of count pixels.
    if (colour->blendMode < 2) {
        blendConstantOver(colour->color, run, count);
    } else {
        blendRun(&colour->color, run, count, colour->blendMode, true, colour->blendContext);
    }
}

void eraseRun(RColor* colour, int32_t xStart, int32_t xEnd, int) {
    RasterContext& context = *colour->context;
    if (!context.rowPointer || xEnd <= xStart) return;
    const int bytes = context.pixelFormat == kPixelFormat15 ? 2 : 4;
    // Formats beyond the 32-bit alpha one are left untouched.
    if (context.pixelFormat > kPixelFormat32Alpha) return;
    xEnd = clampToTargetEnd(context, xEnd, bytes);
    // Clamping can bring xEnd below xStart, and the negative length would turn into a huge size_t.
    if (xEnd > xStart) std::memset(context.rowPointer + size_t(xStart) * bytes, 0, size_t(xEnd - xStart) * bytes);
}

void eraseFetch(RColor*, int32_t xStart, int32_t xEnd, RGBI* run) {
    if (xEnd > xStart) std::memset(static_cast<void*>(run), 0, sizeof(RGBI) * size_t(xEnd - xStart));
}

void erasePixelColour(RColor* colour, int32_t) { colour->color = RGBI{}; }

void blendRunOver(const RGBI* source, RGBI* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = compositeOver(source[i], destination[i]);
}

void writeRunBlended(RasterContext& context, int32_t xStart, int32_t xEnd, const RGBI* run) {
    // Without read-back there is nothing to composite over, so the run replaces the target's
    // pixels, translucent ones included.
    if (!context.readBackTarget) {
        context.writeRun(context, xStart, xEnd, run, 0);
        return;
    }
    RGBI below[RasterContext::kChunkPixels];
    // Works in chunks so that the fixed buffer suffices for a span of any length; the last chunk
    // takes the remainder.
    for (int32_t x = xStart; x < xEnd; x += RasterContext::kChunkPixels) {
        const int32_t count = xEnd - x < RasterContext::kChunkPixels ? xEnd - x : RasterContext::kChunkPixels;
        context.readRun(context, x, x + count, below);
        blendRunOver(run + (x - xStart), below, count);
        context.writeRun(context, x, x + count, below, 0);
    }
}

void writePixel(RasterContext& context, int32_t x, RGBI pixel) {
    if (!context.rowPointer) return;
    // An opaque pixel hides what lies below, so it skips the read and is stored directly.
    if (pixel.alpha != 255 && context.readBackTarget) {
        RGBI below;
        context.readRun(context, x, x + 1, &below);
        below = compositeOver(pixel, below);
        context.writeRun(context, x, x + 1, &below, 0);
        return;
    }
    // This direct path truncates to five bits and does not consult context.dither, unlike
    // writeRun15.
    if (context.pixelFormat == kPixelFormat15) {
        // The clamp returns x or less when the pixel starts at or past the target's end, and it is
        // then dropped.
        if (clampToTargetEnd(context, x + 1, 2) <= x) return;
        reinterpret_cast<uint16_t*>(context.rowPointer)[x] =
            uint16_t((pixel.red >> 3) << 10 | (pixel.green >> 3) << 5 | pixel.blue >> 3);
    } else if (context.pixelFormat <= kPixelFormat32Alpha) {
        if (clampToTargetEnd(context, x + 1, 4) <= x) return;
        reinterpret_cast<uint32_t*>(context.rowPointer)[x] = packed32(pixel, 0);
    }
}

// Linear light of 8-bit channels: the sRGB curve on a 0..1 value.
static float linearToSrgbUnit(float x) {
    return x <= 0.003130805f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

RGBI linearCoverageAverage(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha, int shift) {
    const uint32_t a = (alpha >> shift) & 255;
    // Avoids dividing by zero below; an alpha sum of 63 at shift 6 already counts as empty.
    if (a == 0) return RGBI{};
    // Dividing by this averages the samples and takes the alpha out of the channel, so the curve
    // sees a 0..1 value; the alpha is multiplied back afterwards. At shift 6, an alpha sum of 8160
    // gives a = 127, and a red sum of 4080 gives 0.502, then 0.737 on the curve and 94 in the
    // pixel, where plain averaging gives 63.
    const float scale = float(1u << shift) * float(a);
    auto channel = [&](uint32_t c) {
        return uint16_t(int(std::lround(linearToSrgbUnit(float(c) / scale) * float(a))) & 255);
    };
    return RGBI{channel(blue), channel(green), channel(red), uint16_t(a)};
}

void flushCoveragePixel(CoverageAccumulator& accumulator, int shift) {
    RasterContext& context = *accumulator.context;
    if (accumulator.sumAlpha != 0) {
        RGBI pixel;
        // Shift 6 averages over 64 samples; with fewer, the plain average is used even when linear
        // light is on.
        if (context.linearLightAA && shift >= 6) {
            pixel = linearCoverageAverage(accumulator.sumBlue, accumulator.sumGreen, accumulator.sumRed,
                                          accumulator.sumAlpha, shift);
        } else {
            pixel = RGBI{uint16_t((accumulator.sumBlue >> shift) & 255), uint16_t((accumulator.sumGreen >> shift) & 255),
                         uint16_t((accumulator.sumRed >> shift) & 255), uint16_t((accumulator.sumAlpha >> shift) & 255)};
        }
        writePixel(context, accumulator.x, pixel);
    } else if (!context.readBackTarget && accumulator.x >= accumulator.xMin && accumulator.x < accumulator.xMax) {
        writePixel(context, accumulator.x, RGBI{});
    }
    // Only the sums are reset; moving x on is left to the caller.
    accumulator.sumBlue = accumulator.sumGreen = accumulator.sumRed = accumulator.sumAlpha = 0;
}

}  // namespace coreplayer
