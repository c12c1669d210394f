/*
 * Paints and fetches runs of target pixels filled from a bitmap that is mapped through an inverse
 * matrix. A run's first pixel is turned into a 16.16 source position, and walkRun steps from
 * there, handing edge pixels over one by one and stretches that need no wrap as chunks. Samplers
 * made per source format read a chunk, a colour transform may follow, and the result goes to the
 * caller's run or to the target row; a direct sampler writes the row itself. Samplers leave the
 * position advanced past what they read. The source's bits must stay locked while a sampler runs.
 */
#include "render/soft/fills/BitmapFill.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "render/bitmaps/FrameSource.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapRowKernels.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"

namespace render {

// This decides whether the source's alpha survives. Without an owner, or with blend mode 0, the
// samplers that write target words force alpha to 255.
bool BitmapFillData::transparent() const {
    return owner && owner->blendMode != 0;
}

namespace {

// The size of one batch in the stack buffers; longer runs are cut into pieces of at most this many
// pixels.
constexpr int32_t kScratchPixels = 256;

int32_t rowOf(int32_t v) {
    return int16_t(v >> 16);
}

// What the samplers read of the source, taken once per call: every shadowed field is
// checked on the way in, not per pixel.
struct SourceView {
    // The fill's source must not be null here; walkRun and the other entry points test it before a
    // sampler is reached.
    explicit SourceView(const BitmapFillData& fill)
        : bitmap(*fill.source),
          bits(bitmap.lockedBits.get()),
          rowBytes(bitmap.rowBytes.get()),
          width(bitmap.width.get()),
          height(bitmap.height.get()) {}
    // The product is taken in 64 bits, so a large row number times the row size does not overflow.
    const uint8_t* row(int32_t r) const { return bits + int64_t(r) * rowBytes; }

