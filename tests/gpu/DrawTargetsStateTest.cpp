// The drawing context's bookkeeping of targets, clears, clips and stencil levels over
// the recording driver: which clears reach GL and when, what a pop keeps, the stencil
// bits of nested levels and of a fill inside a clip, the depth of successive
// single-coverage objects, and the antialiasing level of a coordinate scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/TestDisplayContext.h"

using namespace render;

namespace {

// Returns copies in the order the calls were made, so the result outlives a later clearLog and its
// last entry is the newest setting.
std::vector<gputest::GLCall> drawStateCalls(const gputest::FakeGLDriver& driver, const std::string& name) {
    std::vector<gputest::GLCall> out;
    for (const gputest::GLCall& call : driver.calls)
        if (call.name == name) out.push_back(call);
    return out;
}

// Colour, depth and stencil in use, as a draw would leave them.
void drawStateUseEveryBuffer(RenderTargetState& target) {
    // Replaces the whole mask instead of adding to it, which lets a test ask for clears without
    // drawing first.
    target.buffersInUse = kEveryBufferBit;
}

}  // namespace

TEST(DrawTargetsState, AColourClearAskedTwiceRunsOnceWithTheSecondColour) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    // Drops the calls made while the world was set up, so the counts below belong to the requests
    // alone.
    world.driver.clearLog();
    context.requestColorClear(nullptr, 0xFFFF0000);
    context.requestColorClear(nullptr, 0xFF0000FF);
    EXPECT_EQ(world.driver.countOf("glClear"), 0u) << "requests only record";
    context.flushClears();
    const auto clears = drawStateCalls(world.driver, "glClear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[0], double(GL_COLOR_BUFFER_BIT));
    const auto colors = drawStateCalls(world.driver, "glClearColor");
    ASSERT_EQ(colors.size(), 1u);
    // 0xFF0000FF splits into red 0, green 0, blue 1 and alpha 1, in the order GL takes them. The
    // first request's red never reaches GL.
    EXPECT_EQ(colors[0].args, (std::vector<double>{0, 0, 1, 1}));
    context.flushClears();
    EXPECT_EQ(world.driver.countOf("glClear"), 1u) << "a cleared buffer is not cleared again";
}

// Clears waiting for the same rectangle can share one glClear with their bits joined. A different
// rectangle needs a scissor of its own and so a second call.
TEST(DrawTargetsState, DepthAndStencilClearsJoinTheColourClearOfTheSameRectangle) {
    struct Case {
        const char* name;
        bool stencilInOtherRect;
        std::vector<double> clears;
    };
    const Case cases[] = {
        {"one rectangle", false, {double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}},
        {"stencil in its own rectangle",
         true,
         {double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), double(GL_STENCIL_BUFFER_BIT)}},
    };
    for (const Case& c : cases) {
        gputest::FakeDrawWorld world;
        GLDrawContext& context = world.context;
        drawStateUseEveryBuffer(world.target);
        // A colour request first runs what waits: it goes first.
        context.requestColorClear(nullptr, 0);
        context.requestDepthClear(false);
        // Pushed between the depth and stencil requests, so the stencil clear is recorded for the
        // 2 x 2 corner while colour and depth keep the whole target.
        if (c.stencilInOtherRect) context.pushClipRect(Zunder::SRECT{0, 2, 0, 2});
        context.requestStencilClear(0xFF);
        // Emptied after the requests, so the masks collected below come from flushClears only.
        world.driver.clearLog();
        context.flushClears();
        if (c.stencilInOtherRect) context.popClipRect();
        std::vector<double> masks;
        for (const gputest::GLCall& call : drawStateCalls(world.driver, "glClear"))
            masks.push_back(call.args[0]);
        EXPECT_EQ(masks, c.clears) << c.name;
        // 0.999 is the starting value; with steps of 0.001 the next single-coverage object gets
        // 0.998.
        EXPECT_FLOAT_EQ(world.target.depth, 0.999f)
            << c.name << ": the depth clear restarts the objects' depth";
    }
}

TEST(DrawTargetsState, RequestsForBuffersAlreadyClearedAreDropped) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    drawStateUseEveryBuffer(world.target);
    context.requestDepthClear(false);
    context.flushClears();
    // Running the clear marks depth as defined, and that is what makes the next request
    // unnecessary.
    EXPECT_EQ(world.target.undefinedBuffers & kDepthBufferBit, 0u);
    world.driver.clearLog();
    context.requestDepthClear(true);
    context.flushClears();
    EXPECT_EQ(world.driver.countOf("glClear"), 0u) << "depth is defined: the request is dropped";

    // A stencil request waiting keeps its mask.
    context.requestStencilClear(0x0F);
    context.requestStencilClear(0xFF);
    // The second request neither replaces the waiting mask nor adds to it: 0x0F stays, not 0xFF.
    EXPECT_EQ(world.target.stencilClearMask, 0x0Fu);
}

