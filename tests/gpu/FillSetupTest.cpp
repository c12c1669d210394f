// The fill set-up of the drawing context: blend mode resolution, the blend state it
// sends (over the recording driver), the uniforms it gives each fill style (read back
// from Mesa's linked programs), and solid fills blended onto a 4 x 4 target on Mesa.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/node/Scale9Mapping.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureSource.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

using namespace render;

namespace {

// Turns (target id, mode) pairs into a stack, the first pair at the bottom. It adds to a
// default-made BlendModeStack, so it relies on that starting at zero levels, and an empty list
// gives an empty stack rather than a null one.
BlendModeStack fillSetupStack(std::vector<std::pair<uint16_t, uint8_t>> levels) {
    BlendModeStack stack;
    for (auto [id, mode] : levels) {
        stack.targetIds[stack.count] = id;
        // The count grows here, after the id line has used it, so id and mode land in the same
        // slot. Moving the increment to the line above would pair each mode with the next level.
        stack.modes[stack.count++] = mode;
    }
    return stack;
}

// A transform that touches alpha alone. The multiplier is in 1/256 steps, so 256 keeps alpha and
// 128 halves it; the offset is added in colour byte steps and may be negative.
Zunder::ColorTransform fillSetupAlpha(int16_t multiplier, int16_t offset) {
    Zunder::ColorTransform transform;
    transform.pairs[Zunder::ColorTransform::kAlpha] = {multiplier, offset};
    // The flags are derived from the pairs, so they are recomputed after the last write to a pair.
    transform.updateFlags();
    return transform;
}

// A texture source over one plain texture of a given size and description.
class FillSetupBitmap final : public TextureSource {
public:
    // The texture gets its storage at once but no pixels: tests that look at the sampled image
    // upload them first, and those that check uniforms or filters don't need them.
    FillSetupBitmap(GLDrawContext& context, uint32_t width, uint32_t height, uint32_t description)
        : m_texture(context.createTexture(this)), m_description(description) {
        m_texture->allocate(&context, int32_t(width), int32_t(height), kFormatRGBA8888);
    }
    bool bind(GLDrawContext* context, uint32_t unit, int32_t, int32_t filter) override {
        // Records the filter as the context asked for it, before the next line reduces it to
        // nearest or linear, so a test can check the request apart from what the texture ends up
        // with.
        lastFilter = filter;
        return m_texture->bind(context, unit, filter == kFilterNearest ? kFilterNearest : kFilterLinear);
    }
    void unbind(GLDrawContext* context, uint32_t unit) override { m_texture->unbind(context, unit); }
    // Nothing to do: the texture belongs to m_texture, and the tests free its GL side themselves
    // through texture().releaseTexture while the context is still alive.
    void release() override {}
    uint32_t storageWidth() override { return m_texture->storageWidth; }
    uint32_t storageHeight() override { return m_texture->storageHeight; }
    uint32_t descriptionFlags(GLDrawContext*) override { return m_description; }
    uint32_t contentWidth() override { return m_texture->contentWidth(); }
    uint32_t contentHeight() override { return m_texture->contentHeight(); }
    GLTexture& texture() { return *m_texture; }

    int32_t lastFilter = 0;

private:
    std::unique_ptr<GLTexture> m_texture;
    uint32_t m_description;
};

// (s, t, 0, 1) of the column-major 4x4 matrix applied to (x, y, 0, 1).
std::pair<float, float> fillSetupApply(const std::vector<float>& m, float x, float y) {
    // Column-major, so a column starts at every fourth element: x uses 0 and 1, y uses 4 and 5,
    // the translation 12 and 13. With z at 0 the third column drops out, and the w row is ignored,
    // which is right for affine matrices.
    return {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
}

}  // namespace

// Calls the resolver directly, without a context or a driver. The hint is the mode passed along
// with the draw; the table shows when it beats the stack and when it is only the fallback.
TEST(FillBlendMode, ResolvesTheStackFromTheLastRunOfOneTarget) {
    struct Case {
        std::vector<std::pair<uint16_t, uint8_t>> levels;
        int32_t hint;
        int32_t mode;
    };
    // Read the rows in pairs: an empty stack returns the hint, 0 or 5, while one level (3, 12)
    // beats a hint of 1. The last row differs from the earlier trailing 0 runs in that its hint,
    // 3, is above 1 and so beats the 6 in the stack.
    const Case cases[] = {
        {{}, 0, 0},
        {{}, 5, 5},
        {{{3, 12}}, 1, 12},
        // The last two levels share id 9: resolved from the third level only.
        {{{0, 1}, {9, 3}, {9, 1}}, 0, 1},
        // Ids 0, 5, 7: nothing is left after the run of the last id, so the hint.
        {{{0, 1}, {5, 3}, {7, 1}}, 0, 0},
        // A trailing run of id 0 starts at its own first level and stops at the first
        // mode above 1.
        {{{4, 8}, {0, 1}, {0, 1}}, 0, 1},
        {{{4, 8}, {0, 1}, {0, 6}}, 0, 6},
        {{{4, 8}, {0, 3}, {0, 6}}, 0, 3},
        // A hint above 1 wins.
        {{{4, 8}, {0, 0}, {0, 6}}, 3, 3},
    };
    for (const Case& c : cases) {
        BlendModeStack stack = fillSetupStack(c.levels);
        EXPECT_EQ(GLDrawContext::resolveBlendMode(&stack, c.hint), c.mode)
            << c.levels.size() << " " << c.hint;
    }
    // A null stack is allowed and acts like an empty one: the hint comes back unchanged.
    EXPECT_EQ(GLDrawContext::resolveBlendMode(nullptr, 7), 7);
}

// The last argument forces a layer whatever the mode, so the second expectation holds over the
// whole range. Without it, modes 0, 1, 2, 11 and 12 do without one.
TEST(FillBlendMode, OnlyModesThatReadTheDestinationNeedALayer) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    for (int32_t mode = 0; mode <= 14; ++mode) {
        const bool layer = (mode >= 3 && mode <= 10) || mode == 13 || mode == 14;
        EXPECT_EQ(world.context.requiresBlendLayer(nullptr, mode, false), layer) << mode;
        EXPECT_TRUE(world.context.requiresBlendLayer(nullptr, mode, true)) << mode;
    }
}

