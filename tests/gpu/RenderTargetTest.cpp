// The GL render target: the sizes its builds take (over the recording driver), what a
// failed build leaves, reuse of its objects across resizes, and, on Mesa, drawing into
// a supersampled target and resolving it through a blit and through the downsampling
// draw, read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/TestDisplayContext.h"

using namespace render;

namespace {

using RenderTargetView = gputest::TestDisplayView;
using RenderTargetDisplay = gputest::TestGLES2Display;

// Level 1 of both rows supersampled, without multisampling.
void renderTargetSupersampleLevel1(GLContext* context) {
    for (int32_t row : {kOffscreenRow, kScreenRow}) {
        SampleMode* mode = context->sampleMode(1, row);
        *mode = SampleMode{};
        mode->quality = 1;
        mode->supersample = 4;
    }
}

// An ES 3 driver: blits and multisample storage are core.
struct FakeRenderTargetWorld {
    FakeRenderTargetWorld() {
        driver.version = "OpenGL ES 3.0 FakeDriver";
        display = std::make_unique<RenderTargetDisplay>(&view, 64, 64);
        context()->maxSurfaceSize = 2048;
    }
    GLContext* context() { return display->getGLContext(); }
    std::vector<gputest::GLCall> callsNamed(const std::string& name) const {
        std::vector<gputest::GLCall> out;
        for (const gputest::GLCall& call : driver.calls)
            if (call.name == name) out.push_back(call);
        return out;
    }
    gputest::FakeGLDriver driver;
    RenderTargetView view;
    std::unique_ptr<RenderTargetDisplay> display;
};

}  // namespace

TEST(RenderTargetSizes, SupersamplingAndRoundingFollowTheRequestedSize) {
    struct Case {
        const char* name;
        int32_t width, height;
        bool supersampled;
        bool built;
        float scale;
        int32_t allocWidth, allocHeight;
        int32_t storageWidth, storageHeight;  // of the depth-stencil renderbuffers
    };
    const Case cases[] = {
        {"no width", 0, 700, false, false, 1, 0, 0, 0, 0},
        {"no height", 10, 0, false, false, 1, 0, 0, 0, 0},
        {"doubled below the largest surface", 1000, 700, true, true, 2, 2000, 1400, 2016, 1408},
        {"too large to double", 1500, 700, true, true, 1, 1500, 700, 1504, 704},
        {"rounded to 32", 100, 60, false, true, 1, 100, 60, 128, 64},
    };
    for (const Case& c : cases) {
        FakeRenderTargetWorld world;
        renderTargetSupersampleLevel1(world.context());
        GLRenderTarget target(world.display.get());
        target.setOffscreenSize(c.width, c.height);
        target.setDepthStencil(true);
        if (c.supersampled) {
            target.setSimple(false);
            target.setQuality(1);
        }
        world.driver.clearLog();
        ASSERT_EQ(target.rebuild(), c.built) << c.name;
        if (!c.built) {
            EXPECT_TRUE(world.driver.calls.empty()) << c.name << ": no GL object touched";
            EXPECT_EQ(target.needsRebuild, 1) << c.name;
            continue;
        }
        EXPECT_EQ(target.scale, c.scale) << c.name;
        EXPECT_EQ(target.allocWidth, c.allocWidth) << c.name;
        EXPECT_EQ(target.allocHeight, c.allocHeight) << c.name;
        const std::vector<gputest::GLCall> storage = world.callsNamed("glRenderbufferStorage");
        ASSERT_FALSE(storage.empty()) << c.name;
        for (const gputest::GLCall& call : storage) {
            EXPECT_EQ(call.args[2], c.storageWidth) << c.name;
            EXPECT_EQ(call.args[3], c.storageHeight) << c.name;
        }
        // Supersampling resolves through a blit into a texture of the requested size.
        EXPECT_EQ(target.resolveStepCount, c.supersampled ? 1 : 0) << c.name;
        if (c.supersampled) {
            EXPECT_EQ(target.resolveSteps[0].kind, int32_t(GLRenderTarget::kBlitStep)) << c.name;
            EXPECT_EQ(target.textureSize[target.textureCount - 1].width, c.width) << c.name;
            EXPECT_EQ(target.outputWidth, c.width) << c.name;
            EXPECT_EQ(target.outputHeight, c.height) << c.name;
        }
        EXPECT_EQ(target.needsRebuild, 0) << c.name;
    }
}

