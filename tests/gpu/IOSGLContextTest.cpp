// The stage view's GL context on the EAGL stand-in over Mesa: pixel formats give the
// layer its drawable properties, the layer's storage reaches the screen target, frames
// are presented single-sampled or resolved from four samples, a sample-count request
// takes effect after the next present, and APPLE entry points answer only through the
// optional table.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "host/eagl/EAGLContext.h"
#include "host/quartzcore/CAEAGLLayer.h"
#include "host/uikit/UIDevice.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/context/IOSGLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

using namespace render;

namespace {

// Plays the stage view's part: it owns the EAGL context and the layer that the tested IOSGLContext
// works on through a plain pointer, so it has to outlive that context.
class IOSGLTestPlayer final : public EAGLScreenHost {
public:
    IOSGLTestPlayer() : context(host::EAGLContext::initWithAPI(host::kEAGLRenderingAPIOpenGLES2)) {
        // Eight by four is the size the tests expect back from `drawableSize` and find in the
        // presented frames.
        layer.setBounds({{0, 0}, {8, 4}});
    }
    ~IOSGLTestPlayer() {
        // Unsets the current context only if it is this player's own, so a context made current by
        // something else is left alone.
        if (host::EAGLContext::currentContext() == context.get())
            host::EAGLContext::setCurrentContext(nullptr);
    }
    host::EAGLContext* eaglContext() override { return context.get(); }
    host::CAEAGLLayer* stageLayer() override { return &layer; }
    GLProc glProcAddress(const char* name) override { return host::EAGLContext::getProcAddress(name); }