// The log is cleared once, after the world is set up, so the counts below are running totals over
// the whole test and each expectation depends on the calls before it.
TEST(FillBlendState, FactorsAreSentOnlyWhenTheirStateChanges) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    world.driver.clearLog();
    context.applyBlendState(kGPUBlendScreen);
    context.applyBlendState(kGPUBlendAdd);  // same state id 3
    EXPECT_EQ(world.driver.countOf("glBlendFuncSeparate"), 1u);
    EXPECT_EQ(world.driver.countOf("glEnable"), 1u);
    context.applyBlendState(kGPUBlendSubtract);
    EXPECT_EQ(world.driver.countOf("glBlendFuncSeparate"), 2u);
    const gputest::GLCall* equation = nullptr;
    // Keeps the last match, which is the equation sent for the subtract mode. The pointer refers
    // into the driver's call log, so it must be read before the next GL call is logged, since
    // growing the vector can move its elements.
    for (const gputest::GLCall& call : world.driver.calls)
        if (call.name == "glBlendEquationSeparate") equation = &call;
    ASSERT_NE(equation, nullptr);
    // Reverse subtract gives destination minus source for the colour, while alpha keeps plain
    // addition, so subtracting a fill darkens the target without making it transparent.
    EXPECT_EQ(equation->args[0], double(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_EQ(equation->args[1], double(GL_FUNC_ADD));
    context.applyBlendState(kGPUBlendNone);
    // Repeats the mode on purpose: blending is already off, so the second call must not add
    // another glDisable.
    context.applyBlendState(kGPUBlendNone);
    EXPECT_EQ(world.driver.countOf("glDisable"), 1u);
    // Blending in the fragment stage leaves GL_BLEND off whatever the mode.
    context.framebufferFetch = 1;
    context.applyBlendState(kGPUBlendMultiply);
    // Still the single glEnable from the first mode of the test; a total of 2 would mean that
    // multiply had turned GL_BLEND on despite framebuffer fetch.
    EXPECT_EQ(world.driver.countOf("glEnable"), 1u);
}

// setupFill returns false when there is nothing to draw, and a caller must then skip the draw. The
// blend hint is 0 throughout, so whether blending goes on depends on the resulting alpha alone.
TEST(FillSetup, TranslucencyVisibilityAndTheBlendModeItGives) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    SolidFillStyle opaque;
    opaque.setColor(0xFF336699);
    struct Case {
        const char* name;
        int16_t alphaMultiplier;
        int16_t alphaOffset;
        bool drawn;
        bool blends;
    };
    // Starting from alpha 255, the rows end at 255, 127, 0, 245 and 200. Only 0 is not drawn, and
    // of the rest only 255 does without blending. The last row shows that the offset is added
    // after the multiplier, so a multiplier of 0 does not by itself hide the fill.
    const Case cases[] = {
        {"opaque, no transform", 256, 0, true, false},
        {"alpha halved", 128, 0, true, true},
        {"alpha gone", 0, 0, false, false},
        {"negative offset at full multiplier", 256, -10, true, true},
        {"offset brings it back", 0, 200, true, true},
    };
    for (const Case& c : cases) {
        DrawState state;
        state.colorTransform = fillSetupAlpha(c.alphaMultiplier, c.alphaOffset);
        // Clears the context's record of the blend switch so that a translucent row can't leave it
        // set for the next one.
        context.blendEnabled = 0;
        world.driver.clearLog();
        EXPECT_EQ(context.setupFill(&state, nullptr, 0, &opaque, nullptr, 0, nullptr), c.drawn) << c.name;
        // When the fill is refused, the blend switch has no defined meaning here, so it is not
        // checked.
        if (c.drawn) {
            EXPECT_EQ(context.blendEnabled != 0, c.blends) << c.name;
        }
    }
    // A translucent colour blends without a transform; a stroke while writing a clip
    // mask and a bitmap without a texture are never drawn.
    SolidFillStyle translucent;
    translucent.setColor(0x80FFFFFF);
    context.blendEnabled = 0;
    EXPECT_TRUE(context.setupFill(nullptr, nullptr, 0, &translucent, nullptr, 0, nullptr));
    EXPECT_TRUE(context.blendEnabled);
    context.writingClipMask = 1;
    // The fill style is the opaque one that was drawn above, so the refusal comes from the third
    // argument, a stroke kind, together with the clip mask flag.
    EXPECT_FALSE(context.setupFill(nullptr, nullptr, 2, &opaque, nullptr, 0, nullptr));
    // Cleared again so that the next refusal can be blamed on the absent bitmap alone.
    context.writingClipMask = 0;
    BitmapFillStyle noBitmap;
    EXPECT_FALSE(context.setupFill(nullptr, nullptr, 0, &noBitmap, nullptr, 0, nullptr));
    // Suspended: success without a GL call.
    context.suspended = 1;
    world.driver.clearLog();
    // The same bitmap fill was refused a few lines up; that it now succeeds shows that suspension
    // is decided before the fill style is looked at.
    EXPECT_TRUE(context.setupFill(nullptr, nullptr, 0, &noBitmap, nullptr, 0, nullptr));
    EXPECT_TRUE(world.driver.calls.empty());
}

