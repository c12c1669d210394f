/*
 * Combines the pixels of one bitmap into another by threshold, lookup tables, weighted mixing or
 * channel copying, and builds a bitmap of the differences between two. The combining operations
 * hand a small function to `forEachCopiedPixel`, which does the clipping, locking and change
 * reporting, and which passes them words as the canvases store them. Bitmaps with alpha store
 * premultiplied colour, so `paletteMap`, `merge` and `copyChannel` go through `readableForm`
 * before their arithmetic and through `storedForm` after it. `compare` only reads its two inputs
 * and does its own locking.
 */
#include <cstring>

#include "base/geom/ColorARGB.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// The loops here treat each pixel as one 32-bit word and copy four bytes per pixel, so canvases of
// other kinds must be turned away first.
bool isWordKind(const Canvas& canvas) {
    const uint32_t kind = canvas.kind.get();
    return kind == Canvas::kOpaque32 || kind == Canvas::kAlpha32;
}

uint32_t channelOf(uint32_t argb, uint32_t channel) {
    switch (channel) {
        case BitmapDataCore::kRedChannel:
            return (argb >> 16) & 255;
        case BitmapDataCore::kGreenChannel:
            return (argb >> 8) & 255;
        case BitmapDataCore::kBlueChannel:
            return argb & 255;
        case BitmapDataCore::kAlphaChannel:
            return argb >> 24;
        default:
            // An unknown source channel reads as 0, so `copyChannel` then writes 0 into the
            // destination channel.
            return 0;
    }
}

// `value` must be 0 to 255, as a larger one would spill into the neighbouring channel; `channelOf`
// gives nothing larger. An unknown channel leaves the colour as it was.
uint32_t withChannel(uint32_t argb, uint32_t channel, uint32_t value) {
    switch (channel) {
        case BitmapDataCore::kRedChannel:
            return (argb & 0xFF00FFFFu) | value << 16;
        case BitmapDataCore::kGreenChannel:
            return (argb & 0xFFFF00FFu) | value << 8;
        case BitmapDataCore::kBlueChannel:
            return (argb & 0xFFFFFF00u) | value;
        case BitmapDataCore::kAlphaChannel:
            return (argb & 0x00FFFFFFu) | value << 24;
        default:
            return argb;
    }
}

// The comparison is unsigned and covers the whole masked word, so with several channels in the
// mask the highest one weighs most.
bool passes(uint32_t value, uint32_t against, BitmapDataCore::ThresholdTest test) {
    using Test = BitmapDataCore::ThresholdTest;
    switch (test) {
        case Test::kLess:
            return value < against;
        case Test::kGreater:
            return value > against;
        case Test::kEqual:
            return value == against;
        case Test::kNotEqual:
            return value != against;
        case Test::kLessOrEqual:
            return value <= against;
        case Test::kGreaterOrEqual:
            return value >= against;
    }
    return false;
}

// (s × m + d × (256 − m)) >> 8 of one channel.
uint32_t mix(uint32_t s, uint32_t d, uint32_t m) {
    // With s = 200, d = 100 and m = 64 this is (12800 + 19200) >> 8 = 125. An m of 256 gives
    // exactly s and 0 gives exactly d; above 256 the unsigned subtraction would wrap, which is why
    // `merge` refuses such multipliers.
    return ((s * m + d * (256 - m)) >> 8) & 255;
}

}  // namespace

uint32_t BitmapDataCore::storedForm(uint32_t argb) const {
    // The alpha byte is set to 255 before scaling so that it comes out as the alpha itself;
    // scaling the original byte would apply alpha to alpha.
    return m_transparent ? Zunder::scaleColorARGB(argb | 0xFF000000u, argb >> 24) : argb | 0xFF000000u;
}

uint32_t BitmapDataCore::readableForm(uint32_t stored) const {
    return m_transparent ? Zunder::unpremultiplyARGB(stored) : stored | 0xFF000000u;
}