TEST(DrawTargetsState, PoppingATargetRunsItsColourClearAndDropsTheOthers) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    gputest::FixedRenderTarget inner(2, 2);
    ASSERT_TRUE(context.pushTarget(&inner));
    EXPECT_EQ(context.topTarget(), &inner);
    // Marks the inner target's buffers as used, so that there is something for the clear requests
    // to do.
    drawStateUseEveryBuffer(inner);
    context.requestDepthClear(false);
    context.requestStencilClear(0xFF);
    context.requestColorClear(nullptr, 0xFF00FF00);
    // Emptied after the last request, so only what popTarget itself sends is counted.
    world.driver.clearLog();
    context.popTarget();
    const auto clears = drawStateCalls(world.driver, "glClear");
    // The colour clear has to run before the target leaves the stack, since the colours may still
    // be read afterwards and a recorded clear has not touched them yet.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[0], double(GL_COLOR_BUFFER_BIT));
    EXPECT_EQ(context.topTarget(), &world.target);
}

// Level n takes the bit 64 >> (n - 1), down to 1 for the seventh. Deeper levels get no bit: they
// are counted for the matching pops but do not limit drawing further.
TEST(DrawTargetsState, NestedClipLevelsTakeOneStencilBitEachUpToTheSeventh) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    const Zunder::SRECT whole{0, 4, 0, 4};
    const uint32_t expected[9] = {64, 32, 16, 8, 4, 2, 1, 0, 0};
    // The bits tested add up as levels nest: 64, 96, 112 and so on to 127 at the seventh, then
    // unchanged for the eighth and ninth.
    uint32_t tested = 0;
    for (uint32_t level = 0; level < 9; ++level) {
        context.beginClipMask(whole);
        EXPECT_EQ(world.target.levelBit, expected[level]) << "level " << level + 1;
        // While a mask is being drawn only its own bit may be written, which keeps the outer
        // levels intact.
        EXPECT_EQ(world.target.stencilWriteBits, expected[level]);
        context.endClipMask();
        tested |= expected[level];
        EXPECT_EQ(world.target.stencilTestBits, tested) << "level " << level + 1;
    }
    EXPECT_EQ(context.clipDepth, 9u);
    for (uint32_t level = 9; level > 0; --level) {
        context.popClip();
        // Popping level 9 or 8 takes away 0, so the test bits stay at 127 until level 7 goes and
        // leaves 126.
        tested &= ~expected[level - 1];
        EXPECT_EQ(world.target.stencilTestBits, tested) << "after popping level " << level;
    }
    EXPECT_EQ(context.clipDepth, 0u);
    EXPECT_EQ(context.clipBit, 0u);
    EXPECT_EQ(world.target.buffersInUse & kStencilBufferBit, 0u) << "no level left: stencil not in use";
    // Each level also limits the scissor to its rectangle, and the pops must remove those entries
    // too.
    EXPECT_TRUE(world.target.scissorStack.empty());
}

// Unbalanced calls must leave the counters as they are, or later pops would remove the wrong
// level.
TEST(DrawTargetsState, ClipMaskCallsOutOfTurnDoNothing) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    const Zunder::SRECT whole{0, 4, 0, 4};
    // No mask has been begun, so there is no level to start testing.
    context.endClipMask();
    EXPECT_EQ(world.target.stencilTestBits, 0u);
    context.beginClipMask(whole);
    context.beginClipMask(whole);
    EXPECT_EQ(context.clipDepth, 1u) << "a second mask while one is drawn is ignored";
    EXPECT_EQ(world.target.clipLevels, 1u);
    context.endClipMask();
    context.popClip();
    // One pop more than there are levels: the depth stays at 0 instead of going below it.
    context.popClip();
    EXPECT_EQ(context.clipDepth, 0u);

    // Suspended: the depth and flags follow, no level or clear is asked for.
    world.target.clearRequests = 0;
    // While suspended, begin, end and pop must still pair up, which is why the depth counts to 1
    // and back although the target gets no level.
    context.suspended = 1;
    context.beginClipMask(whole);
    EXPECT_EQ(context.clipDepth, 1u);
    EXPECT_TRUE(context.writingClipMask);
    EXPECT_EQ(world.target.clipLevels, 0u);
    EXPECT_EQ(world.target.clearRequests & kStencilBufferBit, 0u);
    context.endClipMask();
    context.popClip();
    EXPECT_EQ(context.clipDepth, 0u);
}

