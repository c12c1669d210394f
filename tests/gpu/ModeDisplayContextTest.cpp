// The direct-mode and GPU-mode display contexts on Mesa, read back from the drawable:
// a direct-mode present shows the CPU canvas's pixels exactly, a GPU-mode frame draws
// through the drawing context onto the stage surface, and both survive resizes and a
// released GL context. The bitmap-surface rules run over the recording driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLCanvasTexture.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"
#include "render/gpu/textures/GLScreenTexture.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/ModeDisplayWorld.h"
#include "tests/gpu/TestDisplayContext.h"

using namespace render;

namespace {

// Tests on Mesa build a ModeDisplayWorld, draw through the display's canvas or drawing context,
// and compare what readDrawable returns with expected ARGB words, pixel by pixel or at two
// corners. The two BitmapSurfaces tests need no Mesa and check only which kind of Canvas
// createBitmapSurface returns. A missing EGL context skips a Mesa test, while a display that fails
// to come up on a working one fails it. The stage is wider than it is high, so swapped axes cannot
// go unnoticed, and small enough for the pattern's colour channels to tell its columns and rows
// apart.
constexpr int32_t kModeStageWidth = 12;
constexpr int32_t kModeStageHeight = 8;

// Fixes the stage size for the shared world of the same name, so a test picks only the display
// type and the ES version. The base's depthAndStencil stays at its default of false.
template <typename Display>
struct ModeDisplayWorld : gputest::ModeDisplayWorld<Display> {
    explicit ModeDisplayWorld(const char* versionOverride = nullptr)
        : gputest::ModeDisplayWorld<Display>(kModeStageWidth, kModeStageHeight, versionOverride) {}
};

// A different opaque colour for every pixel, so a swapped channel, a flipped row or a
// shifted column shows.
uint32_t modePatternPixel(int32_t x, int32_t y, uint32_t seed) {
    // Red steps by 21 a column and green by 31 a row. On this stage they reach 11 * 21 = 231 and 7
    // * 31 + 7 = 224 at seed 0, both below 256, so no two columns share a red and no two rows a
    // green. A larger stage would wrap and repeat colours. The seed moves red and blue but leaves
    // green alone.
    return 0xFF000000u | uint32_t((x * 21 + int32_t(seed)) & 0xFF) << 16 |
           uint32_t((y * 31 + 7) & 0xFF) << 8 | uint32_t((x * 5 + y * 11 + int32_t(seed) * 3) & 0xFF);
}

// Writes the pattern into the canvas's rectangle the way the rasterizer does: 32-bit
// words in memory, blue first.
void modeWritePattern(Canvas& canvas, const Zunder::SRECT& rect, uint32_t seed) {
    // The lock covers just the rectangle to be written, and every write happens before the unlock.
    ASSERT_TRUE(canvas.lock(&rect, 0));
    for (int32_t y = rect.ymin; y < rect.ymax; ++y)
        for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
            uint8_t* p = canvas.getPixelAddress(x, y);
            ASSERT_NE(p, nullptr);
            const uint32_t argb = modePatternPixel(x, y, seed);
            // Shifting the bytes out one at a time fixes their order whatever the host's byte
            // order: 0xFF280778 is stored as 78 07 28 FF.
            p[0] = uint8_t(argb);
            p[1] = uint8_t(argb >> 8);
            p[2] = uint8_t(argb >> 16);
            p[3] = uint8_t(argb >> 24);
        }
    canvas.unlock(0);
}

// Half-open like the loops in modeWritePattern: xmax and ymax lie outside, so {3, 9, 2, 5} holds
// columns 3 to 8 and rows 2 to 4.
bool modeInside(const Zunder::SRECT& rect, int32_t x, int32_t y) {
    return x >= rect.xmin && x < rect.xmax && y >= rect.ymin && y < rect.ymax;
}

}  // namespace

