// The software display context on Mesa's software driver: the texture covers the stage
// canvas with powers of two and the quad samples only the canvas's part; unlocks upload
// the rows they changed and nothing for an unchanged unlock; the presented frame is the
// canvas, bit for bit after the channel order; a resize starts over at the new size;
// bitmap surfaces take the layout of their kind and refuse sizes above the largest
// texture; a missing required entry point leaves the context unready and a missing
// discard only skips the discard; a guarded size that disagrees with its copy stops
// the process.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/gpu/context/IOSBitmapSurface.h"
#include "render/gpu/context/IOSSoftwareDisplayContext.h"
#include "tests/gpu/EAGLTestHost.h"

namespace gputest {
namespace {

using render::Canvas;
using render::IOSBitmapSurface;
using render::IOSBitmapTexture;
using render::IOSSoftwareDisplayContext;
using Zunder::SRECT;

// Gives each test a view and a way to build contexts over a host of its own. The context receives
// the addresses of both, so a host must be declared before its context and thereby outlive it.
class SoftwareDisplayContext : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine without the driver skips these tests instead of failing them. The probe host
        // lives only for this check.
        if (!EAGLTestHost(1, 1).ready()) GTEST_SKIP() << "no OpenGL ES 1 context";
    }
    std::unique_ptr<IOSSoftwareDisplayContext> make(EAGLTestHost& host, int32_t width, int32_t height,
                                                    uint32_t kind = Canvas::kOpaque32) {
        return std::make_unique<IOSSoftwareDisplayContext>(&view, &host, width, height, kind);
    }
    // Every pixel a different colour, its alpha byte included.
    static void fillPattern(Canvas& canvas) {
        // Assumes four bytes per pixel, so it fits only 32-bit canvases. Rows are stepped by the
        // canvas's own row length, which need not equal width times four.
        uint8_t* base = canvas.baseAddress.get();
        for (int32_t y = 0; y < canvas.height.get(); ++y)
            for (int32_t x = 0; x < canvas.width.get(); ++x) {
                uint8_t* pixel = base + size_t(y) * canvas.getRowBytes() + size_t(x) * 4;
                pixel[0] = uint8_t(x * 7 + y);
                pixel[1] = uint8_t(y * 5);
                pixel[2] = uint8_t(x ^ y);
                pixel[3] = uint8_t(255 - x);
            }
    }
    // Locks and unlocks full-width rows from first up to but not including end, which is what
    // triggers an upload. The rectangle lists both x bounds before both y bounds. If the lock
    // fails, the assertion returns from this helper alone, so the unlock is skipped but the
    // calling test goes on.
    static void touchRows(Canvas& canvas, int32_t first, int32_t end, uint32_t flags = 0) {
        const SRECT rows{0, canvas.width.get(), first, end};
        ASSERT_TRUE(canvas.lock(&rows, 0));
        canvas.unlock(flags);
    }

    QuietDisplayContextView view;
};

// The texture's sides are rounded up to powers of two, so the canvas fills just a corner of it and
// the quad must stop at the canvas's edge. For 480 x 320 in a 512 x 512 texture that edge is at
// 480 / 512 = 0.9375 and 320 / 512 = 0.625.
TEST_F(SoftwareDisplayContext, TheTextureCoversTheCanvasWithPowersOfTwoAndTheQuadSamplesOnlyTheCanvas) {
    struct Case {
        int32_t width, height;
        int32_t textureWidth, textureHeight;
        float right, bottom;
    };
    for (const Case& c : {Case{480, 320, 512, 512, 0.9375f, 0.625f}, Case{1024, 768, 1024, 1024, 1.0f, 0.75f},
                          Case{200, 150, 256, 256, 0.78125f, 0.5859375f}, Case{1, 1, 1, 1, 1.0f, 1.0f}}) {
        const auto where = ::testing::Message() << c.width << " x " << c.height;
        GLCallRecorder recorder;
        EAGLTestHost host(c.width, c.height);
        // Attached before the context is made, because the texture image is created during
        // construction.
        host.recorder = &recorder;
        auto context = make(host, c.width, c.height);
        ASSERT_TRUE(context->isReady()) << where;
        const RecordedGLCall* image = recorder.last("glTexImage2D");
        ASSERT_NE(image, nullptr) << where;
        EXPECT_EQ(image->args,
                  (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA, double(c.textureWidth),
                                       double(c.textureHeight), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE}))
            << where;
        context->present(0);
        const RecordedGLCall* coordinates = recorder.last("glTexCoordPointer");
        ASSERT_NE(coordinates, nullptr) << where;
        // Two numbers per corner: top left, top right, bottom left, bottom right, the order of a
        // triangle strip.
        EXPECT_EQ(coordinates->floats, (std::vector<float>{0, 0, c.right, 0, 0, c.bottom, c.right, c.bottom}))
            << where;
        EXPECT_EQ(host.context->presentedFrames().size(), 1u) << where;
    }
}

