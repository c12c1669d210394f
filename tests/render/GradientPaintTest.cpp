// Gradient fills: the folding of ramp positions by spread, the positions the spans
// take through the fill's inverse matrix, the shared ramps, and gradients painted by
// the rasterizer alone, in layer groups and through float ramps.

#include <gtest/gtest.h>

#include "render/soft/fills/GradRampHashTable.h"
#include "render/soft/fills/GradientSpans.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

GradientRecord blackToWhite() {
    GradientRecord record;
    record.count = 2;
    record.ratio[1] = 255;
    record.colour[0] = 0xFF000000;
    record.colour[1] = 0xFFFFFFFF;
    return record;
}

// A ramp whose entry i is the word i, so a span's output names the entries it read.
struct IndexRamp {
    IndexRamp() {
        for (uint32_t i = 0; i <= 256; ++i) entries[i] = i;
    }
    uint32_t entries[257];
};

int32_t entryOf(const RGBI& pixel) {
    return int32_t(pixel.toWord());
}

// A gradient colour with the index ramp whose inverse maps pixel x to gradient x
// scaled by `scale` (16.16) per pixel unit of 256.
struct SpanFixture {
    SpanFixture(bool linear, uint8_t spread, int32_t scale, int16_t focalPoint = 0) {
        colour.setGradient(nullptr, linear, uint8_t(spread << 2), 0, Zunder::MATRIX(), blackToWhite());
        GradientFillData& data = *colour.gradientData();
        data.ramp = ramp.entries;
        data.inverse = Zunder::MATRIX();
        data.inverse._fixed.a = data.inverse._fixed.d = scale;
        if (focalPoint) {
            data.type = GradientFillData::kFocal;
            data.focalPoint = focalPoint;
        }
    }
    ~SpanFixture() { colour.gradientData()->ramp = nullptr; }

    IndexRamp ramp;
    RColor colour;
};

TEST(GradientSpread, RampIndicesFoldByTheirSpread) {
    struct Case {
        uint8_t spread;
        int64_t t;
        int32_t index;
    };
    for (auto [spread, t, index] : {Case{kSpreadPad, -5, 0},
                                    {kSpreadPad, 128, 128},
                                    {kSpreadPad, 300, 256},
                                    {3, 300, 256},
                                    {kSpreadReflect, 10, 10},
                                    {kSpreadReflect, 256 + 10, 255 - 10},
                                    {kSpreadReflect, 512 + 10, 10},
                                    {kSpreadReflect, -10, 9},
                                    {kSpreadRepeat, 256, 0},
                                    {kSpreadRepeat, 266, 10},
                                    {kSpreadRepeat, -1, 255}})
        EXPECT_EQ(spreadRampIndex(spread, t), index) << int(spread) << " " << t;
}

TEST(GradientSpread, FloatPositionsFoldIntoTheUnitInterval) {
    struct Case {
        uint8_t spread;
        double t, folded;
    };
    for (auto [spread, t, folded] : {Case{kSpreadPad, -0.5, 0},
                                     {kSpreadPad, 1.5, 1},
                                     {kSpreadReflect, 1.25, 0.75},
                                     {kSpreadReflect, -0.25, 0.25},
                                     {kSpreadReflect, 2.25, 0.25},
                                     {kSpreadRepeat, 1.25, 0.25},
                                     {kSpreadRepeat, -0.25, 0.75}})
        EXPECT_DOUBLE_EQ(gradientSpread(spread, t), folded) << int(spread) << " " << t;
}

// Pixel 64 maps to 2^22, the right end of the gradient square, and pixel -64 to its
// left end.
TEST(GradientSpans, ALinearGradientReadsTheCentreEntryAtItsCentreAndItsEndsBySpread) {
    struct Case {
        uint8_t spread;
        int32_t x;
        int32_t entry;
    };
    for (auto [spread, x, entry] : {Case{kSpreadPad, 0, 128},
                                    {kSpreadPad, 64, 256},
                                    {kSpreadPad, 200, 256},
                                    {kSpreadPad, -64, 0},
                                    {kSpreadPad, -200, 0},
                                    {kSpreadRepeat, 64, 0},
                                    {kSpreadReflect, 64, 255},
                                    {kSpreadPad, 32, 192}}) {
        SpanFixture fixture(true, spread, 0x1000000);
        RGBI pixel;
        linearGradientSpan(fixture.colour, x, x + 1, &pixel);
        EXPECT_EQ(entryOf(pixel), entry) << int(spread) << " at " << x;
    }
}

TEST(GradientSpans, ARadialGradientGrowsWithTheDistanceFromItsCentreAndStopsAtTheLastColour) {
    SpanFixture fixture(false, kSpreadPad, 0x1000000);
    RGBI run[100];
    radialGradientSpan(fixture.colour, 0, 100, run);
    // 64 pixels is the radius: entry 256 would be past it, so the span keeps 255.
    for (int x : {0, 16, 32, 48, 63}) EXPECT_NEAR(entryOf(run[x]), x * 4, 1) << x;
    for (int x : {64, 80, 99}) EXPECT_EQ(entryOf(run[x]), 255) << x;
}

TEST(GradientSpans, FocalRatiosBeyondTwoHundredFiftyAreClampedToIt) {
    auto spanOf = [](int16_t focalPoint) {
        SpanFixture fixture(false, kSpreadPad, 0x1000000, focalPoint);
        std::vector<int32_t> entries;
        RGBI run[128];
        focalGradientSpan(fixture.colour, -64, 64, run);
        for (const RGBI& pixel : run) entries.push_back(entryOf(pixel));
        return entries;
    };
    EXPECT_EQ(spanOf(300), spanOf(250));
    EXPECT_EQ(spanOf(-300), spanOf(-250));
    EXPECT_NE(spanOf(200), spanOf(250));
    // The focus itself is the first colour, the far side of the circle the last.
    const std::vector<int32_t> half = spanOf(128);
    EXPECT_EQ(half[64 + 32], 0);
    EXPECT_EQ(half[0], 256);
}