// The clip holds bit 64, so the fill counts in 255 - 64 = 191. The steps run in order on one
// context, each building on the state left by the one before.
TEST(DrawTargetsState, AStencilFillInsideAClipCountsInTheOtherBitsAndCoversThroughThemAll) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    context.beginClipMask(Zunder::SRECT{0, 4, 0, 4});
    context.endClipMask();
    struct Step {
        const char* name;
        void (*run)(GLDrawContext&);
        // The last glStencilFunc and glStencilMask expected in the step. Zeroing and counting pass
        // where bit 64 is set, so nothing outside the clip is counted.
        uint32_t func;
        uint32_t reference;
        uint32_t testMask;
        uint32_t writeMask;
    };
    const Step steps[] = {
        {"zero", [](GLDrawContext& c) { c.beginStencilFill(false); }, GL_EQUAL, 64, 64, 191},
        {"accumulate", [](GLDrawContext& c) { c.accumulateStencilFill(); }, GL_EQUAL, 64, 64, 191},
        {"cover", [](GLDrawContext& c) { c.coverStencilFill(); }, GL_LESS, 64, 255, 0},
        {"end", [](GLDrawContext& c) { c.endStencilFill(); }, GL_EQUAL, 64, 64, 0},
    };
    // Covering uses GL_LESS, which passes when the reference is below the stored value. Inside the
    // clip a count of 0 stores 64 and fails, while a count of 1 stores 65 and passes. The write
    // mask is 0 there, so covering does not change the counts.
    for (const Step& step : steps) {
        world.driver.clearLog();
        step.run(context);
        const auto funcs = drawStateCalls(world.driver, "glStencilFunc");
        const auto masks = drawStateCalls(world.driver, "glStencilMask");
        ASSERT_FALSE(funcs.empty()) << step.name;
        // The last call is compared because a step may set the state more than once, and the final
        // setting is what a draw would use.
        EXPECT_EQ(funcs.back().args,
                  (std::vector<double>{double(step.func), double(step.reference), double(step.testMask)}))
            << step.name;
        ASSERT_FALSE(masks.empty()) << step.name;
        EXPECT_EQ(masks.back().args[0], double(step.writeMask)) << step.name;
    }
    // The operations of each mode.
    world.driver.clearLog();
    context.beginStencilFill(false);
    context.accumulateStencilFill();
    const auto separate = drawStateCalls(world.driver, "glStencilOpSeparate");
    ASSERT_EQ(separate.size(), 2u);
    // Front faces add and back faces subtract, so opposite windings cancel. Wrapping matters: a
    // lone back face takes the count from 0 round to a value that is still not zero, where
    // clamping would leave 0.
    EXPECT_EQ(separate[0].args, (std::vector<double>{GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP}));
    EXPECT_EQ(separate[1].args, (std::vector<double>{GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP}));
    context.endStencilFill();
    world.driver.clearLog();
    context.beginStencilFill(true);
    context.accumulateStencilFill();
    const auto ops = drawStateCalls(world.driver, "glStencilOp");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].args, (std::vector<double>{GL_KEEP, GL_KEEP, GL_ZERO}));
    // Even-odd flips the bits at each covering, so two coverings bring them back to zero whatever
    // their winding. The first operation, zero, belongs to beginStencilFill.
    EXPECT_EQ(ops[1].args, (std::vector<double>{GL_KEEP, GL_KEEP, GL_INVERT}));
    context.endStencilFill();
    context.popClip();
    world.driver.clearLog();
    // Applied explicitly, so the state after the pop reaches GL without a draw. With no level left
    // the stencil test must be turned off.
    context.applyDepthStencilState(&world.target);
    EXPECT_EQ(drawStateCalls(world.driver, "glDisable").back().args[0], double(GL_STENCIL_TEST));
}