// Two solid fills differ only in a uniform, so they share one program; the gradient needs a
// second. Clearing the log after set-up keeps the world's own GL calls out of the counts.
TEST(FillSetup, ProgramsAreBuiltOnceAndSwitchedOnlyOnChange) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    SolidFillStyle red, blue;
    red.setColor(0xFFFF0000);
    blue.setColor(0xFF0000FF);
    GradientFillStyle gradient;
    const uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    gradient.setStops(2, colours, ratios);
    world.driver.clearLog();
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &red, nullptr, 0, nullptr));
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &blue, nullptr, 0, nullptr));
    EXPECT_EQ(world.driver.countOf("glLinkProgram"), 1u);
    // A snapshot, since the use count also includes the calls made while the solid program was
    // built. The difference taken later covers just the gradient and the two red fills after it.
    const size_t usesAfterSolids = world.driver.countOf("glUseProgram");
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &gradient, nullptr, 0, nullptr));
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &red, nullptr, 0, nullptr));
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &red, nullptr, 0, nullptr));
    EXPECT_EQ(world.driver.countOf("glLinkProgram"), 2u);
    // One switch to the gradient program (after its build) and one back.
    EXPECT_EQ(world.driver.countOf("glUseProgram") - usesAfterSolids, 3u);
    // An absolute size, unlike the logged counts: it also requires that setting up the world put
    // no program in the cache.
    EXPECT_EQ(context.programCache.size(), 2u);
}

// Checks the width that reaches glLineWidth, which is in pixels, while stroke widths are in units;
// the scale of 20 set below makes 20 units one pixel.
TEST(FillSetup, HairlineWidthsFollowTheScaleMode) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    context.setCoordinateScale(20);
    // Left at its default colour, which has to be visible, because setupFill would otherwise
    // refuse the fill before any width mattered.
    SolidFillStyle colour;
    struct Case {
        float width;
        uint32_t scaleFlags;
        double lineWidth;
    };
    // Scale mode 6: 0.05 × 20 × width / 20, at least 1.
    for (const Case& c : {Case{10, 6, 1.0}, {40, 6, 2.0}, {100, 0, 5.0}}) {
        StrokeParameters stroke;
        stroke.width = c.width;
        stroke.scaleMode = StrokeScaleMode(c.scaleFlags);
        world.driver.clearLog();
        ASSERT_TRUE(context.setupFill(nullptr, nullptr, kStrokeHairline, &colour, &stroke, 0, nullptr));
        // Exactly one call is required first, so the loop below is sure to check something and
        // can't pass by finding no width at all.
        ASSERT_EQ(world.driver.countOf("glLineWidth"), 1u);
        for (const gputest::GLCall& call : world.driver.calls)
            if (call.name == "glLineWidth") {
                EXPECT_NEAR(call.args[0], c.lineWidth, 1e-5) << c.width;
            }
    }
}

