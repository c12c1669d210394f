#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "soft/raster/RasterGlobals.h"
#include "soft/raster/RasterThreadSlots.h"

namespace render::testing {
namespace {

// A white 32-bit canvas painted onto (the target is read back under every fill).
struct Frame {
    Frame(int32_t width, int32_t height, int32_t scale, uint32_t kind = Canvas::kAlpha32)
        : canvas(width, height, kind), context(globals, slots) {
        canvas.fill32(0xFFFFFFFF);
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.readBackTarget = 1;
        context.resetEdges();
    }
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
};

TEST(RasterContext, AnUnscaledRectangleFillsExactlyItsPixels) {
    Frame frame(16, 16, 1);
    SolidShape red(0xFFFF0000, REdge::kEvenOdd);
    red.rectangle(2, 3, 6, 9);
    ASSERT_TRUE(red.addTo(frame.context));
    frame.context.flush();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 9;
            EXPECT_EQ(frame.canvas.pixel32(x, y), inside ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST(RasterContext, AnAlignedRectangleAtScaleFourIsPaintedWithoutPartialPixels) {
    Frame frame(16, 16, 4);
    SolidShape blue(0xFF0000FF, REdge::kEvenOdd);
    blue.rectangle(8, 12, 40, 36);
    blue.addTo(frame.context);
    frame.context.flush();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 9;
            EXPECT_EQ(frame.canvas.pixel32(x, y), inside ? 0xFF0000FFu : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST(RasterContext, ASingleSubPixelAtScaleFourContributesOneSixteenth) {
    Frame frame(4, 4, 4);
    SolidShape black(0xFF000000, REdge::kEvenOdd);
    black.rectangle(5, 5, 6, 6);
    black.addTo(frame.context);
    frame.context.flush();
    // White less a sixteenth of white: 255 - (255 >> 4) once composited.
    const uint32_t pixel = frame.canvas.pixel32(1, 1);
    EXPECT_EQ(pixel & 0xFF, 255u - 16u + 1u) << std::hex << pixel;
    EXPECT_EQ(frame.canvas.pixel32(0, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace render::testing
