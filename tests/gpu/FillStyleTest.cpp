// The fill and line styles of shape meshes: defaults and translucency, the gradient's
// stop limit and hash, the focal clamp, the gradient square's matrix, and the line
// style's miter limit.

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "render/gpu/programs/ShaderKey.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"
#include "render/gpu/tess/MorphStyles.h"

using namespace render;

// The translucent flag follows the alpha of the last colour set: 0x80 turns it on and 0xFF turns
// it off again, so it must be recomputed on each setColor rather than only raised.
TEST(FillStyles, ASolidStartsOpaqueBlackAndTurnsTranslucentWithItsAlpha) {
    SolidFillStyle solid;
    EXPECT_EQ(solid.kind, kSolidFill);
    EXPECT_EQ(solid.color, 0xFF000000u);
    EXPECT_FALSE(solid.translucent);
    solid.setColor(0x80FFFFFF);
    EXPECT_TRUE(solid.translucent);
    solid.setColor(0xFF102030);
    EXPECT_FALSE(solid.translucent);
    solid.setRatio(0.5f);  // a static style keeps its colour
    EXPECT_EQ(solid.color, 0xFF102030u);
}

TEST(FillStyles, AGradientKeepsSixteenStopsAndItsHashIgnoresRatiosAndSpread) {
    // Seventeen stops are one more than the style holds. The surplus must be dropped without
    // entering the hash, which is why the hash loop below stops at 16.
    std::vector<uint32_t> colours(17);
    std::vector<uint8_t> ratios(17);
    // The largest step, 16 × 0x010203 = 0x102030, never carries into the alpha byte, so every
    // colour stays opaque and the gradient must not count as translucent.
    for (uint32_t i = 0; i < 17; ++i) colours[i] = 0xFF000000 | i * 0x010203, ratios[i] = uint8_t(i * 15);
    GradientFillStyle gradient;
    gradient.setStops(17, colours.data(), ratios.data());
    EXPECT_EQ(gradient.stops.count, 16u);
    EXPECT_FALSE(gradient.translucent);
    // The hash is rebuilt by hand from the stop count and two shifted fields that are zero in a
    // fresh gradient. Each colour is rotated right by its index, so the order of the stops matters
    // as well as their values.
    uint32_t expected = 16 ^ (0 << 4) ^ (0 << 6);
    for (uint32_t i = 0; i < 16; ++i) expected ^= std::rotr(colours[i], int(i));
    // The two folds bring the high bits down: first the upper half into the lower, then the second
    // byte into the lowest. The lowest byte ends as the XOR of all four original bytes.
    expected ^= expected >> 16;
    expected ^= (expected >> 8) & 0xFF;
    EXPECT_EQ(gradient.stops.hash, expected);

    // This gradient has the same colours but every ratio at 7 and another spread. An equal hash
    // therefore does not prove two gradients equal; ratios and spread have to be compared
    // separately.
    GradientFillStyle moved;
    std::vector<uint8_t> otherRatios(17, 7);
    moved.setStops(17, colours.data(), otherRatios.data());
    moved.setSpread(kMeshSpreadReflect);
    EXPECT_EQ(moved.stops.hash, gradient.stops.hash);
    moved.setInterpolation(1);
    EXPECT_NE(moved.stops.hash, gradient.stops.hash);
    // Interpolation goes back to 0 first, so the type is the only remaining difference that can
    // change the hash.
    moved.setInterpolation(0);
    moved.setType(kGradientRadial);
    EXPECT_NE(moved.stops.hash, gradient.stops.hash);

    // Index 3 is the last of the four stops passed next. One stop with alpha 0x7F is enough to
    // make the whole gradient translucent, and calling setStops again on the same object replaces
    // the earlier opaque result.
    colours[3] = 0x7F000000;
    gradient.setStops(4, colours.data(), ratios.data());
    EXPECT_TRUE(gradient.translucent);
}

TEST(FillStyles, TheFocalPointIsClamped) {
    GradientFillStyle gradient;
    struct Case {
        float focal;
        float kept;
    };
    // A focal value of 0x7FFF read from a shape is (0x7FFF × 256) / 65535.
    for (auto [focal, kept] :
         {Case{0x7FFF * 256.0f / 65535, 0.9765625f}, {-1.5f, -0.9765625f}, {0.25f, 0.25f}}) {
        // The limit is 250/256 = 0.9765625 on either side of zero. The first case comes to about
        // 128 and the second is -1.5, so both are clamped, while 0.25 passes unchanged. These
        // values are exact in binary, so plain equality works.
        gradient.setFocalPoint(focal);
        EXPECT_EQ(gradient.stops.focalPoint, kept) << focal;
    }
}