TEST(FillSetupOnMesa, EachStyleGetsItsUniforms) {
    gputest::MesaDrawWorld world(4, 4);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // The draw context is reached only after the ready check, as a machine without headless EGL
    // has to skip the test instead of failing it.
    GLDrawContext& context = *world.drawContext;
    context.setCoordinateScale(20);
    world.target.depth = 0.5f;

    DrawState state;
    // Scales are 16.16 fixed point: 0x20000 is 2 and 0x10000 is 1. The translation is in plain
    // units, so 40 is two pixels at this scale.
    state.matrix.setFixedScale(0x20000, 0x10000);
    state.matrix.tx = 40;
    state.matrix.ty = -20;

    // Solid: premultiplied colour after the transform; the transforms of the frame.
    SolidFillStyle solid;
    solid.setColor(0x80FF8000);
    ASSERT_TRUE(context.setupFill(&state, nullptr, 0, &solid, nullptr, 0, nullptr));
    // Alpha 0x80 is 128 / 255, about 0.502, not exactly one half. Red 0xFF premultiplies to 0.502
    // and green 0x80 to about 0.252.
    const float a = 128 / 255.0f;
    std::vector<float> colour = world.uniform("u_solidColor", 4);
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_NEAR(colour[0], a, 1e-5);
    EXPECT_NEAR(colour[1], 128 / 255.0f * a, 1e-5);
    EXPECT_NEAR(colour[2], 0, 1e-6);
    EXPECT_NEAR(colour[3], a, 1e-5);
    // The target is 4 pixels of 20 units, y flipped.
    std::vector<float> view = world.uniform("u_viewTransform", 4);
    // The scale pair comes first, then the offset pair: x = 0 gives -1 and x = 80 gives 1, while y
    // = 0 gives 1 and y = 80 gives -1.
    EXPECT_EQ(view, (std::vector<float>{2.0f / 80, -2.0f / 80, -1, 1}));
    EXPECT_EQ(world.uniform("u_modelTransform", 4), (std::vector<float>{2, 0, 0, 1}));
    EXPECT_EQ(world.uniform("u_modelOffset", 4), (std::vector<float>{40, -20, 0, 1}));
    EXPECT_EQ(world.uniform("u_screenDepth", 1), (std::vector<float>{0.5f}));

    // Linear gradient: the texture matrix maps the square's left edge to 0 and its
    // right edge to 1 (the square spans ±16384 units before its matrix).
    GradientFillStyle linear;
    const uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    linear.setStops(2, colours, ratios);
    Zunder::MATRIX square;
    square.setFixedScale(0x1000, 0x1000);  // 1/16: ±1024 units
    square.tx = 100;
    linear.setGradientMatrix(square);
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &linear, nullptr, 0, nullptr));
    std::vector<float> textureMatrix = world.uniform("u_textureMatrix", 16);
    ASSERT_EQ(textureMatrix.size(), 16u);
    // The square is centred on its translation of 100, so its edges lie at x = -924 and x = 1124.
    auto [left, leftT] = fillSetupApply(textureMatrix, 100 - 1024, 0);
    auto [right, rightT] = fillSetupApply(textureMatrix, 100 + 1024, 0);
    EXPECT_NEAR(left, 0, 1e-4);
    EXPECT_NEAR(right, 1, 1e-4);

    // Focal gradient: the focal uniforms; a radial square of zero height stays invertible.
    GradientFillStyle focal;
    focal.setType(kGradientFocal);
    focal.setStops(2, colours, ratios);
    focal.setFocalPoint(0.5f);
    Zunder::MATRIX flat;
    flat.setFixedScale(0x10000, 0);
    focal.setGradientMatrix(flat);
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &focal, nullptr, 0, nullptr));
    EXPECT_EQ(world.uniform("u_focal", 1), (std::vector<float>{0.5f}));
    // The denominator is 1 - 0.5 × 0.5 = 0.75. Both focal values are exact in binary, which is why
    // they can be compared without a tolerance.
    EXPECT_EQ(world.uniform("u_focalDenom", 1), (std::vector<float>{0.75f}));
    textureMatrix = world.uniform("u_textureMatrix", 16);
    // One texture unit covers half the square's width here, 16384 units, where the linear gradient
    // above spreads it over the full width.
    EXPECT_NEAR(textureMatrix[0], 1.0f / 16384, 1e-9);
    // A zero y scale has no inverse, so the set-up has to put a tiny height in its place; the
    // result is a large but finite factor, about a million.
    EXPECT_NEAR(textureMatrix[5], 1e6f, 1.0f);

    // Bitmap: the matrix maps the bitmap's far corner to (1, 1); the colour transform
    // reaches the program; smoothing picks the filter.
    FillSetupBitmap bitmap(context, 8, 4, 0);
    BitmapFillStyle fill;
    fill.bitmap = &bitmap;
    fill.smoothing = 1;
    Zunder::MATRIX placed;
    placed.setFixedScale(0x140000, 0x140000);  // 20 units per bitmap pixel
    placed.tx = 60;
    fill.setMatrix(placed);
    DrawState faded;
    faded.colorTransform = fillSetupAlpha(128, 0);
    faded.colorTransform.pairs[Zunder::ColorTransform::kRed].offset = 64;
    // fillSetupAlpha computed the flags before the red offset was written, so they must be
    // computed again or they would still describe a change of alpha alone.
    faded.colorTransform.updateFlags();
    ASSERT_TRUE(context.setupFill(&faded, nullptr, 0, &fill, nullptr, 0, nullptr));
    textureMatrix = world.uniform("u_textureMatrix", 16);
    // The far corner of the 8 x 4 bitmap at 20 units per pixel: x = 60 + 160 = 220 and y = 80.
    auto [s, t] = fillSetupApply(textureMatrix, 60 + 8 * 20, 4 * 20);
    EXPECT_NEAR(s, 1, 1e-5);
    EXPECT_NEAR(t, 1, 1e-5);
    EXPECT_TRUE(fill.computedTextureMatrix);
    EXPECT_EQ(world.uniform("u_ct_scale", 4), (std::vector<float>{1, 1, 1, 0.5f}));
    // The offset is divided by 256, as the multiplier is: 64 / 256 is exactly 0.25, where 64 / 255
    // would fail this exact comparison.
    EXPECT_EQ(world.uniform("u_ct_bias", 4), (std::vector<float>{0.25f, 0, 0, 0}));
    EXPECT_EQ(bitmap.lastFilter, kFilterLinear);
    EXPECT_EQ(bitmap.texture().filter, GLenum(GL_LINEAR));
    // An alpha-only transform sets the alpha scale instead.
    DrawState alphaOnly;
    alphaOnly.colorTransform = fillSetupAlpha(64, 0);
    fill.smoothing = 0;
    ASSERT_TRUE(context.setupFill(&alphaOnly, nullptr, 0, &fill, nullptr, 0, nullptr));
    EXPECT_EQ(world.uniform("u_alpha_scale", 1), (std::vector<float>{0.25f}));
    EXPECT_EQ(bitmap.lastFilter, kFilterNearest);
    // Freed before the error check, so an error raised by the deletion is caught as well, and
    // while the context it needs still exists.
    bitmap.texture().releaseTexture(&context, false);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// Draws one translucent solid over a known background in each listed mode and compares all 16