TEST(GradRampHashTable, TwoFillsWithOneGradientShareOneRampUntilBothReleaseIt) {
    GradRampHashTable table;
    RColor first, second, linearLight;
    first.setGradient(nullptr, true, 0, 0, Zunder::MATRIX(), blackToWhite());
    second.setGradient(nullptr, false, 0, 0, Zunder::MATRIX(), blackToWhite());
    linearLight.setGradient(nullptr, true, 1, 0, Zunder::MATRIX(), blackToWhite());
    const uint32_t* ramp = table.acquireGradientRamp(*first.gradientData());
    EXPECT_EQ(table.acquireGradientRamp(*second.gradientData()), ramp);
    EXPECT_NE(table.acquireGradientRamp(*linearLight.gradientData()), ramp);
    EXPECT_EQ(table.entryCount(), 2u);
    EXPECT_EQ(table.useCount(*first.gradientData()), 2u);
    table.releaseGradientRamp(*first.gradientData());
    EXPECT_EQ(table.useCount(*second.gradientData()), 1u);
    table.releaseGradientRamp(*second.gradientData());
    table.releaseGradientRamp(*second.gradientData());
    EXPECT_EQ(table.entryCount(), 1u);
    table.releaseGradientRamp(*linearLight.gradientData());
    EXPECT_EQ(table.entryCount(), 0u);
}

// A 64-pixel-wide frame at the given scale whose gradient runs from black at x = 0 to
// white at x = 64, painted with the given interpolation and layer groups.
struct GradientFrame {
    explicit GradientFrame(int32_t scale, uint32_t background = 0xFFFFFF)
        : canvas(64, 4, Canvas::kAlpha32), context(globals, slots), shape(0xFF000000, REdge::kEvenOdd) {
        context.gradientRamps = &ramps;
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.resetEdges();
        context.setBackground(background, 0, nullptr, 0);
        shape.rectangle(0, 0, 64 * scale, 4 * scale);
    }
    ~GradientFrame() { shape.colour.freeData(); }
    void paint(uint8_t interpolation, const LayerGroupStack* groups = nullptr) {
        shape.colour.setGradient(nullptr, true, interpolation, 0, Zunder::MATRIX(), blackToWhite());
        // Pixel x * 256 to gradient x: the square's 2^23 units over 64 pixels, from its left end.
        Zunder::MATRIX& inverse = shape.colour.gradientData()->inverse;
        inverse._fixed.a = inverse._fixed.d = 0x200 << 16;
        inverse.tx = -(1 << 22);
        shape.colour.freeData();
        shape.colour.buildCache(&context);
        context.addShape(shape.builder.edges(), &shape.colour, 0, groups);
        context.flush();
    }
    uint32_t at(int x) const { return canvas.pixel32(x, 1); }

    GradRampHashTable ramps;
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    SolidShape shape;
};

TEST(GradientPaint, AGradientShapeIsPaintedFromItsRampAndReleasesItWhenFreed) {
    struct Case {
        uint8_t interpolation;
        uint32_t middle;
    };
    // Linear light mixes black and white to 128 in linear terms, 187 once encoded.
    for (auto [interpolation, middle] : {Case{0, 0xFF808080u}, {1, 0xFFBBBBBBu}}) {
        GradientFrame frame(4);
        frame.paint(interpolation);
        ASSERT_TRUE(frame.shape.colour.isPrepared());
        EXPECT_EQ(frame.at(0), 0xFF000000u) << int(interpolation);
        EXPECT_EQ(frame.at(32), middle) << int(interpolation);
        EXPECT_EQ(frame.ramps.entryCount(), 1u);
        frame.shape.colour.freeData();
        EXPECT_EQ(frame.ramps.entryCount(), 0u);
    }
}

// At scales 8 and 16 the float ramp and its dither paint what the integer ramp paints
// at lower scales, give or take the dither's one step.
TEST(GradientPaint, TheFloatRampOfHighScalesPaintsTheSameGradient) {
    GradientFrame integer(4), precise(8);
    integer.paint(0);
    precise.paint(0);
    ASSERT_NE(precise.shape.colour.gradientData()->floatRamp, nullptr);
    for (int x = 0; x < 64; ++x) EXPECT_NEAR(int(precise.at(x) & 0xFF), int(integer.at(x) & 0xFF), 2) << x;
}

// Inside a multiply group the gradient takes its blending fetch: over white it shows
// as it is, over mid grey at half strength.
TEST(GradientPaint, AGradientInsideAMultiplyGroupBlendsWithWhatLiesBelow) {
    for (uint32_t background : {0xFFFFFFu, 0x808080u}) {
        GradientFrame frame(4, background);
        LayerGroupStack groups;
        groups.push(kBlendMultiply);
        frame.context.pushLayerId(groups);
        frame.paint(0, &groups);
        const uint32_t expected = background == 0xFFFFFF ? 0xFF808080u : 0xFF404040u;
        EXPECT_NEAR(int(frame.at(32) & 0xFF), int(expected & 0xFF), 1) << std::hex << background;
        EXPECT_EQ(frame.at(0) & 0xFFFFFF, 0u) << std::hex << background;
    }
}

}  // namespace
}  // namespace render::testing
