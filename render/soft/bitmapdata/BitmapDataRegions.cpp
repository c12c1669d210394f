/*
 * Reads, writes, scrolls, searches and dissolves the pixels of a bitmap directly in its canvas.
 * Pixels pass either in readable form, with alpha not multiplied in, or in stored form, which is
 * premultiplied for a transparent bitmap and has full alpha for an opaque one. Writers first
 * obtain pixels of their own through ensureOwnPixels, and the canvas is touched only between its
 * lock and unlock. The rectangle transfers refuse a rectangle that is not wholly on the canvas,
 * whereas the dissolve clips its rectangles and returns a state from which a later call can go on.
 */
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// Feedback masks of maximal-length Galois shift registers, by their number of bits.
constexpr uint32_t kDissolveMasks[33] = {
    0,         0,         0x3,        0x6,        0xC,        0x14,      0x30,     0x60,      0xB8,
    0x110,     0x240,     0x500,      0xCA0,      0x1B00,     0x3500,    0x6000,   0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,    0x140000,   0x300000,   0x420000,  0xD80000, 0x1200000, 0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000};

// The number of bits of `value` (0 for 0).
int32_t bitCount(uint32_t value) {
    // This is the position of the highest set bit, not a count of the ones: 1 gives 1, 255 gives 8
    // and 256 gives 9.
    int32_t bits = 0;
    for (; value; value >>= 1) ++bits;
    return bits;
}

// Visits the rows of `rect` under the canvas's lock; false when it refuses.
template <typename Row>
bool forEachRow(Canvas& canvas, const SRECT& rect, uint32_t unlockFlags, Row&& row) {
    // The callback gets the row number counted from the top of `rect`, ready for indexing a packed
    // buffer. A row without an address is skipped and the result is still true. Readers pass
    // kUnchanged for the unlock, writers pass 0.
    if (!canvas.lock(&rect, 0)) return false;
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        uint8_t* line = canvas.getPixelAddress(rect.xmin, y);
        if (line) row(reinterpret_cast<uint32_t*>(line), y - rect.ymin);
    }
    canvas.unlock(unlockFlags);
    return true;
}

// Edges are half-open and an empty rectangle is refused, so callers may take the width as a
// positive size.
bool insideCanvas(const Canvas& canvas, const SRECT& rect) {
    return rect.xmin >= 0 && rect.ymin >= 0 && rect.xmin < rect.xmax && rect.ymin < rect.ymax &&
           rect.xmax <= canvas.width.get() && rect.ymax <= canvas.height.get();
}

}  // namespace

// `out` must hold width x height words, packed without gaps between rows. A transparent bitmap has
// its alpha divided out again; an opaque one is copied as it stands.
bool BitmapDataCore::readPixels(const SRECT& rect, uint32_t* out) {
    if (!m_canvas || !insideCanvas(*m_canvas, rect)) return false;
    const auto width = size_t(rect.xmax - rect.xmin);
    return forEachRow(*m_canvas, rect, Canvas::kUnchanged, [&](const uint32_t* line, int32_t row) {
        uint32_t* to = out + size_t(row) * width;
        for (size_t x = 0; x < width; ++x)
            to[x] = m_transparent ? Zunder::unpremultiplyARGB(line[x]) : line[x];
    });
}

// The words are copied without conversion, so those of a transparent bitmap stay premultiplied.
// They suit storePixels, not writePixels.
bool BitmapDataCore::readStoredPixels(const SRECT& rect, uint32_t* out) {
    if (!m_canvas || !insideCanvas(*m_canvas, rect)) return false;
    const auto width = size_t(rect.xmax - rect.xmin);
    return forEachRow(*m_canvas, rect, Canvas::kUnchanged, [&](const uint32_t* line, int32_t row) {
        std::memcpy(out + size_t(row) * width, line, width * 4);
    });
}

// ensureOwnPixels has to be asked first, since the bounds test dereferences the canvas that its
// success vouches for. `in` is packed like the output of readPixels, and each word goes through
// storedForm.
bool BitmapDataCore::writePixels(const SRECT& rect, const uint32_t* in) {
    if (!ensureOwnPixels() || !insideCanvas(*m_canvas, rect)) return false;
    const auto width = size_t(rect.xmax - rect.xmin);
    const bool written = forEachRow(*m_canvas, rect, 0, [&](uint32_t* line, int32_t row) {
        const uint32_t* from = in + size_t(row) * width;
        for (size_t x = 0; x < width; ++x) line[x] = storedForm(from[x]);
    });
    if (written) invalidateRect(rect, true);
    return written;
}