TEST(FillStyles, TheGradientSquaresMatrixIsHalvedForLinesAndQuarteredForCircles) {
    Zunder::MATRIX m;
    m._fixed = {0x20000, 0x1000, -0x2000, 0x10000};
    m.tx = 1000;
    m.ty = -400;
    GradientFillStyle linear;
    linear.setGradientMatrix(m);
    // For a linear gradient the scale terms are halved, and the translation moves so that the
    // point (0.5, 0.5) still lands on the original (1000, -400). For x: 65536 × 0.5 - 4096 × 0.5 -
    // 29720 = 1000.
    const float halved[6] = {65536,
                             2048,
                             -4096,
                             32768,
                             float(1000 - ((0x20000 - 0x2000) >> 2)),
                             float(-400 - ((0x1000 + 0x10000) >> 2))};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(linear.gradientMatrix[i], halved[i]) << i;

    GradientFillStyle radial;
    // The type is set before the matrix because setGradientMatrix scales by the type: a radial
    // gradient takes a quarter of each scale term and keeps the translation as it is, so its
    // origin is the centre.
    radial.setType(kGradientRadial);
    radial.setGradientMatrix(m);
    const float quartered[6] = {32768, 1024, -2048, 16384, 1000, -400};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(radial.gradientMatrix[i], quartered[i]) << i;
}

TEST(FillStyles, ABitmapMatrixTakesEitherFormAndClearsTheCachedTextureMatrix) {
    BitmapFillStyle bitmap;
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bitmap.setComputedTextureMatrix(matrix);
    EXPECT_TRUE(bitmap.computedTextureMatrix);
    Zunder::MATRIX fixed;
    // Scale terms are 16.16 fixed point, so 0x18000 becomes 1.5 and 0x8000 becomes 0.5. The
    // translation is not scaled and arrives as 20 and 40.
    fixed._fixed = {0x18000, 0, 0, 0x8000};
    fixed.tx = 20;
    fixed.ty = 40;
    bitmap.setMatrix(fixed);
    EXPECT_FALSE(bitmap.computedTextureMatrix);
    EXPECT_EQ(std::vector<float>(bitmap.matrix, bitmap.matrix + 6),
              (std::vector<float>{1.5f, 0, 0, 0.5f, 20, 40}));
    Zunder::MATRIX floating;
    floating.setFloatIdentity();
    floating._fp.b = 0.25f;
    // setMatrix4x4 turns perspective on even for an identity matrix. The next setMatrix must turn
    // it off again, or the six values it stores would be passed over for the old sixteen.
    bitmap.setMatrix4x4(matrix);
    EXPECT_TRUE(bitmap.perspective);
    bitmap.setMatrix(floating);
    EXPECT_FALSE(bitmap.perspective);
    EXPECT_EQ(bitmap.matrix[1], 0.25f);
}

TEST(LineStyles, DefaultsAndTheMiterLimitFactor) {
    LineStyle line;
    ASSERT_NE(line.fill, nullptr);
    EXPECT_EQ(line.fill->kind, kSolidFill);
    EXPECT_EQ(line.stroke.width, 0.0f);
    EXPECT_EQ(line.stroke.miterLimit, 4.0f);
    struct Case {
        uint16_t factor;
        float limit;
    };
    // A non-miter join sets the limit from 0; factors below 1.0 give 1.0.
    for (auto [factor, limit] : {Case{0, 1.0f}, {128, 1.0f}, {256, 1.0f}, {0x0380, 3.5f}}) {
        // The factor is 8.8 fixed point: 0x0380 is 896, and 896 / 256 = 3.5. A factor of 128 would
        // be 0.5 and is raised to 1.
        line.setMiterLimit(factor);
        EXPECT_EQ(line.stroke.miterLimit, limit) << factor;
    }
    line.setWidth(40);
    EXPECT_EQ(line.stroke.width, 40.0f);
    line.setFill(std::make_unique<GradientFillStyle>());
    EXPECT_EQ(line.fill->kind, kGradientFill);
}

