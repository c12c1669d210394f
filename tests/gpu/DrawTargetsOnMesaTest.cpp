// The drawing context's frames, layers, clip masks and stencil-and-cover fills drawn on
// Mesa and read back: a frame's clears and dirty rectangles, a clip mask limiting a
// fill and nested clips, even-odd and non-zero fills of overlapping rectangles, layers
// nested two deep, and the GL state left after each pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/tess/FillStyle.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tests/gpu/TestDisplayContext.h"

using namespace render;

namespace {

// Colours are packed as alpha, red, green and blue from the highest byte down, so 0xFFFF0000 is
// opaque red. Rectangles in these tests are written xmin, xmax, ymin, ymax: {0, 12, 0, 16} is the
// left 12 columns over all 16 rows.
constexpr int32_t kDrawTargetsSize = 16;
constexpr uint32_t kDrawTargetsWhite = 0xFFFFFFFF;
constexpr uint32_t kDrawTargetsRed = 0xFFFF0000;
constexpr uint32_t kDrawTargetsGreen = 0xFF00FF00;
constexpr uint32_t kDrawTargetsBlue = 0xFF0000FF;

// A drawing context of a display context over Mesa, and a 16 x 16 offscreen surface
// with depth and stencil to draw frames into.
struct DrawTargetsWorld : gputest::MesaLayerWorld {
    // A null override leaves the ES version alone. The stencil fill test also passes "2.0" to run
    // the same drawing at that version.
    explicit DrawTargetsWorld(const char* versionOverride = nullptr)
        : MesaLayerWorld(kDrawTargetsSize, kDrawTargetsSize, versionOverride) {}

    // Begins a frame whose only dirty rectangle is the whole surface, so no frame clip narrows
    // later fills. On success the caller must finish with endRender on the same screen, which also
    // gives back the GPU lock.
    bool beginCleared(uint32_t argb) {
        const Zunder::SRECT whole{0, kDrawTargetsSize, 0, kDrawTargetsSize};
        return context->beginRenderCleared(screen.get(), &whole, 1, argb);
    }
    // A fill of the whole rectangle in that colour through the current state.
    bool fill(const Zunder::SRECT& rect, uint32_t argb) { return context->fillRect(rect, argb); }
    // Asks GL itself rather than the context's own bookkeeping, so a mismatch between the two
    // shows up. The world's GL context must be current.
    bool isEnabled(GLenum capability) {
        return gputest::mesaEntry<PFNGLISENABLEDPROC>("glIsEnabled")(capability) == GL_TRUE;
    }
};

// One colour per rectangle, the first rectangle holding a pixel wins; `outside`
// everywhere else.
struct DrawTargetsRegion {
    // The minimum edges are inside and the maximum edges outside: {2, 6, 1, 4} holds columns 2 to
    // 5 and rows 1 to 3.
    Zunder::SRECT rect;
    uint32_t argb;
};

// The ASSERT macros return from this function only. The calling test goes on after a mismatch, but
// it is already marked as failed, and only the first wrong pixel is reported.
void drawTargetsExpect(const std::vector<uint32_t>& pixels, const std::vector<DrawTargetsRegion>& regions,
                       uint32_t outside, const std::string& what) {
    ASSERT_EQ(pixels.size(), size_t(kDrawTargetsSize) * kDrawTargetsSize) << what;
    for (int32_t y = 0; y < kDrawTargetsSize; ++y)
        for (int32_t x = 0; x < kDrawTargetsSize; ++x) {
            uint32_t expected = outside;
            // The order of the regions matters, so smaller areas drawn on top are listed first.
            // With {2, 4, 2, 4} red ahead of {0, 4, 0, 4} green, pixel 3, 3 expects red and pixel
            // 1, 1 expects green.
            for (const DrawTargetsRegion& region : regions)
                if (x >= region.rect.xmin && x < region.rect.xmax && y >= region.rect.ymin &&
                    y < region.rect.ymax) {
                    expected = region.argb;
                    break;
                }
            // Pixels lie row after row with the top row first, so column 8 of row 3 is entry 3 *
            // 16 + 8 = 56.
            ASSERT_EQ(pixels[size_t(y * kDrawTargetsSize + x)], expected)
                << what << " at " << x << ", " << y << std::hex;
        }
}

// Mask shapes are drawn through the mask fill; the rectangle in pixels.
void drawTargetsMaskRect(GLDrawContext& context, const Zunder::SRECT& rect) {
    DrawState state;
    // The colour must not reach the surface. In the nested clip test the second mask covers pixel
    // 12, 12, which still reads white afterwards although this fill is red.
    SolidFillStyle anything;
    anything.setColor(kDrawTargetsRed);
    ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &anything, nullptr, 0, nullptr));
    // drawRect takes both minimum edges and then both maximum edges, unlike the field order of the
    // rectangle. It draws with the fill set up just before.
    ASSERT_TRUE(context.drawRect(float(rect.xmin), float(rect.ymin), float(rect.xmax), float(rect.ymax)));
}

