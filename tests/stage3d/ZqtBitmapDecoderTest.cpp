// ZQT textures shown as bitmaps: the contact sheet's size and layout, the fill of
// areas without data, and the pixels' byte order and premultiplication.

#include <gtest/gtest.h>

#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "stage3d/zqt/TextureBlockDecoders.h"
#include "stage3d/zqt/ZqtBitmapDecoder.h"
#include "tests/stage3d/ZqtTestStreams.h"
#include "tools/zqt/ZqtWriter.h"

namespace stage3d {
namespace {

using render::SBitmapCore;
using zqtwriter::ZqtWriter;

constexpr int32_t kSheetSwfVersion = 50;

uint32_t sheetPixel(SBitmapCore& bitmap, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(bitmap.bits.get() + y * bitmap.rowBytes.get())[x];
}

// DXT1 blocks of one colour (5:6:5 `colour`, every index 0).
std::vector<uint8_t> solidDxt1(uint32_t blocks, uint16_t colour) {
    std::vector<uint8_t> bytes(blocks * 8, 0);
    for (uint32_t b = 0; b < blocks; ++b) {
        bytes[b * 8] = uint8_t(colour), bytes[b * 8 + 1] = uint8_t(colour >> 8);
        bytes[b * 8 + 2] = 0, bytes[b * 8 + 3] = 0;  // colour 1 black: four-colour case
    }
    return bytes;
}

TEST(ZqtBitmapDecoder, BlockFormatsShowEachFamilyAndEveryLevel) {
    // 64 x 64 raw DXT1 only, 7 levels, each level its own colour (red 5-bit = level x 4).
    ZqtWriter writer({3, false, 6, 6, 7, -1});
    for (uint32_t level = 0; level < 7; ++level) {
        const uint32_t side = 64 >> level, blocks = std::max(side / 4, 1u) * std::max(side / 4, 1u);
        writer.subStream(solidDxt1(blocks, uint16_t((level * 4 + 3) << 11))).absent().absent();
    }
    const std::vector<uint8_t> data = writer.bytes();
    SBitmapCore bitmap;
    ZqtBitmapDecoder decoder(data.data(), data.size(), &bitmap, kSheetSwfVersion);
    uint8_t headerRead = 0;
    ASSERT_TRUE(decoder.readHeader(&headerRead));
    EXPECT_EQ(headerRead, 1);
    EXPECT_EQ(decoder.width(), 192);
    EXPECT_EQ(decoder.height(), 96);
    EXPECT_FALSE(decoder.hasAlpha());
    ASSERT_TRUE(decoder.decode());
    EXPECT_EQ(bitmap.transparent, 0);

    auto levelRed = [](uint32_t level) {
        const uint32_t v = level * 4 + 3;
        return 0xFF000000u | (v << 3 | v >> 2) << 16;
    };
    EXPECT_EQ(sheetPixel(bitmap, 0, 0), levelRed(0));
    EXPECT_EQ(sheetPixel(bitmap, 63, 63), levelRed(0));
    const int32_t levelX[7] = {0, 0, 32, 48, 56, 60, 62};
    for (uint32_t level = 1; level < 7; ++level) {
        EXPECT_EQ(sheetPixel(bitmap, levelX[level], 64), levelRed(level)) << level;
        const int32_t side = 64 >> level;
        EXPECT_EQ(sheetPixel(bitmap, levelX[level] + side - 1, 64 + side - 1), levelRed(level)) << level;
    }
    // Beside and below the levels, and the empty PVRTC and ETC1 columns: the white fill.
    EXPECT_EQ(sheetPixel(bitmap, 40, 90), 0xFFFFFFFFu);
    EXPECT_EQ(sheetPixel(bitmap, 63, 64), 0xFFFFFFFFu);
    EXPECT_EQ(sheetPixel(bitmap, 64, 0), 0xFFFFFFFFu);
    EXPECT_EQ(sheetPixel(bitmap, 128, 10), 0xFFFFFFFFu);
}

TEST(ZqtBitmapDecoder, CubesAreCrossesAndAlphaFormatsStartTransparent) {
    // A 32 x 32 cube of format 1 with 2 levels, all absent: 128 x 144, transparent.
    ZqtWriter writer({1, true, 5, 5, 2, -1});
    writer.absent(12);
    const std::vector<uint8_t> data = writer.bytes();
    SBitmapCore bitmap;
    ZqtBitmapDecoder decoder(data.data(), data.size(), &bitmap, kSheetSwfVersion);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_EQ(decoder.width(), 128);
    EXPECT_EQ(decoder.height(), 144);
    EXPECT_TRUE(decoder.hasAlpha());
    ASSERT_TRUE(decoder.decode());
    EXPECT_EQ(bitmap.transparent, 1);
    EXPECT_EQ(sheetPixel(bitmap, 40, 40), 0u);
}

TEST(ZqtBitmapDecoder, RawCubeFacesLandOnTheCross) {
    // A raw DXT1 cube of 8 x 8, one level: face f is red 5-bit 4f + 3.
    ZqtWriter writer({3, true, 3, 3, 1, -1});
    for (uint32_t face = 0; face < 6; ++face)
        writer.subStream(solidDxt1(4, uint16_t((face * 4 + 3) << 11))).absent(2);
    const std::vector<uint8_t> data = writer.bytes();
    SBitmapCore bitmap;
    ZqtBitmapDecoder decoder(data.data(), data.size(), &bitmap, kSheetSwfVersion);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_EQ(decoder.width(), 8 * 3 * 4);
    EXPECT_EQ(decoder.height(), (8 + 4) * 3);
    ASSERT_TRUE(decoder.decode());
    const int32_t cross[6][2] = {{0, 8}, {16, 8}, {8, 16}, {8, 0}, {24, 8}, {8, 8}};
    for (uint32_t face = 0; face < 6; ++face) {
        const uint32_t v = face * 4 + 3;
        EXPECT_EQ(sheetPixel(bitmap, cross[face][0] + 7, cross[face][1] + 7), 0xFF000000u | (v << 3 | v >> 2)
                                                                                                << 16)
            << face;
    }
}

TEST(ZqtBitmapDecoder, PixelImagesBecomePremultipliedWords) {
    // Format 1 keeps red, green, blue, alpha bytes; the sheet holds 0xAARRGGBB words.
    ZqtWriter writer({1, false, 2, 2, 1, -1});
    writer.subStream(zqttest::jxrFile(4, 4, std::vector<uint32_t>(16, 0x80FF4020), true));
    const std::vector<uint8_t> data = writer.bytes();
    SBitmapCore bitmap;
    ZqtBitmapDecoder decoder(data.data(), data.size(), &bitmap, kSheetSwfVersion);
    ASSERT_TRUE(decoder.decode());
    EXPECT_EQ(sheetPixel(bitmap, 3, 3), 0x807F2010u);  // each channel x 128 >> 8
    EXPECT_EQ(sheetPixel(bitmap, 0, 4), 0u);           // the transparent fill below
}

TEST(ZqtBitmapDecoder, OtherFormatsGiveAnEmptySheetAndRefusedBlocksNoHeader) {
    ZqtWriter writer({8, false, 3, 2, 1, -1});
    writer.absent();
    const std::vector<uint8_t> data = writer.bytes();
    SBitmapCore bitmap;
    ZqtBitmapDecoder decoder(data.data(), data.size(), &bitmap, kSheetSwfVersion);
    ASSERT_TRUE(decoder.readHeader());
    EXPECT_EQ(decoder.width(), 8);
    EXPECT_EQ(decoder.height(), 6);
    ASSERT_TRUE(decoder.decode());
    EXPECT_EQ(sheetPixel(bitmap, 0, 0), 0u);

    const uint8_t refused[] = {'Z', 'Q', 'T', 0, 0, 0};
    ZqtBitmapDecoder none(refused, sizeof refused, &bitmap, kSheetSwfVersion);
    EXPECT_FALSE(none.readHeader());
    EXPECT_FALSE(none.decode());
}

}  // namespace
}  // namespace stage3d