// pixels with the formula worked out on the CPU. It returns void because the ASSERT macros leave
// by a plain return; a failure ends this helper, not its caller.
void fillSetupBlendsOnto4x4(gputest::MesaDrawWorld& world) {
    GLDrawContext& context = *world.drawContext;
    // Destination: opaque (0.2, 0.4, 0.8); source: (1, 0.5, 0.25) at alpha 0.5.
    const float d[4] = {0.2f, 0.4f, 0.8f, 1.0f};
    const float sa = 128 / 255.0f;
    const float s[4] = {sa, 128 / 255.0f * sa, 64 / 255.0f * sa, sa};  // premultiplied
    struct Case {
        int32_t mode;
        float expected[4];
    };
    // Source-over with a premultiplied source. For red: 0.502 + 0.2 × 0.498 = 0.6016, which is
    // read back as 153.
    auto over = [&](int c) { return s[c] + d[c] * (1 - sa); };
    // The expected values are clamped as the target clamps them: subtract gives 0.2 - 0.502 for
    // red, hence 0. Invert uses just the source's alpha, so red becomes 0.502 × 0.8 + 0.2 × 0.498,
    // about 0.501. Alpha and erase are the two modes that change the target's alpha.
    const Case cases[] = {
        {kGPUBlendNormal, {over(0), over(1), over(2), 1}},
        {kGPUBlendLayer, {over(0), over(1), over(2), 1}},
        {kGPUBlendMultiply,
         {s[0] * d[0] + d[0] * (1 - sa), s[1] * d[1] + d[1] * (1 - sa), s[2] * d[2] + d[2] * (1 - sa), 1}},
        {kGPUBlendAdd, {std::min(1.0f, s[0] + d[0]), s[1] + d[1], std::min(1.0f, s[2] + d[2]), 1}},
        {kGPUBlendSubtract, {0, d[1] - s[1], d[2] - s[2], 1}},
        {kGPUBlendAlpha, {d[0] * sa, d[1] * sa, d[2] * sa, sa}},
        {kGPUBlendErase, {d[0] * (1 - sa), d[1] * (1 - sa), d[2] * (1 - sa), 1 - sa}},
        {kGPUBlendInvert,
         {sa * (1 - d[0]) + d[0] * (1 - sa), sa * (1 - d[1]) + d[1] * (1 - sa),
          sa * (1 - d[2]) + d[2] * (1 - sa), 1}},
    };
    SolidFillStyle source;
    source.setColor(0x80FF8040);
    for (const Case& c : cases) {
        world.gl().glDisable(GL_BLEND);
        // GL's switch and the context's record of it are reset together. The context sends changes
        // only, so if the two disagreed it could skip a glEnable that the next mode needs.
        context.blendEnabled = 0;
        world.gl().glClearColor(d[0], d[1], d[2], d[3]);
        world.gl().glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &source, nullptr, c.mode, nullptr)) << c.mode;
        world.drawUnitSquare(0, 0, 4, 4);
        std::vector<uint8_t> pixels = world.readPixels(0, 0, 4, 4);
        // A difference of one step out of 255 is accepted, as blending precision and rounding to 8
        // bits may vary between drivers.
        for (int pixel = 0; pixel < 16; ++pixel)
            for (int channel = 0; channel < 4; ++channel)
                ASSERT_NEAR(pixels[pixel * 4 + channel], std::lround(c.expected[channel] * 255), 1)
                    << "mode " << c.mode << " pixel " << pixel << " channel " << channel;
    }
    // Mode 0 with an opaque colour replaces the destination, GL_BLEND off.
    SolidFillStyle opaque;
    opaque.setColor(0xFF10FF20);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    // The last mode of the table left blending on, so this call also has to turn it off; an opaque
    // colour then comes back byte for byte.
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &opaque, nullptr, kGPUBlendNone, nullptr));
    EXPECT_FALSE(context.blendEnabled);
    world.drawUnitSquare(0, 0, 4, 4);
    std::vector<uint8_t> pixels = world.readPixels(1, 2, 1, 1);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0x10, 0xFF, 0x20, 0xFF}));
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