    std::shared_ptr<host::EAGLContext> context;
    host::CAEAGLLayer layer;
};

// A screen target that draws through its own framebuffer onto whatever colour
// renderbuffer the context hands it.
class IOSGLTestTarget final : public GLRenderTarget {
public:
    // Keeps a reference to the context's function table, so the target must be destroyed before
    // the context that owns the table.
    explicit IOSGLTestTarget(const GLFunctions& gl) : m_gl(gl) {}
    ~IOSGLTestTarget() override {
        // Needs the GL context still current; a target that was never attached has no framebuffer
        // to delete.
        if (framebuffer) m_gl.glDeleteFramebuffers(1, &framebuffer);
    }
    // Records what the context hands over, then makes it the colour attachment of a framebuffer
    // created on the first call. Later calls reuse that framebuffer, so a new renderbuffer
    // replaces the old one. The result is GL's own completeness check, which makes a renderbuffer
    // without usable storage show up as a failed attach.
    bool attachColorRenderbuffer(GLuint renderbuffer, bool force) override {
        ++attaches;
        // Adds one for a forced attach and nothing otherwise; the tests use the sum to tell how
        // often the storage was reported as new.
        forced += force;
        attached = renderbuffer;
        if (!framebuffer) m_gl.glGenFramebuffers(1, &framebuffer);
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        return m_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void setScreenSampleCount(int32_t samples) override { sampleCount = samples; }
    void invalidate(bool) override { ++invalidations; }
    void clearTo(float r, float g, float b) {
        // Binds its own framebuffer first, so the clear lands on the renderbuffer attached last,
        // whatever the context left bound.
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_gl.glClearColor(r, g, b, 1);
        m_gl.glClear(GL_COLOR_BUFFER_BIT);
    }

    GLuint framebuffer = 0;
    GLuint attached = 0;
    int attaches = 0;
    int forced = 0;
    int invalidations = 0;
    int32_t sampleCount = -1;

private:
    const GLFunctions& m_gl;
};

// Joins the test player, a config owner and the stage view's context. Members are destroyed in
// reverse order, so the context goes before the owner and the player it points to. Tests check
// `ready` first and skip when it is false.
struct IOSGLWorld {
    IOSGLWorld() {
        // The stage view makes the player's context current before it initialises.
        if (!player.context || !host::EAGLContext::setCurrentContext(player.context.get())) return;
        ready = context.initialize(&scratch) && context.makeCurrent();
    }
    ~IOSGLWorld() {
        if (ready) {
            // The target deletes its framebuffer first, while the context is intact; only then are
            // the renderbuffers it was attached to destroyed.
            target.reset();
            context.destroySurfaces();
        }
    }
    IOSGLTestPlayer player;
    gputest::FakeConfigOwner owner;
    IOSGLContext context{&owner, &player};
    DisplayConfig scratch;
    std::unique_ptr<IOSGLTestTarget> target;
    bool ready = false;
};

// Answers for a single APPLE name and returns null for the rest, so a test can tell a lookup that
// went through this function from one that did not. The unary plus turns the lambda into a plain
// function pointer; the tests compare that pointer with null and do not call it.
GLContext::GLProc iosGLFakeAppleEntry(const char* name) {
    static const auto resolve = +[] {};
    return std::string(name) == "glResolveMultisampleFramebufferAPPLE" ? resolve : nullptr;
}

}  // namespace

// Runs on a context that is never initialised: choosing a format has to reach the layer's
// properties before any GL set-up.
TEST(IOSGLContextFormats, EveryIndexGivesTheLayerItsColourFormatAndBacking) {
    IOSGLTestPlayer player;
    gputest::FakeConfigOwner owner;
    IOSGLContext context(&owner, &player);
    uint32_t count = 0;
    const uint32_t* table = context.pixelFormats(2, &count);
    ASSERT_EQ(count, 32u);
    for (uint32_t index = 0; index < count; ++index) {
        // The table is one flat array of words, so entry 9 begins at word 9 * kPixelFormatWords.
        const uint32_t* entry = table + index * IOSGLContext::kPixelFormatWords;
        EXPECT_EQ(entry[IOSGLContext::kEntryIndex], index);
        EXPECT_EQ(entry[IOSGLContext::kCoverageSamples], 0u);
        ASSERT_TRUE(context.setPixelFormat(1, index));
        // Two runs of six indices are 16-bit colour: 9 falls in the first run and gives RGB565,
        // while 12 and 28 fall outside both and give RGBA8.
        const bool rgb565 = (index >= 6 && index <= 11) || (index >= 18 && index <= 23);
        EXPECT_EQ(player.layer.drawableProperties().colorFormat,
                  rgb565 ? host::EAGLColorFormat::RGB565 : host::EAGLColorFormat::RGBA8)
            << index;
        // The expected backing comes from the table itself, so this checks that table and layer
        // agree, not that the table is right; the literal cases after the loop cover that for two
        // entries.
        EXPECT_EQ(player.layer.drawableProperties().retainedBacking,
                  entry[IOSGLContext::kRetainedBacking] != 0);
        // The chosen index is remembered per slot; the loop uses slot 1, the cases below slot 0.
        EXPECT_EQ(context.pixelFormatIndex[1], int32_t(index));
    }
    ASSERT_TRUE(context.setPixelFormat(0, 9));
    EXPECT_EQ(player.layer.drawableProperties(),
              (host::EAGLDrawableProperties{.retainedBacking = true,
                                            .colorFormat = host::EAGLColorFormat::RGB565}));
    ASSERT_TRUE(context.setPixelFormat(0, 28));
    EXPECT_EQ(player.layer.drawableProperties(),
              (host::EAGLDrawableProperties{.retainedBacking = false,
                                            .colorFormat = host::EAGLColorFormat::RGBA8}));
    // 32 is one past the last of the 32 entries, and 3 is refused as a slot even with a valid
    // index.
    EXPECT_FALSE(context.setPixelFormat(0, 32));
    EXPECT_FALSE(context.setPixelFormat(3, 0));
}

TEST(IOSGLContextOnMesa, CapabilitiesOfThePlatformAndTheAppleEntryPoints) {
    // Set before the world is built, because the world's constructor already runs `initialize`.
    host::UIDevice::currentDevice().setSystemVersion("14.0");
    IOSGLWorld world;
    if (!world.ready) GTEST_SKIP() << "no OpenGL ES 2 context";
    IOSGLContext& context = world.context;
    EXPECT_EQ(context.maxAntialiasQuality, 2);
    EXPECT_EQ(context.packedDepthStencil, 1);
    EXPECT_EQ(context.needsPowerOfTwoTextures, 0);
    EXPECT_EQ(context.useTextureProj, 0);
    EXPECT_EQ(context.bgraTexture, 0);
    EXPECT_EQ(context.discardOnPresent, 1);  // the core invalidate of ES 3
    EXPECT_TRUE(world.player.layer.isOpaque());
    // With no APPLE table installed both suffixed names give null, although the core blit is found
    // under its plain name. A caller can therefore take a non-null answer as leave to use the
    // entry point.
    EXPECT_EQ(context.procAddress("glBlitFramebufferAPPLE"), nullptr);
    EXPECT_EQ(context.procAddress("glResolveMultisampleFramebufferAPPLE"), nullptr);
    EXPECT_NE(context.procAddress("glBlitFramebuffer"), nullptr);
    context.appleEntryPoint = &iosGLFakeAppleEntry;
    EXPECT_NE(context.procAddress("glResolveMultisampleFramebufferAPPLE"), nullptr);
    // Installing the table does not open up APPLE names as a whole: a name the table itself does
    // not know still gives null.
    EXPECT_EQ(context.procAddress("glBlitFramebufferAPPLE"), nullptr);
}

// The test harness draws its GPU frames through a context of its own over Mesa, which
// must antialias as the stage view's context does: the same samples at every quality,
// on the screen and offscreen, on the same driver; four colour samples on the screen at
// the quality of the stage's high anti-aliasing scale, none offscreen.
TEST(IOSGLContextOnMesa, TheHarnessContextTakesTheShellsSamplesAtEveryQuality) {
    std::vector<std::string> shell, harness;
    // Writes a context's sample modes as one line of text per row and quality, so that a mismatch
    // between the two contexts prints the exact row, quality and counts that differ.
    auto table = [](GLContext& context) {
        std::vector<std::string> rows;
        for (int32_t row : {kOffscreenRow, kScreenRow})
            for (int32_t quality = 0; quality < GLContext::kQualityLevels; ++quality) {
                const SampleMode& mode = *context.sampleMode(quality, row);
                rows.push_back("row " + std::to_string(row) + " quality " + std::to_string(quality) + ": " +
                               std::to_string(mode.colorSamples) + " colour, " +
                               std::to_string(mode.coverageSamples) + " coverage, " +
                               std::to_string(mode.supersample) + " supersampled, quality " +
                               std::to_string(mode.quality));
            }
        return rows;
    };
    {
        // The enclosing block ends the harness world, its EGL context included, before the stage
        // view's world makes its own context current.
        gputest::MesaDrawWorld world;
        if (!world.ready) GTEST_SKIP() << "no headless EGL context";
        harness = table(world.context);
        EXPECT_EQ(world.context.maxAntialiasQuality, 2);
        // Without multisampled framebuffers there are no four samples to expect; the comparison of
        // the two tables at the end still applies.
        if (world.context.framebufferMultisample != 0) {
            EXPECT_EQ(world.context.sampleMode(2, kScreenRow)->colorSamples, 4);
        }
        EXPECT_EQ(world.context.sampleMode(2, kOffscreenRow)->colorSamples, 0);
    }
    IOSGLWorld world;
    if (!world.ready) GTEST_SKIP() << "no OpenGL ES 2 context for the stage view";
    shell = table(world.context);
    EXPECT_EQ(harness, shell);
}

TEST(IOSGLContextOnMesa, SingleSampledFramesArePresentedFromTheLayersStorage) {
    IOSGLWorld world;
    if (!world.ready) GTEST_SKIP() << "no OpenGL ES 2 context";
    IOSGLContext& context = world.context;
    ASSERT_TRUE(context.setPixelFormat(0, 0));
    ASSERT_TRUE(context.createSurfaces());
    EXPECT_NE(context.colorRenderbuffer, 0u);
    EXPECT_EQ(context.msaaFramebuffer, 0u);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(context.drawableSize(&width, &height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    world.target = std::make_unique<IOSGLTestTarget>(context.gl());
    ASSERT_TRUE(context.setScreenTarget(world.target.get()));
    // In a single-sampled set-up the target draws straight into the renderbuffer that is
    // presented, with no resolve in between.
    EXPECT_EQ(world.target->attached, context.colorRenderbuffer);
    EXPECT_EQ(world.target->forced, 1);  // the storage was just attached
    // Handing the storage to the target uses up the flag, so a later attach of the same storage
    // need not be forced.
    EXPECT_FALSE(context.storageAttached);
    world.target->clearTo(1, 0, 0);
    ASSERT_TRUE(context.present());
    ASSERT_EQ(world.player.context->presentedFrames().size(), 1u);
    // Presented pixels read as R, G, B, A from the top byte down, so opaque red is 0xFF0000FF.
    EXPECT_EQ(world.player.context->presentedFrames()[0].pixel(3, 2), 0xFF0000FFu);
    EXPECT_EQ(context.gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(IOSGLContextOnMesa, AFourSampleRequestTakesEffectAfterTheNextPresentAndResolves) {
    IOSGLWorld world;
    if (!world.ready) GTEST_SKIP() << "no OpenGL ES 2 context";
    IOSGLContext& context = world.context;
    // Below ES 3 only the APPLE resolve would bring the samples to the screen.
    if (context.majorVersion < 3) GTEST_SKIP() << "no core multisample resolve below ES 3";
    ASSERT_TRUE(context.setPixelFormat(0, 0));
    ASSERT_TRUE(context.createSurfaces());
    world.target = std::make_unique<IOSGLTestTarget>(context.gl());
    ASSERT_TRUE(context.setScreenTarget(world.target.get()));
    // Only records the request. The surfaces stay as they are until a present succeeds, so a frame
    // already under way is not cut off from its renderbuffer.
    context.requestSampleCount(4);
    // This frame is still single-sampled.
    world.target->clearTo(0, 1, 0);
    ASSERT_TRUE(context.present());
    EXPECT_EQ(world.player.context->presentedFrames().back().pixel(0, 0), 0x00FF00FFu);
    // The switch happens inside the successful present, after the green frame went out: the
    // multisampled framebuffer is made, the target is told the new count and invalidated, and it
    // is attached to the multisampled renderbuffer.
    EXPECT_EQ(context.sampleCount, 4);
    EXPECT_FALSE(context.sampleCountChangePending);
    EXPECT_NE(context.msaaFramebuffer, 0u);
    EXPECT_EQ(world.target->sampleCount, 4);
    EXPECT_EQ(world.target->invalidations, 1);
    EXPECT_EQ(world.target->attached, context.msaaColorRenderbuffer);
    // One forced attach came from `setScreenTarget`, the second from the switch to new storage.
    EXPECT_EQ(world.target->forced, 2);
    // The next frame is drawn with four samples and resolved into the layer's storage.
    world.target->clearTo(0, 0, 1);
    ASSERT_TRUE(context.present());
    ASSERT_EQ(world.player.context->presentedFrames().size(), 2u);
    const host::PresentedFrame& frame = world.player.context->presentedFrames().back();
    EXPECT_EQ(frame.width, 8);
    // The last pixel of the 8 by 4 frame, which shows that the resolve reaches the far corner.
    EXPECT_EQ(frame.pixel(7, 3), 0x0000FFFFu);
    EXPECT_EQ(context.gl().glGetError(), GLenum(GL_NO_ERROR));
}

// A present that fails must not carry out the switch, or the request would be lost without a frame
// to follow it. The world's destructor calls `destroySurfaces` a second time, so that call has to
// stand being repeated.
TEST(IOSGLContextOnMesa, AFailedPresentKeepsTheSampleCountRequestPending) {
    IOSGLWorld world;
    if (!world.ready) GTEST_SKIP() << "no OpenGL ES 2 context";
    IOSGLContext& context = world.context;
    ASSERT_TRUE(context.setPixelFormat(0, 0));
    ASSERT_TRUE(context.createSurfaces());
    context.requestSampleCount(4);
    // A renderbuffer without the layer's storage cannot be presented.
    context.destroySurfaces();
    EXPECT_FALSE(context.present());
    EXPECT_TRUE(context.sampleCountChangePending);
    EXPECT_EQ(context.sampleCount, 0);
    // With the surfaces gone there is no size to report, and the null pointers leave nowhere to
    // write one.
    EXPECT_FALSE(context.drawableSize(nullptr, nullptr));
}

// The host hands out neither a context nor a layer. After `initialize` fails, the later calls must
// still return false on the half-made object instead of reaching through the null pointers.
TEST(IOSGLContextNoView, AttachingWithoutAContextOrLayerFails) {
    struct NoPlayer final : EAGLScreenHost {
        host::EAGLContext* eaglContext() override { return nullptr; }
        host::CAEAGLLayer* stageLayer() override { return nullptr; }
        GLProc glProcAddress(const char*) override { return nullptr; }
    } player;
    gputest::FakeConfigOwner owner;
    IOSGLContext context(&owner, &player);
    DisplayConfig scratch;
    EXPECT_FALSE(context.initialize(&scratch));
    EXPECT_FALSE(context.createSurfaces());
    EXPECT_FALSE(context.present());
}

namespace {

// A stage view whose GL context is the stage view's own, over the test player, with a
// display list of a given background.
class IOSGLStageView final : public DisplayContextView {
public:
    // The new context points to this view's owner and player, and the view keeps no pointer to it.
    // The view must therefore outlive the display context that asks for it.
    GLContext* createGLContext() override { return new IOSGLContext(&owner, &player); }
    int32_t pixelFormat() override { return 0; }
    bool backgroundColor(uint32_t* rgb) override {
        *rgb = 0x336699;
        // Given as 0xRRGGBB without alpha; in a presented frame it appears as 0x336699FF.
        return true;
    }
    bool isFullScreen() override { return false; }
    void viewPixelSize(int32_t* width, int32_t* height) override {
        *width = pixelWidth;
        *height = pixelHeight;
    }
    // A test that changes the size sets these, the owner's config and the layer's bounds together,
    // since the view, the configuration and the drawable storage each take theirs from a different
    // one.
    int32_t pixelWidth = 8;
    int32_t pixelHeight = 4;
    // Scale 1 gives anti-aliasing level 0 and scale 2 gives level 1.
    int32_t antialiasScale() override { return aaScale; }
    bool fullScreenSourceRect(Zunder::SRECT*) override { return false; }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return true; }
    void runGpuOutOfMemoryHandler() override {}

    int32_t aaScale = 1;
    IOSGLTestPlayer player;
    gputest::FakeConfigOwner owner;
};

}  // namespace

// The GPU display context over the stage view's GL context: its configuration draws
// through an offscreen target onto the layer's storage, a present reads that storage
// back cleared to the stage background, and a second frame presents the same bytes.
TEST(IOSGLContextOnMesa, TheGPUDisplayContextDrawsOntoTheLayersStorageThroughTheScreenTarget) {
    IOSGLStageView view;
    // The player's context is made current by hand, as IOSGLWorld does, because here the display
    // context creates and initialises the GL context itself.
    if (!view.player.context || !host::EAGLContext::setCurrentContext(view.player.context.get()))
        GTEST_SKIP() << "no OpenGL ES 2 context";
    view.owner.config.width = 8;
    view.owner.config.height = 4;
    {
        // The enclosing block destroys the display context while the EAGL context is still current
        // and the view is still alive.
        GLES2GPUDisplayContext display(&view, 8, 4, 8, 4);
        ASSERT_TRUE(display.initGL());
        // The cast reaches the fields of the stage view's own context type; null would mean that
        // the display did not use the context the view made.
        auto* gl = dynamic_cast<IOSGLContext*>(display.getGLContext());
        ASSERT_NE(gl, nullptr);
        EXPECT_TRUE(display.usesOffscreenTarget);
        ASSERT_NE(display.getOffscreenTarget(), nullptr);
        EXPECT_EQ(gl->screenTarget, display.getOffscreenTarget());
        EXPECT_EQ(gl->pixelFormatIndex[0], 25) << "RGBA8, four samples, no depth, not retained";
        EXPECT_FALSE(view.player.layer.drawableProperties().retainedBacking);
        EXPECT_EQ(display.drawableWidth, 8);
        EXPECT_EQ(display.drawableHeight, 4);

        // Nothing has been drawn yet, so this frame shows the state that set-up leaves behind. The
        // explicit clear before the second present has to give the same picture.
        display.present(0);
        display.clear();
        display.present(0);
        // Taking the frames also empties the list, so a later take returns only what was presented
        // in between.
        const std::vector<host::PresentedFrame> frames = view.player.context->takePresentedFrames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].width, 8);
        EXPECT_EQ(frames[0].height, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(frames[0].pixel(x, y), 0x336699FFu) << x << "," << y;
        EXPECT_TRUE(frames[1].rgba == frames[0].rgba);
    }
    host::EAGLContext::setCurrentContext(nullptr);
}

// An antialiased stage (the view's scale 2, level 1) on a driver that offers
// multisampled renderbuffers and the framebuffer blit: the screen target draws into
// multisampled colour, depth and stencil of one sample count; its resolve blits what
// changed into a single-sample texture and that whole into the layer's renderbuffer,
// attached to a framebuffer of its own. A triangle's slanted edge then covers pixels in
// part; at scale 1 every pixel is in or out. The multisampled frame is kept: a second
// frame that clears one corner shows the first frame everywhere else, though the
// layer keeps nothing between presents.
TEST(IOSGLContextOnMesa, AnAntialiasedStageIsDrawnMultisampledAndResolvedOntoTheLayer) {
    constexpr int32_t kWidth = 32, kHeight = 16;
    constexpr uint32_t kBackground = 0x336699FFu;
    // Scale 1 runs first as the control: the same triangle must give hard edges there, so blended
    // pixels at scale 2 can only come from the samples.
    for (const int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        IOSGLStageView view;
        if (!view.player.context || !host::EAGLContext::setCurrentContext(view.player.context.get()))
            GTEST_SKIP() << "no OpenGL ES 2 context";
        view.aaScale = scale;
        view.pixelWidth = kWidth;
        view.pixelHeight = kHeight;
        view.owner.config.width = kWidth;
        view.owner.config.height = kHeight;
        // Set before the display context is built, since the layer's bounds decide the size of its
        // storage.
        view.player.layer.setBounds({{0, 0}, {double(kWidth), double(kHeight)}});
        int partial = 0, inside = 0;
        {
            GLES2GPUDisplayContext display(&view, kWidth, kHeight, kWidth, kHeight);
            ASSERT_TRUE(display.initGL());
            auto* gl = dynamic_cast<IOSGLContext*>(display.getGLContext());
            ASSERT_NE(gl, nullptr);
            // Checked only at scale 2, so a driver without multisampling has still gone through
            // the whole single-sampled pass.
            if (scale == 2 && (!gl->gl().blitFramebufferProc || gl->framebufferMultisample == 0))
                GTEST_SKIP() << "the driver offers no multisampled screen";
            render::GLDrawContext* gpu = display.gpuRenderInterface();
            ASSERT_NE(gpu, nullptr);
            // Coordinates handed to the drawing context are now in units of 1/scale pixel, which
            // is why the vertices below are multiplied by the scale.
            gpu->setCoordinateScale(uint32_t(scale));
            EXPECT_EQ(display.aaLevel, uint32_t(scale - 1));
            const Zunder::SRECT stage{0, kWidth, 0, kHeight};
            // The rectangle is ordered xmin, xmax, ymin, ymax. The clear colour is ARGB, so
            // 0xFF336699 here is the same colour as 0x336699FF in a presented frame.
            ASSERT_TRUE(gpu->beginRenderCleared(display.stageSurface(), &stage, 1, 0xFF336699u));
            render::SolidFillStyle white;
            white.setColor(0xFFFFFFFFu);
            render::DrawState state;
            state.matrix.setFixedIdentity();
            state.colorTransform.setIdentity();
            ASSERT_TRUE(gpu->setupFill(&state, nullptr, 0, &white, nullptr, 0, nullptr));
            const float f = float(scale);
            // The right angle sits at the top left and the long edge runs from the top right to
            // the bottom left. At scale 2 the vertices are (0, 0), (64, 0) and (0, 32), which
            // cover the same 32 by 16 pixels as at scale 1.
            const float positions[6] = {0, 0, kWidth * f, 0, 0, kHeight * f};
            const uint16_t indices[3] = {0, 1, 2};
            ASSERT_TRUE(gpu->drawIndexed(positions, nullptr, indices, 3));
            gpu->endRender(display.stageSurface());

            const GLRenderTarget& target = *display.getOffscreenTarget();
            if (scale == 2) {
                EXPECT_GE(target.renderbufferColorSamples[GLRenderTarget::kMultisampleColor], 2);
                // GL treats a framebuffer whose attachments differ in sample count as incomplete,
                // so depth and stencil must follow the colour buffer.
                EXPECT_EQ(target.renderbufferColorSamples[GLRenderTarget::kDepthStencil],
                          target.renderbufferColorSamples[GLRenderTarget::kMultisampleColor]);
                EXPECT_EQ(target.framebufferCount, 3);
                // The first step ends in framebuffer 1, the single-sample texture; the second
                // starts from there and ends in framebuffer 2, which holds the layer's
                // renderbuffer.
                ASSERT_EQ(target.resolveStepCount, 2);
                EXPECT_EQ(target.resolveSteps[0].kind, GLRenderTarget::kBlitStep);
                EXPECT_EQ(target.resolveSteps[0].destination, 1);
                EXPECT_EQ(target.resolveSteps[0].texture, 0);
                EXPECT_EQ(target.resolveSteps[1].kind, GLRenderTarget::kBlitStep);
                EXPECT_EQ(target.resolveSteps[1].source, 1);
                EXPECT_EQ(target.resolveSteps[1].destination, 2);
            } else {
                EXPECT_EQ(target.renderbuffers[GLRenderTarget::kMultisampleColor], 0u);
            }
            EXPECT_EQ(target.renderbuffers[GLRenderTarget::kExternalColor], gl->colorRenderbuffer)
                << "the layer's renderbuffer receives the frame";

            display.present(0);
            const std::vector<host::PresentedFrame> frames = view.player.context->takePresentedFrames();
            ASSERT_EQ(frames.size(), 1u);
            ASSERT_EQ(frames[0].width, kWidth);
            ASSERT_EQ(frames[0].height, kHeight);
            // The bottom right corner lies well beyond the long edge, so it must keep the
            // background at either scale.
            EXPECT_EQ(frames[0].pixel(kWidth - 1, kHeight - 1), kBackground);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const uint32_t pixel = frames[0].pixel(x, y);
                    inside += pixel == 0xFFFFFFFFu;
                    // Anything that is neither pure white nor pure background counts as a blended
                    // edge pixel.
                    partial += pixel != 0xFFFFFFFFu && pixel != kBackground;
                }
            EXPECT_EQ(display.keepsDrawnFrame(), scale == 2);
            if (scale == 2) {
                // Eight by four pixels at the top right, given in stage pixels and not multiplied
                // by the scale. It takes in a piece of the slanted edge, so blended pixels from
                // the first frame are overwritten here and must survive elsewhere.
                const Zunder::SRECT corner{24, 32, 0, 4};
                ASSERT_TRUE(gpu->beginRenderCleared(display.stageSurface(), &corner, 1, 0xFF00FF00u));
                gpu->endRender(display.stageSurface());
                display.present(0);
                const std::vector<host::PresentedFrame> next = view.player.context->takePresentedFrames();
                ASSERT_EQ(next.size(), 1u);
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x) {
                        const bool cleared =
                            x >= corner.xmin && x < corner.xmax && y >= corner.ymin && y < corner.ymax;
                        // Inside the corner the ARGB green 0xFF00FF00 reads back as 0x00FF00FF;
                        // outside it the pixel must equal the first frame's exactly, blended edge
                        // included.
                        EXPECT_EQ(next[0].pixel(x, y), cleared ? 0x00FF00FFu : frames[0].pixel(x, y))
                            << x << "," << y;
                    }
            }
        }
        // The triangle covers half of the 512 pixels, about 256. The bound of 128 leaves room for
        // the edge pixels, which at scale 2 are not pure white.
        EXPECT_GT(inside, kWidth * kHeight / 4);
        if (scale == 2) {
            // The edge drops one row for every two columns, so it crosses two pixels in each of
            // the 16 rows, covering about three quarters of one and one quarter of the other. That
            // makes 32 candidates, of which at least 16 must come out blended.
            EXPECT_GE(partial, kWidth / 2) << "the edge is antialiased";
        } else {
            EXPECT_EQ(partial, 0);
        }
    }
    host::EAGLContext::setCurrentContext(nullptr);
}