bool BitmapDataCore::storePixels(const SRECT& rect, const uint32_t* stored) {
    if (!ensureOwnPixels() || !insideCanvas(*m_canvas, rect)) return false;
    const auto width = size_t(rect.xmax - rect.xmin);
    // An opaque bitmap keeps alpha 255 in every word, which colorBounds and readPixels build on.
    // For a transparent one nothing is added, so the caller must supply premultiplied words.
    const uint32_t forcedAlpha = m_transparent ? 0 : 0xFF000000u;
    const bool written = forEachRow(*m_canvas, rect, 0, [&](uint32_t* line, int32_t row) {
        const uint32_t* from = stored + size_t(row) * width;
        for (size_t x = 0; x < width; ++x) line[x] = from[x] | forcedAlpha;
    });
    if (written) invalidateRect(rect, true);
    return written;
}

void BitmapDataCore::scroll(int32_t dx, int32_t dy) {
    if (!ensureOwnPixels()) return;
    const int32_t width = getWidth(), height = getHeight();
    const SRECT whole{0, width, 0, height};
    // The rows are written from a full copy, so source and destination may overlap in any
    // direction without a row being read after it was overwritten.
    std::vector<uint32_t> before(size_t(width) * size_t(height));
    if (!forEachRow(*m_canvas, whole, Canvas::kUnchanged, [&](const uint32_t* line, int32_t row) {
            std::memcpy(before.data() + size_t(row) * size_t(width), line, size_t(width) * 4);
        }))
        return;
    // The shifts are taken in 64 bits, so no offset wraps back into the bitmap.
    const int64_t xFrom = std::clamp<int64_t>(int64_t(0) + dx, 0, width);
    // With width 100 and dx 30 the span is 30 to 100 and reads columns 0 to 69; with dx -30 it is
    // 0 to 70 and reads from column 30. A shift of the whole width or more leaves an empty span.
    const int64_t xTo = std::clamp<int64_t>(int64_t(width) + dx, 0, width);
    forEachRow(*m_canvas, whole, 0, [&](uint32_t* line, int32_t row) {
        const int64_t sourceRow = int64_t(row) - dy;
        // Rows that have no source row return untouched, and so do the columns outside the span:
        // the uncovered area keeps its old pixels.
        if (sourceRow < 0 || sourceRow >= height || xFrom >= xTo) return;
        const uint32_t* from = before.data() + size_t(sourceRow) * size_t(width);
        std::memcpy(line + xFrom, from + (xFrom - dx), size_t(xTo - xFrom) * 4);
    });
}

// The comparison is made on stored words, so for a transparent bitmap `colour` is matched against
// premultiplied channels. A false `findColor` looks for the pixels that do not match.
bool BitmapDataCore::colorBounds(uint32_t mask, uint32_t colour, bool findColor, SRECT& bounds) {
    if (!m_canvas) return false;
    if (!m_transparent) {
        mask |= 0xFF000000u;
        colour |= 0xFF000000u;
    }
    // These start values are an empty box, and `right` still at -1 after the scan means that
    // nothing was found.
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    const int32_t width = getWidth();
    if (!forEachRow(*m_canvas, SRECT{0, width, 0, getHeight()}, Canvas::kUnchanged,
                    [&](const uint32_t* line, int32_t row) {
                        for (int32_t x = 0; x < width; ++x) {
                            if (((line[x] & mask) == colour) != findColor) continue;
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, row);
                            // Rows arrive from top to bottom, so the last match has the largest
                            // row and no maximum is needed.
                            bottom = row;
                        }
                    }))
        return false;
    // The edges are made exclusive by adding 1. Finding nothing gives an all-zero rectangle and
    // still returns true; false is kept for a bitmap without a canvas or a refused lock.
    bounds = right < 0 ? SRECT{0, 0, 0, 0} : SRECT{left, right + 1, top, bottom + 1};
    return true;
}