    SBitmapCore& bitmap;
    const uint8_t* bits;
    int32_t rowBytes;
    int32_t width;
    int32_t height;
};

// Blue sits in the low five bits, green above it and red above that, so 0x7C00 gives full red
// alone. The top bit is ignored and alpha is 255.
RGBI widen555(uint16_t p) {
    return {Expand5[p & 31], Expand5[(p >> 5) & 31], Expand5[(p >> 10) & 31], 255};
}

struct Indexed8 {
    static bool ready(const SourceView& s) { return s.bits && s.bitmap.palette; }
    static RGBI read(const SourceView& s, int32_t column, int32_t row) {
        // Colours begin at the palette's second word, so pixel value 0 reads word 1 and 255 reads
        // word 256.
        return RGBI::fromWord(s.bitmap.palette[1 + s.row(row)[column]]);
    }
};

struct Rgb555 {
    static bool ready(const SourceView& s) { return s.bits != nullptr; }
    static uint16_t raw(const SourceView& s, int32_t column, int32_t row) {
        uint16_t p;
        // Copying the bytes keeps the read valid for an address that is not aligned to the pixel's
        // size.
        std::memcpy(&p, s.row(row) + 2 * column, 2);
        return p;
    }
    static RGBI read(const SourceView& s, int32_t column, int32_t row) {
        return widen555(raw(s, column, row));
    }
};

struct Argb32 {
    static bool ready(const SourceView& s) { return s.bits != nullptr; }
    static RGBI read(const SourceView& s, int32_t column, int32_t row) {
        uint32_t word;
        std::memcpy(&word, s.row(row) + 4 * column, 4);
        return RGBI::fromWord(word);
    }
};

// Pixels come one at a time from a frame source instead of from locked bits, so readiness depends
// on that object and not on `bits`. The word starts at 0, which is the result if the read leaves
// it alone.
struct External {
    static bool ready(const SourceView& s) { return s.bitmap.frameSource != nullptr; }
    static RGBI read(const SourceView& s, int32_t column, int32_t row) {
        uint32_t word = 0;
        s.bitmap.frameSource->readPixel32(column, row, word);
        return RGBI::fromWord(word);
    }
};

void advance(const BitmapFillData& fill, BitmapPosition& p, int32_t count) {
    // The sums are formed unsigned because a long walk may pass the 32-bit range; they then wrap,
    // where signed arithmetic would be undefined.
    p.u = int32_t(uint32_t(p.u) + uint32_t(fill.stepA) * uint32_t(count));
    p.v = int32_t(uint32_t(p.v) + uint32_t(fill.stepB) * uint32_t(count));
}

void zeroSampler(const BitmapFillData& fill, BitmapPosition& p, int32_t count, RGBI* out) {
    std::fill(out, out + count, RGBI{});
    // The position moves on even though nothing is read, so the caller can treat this sampler like
    // the others.
    advance(fill, p, count);
}

// Calls emit(i, column, row) for each of count positions from p.
template <typename Emit>
void walkPositions(const BitmapFillData& fill, BitmapPosition& p, int32_t count, Emit emit) {
    uint32_t u = uint32_t(p.u), v = uint32_t(p.v);
    const uint32_t du = uint32_t(fill.stepA), dv = uint32_t(fill.stepB);
    // A walk without a vertical step stays on one row, so the row is worked out once. The
    // horizontal shift keeps the sign, so callers must pass positions that lie inside the bitmap.
    if (dv == 0) {
        const int32_t row = rowOf(int32_t(v));
        for (int32_t i = 0; i < count; ++i, u += du) emit(i, int32_t(u) >> 16, row);
    } else {
        for (int32_t i = 0; i < count; ++i, u += du, v += dv) emit(i, int32_t(u) >> 16, rowOf(int32_t(v)));
    }
    p = {int32_t(u), int32_t(v)};
}

BitmapRowWalk rowWalkOf(const BitmapFillData& fill, const SourceView& s, const BitmapPosition& p) {
    return {s.bits,
            s.rowBytes,
            s.width,
            s.height,
            uint32_t(p.u),
            uint32_t(p.v),
            uint32_t(fill.stepA),
            uint32_t(fill.stepB)};
}

// count pixels of a 32-bit bitmap read by `kernel` as lanes, a scratch of words at a time.
void lanesThrough(BitmapRowKernel kernel, const BitmapFillData& fill, const SourceView& s, BitmapPosition& p,
                  int32_t count, RGBI* out) {
    alignas(16) uint8_t words[4 * kScratchPixels];
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(count - done, kScratchPixels);
        // The kernel gets the position by value inside the walk, so the fill's position has to be
        // advanced separately after each batch. No alpha is forced here: the lanes keep the
        // source's own alpha.
        kernel(rowWalkOf(fill, s, p), n, 0, words);
        widenWords(words, n, out + done);
        advance(fill, p, n);
        done += n;
    }
}

// count target words of a 32-bit bitmap read by `kernel`.
void wordsThrough(BitmapRowKernel kernel, const BitmapFillData& fill, const SourceView& s, BitmapPosition& p,
                  int32_t count, uint8_t* out) {
    kernel(rowWalkOf(fill, s, p), count, fill.transparent() ? 0u : 0xFF000000u, out);
    advance(fill, p, count);
}

template <typename Format>
void pointSampler(const BitmapFillData& fill, BitmapPosition& p, int32_t count, RGBI* out) {
    const SourceView s(fill);
    // A source that is not ready gives zero pixels for the whole count instead of an early stop,
    // so `out` is filled in either case.
    if (!Format::ready(s)) return zeroSampler(fill, p, count, out);
    if constexpr (std::is_same_v<Format, Argb32>)
        return lanesThrough(bitmapRowKernels().nearest, fill, s, p, count, out);
    walkPositions(fill, p, count,
                  [&](int32_t i, int32_t column, int32_t row) { out[i] = Format::read(s, column, row); });
}

// The four pixels around a position mixed with 8-bit weights; the neighbour after the
// last column or row is column or row 0.
template <typename Format>
RGBI bilinear(const SourceView& s, int32_t u, int32_t v) {
    const int32_t column = u >> 16, row = rowOf(v);
    const int32_t right = column + 1 >= s.width ? 0 : column + 1;
    const int32_t below = row + 1 >= s.height ? 0 : row + 1;
    const RGBI p00 = Format::read(s, column, row), p01 = Format::read(s, right, row);
    const RGBI p10 = Format::read(s, column, below), p11 = Format::read(s, right, below);
    // The upper 8 of the 16 fraction bits serve as weights. With fx 128 and fy 64 the four weights
    // are 96, 96, 32 and 32.
    const uint32_t fx = (uint32_t(u) >> 8) & 255, fy = (uint32_t(v) >> 8) & 255;
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w01 = (fx * (256 - fy)) >> 8,
                   w10 = ((256 - fx) * fy) >> 8;
    // Taking the last weight as the remainder makes the sum exactly 256 whatever the other three
    // lost in rounding, so an area of one colour keeps its value.
    const uint32_t w11 = 256 - w00 - w01 - w10;
    auto lane = [&](uint16_t RGBI::*channel) {
        return uint16_t(
            ((w00 * (p00.*channel) + w01 * (p01.*channel) + w10 * (p10.*channel) + w11 * (p11.*channel)) >>
             8) &
            255);
    };
    return {lane(&RGBI::blue), lane(&RGBI::green), lane(&RGBI::red), lane(&RGBI::alpha)};
}

uint32_t wordAt(const uint8_t* row, int32_t column) {
    uint32_t word;
    std::memcpy(&word, row + 4 * column, 4);
    return word;
}

template <typename Format>
void smoothedSampler(const BitmapFillData& fill, BitmapPosition& p, int32_t count, RGBI* out) {
    // Area sampling gets the first chance and declines when the bitmap is not being shrunk,
    // leaving the position untouched for the interpolation below.
    if ((fill.sampling & BitmapFillData::kAreaSampling) && sampleBitmapArea(fill, p, count, out)) return;
    const SourceView s(fill);
    if (!Format::ready(s)) return zeroSampler(fill, p, count, out);
    if constexpr (std::is_same_v<Format, Argb32>) {
        lanesThrough(bitmapRowKernels().bilinear, fill, s, p, count, out);
    } else {
        uint32_t u = uint32_t(p.u), v = uint32_t(p.v);
        for (int32_t i = 0; i < count; ++i, u += uint32_t(fill.stepA), v += uint32_t(fill.stepB))
            out[i] = bilinear<Format>(s, int32_t(u), int32_t(v));
        p = {int32_t(u), int32_t(v)};
    }
}

uint32_t targetWord(const BitmapFillData& fill, RGBI pixel) {
    return pixel.toWord() | (fill.transparent() ? 0u : 0xFF000000u);
}

template <typename Format>
void direct32(const BitmapFillData& fill, BitmapPosition& p, int32_t count, uint8_t* out) {
    const SourceView s(fill);
    if (!Format::ready(s)) {
        std::memset(out, 0, size_t(count) * 4);
        return advance(fill, p, count);
    }
    if constexpr (std::is_same_v<Format, Argb32>) {
        // This holds for an unrotated fill at original width. The fraction of u does not matter,
        // since whole steps never change it.
        if (fill.stepA == 0x10000 && fill.stepB == 0) {
            // A unit step along one row reads the row's words in order.
            const uint8_t* from = s.row(rowOf(p.v)) + 4 * int64_t(p.u >> 16);
            const uint32_t forcedAlpha = fill.transparent() ? 0u : 0xFF000000u;
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t word = wordAt(from, i) | forcedAlpha;
                std::memcpy(out + 4 * i, &word, 4);
            }
            return advance(fill, p, count);
        }
        // Other steps go through the nearest-pixel kernel, which receives the forced alpha as an
        // argument.
        return wordsThrough(bitmapRowKernels().nearest, fill, s, p, count, out);
    }
    walkPositions(fill, p, count, [&](int32_t i, int32_t column, int32_t row) {
        const uint32_t word = targetWord(fill, Format::read(s, column, row));
        std::memcpy(out + 4 * i, &word, 4);
    });
}