TEST(RenderTargetSizes, OnlyAChangeFromTheLastBuildAsksForARebuild) {
    FakeRenderTargetWorld world;
    GLRenderTarget target(world.display.get());
    target.setOffscreenSize(100, 60);
    ASSERT_TRUE(target.rebuild());
    target.setQuality(2);
    EXPECT_EQ(target.needsRebuild, 1);
    target.setQuality(0);
    target.needsRebuild = 0;
    target.setQuality(0);
    target.setSimple(true);
    target.setOffscreenSize(100, 60);
    EXPECT_EQ(target.needsRebuild, 0) << "the values of the last build";
    target.setOffscreenSize(101, 60);
    EXPECT_EQ(target.needsRebuild, 1);

    // A small growth keeps the objects (their storage is rounded up); a larger one makes
    // new ones.
    world.driver.clearLog();
    ASSERT_TRUE(target.rebuild());
    EXPECT_EQ(world.driver.countOf("glTexImage2D"), 0u);
    target.setOffscreenSize(200, 60);
    ASSERT_TRUE(target.rebuild());
    EXPECT_EQ(world.driver.countOf("glTexImage2D"), 1u);
    EXPECT_EQ(target.textureSize[0].width, 224);
}

TEST(RenderTargetFailures, ABuildThatCannotCompleteLeavesNoGLObjects) {
    {
        // Multisample storage the driver refuses in every colour format.
        FakeRenderTargetWorld world;
        SampleMode* mode = world.context()->sampleMode(1, kOffscreenRow);
        *mode = SampleMode{.quality = 1, .colorSamples = 4};
        world.driver.refusedSampleCounts = {4};
        GLRenderTarget target(world.display.get());
        target.setOffscreenSize(64, 64);
        target.setSimple(false);
        target.setQuality(1);
        world.driver.clearLog();
        EXPECT_FALSE(target.bindForDrawing(nullptr, true));
        EXPECT_EQ(world.callsNamed("glRenderbufferStorageMultisample").size(), 3u)
            << "each colour format tried";
        EXPECT_EQ(target.framebuffers[0], 0u);
        EXPECT_EQ(target.textureCount, 0);
        EXPECT_EQ(target.needsRebuild, 1);
        EXPECT_GE(world.driver.countOf("glDeleteFramebuffers"), 1u);
    }
    {
        // A size from content above the largest surface allocates nothing.
        FakeRenderTargetWorld world;
        GLRenderTarget target(world.display.get());
        target.setOffscreenSize(5000, 10);
        world.driver.clearLog();
        EXPECT_FALSE(target.bindOutputTexture(0, 2));
        EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u);
        EXPECT_EQ(world.driver.countOf("glGenRenderbuffers"), 0u);
    }
    {
        // Texture storage that runs out of memory runs the player's handler once and fails.
        FakeRenderTargetWorld world;
        GLRenderTarget target(world.display.get());
        target.setOffscreenSize(64, 64);
        world.driver.stuckError = GL_OUT_OF_MEMORY;
        EXPECT_FALSE(target.rebuild());
        EXPECT_EQ(world.view.outOfMemoryRuns, 1);
        EXPECT_EQ(target.textures[0], 0u);
        world.driver.stuckError = GL_NO_ERROR;
        EXPECT_TRUE(target.rebuild()) << "the next use builds again";
    }
}

TEST(RenderTargetLifecycle, TheDisplayContextReleasesItAndTheNextUseRebuilds) {
    FakeRenderTargetWorld world;
    auto target = std::make_unique<GLRenderTarget>(world.display.get());
    target->setOffscreenSize(32, 32);
    ASSERT_TRUE(target->bindForDrawing(nullptr, true));
    EXPECT_EQ(world.display->boundFramebuffer, target->framebuffers[0]);
    world.display->releaseAll();
    EXPECT_EQ(target->framebuffers[0], 0u);
    EXPECT_EQ(target->needsRebuild, 1);
    EXPECT_TRUE(world.display->restoreAll());
    ASSERT_TRUE(target->bindForDrawing(nullptr, true));
    EXPECT_NE(target->framebuffers[0], 0u);
    target.reset();  // unlinks from the display context's list
    world.display->releaseAll();
}