// Uploads cover whole rows from the first changed one: rows 10 to 20 become a block 64 wide and 10
// high at y offset 10. The kUnchanged flag alone suppresses the upload; 0x2 makes no difference,
// with or without it.
TEST_F(SoftwareDisplayContext, AnUnlockUploadsTheRowsItChangedAndAnUnchangedOneUploadsNothing) {
    GLCallRecorder recorder;
    EAGLTestHost host(64, 48);
    host.recorder = &recorder;
    auto context = make(host, 64, 48);
    ASSERT_TRUE(context->isReady());
    struct Case {
        int32_t first, end;
        uint32_t flags;
        bool uploads;
    };
    for (const Case& c :
         {Case{0, 48, 0, true}, Case{10, 20, 0, true}, Case{47, 48, 0x2, true},
          Case{0, 48, Canvas::kUnchanged, false}, Case{5, 9, Canvas::kUnchanged | 0x2, false}}) {
        const auto where = ::testing::Message()
                           << "rows " << c.first << " to " << c.end << " flags " << c.flags;
        // Drops the calls made while setting up and in earlier cases, so the count belongs to this
        // unlock.
        recorder.calls.clear();
        touchRows(*context->getCanvas(), c.first, c.end, c.flags);
        ASSERT_EQ(recorder.countOf("glTexSubImage2D"), c.uploads ? 1u : 0u) << where;
        if (!c.uploads) continue;
        // Takes the last recorded call, so the upload must also be the final GL call of an unlock.
        EXPECT_EQ(recorder.calls.back().args,
                  (std::vector<double>{GL_TEXTURE_2D, 0, 0, double(c.first), 64, double(c.end - c.first),
                                       GL_BGRA_EXT, GL_UNSIGNED_BYTE}))
            << where;
    }
}

TEST_F(SoftwareDisplayContext, ThePresentedFrameIsTheCanvasBitForBitAfterTheChannelOrder) {
    // The frame keeps the canvas's 96 x 40 pixels at both screen scales, so a scale of 2 must not
    // stretch it.
    for (double scale : {1.0, 2.0}) {
        EAGLTestHost host(96, 40, scale);
        auto context = make(host, 96, 40);
        ASSERT_TRUE(context->isReady());
        Canvas& canvas = *context->getCanvas();
        // The pixels are written outside a lock, and it is the unlock of all 40 rows on the next
        // line that sends them to the texture.
        fillPattern(canvas);
        touchRows(canvas, 0, 40);
        context->present(0);
        ASSERT_EQ(host.context->presentedFrames().size(), 1u);
        const host::PresentedFrame& frame = host.context->presentedFrames().back();
        ASSERT_EQ(frame.width, 96);
        ASSERT_EQ(frame.height, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 96; ++x) {
                const uint8_t* bgra =
                    canvas.baseAddress.get() + size_t(y) * canvas.getRowBytes() + size_t(x) * 4;
                // Canvas bytes run blue, green, red, alpha, while the frame packs red on top and
                // alpha at the bottom. Pixel (1, 0) holds 7, 0, 1, 254 and must come back as
                // 0x010007FE. Alpha is compared too, although the canvas is of the opaque kind.
                const uint32_t expected =
                    uint32_t(bgra[2]) << 24 | uint32_t(bgra[1]) << 16 | uint32_t(bgra[0]) << 8 | bgra[3];
                ASSERT_EQ(frame.pixel(x, y), expected) << "scale " << scale << " at " << x << "," << y;
            }
    }
}

