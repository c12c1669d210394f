// Blits from a bitmap: its rows land on a canvas as the same pixels in a canvas would,
// converted and blended alike and clipped to the canvas; the bitmap is locked only while
// the record lives; palette bitmaps have no canvas kind and blit nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/surfaces/PixelBlocks.h"
#include "tests/render/MemoryCanvas.h"

namespace {

using render::BlitSource;
using render::Canvas;
using render::MemoryCanvas;
using render::SBitmapCore;

constexpr int32_t kBlitSourceWidth = 5, kBlitSourceHeight = 3;

// Words or half-words of a pixel pattern that mixes opaque, translucent and clear
// pixels (premultiplied) or colours (5-5-5).
uint32_t blitSourcePattern(int32_t x, int32_t y, bool wide) {
    if (!wide) return uint32_t((x * 7 + y * 3) << 10 | (x + y) << 5 | (31 - x)) & 0x7FFF;
    const uint32_t alpha = (x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 128 : 0;
    const uint32_t red = alpha * uint32_t(x + 1) / 6, green = alpha / 2, blue = alpha * uint32_t(y + 1) / 4;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

void blitSourceFillBitmap(SBitmapCore& bitmap, bool wide) {
    bitmap.lockBits(true);
    uint8_t* rows = bitmap.getBits();
    const int64_t stride = bitmap.rowBytes.get();
    for (int32_t y = 0; y < kBlitSourceHeight; ++y)
        for (int32_t x = 0; x < kBlitSourceWidth; ++x) {
            const uint32_t value = blitSourcePattern(x, y, wide);
            if (wide) {
                std::memcpy(rows + y * stride + x * 4, &value, 4);
            } else {
                const uint16_t half = uint16_t(value);
                std::memcpy(rows + y * stride + x * 2, &half, 2);
            }
        }
    bitmap.unlockBits();
}

void blitSourceFillCanvas(MemoryCanvas& canvas, bool wide) {
    const int32_t bytes = wide ? 4 : 2;
    for (int32_t y = 0; y < kBlitSourceHeight; ++y)
        for (int32_t x = 0; x < kBlitSourceWidth; ++x) {
            const uint32_t value = blitSourcePattern(x, y, wide);
            std::memcpy(canvas.memory.data() + (size_t(y) * kBlitSourceWidth + x) * bytes, &value,
                        size_t(bytes));
        }
}

// A grey opaque canvas to blit onto.
void blitSourceFillDestination(MemoryCanvas& canvas) {
    for (size_t i = 0; i + 4 <= canvas.memory.size(); i += 4) {
        const uint32_t grey = 0xFF606060u + uint32_t(i / 4 % 7);
        std::memcpy(canvas.memory.data() + i, &grey, 4);
    }
}

}  // namespace

// A bitmap of each pixel format that has a canvas kind lands on a canvas as the same
// pixels held by a canvas do, including where the copy is cut by the canvas edge.
TEST(BlitSource, ABitmapBlitsAsTheSamePixelsInACanvas) {
    struct Case {
        const char* what;
        int32_t format;
        uint32_t canvasKind;
        Zunder::SRECT from;
        Zunder::SPOINT to;
    };
    const Case cases[] = {
        {"premultiplied, whole", SBitmapCore::kARGB32, Canvas::kAlpha32, {0, 5, 0, 3}, {1, 1}},
        {"premultiplied, cut by the right and bottom edges",
         SBitmapCore::kARGB32,
         Canvas::kAlpha32,
         {1, 5, 0, 3},
         {5, 3}},
        {"premultiplied, cut by the left edge",
         SBitmapCore::kARGB32,
         Canvas::kAlpha32,
         {0, 5, 1, 3},
         {-2, 0}},
        {"5-5-5", SBitmapCore::kRGB555, Canvas::kRGB555, {0, 5, 0, 3}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wide = c.format == SBitmapCore::kARGB32;
        SBitmapCore bitmap;
        ASSERT_TRUE(bitmap.allocBits(c.format, kBlitSourceWidth, kBlitSourceHeight, nullptr, true, true));
        blitSourceFillBitmap(bitmap, wide);
        render::TestCanvasFactory factory;
        MemoryCanvas pixels(&factory, kBlitSourceWidth, kBlitSourceHeight, c.canvasKind);
        blitSourceFillCanvas(pixels, wide);
        MemoryCanvas fromBitmap(&factory, 8, 5, Canvas::kOpaque32),
            fromCanvas(&factory, 8, 5, Canvas::kOpaque32);
        blitSourceFillDestination(fromBitmap);
        blitSourceFillDestination(fromCanvas);
        const render::PixelBandWorkers noWorkers;
        {
            const BlitSource source(bitmap, false);
            EXPECT_EQ(source.kind, c.canvasKind);
            render::blitToCanvas(source, fromBitmap, c.from, c.to, noWorkers);
        }
        render::blitToCanvas(BlitSource(pixels), fromCanvas, c.from, c.to, noWorkers);
        EXPECT_EQ(fromBitmap.memory, fromCanvas.memory);
        std::vector<uint8_t> untouched = fromBitmap.memory;
        blitSourceFillDestination(fromBitmap);
        EXPECT_NE(untouched, fromBitmap.memory) << "the blit changed the canvas";
        EXPECT_EQ(bitmap.lockCount, 0u) << "the record unlocked the bitmap";
        EXPECT_EQ(bitmap.lockedBits.get(), nullptr);
    }
}

// An opaque bitmap pixel replaces the canvas pixel; a clear one keeps it.
TEST(BlitSource, OpaquePixelsReplaceAndClearOnesKeep) {
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kARGB32, 2, 1, nullptr, true, true));
    bitmap.lockBits(true);
    const uint32_t words[2] = {0xFF102030u, 0x00000000u};
    std::memcpy(bitmap.getBits(), words, sizeof words);
    bitmap.unlockBits();
    render::TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 2, 1, Canvas::kAlpha32);
    blitSourceFillDestination(canvas);
    render::blitToCanvas(BlitSource(bitmap, false), canvas, {0, 2, 0, 1}, {0, 0}, render::PixelBandWorkers{});
    uint32_t result[2];
    std::memcpy(result, canvas.memory.data(), sizeof result);
    EXPECT_EQ(result[0], 0xFF102030u);
    EXPECT_EQ(result[1], 0xFF606061u);
}

// A palette bitmap has no canvas kind: the blit leaves the canvas as it was.
TEST(BlitSource, APaletteBitmapBlitsNothing) {
    SBitmapCore bitmap;
    const uint32_t palette[] = {2, 0xFFFF0000u, 0xFF00FF00u};
    ASSERT_TRUE(bitmap.allocBits(SBitmapCore::kIndexed8, 4, 2, palette, true, true));
    render::TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 4, 2, Canvas::kAlpha32);
    blitSourceFillDestination(canvas);
    const std::vector<uint8_t> before = canvas.memory;
    {
        const BlitSource source(bitmap, false);
        EXPECT_EQ(source.kind, BlitSource::kNoKind);
        render::blitToCanvas(source, canvas, {0, 4, 0, 2}, {0, 0}, render::PixelBandWorkers{});
    }
    EXPECT_EQ(canvas.memory, before);
    EXPECT_EQ(bitmap.lockCount, 0u);
}
