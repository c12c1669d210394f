/*
 * Moves runs of RGBI pixels into and out of the current row of a PixelTarget, fills or erases
 * spans of it, and composites premultiplied pixels over what it holds. Row access first turns
 * [xStart, xEnd) into an address and a clipped count, so the loops need no bounds test of their
 * own. Blending reads, blends and writes through the target's function pointers, with an in-place
 * shortcut for the 32-bit pair. Anti-aliased pixels arrive as sums, are averaged by the flush and
 * end in the single-pixel store. The target's row pointer, row number, format and function
 * pointers must agree before a call.
 */
#include "render/soft/raster/PixelOutput.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/PixelTables.h"

namespace render {

namespace {

// How many of the pixels [xStart, xEnd) of the current row lie before `end`, and the
// address of the first; 0 when there is no row.
int32_t pixelsBefore(const PixelTarget& target, const uint8_t* end, int32_t xStart, int32_t xEnd,
                     int bytesPerPixel, uint8_t*& first) {
    // `first` stays unset on this return, so callers may touch it only when the count is above 0.
    if (!target.rowPointer || xEnd <= xStart) return 0;
    first = target.rowPointer + int64_t(target.xOffset + xStart) * bytesPerPixel;
    if (first >= end) return 0;
    // Only whole pixels count: 7 bytes left at 4 bytes per pixel give room for 1. The limit is the
    // end of the surface, not of the row, and nothing is cut on the left, so the caller keeps the
    // interval within the row.
    const int64_t room = (end - first) / bytesPerPixel;
    return int32_t(room < xEnd - xStart ? room : xEnd - xStart);
}

uint16_t expandedLane(uint32_t field) {
    return Expand5[field & 31];
}

// Bit 15 is still present in p >> 10 and is dropped by the lane's mask. 0x7C00 reads as red 255
// with green and blue 0.
RGBI readPixel15(uint16_t p) {
    return {expandedLane(p), expandedLane(p >> 5), expandedLane(p >> 10), 255};
}

// The copy makes no demand on the alignment of the address, which a cast to a word pointer would.
void storeWord(uint8_t* p, uint32_t word) {
    std::memcpy(p, &word, 4);
}
uint32_t loadWord(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// log2 of the samples of a pixel; a value that is no scale averages as scale 4 does.
int coverageShift(int32_t aaScale) {
    // The samples form a square, so the shift of one side counts twice: scale 8 has 64 samples and
    // a shift of 6.
    const int shift = subPixelShift(aaScale);
    return shift > 0 ? 2 * shift : 2 * subPixelShift(4);
}

// Takes a linear fraction, nominally 0..1. The straight piece near black meets the power curve at
// about 0.04045.
float linearToSrgb(float v) {
    return v <= 0.003130805f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

void writeRun15(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run, uint32_t) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd(), xStart, xEnd, 2, first);
    // The matrix column below follows x itself, while paintSolid15 adds xOffset to its column.
    // Channels must be within 0..255, since the sum with the matrix value indexes 33-entry tables:
    // (255 + 7) >> 3 is 32, the last entry.
    const uint8_t* ditherRow = DitherMatrix[target.pixelRow & 3];
    for (int32_t i = 0; i < count; ++i) {
        const RGBI& c = run[i];
        const uint16_t p = target.ditherEnabled
                               ? ditherPixel15(c.red, c.green, c.blue, ditherRow[(xStart + i) & 3])
                               : packPixel15(c.red, c.green, c.blue);
        std::memcpy(first + 2 * i, &p, 2);
    }
}

void writeRun32(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run, uint32_t flags) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd32(), xStart, xEnd, 4, first);
    const uint32_t forcedAlpha = flags & kWriteOpaque ? 0xFF000000u : 0;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time while every lane is a finished 0..255 value: the lanes packed
    // to bytes are then the words toWord makes. A lane with a high byte takes the word
    // path below, which lets it run into the next lane as toWord does.
    const __m128i highBytes = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i alpha = _mm_set1_epi32(int32_t(forcedAlpha));
    auto lanes = [&](int32_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + at)); };
    // True when the high byte of each lane is zero. The test is needed because the pack in `store`
    // saturates: a lane of 300 would become 255 there instead of carrying into its neighbour.
    auto finished = [&](__m128i all) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(all, highBytes), _mm_setzero_si128())) ==
               0xFFFF;
    };
    auto store = [&](int32_t at, __m128i low, __m128i high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4 * at),
                         _mm_or_si128(_mm_packus_epi16(low, high), alpha));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128i a = lanes(i), b = lanes(i + 2), c = lanes(i + 4), d = lanes(i + 6);
        // Leaving `i` in place lets the four-pixel loop retry the first half of the failed group.
        // Once that loop fails too, the word loop takes the whole rest of the run, including later
        // pixels that would have passed.
        if (!finished(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
        store(i, a, b);
        store(i + 4, c, d);
    }
    for (; i + 4 <= count; i += 4) {
        const __m128i a = lanes(i), b = lanes(i + 2);
        if (!finished(_mm_or_si128(a, b))) break;
        store(i, a, b);
    }
#endif
    for (; i < count; ++i) storeWord(first + 4 * i, run[i].toWord() | forcedAlpha);
}

