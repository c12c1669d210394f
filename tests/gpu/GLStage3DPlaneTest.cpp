// The Stage3D plane of the direct-mode display context on Mesa: a Context3D's back
// buffer is the plane's viewport of the drawable, its present puts the drawable on
// screen in place of the display context's own, the next frame clears only around the
// viewport, the read-back goes through the plane's checks, and a plane that goes (or
// whose display context goes) leaves the display context presenting by itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLES2DirectDisplayContext.h"
#include "render/gpu/video/GLStage3DPlane.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/gles/GLContext3D.h"
#include "tests/gpu/ModeDisplayWorld.h"
#include "tests/render/MemoryCanvas.h"
#include "tests/stage3d/VessikAssembler.h"

namespace {

using render::GLStage3DPlane;
using Zunder::SRECT;

// Larger than every viewport used below, so there are always pixels outside the plane to check.
constexpr int32_t kDrawableWidth = 64, kDrawableHeight = 48;
constexpr uint32_t kBestProfile = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
constexpr uint8_t kClearAll = 0xFF;

using DirectWorld = gputest::ModeDisplayWorld<render::GLES2DirectDisplayContext>;

// Holds one display context, and at most one plane and one Context3D on it; each test makes the
// ones it needs.
class GLStage3DPlaneOnMesa : public ::testing::Test {
protected:
    GLStage3DPlaneOnMesa() : world(kDrawableWidth, kDrawableHeight, nullptr, true) {}
    // A machine without EGL skips the test, but a display context that cannot start on a working
    // EGL fails it.
    void SetUp() override {
        if (!world.egl.ready()) GTEST_SKIP() << "no Mesa EGL context";
        ASSERT_TRUE(world.ready);
    }
    // The Context3D was built on a raw pointer to the plane, so it goes first, and the plane goes
    // before the display context. Resetting what a test has already reset does nothing.
    void TearDown() override {
        context.reset();
        plane.reset();
    }
    // The fixture keeps ownership; the pointer returned is valid until plane is reset.
    GLStage3DPlane* makePlane(const SRECT& viewport) {
        plane = std::make_unique<GLStage3DPlane>(world.display.get(), GLStage3DPlane::kStagePlane);
        plane->setViewport(viewport);
        return plane.get();
    }
    // A Context3D on the plane with a back buffer of the viewport's size.
    stage3d::GLContext3D* attachContext(bool depthAndStencil = true) {
        // Call makePlane first, as the viewport decides the size of the back buffer. The checks
        // are EXPECT because ASSERT cannot be used in a function that returns a value.
        context = std::make_unique<stage3d::GLContext3D>(plane.get(), plane->glFunctions(), kBestProfile);
        EXPECT_TRUE(context->initialize());
        EXPECT_TRUE(context->configureBackBuffer(uint32_t(plane->viewportWidth()),
                                                 uint32_t(plane->viewportHeight()), 0, depthAndStencil,
                                                 stage3d::BackBufferScale{}));
        return context.get();
    }
    void clearBackBuffer(float red, float green, float blue) {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(context->clear(0, kClearAll, false, red, green, blue, 1, 1));
    }
    // Presenting takes two steps: the Context3D finishes its frame, then presentToDisplay puts it
    // on screen. Only the second result is returned; a failure of the first is recorded here.
    bool presentFrame() {
        bool first = false;
        EXPECT_TRUE(context->present(false, nullptr, &first));
        return context->presentToDisplay();
    }
    // Paints the whole drawable behind the plane's back, so a test can tell which pixels the plane
    // touches afterwards. Alpha is always 1, whatever the top byte of argb.
    void fillDrawable(uint32_t argb) {
        const render::GLFunctions& gl = world.gl();
        world.display->bindFramebuffer(0);
        // glClear respects the scissor, so one left enabled would limit the fill to a part of the
        // drawable.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glClearColor(float((argb >> 16) & 255) / 255, float((argb >> 8) & 255) / 255,
                        float(argb & 255) / 255, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    // Rows are counted from the top, as in the rectangles: (40, 40) is word 40 * 64 + 40 = 2600.
    uint32_t at(const std::vector<uint32_t>& shown, int32_t x, int32_t y) const {
        return shown[size_t(y) * kDrawableWidth + x];
    }
    // The total since the context was made, so tests compare it with a count taken earlier.
    int presents() { return static_cast<gputest::FakeGLContext*>(world.display->getGLContext())->presents; }

    DirectWorld world;
    std::unique_ptr<GLStage3DPlane> plane;
    std::unique_ptr<stage3d::GLContext3D> context;
};

// An SRECT lists xmin, xmax, ymin, ymax and leaves its maxima out: {16, 48, 8, 40} holds columns
// 16 to 47 and rows 8 to 39.
bool inside(const SRECT& rect, int32_t x, int32_t y) {
    return x >= rect.xmin && x < rect.xmax && y >= rect.ymin && y < rect.ymax;
}

TEST_F(GLStage3DPlaneOnMesa, TheStagePlaneRegistersWithItsDisplayContextUntilItGoes) {
    render::GLES2DirectDisplayContext& display = *world.display;
    auto first = std::make_unique<GLStage3DPlane>(&display, GLStage3DPlane::kStagePlane);
    EXPECT_EQ(display.stage3DPlane, first.get());
    // Made while the first is still alive, so the registration changes hands without passing
    // through null, and the count stays at one.
    auto second = std::make_unique<GLStage3DPlane>(&display, GLStage3DPlane::kStagePlane);
    EXPECT_EQ(display.stage3DPlane, second.get()) << "a later stage plane replaces the first";
    EXPECT_EQ(display.stage3DPlaneCount, 1u);
    GLStage3DPlane other(&display, 1);
    EXPECT_EQ(display.stage3DPlane, second.get()) << "only the stage's plane registers";
    // A plane that goes may clear the registration only if it is the one registered; otherwise
    // this would unhook the second plane.
    first.reset();
    EXPECT_EQ(display.stage3DPlane, second.get()) << "the replaced plane leaves the registration alone";
    // Set by hand, so that the false below can only come from the plane's destruction.
    display.stage3DPresents = true;
    second.reset();
    EXPECT_EQ(display.stage3DPlane, nullptr);
    EXPECT_EQ(display.stage3DPlaneCount, 0u);
    EXPECT_FALSE(display.stage3DPresents) << "the display context presents by itself again";
}

TEST_F(GLStage3DPlaneOnMesa, AContextsPresentPutsItsBackBufferOnScreenInTheViewport) {
    const SRECT viewport{16, 48, 8, 40};
    makePlane(viewport);
    // 48 - 40 = 8 rows lie below the viewport.
    EXPECT_EQ(plane->viewportY(), kDrawableHeight - 40) << "GL's rows count from the bottom";
    attachContext();
    EXPECT_TRUE(world.display->hasVisiblePlanes());
    // The flag checked next is set by this clear, before anything has been presented.
    clearBackBuffer(1, 0, 0);
    EXPECT_TRUE(world.display->stage3DPresents) << "the first command configured the back buffer";
    const int before = presents();
    ASSERT_TRUE(presentFrame());
    EXPECT_EQ(presents(), before + 1);
    EXPECT_TRUE(plane->clearIsPending());
    // The source has the size of the viewport but starts at 0, 0, without its offset of 16, 8.
    EXPECT_EQ(plane->sourceRect, (SRECT{0, 32, 0, 32})) << "the back buffer is the plane's source";

    const std::vector<uint32_t> shown = world.readDrawable();
    // Inside the viewport each pixel must be exactly red; outside it is enough that red did not
    // spill over.
    for (int32_t y = 0; y < kDrawableHeight; ++y)
        for (int32_t x = 0; x < kDrawableWidth; ++x) {
            if (inside(viewport, x, y))
                ASSERT_EQ(at(shown, x, y), kRed) << x << ", " << y;
            else
                ASSERT_NE(at(shown, x, y), kRed) << x << ", " << y;
        }

    world.display->present(0);
    EXPECT_EQ(presents(), before + 1) << "the display context's own present waits while the plane presents";
    // Destroying the Context3D hands presenting back, so the same call that was held back above
    // now counts.
    context.reset();
    EXPECT_FALSE(world.display->stage3DPresents) << "a context that goes takes the plane's present with it";
    world.display->present(0);
    EXPECT_EQ(presents(), before + 2);
}

// With the viewport at the top-left corner only the strips below and right of it are
// left to clear; what the viewport holds stays.
TEST_F(GLStage3DPlaneOnMesa, TheFrameAfterAPresentClearsOnlyAroundTheViewport) {
    const SRECT viewport{0, 32, 0, 32};
    makePlane(viewport);
    attachContext();
    clearBackBuffer(1, 0, 0);
    ASSERT_TRUE(presentFrame());
    // Taken outside the viewport after a present, this is the colour that the next frame's clear
    // should leave there.
    const uint32_t background = at(world.readDrawable(), 40, 40);
    // Were the background green too, cleared pixels could not be told from untouched ones.
    ASSERT_NE(background, kGreen);

    // Covers the red in the viewport as well, so green found there later proves that the clear
    // left it out.
    fillDrawable(kGreen);
    ASSERT_TRUE(plane->makeCurrent(false)) << "the first use of the frame prepares it";
    EXPECT_FALSE(plane->clearIsPending());
    const std::vector<uint32_t> shown = world.readDrawable();
    for (int32_t y = 0; y < kDrawableHeight; ++y)
        for (int32_t x = 0; x < kDrawableWidth; ++x)
            ASSERT_EQ(at(shown, x, y), inside(viewport, x, y) ? kGreen : background) << x << ", " << y;

    // Painted again without a present in between: no clear is pending now, so the green must
    // survive even outside the viewport.
    fillDrawable(kGreen);
    ASSERT_TRUE(plane->makeCurrent(false));
    EXPECT_EQ(at(world.readDrawable(), 40, 40), kGreen) << "only the first use after a present clears";
}

TEST_F(GLStage3DPlaneOnMesa, TheBackBufferReadsBackThroughThePlaneIntoThirtyTwoBitCanvases) {
    makePlane(SRECT{16, 48, 8, 40});
    attachContext();
    clearBackBuffer(0, 0, 1);
    render::TestCanvasFactory factory;
    render::MemoryCanvas canvas(&factory, 32, 32, render::Canvas::kAlpha32);
    ASSERT_TRUE(context->drawToBitmap(&canvas));
    // Canvas pixel (7, 5) is drawable pixel (23, 13), as the viewport starts at (16, 8).
    EXPECT_EQ(canvas.wordAt(7, 5), 0xFF0000FFu) << "blue, read from the viewport's part of the drawable";

    // The context is still sound here, so the pixel format alone causes the refusal.
    render::MemoryCanvas narrow(&factory, 32, 32, render::Canvas::kRGB555);
    EXPECT_FALSE(context->drawToBitmap(&narrow));
    plane->disable();
    EXPECT_FALSE(context->drawToBitmap(&canvas)) << "a disabled plane refuses";
    EXPECT_TRUE(context->isContextLost(false)) << "and reports itself lost, so the context is replaced";
    EXPECT_FALSE(context->presentToDisplay());
}

TEST_F(GLStage3DPlaneOnMesa, ThePlaneAnswersTheDevicesQuestionsFromTheSharedContext) {
    makePlane(SRECT{0, 32, 0, 32});
    EXPECT_FALSE(plane->hasExtension(nullptr));
    // GL_OES_depth is the beginning of GL_OES_depth24, so a plain substring search would wrongly
    // find it.
    EXPECT_FALSE(plane->hasExtension("GL_OES_depth")) << "a name that only starts an extension";
    EXPECT_TRUE(plane->hasExtension("GL_OES_depth24"));
    EXPECT_EQ(plane->textureTarget(), uint32_t(GL_TEXTURE_2D));
    EXPECT_GE(plane->glMajorVersion(), 2u);
    EXPECT_EQ(plane->gpuLock(), world.display->gpuLock);
    // Having a plane is not enough: without a Context3D attached, both calls refuse.
    EXPECT_FALSE(plane->makeCurrent(false)) << "no device is attached yet";
    EXPECT_FALSE(plane->present());
}

TEST_F(GLStage3DPlaneOnMesa, AntialiasingLevelsBecomeSampleCounts) {
    makePlane(SRECT{0, 32, 0, 32});
    auto* glContext = static_cast<gputest::FakeGLContext*>(world.display->getGLContext());
    struct Case {
        int32_t level, samples;
        bool antialias;
    };
    // The first element names its type, so the braced ones after it become Cases too. Level 3 asks
    // for 4 samples, the same as level 2.
    for (auto [level, samples, antialias] : {Case{0, 0, false}, {1, 2, true}, {2, 4, true}, {3, 4, true}}) {
        EXPECT_TRUE(plane->setAntialias(level));
        EXPECT_EQ(glContext->requestedSamples, samples) << level;
        EXPECT_EQ(world.display->stage3DAntialias, antialias) << level;
    }
}

// A display context that goes before its plane leaves a plane that refuses everything
// and reports itself lost, so its Context3D replaces itself instead of drawing.
TEST_F(GLStage3DPlaneOnMesa, APlaneOutlivingItsDisplayContextIsLostAndTouchesNothing) {
    makePlane(SRECT{0, 32, 0, 32});
    attachContext();
    clearBackBuffer(0, 1, 0);
    // The Context3D goes while everything it uses still exists; only the plane is left to outlive
    // the display context.
    context.reset();
    world.display.reset();
    EXPECT_TRUE(plane->isLost());
    EXPECT_FALSE(plane->isValid());
    EXPECT_FALSE(plane->makeCurrent(true));
    EXPECT_FALSE(plane->present());
    // The same name is found while the display context lives, so the false comes from its absence.
    EXPECT_FALSE(plane->hasExtension("GL_OES_depth24"));
    EXPECT_EQ(plane->gpuLock(), nullptr);
}

}  // namespace