// Checks the GL state that would silently spoil the next pass: a test left on would reject its
// pixels, and a closed colour mask would stop its draws and colour clears from writing. The EXPECT
// macros report all the leftovers together.
void drawTargetsExpectPlainState(DrawTargetsWorld& world, const char* what) {
    EXPECT_FALSE(world.isEnabled(GL_STENCIL_TEST)) << what;
    EXPECT_FALSE(world.isEnabled(GL_DEPTH_TEST)) << what;
    // GL returns four values for the colour write mask, one per channel, so the array must have
    // room for four.
    GLboolean mask[4] = {};
    gputest::mesaEntry<PFNGLGETBOOLEANVPROC>("glGetBooleanv")(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]) << what;
}

}  // namespace

// The rectangle is away from the vertical middle, so a flipped image would fail: rows 1 to 3 drawn
// with rows up would read back as rows 12 to 14.
TEST(DrawTargetsOnMesa, AFrameClearsItsRectangleAndDrawsWithRowsDown) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    ASSERT_TRUE(world.beginCleared(kDrawTargetsBlue));
    EXPECT_TRUE(world.context->isInFrame());
    EXPECT_EQ(world.display->gpuLock->holdCount(), 1u) << "the frame holds the GPU lock";
    ASSERT_TRUE(world.fill(Zunder::SRECT{2, 6, 1, 4}, kDrawTargetsRed));
    world.context->endRender(world.screen.get());
    EXPECT_FALSE(world.context->isInFrame());
    // Ending the frame releases the one hold taken at its beginning; a hold left over would keep
    // the lock past the frame.
    EXPECT_EQ(world.display->gpuLock->holdCount(), 0u);
    drawTargetsExpect(world.read(), {{{2, 6, 1, 4}, kDrawTargetsRed}}, kDrawTargetsBlue, "one rectangle");
}

TEST(DrawTargetsOnMesa, AFrameOfEmptyRectanglesBeginsNothing) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    Zunder::SRECT rects[2];
    rects[0].setEmpty();
    rects[1].setEmpty();
    // Both rectangles are empty, so there is nothing to draw and the call returns false. The
    // caller then owes no endRender.
    EXPECT_FALSE(world.context->beginRenderCleared(world.screen.get(), rects, 2, kDrawTargetsRed));
    EXPECT_FALSE(world.context->beginRender(world.screen.get(), nullptr, false));
    // A refused frame must leave nothing behind, neither a hold on the lock nor a target on the
    // stack, because no endRender will follow to undo it.
    EXPECT_EQ(world.display->gpuLock->holdCount(), 0u);
    EXPECT_EQ(world.context->topTarget(), nullptr);
}

