// Canvas-backed GL textures, the direct mode's screen texture, render-target textures
// and the drawing context's texture surfaces: storage sizes and the upload of locked
// rectangles over the recording driver, and on Mesa the pixels a canvas puts on screen
// through the quad programs, drawing into a target texture and reading it back, and
// textures released with their context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/textures/GLCanvasTexture.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"
#include "render/gpu/textures/GLScreenTexture.h"
#include "render/gpu/textures/GLTargetTexture.h"
#include "tests/gpu/CanvasTextureWorld.h"

using namespace render;

namespace {

// Writes one 32-bit pixel (bytes B, G, R, A, the canvas layout) at canvas (x, y).
void canvasTexturePut(Canvas& canvas, int32_t x, int32_t y, const uint8_t bgra[4]) {
    // The address is worked out from canvas coordinates even under a partial lock, so
    // getBaseAddress must stand for canvas (0, 0) and not for the corner of the locked rectangle.
    // It is valid only between lock and unlock; afterwards the base address is null.
    uint8_t* at = canvas.getBaseAddress() + ptrdiff_t(y) * canvas.getRowBytes() + ptrdiff_t(x) * 4;
    std::memcpy(at, bgra, 4);
}

// Fills the locked rectangle of the canvas with one pixel.
void canvasTextureFillLocked(Canvas& canvas, const uint8_t bgra[4]) {
    // The lock sets lockRect, and its maxima are exclusive. A lock with a null rectangle covers
    // the whole canvas.
    for (int32_t y = canvas.lockRect.ymin; y < canvas.lockRect.ymax; ++y)
        for (int32_t x = canvas.lockRect.xmin; x < canvas.lockRect.xmax; ++x)
            canvasTexturePut(canvas, x, y, bgra);
}

std::vector<uint8_t> canvasTexturePixel(const std::vector<uint8_t>& rgba, int32_t width, int32_t x,
                                        int32_t y) {
    // The rows are tightly packed, so width must be that of the buffer read back (8 for the
    // drawables here), not that of the canvas drawn into it.
    const uint8_t* p = &rgba[size_t(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Storage is rounded up on each side by itself, and sampling is exact only when both sides already
// match. The size 33 x 65 tells the two roundings apart: powers of two give 64 x 128, while
// multiples of 32 give 64 x 96.
TEST(GLCanvasTexture, StorageRoundsUpAndTellsSamplersWhetherItIsExact) {
    struct Case {
        int32_t width, height;
        bool powerOfTwo;
        uint32_t allocWidth, allocHeight, mode;
    };
    for (const Case& c :
         {Case{100, 30, true, 128, 32, kTexCoordsScaled}, Case{100, 30, false, 128, 32, kTexCoordsScaled},
          Case{64, 64, false, 64, 64, kTexCoordsExact}, Case{33, 65, true, 64, 128, kTexCoordsScaled},
          Case{33, 65, false, 64, 96, kTexCoordsScaled}}) {
        gputest::FakeCanvasTextureWorld world;
        // Set before realize, which settles the storage size.
        world.context()->needsPowerOfTwoTextures = c.powerOfTwo;
        GLCanvasTexture texture(world.display.get(), c.width, c.height, 0);
        ASSERT_TRUE(texture.realize()) << c.width << " x " << c.height;
        EXPECT_EQ(texture.allocWidth, c.allocWidth) << c.width << " x " << c.height;
        EXPECT_EQ(texture.allocHeight, c.allocHeight) << c.width << " x " << c.height;
        EXPECT_EQ(texture.texCoordMode(), c.mode) << c.width << " x " << c.height;
        EXPECT_NE(texture.texture, 0u);
    }
}

TEST(GLCanvasTexture, RealizeRefusesWhatCannotBeMadeBeforeAllocatingAnything) {
    gputest::FakeCanvasTextureWorld world;
    {
        // A canvas with no area counts as realized, so an owner need not treat a zero size as a
        // failure, but no texture name is generated for it.
        GLCanvasTexture empty(world.display.get(), 0, 40, 0);
        EXPECT_TRUE(empty.realize()) << "nothing to make";
        EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u);
    }
    {
        // One pixel above the largest width accepted here. The size is checked first, so neither a
        // GL texture nor CPU memory is taken for a surface that must fail.
        GLCanvasTexture tooWide(world.display.get(), 2049, 16, 0);
        EXPECT_FALSE(tooWide.realize());
        EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u);
        EXPECT_EQ(tooWide.baseAddress.get(), nullptr) << "no CPU pixels either";
    }
    {
        // The driver hands out these queued errors when it is asked for one, so the texture's
        // storage appears to have failed.
        world.driver.pendingErrors = {GL_OUT_OF_MEMORY};
        GLCanvasTexture noMemory(world.display.get(), 64, 64, 0);
        EXPECT_FALSE(noMemory.realize());
        EXPECT_EQ(world.view.outOfMemoryRuns, 1);
        // A second failure in the same world: realize still returns false, but the view's handler
        // count stays at 1.
        world.driver.pendingErrors = {GL_OUT_OF_MEMORY};
        GLCanvasTexture again(world.display.get(), 64, 64, 0);
        EXPECT_FALSE(again.realize());
        EXPECT_EQ(world.view.outOfMemoryRuns, 1) << "the handler runs once";
    }
}

TEST(GLCanvasTexture, TheBGRAUploadNeedsTheWholeExtensionNameInTheDirectMode) {
    struct Case {
        const char* extensions;
        uint32_t renderKind;
        uint32_t format;
    };
    // The name is found between others and at the end of the list. The third list has it only as
    // the beginning of a longer name, which a plain substring search would accept. The last case
    // has the whole name but another render kind, so it keeps GL_RGBA.
    for (const Case& c : {Case{"GL_OES_a GL_APPLE_texture_format_BGRA8888 GL_OES_b", kDirectRender, 0x80E1},
                          Case{"GL_OES_a GL_APPLE_texture_format_BGRA8888", kDirectRender, 0x80E1},
                          Case{"GL_APPLE_texture_format_BGRA8888_x GL_OES_b", kDirectRender, GL_RGBA},
                          Case{"GL_OES_a GL_APPLE_texture_format_BGRA8888", kGPURender, GL_RGBA}}) {
        gputest::FakeCanvasTextureWorld world(c.renderKind);
        // The list must be in place before realize, after which the chosen upload format is
        // checked.
        world.driver.extensions = c.extensions;
        GLCanvasTexture texture(world.display.get(), 16, 16, 0);
        ASSERT_TRUE(texture.realize()) << c.extensions;
        EXPECT_EQ(texture.uploadFormat, c.format) << c.extensions << " kind " << c.renderKind;
    }
}

TEST(GLCanvasTexture, AnUnlockUploadsOnlyTheLockedRectangleAndADiscardUploadsNothing) {
    gputest::FakeCanvasTextureWorld world;
    GLCanvasTexture texture(world.display.get(), 40, 20, 0);
    ASSERT_TRUE(texture.realize());
    // The order is xmin, xmax, ymin, ymax: columns 3 to 9 and rows 2 to 6, so 7 x 5 pixels.
    const Zunder::SRECT area{3, 10, 2, 7};
    ASSERT_TRUE(texture.lock(&area, 0));
    const uint8_t white[4] = {255, 255, 255, 255};
    canvasTextureFillLocked(texture, white);
    // A row takes 28 bytes here, where a full row of the 40-pixel canvas would take 160.
    EXPECT_EQ(texture.getRowBytes(), 7 * 4) << "the staging rows hold only the rectangle";

    // The log is emptied so that the upload found below can come only from this unlock.
    world.driver.clearLog();
    texture.unlock(0);
    const std::vector<gputest::GLCall>& calls = world.driver.calls;
    const auto upload = std::find_if(calls.begin(), calls.end(), [](const gputest::GLCall& call) {
        return call.name == "glTexSubImage2D";
    });
    ASSERT_NE(upload, calls.end());
    // After target and level come the offset (3, 2) and the size 7 x 5, taken from the rectangle.
    // Because the staging rows have no gaps, they can be uploaded in one call.
    EXPECT_EQ(upload->args, (std::vector<double>{GL_TEXTURE_2D, 0, 3, 2, 7, 5, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(texture.staging, nullptr);
    EXPECT_EQ(texture.getBaseAddress(), nullptr);

    ASSERT_TRUE(texture.lock(&area, 0));
    world.driver.clearLog();
    // With kUnchanged the caller says that the pixels need not reach the texture. The staging rows
    // must still be freed, or each discarded lock would leak them.
    texture.unlock(Canvas::kUnchanged);
    EXPECT_TRUE(world.driver.calls.empty()) << "a discarded lock makes no GL call";
    EXPECT_EQ(texture.staging, nullptr) << "and frees its staging rows";
}

// The last argument of bindTexture is the sampling quality. The texture remembers the filter it
// has set, so a second bind with quality 2 adds no glTexParameteri call.
TEST(GLCanvasTexture, RebindingWithTheSameQualitySetsNoFilter) {
    gputest::FakeCanvasTextureWorld world;
    GLCanvasTexture texture(world.display.get(), 16, 16, 0);
    ASSERT_TRUE(texture.realize());
    world.driver.clearLog();
    ASSERT_TRUE(texture.bindTexture(GL_TEXTURE_2D, 1, 0, 2));
    ASSERT_TRUE(texture.bindTexture(GL_TEXTURE_2D, 1, 0, 2));
    EXPECT_EQ(world.driver.countOf("glTexParameteri"), 2u) << "minification and magnification, once";
    // The log is not cleared in between, so the count of 4 is the first two calls plus two for the
    // change.
    ASSERT_TRUE(texture.bindTexture(GL_TEXTURE_2D, 1, 0, 1));
    EXPECT_EQ(world.driver.countOf("glTexParameteri"), 4u) << "back to nearest";
}

TEST(GLCanvasTexture, AReleasedTextureReadsEmptyAndIsNotMadeAgainByItself) {
    gputest::FakeCanvasTextureWorld world;
    GLCanvasTexture texture(world.display.get(), 16, 16, 0);
    ASSERT_TRUE(texture.realize());
    // Releasing through the display reaches the texture although the test still owns the object:
    // its GL name is deleted and its size reads 0, so code that looks at the size sees an empty
    // canvas.
    world.display->releaseAll();
    EXPECT_EQ(world.driver.countOf("glDeleteTextures"), 1u);
    EXPECT_EQ(texture.width.get(), 0);
    EXPECT_EQ(texture.height.get(), 0);
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_FALSE(texture.hasPixels());
    // A bind after the release fails instead of making the texture again behind its owner's back.
    EXPECT_FALSE(texture.bindTexture(GL_TEXTURE_2D, 0, 0, 1));
    world.driver.clearLog();
    // The restore succeeds without generating a name, so an owner that wants the texture back has
    // to call realize itself.
    EXPECT_TRUE(world.display->restoreAll());
    EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u) << "its owner makes it again";
}

TEST(GLCanvasTexture, TheGPUModeStageSurfaceLeavesItsStorageToTheRenderInterface) {
    gputest::FakeCanvasTextureWorld world;
    // The mode is entered before the surface is realized, as the storage flag leaves the making of
    // the texture to the render interface.
    world.enterGPUMode();
    GLCanvasTexture stage(world.display.get(), 100, 30,
                          GLCanvasTexture::kStorageByRenderInterface | GLCanvasTexture::kNoCpuPixels);
    ASSERT_TRUE(stage.realize());
    EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u);
    // The rounded size is still worked out, 100 to 128, although no texture is generated here.
    EXPECT_EQ(stage.allocWidth, 128u);
    EXPECT_TRUE(stage.hasPixels());
    // Success lets callers keep their usual lock and unlock pairs on a surface without CPU pixels.
    // They must not write through it, and the unlock uploads nothing.
    ASSERT_TRUE(stage.lock(nullptr, 0)) << "a lock maps nothing and succeeds";
    stage.unlock(0);
    EXPECT_EQ(world.driver.countOf("glTexSubImage2D"), 0u);
}

TEST(GLCanvasTextureOnMesa, ACanvasDrawnAsAQuadShowsItsPixelsAndItsLaterChanges) {
    gputest::MesaCanvasTextureWorld world(8, 8);
    // Without a usable driver the test is skipped, not failed, and nothing of the world may be
    // touched before this check.
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLCanvasTexture texture(world.display.get(), 5, 3, 0);
    ASSERT_TRUE(texture.realize());
    ASSERT_TRUE(texture.lock(nullptr, 0));
    // Premultiplied: half-transparent red is (128, 0, 0, 128).
    const uint8_t opaqueBlue[4] = {255, 0, 0, 255}, halfRed[4] = {0, 0, 128, 128};
    canvasTextureFillLocked(texture, opaqueBlue);
    // The last pixel of the canvas, at its far corner, would show an upload or a quad that is one
    // row or column short.
    canvasTexturePut(texture, 4, 2, halfRed);
    texture.unlock(0);

    const uint8_t green[4] = {0, 255, 0, 255};
    world.clearDrawable(green);
    // The upload happened at the unlock, so binding is enough to draw the new pixels.
    ASSERT_TRUE(texture.bindTexture(GL_TEXTURE_2D, 0, 0, 1));
    // Kind 1 exchanges red and blue: the canvas's B, G, R, A bytes land as R, G, B, A.
    ASSERT_TRUE(world.drawTexture(1, 5, 3, texture.allocWidth, texture.allocHeight, 1));
    std::vector<uint8_t> pixels = world.readDrawable();
    EXPECT_EQ(canvasTexturePixel(pixels, 8, 0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(canvasTexturePixel(pixels, 8, 3, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The source is premultiplied, so red is added as it is: 128. The green below keeps 255 - 128
    // = 127, and alpha adds up to 128 + 127 = 255.
    EXPECT_EQ(canvasTexturePixel(pixels, 8, 4, 2), (std::vector<uint8_t>{128, 127, 0, 255}))
        << "half red over green";
    // Column 5 is inside the rounded-up storage but outside the canvas, so it must still show the
    // clear color.
    EXPECT_EQ(canvasTexturePixel(pixels, 8, 5, 0), (std::vector<uint8_t>{0, 255, 0, 255})) << "outside";
    EXPECT_EQ(canvasTexturePixel(pixels, 8, 0, 3), (std::vector<uint8_t>{0, 255, 0, 255})) << "outside";

    // A change of one rectangle reaches the texture; the rest keeps its pixels.
    const Zunder::SRECT area{1, 3, 0, 2};
    ASSERT_TRUE(texture.lock(&area, 0));
    const uint8_t white[4] = {255, 255, 255, 255};
    canvasTextureFillLocked(texture, white);
    texture.unlock(0);
    world.clearDrawable(green);
    ASSERT_TRUE(texture.bindTexture(GL_TEXTURE_2D, 0, 0, 1));
    // Blending is off this time, so the stored texels arrive unmixed and the half red pixel reads
    // (128, 0, 0, 128), with its own alpha.
    ASSERT_TRUE(world.drawTexture(1, 5, 3, texture.allocWidth, texture.allocHeight, 0));
    pixels = world.readDrawable();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // The rectangle {1, 3, 0, 2} covers columns 1 and 2 of rows 0 and 1. The other pixels
            // must survive from the first upload.
            const bool changed = x >= 1 && x < 3 && y < 2;
            const std::vector<uint8_t> expected = changed ? std::vector<uint8_t>{255, 255, 255, 255}
                                                  : x == 4 && y == 2 ? std::vector<uint8_t>{128, 0, 0, 128}
                                                                     : std::vector<uint8_t>{0, 0, 255, 255};
            EXPECT_EQ(canvasTexturePixel(pixels, 8, x, y), expected) << x << ", " << y;
        }
}

TEST(GLScreenTextureOnMesa, TheScreenKeepsItsPixelsAndUploadsEachLockedRectanglePacked) {
    gputest::MesaCanvasTextureWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLScreenTexture screen(world.display.get(), 6, 4, 0x4840);
    ASSERT_TRUE(screen.realize());
    // Unlike the staging rows of a canvas texture, this CPU copy lasts beyond the locks, until
    // release. Its 6 x 4 pixels of 4 bytes make 96 bytes.
    ASSERT_NE(screen.cpuPixels, nullptr);
    EXPECT_EQ(screen.getByteSize(), 6 * 4 * 4);
    const uint8_t red[4] = {0, 0, 255, 255}, white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(screen.lock(nullptr, 0));
    canvasTextureFillLocked(screen, red);
    screen.unlock(0);
    const Zunder::SRECT area{2, 5, 1, 3};
    ASSERT_TRUE(screen.lock(&area, 0));
    // Even with a lasting copy of the whole screen, a partial lock hands out packed rows: 3
    // pixels, 12 bytes, not the 24 of a full screen row.
    EXPECT_EQ(screen.getRowBytes(), 3 * 4);
    canvasTextureFillLocked(screen, white);
    screen.unlock(0);

    const uint8_t black[4] = {0, 0, 0, 255};
    world.clearDrawable(black);
    ASSERT_TRUE(screen.bindTexture(GL_TEXTURE_2D, 0, 0, 1));
    ASSERT_TRUE(world.drawTexture(1, 6, 4, screen.allocWidth, screen.allocHeight, 0));
    const std::vector<uint8_t> pixels = world.readDrawable();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Columns 2 to 4 of rows 1 and 2 are white, and the red around them comes from the
            // first, full lock. A wrong row length in the second upload would skew the white
            // block.
            const bool inArea = x >= 2 && x < 5 && y >= 1 && y < 3;
            const std::vector<uint8_t> expected =
                inArea ? std::vector<uint8_t>{255, 255, 255, 255} : std::vector<uint8_t>{255, 0, 0, 255};
            EXPECT_EQ(canvasTexturePixel(pixels, 8, x, y), expected) << x << ", " << y;
        }

    // An explicit release gives up both copies, the CPU pixels and the GL texture, and the byte
    // size drops to 0 with them.
    screen.release();
    EXPECT_EQ(screen.cpuPixels, nullptr);
    EXPECT_EQ(screen.texture, 0u);
    EXPECT_EQ(screen.getByteSize(), 0);
}

namespace {

// Clears the bound target's rows below `split` (GL's rows, bottom first) to blue and
// the rest to red, over w x h.
void targetTexturePaintHalves(const GLFunctions& gl, int32_t w, int32_t h, int32_t split) {
    // glClear obeys the scissor, so one left on by earlier drawing would keep the red from
    // covering the whole target.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glClearColor(1, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom: with a split of 1 in a 2 x 2 target, only the bottom row
    // turns blue.
    gl.glScissor(0, 0, w, split);
    gl.glClearColor(0, 0, 1, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
}

}  // namespace

TEST(GLTargetTextureOnMesa, ATextureDrawnIntoReadsBackFlippedInTheCanvasLayoutAndSamplesAsDrawn) {
    // The same checks run with no version given and with "2.0", so the result must not depend on
    // which one the world is made with.
    for (const char* version : {static_cast<const char*>(nullptr), "2.0"}) {
        gputest::MesaCanvasTextureWorld world(8, 8, kDirectRender, version);
        if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
        GLTargetTexture target(world.display.get(), 2, 2, GLCanvasTexture::kDrawsThroughTarget);
        ASSERT_TRUE(target.realize());
        // A new texture already counts as newer than any bitmap, before the first draw, so that
        // the first sync reads it back.
        EXPECT_TRUE(target.gpuDirty);
        ASSERT_NE(target.renderTexture, 0u);
        // The second argument is the simple flag, which selects the kind of pooled target borrowed
        // for the draw.
        ASSERT_TRUE(target.beginDraw(nullptr, true));
        targetTexturePaintHalves(world.gl(), 2, 2, 1);
        // The borrowed target goes back here. The drawing stays in the texture, which is why it
        // can be read and sampled afterwards.
        target.endDraw(nullptr);
        EXPECT_EQ(target.renderTarget, nullptr);
        EXPECT_EQ(world.display->pooledTargets().size(), 1u) << "the target went back to the pool";

        // GL's bottom row (blue) is the canvas's last row; bytes B, G, R, A.
        uint8_t canvas[2 * 2 * 4] = {};
        // The arguments after the buffer are its row bytes, 8 for two pixels, then x, y, width and
        // height. The read turns GL's rows around and puts the bytes into canvas order.
        ASSERT_TRUE(target.readPixels(canvas, 8, 0, 0, 2, 2));
        const std::vector<uint8_t> topRow(canvas, canvas + 8), bottomRow(canvas + 8, canvas + 16);
        EXPECT_EQ(topRow, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255})) << "red";
        EXPECT_EQ(bottomRow, (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255})) << "blue";
        // Ends the read as a draw is ended, so that the texture holds on to no target.
        target.endDraw(nullptr);
        // Starting at column 1, a width of 2 would reach column 3 of a canvas 2 wide. The read is
        // refused, not clipped.
        EXPECT_FALSE(target.readPixels(canvas, 8, 1, 0, 2, 2)) << "outside the canvas";

        SBitmapCore bitmap;
        ASSERT_TRUE(target.syncToBitmap(bitmap));
        EXPECT_FALSE(target.gpuDirty);
        // The bits are fetched only under a lock, and the pointer is used no longer than until
        // unlockBits below.
        bitmap.lockBits(false);
        const uint8_t* bits = bitmap.getBits();
        ASSERT_NE(bits, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{0, 0, 255, 255}))
            << "top row red";
        // The step to the second row uses the bitmap's own row bytes, which need not equal width
        // times 4.
        const uint8_t* lastRow = bits + bitmap.rowBytes.get();
        EXPECT_EQ(std::vector<uint8_t>(lastRow, lastRow + 4), (std::vector<uint8_t>{255, 0, 0, 255}))
            << "blue";
        bitmap.unlockBits();

        // Sampled as a texture, GL's rows are the quad's rows from the bottom up.
        const uint8_t black[4] = {0, 0, 0, 255};
        world.clearDrawable(black);
        ASSERT_TRUE(target.bindTexture(GL_TEXTURE_2D, 0, 0, 1));
        // Kind 0 leaves the channels alone, since a texture drawn by GL already holds R, G, B, A.
        // The quad's row 0 samples GL's bottom row, so blue comes first here, the reverse of the
        // read back above.
        ASSERT_TRUE(world.drawTexture(0, 2, 2, target.allocWidth, target.allocHeight, 0));
        const std::vector<uint8_t> pixels = world.readDrawable();
        EXPECT_EQ(canvasTexturePixel(pixels, 8, 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}))
            << "texel row 0";
        EXPECT_EQ(canvasTexturePixel(pixels, 8, 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}))
            << "texel row 1";
    }
}