template <typename Format>
void direct15(const BitmapFillData& fill, BitmapPosition& p, int32_t count, uint8_t* out) {
    const SourceView s(fill);
    if (!Format::ready(s)) {
        std::memset(out, 0, size_t(count) * 2);
        return advance(fill, p, count);
    }
    walkPositions(fill, p, count, [&](int32_t i, int32_t column, int32_t row) {
        uint16_t pixel;
        if constexpr (std::is_same_v<Format, Rgb555>) {
            // Source and target share the 5-5-5 layout, so the word is copied without widening and
            // packing it again; just the top bit is cleared.
            pixel = Rgb555::raw(s, column, row) & 0x7FFF;
        } else {
            const RGBI c = Format::read(s, column, row);
            pixel = packPixel15(c.red, c.green, c.blue);
        }
        std::memcpy(out + 2 * i, &pixel, 2);
    });
}

void directSmoothed32(const BitmapFillData& fill, BitmapPosition& p, int32_t count, uint8_t* out) {
    const SourceView s(fill);
    // Bits that are missing give zero words, as in direct32, and the position still advances.
    if (!Argb32::ready(s)) {
        std::memset(out, 0, size_t(count) * 4);
        return advance(fill, p, count);
    }
    wordsThrough(bitmapRowKernels().bilinear, fill, s, p, count, out);
}