// The depth starts at 0.999 and drops by 0.001 per object, which keeps neighbouring objects apart
// without a clear between them.
TEST(DrawTargetsState, EachSingleCoverageObjectTakesTheNextDepthAndTheDepthWraps) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    world.driver.clearLog();
    context.beginSingleCoverage();
    EXPECT_NEAR(world.target.depth, 0.998f, 1e-6);
    EXPECT_NE(world.target.buffersInUse & kDepthBufferBit, 0u);
    const auto funcs = drawStateCalls(world.driver, "glDepthFunc");
    ASSERT_FALSE(funcs.empty());
    // Not-equal is what limits each pixel to one blend: the first draw stores the object's depth
    // and any further draw at that depth fails.
    EXPECT_EQ(funcs.back().args[0], double(GL_NOTEQUAL));
    world.driver.clearLog();
    context.endSingleCoverage();
    const auto masks = drawStateCalls(world.driver, "glDepthMask");
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].args[0], 0.0) << "the object over, depth is neither written nor tested";

    int objects = 1;
    float previous = world.target.depth;
    while (objects < 5000) {
        world.driver.clearLog();
        context.beginSingleCoverage();
        context.endSingleCoverage();
        ++objects;
        // The depth falls with each object, so a rise can only be the wrap. The loop leaves with
        // the log still holding that object's calls.
        if (world.target.depth > previous) break;
        ASSERT_NEAR(previous - world.target.depth, 0.001f, 1e-4) << "object " << objects;
        // Until the wrap no object may clear depth, since the stepping alone keeps them distinct.
        EXPECT_TRUE(drawStateCalls(world.driver, "glClear").empty()) << "object " << objects;
        previous = world.target.depth;
    }
    // Object n sits at 0.999 - n * 0.001, which reaches -1 at n = 1999. The tolerance of 2 allows
    // for rounding that builds up over the many float steps.
    EXPECT_NEAR(objects, 1999, 2) << "the object that would reach -1 wraps";
    // Pixels of the objects before may hold any depth handed out: the wrap clears the
    // whole target's depth, and the object takes a depth other than the cleared one.
    const auto clears = drawStateCalls(world.driver, "glClear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(uint32_t(clears[0].args[0]), uint32_t(GL_DEPTH_BUFFER_BIT));
    const auto clearDepths = drawStateCalls(world.driver, "glClearDepthf");
    ASSERT_EQ(clearDepths.size(), 1u);
    // GL stores depths from 0 to 1, so the object's 0.999 becomes (0.999 + 1) / 2 = 0.9995. If the
    // buffer were cleared to that value, the not-equal test would reject the whole object.
    EXPECT_NE(float(clearDepths[0].args[0]), (world.target.depth + 1.0f) * 0.5f);
    // The wrapping object takes 0.999 itself, not the 0.998 given to the very first object.
    EXPECT_NEAR(world.target.depth, 0.999f, 1e-6);
}

TEST(DrawTargetsState, AFrameRectangleCoveringTheTargetNeedsNoScissor) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    // Removes the target the world starts with, so the frame is the only entry and the stack is
    // empty again after endRender.
    context.popTarget();
    // A minimal surface that hands out the world's own target, so the driver log and the target's
    // fields describe the same frame.
    struct TargetsStateSurface final : DrawSurface {
        RenderTargetState* targetState() override { return state; }
        RenderTargetState* state = nullptr;
    } surface;
    surface.state = &world.target;
    struct Case {
        const char* name;
        Zunder::SRECT rect;
        size_t scissors;
    };
    const Case cases[] = {{"whole target", {0, 4, 0, 4}, 0}, {"part of it", {0, 2, 0, 1}, 1}};
    for (const Case& c : cases) {
        world.driver.clearLog();
        ASSERT_TRUE(context.beginRenderCleared(&surface, &c.rect, 1, 0xFF000000)) << c.name;
        EXPECT_EQ(world.driver.countOf("glScissor"), c.scissors) << c.name;
        // GL measures y from the bottom. The rectangle {0, 2, 0, 1} becomes x 0, y 4 - 1 = 3,
        // width 2, height 1.
        if (c.scissors) {
            // Rows up: the top row of a 4-row target is row 3.
            EXPECT_EQ(drawStateCalls(world.driver, "glScissor")[0].args, (std::vector<double>{0, 3, 2, 1}))
                << c.name;
        }
        // Beginning the frame only records the colour clear, which goes to GL when endRender pops
        // the target.
        EXPECT_EQ(world.target.clearRequests & kColorBufferBit, kColorBufferBit) << c.name;
        context.endRender(&surface);
        EXPECT_EQ(world.driver.countOf("glClear"), 1u) << c.name << ": the colour clear ran at the pop";
        EXPECT_EQ(context.topTarget(), nullptr);
    }
}