TEST(FillSetupOnMesa, SolidFillsBlendOntoA4x4TargetAtES32) {
    gputest::MesaDrawWorld world(4, 4);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    fillSetupBlendsOnto4x4(world);
}

TEST(FillSetupOnMesa, SolidFillsBlendOntoA4x4TargetAtES20) {
    gputest::MesaDrawWorld world(4, 4, "2.0");
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // Makes sure the context really is ES 2, since a driver may answer a request for an older
    // version with a newer compatible one and the run would then repeat the previous test.
    ASSERT_EQ(world.context.majorVersion, 2);
    fillSetupBlendsOnto4x4(world);
}

// Needs uploaded pixels that can be told apart: red runs from 0 to 240 in steps of 16, so no two
// of the 16 pixels share a value and any swap of rows or columns shows.
TEST(FillSetupOnMesa, ATextureBlitCopiesItsRectangleAndFlipsRowsWithTheTarget) {
    gputest::MesaDrawWorld world(4, 4);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GLDrawContext& context = *world.drawContext;
    FillSetupBitmap texture(context, 4, 4, 0);
    std::vector<uint8_t> image(64);
    for (int i = 0; i < 16; ++i) {
        image[i * 4] = uint8_t(i * 16);          // red counts pixels in upload order
        image[i * 4 + 1] = uint8_t(i / 4 * 60);  // green counts rows
        image[i * 4 + 3] = 255;
    }
    ASSERT_TRUE(texture.texture().upload(&context, 0, 0, 4, 4, image.data(), 16, kFormatRGBA8888, nullptr));
    const Zunder::SRECT whole{0, 4, 0, 4};
    for (uint8_t flip : {1, 0}) {
        context.flipY = flip;
        world.gl().glClearColor(0, 0, 0, 0);
        world.gl().glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context.setupTextureBlit(&texture, &whole, &whole, nullptr, kGPUBlendNone));
        // The blit's set-up places the unit square on the destination rectangle by itself, so the
        // square is drawn at its own size, not at 4 x 4 as for the fills.
        world.drawUnitSquare(0, 0, 1, 1);
        std::vector<uint8_t> pixels = world.readPixels(0, 0, 4, 4);
        // GL's rows bottom first: unflipped, the upload order; flipped (the target's y
        // running down), the texture's first row lands at the bottom as well, since a
        // flipped target stores its top row last.
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixels[(row * 4 + x) * 4], image[(row * 4 + x) * 4])
                    << int(flip) << " " << row << " " << x;
    }
    // A source rectangle of the right half, drawn into the left half of the target.
    context.flipY = 0;
    // The clear colour is still the transparent black set in the loop, and the texture is opaque,
    // so an alpha of 0 later proves that a pixel was not drawn.
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    // An SRECT lists x min, x max, y min, y max: the right half is x from 2 to 4 over the full
    // height.
    const Zunder::SRECT rightHalf{2, 4, 0, 4}, leftHalf{0, 2, 0, 4};
    ASSERT_TRUE(context.setupTextureBlit(&texture, &rightHalf, &leftHalf, nullptr, kGPUBlendNone));
    world.drawUnitSquare(0, 0, 1, 1);
    std::vector<uint8_t> pixels = world.readPixels(0, 0, 4, 1);
    // The target's first two pixels take the texture's columns 2 and 3, with red 32 and 48. Index
    // 8 + 3 below is the alpha of the third pixel, the first one outside the left half.
    EXPECT_EQ(pixels[0], image[2 * 4]);
    EXPECT_EQ(pixels[4], image[3 * 4]);
    EXPECT_EQ(pixels[8 + 3], 0);  // nothing drawn on the right
    texture.texture().releaseTexture(&context, false);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(FillSetupOnMesa, AScale9FillTakesItsGridAsUniforms) {
    gputest::MesaDrawWorld world(4, 4);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GLDrawContext& context = *world.drawContext;
    coreplayer::Scale9Mapping grid;
    grid.grid = Zunder::SRECT{100, 300, 50, 250};
    for (int i = 0; i < 9; ++i) {
        // A different scale and offset for each cell, so a matrix sent to the wrong slot is
        // noticed: cell 4 has x scale 5 and offset 40, the values checked below.
        grid.cellMatrices[i].setFixedScale(0x10000 * (i + 1), 0x10000);
        grid.cellMatrices[i].tx = i * 10;
    }
    grid.objectMatrix.setFixedScale(0x8000, 0x8000);
    grid.objectMatrix.ty = 7;
    grid.toGridMatrix.setFixedIdentity();
    grid.toGridMatrix.tx = -3;
    Zunder::MATRIX mapping;
    mapping.setFixedScale(0x20000, 0x20000);
    // A model matrix that must not reach the program: the grid's matrices replace it.
    DrawState state;
    state.matrix.setFixedScale(0x30000, 0x30000);
    state.matrix.tx = 999;
    GradientFillStyle gradient;
    const uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    gradient.setStops(2, colours, ratios);
    ASSERT_TRUE(context.setupFill(&state, &grid, 0, &gradient, nullptr, 0, &mapping));
    // The uniform reorders the grid to left, top, right, bottom, whereas the SRECT keeps the two x
    // values together.
    EXPECT_EQ(world.uniform("s9_inner", 4), (std::vector<float>{100, 50, 300, 250}));
    std::vector<float> slice4 = world.uniform("s9_slice[4]", 16);
    ASSERT_EQ(slice4.size(), 16u);
    EXPECT_EQ(slice4[0], 5.0f);
    EXPECT_EQ(slice4[5], 1.0f);
    EXPECT_EQ(slice4[12], 40.0f);
    std::vector<float> toRoot = world.uniform("s9_toRoot", 16);
    ASSERT_EQ(toRoot.size(), 16u);
    EXPECT_EQ(toRoot[0], 0.5f);
    EXPECT_EQ(toRoot[13], 7.0f);
    // The 2D matrix is widened to 4 x 4, so its z diagonal has to be 1.
    EXPECT_EQ(toRoot[10], 1.0f);
    EXPECT_EQ(world.uniform("s9_composite", 16)[12], -3.0f);
    EXPECT_EQ(world.uniform("s9_mapping", 16)[0], 2.0f);
    // World mode: the (identity) gradient matrix is concatenated with the model matrix.
    std::vector<float> textureMatrix = world.uniform("u_textureMatrix", 16);
    // The state's scale of 3 appears inverted as 1/3: the model matrix is kept from the vertex
    // transform but still shapes the gradient's texture coordinates.
    EXPECT_NEAR(textureMatrix[0], 1.0f / 3, 1e-7);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}