TEST(DrawTargetsOnMesa, TwoDirtyRectanglesAreClearedAndClipTheFrame) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    // A first frame paints everything blue, so that pixels untouched by the second frame can be
    // told from cleared ones.
    ASSERT_TRUE(world.beginCleared(kDrawTargetsBlue));
    world.context->endRender(world.screen.get());

    // The union (0..12 x 0..12) holds pixels of neither rectangle: those keep blue.
    const Zunder::SRECT dirty[2] = {{0, 4, 0, 4}, {8, 12, 6, 12}};
    // A single scissor around both rectangles would be too wide. Pixel 6, 6 lies in their union
    // but in neither of them, and must stay blue.
    ASSERT_TRUE(world.context->beginRenderCleared(world.screen.get(), dirty, 2, kDrawTargetsGreen));
    EXPECT_EQ(world.context->dirtyRectCount, 2);
    drawTargetsExpect(world.read(), {{dirty[0], kDrawTargetsGreen}, {dirty[1], kDrawTargetsGreen}},
                      kDrawTargetsBlue, "cleared by drawing the rectangles");
    ASSERT_TRUE(world.screen->bind(*world.context)) << "the read bound a framebuffer of its own";
    // This fill runs over both rectangles and the gap between them. Only columns and rows 2 to 3
    // of the first rectangle and the whole of the second may turn red.
    ASSERT_TRUE(world.fill(Zunder::SRECT{2, 16, 2, 16}, kDrawTargetsRed));
    world.context->endRender(world.screen.get());
    // The red corner comes before the first dirty rectangle because it lies within it and the
    // first match wins.
    drawTargetsExpect(
        world.read(),
        {{{2, 4, 2, 4}, kDrawTargetsRed}, {dirty[0], kDrawTargetsGreen}, {dirty[1], kDrawTargetsRed}},
        kDrawTargetsBlue, "the fill clipped to the rectangles");
    // The clip to the two rectangles belongs to the frame, so endRender has to take it down along
    // with any stencil test it used.
    drawTargetsExpectPlainState(world, "after the frame");
}

// Clip levels work as a stack: begin a mask, draw its shapes, end it, fill, then pop. Each fill
// covers more than the clip allows, so the pixels left alone show the limit.
TEST(DrawTargetsOnMesa, AClipMaskLimitsFillsUntilItIsPopped) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.context;
    const Zunder::SRECT whole{0, kDrawTargetsSize, 0, kDrawTargetsSize};
    ASSERT_TRUE(world.beginCleared(kDrawTargetsWhite));

    context.beginClipMask(whole);
    EXPECT_TRUE(context.writingClipMask);
    drawTargetsMaskRect(context, {2, 10, 2, 10});
    context.endClipMask();
    // The first level owns stencil bit 64. From here on a fill passes only where that bit is set.
    EXPECT_EQ(context.topTarget()->stencilTestBits, 64u);
    ASSERT_TRUE(world.fill(whole, kDrawTargetsRed));

    // A second level inside the first: only where both masks cover.
    context.beginClipMask(whole);
    drawTargetsMaskRect(context, {6, 14, 6, 14});
    context.endClipMask();
    // Two levels test 64 + 32 = 96, so a pixel needs both bits. That leaves columns and rows 6 to
    // 9, where the two masks overlap.
    EXPECT_EQ(context.topTarget()->stencilTestBits, 64u | 32u);
    ASSERT_TRUE(world.fill(whole, kDrawTargetsBlue));
    // Popping removes the inner level alone. The first mask must still be intact in the stencil
    // for the next fill.
    context.popClip();
    EXPECT_EQ(context.clipDepth, 1u);

    // Back in the first level alone.
    ASSERT_TRUE(world.fill(Zunder::SRECT{0, 4, 0, 4}, kDrawTargetsGreen));
    context.popClip();
    EXPECT_EQ(context.clipDepth, 0u);
    // This corner lies outside both masks, so it can be painted only if the last pop lifted the
    // clip completely.
    ASSERT_TRUE(world.fill(Zunder::SRECT{14, 16, 0, 2}, kDrawTargetsGreen));
    drawTargetsExpectPlainState(world, "after the clips");
    context.endRender(world.screen.get());

    // Pixel 12, 12 is in the second mask but not in the first, and so falls through to white. The
    // green and blue parts lie inside the red one and must come before it.
    drawTargetsExpect(world.read(),
                      {{{2, 4, 2, 4}, kDrawTargetsGreen},
                       {{6, 10, 6, 10}, kDrawTargetsBlue},
                       {{2, 10, 2, 10}, kDrawTargetsRed},
                       {{14, 16, 0, 2}, kDrawTargetsGreen}},
                      kDrawTargetsWhite, "nested clip masks");
}