TEST(RenderTargetExternal, AnExternalTextureTakesThePlaceOfTheLastTexture) {
    FakeRenderTargetWorld world;
    GLRenderTarget target(world.display.get());
    target.setExternalTexture(55, 40, 30, true);
    world.driver.clearLog();
    ASSERT_TRUE(target.bindForDrawing(nullptr, true));
    EXPECT_EQ(target.textureCount, 0);
    EXPECT_EQ(target.framebufferTexture[0], 0) << "the external slot";
    EXPECT_EQ(world.driver.countOf("glGenTextures"), 0u);
    bool attached = false;
    for (const gputest::GLCall& call : world.callsNamed("glFramebufferTexture2D"))
        attached = attached || call.args[3] == 55;
    EXPECT_TRUE(attached);
    EXPECT_EQ(target.outputWidth, 40);
    EXPECT_EQ(target.outputHeight, 30);
    // The viewport is the whole allocated size.
    EXPECT_EQ(world.display->viewportRect.xmax, 40);
    EXPECT_EQ(world.display->viewportRect.ymax, 30);

    // Another texture rebuilds; the same one, size and flag do not.
    target.setExternalTexture(55, 40, 30, true);
    EXPECT_EQ(target.needsRebuild, 0);
    target.setExternalTexture(56, 40, 30, true);
    EXPECT_EQ(target.needsRebuild, 1);
    ASSERT_TRUE(target.bindForDrawing(nullptr, false));
    world.driver.clearLog();
    target.detachExternalTexture();
    const std::vector<gputest::GLCall> detached = world.callsNamed("glFramebufferTexture2D");
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(detached[0].args[3], 0);
}

TEST(RenderTargetScreen, TheContextsColorRenderbufferIsAttachedOnceUnlessForced) {
    FakeRenderTargetWorld world;
    gputest::FakeGLContext* context = static_cast<gputest::FakeGLContext*>(world.context());
    context->drawableWidth = 50;
    context->drawableHeight = 40;
    GLRenderTarget target(world.display.get());
    target.setScreenSize(50, 40);
    target.setDepthStencil(true);
    world.driver.clearLog();
    ASSERT_TRUE(target.attachColorRenderbuffer(77, false));
    EXPECT_EQ(target.renderbuffers[GLRenderTarget::kExternalColor], 77u);
    EXPECT_EQ(target.textureCount, 0) << "the screen's colour is the platform's renderbuffer";
    // The depth-stencil storage takes the drawable's size, not rounded.
    const std::vector<gputest::GLCall> storage = world.callsNamed("glRenderbufferStorage");
    ASSERT_FALSE(storage.empty());
    EXPECT_EQ(storage[0].args[2], 50);
    EXPECT_EQ(storage[0].args[3], 40);
    EXPECT_EQ(target.outputWidth, 50);
    EXPECT_EQ(target.outputHeight, 40);

    world.driver.clearLog();
    ASSERT_TRUE(target.attachColorRenderbuffer(77, false));
    EXPECT_TRUE(world.driver.calls.empty());
    ASSERT_TRUE(target.attachColorRenderbuffer(77, true));
    EXPECT_EQ(world.callsNamed("glFramebufferRenderbuffer").size(), 1u);

    // After the context changed its sample count the target takes it and rebuilds,
    // forgetting the attachment until it is attached again.
    target.setScreenSampleCount(4);
    EXPECT_EQ(world.context()->sampleMode(0, kScreenRow)->colorSamples, 4);
    target.invalidate(true);
    EXPECT_EQ(target.sampleCountChanged, 1);
    world.driver.refusedSampleCounts = {4};
    EXPECT_FALSE(target.attachColorRenderbuffer(77, true)) << "the multisample storage was refused";
    EXPECT_EQ(target.renderbuffers[GLRenderTarget::kExternalColor], 0u);
}