int64_t floorMod(int64_t value, int64_t period) {
    // The remainder in C++ takes the sign of the dividend, so a negative one is lifted into the
    // period: -3 with period 10 gives 7.
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

BitmapFillData& fillOf(RColor* colour) {
    // The cast is unchecked: `data` must point to a BitmapFillData whenever these functions are
    // installed on a colour.
    return *static_cast<BitmapFillData*>(colour->data);
}

int32_t currentRow(const RColor& colour) {
    return colour.context ? colour.context->pixelRow : 0;
}

void applyTable(const BitmapFillData& fill, const RColor& colour, RGBI* pixels, int32_t count) {
    // The table needs the shared reciprocals of the raster globals, so without a context or
    // globals the pixels pass through unchanged, just as they do without a table.
    if (!fill.transformTable || !colour.context || !colour.context->globals) return;
    applyColorTransformTable(*fill.transformTable, colour.context->globals->ReciprocalAlpha, pixels, count);
}

// A position is interior when the sampler can read it and its neighbours without
// leaving the bitmap.
bool isInterior(const BitmapFillData& fill, int32_t width, int32_t height, BitmapPosition p) {
    const int32_t column = p.u >> 16, row = rowOf(p.v);
    // Smoothing also reads the next column and row, and high quality keeps one pixel free before
    // them as well. For a width of 10 the interior columns are 0 to 9 without smoothing, 0 to 8
    // with it, and 1 to 8 in high quality.
    if (!fill.smoothing()) return column >= 0 && column < width && row >= 0 && row < height;
    const int32_t low = fill.highQuality() ? 1 : 0;
    return column >= low && column < width - 1 && row >= low && row < height - 1;
}

// The pixel of a clipped fill at a position outside its interior: the bitmap's clamped
// reads, so the edge pixels extend.
RGBI clampedPixel(const BitmapFillData& fill, BitmapPosition p) {
    SBitmapCore& source = *fill.source;
    if (fill.smoothing()) {
        RGBI out;
        // The smoothed read gets all four steps, not just the position, together with whether
        // alpha is to be kept.
        source.sampleClamped(p.u, p.v, out, fill.transparent() ? 1 : 0, fill.stepA, fill.stepB, fill.stepC,
                             fill.stepD);
        return out;
    }
    return source.fetch(p.u >> 16, rowOf(p.v));
}

BitmapPosition positionAt(const BitmapFillData& fill, BitmapPosition start, int32_t index) {
    // `start` is a copy, so the caller's position stays put. One multiplication gives the same
    // result as `index` single steps, as both wrap at 32 bits.
    advance(fill, start, index);
    return start;
}

// How many of n steps of `step` from `position` stay inside [0, period) (or (0,
// period] walking down), bringing the position into that range first.
int64_t stepsInside(int64_t& position, int32_t step, int64_t period, int64_t n) {
    // The number of steps is a division rounded up. With period 10, position 7 and step 2 it is (2
    // + 10 - 1 - 7) / 2 = 2, for positions 7 and 9. A step of 0 leaves `n` as it came.
    if (step > 0) {
        if (position >= period) position %= period;
        if (step > 0x20000 || position >= period - n * step)
            n = std::min(n, (step + period - 1 - position) / step);
    } else if (step < 0) {
        // Walking down, position 5 with step -2 gives (5 + 2 - 1) / 2 = 3, for positions 5, 3 and
        // 1.
        if (position < 1) position += period * ((period - position) / period);
        if (step < -0x20000 || position + n * step < 0)
            n = std::min(n, (position - int64_t(step) - 1) / -int64_t(step));
    }
    return n;
}

// The walk of one run of a fill: edge(i, pixel) for the pixels of a clipped fill outside
// its interior, chunk(i, position, n) for runs of n pixels the sampler reads.
template <typename Edge, typename Chunk>
void walkRun(RColor& colour, int32_t xStart, int32_t count, Edge edge, Chunk chunk) {
    const BitmapFillData& fill = *static_cast<const BitmapFillData*>(colour.data);
    // A fill without a source, an empty run or a bitmap without pixels ends here with no callback
    // made, so the caller's pixels stay as they were.
    if (!fill.source || count <= 0) return;
    const int32_t width = fill.source->getWidth(), height = fill.source->getHeight();
    if (width < 1 || height < 1) return;
    const BitmapPosition start = bitmapPositionOf(fill, xStart, currentRow(colour));
    if (fill.clipped()) {
        int32_t first = 0, end = count;
        // Pixels before the interior are handed over one at a time. When the whole run lies
        // outside, this loop uses it up and neither the loop below nor the chunk has work.
        for (BitmapPosition p = start; first < end && !isInterior(fill, width, height, p); ++first) {
            edge(first, clampedPixel(fill, p));
            advance(fill, p, 1);
        }
        // The tail is taken from the last pixel backwards, before the middle chunk. Callbacks
        // therefore do not arrive from left to right and must place each pixel by the index they
        // are given.
        while (end > first) {
            const BitmapPosition p = positionAt(fill, start, end - 1);
            if (isInterior(fill, width, height, p)) break;
            edge(end - 1, clampedPixel(fill, p));
            --end;
        }
        // The interior is convex and the walk straight, so everything between lies in it
        // and nothing is wrapped.
        if (end > first) chunk(first, positionAt(fill, start, first), end - first);
        return;
    }
    // A repeated bitmap is cut wherever either axis would leave its period, so the samplers can
    // read a chunk without testing for wraps.
    const int64_t periodU = wrapPeriod(width), periodV = wrapPeriod(height);
    int64_t u = floorMod(start.u, periodU), v = floorMod(start.v, periodV);
    for (int32_t index = 0; index < count;) {
        int64_t n = count - index;
        n = stepsInside(u, fill.stepA, periodU, n);
        // The second call gets the length that the first allowed, so the chunk ends at whichever
        // axis wraps first.
        n = stepsInside(v, fill.stepB, periodV, n);
        // Without this the loop would repeat for ever on a chunk that makes no progress.
        if (n < 1) return;
        chunk(index, BitmapPosition{int32_t(u), int32_t(v)}, int32_t(n));
        // The sums are kept in 64 bits and may now lie outside the period; the next round's
        // stepsInside brings them back.
        u += n * fill.stepA;
        v += n * fill.stepB;
        index += int32_t(n);
    }
}

void fetchWithTable(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    const BitmapFillData& fill = fillOf(colour);
    walkRun(
        *colour, xStart, xEnd - xStart,
        [&](int32_t i, RGBI pixel) {
            // The edge pixel is stored first, so the table works on the run in place, just as it
            // does for a chunk.
            run[i] = pixel;
            applyTable(fill, *colour, run + i, 1);
        },
        [&](int32_t i, BitmapPosition p, int32_t n) {
            fill.pointSampler(fill, p, n, run + i);
            applyTable(fill, *colour, run + i, n);
        });
}

int32_t bytesPerPixelOf(int32_t format) {
    return format == kPixelFormat15 ? 2 : 4;
}

// Where target pixels [x, x + n) start in the row, and how many of them lie inside it.
int32_t targetRoom(RasterContext& target, int32_t x, int32_t n, uint8_t*& first) {
    const int32_t bytes = bytesPerPixelOf(target.pixelFormat);
    first = target.rowPointer + int64_t(target.xOffset + x) * bytes;
    // The end of the row depends on the pixel size, hence the two limits. A piece that starts
    // before the row or past its end gets no room, and one that runs over the end is shortened.
    const uint8_t* end = bytes == 4 ? target.pixelEnd32() : target.pixelEnd();
    if (first >= end || target.xOffset + x < 0) return 0;
    return int32_t(std::min<int64_t>(n, (end - first) / bytes));
}

}  // namespace

