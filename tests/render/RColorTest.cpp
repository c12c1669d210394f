/*
 * Checks what a fill colour holds once it is set up or prepared, and how a two-stop gradient
 * becomes a ramp of premultiplied colours. Plain solids and gradients are read straight after
 * set-up. Where the outcome depends on the target, beginPaint opens a canvas first and buildCache
 * then prepares the colour against it. The ramp builders are called directly on a record, without
 * a colour or a context.
 */
#include <gtest/gtest.h>

#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

TEST(RColor, TranslucentSolidsArePremultipliedAndBlendOpaqueOnesDoNot) {
    struct Case {
        int alpha, red, storedRed, blendMode;
    };
    // Naming Case on the first entry gives the plain braces after it their type. Alpha 0 stores 0
    // whatever the red, yet still blends.
    for (auto [alpha, red, storedRed, blendMode] :
         {Case{128, 255, 128, 1}, {255, 255, 255, 0}, {0, 200, 0, 1}}) {
        RColor colour;
        colour.setSolid(nullptr, red, 0, 0, alpha);
        EXPECT_EQ(colour.color.red, storedRed) << alpha;
        EXPECT_EQ(colour.blendMode, blendMode) << alpha;
    }
}

TEST(RColor, ASolidColourForA15BitTargetStoresItsDitherPattern) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(4, 4, Canvas::kRGB555);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 1);
    RColor colour;
    colour.setKind(RColor::kSolid);
    colour.setSolid(nullptr, 4, 0, 0, 255);
    colour.buildCache(&context);
    ASSERT_TRUE(colour.isPrepared());
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const uint16_t pixel = colour.solidPattern()[row * 4 + column];
            // Red 4 is half a five-bit step of 8, so it shows as 1 where 4 plus the matrix entry
            // reaches 8: entry 4 gives 1, entry 3 gives 0.
            EXPECT_EQ(pixel >> 10, DitherMatrix[row][column] >= 4 ? 1 : 0) << row << "," << column;
        }
}

// Fills whose painters come later are recognised and stay unprepared, so nothing of
// theirs is painted; a gradient without a ramp cache keeps the solid functions, a
// bitmap or perspective fill without a bitmap is transparent black, and a shader fill
// without interpreters paints nothing.
TEST(RColor, FillsWithoutPaintersOrPixelsPaintNothing) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(8, 8, Canvas::kAlpha32);
    canvas.fill32(0xFFFFFFFF);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 2);
    context.readBackTarget = 1;
    for (uint8_t kind : {RColor::kBitmap, RColor::kGradient, RColor::kSubpixelGlyphs, RColor::kGreyGlyphs,
                         RColor::kPerspectiveBitmap, RColor::kShader}) {
        // Each shape dies at the end of its pass, so the edges it left in the context are dropped
        // before the next is added.
        context.resetEdges();
        SolidShape shape(0xFF000000, REdge::kEvenOdd);
        shape.colour.setKind(kind);
        // At scale 2 sixteen sub-pixels span the whole canvas, so pixel (3, 3) would change if the
        // fill painted.
        shape.rectangle(0, 0, 16, 16);
        shape.colour.buildCache(&context);
        if (kind == RColor::kBitmap || kind == RColor::kPerspectiveBitmap) {
            // With no bitmap to sample, even a colour that was opaque is transparent black.
            EXPECT_EQ(shape.colour.kind, RColor::kSolid);
            EXPECT_EQ(shape.colour.blendMode, 1);
        } else if (kind == RColor::kShader) {
            EXPECT_TRUE(shape.colour.isPrepared());
        } else {
            EXPECT_FALSE(shape.colour.isPrepared()) << int(kind);
        }
        context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr);
        context.flush();
        EXPECT_EQ(canvas.pixel32(3, 3), 0xFFFFFFFFu) << int(kind);
    }
}

GradientRecord twoStops(uint8_t firstRatio, uint32_t first, uint8_t secondRatio, uint32_t second) {
    GradientRecord record;
    record.count = 2;
    record.ratio[0] = firstRatio;
    record.ratio[1] = secondRatio;
    record.colour[0] = first;
    record.colour[1] = second;
    return record;
}

TEST(GradientRamp, TwoStopsInterpolateAndTheEndsRepeat) {
    const GradientRecord record = twoStops(0, 0xFF000000, 255, 0xFFFFFFFF);
    // Ratios end at 255; entry 256 is one more, holding the last colour again.
    uint32_t ramp[257];
    buildGradientRamp(record, ramp, 0);
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[128], 0xFF808080u);
    EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);
}

TEST(GradientRamp, AFirstRatioAboveZeroRepeatsTheFirstColourAndClearStopsAreBlack) {
    const GradientRecord record = twoStops(50, 0xFF336699, 200, 0x00FFFFFF);
    uint32_t ramp[257];
    buildGradientRamp(record, ramp, 0);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(ramp[i], 0xFF336699u) << i;
    // Premultiplying by an alpha of 0 leaves nothing of the white, hence 0 and not 0x00FFFFFF.
    for (int i = 200; i <= 256; ++i) EXPECT_EQ(ramp[i], 0u) << i;
}

// The float ramp premultiplies as the integer ramp does, by (alpha + 1) / 256, so a
// translucent white rounds to no more than its alpha and both ramps give the same channel.
TEST(GradientRamp, TheFloatRampPremultipliesAsTheIntegerRampDoes) {
    for (uint32_t alpha : {200u, 254u}) {
        // Both stops hold the same colour, so interpolation plays no part. At alpha 200, 255 * 201
        // / 256 is about 200.2, under the limit of 200.5.
        const uint32_t colour = alpha << 24 | 0xFFFFFF;
        const GradientRecord record = twoStops(0, colour, 255, colour);
        uint32_t ramp[257];
        float floatRamp[257 * 4];
        buildGradientRamp(record, ramp, 0);
        buildGradientRampFloat(record, floatRamp, 0);
        // Each entry takes four floats, so entry 128 starts at index 512.
        EXPECT_LT(floatRamp[128 * 4], float(alpha) + 0.5f) << alpha;
        EXPECT_NEAR(floatRamp[128 * 4], float((ramp[128] >> 16) & 0xFF), 0.5f) << alpha;
    }
}

TEST(RColor, ARadialGradientWithASpreadIsFocal) {
    struct Case {
        bool linear;
        uint8_t spread;
        int32_t focal;
        uint32_t type;
    };
    GradientRecord record;
    record.count = 1;
    record.colour[0] = 0xFFFFFFFF;
    // A spread or focal value other than 0 gives type 19, the focal one even with linear set.
    for (auto [linear, spread, focal, type] :
         {Case{false, 2 << 2, 0, 19u}, {false, 0, 0, 18u}, {true, 0, 0, 16u}, {true, 0, 0x1F0, 19u}}) {
        RColor colour;
        colour.setGradient(nullptr, linear, spread, focal, Zunder::MATRIX(), record);
        EXPECT_EQ(colour.kind, RColor::kGradient);
        EXPECT_EQ(colour.gradientData()->type, type) << linear << " " << int(spread) << " " << focal;
    }
    RColor focal;
    focal.setGradient(nullptr, true, 0, 0x1F0, Zunder::MATRIX(), record);
    // 0x1F0 is 496 but comes back as -16: the low bits are taken as a signed two's complement
    // number.
    EXPECT_EQ(focal.gradientData()->focalPoint, -16);
}

}  // namespace
}  // namespace render::testing
