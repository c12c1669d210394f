#include <gtest/gtest.h>

#include <cstring>

#include "base/geom/ColorTransform.h"

namespace Zunder {
namespace {

TEST(ColorTransform, StartsAsTheIdentity) {
    const ColorTransform transform;
    EXPECT_EQ(transform.flags, ColorTransform::kIdentity);
    for (const ColorTransform::Pair& pair : transform.pairs) {
        EXPECT_EQ(pair.multiplier, 256);
        EXPECT_EQ(pair.offset, 0);
    }
}

TEST(ColorTransform, UpdateFlagsClassifiesMultipliersAndOffsets) {
    struct Case {
        ColorTransform::Channel channel;
        int16_t multiplier;
        int16_t offset;
        int32_t flags;
    };
    const Case cases[] = {
        {ColorTransform::kRed, 256, 0, 0},   {ColorTransform::kRed, 256, 10, 2},
        {ColorTransform::kGreen, 128, 0, 1}, {ColorTransform::kBlue, 128, 10, 3},
        {ColorTransform::kAlpha, 0, 0, 1},   {ColorTransform::kAlpha, 256, -1, 2},
        {ColorTransform::kBlue, 257, 0, 1},  {ColorTransform::kBlue, -256, -255, 3},
    };
    for (const Case& c : cases) {
        ColorTransform transform;
        transform.flags = 99;
        transform.pairs[c.channel] = {c.multiplier, c.offset};
        transform.updateFlags();
        EXPECT_EQ(transform.flags, c.flags)
            << "channel " << c.channel << ": " << c.multiplier << ", " << c.offset;
    }
}

TEST(ColorTransform, ChangesInDifferentChannelsCombine) {
    ColorTransform transform;
    transform.pairs[ColorTransform::kAlpha].multiplier = 128;
    transform.pairs[ColorTransform::kBlue].offset = 10;
    transform.updateFlags();
    EXPECT_EQ(transform.flags, ColorTransform::kMultipliersAndOffsets);
    transform.setIdentity();
    EXPECT_EQ(transform.flags, ColorTransform::kIdentity);
}

TEST(ColorTransform, PairsLieAlphaFirstAndShareTheirWords) {
    ColorTransform transform;
    transform.pairs[ColorTransform::kAlpha] = {0x0102, 0x0304};
    transform.pairs[ColorTransform::kBlue] = {-1, 0};
    int16_t halves[8];
    std::memcpy(halves, reinterpret_cast<const char*>(&transform) + 4, sizeof halves);
    EXPECT_EQ(halves[0], 0x0102) << "alpha multiplier first";
    EXPECT_EQ(halves[1], 0x0304) << "then alpha offset";
    EXPECT_EQ(halves[6], -1) << "blue last";

    uint32_t alphaWord;
    std::memcpy(&alphaWord, &transform.pairs[ColorTransform::kAlpha], sizeof alphaWord);
    EXPECT_EQ(transform.words[0], alphaWord);
    ColorTransform copy;
    copy.words[ColorTransform::kAlpha] = transform.words[ColorTransform::kAlpha];
    EXPECT_EQ(copy.pairs[ColorTransform::kAlpha].multiplier, 0x0102);
    EXPECT_EQ(copy.pairs[ColorTransform::kAlpha].offset, 0x0304);
}

}  // namespace
}  // namespace Zunder