TEST_F(SoftwareDisplayContext, AResizeMakesANewCanvasTextureAndDrawableOfTheNewSize) {
    GLCallRecorder recorder;
    EAGLTestHost host(480, 320);
    host.recorder = &recorder;
    auto context = make(host, 480, 320);
    ASSERT_TRUE(context->isReady());
    EXPECT_FALSE(context->needsResize(480, 320));
    // The same two numbers swapped, as after a rotation, count as a different size even though the
    // area is equal.
    EXPECT_TRUE(context->needsResize(320, 480));
    // The layer changes first, as the drawable made during the resize is expected to have the
    // layer's new size.
    host.setLayerPixels(320, 480, 1);
    ASSERT_TRUE(context->resize(320, 480, 320, 480));
    EXPECT_EQ(context->getCanvas()->width.get(), 320);
    EXPECT_EQ(context->getCanvas()->height.get(), 480);
    EXPECT_EQ(context->drawableWidth, 320);
    EXPECT_EQ(context->drawableHeight, 480);
    // Arguments 3 and 4 are the texture's width and height. 320 x 480 needs 512 x 512 again, yet
    // the image must be specified anew.
    EXPECT_EQ(recorder.last("glTexImage2D")->args[3], 512);
    EXPECT_EQ(recorder.last("glTexImage2D")->args[4], 512);
    context->present(0);
    ASSERT_EQ(host.context->presentedFrames().size(), 1u);
    EXPECT_EQ(host.context->presentedFrames().back().width, 320);
    EXPECT_EQ(host.context->presentedFrames().back().height, 480);
}

// A 16-bit stage would be read past its rows by the 4-byte upload: the stage canvas is
// made 32-bit. Bitmap surfaces keep their kind.
TEST_F(SoftwareDisplayContext, SurfacesTakeTheLayoutOfTheirKindAndTheStageCanvasIs32Bit) {
    // Asks for a 16-bit stage on purpose. The row length of 160 below is 40 pixels of four bytes,
    // where the requested kind would give 80.
    EAGLTestHost host(40, 30);
    auto context = make(host, 40, 30, Canvas::kRGB555);
    ASSERT_TRUE(context->isReady());
    EXPECT_EQ(context->getCanvas()->kind.get(), uint32_t(Canvas::kOpaque32));
    EXPECT_EQ(context->getCanvas()->getRowBytes(), 160);
    struct Case {
        uint32_t kind;
        uint32_t bitsPerComponent;
        uint32_t bitmapInfo;
        int32_t rowBytes;
    };
    // Row bytes follow from the width of 40: two bytes per pixel give 80 and four give 160. Both
    // 32-bit kinds share one layout.
    for (const Case& c : {Case{Canvas::kRGB555, 5, 0x1006, 80}, Case{Canvas::kOpaque32, 8, 0x2006, 160},
                          Case{Canvas::kAlpha32, 8, 0x2006, 160}}) {
        std::unique_ptr<Canvas> made = context->createBitmapSurface(40, 30, c.kind, Canvas::kMemoryBacked);
        ASSERT_NE(made, nullptr) << c.kind;
        auto& surface = static_cast<IOSBitmapSurface&>(*made);
        EXPECT_EQ(surface.bitsPerComponent, c.bitsPerComponent) << c.kind;
        EXPECT_EQ(surface.bitmapInfo, c.bitmapInfo) << c.kind;
        EXPECT_EQ(surface.getRowBytes(), c.rowBytes) << c.kind;
        // The end address is one past the last row, for example 160 * 30 = 4800 bytes after the
        // base.
        EXPECT_EQ(surface.endAddress.get(), surface.baseAddress.get() + size_t(c.rowBytes) * 30) << c.kind;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(surface.baseAddress.get()) % 16, 0u) << c.kind;
        EXPECT_NE(surface.cgContext(), nullptr) << c.kind;
        // The screen flag belongs to the stage canvas, so a bitmap surface must not carry it.
        EXPECT_FALSE(surface.flags & IOSBitmapSurface::kScreenCanvas) << c.kind;
    }
    EXPECT_EQ(context->createBitmapSurface(40, 30, Canvas::kOpaque32, 0), nullptr) << "not memory backed";
}

// The limit applies to each side on its own and is inclusive: the largest size passes with a
// height of 1, and one pixel more on either side is refused. With both sides at INT32_MAX the byte
// count does not fit in 32 bits, so the sides have to be checked before any size is computed from
// them.
TEST_F(SoftwareDisplayContext, SizesThatAreNotPositiveOrAboveTheLargestTextureAreRefused) {
    EAGLTestHost host(16, 16);
    auto context = make(host, 16, 16);
    ASSERT_TRUE(context->isReady());
    const int32_t largest = context->maxTextureSize;
    ASSERT_GT(largest, 0);
    struct Case {
        int32_t width, height;
        bool made;
    };
    for (const Case& c :
         {Case{0, 10, false}, Case{10, -1, false}, Case{largest + 1, 1, false}, Case{1, largest + 1, false},
          Case{INT32_MAX, INT32_MAX, false}, Case{largest, 1, true}}) {
        const auto where = ::testing::Message() << c.width << " x " << c.height;
        EXPECT_EQ(context->createBitmapSurface(c.width, c.height, Canvas::kAlpha32, Canvas::kMemoryBacked) !=
                      nullptr,
                  c.made)
            << where;
    }
    // A stage whose texture would be larger than the largest one makes no ready context.
    EAGLTestHost wide(largest / 2 + 1, 4);
    EXPECT_FALSE(make(wide, largest + 1, 4)->isReady());
}