BitmapSampler pointSamplerFor(int32_t format) {
    switch (format) {
        case SBitmapCore::kIndexed8:
            return pointSampler<Indexed8>;
        case SBitmapCore::kRGB555:
            return pointSampler<Rgb555>;
        case SBitmapCore::kARGB32:
            return pointSampler<Argb32>;
        case SBitmapCore::kExternal:
            return pointSampler<External>;
        default:
            // An unknown format gets the zero sampler rather than null, so the result can be
            // called without a test.
            return zeroSampler;
    }
}

// Frame sources have no smoothed reader here, so kExternal falls to the zero sampler like an
// unknown format.
BitmapSampler smoothedSamplerFor(int32_t format) {
    switch (format) {
        case SBitmapCore::kIndexed8:
            return smoothedSampler<Indexed8>;
        case SBitmapCore::kRGB555:
            return smoothedSampler<Rgb555>;
        case SBitmapCore::kARGB32:
            return smoothedSampler<Argb32>;
        default:
            return zeroSampler;
    }
}

// Null means that this pair of formats has no direct path; paintBitmap then goes through its
// scratch and writeRun.
DirectSampler directSamplerFor(int32_t targetFormat, int32_t format) {
    const bool to15 = targetFormat == kPixelFormat15;
    if (!to15 && targetFormat != kPixelFormat32Opaque && targetFormat != kPixelFormat32Alpha) return nullptr;
    switch (format) {
        case SBitmapCore::kIndexed8:
            return to15 ? direct15<Indexed8> : direct32<Indexed8>;
        case SBitmapCore::kRGB555:
            return to15 ? direct15<Rgb555> : direct32<Rgb555>;
        case SBitmapCore::kARGB32:
            return to15 ? direct15<Argb32> : direct32<Argb32>;
        case SBitmapCore::kExternal:
            return to15 ? direct15<External> : direct32<External>;
        default:
            return nullptr;
    }
}