template <typename Visit>
bool BitmapDataCore::forEachCopiedPixel(BitmapDataCore& source, const SRECT& sourceRect,
                                        SPOINT destinationPoint, Visit&& visit) {
    // The writable canvas is asked for before the source's is read, so a bitmap that is its own
    // source uses `m_canvas` as it stands after that call.
    Canvas* to = writableCanvas();
    Canvas* from = source.m_canvas.get();
    if (!from || !to || !isWordKind(*from) || !isWordKind(*to)) return false;
    SRECT fromRect, toRect;
    if (!clipCopyRects(from->width.get(), from->height.get(), to->width.get(), to->height.get(), sourceRect,
                       destinationPoint, fromRect, toRect))
        return false;
    if (!from->lock(&fromRect, 0)) return false;
    if (!to->lock(&toRect, 0)) {
        // Every lock taken must be given back on each way out; the source is released as unchanged
        // because it was only read.
        from->unlock(Canvas::kUnchanged);
        return false;
    }
    // Pixels are read before any is written, so a bitmap may be its own source.
    const int32_t width = fromRect.xmax - fromRect.xmin;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < fromRect.ymax - fromRect.ymin; ++y) {
        const uint8_t* in = from->getPixelAddress(fromRect.xmin, fromRect.ymin + y);
        uint8_t* out = to->getPixelAddress(toRect.xmin, toRect.ymin + y);
        // Leaves the loop without returning, so both canvases are still unlocked and the area is
        // still reported.
        if (!in || !out) break;
        std::memcpy(row.data(), in, size_t(width) * 4);
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        for (int32_t x = 0; x < width; ++x) visit(row[x], pixels[x]);
    }
    to->unlock(0);
    from->unlock(Canvas::kUnchanged);
    // Comes after both unlocks because, unless the bitmap is locked, this calls its users at once,
    // and they may want to read the canvas.
    invalidateRect(toRect, true);
    return true;
}

uint32_t BitmapDataCore::threshold(BitmapDataCore& source, const SRECT& sourceRect, SPOINT destinationPoint,
                                   uint32_t thresholdValue, uint32_t colour, uint32_t mask,
                                   ThresholdTest test, bool copySource) {
    // Turns away values outside the enumeration, for which `passes` has no case. The answer 0 is
    // also what a copy that could not start gives.
    if (int32_t(test) < 0 || test > ThresholdTest::kGreaterOrEqual) return 0;
    // Both sides are masked, so bits outside the mask never decide. With mask 0x00FF0000,
    // threshold 0x00800000 and `kGreater`, the pixel 0xFF902010 becomes 0x00900000 and passes.
    const uint32_t against = thresholdValue & mask;
    // A bitmap without alpha must keep 255 in the top byte of each stored word, whatever the
    // source or colour brings.
    const uint32_t forcedAlpha = m_transparent ? 0 : 0xFF000000u;
    uint32_t passed = 0;
    forEachCopiedPixel(source, sourceRect, destinationPoint, [&](uint32_t s, uint32_t& d) {
        if (passes(s & mask, against, test)) {
            d = colour | forcedAlpha;
            ++passed;
        } else if (copySource) {
            d = s | forcedAlpha;
        }
    });
    return passed;
}

void BitmapDataCore::paletteMap(BitmapDataCore& source, const SRECT& sourceRect, SPOINT destinationPoint,
                                const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                                const uint32_t* alpha) {
    forEachCopiedPixel(source, sourceRect, destinationPoint, [&](uint32_t stored, uint32_t& d) {
        const uint32_t p = source.readableForm(stored);
        // Table entries are whole words that are added together, so one channel can feed another:
        // a red entry of 0x00000040 adds 64 to blue. Sums may carry into the next channel, and the
        // total wraps at 32 bits. Each table given needs 256 entries; a null one passes its
        // channel through.
        const uint32_t v = (red ? red[(p >> 16) & 255] : p & 0xFF0000u) +
                           (green ? green[(p >> 8) & 255] : p & 0xFF00u) +
                           (blue ? blue[p & 255] : p & 0xFFu) + (alpha ? alpha[p >> 24] : p & 0xFF000000u);
        d = storedForm(v);
    });
}