// The mip bias is the base 2 logarithm rounded down: 3 gives 1, 7 gives 2 and 8 gives 3. The
// antialiasing level is already 2 at scale 3 and goes no higher than the context's maximum.
TEST(DrawTargetsState, TheCoordinateScaleSetsTheAntialiasingLevelAndMipBias) {
    struct Case {
        uint32_t scale;
        uint32_t aaLevel;
        uint32_t mipBias;
    };
    const Case cases[] = {{1, 0, 0}, {2, 1, 1}, {3, 2, 1}, {4, 2, 2}, {7, 2, 2}, {8, 2, 3}, {16, 2, 4}};
    for (const Case& c : cases) {
        gputest::FakeDrawWorld world;
        world.glContext.maxAntialiasQuality = 2;
        EXPECT_TRUE(world.context.setCoordinateScale(c.scale));
        EXPECT_EQ(world.context.aaLevel, c.aaLevel) << c.scale;
        EXPECT_EQ(world.context.mipBias, c.mipBias) << c.scale;
        EXPECT_EQ(world.context.coordinateScale, c.scale);
        world.glContext.maxAntialiasQuality = 1;
        // The same scale is set again on purpose: the level must be worked out anew from the
        // lowered maximum, not skipped because the scale has not changed.
        world.context.setCoordinateScale(c.scale);
        EXPECT_EQ(world.context.aaLevel, std::min(c.aaLevel, 1u)) << c.scale << " limited by the context";
    }
}

namespace {

// A surface that is the display frame itself.
class DrawStateFrameSurface final : public RenderTargetState, public DrawSurface {
public:
    int32_t width() const override { return 8; }
    int32_t height() const override { return 8; }
    // Answering true is what makes beginRenderCleared consider clearing the whole drawable at
    // once.
    bool drawsToDisplayFrame() const override { return true; }
    RenderTargetState* targetState() override { return this; }
};

}  // namespace

TEST(DrawTargetsState, AClearedFrameOfTheDisplayFrameClearsTheWholeDrawableAtOnce) {
    struct Case {
        const char* name;
        uint8_t option;
        std::vector<double> clearsAtBegin;
    };
    const Case cases[] = {
        {"the platform clears the drawable",
         1,
         {double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}},
        {"otherwise the clear waits", 0, {}},
    };
    for (const Case& c : cases) {
        gputest::FakeGLDriver driver;
        gputest::TestDisplayView view;
        gputest::TestGLES2Display display(&view, 8, 8);
        ASSERT_TRUE(display.getGLContext()) << c.name;
        // Must be set before the frame begins, since that is when the choice between clearing now
        // and waiting is made.
        display.getGLContext()->rendererOption8 = c.option;
        GLDrawContext context(display.getGLContext(), &display);
        context.initialize();
        DrawStateFrameSurface surface;
        // Only a quarter of the 8 x 8 surface is dirty, so a clear limited to the rectangle could
        // be told from one of the whole drawable by its scissor.
        const Zunder::SRECT part{0, 4, 0, 4};
        driver.clearLog();
        ASSERT_TRUE(context.beginRenderCleared(&surface, &part, 1, 0xFF336699)) << c.name;
        EXPECT_EQ(display.gpuLock->holdCount(), 1u) << c.name;
        std::vector<double> clears;
        for (const gputest::GLCall& call : drawStateCalls(driver, "glClear")) clears.push_back(call.args[0]);
        EXPECT_EQ(clears, c.clearsAtBegin) << c.name;
        if (c.option) {
            // 0xFF336699 gives 51 / 255 = 0.2, 102 / 255 = 0.4, 153 / 255 = 0.6 and alpha 1. The
            // division is done in float before widening, because the values are compared exactly.
            EXPECT_EQ(
                drawStateCalls(driver, "glClearColor")[0].args,
                (std::vector<double>{double(0x33 / 255.0f), double(0x66 / 255.0f), double(0x99 / 255.0f), 1}))
                << c.name;
            EXPECT_EQ(drawStateCalls(driver, "glClearStencil")[0].args[0], 255.0) << c.name;
            EXPECT_EQ(driver.countOf("glScissor"), 0u) << c.name << ": the whole drawable, not the rectangle";
        }
        context.endRender(&surface);
        EXPECT_EQ(display.gpuLock->holdCount(), 0u) << c.name;
        // One clear in total either way: made at the beginning with the option on, or when the
        // frame ends with it off. A second one at the end would wipe out what the frame had drawn.
        EXPECT_EQ(driver.countOf("glClear"), 1u) << c.name;
    }
}