TEST_F(SoftwareDisplayContext, AMissingRequiredEntryPointLeavesItUnreadyAndAMissingDiscardIsSkipped) {
    struct Case {
        const char* hidden;
        bool ready;
    };
    for (const Case& c : {Case{"glBindFramebufferOES", false}, Case{"glTexSubImage2D", false},
                          Case{"glDiscardFramebufferEXT", true}}) {
        EAGLTestHost host(32, 32);
        // Must happen before make(), since the entry points are looked up while the context is
        // being built.
        host.hidden.insert(c.hidden);
        auto context = make(host, 32, 32);
        EXPECT_EQ(context->isReady(), c.ready) << c.hidden;
        // Holds in every case, also where the hidden name is a required one: an unready context
        // offers no discard either.
        EXPECT_EQ(context->gl().discardFramebufferProc, nullptr) << c.hidden;
        // An unready context still returns a canvas object, but it may have no pixels, and locking
        // rows needs them.
        if (context->getCanvas()->hasPixels()) touchRows(*context->getCanvas(), 0, 32);
        // Called on unready contexts as well, where it must return quietly and show no frame.
        context->present(0);
        EXPECT_EQ(host.context->presentedFrames().size(), c.ready ? 1u : 0u) << c.hidden;
    }
    EAGLTestHost host(32, 32);
    EXPECT_NE(make(host, 32, 32)->gl().discardFramebufferProc, nullptr) << "the driver names the extension";
}

TEST_F(SoftwareDisplayContext, AGuardedSizeThatDisagreesWithItsCopyStopsTheProcess) {
    // This style runs the statement in a freshly started process, so threads already running here,
    // such as a driver's, cannot upset it. Host and context are therefore built inside the
    // statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EAGLTestHost host(32, 32);
            auto context = make(host, 32, 32);
            const int32_t forged = 1 << 20;
            std::memcpy(static_cast<void*>(&context->getCanvas()->width), &forged, sizeof forged);
            context->needsResize(32, 32);
        },
        "");
}

// A surface over lent pixels allocates none; its bitmap context is made over them at
// the first ask and goes when they are dropped.
TEST(IOSBitmapSurfaceTest, ASurfaceOverExternalPixelsDrawsIntoThemAndForgetsThemWhenDropped) {
    // Declared ahead of the surface, which only borrows these pixels, so they are released after
    // it.
    std::vector<uint32_t> lent(8 * 4);
    render::IOSBitmapTexture surface(
        nullptr, nullptr, 8, 4, render::Canvas::kAlpha32,
        render::Canvas::kMemoryBacked | render::IOSBitmapSurface::kExternalPixels, 64);
    // Succeeds without any pixels: with the external flag set, having none yet is not an error.
    ASSERT_TRUE(surface.realize());
    EXPECT_FALSE(surface.hasPixels());
    EXPECT_EQ(surface.rawAllocation, nullptr);
    EXPECT_EQ(surface.cgContext(), nullptr);
    // The row length has to be known before the pixels are handed over: 8 pixels of 4 bytes make
    // 32, and four such rows fill the 128 bytes lent.
    surface.rowBytes = 32;
    ASSERT_TRUE(surface.setExternalPixels(lent.data()));
    EXPECT_TRUE(surface.hasPixels());
    host::CGContextRef context = surface.cgContext();
    ASSERT_NE(context, nullptr);
    // The bitmap context works directly on the lent memory and not on a copy, so whatever is drawn
    // lands in the owner's pixels.
    EXPECT_EQ(host::CGBitmapContextGetData(context), lent.data());
    EXPECT_EQ(host::CGBitmapContextGetWidth(context), 8u);
    EXPECT_EQ(host::CGBitmapContextGetBitmapInfo(context), 0x2006u);
    EXPECT_EQ(surface.cgContext(), context) << "made once";
    // From here on the context pointer obtained above must not be used. The lent memory itself
    // still belongs to the vector.
    surface.dropExternalPixels();
    EXPECT_FALSE(surface.hasPixels());
    EXPECT_EQ(surface.cgContext(), nullptr);
}

}  // namespace
}  // namespace gputest