uint8_t* pixelWords32(PixelTarget& target, int32_t xStart, int32_t xEnd, int32_t& count) {
    uint8_t* first = nullptr;
    count = pixelsBefore(target, target.pixelEnd32(), xStart, xEnd, 4, first);
    return count > 0 ? first : nullptr;
}

void readRun15(PixelTarget& target, int32_t xStart, int32_t xEnd, RGBI* run) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd(), xStart, xEnd, 2, first);
    // Entries of `run` past the clipped count keep what the caller had in them.
    for (int32_t i = 0; i < count; ++i) {
        uint16_t p;
        std::memcpy(&p, first + 2 * i, 2);
        run[i] = readPixel15(p);
    }
}

void readRun32(PixelTarget& target, int32_t xStart, int32_t xEnd, RGBI* run) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd32(), xStart, xEnd, 4, first);
    const bool opaqueAlpha = target.pixelFormat == kPixelFormat32Opaque && target.hasGroups;
    for (int32_t i = 0; i < count; ++i) {
        run[i] = RGBI::fromWord(loadWord(first + 4 * i));
        if (opaqueAlpha) run[i].alpha = 255;
    }
}

void paintSolid15(PixelTarget& target, const uint16_t pattern[4][4], int32_t xStart, int32_t xEnd) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd(), xStart, xEnd, 2, first);
    // The pattern is anchored to the start of the row, so neighbouring spans of one colour join
    // without a seam wherever each begins.
    const uint16_t* patternRow = pattern[target.pixelRow & 3];
    const int32_t column = target.xOffset + xStart;
    for (int32_t i = 0; i < count; ++i) std::memcpy(first + 2 * i, &patternRow[(column + i) & 3], 2);
}

void paintSolid32(PixelTarget& target, uint32_t word, int32_t xStart, int32_t xEnd, uint32_t flags) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd32(), xStart, xEnd, 4, first);
    if (flags & kWriteOpaque) word |= 0xFF000000u;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int32_t(word));
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4 * i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4 * i + 16), four);
    }
#endif
    for (; i < count; ++i) storeWord(first + 4 * i, word);
}

void eraseRun(PixelTarget& target, int32_t xStart, int32_t xEnd) {
    const bool is32 = target.pixelFormat == kPixelFormat32Opaque || target.pixelFormat == kPixelFormat32Alpha;
    if (!is32 && target.pixelFormat != kPixelFormat15) return;
    const int bytesPerPixel = is32 ? 4 : 2;
    uint8_t* first;
    // The 32-bit formats honour the explicit end of a view. Erasing clears alpha as well, in the
    // opaque format too.
    const int32_t count = pixelsBefore(target, is32 ? target.pixelEnd32() : target.pixelEnd(), xStart, xEnd,
                                       bytesPerPixel, first);
    if (count > 0) std::memset(first, 0, size_t(count) * bytesPerPixel);
}

void eraseFetch(RGBI* run, int32_t count) {
    for (int32_t i = 0; i < count; ++i) run[i] = RGBI{};
}

void fillRun(RGBI* run, int32_t count, RGBI colour) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Treats a pixel as one 64-bit value, which relies on RGBI being exactly four 16-bit lanes.
    // Each turn of the loop stores eight pixels in 64 bytes.
    uint64_t lanes;
    std::memcpy(&lanes, &colour, sizeof lanes);
    const __m128i two = _mm_set1_epi64x(int64_t(lanes));
    for (; i + 8 <= count; i += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(run + i);
        _mm_storeu_si128(at, two);
        _mm_storeu_si128(at + 1, two);
        _mm_storeu_si128(at + 2, two);
        _mm_storeu_si128(at + 3, two);
    }