// Just one pairing is served, 32-bit source to 32-bit target; the others get null.
DirectSampler directSmoothedSamplerFor(int32_t targetFormat, int32_t format) {
    const bool to32 = targetFormat == kPixelFormat32Opaque || targetFormat == kPixelFormat32Alpha;
    return to32 && format == SBitmapCore::kARGB32 ? directSmoothed32 : nullptr;
}

// Averages the source pixels under the footprint of each target pixel, which is how a shrunk
// bitmap avoids dropping rows and columns. False means that nothing was read or moved and the
// caller must sample in another way; true means that the whole run is filled and the position
// advanced.
bool sampleBitmapArea(const BitmapFillData& fill, BitmapPosition& p, int32_t count, RGBI* out) {
    // The sign is changed in 64 bits, since the smallest 32-bit step has no positive counterpart.
    auto magnitude = [](int32_t s) { return s < 0 ? int64_t(0) - s : int64_t(s); };
    const int64_t sxRaw = std::max(magnitude(fill.stepA), magnitude(fill.stepC));
    const int64_t syRaw = std::max(magnitude(fill.stepB), magnitude(fill.stepD));
    // A step of 0x10000 is one source pixel per target pixel, so at that size or below on both
    // axes there is nothing to average.
    if (sxRaw <= 0x10000 && syRaw <= 0x10000) return false;
    const SourceView s(fill);
    const int32_t format = s.bitmap.format.get();
    const bool readable = s.bits && (format == SBitmapCore::kRGB555 || format == SBitmapCore::kARGB32 ||
                                     (format == SBitmapCore::kIndexed8 && s.bitmap.palette));
    // Here true is returned with zero pixels: the request counts as answered, and the caller does
    // not try to read the same bits again.
    if (!readable || s.width < 1 || s.height < 1) {
        zeroSampler(fill, p, count, out);
        return true;
    }
    auto read = [&](int32_t column, int32_t row) {
        return format == SBitmapCore::kIndexed8 ? Indexed8::read(s, column, row)
               : format == SBitmapCore::kRGB555 ? Rgb555::read(s, column, row)
                                                : Argb32::read(s, column, row);
    };
    // A footprint wider than the bitmap covers all of it; keeping it to the bitmap's
    // size bounds the work of one pixel.
    const int64_t sx = std::min(sxRaw, int64_t(s.width) << 16), sy = std::min(syRaw, int64_t(s.height) << 16);
    const bool clamp = fill.clipped();
    const bool transparent = fill.transparent();
    // A footprint may reach past the bitmap. A clipped fill then repeats its edge pixels and a
    // tiled one goes round to the other side.
    auto place = [clamp](int64_t index, int32_t size) {
        return int32_t(clamp ? std::clamp<int64_t>(index, 0, size - 1) : floorMod(index, size));
    };
    auto weightOf = [](int64_t index, int64_t first, int64_t last, int64_t start, int64_t size) -> uint32_t {
        // A footprint from 0.25 that is 2 pixels long touches pixels 0, 1 and 2 with weights 255 -
        // 64 = 191, 256 and 64. When it begins and ends in the same pixel, the first rule applies.
        if (index == first) return uint32_t(255 - ((start >> 8) & 255));
        if (index == last) return uint32_t(((start + size) >> 8) & 255);
        return 256;
    };
    uint32_t u = uint32_t(p.u), v = uint32_t(p.v);
    for (int32_t i = 0; i < count; ++i, u += uint32_t(fill.stepA), v += uint32_t(fill.stepB)) {
        const int64_t u0 = int32_t(u), v0 = int32_t(v);
        const int64_t firstColumn = u0 >> 16, lastColumn = (u0 + sx) >> 16;
        const int64_t firstRow = v0 >> 16, lastRow = (v0 + sy) >> 16;
        uint64_t total = 0, sums[4] = {};
        for (int64_t y = firstRow; y <= lastRow; ++y) {
            const uint32_t rowWeight = weightOf(y, firstRow, lastRow, v0, sy);
            const int32_t row = place(y, s.height);
            for (int64_t x = firstColumn; x <= lastColumn; ++x) {
                const RGBI pixel = read(place(x, s.width), row);
                // In an opaque fill a clear pixel is left out of the sums and of the total, so it
                // does not darken the average of the others.
                if (!transparent && pixel.alpha == 0) continue;
                const uint32_t weight = (weightOf(x, firstColumn, lastColumn, u0, sx) * rowWeight) >> 8;
                total += weight;
                sums[0] += uint64_t(weight) * pixel.blue;
                sums[1] += uint64_t(weight) * pixel.green;
                sums[2] += uint64_t(weight) * pixel.red;
                sums[3] += uint64_t(weight) * pixel.alpha;
            }
        }
        if (sums[3] != 0 && total != 0) {
            auto average = [total](uint64_t sum) {
                // Up to a total of 0xFFFF the division is replaced by a 24-bit reciprocal: total
                // 512 gives 32768, and a sum of 51200 times that, shifted down by 24, gives 100.
                // Larger totals are divided directly, as their reciprocal would keep too few
                // digits.
                return uint16_t((total > 0xFFFF ? sum / total : (sum * (0x1000000 / total)) >> 24) & 255);
            };
            out[i] = {average(sums[0]), average(sums[1]), average(sums[2]), average(sums[3])};
        } else if (total > 0 && transparent) {
            out[i] = RGBI{};
        } else {
            // Reached when no pixel added any weight, or when an opaque fill has no alpha in its
            // sums; the pixel at the footprint's start stands in for the average.
            out[i] = read(place(firstColumn, s.width), place(firstRow, s.height));
        }
    }
    p = {int32_t(u), int32_t(v)};
    return true;
}