// The first fill is outside the log and pays for the program, the ramp texture and the blend
// switch, which the half-transparent first stop turns on. The second, with nothing changed, may
// send none of that again; one texture bind is still expected.
TEST(FillSetup, ARepeatedFillSendsNoProgramBlendOrFilterCallAgain) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    GradientFillStyle gradient;
    const uint32_t colours[2] = {0x80000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    gradient.setStops(2, colours, ratios);
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &gradient, nullptr, 0, nullptr));
    // Counting glTexParameteri by name would mix in other parameters such as wrapping, so the
    // second argument, the parameter name, is checked. Each match adds 1, a bool counted as a
    // number.
    auto filterCalls = [&] {
        size_t count = 0;
        for (const gputest::GLCall& call : world.driver.calls)
            count += call.name == "glTexParameteri" &&
                     (call.args[1] == GL_TEXTURE_MIN_FILTER || call.args[1] == GL_TEXTURE_MAG_FILTER);
        return count;
    };
    world.driver.clearLog();
    ASSERT_TRUE(context.setupFill(nullptr, nullptr, 0, &gradient, nullptr, 0, nullptr));
    for (const char* name : {"glUseProgram", "glLinkProgram", "glEnable", "glDisable", "glBlendFuncSeparate",
                             "glBlendEquationSeparate", "glTexImage2D", "glTexSubImage2D"})
        EXPECT_EQ(world.driver.countOf(name), 0u) << name;
    EXPECT_EQ(filterCalls(), 0u);
    EXPECT_EQ(world.driver.countOf("glBindTexture"), 1u);
}