// Each case makes the same passes in a fixed order: zero the counts, accumulate the shape, cover
// it with colour, then end. Same windings count 1 + 1 = 2 in the overlap and opposite ones 1 - 1 =
// 0, so non-zero fills only the first. Even-odd flips the overlap twice and leaves it empty with
// either winding.
TEST(DrawTargetsOnMesa, StencilAndCoverFillsFollowTheirRule) {
    // Two rectangles overlapping in 6..10 x 6..10, the second wound either way.
    struct Case {
        const char* name;
        bool evenOdd;
        bool secondReversed;
        bool overlapFilled;
        bool insideClip;
    };
    const Case cases[] = {
        {"even-odd", true, false, false, false},
        {"even-odd, opposite windings", true, true, false, false},
        {"non-zero", false, false, true, false},
        {"non-zero, opposite windings", false, true, false, false},
        {"non-zero inside a clip", false, false, true, true},
        {"even-odd inside a clip", true, false, false, true},
    };
    // A null version runs the cases at the default ES version, and "2.0" runs them again there.
    // The results must be the same.
    for (const char* version : {static_cast<const char*>(nullptr), "2.0"})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (version ? " at ES 2.0" : "");
            DrawTargetsWorld world(version);
            if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
            GLDrawContext& context = *world.context;
            const Zunder::SRECT whole{0, kDrawTargetsSize, 0, kDrawTargetsSize};
            ASSERT_TRUE(world.beginCleared(kDrawTargetsWhite)) << name;
            if (c.insideClip) {
                context.beginClipMask(whole);
                // The mask covers the left half, columns 0 to 7. It cuts through the first
                // rectangle and the overlap, so both clip and count decide pixels there.
                drawTargetsMaskRect(context, {0, 8, 0, 16});
                context.endClipMask();
            }

            SolidFillStyle red;
            red.setColor(kDrawTargetsRed);
            DrawState state;
            context.beginStencilFill(c.evenOdd);
            if (c.insideClip) {
                // 191 is 255 - 64: the fill counts in all the bits but the one the clip holds.
                // Writing bit 64 too would destroy the clip while counting.
                EXPECT_EQ(context.topTarget()->windingBits, 191u) << name;
            }
            ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &red, nullptr, 0, nullptr));
            // The first draw covers the whole surface to zero the counting bits, so counts left by
            // an earlier fill cannot leak into this one.
            ASSERT_TRUE(context.drawRect(0, 0, 16, 16)) << name;
            context.accumulateStencilFill();
            // Eight corners as x, y pairs: 0 to 3 are the square from 2, 2 to 10, 10, and 4 to 7
            // the one from 6, 6 to 14, 14.
            const float positions[16] = {2, 2, 10, 2, 10, 10, 2, 10, 6, 6, 14, 6, 14, 14, 6, 14};
            const uint16_t forward[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
            // The second square's triangles have their last two corners swapped, 4, 5, 6 becoming
            // 4, 6, 5. The area is the same but the winding is turned round.
            const uint16_t reversed[12] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
            ASSERT_TRUE(context.drawIndexed(positions, nullptr, c.secondReversed ? reversed : forward, 12));
            // After this the colour draw passes only where the count is not zero, so a plain
            // rectangle over the whole surface takes the shape of the accumulated fill.
            context.coverStencilFill();
            ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &red, nullptr, 0, nullptr));
            ASSERT_TRUE(context.drawRect(0, 0, 16, 16));
            // The fill ends before the clip is popped, since its counting bits were chosen around
            // the clip's bit.
            context.endStencilFill();
            if (c.insideClip) context.popClip();
            drawTargetsExpectPlainState(world, name.c_str());
            context.endRender(world.screen.get());

            std::vector<DrawTargetsRegion> regions;
            // The area outside the clip goes first, as it overrules the shapes. The overlap
            // follows, because it lies inside both squares.
            if (c.insideClip) regions.push_back({{8, 16, 0, 16}, kDrawTargetsWhite});
            regions.push_back({{6, 10, 6, 10}, c.overlapFilled ? kDrawTargetsRed : kDrawTargetsWhite});
            regions.push_back({{2, 10, 2, 10}, kDrawTargetsRed});
            regions.push_back({{6, 14, 6, 14}, kDrawTargetsRed});
            drawTargetsExpect(world.read(), regions, kDrawTargetsWhite, name);
        }
}