BitmapPosition bitmapPositionOf(const BitmapFillData& fill, int32_t x, int32_t row) {
    Zunder::SPOINT mapped;
    // The target pixel is shifted to 16.16 as unsigned, so a negative coordinate is not shifted as
    // a signed value. The high-quality origin is added after the mapping, in source units, and
    // wraps in the same way.
    fill.sampledInverse.transformPoint(
        Zunder::SPOINT{int32_t(uint32_t(x) << 16), int32_t(uint32_t(row) << 16)}, mapped);
    if (fill.highQuality()) {
        mapped.x = int32_t(uint32_t(mapped.x) + uint32_t(fill.originX));
        mapped.y = int32_t(uint32_t(mapped.y) + uint32_t(fill.originY));
    }
    return {mapped.x, mapped.y};
}

void fetchBitmap(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    fetchWithTable(colour, xStart, xEnd, run);
}

void fetchBitmapBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    // fetchBitmap is passed along as the plain fetch whose pixels are to be blended into the run.
    fetchBlendedThrough(colour, xStart, xEnd, run, fetchBitmap);
}

// Blends one row of 32-bit words straight over the run, so `run` must already hold the pixels
// underneath. The words are read in order whatever the fill's steps and format say, and no colour
// table is applied: it must be chosen only for a 32-bit source at unit scale without a transform.
void fetchBitmapUnitScale32(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    const BitmapFillData& fill = fillOf(colour);
    const int32_t count = xEnd - xStart;
    if (count <= 0) return;
    if (colour->blendMode != 1 || !fill.source) return fetchBitmapBlended(colour, xStart, xEnd, run);
    const SourceView s(fill);
    const BitmapPosition p = bitmapPositionOf(fill, xStart, currentRow(*colour));
    const int32_t column = p.u >> 16, row = p.v >> 16;
    // The whole run has to lie inside the bitmap, otherwise the general path takes it. Comparing
    // the column with width - count avoids a sum that could overflow.
    if (!s.bits || p.u < 0 || column > s.width - count || p.v < 0 || row >= s.height)
        return fetchBitmapBlended(colour, xStart, xEnd, run);
    const uint8_t* pixels = s.row(row) + int64_t(column) * 4;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, pixels + 4 * i, 4);
        const uint32_t alpha = word >> 24;
        // A clear pixel leaves the run as it is and a full one replaces it, so the blend is
        // computed just for alphas in between.
        if (alpha == 0) continue;
        run[i] = alpha == 255 ? RGBI::fromWord(word) : compositeOver(RGBI::fromWord(word), run[i]);
    }
}