// Returns void because the ASSERT macros and GTEST_SKIP leave by a plain return. That return ends
// this helper alone, so the calling loop still goes on to its next version.
static void directModePresentsTheCanvas(const char* version) {
    ModeDisplayWorld<GLES2DirectDisplayContext> world(version);
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    // With EGL present, a false `ready` means that making it current, building the display or
    // initGL failed, which is an error and no reason to skip.
    ASSERT_TRUE(world.ready);
    GLES2DirectDisplayContext& display = *world.display;
    EXPECT_EQ(display.getRenderKind(), kDirectRender);
    EXPECT_EQ(display.gpuRenderInterface(), nullptr);
    EXPECT_TRUE(display.preservesContents());
    ASSERT_EQ(display.getCanvas(), display.screen());
    ASSERT_NE(display.screen()->texture, 0u);

    const Zunder::SRECT whole{0, kModeStageWidth, 0, kModeStageHeight};
    modeWritePattern(*display.getCanvas(), whole, 0);
    display.present(0);
    std::vector<uint32_t> shown = world.readDrawable();
    // readDrawable has already turned GL's bottom-first rows over, so y * width + x indexes the
    // same pixel that the canvas holds at x, y.
    for (int32_t y = 0; y < kModeStageHeight; ++y)
        for (int32_t x = 0; x < kModeStageWidth; ++x)
            ASSERT_EQ(shown[size_t(y * kModeStageWidth + x)], modePatternPixel(x, y, 0))
                << "at " << x << ", " << y << std::hex;

    // A later frame that changes one rectangle keeps the rest of the stage.
    const Zunder::SRECT changed{3, 9, 2, 5};
    // Seed 90 adds 90 to red and 270 & 0xFF = 14 to blue, so each of the 18 rewritten pixels
    // differs from its old colour. Both a missed update and a lost remainder of the stage would
    // show.
    modeWritePattern(*display.getCanvas(), changed, 90);
    display.present(0);
    shown = world.readDrawable();
    for (int32_t y = 0; y < kModeStageHeight; ++y)
        for (int32_t x = 0; x < kModeStageWidth; ++x)
            ASSERT_EQ(shown[size_t(y * kModeStageWidth + x)],
                      modePatternPixel(x, y, modeInside(changed, x, y) ? 90 : 0))
                << "at " << x << ", " << y << std::hex;
    EXPECT_TRUE(display.noGLErrorPending());
}

TEST(DirectModeDisplayOnMesa, APresentShowsTheCanvasPixelsExactly) {
    // The cast gives both list elements the type const char*; a bare nullptr beside "2.0" would
    // leave the list's type undeducible.
    for (const char* version : {static_cast<const char*>(nullptr), "2.0"}) {
        SCOPED_TRACE(version ? version : "newest");
        directModePresentsTheCanvas(version);
    }
}

TEST(DirectModeDisplayOnMesa, AReleasedContextIsRebuiltByTheNextResize) {
    ModeDisplayWorld<GLES2DirectDisplayContext> world;
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.ready);
    GLES2DirectDisplayContext& display = *world.display;
    GLScreenTexture* before = display.screen();

    // The same size without a pending recreation keeps the screen texture.
    EXPECT_TRUE(display.resize(kModeStageWidth, kModeStageHeight, kModeStageWidth, kModeStageHeight));
    EXPECT_EQ(display.screen(), before);

    // Releasing GL leaves the screen object in place with a texture name of 0, which is why the
    // next line may still dereference it.
    display.releaseGL();
    EXPECT_EQ(display.screen()->texture, 0u);
    // The size does not change, and the check above showed that such a resize keeps the old screen
    // texture, so a pending recreation has to be flagged first.
    display.setResizeFlags(true, true);
    ASSERT_TRUE(display.resize(kModeStageWidth, kModeStageHeight, kModeStageWidth, kModeStageHeight));
    ASSERT_NE(display.screen(), nullptr);
    EXPECT_NE(display.screen()->texture, 0u) << "the rebuilt screen texture has storage";
    EXPECT_EQ(display.getCanvas()->width.get(), kModeStageWidth);

    const Zunder::SRECT whole{0, kModeStageWidth, 0, kModeStageHeight};
    modeWritePattern(*display.getCanvas(), whole, 40);
    display.present(0);
    const std::vector<uint32_t> shown = world.readDrawable();
    // Opposite corners suffice to catch a flip or shift here: they expect 0xFF280778 and
    // 0xFF0FE0FC, the latter's red being 231 + 40 = 271, wrapped to 15.
    EXPECT_EQ(shown[0], modePatternPixel(0, 0, 40));
    EXPECT_EQ(shown.back(), modePatternPixel(kModeStageWidth - 1, kModeStageHeight - 1, 40));
}

