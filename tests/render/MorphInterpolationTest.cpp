// Blending a morph's start and end values: the one integer rule with halves rounding
// up, the colour shortcuts at the ends, and matrices in the form the content asks for.

#include <gtest/gtest.h>

#include "base/geom/ContentVersionSource.h"
#include "render/soft/fills/MorphInterpolation.h"

namespace render::testing {
namespace {

using Zunder::MATRIX;
using Zunder::SRECT;

// The flag is fixed at construction, so one set of matrices can be blended once for older content
// and once for content from version 8 on.
struct Content final : Zunder::ContentVersionSource {
    explicit Content(bool swf8) : swf8(swf8) {}
    bool isSwf8OrLater() const override { return swf8; }
    bool swf8;
};

// Ratios are 16.16, so 0x8000 is one half. From -1 to 0 the middle is -0.5 and gives 0, since
// halves go towards the larger number and not away from zero. From 0 to 255 at 0x4000 the value
// 63.75 gives 64. In the last row the distance between the ends does not fit 32 bits, so the blend
// has to work in a wider type.
TEST(MorphInterpolation, IntegersRoundHalvesUp) {
    struct Case {
        int32_t start, end, ratio, expected;
    } cases[] = {
        {0, 100, 0x8000, 50},  {0, 1, 0x8000, 1},
        {1, 0, 0x8000, 1},     {-1, 0, 0x8000, 0},
        {20, 40, 0x8000, 30},  {0, 255, 0x4000, 64},
        {0, 255, 0xFFFF, 255}, {7, -9, 0, 7},
        {7, -9, 0x10000, -9},  {-0x7FFFFFFF, 0x7FFFFFFF, 0x10000, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interpolateInteger(c.start, c.end, c.ratio), c.expected) << c.start << " " << c.end;
        SRECT out;
        interpolateRect({c.start, c.start, c.start, c.start}, {c.end, c.end, c.end, c.end}, c.ratio, out);
        EXPECT_EQ(out.xmin, c.expected);
        EXPECT_EQ(out.ymax, c.expected);
    }
}

TEST(MorphInterpolation, ColoursBlendEachChannelAndKeepTheirEnds) {
    EXPECT_EQ(interpolateSRGB(0x80FF0010, 0xFF00FF20, 0), 0x80FF0010u);
    EXPECT_EQ(interpolateSRGB(0x80FF0010, 0xFF00FF20, 0x10000), 0xFF00FF20u);
    // Alpha 0x80 and 0xFF average to 191.5, which rounds up to 0xC0, and blue 0x10 and 0x20 meet
    // at 0x18.
    EXPECT_EQ(interpolateSRGB(0x80FF0010, 0xFF00FF20, 0x8000), 0xC0808018u);
    RGBI out;
    interpolateRGBI({0, 255, 10, 100}, {255, 0, 11, 200}, 0x8000, out);
    EXPECT_EQ(out, (RGBI{128, 128, 11, 150}));
}

TEST(MorphInterpolation, MatricesTakeTheFormOfTheContent) {
    for (bool swf8 : {false, true}) {
        MATRIX start, end, out;
        start.setFixedScale(0x10000, 0x10000);
        end.setFixedScale(0x30000, 0x20001);
        start.tx = 0;
        end.tx = 1;
        const Content content(swf8);
        interpolateMatrix(start, end, 0x8000, out, &content);
        EXPECT_EQ(out.isFloat(), swf8);
        EXPECT_EQ(start.isFloat(), swf8) << "the inputs change form with the result";
        EXPECT_EQ(out.tx, 1);
        if (swf8) {
            EXPECT_FLOAT_EQ(out._fp.a, 2.0f);
            // The halfway d lies at 0x18000.8 in 16.16 units: the float form keeps the half unit,
            // the fixed form rounds it up to 0x18001.
            EXPECT_FLOAT_EQ(out._fp.d, 1.5f + 0.5f / 65536);
        } else {
            EXPECT_EQ(out._fixed.a, 0x20000);
            EXPECT_EQ(out._fixed.d, 0x18001);
        }
    }
}

}  // namespace
}  // namespace render::testing