// A quarter turn maps an upright rectangle to another upright one, which a scissor can describe.
// At 45 degrees the edges slant, and a stencil level is needed.
TEST(DrawTargetsOnMesa, ARotatedRectangleClipsThroughTheStencilAndAQuarterTurnThroughTheScissor) {
    struct Case {
        const char* name;
        float degrees;
        bool stencilLevel;
    };
    const Case cases[] = {{"quarter turn", 90.0f, false}, {"eighth turn", 45.0f, true}};
    for (const Case& c : cases) {
        DrawTargetsWorld world;
        if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
        GLDrawContext& context = *world.context;
        ASSERT_TRUE(world.beginCleared(kDrawTargetsWhite)) << c.name;
        // A square of side 8 about the origin, turned and moved to the centre.
        Zunder::MATRIX matrix;
        if (c.degrees == 90.0f)
            matrix._fixed = Zunder::MATRIX::FixedLinear{0, Zunder::kFixedOne, -Zunder::kFixedOne, 0};
        else
            matrix.setFloatRotation(c.degrees);
        matrix.tx = 8;
        matrix.ty = 8;
        context.pushRectClip(Zunder::SRECT{-4, 4, -4, 4}, &matrix);
        // The count of clip levels tells which way was taken: the scissor path uses no stencil
        // level.
        EXPECT_EQ(context.topTarget()->clipLevels, c.stencilLevel ? 1u : 0u) << c.name;
        ASSERT_TRUE(world.fill(Zunder::SRECT{0, 16, 0, 16}, kDrawTargetsRed));
        // One popClip undoes either kind of clip, so callers need not know which was used.
        context.popClip();
        drawTargetsExpectPlainState(world, c.name);
        context.endRender(world.screen.get());
        const std::vector<uint32_t> pixels = world.read();
        if (!c.stencilLevel) {
            // The square of side 8 about 8, 8 spans 4 to 12 and is unchanged by a quarter turn.
            drawTargetsExpect(pixels, {{{4, 12, 4, 12}, kDrawTargetsRed}}, kDrawTargetsWhite, c.name);
            continue;
        }
        // The diamond: its centre is drawn, the corners of its bounding box are not.
        auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y * kDrawTargetsSize + x)]; };
        EXPECT_EQ(at(8, 8), kDrawTargetsRed) << c.name;
        // The diamond reaches 4 * 1.414, about 5.66, from the centre along each axis. This pixel's
        // centre is 0.5 across and 4.5 up, 5 in sum, so it is inside, though the unturned square
        // starts at row 4. Pixel 3, 3 sums to 9 and is outside.
        EXPECT_EQ(at(8, 3), kDrawTargetsRed) << c.name;
        EXPECT_EQ(at(3, 3), kDrawTargetsWhite) << c.name;
        EXPECT_EQ(at(12, 12), kDrawTargetsWhite) << c.name;
        EXPECT_EQ(at(0, 0), kDrawTargetsWhite) << c.name;
    }
}

// Layers are pushed and popped in nested order. Each fill goes to the top one, and popLayer blends
// it into the target below.
TEST(DrawTargetsOnMesa, NestedLayersBlendBackAndRestoreTheirTargets) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.context;
    ASSERT_TRUE(world.beginCleared(kDrawTargetsWhite));
    // The outer clip: the left 12 columns.
    context.pushClipRect(Zunder::SRECT{0, 12, 0, 16});
    ASSERT_TRUE(context.pushLayer(nullptr));
    // The fill is 16 columns wide, but the clip in force when the layer was pushed still holds, so
    // red ends at column 12.
    ASSERT_TRUE(world.fill(Zunder::SRECT{0, 16, 0, 8}, kDrawTargetsRed));
    const Zunder::SRECT inner{4, 16, 4, 12};
    ASSERT_TRUE(context.pushLayer(&inner));
    // Three targets are stacked: the screen and the two layers.
    EXPECT_EQ(context.targetStack.size(), 3u);
    // Green fills all the inner layer, which shows only within 4..16 x 4..12 cut at column 12, so
    // 4..12 x 4..12 is expected.
    ASSERT_TRUE(world.fill(Zunder::SRECT{0, 16, 0, 16}, kDrawTargetsGreen));
    context.popLayer(kGPUBlendNormal);
    // Drawn between the pops, this proves that the outer layer is the target again, with its own
    // area and not the inner one's.
    ASSERT_TRUE(world.fill(Zunder::SRECT{0, 2, 14, 16}, kDrawTargetsBlue));
    context.popLayer(kGPUBlendNormal);
    EXPECT_EQ(context.targetStack.size(), 1u);
    EXPECT_EQ(context.layerPool.size(), 2u) << "both layers went back to the pool";
    context.popClipRect();
    // The frame's own target again: no clip, its framebuffer and viewport.
    ASSERT_TRUE(world.fill(Zunder::SRECT{14, 16, 14, 16}, kDrawTargetsBlue));
    drawTargetsExpectPlainState(world, "after the layers");
    context.endRender(world.screen.get());

    drawTargetsExpect(world.read(),
                      {{{14, 16, 14, 16}, kDrawTargetsBlue},
                       {{0, 2, 14, 16}, kDrawTargetsBlue},
                       {{4, 12, 4, 12}, kDrawTargetsGreen},
                       {{0, 12, 0, 8}, kDrawTargetsRed}},
                      kDrawTargetsWhite, "two layers");
}

