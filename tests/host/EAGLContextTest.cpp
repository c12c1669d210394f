/*
 * Exercises GL contexts that draw into a renderbuffer whose storage comes from a layer. Presenting
 * that renderbuffer adds a frame to the context's list, where the tests read its pixels. The order
 * matters: a context is made current, a renderbuffer is bound, the layer gives it storage, and
 * only then can it be drawn to and presented. Other tests cover sharing between contexts, refused
 * presents and how long a current context lives; the last one works on the EGL platform directly.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "host/eagl/EAGLContext.h"
#include "host/eagl/EGLPlatform.h"
#include "host/quartzcore/CAEAGLLayer.h"

using namespace host;

namespace {

// Colours are packed with red in the top byte and alpha in the lowest, the order clearTo() unpacks
// and a frame's pixel() is compared in.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0x0000FFFF;

// Every test needs a display; without one the reason is the failure.
#define REQUIRE_EGL() \
    ASSERT_TRUE(EGLPlatform::shared().isAvailable()) << EGLPlatform::shared().failureReason()

// Width and height are in points; the storage gets them multiplied by the scale.
std::unique_ptr<CAEAGLLayer> layerOfPoints(CGFloat width, CGFloat height, CGFloat scale = 1,
                                           EAGLDrawableProperties properties = {}) {
    auto layer = std::make_unique<CAEAGLLayer>();
    layer->setBounds({{0, 0}, {width, height}});
    layer->setContentsScale(scale);
    layer->setDrawableProperties(properties);
    return layer;
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A framebuffer whose colour is a renderbuffer with storage from a layer, both bound,
// as the stage view's GL context sets them up.
struct DrawableFramebuffer {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    // The result of the storage call, kept because a constructor cannot return it. Tests assert it
    // before they draw.
    bool stored = false;

    // Needs a current context, since the GL calls act on whichever one that is. Both objects stay
    // bound afterwards, and the tests depend on it: presentRenderbuffer() takes a target and works
    // on what is bound there.
    DrawableFramebuffer(EAGLContext& context, const CAEAGLLayer& layer) {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &renderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        stored = context.renderbufferStorage_fromDrawable(GL_RENDERBUFFER, &layer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    }
    // The names must be deleted while their context is still current. Tests declare the
    // CurrentContext first, so it is destroyed after this object.
    ~DrawableFramebuffer() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
};

// Splits the packed colour into fractions of 255, so 0xFF0000FF becomes 1, 0, 0, 1. It leaves the
// clear colour changed, and the clear covers only the scissor box when the scissor test is on.
void clearTo(uint32_t rgba) {
    glClearColor(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                 ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// GL's bottom row (y = 0 in GL) in blue, the rest red.
void drawRedWithBlueBottomRow(int32_t width) {
    clearTo(kRed);
    // glClear obeys the scissor box, so the blue clear reaches only the row at y = 0. The test is
    // switched off again so that later clears cover the whole buffer.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, 1);
    clearTo(kBlue);
    glDisable(GL_SCISSOR_TEST);
}

// Makes a context and keeps it current for a scope. The pointer is null when the API gives no
// context, so tests check it before use.
struct CurrentContext {
    std::shared_ptr<EAGLContext> context;
    explicit CurrentContext(EAGLRenderingAPI api) : context(EAGLContext::initWithAPI(api)) {
        if (context) EAGLContext::setCurrentContext(context.get());
    }
    // A current context is kept alive by being current, so without this call it would outlast the
    // scope.
    ~CurrentContext() { EAGLContext::setCurrentContext(nullptr); }
};

}  // namespace

TEST(EAGLContext, EachAPIPresentsAClearWithRowsTopFirst) {
    REQUIRE_EGL();
    for (EAGLRenderingAPI api :
         {kEAGLRenderingAPIOpenGLES1, kEAGLRenderingAPIOpenGLES2, kEAGLRenderingAPIOpenGLES3}) {
        CurrentContext current(api);
        ASSERT_TRUE(current.context) << api;
        EXPECT_EQ(current.context->API(), api);
        EXPECT_EQ(EAGLContext::currentContext(), current.context.get());
        auto layer = layerOfPoints(4, 3);
        DrawableFramebuffer target(*current.context, *layer);
        ASSERT_TRUE(target.stored) << api;
        drawRedWithBlueBottomRow(4);
        ASSERT_TRUE(current.context->presentRenderbuffer(GL_RENDERBUFFER)) << api;

        ASSERT_EQ(current.context->presentedFrames().size(), 1u);
        const PresentedFrame& frame = current.context->presentedFrames().back();
        EXPECT_EQ(frame.width, 4);
        EXPECT_EQ(frame.height, 3);
        // GL counts rows from the bottom and a frame from the top, so the blue row at GL's y = 0
        // has to appear as row 2, the last of three.
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(frame.pixel(x, 0), kRed) << api;
            EXPECT_EQ(frame.pixel(x, 2), kBlue) << api;
        }
        // The caller's framebuffer is bound again.
        EXPECT_EQ(integerState(GL_FRAMEBUFFER_BINDING), GLint(target.framebuffer)) << api;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << api;
    }
}

TEST(EAGLContext, AnUnknownAPIGivesNoContext) {
    REQUIRE_EGL();
    EXPECT_FALSE(EAGLContext::initWithAPI(EAGLRenderingAPI(4)));
    EXPECT_FALSE(EAGLContext::initWithAPI(EAGLRenderingAPI(0)));
}

TEST(EAGLContext, ContextsOfOneSharegroupShareNames) {
    REQUIRE_EGL();
    auto first = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(first);
    // The group was made by an ES 2 context and is joined by an ES 3 one, so sharing has to work
    // across API versions.
    auto shared = EAGLContext::initWithAPI_sharegroup(kEAGLRenderingAPIOpenGLES3, first->sharegroup());
    auto apart = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(shared && apart);
    EXPECT_EQ(shared->sharegroup(), first->sharegroup());
    EXPECT_NE(apart->sharegroup(), first->sharegroup());

    ASSERT_TRUE(EAGLContext::setCurrentContext(first.get()));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name. The first bind creates the texture, and glIsTexture is
    // false until then.
    glBindTexture(GL_TEXTURE_2D, texture);
    // A renderbuffer given storage in one context is a drawable in the other.
    auto layer = layerOfPoints(2, 2);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(first->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, layer.get()));
    // Submits this context's commands before another context uses the objects they created.
    glFlush();

    ASSERT_TRUE(EAGLContext::setCurrentContext(shared.get()));
    EXPECT_TRUE(glIsTexture(texture));
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_TRUE(shared->presentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_TRUE(EAGLContext::setCurrentContext(apart.get()));
    EXPECT_FALSE(glIsTexture(texture));
    // In this group the number names nothing yet, so binding it creates a fresh renderbuffer
    // without layer storage, which cannot be presented.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(apart->presentRenderbuffer(GL_RENDERBUFFER));

    // The group outlives the context that made it.
    EAGLContext::setCurrentContext(nullptr);
    // No context is current at this point, so the first one is no longer held that way. The group
    // lives on through the second context, and a third that joins it still finds the texture.
    first.reset();
    auto later = EAGLContext::initWithAPI_sharegroup(kEAGLRenderingAPIOpenGLES2, shared->sharegroup());
    ASSERT_TRUE(later);
    ASSERT_TRUE(EAGLContext::setCurrentContext(later.get()));
    EXPECT_TRUE(glIsTexture(texture));
    EAGLContext::setCurrentContext(nullptr);
}

TEST(EAGLContext, StorageFromADrawableIsItsBoundsTimesItsContentsScale) {
    REQUIRE_EGL();
    CurrentContext current(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(current.context);
    struct Case {
        CGFloat width, height, scale;
        GLint pixelWidth, pixelHeight;
    };
    // Sizes that are not whole lose their fraction: 2.5 x 2 gives 5, while 1.75 x 2 = 3.5 gives 3.
    for (auto [width, height, scale, pixelWidth, pixelHeight] :
         {Case{480, 320, 1, 480, 320}, {480, 320, 2, 960, 640}, {2.5, 1.75, 2, 5, 3}}) {
        auto layer = layerOfPoints(width, height, scale);
        DrawableFramebuffer target(*current.context, *layer);
        ASSERT_TRUE(target.stored);
        GLint storedWidth = 0, storedHeight = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &storedWidth);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &storedHeight);
        EXPECT_EQ(storedWidth, pixelWidth) << width << " x " << scale;
        EXPECT_EQ(storedHeight, pixelHeight) << height << " x " << scale;
        clearTo(kRed);
        ASSERT_TRUE(current.context->presentRenderbuffer(GL_RENDERBUFFER));
        // Taking the frames empties the list, so index 0 is this case's frame each time round and
        // the list is empty after the loop.
        EXPECT_EQ(current.context->takePresentedFrames().at(0).width, pixelWidth);
    }
    EXPECT_TRUE(current.context->presentedFrames().empty());
}

TEST(EAGLContext, ANilDrawableReleasesTheStorage) {
    REQUIRE_EGL();
    CurrentContext current(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(current.context);
    auto layer = layerOfPoints(8, 8);
    DrawableFramebuffer target(*current.context, *layer);
    ASSERT_TRUE(target.stored);
    // A null drawable counts as success: it takes the storage away, and what fails is the present
    // that follows.
    ASSERT_TRUE(current.context->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, nullptr));
    // Starts at -1 so that the 0 expected below can only have come from GL.
    GLint storedWidth = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &storedWidth);
    EXPECT_EQ(storedWidth, 0);
    EXPECT_FALSE(current.context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_TRUE(current.context->presentedFrames().empty());
}

TEST(EAGLContext, OnlyABoundDrawableRenderbufferPresents) {
    REQUIRE_EGL();
    CurrentContext current(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(current.context);
    auto layer = layerOfPoints(2, 2);
    // With no renderbuffer bound there is nothing to attach storage to, so the storage call fails
    // as well as the present.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(current.context->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, layer.get()));
    EXPECT_FALSE(current.context->presentRenderbuffer(GL_RENDERBUFFER));

    DrawableFramebuffer target(*current.context, *layer);
    ASSERT_TRUE(target.stored);
    // A presentable renderbuffer is bound here, so the target argument alone causes the refusal.
    EXPECT_FALSE(current.context->presentRenderbuffer(GL_FRAMEBUFFER));
    // Storage the caller gives itself makes the renderbuffer no drawable.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 3, 3);
    EXPECT_FALSE(current.context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_TRUE(current.context->presentedFrames().empty());
}

TEST(EAGLContext, APresentPoisonsTheRenderbufferUnlessTheBackingIsRetained) {
    REQUIRE_EGL();
    struct Case {
        EAGLRenderingAPI api;
        EAGLDrawableProperties properties;
        // What the second of two presents shows when nothing is drawn between them: the poison
        // colour, or still red when the backing is retained. Pixels are compared exactly for
        // RGB565 too, where full red is 31 of 31 and expands to 255.
        uint32_t secondFrame;
    };
    for (auto [api, properties, secondFrame] :
         {Case{kEAGLRenderingAPIOpenGLES2, {false, EAGLColorFormat::RGBA8}, EAGLContext::kPoisonColour},
          {kEAGLRenderingAPIOpenGLES2, {false, EAGLColorFormat::RGB565}, EAGLContext::kPoisonColour},
          {kEAGLRenderingAPIOpenGLES1, {false, EAGLColorFormat::RGBA8}, EAGLContext::kPoisonColour},
          {kEAGLRenderingAPIOpenGLES2, {true, EAGLColorFormat::RGBA8}, kRed},
          {kEAGLRenderingAPIOpenGLES3, {true, EAGLColorFormat::RGB565}, kRed}}) {
        CurrentContext current(api);
        ASSERT_TRUE(current.context);
        auto layer = layerOfPoints(3, 2, 1, properties);
        DrawableFramebuffer target(*current.context, *layer);
        ASSERT_TRUE(target.stored);
        clearTo(kRed);
        // The caller's clear state and scissor survive the poisoning.
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        // The scissor box covers one pixel of the 3 by 2 buffer, yet all six must be poisoned, so
        // the poisoning may not be limited by the caller's scissor. If it used the caller's clear
        // colour, the second frame would be green.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        ASSERT_TRUE(current.context->presentRenderbuffer(GL_RENDERBUFFER));
        ASSERT_TRUE(current.context->presentRenderbuffer(GL_RENDERBUFFER));
        const auto& frames = current.context->presentedFrames();
        ASSERT_EQ(frames.size(), 2u);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(frames[0].pixel(x, y), kRed) << api << " retained " << properties.retainedBacking;
                EXPECT_EQ(frames[1].pixel(x, y), secondFrame)
                    << api << " retained " << properties.retainedBacking;
            }
        }
        // The poisoning has to put back the state it changes: the clear colour must still be green
        // and the scissor test on.
        GLfloat clearColor[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        EXPECT_EQ(clearColor[1], 1.0f);
        EXPECT_EQ(clearColor[0], 0.0f);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glDisable(GL_SCISSOR_TEST);
    }
}

TEST(EAGLContext, TheCurrentContextIsPerThreadAndHeldWhileCurrent) {
    REQUIRE_EGL();
    auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(context);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
    std::weak_ptr<EAGLContext> watch = context;
    // From here on only being current keeps the context alive.
    context.reset();
    EXPECT_FALSE(watch.expired());

    // Both flags start at the opposite of what is expected, so they pass only if the thread has
    // set them. The join makes its writes visible here.
    bool otherThreadSawNone = false, otherThreadCouldTakeIt = true;
    std::thread([&] {
        otherThreadSawNone = EAGLContext::currentContext() == nullptr;
        // EGL lets a context be current on one thread at a time, and this one is still current on
        // the main thread. The pointer from lock() lives until the end of the statement, so the
        // context exists throughout the call.
        otherThreadCouldTakeIt = EAGLContext::setCurrentContext(watch.lock().get());
    }).join();
    EXPECT_TRUE(otherThreadSawNone);
    EXPECT_FALSE(otherThreadCouldTakeIt);

    // Clearing the current context drops the last reference, so the weak pointer expires at once.
    ASSERT_TRUE(EAGLContext::setCurrentContext(nullptr));
    EXPECT_EQ(EAGLContext::currentContext(), nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(EAGLContext, AThreadThatEndsLetsGoOfItsCurrentContext) {
    REQUIRE_EGL();
    std::weak_ptr<EAGLContext> watch;
    std::thread([&] {
        auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
        if (!context || !EAGLContext::setCurrentContext(context.get())) return;
        // The local reference ends with the lambda, which leaves the thread's own hold on its
        // current context. That has to go as the thread ends, without a call to clear it, and
        // join() returns only after the thread has finished.
        watch = context;
    }).join();
    EXPECT_TRUE(watch.expired());
}

TEST(EGLPlatform, APbufferMakesAContextCurrentWhereSurfacelessIsNotUsed) {
    // A platform of its own, not the shared one, so that it can be told to use a pbuffer even
    // where surfaceless contexts would work.
    EGLPlatform platform(EGLPlatform::CurrentSurface::Pbuffer);
    ASSERT_TRUE(platform.isAvailable()) << platform.failureReason();
    EXPECT_FALSE(platform.usesSurfacelessContexts());
    EGLContext context = platform.createContext(2, EGL_NO_CONTEXT);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    // In this mode a context cannot be made current without a surface, so the pbuffer has to be
    // created first.
    EXPECT_FALSE(platform.makeCurrent(context, EGL_NO_SURFACE));
    EGLSurface surface = platform.createCurrentSurface();
    ASSERT_NE(surface, EGL_NO_SURFACE);
    ASSERT_TRUE(platform.makeCurrent(context, surface));
    clearTo(kBlue);
    // glReadPixels fills the bytes in the order red, green, blue, alpha, so index 2 is the blue
    // that was cleared to.
    uint8_t pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[0], 0);
    // Unbinds first, because EGL puts off destroying a surface or context that is still current.
    platform.makeCurrent(EGL_NO_CONTEXT, EGL_NO_SURFACE);
    platform.destroyCurrentSurface(surface);
    platform.destroyContext(context);
}