#endif
    for (; i < count; ++i) run[i] = colour;
}

void blendRunOver(const RGBI* source, RGBI* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const RGBI& s = source[i];
        RGBI& d = destination[i];
        // The source is premultiplied: while its channels do not exceed its alpha, a sum stays
        // within 255 and the mask changes nothing. Red 128 at alpha 128 over 255 gives 128 + (128
        // * 255 >> 8) = 255. Alpha 0 keeps the destination whole, and alpha 255 leaves a factor of
        // 1, which shifts away to 0.
        const uint32_t keep = 256 - s.alpha;
        d.blue = uint16_t((s.blue + (keep * d.blue >> 8)) & 0xFF);
        d.green = uint16_t((s.green + (keep * d.green >> 8)) & 0xFF);
        d.red = uint16_t((s.red + (keep * d.red >> 8)) & 0xFF);
        d.alpha = uint16_t((s.alpha + (keep * d.alpha >> 8)) & 0xFF);
    }
}

namespace {

// `blendRunOver` of the run over a 32-bit target's pixels as `readRun32` reads them,
// stored as `writeRun32` stores them, one pixel at a time in place: an opaque source
// pixel is its own result and needs no read, and a clear one leaves the pixel as it was
// read.
void blendRunInto32(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run) {
    uint8_t* first;
    const int32_t count = pixelsBefore(target, target.pixelEnd32(), xStart, xEnd, 4, first);
    // Has to match the alpha rule of `readRun32`, or this path and the read, blend, write path
    // would give different pixels.
    const uint32_t readAlpha =
        target.pixelFormat == kPixelFormat32Opaque && target.hasGroups ? 0xFF000000u : 0;
    for (int32_t i = 0; i < count; ++i) {
        const RGBI& s = run[i];
        uint8_t* at = first + 4 * i;
        if (s.alpha == 255) {
            storeWord(at, 0xFF000000u | uint32_t(s.red & 0xFF) << 16 | uint32_t(s.green & 0xFF) << 8 |
                              uint32_t(s.blue & 0xFF));
            continue;
        }
        const uint32_t d = loadWord(at) | readAlpha;
        // All four lanes must be zero to skip the blend, because a pixel with alpha 0 but some
        // colour still adds light. Where reads force alpha to 255, the word is stored back so that
        // the forced alpha reaches the target.
        if ((s.alpha | s.red | s.green | s.blue) == 0) {
            if (readAlpha) storeWord(at, d);
            continue;
        }
        const uint32_t keep = 256 - s.alpha;
        const uint32_t blue = (s.blue + (keep * (d & 255) >> 8)) & 0xFF;
        const uint32_t green = (s.green + (keep * ((d >> 8) & 255) >> 8)) & 0xFF;
        const uint32_t red = (s.red + (keep * ((d >> 16) & 255) >> 8)) & 0xFF;
        const uint32_t alpha = (s.alpha + (keep * (d >> 24) >> 8)) & 0xFF;
        storeWord(at, alpha << 24 | red << 16 | green << 8 | blue);
    }
}

}  // namespace

void writeRunBlended(PixelTarget& target, int32_t xStart, int32_t xEnd, const RGBI* run) {
    if (!target.writeRun) return;
    if (!target.readBackTarget || !target.readRun) {
        target.writeRun(target, xStart, xEnd, run, 0);
        return;
    }
    // The shortcut holds only when both pointers are the 32-bit functions, as it reproduces
    // exactly that pair. Other combinations go through the scratch buffer.
    if (target.readRun == readRun32 && target.writeRun == writeRun32) {
        blendRunInto32(target, xStart, xEnd, run);
        return;
    }
    constexpr int32_t kChunk = 256;
    RGBI scratch[kChunk];
    for (int32_t x = xStart; x < xEnd; x += kChunk) {
        // A run from 10 to 600 is handled as 10..266, 266..522 and 522..600. The reader and writer
        // of a format must clip at the same end: scratch pixels that were not read are blended
        // too, and are harmless only because the writer drops them.
        const int32_t end = xEnd - x < kChunk ? xEnd : x + kChunk;
        target.readRun(target, x, end, scratch);
        blendRunOver(run + (x - xStart), scratch, end - x);
        target.writeRun(target, x, end, scratch, 0);
    }
}