// Each object draws at its own depth and a pixel passes only if it does not hold that depth
// already. A second rectangle of the same object is therefore rejected where the first one drew,
// while the next object passes.
TEST(DrawTargetsOnMesa, SingleCoverageBlendsEachPixelOfAnObjectOnce) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.context;
    ASSERT_TRUE(world.beginCleared(0xFF000000));
    // The depth test compares with what the buffer holds, so it must start from a cleared value.
    context.requestDepthClear(false);
    SolidFillStyle half;
    half.setColor(0x80FFFFFF);
    DrawState state;
    // Two overlapping rectangles of one translucent object, then a second object.
    context.beginSingleCoverage();
    ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &half, nullptr, 0, nullptr));
    ASSERT_TRUE(context.drawRect(0, 0, 8, 8));
    ASSERT_TRUE(context.drawRect(4, 4, 12, 12));
    context.endSingleCoverage();
    // A new begin moves on to another depth. Without it the second object would count as part of
    // the first and not blend over it.
    context.beginSingleCoverage();
    ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &half, nullptr, 0, nullptr));
    ASSERT_TRUE(context.drawRect(6, 6, 16, 16));
    context.endSingleCoverage();
    drawTargetsExpectPlainState(world, "after single coverage");
    context.endRender(world.screen.get());
    const std::vector<uint32_t> pixels = world.read();
    auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y * kDrawTargetsSize + x)]; };
    const uint32_t once = at(1, 1);
    // If nothing were drawn, all pixels would be equal and the equality checks below would pass,
    // so this one rules that out.
    EXPECT_NE(once, 0xFF000000u);
    EXPECT_EQ(at(5, 5), once) << "the object's overlap is blended once";
    EXPECT_NE(at(7, 7), once) << "the second object blends over the first";
    EXPECT_EQ(at(15, 15), once);
}

TEST(DrawTargetsOnMesa, AnObjectAfterTheDepthWrapsBlendsOverTheFirstObjectsPixels) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.context;
    ASSERT_TRUE(world.beginCleared(0xFF000000));
    context.requestDepthClear(false);
    SolidFillStyle half;
    half.setColor(0x80FFFFFF);
    DrawState state;
    // An ASSERT in here leaves only this function object, not the test. Objects that draw nothing
    // still use up a depth.
    auto object = [&](bool draws) {
        context.beginSingleCoverage();
        if (draws) {
            ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &half, nullptr, 0, nullptr));
            ASSERT_TRUE(context.drawRect(0, 0, 8, 8));
        }
        context.endSingleCoverage();
    };
    object(true);
    // Objects drawing nothing take the depths up to the last one before the wrap; the
    // object that wraps draws over the first one's pixels.
    const RenderTargetState& target = *context.topTarget();
    // Stops when one more step would reach -1, which makes the next object the one that wraps. The
    // bound of 10000 ends the loop if the depth never gets there.
    for (int objects = 0; target.depth - target.depthStep > -1.0f && objects < 10000; ++objects)
        object(false);
    object(true);
    context.endRender(world.screen.get());
    const std::vector<uint32_t> pixels = world.read();
    // Half white over black once is about 0x80, twice about 0xC0.
    EXPECT_GT(pixels[size_t(kDrawTargetsSize + 1)] & 0xFF, 0xA0u) << "both objects blended there";
}

