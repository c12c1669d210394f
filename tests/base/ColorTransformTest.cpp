/*
 * Checks a colour transform that holds a multiplier and an offset for each of four channels,
 * together with flags that summarise which of them differ from the identity. Writing to the pairs
 * leaves the flags alone, so updateFlags has to run after such a change. The tests also pin the
 * memory layout, in which each pair can be read as one 32-bit word, and the arithmetic applied to
 * a packed colour.
 */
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
    // Bit 1 marks a multiplier other than 256 and bit 2 an offset other than 0, so blue with 128
    // and 10 gives 3. Any departure counts, even 257 or -1.
    const Case cases[] = {
        {ColorTransform::kRed, 256, 0, 0},   {ColorTransform::kRed, 256, 10, 2},
        {ColorTransform::kGreen, 128, 0, 1}, {ColorTransform::kBlue, 128, 10, 3},
        {ColorTransform::kAlpha, 0, 0, 1},   {ColorTransform::kAlpha, 256, -1, 2},
        {ColorTransform::kBlue, 257, 0, 1},  {ColorTransform::kBlue, -256, -255, 3},
    };
    for (const Case& c : cases) {
        ColorTransform transform;
        // A stale value that must be overwritten, not merged with the new bits.
        transform.flags = 99;
        transform.pairs[c.channel] = {c.multiplier, c.offset};
        transform.updateFlags();
        EXPECT_EQ(transform.flags, c.flags)
            << "channel " << c.channel << ": " << c.multiplier << ", " << c.offset;
    }
}

TEST(ColorTransform, ChangesInDifferentChannelsCombine) {
    ColorTransform transform;
    // The two changes sit in different channels, so the flags have to gather bits over the whole
    // transform.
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
    // Skips the four bytes ahead of the pairs; the eight halves then cover four pairs of
    // multiplier and offset, which puts the blue multiplier at index 6.
    std::memcpy(halves, reinterpret_cast<const char*>(&transform) + 4, sizeof halves);
    EXPECT_EQ(halves[0], 0x0102) << "alpha multiplier first";
    EXPECT_EQ(halves[1], 0x0304) << "then alpha offset";
    EXPECT_EQ(halves[6], -1) << "blue last";

    uint32_t alphaWord;
    std::memcpy(&alphaWord, &transform.pairs[ColorTransform::kAlpha], sizeof alphaWord);
    EXPECT_EQ(transform.words[0], alphaWord);
    ColorTransform copy;
    // Copying one word carries both the multiplier and the offset of that channel.
    copy.words[ColorTransform::kAlpha] = transform.words[ColorTransform::kAlpha];
    EXPECT_EQ(copy.pairs[ColorTransform::kAlpha].multiplier, 0x0102);
    EXPECT_EQ(copy.pairs[ColorTransform::kAlpha].offset, 0x0304);
}

// A colour through a transform: each channel scaled by its 8.8 multiplier and moved by its
// offset, clamped at both ends; the identity leaves the colour as it is.
TEST(ColorTransform, ApplyToColorScalesMovesAndClampsEachChannel) {
    struct Case {
        const char* name;
        ColorTransform::Pair alpha, red, green, blue;
        uint32_t colour, expected;
    };
    const ColorTransform::Pair unit{256, 0};
    // Colours are packed as alpha, red, green, blue from the top byte down. Halved red: 200 * 128
    // / 256 = 100 (0x64). Clamped above: red 200 * 2 = 400 and blue 200 + 255 = 455 both become
    // 255. Clamped below: alpha 255 - 300 and green 255 * -1 both become 0. Faded alpha: 255 * 64
    // / 256 = 63.75 drops its fraction and gives 63 (0x3F).
    const Case cases[] = {
        {"identity", unit, unit, unit, unit, 0x80C86432, 0x80C86432},
        {"halved red", unit, {128, 0}, unit, unit, 0xFFC80000, 0xFF640000},
        {"offset green", unit, unit, {256, 16}, unit, 0xFF000000, 0xFF001000},
        {"clamped above", unit, {512, 0}, unit, {256, 255}, 0xFFC800C8, 0xFFFF00FF},
        {"clamped below", {256, -300}, unit, {-256, 0}, unit, 0xFF00FF00, 0x00000000},
        {"alpha faded", {64, 0}, unit, unit, unit, 0xFF102030, 0x3F102030},
    };
    for (const Case& each : cases) {
        ColorTransform transform;
        transform.pairs[ColorTransform::kAlpha] = each.alpha;
        transform.pairs[ColorTransform::kRed] = each.red;
        transform.pairs[ColorTransform::kGreen] = each.green;
        transform.pairs[ColorTransform::kBlue] = each.blue;
        // Brings the flags into line with the pairs just written, since a new transform starts out
        // flagged as the identity.
        transform.updateFlags();
        EXPECT_EQ(transform.applyToColor(each.colour), each.expected) << each.name;
    }
}

}  // namespace
}  // namespace Zunder