// A multisampled screen (level 1 of the screen row, four samples) over the platform's
// single-sample colour renderbuffer keeps a single-sample copy of its frame: the first
// blit resolves into it only what was drawn since the last resolve (nothing when
// nothing was), the second sends the copy whole to the platform's renderbuffer. A
// build, a release or a sample-count change makes the next resolve whole again, and the
// multisampled colour is never discarded, only depth and stencil.
TEST(RenderTargetScreen, AMultisampledScreenResolvesWhatChangedIntoItsKeptCopyAndSendsTheCopyWhole) {
    FakeRenderTargetWorld world;
    gputest::FakeGLContext* context = static_cast<gputest::FakeGLContext*>(world.context());
    context->drawableWidth = 64;
    context->drawableHeight = 32;
    context->framebufferBlit = kPrefixCore;
    context->discardFramebuffer = kPrefixCore;
    SampleMode* level1 = context->sampleMode(1, kScreenRow);
    *level1 = SampleMode{};
    level1->quality = 1;
    level1->colorSamples = 4;
    GLRenderTarget target(world.display.get());
    target.setScreenSize(64, 32);
    target.setSimple(false);
    target.setQuality(1);
    ASSERT_TRUE(target.attachColorRenderbuffer(77, false));
    ASSERT_EQ(target.framebufferCount, 3);
    ASSERT_EQ(target.resolveStepCount, 2);
    EXPECT_EQ(target.textureCount, 1) << "the kept copy";
    EXPECT_EQ(target.textureSize[0].width, 64);
    EXPECT_EQ(target.textureSize[0].height, 32);
    EXPECT_FALSE(target.keepsFrame()) << "nothing resolved yet";

    using Blit = std::vector<double>;
    const Blit whole{0, 0, 64, 32, 0, 0, 64, 32};
    auto blitsOfAResolve = [&]() {
        world.driver.clearLog();
        EXPECT_TRUE(target.resolve(nullptr));
        std::vector<Blit> rects;
        for (const gputest::GLCall& call : world.callsNamed("glBlitFramebuffer"))
            rects.emplace_back(call.args.begin(), call.args.begin() + 8);
        for (const gputest::GLCall& call : world.callsNamed("glInvalidateFramebuffer"))
            for (size_t i = 2; i < call.args.size(); ++i)
                EXPECT_NE(call.args[i], double(GL_COLOR_ATTACHMENT0));
        return rects;
    };
    struct Case {
        const char* what;
        std::vector<Zunder::SRECT> drawn;
        bool everything;
        std::vector<Blit> blits;
    };
    const std::vector<Case> cases = {
        {"the first resolve after the build", {}, false, {whole, whole}},
        {"one area drawn", {{2, 10, 4, 8}}, false, {{2, 4, 10, 8, 2, 4, 10, 8}, whole}},
        {"two areas drawn: their union",
         {{2, 10, 4, 8}, {20, 30, 0, 2}},
         false,
         {{2, 0, 30, 8, 2, 0, 30, 8}, whole}},
        {"an area past the target, clipped",
         {{60, 90, 30, 50}},
         false,
         {{60, 30, 64, 32, 60, 30, 64, 32}, whole}},
        {"nothing drawn: the copy only", {}, false, {whole}},
        {"anything drawn", {{2, 10, 4, 8}}, true, {whole, whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Zunder::SRECT& rect : c.drawn) target.noteDrawn(&rect);
        if (c.everything) target.noteDrawn(nullptr);
        EXPECT_EQ(blitsOfAResolve(), c.blits);
        EXPECT_TRUE(target.keepsFrame());
    }
    // A resolve of a part leaves what changed for the next whole one.
    const Zunder::SRECT drawn{2, 10, 4, 8}, part{0, 4, 0, 4};
    target.noteDrawn(&drawn);
    EXPECT_TRUE(target.resolve(&part));
    EXPECT_EQ(blitsOfAResolve(), (std::vector<Blit>{{2, 4, 10, 8, 2, 4, 10, 8}, whole}));
    target.invalidate(false);
    EXPECT_FALSE(target.keepsFrame()) << "a sample-count change";
    EXPECT_EQ(blitsOfAResolve(), (std::vector<Blit>{whole, whole}));
    target.releaseGL();
    EXPECT_FALSE(target.keepsFrame());

    // With the platform's own renderbuffer multisampled the one blit goes straight into it.
    target.setScreenSampleCount(4);
    target.invalidate(true);
    ASSERT_TRUE(target.attachColorRenderbuffer(77, true));
    EXPECT_EQ(target.resolveStepCount, 1);
    EXPECT_EQ(target.textureCount, 0);
}

namespace {

struct MesaRenderTargetWorld {
    // `versionOverride` asks Mesa for that ES version ("2.0"); null takes its newest.
    explicit MesaRenderTargetWorld(const char* versionOverride) : override(versionOverride), egl(8, 8) {
        view.mesa = true;
        if (!egl.ready() || !egl.makeCurrent()) return;
        display = std::make_unique<RenderTargetDisplay>(&view, 8, 8);
        ready = display->getGLContext() != nullptr;
    }
    GLContext* context() { return display->getGLContext(); }
    const GLFunctions& gl() { return context()->gl(); }
    // Clears the rows of the target below `split` (in GL's rows, bottom first) to red and
    // the rest to blue.
    void paintHalves(GLRenderTarget& target, int32_t split) {
        gl().glDisable(GL_SCISSOR_TEST);
        gl().glClearColor(0, 0, 1, 1);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glEnable(GL_SCISSOR_TEST);
        gl().glScissor(0, 0, target.allocWidth, split);
        gl().glClearColor(1, 0, 0, 1);
        gl().glClear(GL_COLOR_BUFFER_BIT);
        gl().glDisable(GL_SCISSOR_TEST);
    }

    gputest::GLESVersionOverride override;
    RenderTargetView view;
    gputest::HeadlessEGL egl;
    std::unique_ptr<RenderTargetDisplay> display;
    bool ready = false;
};

// The requested area of the output texture as R, G, B, A, rows bottom first, read
// through a framebuffer.
std::vector<uint8_t> renderTargetReadOutput(MesaRenderTargetWorld& world, GLRenderTarget& target) {
    const GLuint texture = target.textures[target.textureCount - 1];
    const int32_t w = target.width, h = target.height;
    GLuint framebuffer = 0;
    world.gl().glGenFramebuffers(1, &framebuffer);
    world.gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    world.gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    world.gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gputest::mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                                                            pixels.data());
    world.gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    world.gl().glDeleteFramebuffers(1, &framebuffer);
    world.display->invalidateStateCache();
    return pixels;
}

void renderTargetExpectHalves(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, int32_t split,
                              const char* what) {
    ASSERT_EQ(pixels.size(), size_t(w) * h * 4) << what;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &pixels[size_t(y * w + x) * 4];
            const std::vector<uint8_t> expected =
                y < split ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 0, 255, 255};
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4), expected) << what << " at " << x << ", " << y;
        }
}

}  // namespace