// The pool is filled by hand with layers of known sizes, and the test looks at which one
// acquireLayer takes out. A 10 x 10 request takes the 8 x 8 layer although the 16 x 16 one could
// already hold it.
TEST(DrawTargetsOnMesa, APooledLayerIsTheOneThatGrowsLeast) {
    struct Case {
        const char* name;
        int32_t width, height;
        int32_t taken;  // index in the pool of 16 x 16, 8 x 8, 32 x 4; -1 for a new layer
    };
    const Case cases[] = {
        {"an exact fit", 8, 8, 1},
        {"the smaller one grown", 10, 10, 1},
        {"a wide one", 30, 4, 2},
        {"equal costs: the earlier", 16, 16, 0},
        {"too large for any", 20000, 20000, -1},
    };
    for (const Case& c : cases) {
        DrawTargetsWorld world;
        if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
        GLDrawContext& context = *world.context;
        const int32_t sizes[3][2] = {{16, 16}, {8, 8}, {32, 4}};
        // Plain pointers kept for comparison. They stay valid after the owners move into the pool,
        // because moving a unique_ptr does not move its layer.
        std::vector<GLLayerSurface*> pooled;
        for (const auto& size : sizes) {
            auto layer = std::make_unique<GLLayerSurface>(world.display.get(), 0);
            layer->renderTarget.setOffscreenSize(size[0], size[1]);
            pooled.push_back(layer.get());
            context.layerPool.push_back(std::move(layer));
        }
        // Makes the second layer as large as the first, so both cost the same and the order in the
        // pool decides.
        if (c.taken == 0) pooled[1]->renderTarget.setOffscreenSize(16, 16);
        // The acquired layer must take on the context's antialiasing level, which is checked as
        // its quality below.
        context.aaLevel = 1;
        std::unique_ptr<GLLayerSurface> layer = context.acquireLayer(0, c.width, c.height);
        ASSERT_TRUE(layer) << c.name;
        EXPECT_EQ(layer->renderTarget.quality, 1) << c.name;
        if (c.taken < 0) {
            // No pooled layer suits the size, yet a layer is returned and the pool keeps all
            // three.
            EXPECT_EQ(context.layerPool.size(), 3u) << c.name;
            continue;
        }
        EXPECT_EQ(layer.get(), pooled[size_t(c.taken)]) << c.name;
        ASSERT_EQ(context.layerPool.size(), 2u) << c.name;
        if (c.taken == 0) {
            // With layers 0, 1, 2 in the pool, taking 0 leaves 2, 1. Code must not rely on the
            // pool keeping its order.
            EXPECT_EQ(context.layerPool[0].get(), pooled[2]) << "the last takes the free place";
        }
        EXPECT_TRUE(context.acquireLayer(1, 8, 8)) << "the other kind's pool is empty: a new layer";
        EXPECT_EQ(context.layerPool.size(), 2u);
    }
}

TEST(DrawTargetsOnMesa, ALayerThatCannotBeMadeLeavesTheFrameOnItsTarget) {
    DrawTargetsWorld world;
    if (!world.ready) GTEST_SKIP() << "no Mesa EGL context";
    GLDrawContext& context = *world.context;
    ASSERT_TRUE(world.beginCleared(kDrawTargetsWhite));
    const int32_t largest = world.display->getGLContext()->maxSurfaceSize;
    // With the limit halved to 8, a layer for the 16 x 16 frame is too large and pushLayer fails.
    world.display->getGLContext()->maxSurfaceSize = kDrawTargetsSize / 2;
    EXPECT_FALSE(context.pushLayer(nullptr)) << "a layer above the largest surface";
    // The limit is put back before anything else is drawn, so only the push sees the small one.
    world.display->getGLContext()->maxSurfaceSize = largest;
    EXPECT_EQ(context.targetStack.size(), 1u);
    EXPECT_EQ(context.topTarget(), world.screen.get());
    // The failed push left nothing on the stack but the frame's target. An unmatched popLayer must
    // not remove that one, or the fill below would have no target.
    context.popLayer(kGPUBlendNormal);
    EXPECT_EQ(context.targetStack.size(), 1u) << "no layer to pop";
    ASSERT_TRUE(world.fill(Zunder::SRECT{0, 4, 0, 4}, kDrawTargetsRed));
    context.endRender(world.screen.get());
    drawTargetsExpect(world.read(), {{{0, 4, 0, 4}, kDrawTargetsRed}}, kDrawTargetsWhite,
                      "after the failed layer");
}