int32_t BitmapDataCore::pixelDissolve(BitmapDataCore& source, const SRECT& sourceRect,
                                      SPOINT destinationPoint, int32_t seed, int32_t numPixels,
                                      uint32_t fillColour) {
    const bool fills = &source == this;
    // The fill colour is written as a stored word without conversion, apart from the alpha forced
    // on for an opaque bitmap.
    if (!m_transparent) fillColour |= 0xFF000000u;
    const bool sameForm = source.m_transparent == m_transparent;
    // The pixels of the sequence are gathered first, then handled under one lock; a
    // count that handles every pixel gathers none.
    std::vector<std::pair<uint32_t, uint32_t>> pixels;
    SRECT fromRect, toRect;
    if (!ensureOwnPixels() || !source.m_canvas ||
        !clipCopyRects(source.getWidth(), source.getHeight(), getWidth(), getHeight(), sourceRect,
                       destinationPoint, fromRect, toRect))
        return seed;
    const auto width = uint32_t(fromRect.xmax - fromRect.xmin);
    const auto height = uint32_t(fromRect.ymax - fromRect.ymin);
    // A rectangle of 100 x 50 needs 7 bits for columns up to 99 and 6 for rows up to 49, so a
    // 13-bit register with 8192 states runs over it.
    const int32_t bitsX = bitCount(width - 1), bitsY = bitCount(height - 1);
    // The mask table has entries for 2 to 32 bits, so each side has to supply at least one bit and
    // the sum may not pass 32. The seed is returned unchanged otherwise.
    if (bitsX < 1 || bitsY < 1 || bitsX + bitsY > 32) return seed;
    const uint32_t mask = kDissolveMasks[bitsX + bitsY];
    const uint64_t cycleStates = uint64_t(1) << (bitsX + bitsY);
    // Every state below 2^bits but 0 lies on one cycle, on which the pixels of the
    // rectangle other than its first are met once each and which ends where it starts.
    // A count beyond one round handles every pixel, and the rounds it runs past only
    // decide the seed, so they are skipped rather than run.
    const uint64_t perRound = uint64_t(width) * height - 1;
    // A register at 0 stays at 0, so seed 0 is replaced by the mask, a nonzero state of the cycle.
    uint32_t state = seed ? uint32_t(seed) : mask;
    uint64_t wanted = numPixels > 0 ? uint64_t(numPixels) : 0;
    // The first pixel belongs to state 0, which the cycle does not reach. It is therefore added by
    // hand and not counted against `numPixels`, so it is handled even for a count of 0.
    pixels.emplace_back(0, 0);
    uint64_t counted = 0;
    bool onCycle = false, everyPixel = false;
    while (counted < wanted) {
        // A seed with more bits than the register first shifts down. Until then its row number
        // lies beyond the rectangle, so nothing is counted before the cycle is entered.
        if (!onCycle && state < cycleStates) {
            onCycle = true;
            const uint64_t left = wanted - counted;
            everyPixel = left > perRound;
            // For 10 x 10 pixels a round counts 99, and a count of 250 is cut to 249 % 99 + 1 =
            // 52. Taking 1 off before the remainder and adding it after turns an exact multiple
            // into a full round instead of none, so the loop still stops just after a counted
            // pixel.
            if (everyPixel) wanted = counted + (left - 1) % perRound + 1;
        }
        // The low bits of the state are the column and the bits above them the row. States outside
        // the rectangle are stepped over without being counted.
        const uint32_t x = state & ((uint32_t(1) << bitsX) - 1), y = state >> bitsX;
        if (x < width && y < height) {
            if (!everyPixel) pixels.emplace_back(x, y);
            ++counted;
        }
        state = (state >> 1) ^ (state & 1 ? mask : 0);
    }
    // A bitmap that is its own source is only written, under one lock of the destination.
    Canvas* from = source.m_canvas.get();
    // When source and destination are the same, the canvas is not locked a second time. A refused
    // lock draws nothing but still returns the advanced state.
    if (!fills && !from->lock(&fromRect, 0)) return int32_t(state);
    if (!m_canvas->lock(&toRect, 0)) {
        if (!fills) from->unlock(Canvas::kUnchanged);
        return int32_t(state);
    }
    auto handle = [&](uint32_t x, uint32_t y) {
        auto* to = reinterpret_cast<uint32_t*>(
            m_canvas->getPixelAddress(toRect.xmin + int32_t(x), toRect.ymin + int32_t(y)));
        if (!to) return;
        if (fills) {
            *to = fillColour;
            return;
        }
        const auto* pixel = reinterpret_cast<const uint32_t*>(
            from->getPixelAddress(fromRect.xmin + int32_t(x), fromRect.ymin + int32_t(y)));
        // Two bitmaps that are both transparent or both opaque share the stored form and exchange
        // words as they are; otherwise the pixel goes through the readable form.
        if (pixel) *to = sameForm ? *pixel : storedForm(source.readableForm(*pixel));
    };
    if (everyPixel) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) handle(x, y);
    } else {
        for (const auto& [x, y] : pixels) handle(x, y);
    }
    m_canvas->unlock(0);
    if (!fills) from->unlock(Canvas::kUnchanged);
    // The whole target rectangle is reported, even when only a few scattered pixels changed.
    invalidateRect(toRect, true);
    return int32_t(state);
}

}  // namespace render