void paintBitmap(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    RasterContext* target = colour->context;
    // Without a row or a writer there is no target, and the call does nothing.
    if (!target || !target->rowPointer || !target->writeRun) return;
    const BitmapFillData& fill = fillOf(colour);
    // Written before it is read: left unset, not cleared on every call.
    alignas(RGBI) unsigned char scratchBytes[sizeof(RGBI) * kScratchPixels];
    RGBI* const scratch = reinterpret_cast<RGBI*>(scratchBytes);
    walkRun(
        *colour, xStart, xEnd - xStart,
        [&](int32_t i, RGBI pixel) {
            applyTable(fill, *colour, &pixel, 1);
            // Edge pixels go through writeRun one by one, even when the fill has a direct sampler.
            target->writeRun(*target, xStart + i, xStart + i + 1, &pixel, uint32_t(flags));
        },
        [&](int32_t i, BitmapPosition p, int32_t n) {
            for (int32_t done = 0; done < n;) {
                // A direct sampler writes the target itself, so it takes the chunk whole.
                const int32_t piece = fill.directSampler ? n - done : std::min(n - done, kScratchPixels);
                const int32_t x = xStart + i + done;
                if (fill.directSampler) {
                    uint8_t* first;
                    // A direct sampler writes straight into row memory, so its count is cut to the
                    // room left in the row. Neither the colour table nor writeRun takes part on
                    // this path.
                    const int32_t room = targetRoom(*target, x, piece, first);
                    // The sampler advances the position it is given by `room`, which may be less
                    // than the piece. It therefore gets a copy, and `p` is moved on by the full
                    // piece below.
                    BitmapPosition walked = p;
                    if (room > 0) fill.directSampler(fill, walked, room, first);
                } else {
                    BitmapPosition walked = p;
                    fill.pointSampler(fill, walked, piece, scratch);
                    applyTable(fill, *colour, scratch, piece);
                    target->writeRun(*target, x, x + piece, scratch, uint32_t(flags));
                }
                advance(fill, p, piece);
                done += piece;
            }
        });
}

// Computes the fill's colour at a single pixel and leaves it in the colour object. Without a
// source or with an empty bitmap the previous colour stays.
void bitmapPixel(RColor* colour, int32_t x) {
    const BitmapFillData& fill = fillOf(colour);
    if (!fill.source) return;
    const int32_t width = fill.source->getWidth(), height = fill.source->getHeight();
    if (width < 1 || height < 1) return;
    BitmapPosition p = bitmapPositionOf(fill, x, currentRow(*colour));
    if (fill.clipped()) {
        // The clamped read serves inside and outside alike, so a single pixel needs no interior
        // test.
        colour->color = clampedPixel(fill, p);
    } else {
        // The position is wrapped into the bitmap first, because the sampler does no wrapping of
        // its own.
        p = {int32_t(floorMod(p.u, wrapPeriod(width))), int32_t(floorMod(p.v, wrapPeriod(height)))};
        fill.pointSampler(fill, p, 1, &colour->color);
    }
    applyTable(fill, *colour, &colour->color, 1);
}

}  // namespace render