TEST(FillSetupOnMesa, UniformsPerStyleAndTransformAsATable) {
    gputest::MesaDrawWorld world(4, 4);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GLDrawContext& context = *world.drawContext;
    FillSetupBitmap texture(context, 4, 4, 0);
    const uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
    const uint8_t ratios[2] = {0, 255};
    // Sets three of the eight values and leaves the rest at their defaults, which the scale row
    // below shows to be 1 for the green and blue multipliers.
    auto transformOf = [](int16_t alphaMultiplier, int16_t redMultiplier, int16_t blueOffset) {
        Zunder::ColorTransform transform;
        transform.pairs[Zunder::ColorTransform::kAlpha].multiplier = alphaMultiplier;
        transform.pairs[Zunder::ColorTransform::kRed].multiplier = redMultiplier;
        transform.pairs[Zunder::ColorTransform::kBlue].offset = blueOffset;
        transform.updateFlags();
        return transform;
    };
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t colorOrType;  // solid colour, or gradient type
        Zunder::ColorTransform transform;
        const char* uniform;
        std::vector<float> expected;
    };
    const float k = 1 / 255.0f;
    // The solid row under a transform works on plain bytes and premultiplies afterwards, so its
    // blue is 51/255 × 127/255, about 0.1. In the bitmap rows the program gets the factors
    // instead: 512 / 256 = 2 is passed on without a clamp, and 192 / 256 = 0.75 goes to the alpha
    // uniform because red and blue are left alone.
    const Case cases[] = {
        {"opaque solid", kSolidFill, 0xFFFF8000, {}, "u_solidColor", {1, 128 * k, 0, 1}},
        {"translucent solid", kSolidFill, 0x40FFFFFF, {}, "u_solidColor", {64 * k, 64 * k, 64 * k, 64 * k}},
        // (255 × 128) >> 8 = 127 alpha, red (255 × 128) >> 8 = 127, blue 0 + 51.
        {"solid under a transform",
         kSolidFill,
         0xFFFF0000,
         transformOf(128, 128, 51),
         "u_solidColor",
         {127 * k * 127 * k, 0, 51 * k * 127 * k, 127 * k}},
        {"focal point", kGradientFill, kGradientFocal, {}, "u_focal", {0.5f}},
        {"focal denominator", kGradientFill, kGradientFocal, {}, "u_focalDenom", {0.75f}},
        {"bitmap, full transform: scale",
         kBitmapFill,
         0,
         transformOf(128, 512, 64),
         "u_ct_scale",
         {2, 1, 1, 0.5f}},
        {"bitmap, full transform: bias",
         kBitmapFill,
         0,
         transformOf(128, 512, 64),
         "u_ct_bias",
         {0, 0, 0.25f, 0}},
        {"bitmap, alpha only", kBitmapFill, 0, transformOf(192, 256, 0), "u_alpha_scale", {0.75f}},
    };
    for (const Case& c : cases) {
        DrawState state;
        state.colorTransform = c.transform;
        SolidFillStyle solid;
        GradientFillStyle gradient;
        BitmapFillStyle bitmap;
        // Styles are made anew for each row so nothing cached in one carries over. The pointer
        // starts at the solid style and is moved for the other kinds; the texture lives outside
        // the loop, so it outlasts the styles that refer to it.
        FillStyle* fill = &solid;
        if (c.kind == kSolidFill) {
            solid.setColor(c.colorOrType);
        } else if (c.kind == kGradientFill) {
            gradient.setType(c.colorOrType);
            gradient.setStops(2, colours, ratios);
            gradient.setFocalPoint(0.5f);
            fill = &gradient;
        } else {
            bitmap.bitmap = &texture;
            fill = &bitmap;
        }
        ASSERT_TRUE(context.setupFill(&state, nullptr, 0, fill, nullptr, 0, nullptr)) << c.name;
        // The expected list also sets how many components are read; the size check that follows
        // guards the indexing against a uniform that could not be read in full.
        std::vector<float> values = world.uniform(c.uniform, c.expected.size());
        ASSERT_EQ(values.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-5) << c.name << " " << i;
    }
    texture.texture().releaseTexture(&context, false);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}
