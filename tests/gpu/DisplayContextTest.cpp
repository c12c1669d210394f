/*
 * Exercises a GLES2 display context against a fake GL driver that logs the calls it receives, so a
 * test can compare the exact calls, their arguments and their order. A stub stage view supplies
 * the answers the context asks for, and a small subclass of the context counts frames and lends it
 * a memory canvas. Most tests take a mark in the log, act on the context, and examine what was
 * logged after the mark or the context's fields. Others take the GPU lock in turn with the
 * renderer, or run a real headless context and read the pixels back. State set on the view counts
 * from the next question the context asks, so tests set it before the call under test.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "base/telemetry/TelemetrySpan.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/IOSGLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLTexture.h"
#include "stage3d/gles/GPUContextScope.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/render/MemoryCanvas.h"

using namespace render;
using gputest::FakeConfigOwner;
using gputest::FakeGLContext;
using gputest::FakeGLDriver;
using Zunder::SRECT;

namespace Zunder {

// Both operators stand in the namespace of SRECT so that argument-dependent lookup finds them from
// inside the GoogleTest templates; in the global namespace EXPECT_EQ would not see them.
bool operator==(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// Prints the edges in the order rect() takes them, so a failure message can be copied straight
// into a table row.
std::ostream& operator<<(std::ostream& out, const SRECT& r) {
    return out << "{" << r.xmin << ", " << r.xmax << ", " << r.ymin << ", " << r.ymax << "}";
}

}  // namespace Zunder

namespace {

// The order is both x edges and then both y edges, not left, top, right, bottom: rect(10, 30, 5,
// 15) is 20 wide and 10 high.
SRECT rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    SRECT r;
    r.xmin = xmin;
    r.xmax = xmax;
    r.ymin = ymin;
    r.ymax = ymax;
    return r;
}

// A stage view whose answers the test sets; its GL contexts run on the fake driver
// unless a test makes them.
class FakeView : public DisplayContextView {
public:
    // A maker set by the test goes first, and makesContext is then not looked at. Without one the
    // result is a fresh fake context on the current fake driver, or null to play a view that
    // cannot make a context.
    GLContext* createGLContext() override {
        if (makeContext) return makeContext();
        return makesContext ? new FakeGLContext(&owner, FakeGLDriver::current) : nullptr;
    }
    int32_t pixelFormat() override { return format; }
    // On false the caller's value stays unwritten, which is how a test makes clear() fall back to
    // the context's option word.
    bool backgroundColor(uint32_t* rgb) override {
        if (!hasDisplayList) return false;
        *rgb = background;
        return true;
    }
    bool isFullScreen() override { return fullScreen; }
    void viewPixelSize(int32_t* width, int32_t* height) override {
        *width = viewWidth;
        *height = viewHeight;
    }
    int32_t antialiasScale() override { return aaScale; }
    // False stands for a full-screen stage with no source rectangle; the output is then left as it
    // was.
    bool fullScreenSourceRect(SRECT* out) override {
        if (!hasSource) return false;
        *out = source;
        return true;
    }
    Zunder::Telemetry* telemetry() override { return nullptr; }
    bool gpuOutOfMemoryHandled() override { return outOfMemoryHandled; }
    // Sets the flag that gpuOutOfMemoryHandled() reports, as a handler that has run would. The
    // counter then shows whether the context asked for that flag before running the handler a
    // second time.
    void runGpuOutOfMemoryHandler() override {
        outOfMemoryHandled = true;
        ++outOfMemoryRuns;
    }

    // The configuration handed to the fake contexts. Tests change its width, visibility or
    // availability here to play a window that changed behind the display context's back.
    FakeConfigOwner owner;
    // Replaces the default fake context. It is read when a display context is constructed, so it
    // has to be set before that.
    std::function<GLContext*()> makeContext;
    int32_t aaScale = 1;
    bool makesContext = true;
    int32_t format = 0;
    bool hasDisplayList = false;
    uint32_t background = 0;
    bool fullScreen = false;
    int32_t viewWidth = 0, viewHeight = 0;
    bool hasSource = false;
    SRECT source;
    // Stays set for the life of the view, so the handler's one run covers all display contexts
    // that share this view.
    bool outOfMemoryHandled = false;
    int outOfMemoryRuns = 0;
};

class TestDisplayContext : public GLES2DisplayContext {
public:
    // The base constructor runs before the canvas exists, so the size is passed to both: once for
    // the projection and drawable, once for the canvas that the resize and content-rectangle
    // checks read.
    TestDisplayContext(FakeView* view, int32_t width, int32_t height)
        : GLES2DisplayContext(view, width, height), canvas(&factory, width, height, Canvas::kAlpha32) {}

    Canvas* getCanvas() override { return &canvas; }
    // Read from a plain field so that one context can be switched between render kinds in the
    // middle of a test.
    uint32_t getRenderKind() override { return renderKind; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return false; }
    // The cast holds because the contexts made in these tests all derive from FakeGLContext. It
    // gives null when the view made no context.
    FakeGLContext* fakeContext() { return static_cast<FakeGLContext*>(glContext); }

    using GLES2DisplayContext::bindFrame;

    // Declared before the canvas because the canvas is constructed with its address; members are
    // built in the order of their declaration.
    TestCanvasFactory factory;
    MemoryCanvas canvas;
    uint32_t renderKind = kGPURender;
    int framesBegun = 0, framesFinished = 0;
    // Runs inside each presented frame, while the frame holds the GL lock.
    std::function<void()> duringFrame;

protected:
    // Counts first and then calls the hook, so the hook runs on the presenting thread between the
    // frame's start and its drawing.
    void beginPresentedFrame() override {
        ++framesBegun;
        if (duringFrame) duringFrame();
    }
    void finishPresentedFrame() override { ++framesFinished; }
};

// The order of the members matters: the driver has to exist when the context's constructor asks
// the view for a GL context, and both have to outlive the context, whose destruction may still
// call them. Reverse destruction order gives exactly that.
struct DisplayContextFixture : ::testing::Test {
    // A position in the driver's log. Passing it to callsSince() later leaves out whatever
    // construction and set-up logged before it.
    size_t mark() { return driver.calls.size(); }
    std::vector<std::string> callsSince(size_t start) { return driver.namesSince(start); }

    FakeGLDriver driver;
    FakeView view;
    TestDisplayContext context{&view, 320, 240};
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(DisplayContextFixture, ConstructionMakesTheContextAndTheProjection) {
    ASSERT_NE(context.glContext, nullptr);
    EXPECT_EQ(context.surfaceIndex, -1);
    EXPECT_EQ(context.dirtyBits, uint32_t(kDirtyAll));
    // GL clip space is two units wide, from -1 to 1, so 320 pixels need a scale of 2/320 per
    // pixel. The y scale is negative because stage rows count downwards while GL's y axis points
    // up.
    EXPECT_FLOAT_EQ(context.getProjection().scale[0], 2.0f / 320);
    EXPECT_FLOAT_EQ(context.getProjection().scale[1], -2.0f / 240);
    EXPECT_EQ(context.gpuLock->operation, GpuLockOperation::Created);
    EXPECT_TRUE(context.isHardwareAccelerated());

    // A drawable without area leaves the projection alone.
    TestDisplayContext flat(&view, 0, 240);
    EXPECT_FLOAT_EQ(flat.getProjection().scale[0], 0.0f);
    EXPECT_FLOAT_EQ(flat.getProjection().offset[0], -1.0f);
}

// Each case runs one step to fill the context's state cache and a second step whose GL calls are
// compared by name. An empty list means the cache recognised the value and left the driver alone.
TEST_F(DisplayContextFixture, RepeatedStateWritesIssueNoGLCall) {
    struct Case {
        const char* what;
        std::function<void(TestDisplayContext&)> first, second;
        Names secondCalls;
    };
    // The two rectangles differ in xmin alone, so a cache that compared just the sizes or just the
    // far edges of y would be noticed.
    const SRECT a = rect(0, 100, 0, 50), b = rect(10, 100, 0, 50);
    const Case cases[] = {
        {"bind the same framebuffer",
         [](auto& c) { c.bindFramebuffer(3); },
         [](auto& c) { c.bindFramebuffer(3); },
         {}},
        {"bind another framebuffer",
         [](auto& c) { c.bindFramebuffer(3); },
         [](auto& c) { c.bindFramebuffer(4); },
         {"glBindFramebuffer"}},
        {"bind a forgotten framebuffer",
         [](auto& c) {
             // GL may hand out the name of a deleted framebuffer again, so a cached binding to
             // that name proves nothing. After forgetting it, the same number has to be bound
             // anew.
             c.bindFramebuffer(3);
             c.forgetFramebuffer(3);
         },
         [](auto& c) { c.bindFramebuffer(3); },
         {"glBindFramebuffer"}},
        {"forgetting another name keeps the binding",
         [](auto& c) {
             // Forgetting is by name: 5 is not the cached binding, so 3 stays known and binding it
             // again costs nothing.
             c.bindFramebuffer(3);
             c.forgetFramebuffer(5);
         },
         [](auto& c) { c.bindFramebuffer(3); },
         {}},
        {"the same viewport",
         [a](auto& c) { c.setViewport(a, 1.0f); },
         [a](auto& c) { c.setViewport(a, 1.0f); },
         {}},
        {"another viewport",
         [a](auto& c) { c.setViewport(a, 1.0f); },
         [b](auto& c) { c.setViewport(b, 1.0f); },
         {"glViewport"}},
        {"the same scissor", [a](auto& c) { c.setScissor(&a); }, [a](auto& c) { c.setScissor(&a); }, {}},
        {"another scissor",
         [a](auto& c) { c.setScissor(&a); },
         [b](auto& c) { c.setScissor(&b); },
         {"glEnable", "glScissor"}},
        {"the same scissor after a new viewport scale",
         [a](auto& c) {
             // The rectangle is the same, but the numbers GL receives depend on the viewport
             // scale. A cache that compared rectangles alone would leave the scissor box of scale
             // 1 in place.
             c.setScissor(&a);
             c.setViewport(a, 2.0f);
         },
         [a](auto& c) { c.setScissor(&a); },
         {"glEnable", "glScissor"}},
        {"no scissor twice",
         [](auto& c) { c.setScissor(nullptr); },
         [](auto& c) { c.setScissor(nullptr); },
         {}},
        {"the scissor turned off",
         [a](auto& c) { c.setScissor(&a); },
         [](auto& c) { c.setScissor(nullptr); },
         {"glDisable"}},
        {"everything after the cache is invalidated",
         [a](auto& c) {
             // Framebuffer 0 is used here because it is an ordinary value to the cache: after
             // invalidation even binding 0 has to reach GL, since another GL user may have left
             // anything bound.
             c.bindFramebuffer(0);
             c.setViewport(a, 1.0f);
             c.setScissor(&a);
             c.invalidateStateCache();
         },
         [a](auto& c) {
             c.bindFramebuffer(0);
             c.setViewport(a, 1.0f);
             c.setScissor(&a);
         },
         {"glBindFramebuffer", "glViewport", "glEnable", "glScissor"}},
    };
    for (const Case& c : cases) {
        // A fresh context for each case keeps the state cached by an earlier case from swallowing
        // a call. Its construction and the first step are logged before the mark and so do not
        // count.
        TestDisplayContext fresh(&view, 320, 240);
        c.first(fresh);
        size_t start = mark();
        c.second(fresh);
        EXPECT_EQ(callsSince(start), c.secondCalls) << c.what;
    }
}

TEST_F(DisplayContextFixture, ScissorsAreScaledToTheDrawableOnlyInGL) {
    // The logical stage is half the 320 by 240 drawable in both directions, so logical units are
    // doubled for GL. The rectangle x 10 to 30, y 5 to 15 becomes origin 20, 10 and size 40 by 20;
    // the y origin is not flipped.
    context.setLogicalSize(160, 120, true);
    SRECT r = rect(10, 30, 5, 15);
    context.setScissor(&r);
    EXPECT_EQ(driver.calls.back().name, "glScissor");
    EXPECT_EQ(driver.calls.back().args, (std::vector<double>{20, 10, 40, 20}));
    size_t start = mark();
    // The repeat is recognised although GL was told other numbers, so the comparison has to be
    // made on like values, not between the logical rectangle and the scaled one.
    context.setScissor(&r);
    EXPECT_EQ(callsSince(start), Names{});

    // The viewport scale multiplies what GL is told, truncated.
    context.setViewport(rect(0, 320, 0, 240), 1.5f);
    // The 1.5 comes on top of the doubling: 20, 10, 40, 20 becomes 30, 15, 60, 30. The new scale
    // also makes the unchanged rectangle go to GL again.
    context.setScissor(&r);
    EXPECT_EQ(driver.calls.back().args, (std::vector<double>{30, 15, 60, 30}));

    SRECT empty;
    empty.setEmpty();
    // An empty scissor differs from a null one. Null turns clipping off, while empty keeps it on
    // with a box of zero size, so that nothing is drawn.
    context.setScissor(&empty);
    EXPECT_TRUE(context.scissorEmpty);
    EXPECT_TRUE(context.scissorOn);
    EXPECT_EQ(driver.calls.back().args, (std::vector<double>{0, 0, 0, 0}));
}

// The cases fix an order of precedence: a transparent pixel format beats everything, then comes
// the display list's background, then the option word, where -1 means white. The background is
// read as 0xRRGGBB, so 0xFF0000 clears to red.
TEST_F(DisplayContextFixture, ClearTakesTheBackgroundAndATransparentStageClearsToZero) {
    struct Case {
        const char* what;
        int32_t format;
        bool hasDisplayList;
        uint32_t background;
        int32_t optionWord;
        std::vector<double> color;
    };
    const Case cases[] = {
        {"the option word's default is white", 0, false, 0, -1, {1, 1, 1, 1}},
        {"the option word reads blue, green, red", 0, false, 0, 0x0000FF, {0, 0, 1, 1}},
        {"the display list's background", 0, true, 0xFF0000, -1, {1, 0, 0, 1}},
        {"a transparent stage", kTransparentPixelFormat, true, 0xFF8040, -1, {0, 0, 0, 0}},
        {"a transparent stage without a display list",
         kTransparentPixelFormat,
         false,
         0,
         0x123456,
         {0, 0, 0, 0}},
    };
    // One context serves all the cases. That works because a clear sends its three calls each
    // time, whether or not the colour changed.
    for (const Case& c : cases) {
        view.format = c.format;
        view.hasDisplayList = c.hasDisplayList;
        view.background = c.background;
        context.glContext->rendererOptionWord = c.optionWord;
        size_t start = mark();
        context.clear();
        // The colour mask comes first because glClear obeys it; a mask left by earlier drawing
        // would otherwise keep some channels. This is an ASSERT because the next two lines index
        // the calls by position.
        ASSERT_EQ(callsSince(start), (Names{"glColorMask", "glClearColor", "glClear"})) << c.what;
        EXPECT_EQ(driver.calls[start + 1].args, c.color) << c.what;
        EXPECT_EQ(driver.calls[start + 2].args, std::vector<double>{GL_COLOR_BUFFER_BIT}) << c.what;
    }
}

TEST_F(DisplayContextFixture, ClearBuffersClearsTheBuffersAskedFor) {
    size_t start = mark();
    // Depth and stencil are asked for here, and all three buffers go in one glClear whose argument
    // is the combined bits.
    context.clearBuffers(0, 0, 0, 1, 1.0f, true, 0, true);
    EXPECT_EQ(driver.calls.back().args,
              std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT});
    // Counted over the whole log, so neither the construction nor anything before this call set
    // the depth function.
    EXPECT_EQ(driver.countOf("glDepthFunc"), 1u);
    start = mark();
    context.clearBuffers(0, 0, 0, 1, 1.0f, false, 0, false);
    // Without depth and stencil no depth or stencil state is touched: the calls are the same three
    // that clear() makes.
    EXPECT_EQ(callsSince(start), (Names{"glColorMask", "glClearColor", "glClear"}));
}

TEST_F(DisplayContextFixture, ContentRectsLetterboxTheFullScreenStage) {
    struct Case {
        const char* what;
        bool fullScreen, hasSource;
        SRECT source;
        SRECT expectedSource, expectedDest;
        std::vector<SRECT> bars;
    };
    // The view is 1000 by 500 in these cases. A 400 by 300 source is scaled by 500/300 to a width
    // of 666.67, leaving 166.67 on each side, so the destination runs from 166 to 833 after
    // truncation. A 2000 by 500 source is halved to a height of 250 and leaves 125 above and
    // below. The source comes back moved to the origin. A source lacking a width or height is
    // scaled by 1: 400 pixels without height run from 300 to 700.
    const Case cases[] = {
        {"not full screen: the canvas", false, false, {}, rect(0, 320, 0, 240), rect(0, 320, 0, 240), {}},
        {"full screen without a source: the view",
         true,
         false,
         {},
         rect(0, 1000, 0, 500),
         rect(0, 1000, 0, 500),
         {}},
        {"a source narrower than the view: bars left and right",
         true,
         true,
         rect(0, 400, 0, 300),
         rect(0, 400, 0, 300),
         rect(166, 833, 0, 500),
         {rect(0, 166, 0, 500), rect(833, 1000, 0, 500)}},
        {"a source wider than the view: bars top and bottom",
         true,
         true,
         rect(0, 2000, 0, 500),
         rect(0, 2000, 0, 500),
         rect(0, 1000, 125, 375),
         {rect(0, 1000, 0, 125), rect(0, 1000, 375, 500)}},
        {"equal aspect ratios: no bars",
         true,
         true,
         rect(100, 300, 50, 150),
         rect(0, 200, 0, 100),
         rect(0, 1000, 0, 500),
         {}},
        {"an empty source maps one pixel to one pixel",
         true,
         true,
         rect(0, 0, 0, 0),
         rect(0, 0, 0, 0),
         rect(500, 500, 0, 500),
         {rect(0, 500, 0, 500), rect(500, 1000, 0, 500)}},
        {"a source without width",
         true,
         true,
         rect(0, 0, 0, 300),
         rect(0, 0, 0, 300),
         rect(500, 500, 0, 500),
         {rect(0, 500, 0, 500), rect(500, 1000, 0, 500)}},
        {"a source without height",
         true,
         true,
         rect(0, 400, 0, 0),
         rect(0, 400, 0, 0),
         rect(300, 700, 0, 500),
         {rect(0, 300, 0, 500), rect(700, 1000, 0, 500)}},
    };
    view.viewWidth = 1000;
    view.viewHeight = 500;
    for (const Case& c : cases) {
        view.fullScreen = c.fullScreen;
        view.hasSource = c.hasSource;
        view.source = c.source;
        SRECT source, dest, bars[2];
        int32_t size[2];
        // The return value is the number of bars written, 0 or 2; entries of the array past it are
        // not looked at.
        uint32_t kept = context.getContentRects(&source, &dest, bars, size);
        EXPECT_EQ(source, c.expectedSource) << c.what;
        EXPECT_EQ(dest, c.expectedDest) << c.what;
        ASSERT_EQ(kept, c.bars.size()) << c.what;
        for (uint32_t i = 0; i < kept; ++i) EXPECT_EQ(bars[i], c.bars[i]) << c.what << " bar " << i;
        // Every output may be null. With nowhere to put the bars the count is 0, even in the cases
        // that have two.
        EXPECT_EQ(context.getContentRects(nullptr, nullptr, nullptr, nullptr), 0u) << c.what;
    }
    // The last case left full screen on, so without a source the reported size is that of the
    // view, not the 320 by 240 canvas.
    view.hasSource = false;
    int32_t size[2];
    context.getContentRects(nullptr, nullptr, nullptr, size);
    EXPECT_EQ(size[0], 1000);
    EXPECT_EQ(size[1], 500);
}

TEST_F(DisplayContextFixture, ACanvasSizeThatDisagreesWithItsCopyStopsTheProcess) {
    // This style runs the test binary again for each death statement instead of merely forking,
    // which is the sound choice when a process may have other threads. The child repeats the test
    // up to the statement, including the overwriting below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int32_t forged = 5000;
    // Writing the raw bytes changes the width and nothing else, so the copy kept beside it still
    // says 320 and the two disagree.
    std::memcpy(static_cast<void*>(&context.canvas.width), &forged, sizeof forged);
    // The process that dies is a child, so the parent goes on to the second check. The empty
    // pattern accepts any error output.
    EXPECT_DEATH(context.getContentRects(nullptr, nullptr, nullptr, nullptr), "");
    EXPECT_DEATH(context.needsResize(320, 240), "");
}

TEST_F(DisplayContextFixture, ColorSpacesAndTheirCodes) {
    uint32_t code = 99;
    // The first eight entries come in pairs, limited range and then full range, with 16 added for
    // full range: index 5 is kind 2 in full range, 2 + 16 = 18. The last entry, 6, stands outside
    // that pattern, and index 9 is past the end.
    const uint32_t expected[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (uint32_t index = 0; index < 9; ++index) {
        ASSERT_TRUE(context.getColorSpace(index, code));
        EXPECT_EQ(code, expected[index]);
    }
    EXPECT_FALSE(context.getColorSpace(9, code));
    struct Case {
        uint32_t kind;
        bool fullRange;
        uint32_t code;
    };
    // Going by kind instead of index: kind 3 in full range gives 3 + 16 = 19, while kind 4 gives 5
    // whatever the range.
    for (auto [kind, fullRange, code] : {Case{0, false, 0}, {3, true, 19}, {4, true, 5}, {4, false, 5}})
        EXPECT_EQ(DisplayContext::colorSpaceCode(kind, fullRange), code) << kind;
}

TEST_F(DisplayContextFixture, NeedsResizeFollowsTheConfigurationThenTheCanvas) {
    // Initialisation takes over the owner's configuration, which the later comparisons need as
    // their starting point.
    ASSERT_TRUE(context.initGL());
    EXPECT_FALSE(context.needsResize(320, 240));
    EXPECT_TRUE(context.needsResize(320, 200));
    // With the flags set, even an unchanged size asks for a resize; they are cleared again so that
    // the next checks see the sizes alone.
    context.setResizeFlags(true, true);
    EXPECT_TRUE(context.needsResize(320, 240));
    context.setResizeFlags(false, false);

    // The size passed in still matches the canvas, so it is the changed configuration width of 640
    // that asks for the resize.
    view.owner.config.width = 640;
    EXPECT_TRUE(context.needsResize(320, 240));
    view.owner.available = false;
    // A height of 200 asked for a resize above. Without an available configuration the answer is
    // no, whatever the size.
    EXPECT_FALSE(context.needsResize(320, 200));
}

namespace {

// A resource that counts its release and restore calls.
class CountingResource : public GpuResource {
public:
    using GpuResource::GpuResource;
    void release() override { ++releases; }
    // Counts the attempt even when it reports failure, so a test can tell a failed restore from
    // one that was not tried.
    bool restore() override {
        ++restores;
        return restores_;
    }
    int releases = 0, restores = 0;
    bool restores_ = true;
};

}  // namespace

TEST_F(DisplayContextFixture, InitGLBindsClearsAndRestoresTheRegisteredResources) {
    // Constructing a resource with the context as its owner is what registers it; nothing else in
    // this test does.
    CountingResource first(&context), second(&context);
    size_t start = mark();
    ASSERT_TRUE(context.initGL());
    Names calls = callsSince(start);
    // Only the first two calls are fixed by name: the framebuffer and viewport have to be set
    // before the clear that follows.
    EXPECT_EQ(Names(calls.begin(), calls.begin() + 2), (Names{"glBindFramebuffer", "glViewport"}));
    EXPECT_EQ(driver.countOf("glClear"), 1u);
    EXPECT_EQ(first.restores, 1);
    EXPECT_EQ(second.restores, 1);
    EXPECT_EQ(context.config, view.owner.config);

    // One resource that cannot be restored makes the whole initialisation fail, though the GL
    // context itself is fine.
    second.restores_ = false;
    EXPECT_FALSE(context.initGL());

    context.releaseGL();
    // The second initialisation failed, yet the release still reaches both resources, and once
    // each.
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(context.fakeContext()->surfacesDestroyed, 1);
    EXPECT_EQ(context.gpuLock->operation, GpuLockOperation::Configuration);
}

TEST_F(DisplayContextFixture, InitGLFailsWithoutWhatItNeeds) {
    // First failure: the view makes no context. The display context can still be constructed, with
    // a null GL context, and its later calls answer false instead of using it.
    view.makesContext = false;
    TestDisplayContext noContext(&view, 320, 240);
    EXPECT_EQ(noContext.glContext, nullptr);
    EXPECT_FALSE(noContext.initGL());
    std::string info;
    EXPECT_FALSE(noContext.getInfoString(info));
    // The fixed prefix is written even when the query fails, so callers have to go by the returned
    // value, not by whether the string is empty.
    EXPECT_EQ(info, "OpenGLES2,");

    view.makesContext = true;
    // Second failure: the view does make a context, but the driver gives no extension string, and
    // the display context ends up with a null GL context just the same.
    driver.noExtensionString = true;
    TestDisplayContext failedContext(&view, 320, 240);
    EXPECT_EQ(failedContext.glContext, nullptr);
    driver.noExtensionString = false;

    // Third failure: the fixture's context is sound, but its owner has no configuration to offer.
    // Availability is put back so that the next failure has a single cause.
    view.owner.available = false;
    EXPECT_FALSE(context.initGL());
    view.owner.available = true;

    // A drawable larger than the driver's largest surface is refused.
    context.fakeContext()->drawableWidth = 5000;
    EXPECT_FALSE(context.initGL());
    // The refused size was not taken over: the display context keeps the width it had.
    EXPECT_EQ(context.drawableWidth, 320);
}

TEST(SurfaceSize, SizesAreCountedInSizeTAndRefusedAboveTheLargestSurface) {
    struct Case {
        int32_t width, height, maxSize;
        std::optional<size_t> bytes;
    };
    // Four bytes a pixel: 16 * 16 * 4 = 1024. The second case gives 65536 * 65536 * 4 = 2^34,
    // which a 32-bit product would lose. A side of 65 is over the limit of 64 and a negative side
    // is refused, but zero area is a valid size of 0 bytes.
    for (auto [w, h, max, bytes] : {Case{16, 16, 64, 1024},
                                    {65536, 65536, 65536, size_t(1) << 34},
                                    {65, 1, 64, std::nullopt},
                                    {1, -1, 64, std::nullopt},
                                    {0, 0, 64, 0}})
        EXPECT_EQ(surfaceByteCount(w, h, max), bytes) << w << "x" << h;
}

// The context is destroyed first here, the reverse of the usual order. It has to release the
// resource and clear its owner, or the resource would go on pointing at a destroyed context.
TEST_F(DisplayContextFixture, DestroyingTheContextOrphansItsResources) {
    auto doomed = std::make_unique<TestDisplayContext>(&view, 320, 240);
    CountingResource resource(doomed.get());
    FakeGLContext* glContext = doomed->fakeContext();
    doomed.reset();
    EXPECT_EQ(resource.releases, 1);
    EXPECT_EQ(resource.getOwner(), nullptr);
    (void)glContext;
}

TEST_F(DisplayContextFixture, PresentResetsGLStateOnlyAfterAnotherLockHolder) {
    ASSERT_TRUE(context.initGL());
    // glUseProgram stands in for a full state reset. The count covers the whole log, so the
    // numbers in the steps are running totals.
    auto resets = [&] { return driver.countOf("glUseProgram"); };
    struct Step {
        const char* what;
        std::function<void()> before;
        size_t resetsAfter;
        int swapsAfter;
    };
    // What decides is who held the lock last, by operation and by holder. A plane composition
    // differs in its operation; another presenter has the same operation but a different holder
    // address, and both cause a reset. In the last step the hold names this context itself, so the
    // state is still its own.
    const Step steps[] = {
        {"the first present after creation resets", [] {}, 1, 1},
        {"a second present in a row does not", [] {}, 1, 2},
        {"a present after a plane composition resets",
         [&] { DisplayGPULockScope plane(context.gpuLock, GpuLockOperation::PlaneComposition, nullptr); }, 2,
         3},
        {"a present after another presenter resets",
         [&] { DisplayGPULockScope other(context.gpuLock, GpuLockOperation::Presentation, &view); }, 3, 4},
        {"the view's own hold for the present does not",
         [&] {
             DisplayGPULockScope hold(context.gpuLock, GpuLockOperation::Presentation, &context);
             // This step presents inside its own hold and the loop then presents again, so the
             // swaps go from 4 to 6 while the resets stay at 3. It also needs the lock to be
             // recursive.
             context.present(0);
         },
         3, 6},
    };
    for (const Step& step : steps) {
        step.before();
        context.present(0);
        EXPECT_EQ(resets(), step.resetsAfter) << step.what;
        EXPECT_EQ(context.fakeContext()->presents, step.swapsAfter) << step.what;
        // The hold is given up after the present, but operation and holder stay recorded; the next
        // holder compares itself with them.
        EXPECT_EQ(context.gpuLock->holdCount(), 0u) << step.what;
        EXPECT_EQ(context.gpuLock->operation, GpuLockOperation::Presentation) << step.what;
        EXPECT_EQ(context.gpuLock->holder, &context) << step.what;
    }
    EXPECT_EQ(context.framesBegun, 6);
    EXPECT_EQ(context.framesFinished, 6);
}

TEST_F(DisplayContextFixture, PresentSkipsTheSwapWhenAStepFails) {
    // Visibility is part of the configuration taken at initialisation, so it is changed before
    // this context is made and put back before the fixture's context is initialised.
    view.owner.config.visible = 0;
    TestDisplayContext hidden(&view, 320, 240);
    ASSERT_TRUE(hidden.initGL());
    // The configuration at initialisation makes the context current; the present not.
    const int madeCurrentAtInit = hidden.fakeContext()->madeCurrent;
    hidden.present(0);
    EXPECT_EQ(hidden.fakeContext()->presents, 0);
    EXPECT_EQ(hidden.fakeContext()->madeCurrent, madeCurrentAtInit);
    view.owner.config.visible = 1;

    ASSERT_TRUE(context.initGL());
    // The context cannot be made current, so the present stops before the frame begins, and it
    // still has to give the lock back.
    context.fakeContext()->currentSucceeds = false;
    context.present(0);
    EXPECT_EQ(context.fakeContext()->presents, 0);
    EXPECT_EQ(context.gpuLock->holdCount(), 0u);
    EXPECT_EQ(context.framesBegun, 0);

    context.fakeContext()->currentSucceeds = true;
    // Making the context current works again, so it is this flag alone that holds back the swap.
    context.stage3DPresents = true;
    context.present(0);
    EXPECT_EQ(context.fakeContext()->presents, 0);
}

TEST_F(DisplayContextFixture, ResetGLStateCoversTheUnitsOfTheRenderKind) {
    struct Case {
        uint32_t kind;
        size_t units;
        GLint magnification;
    };
    // Direct rendering resets 3 texture units with nearest filtering, GPU rendering 16 with linear
    // filtering. The 8 vertex attributes are the same for both.
    for (auto [kind, units, magnification] :
         {Case{kDirectRender, 3, GL_NEAREST}, {kGPURender, 16, GL_LINEAR}}) {
        context.renderKind = kind;
        // The log is emptied, not marked, because the counts and the index into the calls below
        // run from its start.
        driver.clearLog();
        context.resetGLState();
        EXPECT_EQ(driver.countOf("glBindTexture"), units);
        EXPECT_EQ(driver.countOf("glDisableVertexAttribArray"), 8u);
        EXPECT_EQ(driver.calls[3].args[2], magnification);
        // A reset also marks everything dirty, so the renderer sends its state again instead of
        // relying on values the reset has just replaced.
        EXPECT_EQ(context.dirtyBits, uint32_t(kDirtyAll));
    }
}

TEST_F(DisplayContextFixture, DrainingErrorsRunsTheOutOfMemoryHandlerOncePerPlayer) {
    // Two out-of-memory errors wait in one queue: the drain reads past the first, returns that
    // first one, and runs the handler once for both.
    driver.pendingErrors = {GL_OUT_OF_MEMORY, GL_INVALID_ENUM, GL_OUT_OF_MEMORY};
    EXPECT_EQ(context.drainGLErrors(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(view.outOfMemoryRuns, 1);
    // A later drain meets the same error again, but the view already reports it as handled, so the
    // count stays at 1.
    driver.pendingErrors = {GL_OUT_OF_MEMORY};
    context.drainGLErrors();
    EXPECT_EQ(view.outOfMemoryRuns, 1);
    EXPECT_EQ(context.drainGLErrors(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(context.noGLErrorPending());
    driver.pendingErrors = {GL_INVALID_VALUE};
    EXPECT_FALSE(context.noGLErrorPending());

    // A lost context that reports an error on every read does not hold the drain.
    driver.stuckError = GL_INVALID_OPERATION;
    // A loop that read until GL_NO_ERROR would not end here, so the drain has to stop by itself
    // and return the error it saw.
    EXPECT_EQ(context.drainGLErrors(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(DisplayContextFixture, ATextureTheDriverHasNoMemoryForFailsAndRunsTheHandlerOnce) {
    GLDrawContext drawContext(context.glContext, &context);
    drawContext.initialize();
    std::unique_ptr<GLTexture> texture = drawContext.createTexture(nullptr);
    // The same texture object is tried twice. Both attempts fail and leave it invalid, but the
    // second does not run the handler again, because the view remembers the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        driver.pendingErrors = {GL_OUT_OF_MEMORY};
        EXPECT_FALSE(texture->allocate(&drawContext, 64, 64, kFormatRGBA8888)) << attempt;
        EXPECT_FALSE(texture->isValid());
        EXPECT_EQ(view.outOfMemoryRuns, 1);
    }
    // With no error waiting the same object can be allocated: a failed attempt does not spoil it
    // for later.
    EXPECT_TRUE(texture->allocate(&drawContext, 64, 64, kFormatRGBA8888));
}

TEST_F(DisplayContextFixture, InfoStringNamesTheRendererUnderTheLock) {
    std::string info;
    EXPECT_TRUE(context.getInfoString(info));
    EXPECT_EQ(info, "OpenGLES2,Fake Renderer,OpenGL ES 2.0 FakeDriver");
    // The recorded operation shows that the query took the lock before asking GL for its strings.
    EXPECT_EQ(context.gpuLock->operation, GpuLockOperation::InfoString);
}

TEST(DisplayGPULock, IsRecursiveAndKeepsOtherThreadsOut) {
    DisplayGPULock lock(nullptr);
    std::atomic<bool> otherEntered{false};
    // Entered twice by one thread, which a plain mutex would not allow. The lock then opens to
    // others after the second leave and not after the first.
    lock.enter();
    lock.enter();
    std::thread other([&] {
        lock.enter();
        otherEntered = true;
        lock.leave();
    });
    // The pause gives the other thread time to get in wrongly. If that thread is slow to start the
    // check passes anyway, so a busy machine cannot make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherEntered.load());
    lock.leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherEntered.load());
    lock.leave();
    // Joined before the final checks, so the other thread has left the lock and its hold is no
    // longer counted.
    other.join();
    EXPECT_TRUE(otherEntered.load());
    EXPECT_EQ(lock.holdCount(), 0u);
}

TEST(DisplayGPULock, DestructionReleasesTheHoldsThatRemain) {
    auto lock = std::make_unique<DisplayGPULock>(nullptr);
    // Both holds belong to the thread that destroys the lock, so they can be released there.
    lock->enter();
    lock->enter();
    lock.reset();  // neither blocks nor leaks a held mutex
    SUCCEED();
}

namespace {

// Keeps the fake's bookkeeping, such as the count of presents, but takes its GL functions from
// EGL, so the display context's calls reach the real driver. The headless context is borrowed and
// has to outlive this object.
class MesaGLContext : public FakeGLContext {
public:
    MesaGLContext(render::GLContextOwner* owner, gputest::HeadlessEGL* egl)
        : FakeGLContext(owner, nullptr), egl(egl) {
        // The same 8 by 8 as the headless surface the test makes; this size is what the display
        // context takes as its drawable.
        drawableWidth = drawableHeight = 8;
    }
    GLProc procAddress(const char* name) override { return eglGetProcAddress(name); }
    bool makeCurrent() override { return egl->makeCurrent(); }
    gputest::HeadlessEGL* egl;
};

// Reads the bound framebuffer as RGBA bytes. The size goes through surfaceByteCount(), so a size
// it refuses, or a driver without the function, gives an empty vector instead of a wrong buffer.
// Rows of four-byte pixels need no padding at GL's default alignment.
std::vector<uint8_t> readBack(int32_t width, int32_t height, int32_t maxSurfaceSize) {
    auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(eglGetProcAddress("glReadPixels"));
    std::optional<size_t> bytes = surfaceByteCount(width, height, maxSurfaceSize);
    if (!readPixels || !bytes) return {};
    std::vector<uint8_t> pixels(*bytes);
    readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace

TEST(DisplayContextOnMesa, ClearsTheDrawableToTheBackground) {
    gputest::HeadlessEGL egl(8, 8);
    if (!egl.ready()) GTEST_SKIP() << "no headless EGL context";
    FakeView view;
    // Set before the display context is constructed, because the constructor is what asks the view
    // for a GL context.
    view.makeContext = [&]() -> GLContext* { return new MesaGLContext(&view.owner, &egl); };
    TestDisplayContext context(&view, 8, 8);
    ASSERT_NE(context.glContext, nullptr);
    // The background is set after construction but before initGL(), whose clear is the one read
    // back below.
    view.hasDisplayList = true;
    view.background = 0x3366CC;
    ASSERT_TRUE(context.initGL());
    int32_t maxSize = context.glContext->maxSurfaceSize;
    std::vector<uint8_t> pixels = readBack(8, 8, maxSize);
    // 8 * 8 * 4 bytes. Checked first because the loop over an empty read would pass without
    // comparing anything.
    ASSERT_EQ(pixels.size(), 256u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], 0x33) << i;
        ASSERT_EQ(pixels[i + 1], 0x66) << i;
        ASSERT_EQ(pixels[i + 2], 0xCC) << i;
        ASSERT_EQ(pixels[i + 3], 0xFF) << i;
    }

    view.format = kTransparentPixelFormat;
    context.clear();
    pixels = readBack(8, 8, maxSize);
    // Alpha is zero as well, so the stage is fully transparent and the view's background, still
    // set, is ignored.
    for (uint8_t byte : pixels) ASSERT_EQ(byte, 0);
    EXPECT_TRUE(context.noGLErrorPending());

    // A present on the real driver resets its state and swaps without errors.
    context.present(0);
    EXPECT_EQ(context.fakeContext()->presents, 1);
    EXPECT_TRUE(context.noGLErrorPending());
}

// The pixel-format score over the stage view's table: depth and stencil as the render
// kind and the depth-and-stencil setting want them, the colour bits asked for, retained
// backing only when the context allows it (and then preferred), and at levels 1 and 2
// the format with the most colour samples.
TEST_F(DisplayContextFixture, ScoringPicksTheFormatOfEachLevelFromTheStageViewsTable) {
    // Used as the holder of its format table; no GL context is made current through it, and the
    // scoring runs on the fixture's context.
    IOSGLContext stageContext(nullptr, nullptr);
    uint32_t count = 0;
    const uint32_t* table = stageContext.pixelFormats(0, &count);
    ASSERT_EQ(count, 32u);
    struct Case {
        const char* label;
        uint32_t kind;
        bool depthAndStencil;
        uint32_t colour[4];
        uint8_t retainedAllowed;
        uint8_t exactColour;
        int32_t level;
        bool stencilPass;
        int32_t chosen;
    };
    // The last column is the index of the chosen record in the table, or -1 for none. Rows that
    // differ in one setting show its effect: the stencil pass moves the choice from 24 to 25, and
    // turning depth and stencil on moves it back to 24.
    const Case cases[] = {
        {"gpu level 0 wants 8 depth, 8 stencil", kGPURender, false, {8, 8, 8, 8}, 0, 0, 0, false, 2},
        {"gpu level 1 prefers four samples", kGPURender, false, {8, 8, 8, 8}, 0, 0, 1, false, 24},
        {"gpu level 2", kGPURender, false, {8, 8, 8, 8}, 0, 0, 2, false, 24},
        {"the stencil pass wants no depth", kGPURender, false, {8, 8, 8, 8}, 0, 0, 2, true, 25},
        {"depth and stencil on", kGPURender, true, {8, 8, 8, 8}, 0, 0, 2, true, 24},
        {"direct level 0 wants none", kDirectRender, false, {8, 8, 8, 8}, 0, 0, 0, false, 14},
        {"retained backing preferred when allowed", kGPURender, false, {8, 8, 8, 8}, 1, 0, 0, false, 5},
        {"565 asked", kGPURender, false, {5, 6, 5, 0}, 0, 0, 0, false, 8},
        {"565 exactly", kGPURender, false, {5, 6, 5, 0}, 0, 1, 0, false, 8},
        {"no format has 10-bit colour exactly", kGPURender, false, {10, 10, 10, 8}, 0, 1, 0, false, -1},
        {"level 3 has no formats", kGPURender, false, {8, 8, 8, 8}, 0, 0, 3, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        context.renderKind = c.kind;
        context.config.depthAndStencil = c.depthAndStencil;
        std::copy(std::begin(c.colour), std::end(c.colour), context.config.surfaceParams);
        // These two fields of the GL context carry the retained-backing permission and the demand
        // for exact colour into the scoring.
        context.glContext->configGpuModeA = c.retainedAllowed;
        context.glContext->rendererOption1 = c.exactColour;
        EXPECT_EQ(context.scoreFormats(table, count, c.level, c.stencilPass), c.chosen);
    }

    // Of two equal records the earlier stays; a retained one is passed over while the
    // context does not allow retained backing.
    context.glContext->configGpuModeA = context.glContext->rendererOption1 = 0;
    // The last case left its own values behind, so depth and stencil, colour bits and both options
    // are set again before the records below are scored.
    context.config.depthAndStencil = 0;
    std::fill(std::begin(context.config.surfaceParams), std::end(context.config.surfaceParams), 8u);
    // Record 0 differs in its tenth word, the retained flag, and is passed over. Records 1 and 2
    // differ in the last word alone and score the same, so the answer is 1; a comparison that let
    // ties win would give 2.
    const uint32_t twins[3][GLContext::kPixelFormatWords] = {{8, 8, 8, 8, 32, 24, 8, 0, 0, 1, 0},
                                                             {8, 8, 8, 8, 32, 24, 8, 0, 0, 0, 1},
                                                             {8, 8, 8, 8, 32, 24, 8, 0, 0, 0, 2}};
    EXPECT_EQ(context.scoreFormats(&twins[0][0], 3, 0, false), 1);
}

// A context that takes screen targets draws through the offscreen target and gives the
// drawable the depth-and-stencil surface's format; one that does not draws into the
// drawable with the level's format. Neither a missing format nor a missing record
// table configures anything.
TEST_F(DisplayContextFixture, TheChoiceDrawsThroughTheOffscreenTargetOnlyWhenTheContextTakesTargets) {
    struct Case {
        bool takesTargets;
        bool offscreen;
        int32_t format;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, true, -1}}) {
        SCOPED_TRACE(c.takesTargets ? "takes targets" : "no targets");
        TestDisplayContext display(&view, 320, 240);
        display.contextCanAttachTargets = c.takesTargets;
        // The fake's formats have no four-sample one for the stencil pass.
        EXPECT_EQ(display.selectConfig(true, false), !c.takesTargets);
        EXPECT_EQ(display.usesOffscreenTarget, false);
        // After the failed choice no format is left selected, which -1 records.
        EXPECT_EQ(display.fakeContext()->pixelFormatIndex, c.format);
        if (c.takesTargets) {
            EXPECT_EQ(display.getOffscreenTarget(), nullptr) << "nothing is made for a failed choice";
        }
    }

    // Over the stage view's table a context that takes targets finds its stencil format.
    struct StageFormats final : FakeGLContext {
        using FakeGLContext::FakeGLContext;
        // Replaces the fake's format table with the stage view's and leaves the rest of the
        // context on the fake driver.
        const uint32_t* pixelFormats(uint32_t surface, uint32_t* count) override {
            return table.pixelFormats(surface, count);
        }
        IOSGLContext table{nullptr, nullptr};
    };
    // The fixture's own context was made earlier and keeps the plain fake formats, so a new
    // display context is needed to see this table.
    view.makeContext = [this] { return new StageFormats(&view.owner, FakeGLDriver::current); };
    TestDisplayContext display(&view, 320, 240);
    display.contextCanAttachTargets = true;
    ASSERT_TRUE(display.selectConfig(true, false));
    EXPECT_TRUE(display.usesOffscreenTarget);
    ASSERT_NE(display.getOffscreenTarget(), nullptr);
    EXPECT_EQ(display.fakeContext()->pixelFormatSurface, 0) << "the windowed surface";
    // The same record the scoring test finds for the stencil pass at this colour depth: the
    // drawable takes the format meant for the depth-and-stencil surface.
    EXPECT_EQ(display.fakeContext()->pixelFormatIndex, 25);
    EXPECT_EQ(display.getOffscreenTarget()->quality, 0);
    EXPECT_EQ(display.aaLevel, 0u);
}

// The level follows the rasterizer's antialiasing scale up to the context's highest
// quality; the same level again changes nothing, a new one applied releases every GL
// object and configures the drawable afresh.
TEST_F(DisplayContextFixture, TheAntialiasLevelFollowsTheRasterizersScale) {
    struct Case {
        uint32_t scale;
        int32_t highest;
        uint32_t level;
    };
    // The expected level is one less than the scale, not below 0 and not above the highest
    // quality: scale 4 with a highest of 2 gives 2, and with a highest of 1 gives 1.
    for (const Case& c : {Case{0, 2, 0}, Case{1, 2, 0}, Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 2, 2},
                          Case{4, 1, 1}, Case{2, 0, 0}}) {
        SCOPED_TRACE(c.scale);
        TestDisplayContext display(&view, 320, 240);
        display.glContext->maxAntialiasQuality = c.highest;
        // With false as the second argument the level is recorded as requested; the second half of
        // the test passes true to have it applied.
        EXPECT_TRUE(display.setAntialiasLevel(c.scale, false));
        EXPECT_EQ(display.aaLevelRequested, c.level);
    }

    view.aaScale = 2;
    ASSERT_TRUE(context.initGL());
    EXPECT_EQ(context.aaLevelRequested, 1u) << "initialisation takes the view's scale";
    // Initialisation may already have destroyed surfaces, so the later counts are compared with
    // this number and not with zero.
    const int destroyed = context.fakeContext()->surfacesDestroyed;
    // A marker: if the format were chosen again the index would change from -1, which is how the
    // last line proves that a new choice was made.
    context.fakeContext()->pixelFormatIndex = -1;
    // Scale 2 is level 1, which is already in force, so the call succeeds without releasing
    // anything.
    EXPECT_TRUE(context.setAntialiasLevel(2, true));
    EXPECT_EQ(context.fakeContext()->surfacesDestroyed, destroyed) << "the same level";
    EXPECT_TRUE(context.setAntialiasLevel(1, true));
    EXPECT_EQ(context.aaLevelRequested, 0u);
    EXPECT_EQ(context.fakeContext()->surfacesDestroyed, destroyed + 1) << "released before applying";
    EXPECT_EQ(context.surfaceIndex, 0) << "the formats are chosen again after the release";
    EXPECT_EQ(context.fakeContext()->pixelFormatIndex, 1);
}

namespace {

// The plane surface of a Stage3D on this display: the display's own GL lock.
class LockSharingSurface : public render::Stage3DSurface {
public:
    // The lock stays the display context's property; the surface keeps the pointer and has to be
    // gone before that context.
    explicit LockSharingSurface(DisplayGPULock* lock) : lock(lock) {}
    bool isValid() override { return true; }
    void release() override {}
    bool ensureReady() override { return true; }
    // Making current does no GL work here, so what the scopes in the test share with the renderer
    // is the lock and its record of the last holder.
    bool makeCurrent(bool) override { return true; }
    void done() override {}
    uint32_t textureTarget() override { return GL_TEXTURE_2D; }
    bool needsPowerOfTwo() override { return false; }
    bool hasExtension(const char*) override { return false; }
    uint32_t glMajorVersion() override { return 3; }
    DisplayGPULock* gpuLock() override { return lock; }
    DisplayGPULock* lock;
};

}  // namespace

// A Context3D draw on another thread and the renderer's frames take turns on the one
// lock; the frame after a Context3D draw resets the GL state the draw may have changed.
TEST_F(DisplayContextFixture, AContext3DDrawAndTheRenderersFrameTakeTurnsOnOneLock) {
    ASSERT_TRUE(context.initGL());
    LockSharingSurface surface(context.gpuLock);
    // Its address alone serves, as the holder that identifies the Context3D work; the value is not
    // read.
    int context3D = 0;
    auto draw = [&] {
        stage3d::GPUContextScope scope(&surface, GpuLockOperation::Context3DCommand, &context3D,
                                       GpuLockOperation::Context3DWork, &context3D);
        // Tells whether someone else held the lock since this holder last did. It is read before
        // the scope ends and gives the lock back.
        return scope.changed;
    };
    auto resets = [&] { return driver.countOf("glUseProgram"); };
    // Two presents in a row bring the renderer to the point where a further one would not reset,
    // so any later reset comes from the draw.
    context.present(0);
    context.present(0);
    const size_t settled = resets();
    EXPECT_TRUE(draw()) << "the renderer used GL last";
    context.present(0);
    EXPECT_EQ(resets(), settled + 1) << "the frame after the draw resets";

    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto occupy = [&] {
        // fetch_add returns the count before the addition. Anything but 0 means the other thread
        // is between its own addition and subtraction, so both were inside at once.
        if (inside.fetch_add(1) != 0) overlapped = true;
        inside.fetch_sub(1);
    };
    // Installed before the thread starts and removed after it is joined. It refers to local
    // variables of this test, so it has to be cleared before they go.
    context.duringFrame = occupy;
    std::atomic<bool> stop{false};
    std::thread stage3D([&] {
        while (!stop) {
            // The scope is taken anew on each round, which gives the renderer a chance to get the
            // lock in between.
            stage3d::GPUContextScope scope(&surface, GpuLockOperation::Context3DCommand, &context3D,
                                           GpuLockOperation::Context3DWork, &context3D);
            occupy();
        }
    });
    for (int frame = 0; frame < 500; ++frame) context.present(0);
    // The thread is stopped and joined before the result is read, so no scope is still open when
    // the hold count is checked.
    stop = true;
    stage3D.join();
    context.duringFrame = nullptr;
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(context.gpuLock->holdCount(), 0u);
}
