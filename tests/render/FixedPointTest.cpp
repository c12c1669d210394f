#include <gtest/gtest.h>

#include <cmath>

#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

TEST(FixedPoint, AFixedPositionRoundsToTheNearestUnitWithHalvesUpward) {
    struct Case {
        int64_t position;
        int32_t unit;
    };
    const Case cases[] = {{0, 0},
                          {kFixedHalf - 1, 0},
                          {kFixedHalf, 1},
                          {toFixed(5) + kFixedHalf - 1, 5},
                          {toFixed(5) + kFixedHalf, 6},
                          {-kFixedHalf, 0},
                          {-kFixedHalf - 1, -1},
                          {toFixed(-3) + kFixedHalf, -2},
                          {toFixed(-3) - kFixedHalf, -3},
                          {toFixed(1 << 20) + kFixedHalf, (1 << 20) + 1}};
    for (auto [position, unit] : cases) EXPECT_EQ(roundFixed(position), unit) << position;
}

// Halves go away from zero, and the largest double below a half (where adding a half
// first would round up) stays at zero, as std::lround has them; beyond 2^52 every
// double is whole, and infinities and NaN give what std::lround gives.
TEST(FixedPoint, RoundingHalfAwayFromZeroGivesWhatLroundGives) {
    const double justBelowHalf = std::nextafter(0.5, 0.0);
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             -2.5,
                             justBelowHalf,
                             -justBelowHalf,
                             std::nextafter(2.5, 0.0),
                             std::nextafter(-2.5, 0.0),
                             4503599627370495.5,
                             -4503599627370495.5,
                             4503599627370497.0,
                             1e300,
                             -1e300,
                             HUGE_VAL,
                             std::nan("")};
    for (double value : values) EXPECT_EQ(roundHalfAway(value), std::lround(value)) << value;
    EXPECT_EQ(roundHalfAway(justBelowHalf), 0);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

TEST(FixedPoint, OnlyTheFivePowersOfTwoUpToSixteenAreScales) {
    struct Case {
        int32_t value;
        bool isScale;
        int shift;
    };
    const Case cases[] = {{1, true, 0},  {2, true, 1},  {4, true, 2},   {8, true, 3},  {16, true, 4},
                          {0, false, 0}, {3, false, 0}, {32, false, 0}, {-2, false, 0}};
    for (auto [value, isScale, shift] : cases) {
        EXPECT_EQ(isAntialiasScale(value), isScale) << value;
        EXPECT_EQ(subPixelShift(value), shift) << value;
    }
}

// A left edge from (2, 0) to (3, 2) lies at x = 2.5 on row 1: the fixed stepper of
// content up to SWF 12 rounds that half up to 3, the float stepper of later content to
// the even 2, so only the float edge paints pixel (2, 1).
TEST(FixedPoint, FixedEdgesRoundHalvesUpAndFloatEdgesToEven) {
    struct Case {
        int32_t swfVersion;
        bool paintsTheHalfPixel;
    };
    for (auto [swfVersion, paintsTheHalfPixel] : {Case{12, false}, {13, true}}) {
        RasterGlobals globals;
        RasterThreadSlots slots;
        PaintCanvas canvas(10, 2, Canvas::kAlpha32);
        canvas.fill32(0xFFFFFFFF);
        RasterContext context(globals, slots);
        context.effectiveSwfVersion = swfVersion;
        context.beginPaint(&canvas.canvas, nullptr, 1);
        context.readBackTarget = 1;
        context.resetEdges();
        SolidShape red(0xFFFF0000, REdge::kEvenOdd);
        red.polygon({{2, 0}, {8, 0}, {8, 2}, {3, 2}});
        ASSERT_TRUE(red.addTo(context));
        context.flush();
        EXPECT_EQ(canvas.pixel32(2, 0), 0xFFFF0000u) << swfVersion;
        EXPECT_EQ(canvas.pixel32(2, 1), paintsTheHalfPixel ? 0xFFFF0000u : 0xFFFFFFFFu) << swfVersion;
        EXPECT_EQ(canvas.pixel32(3, 1), 0xFFFF0000u) << swfVersion;
    }
}

}  // namespace
}  // namespace render::testing
