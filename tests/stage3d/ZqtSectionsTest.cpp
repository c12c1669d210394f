// The coded ZQT sections: LZMA streams placed into block fields and JPEG XR images
// placed as block colours or texture pixels, on blocks made by the ZQT writer with the
// engine's LZMA and JPEG XR encoders.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "tests/stage3d/ZqtTestStreams.h"
#include "tools/zqt/ZqtWriter.h"

namespace stage3d {
namespace {

using zqtwriter::ZqtWriter;

constexpr int32_t kApplicationSwfVersion = 50;

std::vector<uint8_t> lzma(const std::vector<uint8_t>& data) {
    return zqttest::lzmaStream(data);
}

std::vector<uint8_t> jxr(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                         bool alpha = false) {
    return zqttest::jxrFile(width, height, pixels, alpha);
}

std::vector<uint8_t> bytesOf(const uint8_t* at, size_t count) {
    return std::vector<uint8_t>(at, at + count);
}

TEST(ZqtLzmaStreams, EntriesGoIntoTheirFieldsOfEachFamily) {
    // 8 x 8 Compressed (format 2): 2 x 2 blocks in every family.
    const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> flags = {1, 2, 4, 7};
    const std::vector<uint8_t> control = {0x02, 0x01, 0xE0, 0x1C};
    ZqtWriter writer({2, false, 3, 3, 1, -1});
    writer.subStream(lzma(indices)).absent();                           // DXT1
    writer.subStream(lzma(flags)).subStream(lzma(indices)).absent();    // PVRTC
    writer.subStream(lzma(control)).subStream(lzma(indices)).absent();  // ETC1
    const std::vector<uint8_t> data = writer.bytes();
    ZqtDecoder decoder(kApplicationSwfVersion, data.data(), data.size(), true, 0);

    ASSERT_TRUE(decoder.decode(ZqtTarget::Dxt));
    for (int block = 0; block < 4; ++block) {
        const uint8_t* b = decoder.levelData(0, 0) + block * 8;
        EXPECT_EQ(bytesOf(b, 4), std::vector<uint8_t>(4, 0)) << block;
        EXPECT_EQ(bytesOf(b + 4, 4), bytesOf(indices.data() + block * 4, 4)) << block;
    }

    ASSERT_TRUE(decoder.decode(ZqtTarget::Pvrtc));
    const uint8_t* pvrtc = decoder.levelData(0, 0);
    // Flag bits: mode into byte 4 bit 0, colour A opaque byte 5 bit 7, colour B byte 7 bit 7.
    const std::array<std::array<uint8_t, 4>, 4> colourBytes = {
        {{1, 0, 0, 0}, {0, 0x80, 0, 0}, {0, 0, 0, 0x80}, {1, 0x80, 0, 0x80}}};
    for (int block = 0; block < 4; ++block) {
        EXPECT_EQ(bytesOf(pvrtc + block * 8, 4), bytesOf(indices.data() + block * 4, 4)) << block;
        EXPECT_EQ(bytesOf(pvrtc + block * 8 + 4, 4),
                  std::vector<uint8_t>(colourBytes[block].begin(), colourBytes[block].end()))
            << block;
    }

    ASSERT_TRUE(decoder.decode(ZqtTarget::Etc1));
    for (int block = 0; block < 4; ++block) {
        const uint8_t* b = decoder.levelData(0, 0) + block * 8;
        EXPECT_EQ(b[3], control[block]) << block;
        EXPECT_EQ(bytesOf(b + 4, 4), bytesOf(indices.data() + block * 4, 4)) << block;
    }
    EXPECT_FALSE(decoder.levelEmpty(0));
}

TEST(ZqtLzmaStreams, BrokenStreamsFailTheSection) {
    const std::vector<uint8_t> indices(16, 0x55);
    std::vector<uint8_t> corrupt = lzma(indices);
    for (size_t i = 5; i < corrupt.size(); ++i) corrupt[i] ^= 0xA5;
    std::vector<uint8_t> tooLong = lzma(std::vector<uint8_t>(17, 0x55));
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        bool accepted;
    };
    for (const Case& c :
         {Case{"the level's entries", lzma(indices), true},
          Case{"fewer entries: the rest stays zero", lzma(std::vector<uint8_t>(8, 0x55)), true},
          Case{"more entries than the level holds", tooLong, false},
          Case{"shorter than its properties", {0x5D, 0, 0, 1}, false},
          Case{"corrupt data", corrupt, false}}) {
        ZqtWriter writer({2, false, 3, 3, 1, -1});
        writer.subStream(c.stream).absent().absent(3).absent(3);
        const std::vector<uint8_t> data = writer.bytes();
        ZqtDecoder decoder(kApplicationSwfVersion, data.data(), data.size(), true, 0);
        EXPECT_EQ(decoder.decode(ZqtTarget::Dxt), c.accepted) << c.what;
        // A section that is stepped over is not unpacked.
        EXPECT_TRUE(decoder.decode(ZqtTarget::Etc1)) << c.what;
    }
}

// A version-3 RGB texture of 8 x 8 (2 x 2 blocks) whose only data is the ETC2 section:
// control bytes, mode codes, index words and a 2 x 4 endpoint image.
std::vector<uint8_t> etc2Texture(const std::vector<uint8_t>& image, uint8_t formatCode = 12) {
    const std::vector<uint8_t> control(4, 0x02);  // differential bit: the mode codes decide
    const std::vector<uint8_t> modeCodes = {0 | 0 << 2 | 2 << 4 | 3 << 6};
    const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ZqtWriter writer({formatCode, false, 3, 3, 1, 3});
    writer.absent(2).absent(3).absent(3);
    writer.subStream(lzma(control));
    if (formatCode == 12) writer.subStream(lzma(modeCodes));
    writer.subStream(lzma(indices)).subStream(image);
    return writer.bytes();
}

TEST(ZqtEndpointImages, Etc2ColoursFollowTheModeCodesAndTheFreeBits) {
    // Blocks 0 and 1 are T mode, 2 differential, 3 planar. Rows 0-1 of the image carry
    // the first colours, rows 2-3 the second.
    const std::vector<uint32_t> pixels = {
        0xFF7C50A0, 0xFF6C0000,  // first colours of blocks 0 and 1: R 0x7C (p 1, q 3) and 0x6C (p 1, q 2)
        0xFF884010, 0xFF000000,  // blocks 2 and 3
        0xFF8030F0, 0xFF000000,  // second colours
        0xFF983010, 0xFF000000,
    };
    const std::vector<uint8_t> data = etc2Texture(jxr(2, 4, pixels));
    ZqtDecoder decoder(kApplicationSwfVersion, data.data(), data.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::Etc2));
    const uint8_t* blocks = decoder.levelData(0, 0);
    // T mode: b0 = free bits | (R >> 6) << 3 | (R >> 4) & 3.
    EXPECT_EQ(blocks[0], 0xE0 | 1 << 3 | 3);
    EXPECT_EQ(blocks[1], 0x5A);
    EXPECT_EQ(blocks[2], 0x83);
    EXPECT_EQ(blocks[3], 0xF2);
    EXPECT_EQ(blocks[8], 0x04 | 1 << 3 | 2);
    // Differential: 5-bit bases, then deltas 19 - 17 = 2, 6 - 8 = -2, 2 - 2 = 0.
    EXPECT_EQ(bytesOf(blocks + 16, 4), (std::vector<uint8_t>{0x8A, 0x46, 0x10, 0x02}));
    // The index words overwrite the mode codes once the image is placed.
    EXPECT_EQ(bytesOf(blocks + 4, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(bytesOf(blocks + 28, 4), (std::vector<uint8_t>{13, 14, 15, 16}));
    // 4 blocks: one byte of zeros after them.
    EXPECT_EQ(decoder.outputSize(), 52u + 33);

    // Both T blocks decode in T mode: their paint colour 0 is base 1.
    std::vector<uint8_t> decoded(8 * 8 * 4);
    decodeEtc2ToArgb(blocks, decoded.data(), 8, 8, false);
    EXPECT_EQ(decoded[2], 0x77);  // red of base 1 of block 0: (R >> 4) 7 expanded
}

TEST(ZqtEndpointImages, SizeAndPixelFormatOfTheImageAreChecked) {
    const std::vector<uint32_t> narrow(1 * 4, 0xFF102030), wide(3 * 4, 0xFF102030);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool accepted;
    };
    for (const Case& c :
         {Case{"the expected size", jxr(2, 4, std::vector<uint32_t>(8, 0xFF102030)), true},
          Case{"one column narrower", jxr(1, 4, narrow), true},
          Case{"one column wider", jxr(3, 4, wide), false},
          Case{"another pixel format", jxr(2, 4, std::vector<uint32_t>(8, 0x80102030), true), false},
          Case{"not an image", {1, 2, 3, 4, 5, 6, 7, 8}, false}}) {
        const std::vector<uint8_t> data = etc2Texture(c.image);
        ZqtDecoder decoder(kApplicationSwfVersion, data.data(), data.size(), true, 0);
        EXPECT_EQ(decoder.decode(ZqtTarget::Etc2), c.accepted) << c.what;
    }
}

TEST(ZqtUncompressedImages, PixelsComeOutAsRgbaBytes) {
    // 4 x 2 level; the image of level 0 is full size, level 1 (2 x 1) gets a 1 x 1 image.
    std::vector<uint32_t> pixels(8);
    for (uint32_t i = 0; i < 8; ++i)
        pixels[i] = 0x40000000u * (i & 3) | (i * 20) << 16 | (i * 10) << 8 | (200 - i);
    ZqtWriter rgb({0, false, 2, 1, 2, -1});
    rgb.subStream(jxr(4, 2, pixels)).subStream(jxr(1, 1, {0xFF0A0B0C}));
    const std::vector<uint8_t> rgbData = rgb.bytes();
    ZqtDecoder decoder(kApplicationSwfVersion, rgbData.data(), rgbData.size(), true, 0);
    ASSERT_TRUE(decoder.decode(ZqtTarget::Dxt));  // the target does not matter here
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(bytesOf(decoder.levelData(0, 0) + i * 4, 4),
                  (std::vector<uint8_t>{uint8_t(i * 20), uint8_t(i * 10), uint8_t(200 - i), 255}))
            << i;
    EXPECT_EQ(bytesOf(decoder.levelData(1, 0), 8), (std::vector<uint8_t>{10, 11, 12, 255, 0, 0, 0, 0}));

    ZqtWriter rgba({1, false, 2, 1, 1, -1});
    rgba.subStream(jxr(4, 2, pixels, true));
    const std::vector<uint8_t> rgbaData = rgba.bytes();
    ZqtDecoder alpha(kApplicationSwfVersion, rgbaData.data(), rgbaData.size(), true, 0);
    ASSERT_TRUE(alpha.decode(ZqtTarget::Rgba));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(alpha.levelData(0, 0)[i * 4 + 3], uint8_t(0x40 * (i & 3))) << i;

    // The 4:4:4:4 form of the same image stores its rows bottom-up.
    ZqtWriter packed({6, false, 2, 1, 1, -1});
    packed.subStream(jxr(4, 2, pixels, true));
    const std::vector<uint8_t> packedData = packed.bytes();
    ZqtDecoder words(kApplicationSwfVersion, packedData.data(), packedData.size(), true, 0);
    ASSERT_TRUE(words.decode(ZqtTarget::Rgba));
    const uint8_t* level = words.levelData(0, 0);
    const uint32_t first = pixels[0], firstWord = level[8] | level[9] << 8;  // row 0 is stored last
    EXPECT_EQ(firstWord,
              (first >> 20 & 0xF) << 12 | (first >> 12 & 0xF) << 8 | (first >> 4 & 0xF) << 4 | first >> 28);
}

}  // namespace
}  // namespace stage3d