TEST(MorphStyles, ASolidRoundsItsRatioAndInterpolatesEachChannel) {
    MorphSolidFillStyle solid;
    EXPECT_EQ(solid.startColor, 0xFF000000u);
    EXPECT_EQ(solid.endColor, 0xFF000000u);
    solid.startColor = 0xFF0000FF;
    solid.endColor = 0x00FF0000;
    struct Case {
        float ratio;
        uint32_t color;
    };
    // Half: (255 × 32768 + 0x8000) >> 16 = 128; a falling channel: 255 + ((-255 × 32768 + 0x8000) >> 16) =
    // 128.
    for (auto [ratio, color] : {Case{0, 0xFF0000FF}, {1, 0x00FF0000}, {0.5f, 0x80800080}}) {
        solid.setRatio(ratio);
        EXPECT_EQ(solid.color, color) << ratio;
    }
    // The last case leaves an alpha of 0x80, so setRatio has to refresh the translucent flag along
    // with the colour.
    EXPECT_TRUE(solid.translucent);
}

TEST(MorphStyles, AGradientInterpolatesStopsAndMatricesOncePerRatio) {
    MorphGradientFillStyle gradient;
    gradient.startCount = gradient.endCount = 2;
    gradient.startRatios[1] = 100;
    gradient.endRatios[1] = 200;
    gradient.startColors[0] = gradient.endColors[0] = 0xFF000000;
    gradient.startColors[1] = 0xFFFF0000;
    gradient.endColors[1] = 0xFF0000FF;
    gradient.startMatrix.setFixedScale(0x10000, 0x10000);
    gradient.endMatrix.setFixedScale(0x30000, 0x10000);
    gradient.setRatio(0.5f);
    EXPECT_EQ(gradient.stops.count, 2u);
    EXPECT_EQ(gradient.stops.ratios[1], 150);
    EXPECT_EQ(gradient.stops.colors[1], 0xFF800080u);
    // Halfway between 0x10000 and 0x30000 is 0x20000. The linear gradient then halves it, which
    // gives 65536, so interpolation comes before the gradient square's own scaling.
    EXPECT_EQ(gradient.gradientMatrix[0], float(0x20000 * 128) / 256);
    EXPECT_EQ(gradient.stops.hash, gradient.stops.computeHash());
    // The same ratio again recomputes nothing.
    gradient.startColors[1] = 0xFF00FF00;
    gradient.setRatio(0.5f);
    EXPECT_EQ(gradient.stops.colors[1], 0xFF800080u);
    // Only a different ratio makes the style read its start and end fields again. Code that edits
    // them after setRatio keeps the old result until the ratio changes.
    gradient.setRatio(0.0f);
    EXPECT_EQ(gradient.stops.colors[1], 0xFF00FF00u);
}

TEST(MorphStyles, ABitmapMatrixAndALineWidthFollowTheRatio) {
    MorphBitmapFillStyle bitmap;
    bitmap.startMatrix.setFixedScale(0x10000, 0x10000);
    bitmap.endMatrix.setFixedScale(0x20000, 0x8000);
    bitmap.endMatrix.tx = 100;
    bitmap.setRatio(0.25f);
    // A quarter of the way, the scales go from 1 to 1.25 and from 1 to 0.875, and the translation
    // from 0 to 25.
    EXPECT_EQ(bitmap.matrix[0], 1.25f);
    EXPECT_EQ(bitmap.matrix[3], 0.875f);
    EXPECT_EQ(bitmap.matrix[4], 25.0f);

    MorphLineStyle line;
    EXPECT_EQ(line.startWidth, 1);
    EXPECT_EQ(line.endWidth, 1);
    line.startWidth = 20;
    line.endWidth = 60;
    auto fill = std::make_unique<MorphSolidFillStyle>();
    fill->endColor = 0xFFFFFFFF;
    // The raw pointer is taken before the fill is moved. It stays valid because the line then owns
    // the object, and it lets the test see that the line's setRatio also reaches its fill.
    MorphSolidFillStyle* colour = fill.get();
    line.setFill(std::move(fill));
    line.setRatio(0.5f);
    EXPECT_EQ(line.stroke.width, 40.0f);
    EXPECT_EQ(colour->color, 0xFF808080u);
}