static void gpuModeDrawsASolidFill(const char* version) {
    ModeDisplayWorld<GLES2GPUDisplayContext> world(version);
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.ready);
    GLES2GPUDisplayContext& display = *world.display;
    EXPECT_EQ(display.getRenderKind(), kGPURender);
    GLDrawContext* context = display.gpuRenderInterface();
    ASSERT_NE(context, nullptr);
    // Asking again must hand back the same drawing context, not a second one.
    EXPECT_EQ(display.gpuRenderInterface(), context);
    EXPECT_EQ(display.peekGPURenderInterface(), context);
    ASSERT_EQ(display.getCanvas(), display.stageSurface());
    EXPECT_EQ(display.getCanvas()->width.get(), kModeStageWidth);

    constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00;
    const Zunder::SRECT whole{0, kModeStageWidth, 0, kModeStageHeight};
    const Zunder::SRECT filled{2, 7, 1, 4};
    // The clear supplies red for the whole stage and the fill covers columns 2 to 6 of rows 1 to
    // 3, so the loop below checks the fill's edges from both sides.
    ASSERT_TRUE(context->beginRenderCleared(display.stageSurface(), &whole, 1, red));
    ASSERT_TRUE(context->fillRect(filled, green));
    context->endRender(display.stageSurface());
    display.present(0);
    const std::vector<uint32_t> shown = world.readDrawable();
    for (int32_t y = 0; y < kModeStageHeight; ++y)
        for (int32_t x = 0; x < kModeStageWidth; ++x)
            ASSERT_EQ(shown[size_t(y * kModeStageWidth + x)], modeInside(filled, x, y) ? green : red)
                << "at " << x << ", " << y << std::hex;
    EXPECT_TRUE(display.noGLErrorPending());
}

TEST(GPUModeDisplayOnMesa, AFrameDrawsASolidFillOntoTheStageSurface) {
    for (const char* version : {static_cast<const char*>(nullptr), "2.0"}) {
        SCOPED_TRACE(version ? version : "newest");
        gpuModeDrawsASolidFill(version);
    }
}

TEST(GPUModeDisplayOnMesa, ResizesReplaceTheStageSurfaceOnlyForANewSize) {
    ModeDisplayWorld<GLES2GPUDisplayContext> world;
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.ready);
    GLES2GPUDisplayContext& display = *world.display;
    Canvas* before = display.getCanvas();
    EXPECT_TRUE(display.resize(kModeStageWidth, kModeStageHeight, kModeStageWidth, kModeStageHeight));
    EXPECT_EQ(display.getCanvas(), before) << "the same size keeps the stage surface";

    // The first pair of arguments sets the canvas size: 6 by 4 is expected below although the
    // second pair still names the full stage.
    ASSERT_TRUE(display.resize(6, 4, kModeStageWidth, kModeStageHeight));
    ASSERT_NE(display.getCanvas(), nullptr);
    EXPECT_EQ(display.getCanvas()->width.get(), 6);
    EXPECT_EQ(display.getCanvas()->height.get(), 4);
    EXPECT_EQ(display.stageSurface()->flags, GLES2GPUDisplayContext::kStageSurfaceFlags);

    display.setResizeFlags(true, true);
    // Unlike the direct-mode display, which rebuilds itself and returns true, this one refuses and
    // leaves its 6 by 4 surface as it was.
    EXPECT_FALSE(display.resize(kModeStageWidth, kModeStageHeight, kModeStageWidth, kModeStageHeight))
        << "a pending recreation asks the view for a new display context";
    EXPECT_EQ(display.getCanvas()->width.get(), 6);
}