TEST(GLTargetTexture, ADrawWithAnotherSimpleFlagGivesTheOldTargetBackFirst) {
    gputest::FakeCanvasTextureWorld world;
    world.driver.version = "OpenGL ES 3.0 FakeDriver";
    GLTargetTexture target(world.display.get(), 16, 16, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(target.realize());
    // A draw is begun and deliberately not ended, so the texture still holds its target when the
    // next one begins.
    target.beginDraw(nullptr, true);
    GLRenderTarget* first = target.renderTarget;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(world.display->pooledTargets().empty());
    // The held target is of the wrong kind for this draw. It must go back to the pool before
    // another is taken, or it would be lost to later draws.
    target.beginDraw(nullptr, false);
    ASSERT_NE(target.renderTarget, nullptr);
    EXPECT_NE(target.renderTarget, first);
    ASSERT_EQ(world.display->pooledTargets().size(), 1u);
    // The pool now owns the first target, so its pointer is still valid to compare.
    EXPECT_EQ(world.display->pooledTargets()[0].get(), first);
    EXPECT_FALSE(target.renderTargetSimple);
}

TEST(GLTargetTexture, ATextureThatDrawsNowhereCannotBeDrawnInto) {
    gputest::FakeCanvasTextureWorld world;
    GLTargetTexture plain(world.display.get(), 16, 16, 0);
    ASSERT_TRUE(plain.realize());
    // Without either drawing flag there is no render texture to draw into: realize succeeds, but
    // beginDraw refuses.
    EXPECT_FALSE(plain.beginDraw(nullptr, true));
    EXPECT_EQ(plain.renderTexture, 0u);
    GLTargetTexture itself(world.display.get(), 16, 16, GLCanvasTexture::kDrawsIntoItself);
    ASSERT_TRUE(itself.realize());
    EXPECT_EQ(itself.renderTexture, itself.texture) << "samples the texture it is";
}

TEST(GLTargetTexture, ARenderTextureTheDriverCannotStoreFailsAndReleasesTheTexture) {
    gputest::FakeCanvasTextureWorld world;
    // The canvas texture's storage succeeds; the render texture's runs out of memory.
    GLTargetTexture target(world.display.get(), 16, 16, GLCanvasTexture::kDrawsThroughTarget);
    // Two reads drain the first storage's errors (none); the second storage's first read
    // reports the failure.
    world.driver.pendingErrors = {GL_NO_ERROR, GL_OUT_OF_MEMORY};
    EXPECT_FALSE(target.realize());
    EXPECT_EQ(target.texture, 0u);
    EXPECT_EQ(target.renderTexture, 0u);
    // Both names had been generated by the time the second storage failed. A half-made pair is of
    // no use, so the first texture is deleted along with the second.
    EXPECT_EQ(world.driver.countOf("glDeleteTextures"), 2u);
    EXPECT_EQ(world.view.outOfMemoryRuns, 1);
}

TEST(RenderTargetPool, ATargetIsLentByLeastWasteAndASimpleOneByOrder) {
    gputest::FakeCanvasTextureWorld world;
    GLES2DisplayContext& display = *world.display;
    GLRenderTarget* large = display.acquireTarget(false, 128, 128);
    GLRenderTarget* small = display.acquireTarget(false, 64, 64);
    GLRenderTarget* simpleA = display.acquireTarget(true, 10, 10);
    GLRenderTarget* simpleB = display.acquireTarget(true, 500, 500);
    // The order of release is the order in the pool: small, large, simpleB, simpleA. The answers
    // below depend on it.
    for (GLRenderTarget* target : {small, large, simpleB, simpleA}) display.releaseTarget(target);
    // 100 x 100 from 128 x 128 wastes 6384; from 64 x 64, 11808 (growth counts twice).
    EXPECT_EQ(display.acquireTarget(false, 100, 100), large);
    // The last pooled target took the lent one's place: the pool is small, simpleA, simpleB.
    EXPECT_EQ(display.acquireTarget(true, 400, 400), simpleA) << "the first pooled simple target";
    EXPECT_EQ(simpleA->width, 400) << "takes the asked size";
    // The only target left that is not simple, so it is lent although 10 x 10 is far smaller than
    // its 64 x 64. The two kinds are never swapped for each other here.
    EXPECT_EQ(display.acquireTarget(false, 10, 10), small);
    EXPECT_EQ(display.acquireTarget(true, 1, 1), simpleB);
    EXPECT_TRUE(display.pooledTargets().empty());
}

TEST(GLDrawTargetTextureOnMesa, TheDrawingContextFillsATextureSurfaceAndTheStageSurfaceDrawsToTheFrame) {
    gputest::MesaCanvasTextureWorld world(8, 8, kGPURender);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.display->drawContext;

    GLDrawTargetTexture cached(world.display.get(), 4, 4, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(cached.realize());
    // This surface has a texture of its own, so its drawing must not land in the display's frame.
    // The stage surface below, whose storage is left to the render interface, answers true.
    EXPECT_FALSE(cached.drawsToDisplayFrame());
    const Zunder::SRECT cachedWhole{0, 4, 0, 4};
    // The rectangle comes with a count, here 1, and the color is ARGB: 0xFF0000FF is opaque blue.
    ASSERT_TRUE(context.beginRenderCleared(&cached, &cachedWhole, 1, 0xFF0000FF));
    const Zunder::SRECT leftHalf{0, 2, 0, 4};
    EXPECT_TRUE(cached.fillRect(&leftHalf, 0xFFFF0000)) << "through the display's render interface";
    context.endRender(&cached);
    uint8_t canvas[4 * 4 * 4] = {};
    // Rows of 16 bytes, four pixels each. endRender comes first, so that the drawing is complete
    // when it is read.
    ASSERT_TRUE(cached.readPixels(canvas, 16, 0, 0, 4, 4));
    cached.endDraw(nullptr);
    // Canvas bytes B, G, R, A: red on the left half, the blue clear on the right.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t* p = canvas + y * 16 + x * 4;
            const std::vector<uint8_t> expected =
                x < 2 ? std::vector<uint8_t>{0, 0, 255, 255} : std::vector<uint8_t>{255, 0, 0, 255};
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), expected) << x << ", " << y;
        }

    GLDrawTargetTexture stage(
        world.display.get(), 8, 8,
        GLCanvasTexture::kStorageByRenderInterface | GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(stage.realize());
    EXPECT_TRUE(stage.drawsToDisplayFrame());
    EXPECT_EQ(stage.targetState()->width(), 8);
    const Zunder::SRECT stageWhole{0, 8, 0, 8};
    ASSERT_TRUE(context.beginRenderCleared(&stage, &stageWhole, 1, 0xFF00FF00));
    context.endRender(&stage);
    // No quad is drawn before this read: the green is in the drawable already, because the stage
    // surface rendered straight into it.
    const std::vector<uint8_t> frame = world.readDrawable();
    EXPECT_EQ(canvasTexturePixel(frame, 8, 5, 6), (std::vector<uint8_t>{0, 255, 0, 255}))
        << "the frame itself";
}

