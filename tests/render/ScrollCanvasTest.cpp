// Moving a canvas's pixels in place for a scrolled surface: every direction, top-down
// and bottom-up rows, the area smaller than the canvas, and shifts of the whole area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/soft/surfaces/PixelBlocks.h"
#include "tests/render/MemoryCanvas.h"

namespace {

using render::MemoryCanvas;

// Pixel (x, y) holds x + 100 y + 1, so a moved pixel tells where it came from.
void scrollCanvasFillNumbered(MemoryCanvas& canvas) {
    for (int32_t y = 0; y < canvas.height.get(); ++y)
        for (int32_t x = 0; x < canvas.width.get(); ++x) {
            const uint32_t value = uint32_t(x + 100 * y + 1);
            std::memcpy(canvas.memory.data() + (size_t(y) * canvas.width.get() + x) * 4, &value, 4);
        }
}

// The pixel (x, y) as the canvas presents it (bottom-up canvases store the last row first).
uint32_t scrollCanvasPixel(const MemoryCanvas& canvas, int32_t x, int32_t y) {
    const int32_t row = canvas.bottomUp ? canvas.height.get() - 1 - y : y;
    uint32_t value;
    std::memcpy(&value, canvas.memory.data() + (size_t(row) * canvas.width.get() + x) * 4, 4);
    return value;
}

}  // namespace

TEST(ScrollCanvas, MovesTheAreaAndKeepsWhatItUncovers) {
    struct Case {
        int32_t dx, dy;
    };
    const Case cases[] = {{-3, 0}, {3, 0}, {0, -2}, {0, 2}, {2, -1}, {-1, 3}};
    for (bool bottomUp : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << (bottomUp ? " bottom-up" : ""));
            render::TestCanvasFactory factory;
            // The area is 10 x 6 of a 12 x 8 canvas: the pixels beyond it stay as they were.
            MemoryCanvas canvas(&factory, 12, 8, render::Canvas::kAlpha32, bottomUp);
            scrollCanvasFillNumbered(canvas);
            std::vector<uint32_t> before;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 12; ++x) before.push_back(scrollCanvasPixel(canvas, x, y));
            ASSERT_TRUE(render::scrollCanvas(&canvas, c.dx, c.dy, 6, 10));
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 12; ++x) {
                    const int32_t fromX = x - c.dx, fromY = y - c.dy;
                    const bool moved = x < 10 && y < 6 && fromX >= 0 && fromX < 10 && fromY >= 0 && fromY < 6;
                    const uint32_t expected =
                        moved ? before[size_t(fromY) * 12 + fromX] : before[size_t(y) * 12 + x];
                    ASSERT_EQ(scrollCanvasPixel(canvas, x, y), expected) << x << "," << y;
                }
        }
}

// A move of the whole area or more, or none, leaves every pixel; a canvas smaller than
// the area is refused.
TEST(ScrollCanvas, NothingToMoveLeavesThePixels) {
    render::TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 100, 4, render::Canvas::kAlpha32);
    scrollCanvasFillNumbered(canvas);
    const std::vector<uint8_t> before = canvas.memory;
    EXPECT_TRUE(render::scrollCanvas(&canvas, 0, 0, 4, 100));
    EXPECT_TRUE(render::scrollCanvas(&canvas, 100, 0, 4, 100));
    EXPECT_TRUE(render::scrollCanvas(&canvas, 0, -4, 4, 100));
    EXPECT_EQ(canvas.memory, before);
    EXPECT_FALSE(render::scrollCanvas(&canvas, 1, 0, 5, 100)) << "taller than the canvas";
    EXPECT_EQ(canvas.memory, before);
    // 97 pixels of each row move 3 columns to the left; the last 3 keep their pixels.
    ASSERT_TRUE(render::scrollCanvas(&canvas, -3, 0, 4, 100));
    EXPECT_EQ(scrollCanvasPixel(canvas, 0, 1), 3u + 100 + 1);
    EXPECT_EQ(scrollCanvasPixel(canvas, 96, 1), 99u + 100 + 1);
    EXPECT_EQ(scrollCanvasPixel(canvas, 97, 1), 97u + 100 + 1);
}