void BitmapDataCore::merge(BitmapDataCore& source, const SRECT& sourceRect, SPOINT destinationPoint,
                           uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
                           uint32_t alphaMultiplier) {
    if (redMultiplier > 256 || greenMultiplier > 256 || blueMultiplier > 256 || alphaMultiplier > 256) return;
    forEachCopiedPixel(source, sourceRect, destinationPoint, [&](uint32_t stored, uint32_t& d) {
        // Each bitmap converts with its own `readableForm`, so an opaque source mixed into a
        // bitmap with alpha counts as alpha 255.
        const uint32_t s = source.readableForm(stored), under = readableForm(d);
        const uint32_t a = m_transparent ? mix(s >> 24, under >> 24, alphaMultiplier) : 255;
        d = storedForm(a << 24 | mix((s >> 16) & 255, (under >> 16) & 255, redMultiplier) << 16 |
                       mix((s >> 8) & 255, (under >> 8) & 255, greenMultiplier) << 8 |
                       mix(s & 255, under & 255, blueMultiplier));
    });
}

void BitmapDataCore::copyChannel(BitmapDataCore& source, const SRECT& sourceRect, SPOINT destinationPoint,
                                 uint32_t sourceChannel, uint32_t destinationChannel) {
    forEachCopiedPixel(source, sourceRect, destinationPoint, [&](uint32_t stored, uint32_t& d) {
        // The channel is replaced in the unpremultiplied colour: alpha 0x80 copied into the red of
        // 0xFF102030 gives 0xFF802030. When the destination channel is alpha, `storedForm` then
        // rescales the colour by the new alpha.
        d = storedForm(withChannel(readableForm(d), destinationChannel,
                                   channelOf(source.readableForm(stored), sourceChannel)));
    });
}

// Answers null both when the bitmaps cannot be compared (no pixels, different sizes, a kind that
// is not 32-bit, a refused lock) and when no differing pixel is found.
std::unique_ptr<BitmapDataCore> BitmapDataCore::compare(BitmapDataCore& a, BitmapDataCore& b) {
    const int32_t width = a.getWidth(), height = a.getHeight();
    if (!a.m_canvas || !b.m_canvas || width != b.getWidth() || height != b.getHeight()) return nullptr;
    if (!isWordKind(*a.m_canvas) || !isWordKind(*b.m_canvas)) return nullptr;
    if (!a.m_canvas->lock(nullptr, 0)) return nullptr;
    if (!b.m_canvas->lock(nullptr, 0)) {
        a.m_canvas->unlock(Canvas::kUnchanged);
        return nullptr;
    }
    std::unique_ptr<BitmapDataCore> differences;
    for (int32_t y = 0; y < height; ++y) {
        const auto* rowA = reinterpret_cast<const uint32_t*>(a.m_canvas->getPixelAddress(0, y));
        const auto* rowB = reinterpret_cast<const uint32_t*>(b.m_canvas->getPixelAddress(0, y));
        if (!rowA || !rowB) break;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pa = a.readableForm(rowA[x]), pb = b.readableForm(rowB[x]);
            // Equality is decided on the stored words, with the unused top byte of an opaque
            // bitmap forced to 255 so that its content cannot count as a difference.
            if ((a.m_transparent ? rowA[x] : rowA[x] | 0xFF000000u) ==
                (b.m_transparent ? rowB[x] : rowB[x] | 0xFF000000u))
                continue;
            // Created at the first difference and filled with 0, so equal pixels stay fully
            // transparent and identical bitmaps cost no canvas.
            if (!differences)
                differences = std::make_unique<BitmapDataCore>(a.m_host, width, height, true, 0);
            // A colour difference gives an opaque pixel with each channel subtracted modulo 256,
            // so red 0x10 against 0x20 gives 0xF0. When only alpha differs the pixel is white with
            // the alpha difference on top: 0x80 against 0x40 gives 0x40FFFFFF.
            const uint32_t difference = (pa & 0xFFFFFFu) != (pb & 0xFFFFFFu)
                                            ? 0xFF000000u | (((pa >> 16) - (pb >> 16)) & 255) << 16 |
                                                  (((pa >> 8) - (pb >> 8)) & 255) << 8 | ((pa - pb) & 255)
                                            : ((pa >> 24) - (pb >> 24)) << 24 | 0xFFFFFFu;
            differences->setPixel32(x, y, difference);
        }
    }
    b.m_canvas->unlock(Canvas::kUnchanged);
    a.m_canvas->unlock(Canvas::kUnchanged);
    return differences;
}

}  // namespace render