TEST(GPUModeDisplayOnMesa, AReleasedContextDropsTheDrawingContextAndComesBack) {
    ModeDisplayWorld<GLES2GPUDisplayContext> world;
    if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.ready);
    GLES2GPUDisplayContext& display = *world.display;
    ASSERT_NE(display.gpuRenderInterface(), nullptr);
    // The scratch texture and the drawing context must exist before the release, or the checks
    // after it would pass without anything having been dropped.
    ASSERT_TRUE(display.ensureScratchTexture(8, 8));

    display.releaseGL();
    EXPECT_FALSE(display.hasGPURenderInterface());
    EXPECT_EQ(display.scratchTexture, 0u);
    EXPECT_EQ(display.getCanvas()->width.get(), 0) << "the released stage surface is empty";
    // The emptied surface no longer matches the stage, so even the unchanged size calls for a
    // resize.
    EXPECT_TRUE(display.needsResize(kModeStageWidth, kModeStageHeight));

    // The view's resize and the next frame bring both back.
    ASSERT_TRUE(display.initGL());
    ASSERT_TRUE(display.resize(kModeStageWidth, kModeStageHeight, kModeStageWidth, kModeStageHeight));
    EXPECT_EQ(display.getCanvas()->width.get(), kModeStageWidth);
    // Fetched anew, since releaseGL dropped the earlier drawing context and a pointer kept from
    // before must not be used.
    GLDrawContext* context = display.gpuRenderInterface();
    ASSERT_NE(context, nullptr);
    const Zunder::SRECT whole{0, kModeStageWidth, 0, kModeStageHeight};
    ASSERT_TRUE(context->beginRenderCleared(display.stageSurface(), &whole, 1, 0xFF0000FF));
    context->endRender(display.stageSurface());
    // No present comes between endRender and this read, so the blue clear must already be in
    // framebuffer 0.
    const std::vector<uint32_t> shown = world.readDrawable();
    EXPECT_EQ(shown[0], 0xFF0000FFu);
    EXPECT_EQ(shown.back(), 0xFF0000FFu);
}

TEST(GPUModeDisplay, BitmapSurfacesAreTexturesUpToTheLargestTextureElseCPUOnes) {
    gputest::FakeGLDriver driver;
    driver.integers[GL_MAX_TEXTURE_SIZE] = {4096};
    gputest::TestDisplayView view;
    GLES2GPUDisplayContext display(&view, 64, 64, 64, 64);
    ASSERT_NE(display.getGLContext(), nullptr);
    // Raised above the 4096 texture limit so that the width of 5000 in the cases passes this limit
    // and fails only the texture one.
    display.getGLContext()->maxSurfaceSize = 8192;
    ASSERT_NE(display.gpuRenderInterface(), nullptr);

    struct Case {
        const char* what;
        int32_t width, height;
        uint32_t flags;
        bool made, texture;
    };
    // At 5000 wide the flags decide: without kMemoryBacked there is no surface, with it a CPU
    // canvas. The video case is refused although 32 by 16 would fit a texture.
    const Case cases[] = {
        {"a texture-backed surface", 32, 16, 0, true, true},
        {"wider than the largest texture", 5000, 10, 0, false, false},
        {"memory-backed of the same size", 5000, 10, Canvas::kMemoryBacked, true, false},
        {"a video surface", 32, 16, GLES2GPUDisplayContext::kVideoSurface, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Canvas> surface =
            display.createBitmapSurface(c.width, c.height, Canvas::kAlpha32, c.flags);
        ASSERT_EQ(surface != nullptr, c.made);
        if (!surface) continue;
        // The cast tells a texture-backed canvas from a CPU one, as createBitmapSurface returns
        // both as Canvas.
        EXPECT_EQ(dynamic_cast<GLCanvasTexture*>(surface.get()) != nullptr, c.texture);
        EXPECT_EQ(surface->width.get(), c.width);
        EXPECT_TRUE(surface->hasPixels());
    }
}

TEST(DirectModeDisplay, BitmapSurfacesAreCPUOnesForMemoryBackedFlagsOnly) {
    gputest::FakeGLDriver driver;
    gputest::TestDisplayView view;
    GLES2DirectDisplayContext display(&view, 64, 64, 64, 64);
    ASSERT_NE(display.getGLContext(), nullptr);
    display.getGLContext()->maxSurfaceSize = 2048;
    // The same flags of 0 that give a texture in GPU mode give nothing here. The size is far below
    // the limit of 2048, so the refusal comes from the flags.
    EXPECT_EQ(display.createBitmapSurface(16, 16, Canvas::kAlpha32, 0), nullptr);
    // The video flag wins over kMemoryBacked, which on its own succeeds just below.
    EXPECT_EQ(display.createBitmapSurface(16, 16, Canvas::kAlpha32,
                                          Canvas::kMemoryBacked | GLES2DirectDisplayContext::kVideoSurface),
              nullptr);
    std::unique_ptr<Canvas> surface =
        display.createBitmapSurface(16, 16, Canvas::kAlpha32, Canvas::kMemoryBacked);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->hasPixels());
}