TEST(GLDrawTargetTexture, APreparedSurfaceStartsWithoutScissorsAndFinishesWhole) {
    gputest::FakeCanvasTextureWorld world;
    world.enterGPUMode();
    GLDrawTargetTexture surface(world.display.get(), 16, 8, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(surface.realize());
    RenderTargetState& state = *surface.targetState();
    // Pushed by hand in place of a scissor left over from an earlier draw, which would clip the
    // next one to a single pixel.
    state.scissorStack.push_back(Zunder::SRECT{1, 2, 1, 2});
    // Preparing drops the old scissors and sets the rectangle to the whole surface, 16 x 8, so a
    // draw does not inherit the limits of the one before.
    surface.prepareForDraw(*world.display->drawContext, false);
    EXPECT_TRUE(state.scissorStack.empty());
    EXPECT_EQ(state.rect.xmax, 16);
    EXPECT_EQ(state.rect.ymax, 8);
    EXPECT_FALSE(surface.simple);
}

TEST(GLTargetTexture, ABitmapIsReadBackOnlyWhileTheGPUCopyIsNewer) {
    gputest::FakeCanvasTextureWorld world;
    GLTargetTexture target(world.display.get(), 8, 4, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(target.realize());
    SBitmapCore bitmap;
    // A fresh texture counts as changed, so the first sync reads it back. The empty bitmap gets
    // its size from the texture.
    ASSERT_TRUE(target.syncToBitmap(bitmap));
    EXPECT_EQ(bitmap.getWidth(), 8);
    EXPECT_EQ(world.driver.countOf("glReadPixels"), 1u);
    // The first sync cleared gpuDirty, so this one returns true without the cost of another read.
    ASSERT_TRUE(target.syncToBitmap(bitmap));
    EXPECT_EQ(world.driver.countOf("glReadPixels"), 1u) << "nothing drawn since";
    EXPECT_EQ(target.renderTarget, nullptr) << "the read gave its target back";

    // Set by hand in place of a new draw. Otherwise the next sync would have nothing to copy and
    // could not show the size check.
    target.gpuDirty = true;
    SBitmapCore small;
    // Only 4 pixels wide against the texture's 8. A bitmap that already has storage is not
    // allocated again: the sync fails before it reads any pixels.
    ASSERT_TRUE(small.allocBits(SBitmapCore::kARGB32, 4, 4, nullptr, false, true));
    EXPECT_FALSE(target.syncToBitmap(small)) << "too small for the texture's rows";
    EXPECT_EQ(world.driver.countOf("glReadPixels"), 1u);
}

TEST(GLTargetTexture, AScratchCopyTakesOnlyTheCanvasPartOfItsRectangle) {
    gputest::FakeCanvasTextureWorld world;
    GLTargetTexture target(world.display.get(), 20, 10, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(target.realize());
    // Columns -5 to 50 are cut to 0 to 20 and rows 4 to 30 to 4 to 10, which leaves 20 x 6 pixels.
    ASSERT_TRUE(target.copyToScratch(Zunder::SRECT{-5, 50, 4, 30}));
    std::vector<gputest::GLCall> copies;
    for (const gputest::GLCall& call : world.driver.calls)
        if (call.name == "glCopyTexSubImage2D") copies.push_back(call);
    ASSERT_EQ(copies.size(), 1u);
    // The offset in the scratch texture and the source position are both (0, 4), so the copied
    // pixels keep their place. The scratch texture therefore needs the full 20 x 10, not just the
    // copied part.
    EXPECT_EQ(copies[0].args, (std::vector<double>{GL_TEXTURE_2D, 0, 0, 4, 0, 4, 20, 6}));
    EXPECT_EQ(world.display->scratchWidth, 20);
    EXPECT_EQ(world.display->scratchHeight, 10);

    world.driver.clearLog();
    ASSERT_TRUE(world.display->ensureScratchTexture(8, 8));
    EXPECT_EQ(world.driver.countOf("glTexImage2D"), 0u) << "large enough: kept";
    // Each side grows on its own: the width goes from 20 to 30, while the height stays 10 although
    // only 5 was asked.
    ASSERT_TRUE(world.display->ensureScratchTexture(30, 5));
    EXPECT_EQ(world.display->scratchWidth, 30);
    EXPECT_EQ(world.display->scratchHeight, 10) << "grows, never shrinks";
    EXPECT_FALSE(world.display->ensureScratchTexture(4096, 4)) << "above the largest surface";
    EXPECT_EQ(world.display->scratchWidth, 30) << "refused before anything was made";

    world.driver.pendingErrors = {GL_OUT_OF_MEMORY};
    // When growing fails, the old scratch texture is not kept either: the name is 0 afterwards, so
    // callers must check the result before using it.
    EXPECT_FALSE(world.display->ensureScratchTexture(64, 64));
    EXPECT_EQ(world.display->scratchTexture, 0u);
    EXPECT_EQ(world.view.outOfMemoryRuns, 1);
}

TEST(GLTargetTexture, ADrawWithoutARenderInterfaceTakesAFlippedViewportAndItsOwnProjection) {
    gputest::FakeCanvasTextureWorld world;
    GLTargetTexture target(world.display.get(), 8, 8, GLCanvasTexture::kDrawsThroughTarget);
    ASSERT_TRUE(target.realize());
    world.driver.clearLog();
    // Columns 2 to 5 and rows 1 to 4, a 4 x 4 area in canvas coordinates.
    const Zunder::SRECT area{2, 6, 1, 5};
    ASSERT_TRUE(target.beginGpuDraw(7, &area));
    EXPECT_EQ(target.drawMode, 7u);
    // Rows 1..5 from the top of 8 are GL's rows 3..7.
    std::vector<double> viewport;
    // Each match overwrites the one before, so the last viewport set is the one compared.
    for (const gputest::GLCall& call : world.driver.calls)
        if (call.name == "glViewport") viewport = call.args;
    EXPECT_EQ(viewport, (std::vector<double>{2, 3, 4, 4}));
    // Two scales, then two offsets, mapping the area to -1..1. Across, 0.5 * 2 - 2 = -1 and 0.5 *
    // 6 - 2 = 1. Down, -0.5 * 1 + 1.5 = 1 and -0.5 * 5 + 1.5 = -1, so the negative scale puts the
    // canvas's top row at the top of the view.
    const float expected[4] = {0.5f, -0.5f, -2.0f, 1.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(target.drawProj[i], expected[i]) << i;
    target.endDraw(&area);

    // The same texture, its first draw ended, now begins a draw with a render interface present.
    // That interface looks after the viewport, so none is set here.
    world.enterGPUMode();
    world.driver.clearLog();
    EXPECT_TRUE(target.beginGpuDraw(3, &area)) << "the render interface draws";
    EXPECT_EQ(world.driver.countOf("glViewport"), 0u);
}

TEST(GLDrawContextOnMesa, TheThreeStageSurfacesDrawAgainAfterTheirResourcesAreReleased) {
    gputest::MesaCanvasTextureWorld world(8, 8, kGPURender);
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.display->drawContext;
    // The second round is the real check: it starts after the resources were released, so each
    // surface has to make its textures and framebuffers again.
    for (int round = 0; round < 2; ++round) {
        // The color tables below have three entries, so the surface count must not exceed three
        // without extending them.
        for (int32_t i = 0; i < GLDrawContext::kStageSurfaceCount; ++i) {
            GLLayerSurface* surface = context.stageSurfaces[i].get();
            ASSERT_NE(surface, nullptr);
            // Given again in each round before the render begins, so the surface has a size to
            // make its textures from.
            surface->renderTarget.setOffscreenSize(4, 4);
            const uint32_t colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
            const Zunder::SRECT whole{0, 4, 0, 4};
            ASSERT_TRUE(context.beginRenderCleared(surface, &whole, 1, colors[i])) << round << " " << i;
            context.endRender(surface);
            GLRenderTarget& target = surface->renderTarget;
            // The last texture of the target is the one checked for the finished drawing.
            const GLuint texture = target.textures[target.textureCount - 1];
            GLuint framebuffer = 0;
            // A texture cannot be read directly in OpenGL ES, so a temporary framebuffer is
            // wrapped around it for the read.
            world.gl().glGenFramebuffers(1, &framebuffer);
            world.gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            world.gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                                              0);
            uint8_t pixel[4] = {};
            world.gl().glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            world.gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
            world.gl().glDeleteFramebuffers(1, &framebuffer);
            // The calls above went straight to GL and changed the framebuffer binding behind the
            // display's back. Without this its cached state could be stale, and the next surface
            // might skip a bind it needs.
            world.display->invalidateStateCache();
            // The ARGB colors from above as R, G, B, A bytes: 0xFFFF0000 reads as 255, 0, 0, 255.
            const uint8_t expected[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4),
                      std::vector<uint8_t>(expected[i], expected[i] + 4))
                << "round " << round << ", surface " << i;
        }
        // Called only after all three surfaces have been read, since it takes away the textures
        // that the reads need.
        context.releaseGLResources();
        for (const std::unique_ptr<GLLayerSurface>& surface : context.stageSurfaces)
            EXPECT_EQ(surface->renderTarget.framebufferCount, 0) << "released";
    }
}