void writePixel(PixelTarget& target, int32_t x, RGBI pixel) {
    // A non-opaque pixel without a reader or writer is dropped here, whereas writeRunBlended
    // writes its run unblended when only the reader is absent.
    if (pixel.alpha != 255 && target.readBackTarget) {
        if (!target.readRun || !target.writeRun) return;
        if (target.readRun == readRun32 && target.writeRun == writeRun32) {
            blendRunInto32(target, x, x + 1, &pixel);
            return;
        }
        RGBI below{};
        target.readRun(target, x, x + 1, &below);
        blendRunOver(&pixel, &below, 1);
        // On a 15-bit target this goes through the run writer, so a composited pixel is dithered
        // when dithering is on.
        target.writeRun(target, x, x + 1, &below, 0);
        return;
    }
    uint8_t* at;
    switch (target.pixelFormat) {
        case kPixelFormat32Opaque:
        case kPixelFormat32Alpha:
            if (pixelsBefore(target, target.pixelEnd32(), x, x + 1, 4, at)) storeWord(at, pixel.toWord());
            return;
        case kPixelFormat15:
            if (pixelsBefore(target, target.pixelEnd(), x, x + 1, 2, at)) {
                const uint16_t p = packPixel15(pixel.red, pixel.green, pixel.blue);
                std::memcpy(at, &p, 2);
            }
            return;
        default:
            if (target.writeRun) target.writeRun(target, x, x + 1, &pixel, 0);
    }
}

void flushCoveragePixel(CoverageAccumulator& accumulator) {
    PixelTarget& target = *accumulator.target;
    RGBI& sum = accumulator.sum;
    // Alpha alone decides whether the pixel was covered. The sums fit their 16-bit lanes even at
    // scale 16, where 256 samples of 255 make 65280.
    if (sum.alpha != 0) {
        const int shift = coverageShift(target.aaScale);
        RGBI pixel;
        if ((target.aaScale == 8 || target.aaScale == 16) && target.linearLightAA) {
            pixel = linearCoverageAverage(sum, shift);
        } else {
            // The division is by all samples, not just the covered ones, so partial coverage
            // lowers alpha and colour together and the pixel stays premultiplied. At scale 4, 8 of
            // 16 samples at 255 sum to 2040 and give 127.
            pixel = {uint16_t((sum.blue >> shift) & 0xFF), uint16_t((sum.green >> shift) & 0xFF),
                     uint16_t((sum.red >> shift) & 0xFF), uint16_t((sum.alpha >> shift) & 0xFF)};
        }
        writePixel(target, accumulator.x, pixel);
    } else if (!target.readBackTarget && accumulator.xMin <= accumulator.x &&
               accumulator.x < accumulator.xMax) {
        // Without read-back the old contents are to be replaced, so an uncovered pixel inside the
        // clip needs an explicit clear.
        writePixel(target, accumulator.x, RGBI{});
    }
    // Only the sums are reset; the caller moves `x` on before it adds the next pixel's samples.
    sum = RGBI{};
}

RGBI linearCoverageAverage(RGBI sum, int shift) {
    const uint32_t alpha = (uint32_t(sum.alpha) >> shift) & 255;
    RGBI out{0, 0, 0, uint16_t(alpha)};
    // Returning here keeps the divisor below from being zero.
    if (alpha == 0) return out;
    // Dividing by samples times alpha averages and removes the premultiplication in one step,
    // since the curve applies to the plain colour; the result is then multiplied by alpha again.
    // With shift 6, a red sum of 4096 and an alpha of 127, the fraction is 4096 / 8128 = 0.504,
    // the curve gives about 0.738, and red becomes 94 where the plain average gives 64.
    const float divisor = float(1u << shift) * float(alpha);
    auto channel = [&](uint16_t c) {
        return uint16_t(lrintf(linearToSrgb(float(c) / divisor) * float(alpha)) & 255);
    };
    out.blue = channel(sum.blue);
    out.green = channel(sum.green);
    out.red = channel(sum.red);
    return out;
}

}  // namespace render
