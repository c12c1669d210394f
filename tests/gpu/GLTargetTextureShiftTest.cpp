// Moving a render-target texture's pixels on the GPU, read back on Mesa: every
// direction, an area smaller than the canvas and one larger, shifts that leave nothing
// to move, and the canvas scroll reaching the texture's own move.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/textures/GLTargetTexture.h"
#include "render/soft/surfaces/PixelBlocks.h"
#include "tests/gpu/ModeDisplayWorld.h"

namespace {

using render::GLTargetTexture;

constexpr int32_t kShiftWidth = 20;
constexpr int32_t kShiftHeight = 12;

// Pixel (x, y) as a canvas word: opaque, x in red, y in green, both in blue.
uint32_t shiftPixel(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 20) << 8 | uint32_t(x + 16 * y);
}

struct ShiftWorld : gputest::ModeDisplayWorld<render::GLES2DirectDisplayContext> {
    ShiftWorld() : ModeDisplayWorld(kShiftWidth, kShiftHeight) {}

    std::unique_ptr<GLTargetTexture> makeNumberedTarget() {
        auto target = std::make_unique<GLTargetTexture>(display.get(), kShiftWidth, kShiftHeight,
                                                        render::GLCanvasTexture::kDrawsThroughTarget);
        if (!target->realize()) return nullptr;
        const Zunder::SRECT whole{0, kShiftWidth, 0, kShiftHeight};
        if (!target->lock(&whole, 0)) return nullptr;
        // An upload keeps the rows top first and the bytes as they are, where drawing
        // leaves them bottom first in GL's order: the pattern goes in so that it reads
        // back as a drawn texture would.
        for (int32_t y = 0; y < kShiftHeight; ++y)
            for (int32_t x = 0; x < kShiftWidth; ++x) {
                auto* word = reinterpret_cast<uint32_t*>(target->getPixelAddress(x, kShiftHeight - 1 - y));
                const uint32_t argb = shiftPixel(x, y);
                *word = (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
            }
        target->unlock(0);
        return target;
    }
    std::vector<uint32_t> readBack(GLTargetTexture& target) {
        std::vector<uint32_t> words(size_t(kShiftWidth) * kShiftHeight);
        if (!target.readPixels(reinterpret_cast<uint8_t*>(words.data()), kShiftWidth * 4, 0, 0, kShiftWidth,
                               kShiftHeight))
            words.clear();
        return words;
    }
};

// What a move of the area (0, 0)-(areaWidth, areaHeight) by (dx, dy) leaves at (x, y):
// the pixel it came from when both ends lie in the area and the canvas, else the old one.
uint32_t shiftedPixel(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t areaWidth, int32_t areaHeight) {
    const int32_t fromX = x - dx, fromY = y - dy;
    const bool moved = fromX >= 0 && fromY >= 0 && fromX < areaWidth && fromY < areaHeight &&
                       fromX < kShiftWidth && fromY < kShiftHeight && x < areaWidth + dx &&
                       y < areaHeight + dy;
    return moved ? shiftPixel(fromX, fromY) : shiftPixel(x, y);
}

class GLTargetTextureShiftOnMesa : public ::testing::Test {
protected:
    void SetUp() override {
        if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
        ASSERT_TRUE(world.ready);
    }
    ShiftWorld world;
};

TEST_F(GLTargetTextureShiftOnMesa, TheAreaMovesInEveryDirectionAndWhatItUncoversStays) {
    struct Case {
        int32_t dx, dy, areaWidth, areaHeight;
    };
    const Case cases[] = {{0, 0, 20, 12},   {3, 0, 20, 12},  {-3, 0, 20, 12}, {0, 2, 20, 12},
                          {0, -2, 20, 12},  {4, -3, 20, 12}, {-5, 1, 20, 12}, {2, 1, 14, 8},
                          {-2, -1, 30, 40}, {25, 0, 20, 12}, {0, 0, 20, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "by " << c.dx << ", " << c.dy << " over " << c.areaWidth << " x " << c.areaHeight);
        std::unique_ptr<GLTargetTexture> target = world.makeNumberedTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->shiftContents(c.dx, c.dy, c.areaWidth, c.areaHeight));
        const std::vector<uint32_t> shown = world.readBack(*target);
        ASSERT_FALSE(shown.empty());
        for (int32_t y = 0; y < kShiftHeight; ++y)
            for (int32_t x = 0; x < kShiftWidth; ++x)
                ASSERT_EQ(shown[size_t(y * kShiftWidth + x)],
                          shiftedPixel(x, y, c.dx, c.dy, c.areaWidth, c.areaHeight))
                    << "at " << x << ", " << y << std::hex;
        EXPECT_TRUE(world.display->noGLErrorPending());
    }
}

TEST_F(GLTargetTextureShiftOnMesa, AScrolledCanvasMovesItsPixelsOnTheGPU) {
    std::unique_ptr<GLTargetTexture> target = world.makeNumberedTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(render::scrollCanvas(target.get(), -4, 3, kShiftHeight, kShiftWidth));
    const std::vector<uint32_t> shown = world.readBack(*target);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[size_t(3 * kShiftWidth + 0)], shiftPixel(4, 0));
    EXPECT_EQ(shown[size_t(11 * kShiftWidth + 15)], shiftPixel(19, 8));
    EXPECT_EQ(shown[size_t(0 * kShiftWidth + 5)], shiftPixel(5, 0)) << "uncovered rows keep their pixels";
    EXPECT_EQ(shown[size_t(5 * kShiftWidth + 17)], shiftPixel(17, 5)) << "uncovered columns too";
}

}  // namespace