TEST(RenderTargetOnMesa, ASupersampledTargetResolvesByBlitAndByTheDownsamplingDraw) {
    struct Case {
        const char* name;
        const char* version;
        bool blit;
        int32_t stepKind;
    };
    const Case cases[] = {{"blit", nullptr, true, GLRenderTarget::kBlitStep},
                          {"downsampling draw", nullptr, false, GLRenderTarget::kDownsampleStep},
                          {"downsampling draw at ES 2.0", "2.0", false, GLRenderTarget::kDownsampleStep}};
    for (const Case& c : cases) {
        MesaRenderTargetWorld world(c.version);
        if (!world.ready) GTEST_SKIP() << "no headless EGL context";
        if (c.version) {
            ASSERT_EQ(world.context()->majorVersion, 2) << c.name;
        }
        if (c.blit) {
            ASSERT_NE(world.gl().blitFramebufferProc, nullptr) << c.name;
        }
        renderTargetSupersampleLevel1(world.context());
        if (!c.blit) world.context()->framebufferBlit = 0;
        GLRenderTarget target(world.display.get());
        target.setOffscreenSize(16, 8);
        target.setSimple(false);
        target.setQuality(1);
        ASSERT_TRUE(target.bindForDrawing(nullptr, true)) << c.name;
        ASSERT_EQ(target.resolveStepCount, 1) << c.name;
        EXPECT_EQ(target.resolveSteps[0].kind, c.stepKind) << c.name;
        EXPECT_EQ(target.scale, 2.0f) << c.name;
        // The bottom 3 of 8 rows red, drawn at twice the size.
        world.paintHalves(target, 6);
        ASSERT_TRUE(target.resolve(nullptr)) << c.name;
        EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR)) << c.name;
        ASSERT_EQ(target.outputWidth, 16) << c.name;
        ASSERT_EQ(target.outputHeight, 8) << c.name;
        renderTargetExpectHalves(renderTargetReadOutput(world, target), 16, 8, 3, c.name);

        // Resized: drawn and resolved again at the new size.
        target.setOffscreenSize(8, 16);
        ASSERT_TRUE(target.bindForDrawing(nullptr, true)) << c.name;
        world.paintHalves(target, 20);
        ASSERT_TRUE(target.resolve(nullptr)) << c.name;
        // The output texture grew to take both sizes; the result is its lower left part.
        ASSERT_EQ(target.outputWidth, 16) << c.name;
        ASSERT_EQ(target.outputHeight, 16) << c.name;
        renderTargetExpectHalves(renderTargetReadOutput(world, target), 8, 16, 10, c.name);
    }
}
