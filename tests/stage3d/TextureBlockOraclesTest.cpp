// The DXT and ETC1 decoders against independent decoders of the same blocks: libsquish
// for DXT1 and DXT5, and etc1tool (its PKM to PNG decode, read back through
// ImageMagick) for ETC1.

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"

namespace stage3d {
namespace {

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

// libsquish interpolates without the rounding term and gives the three-colour case's
// colour 3 alpha 0; the engine's decoder rounds and keeps that colour opaque black.
// So: channels within 1, and where libsquish has transparent black the engine has
// opaque black.
void expectMatchesSquish(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height, int flags) {
    std::vector<uint8_t> expected(size_t(width) * height * 4), actual(expected.size());
    squish::DecompressImage(expected.data(), int(width), int(height), blocks.data(), flags);
    if (flags & squish::kDxt1)
        decodeDxt1ToArgb(blocks.data(), actual.data(), width, height);
    else
        decodeDxt5ToArgb(blocks.data(), actual.data(), width, height);
    int mismatches = 0;
    for (size_t i = 0; i < expected.size() / 4 && mismatches < 5; ++i) {
        const uint8_t* rgba = &expected[i * 4];
        const uint8_t* bgra = &actual[i * 4];
        if ((flags & squish::kDxt1) && rgba[3] == 0) {
            EXPECT_EQ(bgra[0] | bgra[1] | bgra[2], 0) << "pixel " << i;
            EXPECT_EQ(bgra[3], 255) << "pixel " << i;
            continue;
        }
        const int differences[4] = {rgba[0] - bgra[2], rgba[1] - bgra[1], rgba[2] - bgra[0],
                                    rgba[3] - bgra[3]};
        for (int d : differences)
            if (std::abs(d) > 1) {
                ADD_FAILURE() << "pixel " << i << " differs by " << d;
                ++mismatches;
                break;
            }
    }
}

// DXT5 colour blocks with colour 0 not above colour 1 take the three-colour case here,
// where libsquish (as the GPU formats do) always takes four colours; the random DXT5
// blocks are therefore kept to colour 0 above colour 1.
std::vector<uint8_t> fourColourDxt5Blocks(size_t count, uint32_t seed) {
    std::vector<uint8_t> blocks = randomBytes(count * 16, seed);
    for (size_t b = 0; b < count; ++b) {
        uint8_t* colour = &blocks[b * 16 + 8];
        const uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
        if (c0 > c1) continue;
        std::swap(colour[0], colour[2]);
        std::swap(colour[1], colour[3]);
        if (c0 == c1) colour[0] = colour[1] = 0xFF, colour[2] = colour[3] = 0;
    }
    return blocks;
}

TEST(DxtDecodersAgainstSquish, RandomBlocksOfBothFormats) {
    const uint32_t width = 64, height = 32;
    const size_t count = size_t(width / 4) * (height / 4);
    expectMatchesSquish(randomBytes(count * 8, 1), width, height, squish::kDxt1);
    expectMatchesSquish(fourColourDxt5Blocks(count, 2), width, height, squish::kDxt5);
}

TEST(DxtDecodersAgainstSquish, ExactWhereNoInterpolatedValueIsUsed) {
    // Indices 0 and 1 only (index bits 0b0x), and alpha indices 0 and 1: no rounding.
    std::vector<uint8_t> blocks = randomBytes(64 * 16, 3);
    for (size_t b = 0; b < 64; ++b) {
        uint8_t* block = &blocks[b * 16];
        for (int i = 2; i < 8; ++i) block[i] = 0;  // alpha indices 0
        for (int i = 12; i < 16; ++i) block[i] &= 0x55;
    }
    std::vector<uint8_t> expected(32 * 32 * 4), actual(expected.size());
    squish::DecompressImage(expected.data(), 32, 32, blocks.data(), squish::kDxt5);
    decodeDxt5ToArgb(blocks.data(), actual.data(), 32, 32);
    for (size_t i = 0; i < expected.size(); i += 4) {
        ASSERT_EQ(expected[i], actual[i + 2]) << i / 4;
        ASSERT_EQ(expected[i + 1], actual[i + 1]) << i / 4;
        ASSERT_EQ(expected[i + 2], actual[i]) << i / 4;
        ASSERT_EQ(expected[i + 3], actual[i + 3]) << i / 4;
    }
}

// Random ETC1 blocks whose differential sums stay inside 0-31 (those outside are
// another format's modes, which etc1tool does not decode as ETC1): such blocks are
// turned into individual blocks.
std::vector<uint8_t> validEtc1Blocks(size_t count, uint32_t seed) {
    std::vector<uint8_t> blocks = randomBytes(count * 8, seed);
    for (size_t b = 0; b < count; ++b) {
        uint8_t* block = &blocks[b * 8];
        if (!(block[3] & 2)) continue;
        for (int channel = 0; channel < 3; ++channel) {
            const int base = block[channel] >> 3;
            const int delta = (block[channel] & 7) >= 4 ? (block[channel] & 7) - 8 : block[channel] & 7;
            if (base + delta < 0 || base + delta > 31) block[3] &= uint8_t(~2);
        }
    }
    return blocks;
}

TEST(Etc1DecoderAgainstEtc1tool, RandomBlocks) {
    if (std::string(ETC1TOOL).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "etc1tool is not installed";
    const uint32_t width = 32, height = 16;
    const std::vector<uint8_t> blocks = validEtc1Blocks(size_t(width / 4) * (height / 4), 4);

    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "etc1oracle";
    std::filesystem::create_directories(folder);
    const std::string pkm = (folder / "blocks.pkm").string(), png = (folder / "blocks.png").string();
    const std::string rgb = (folder / "blocks.rgb").string();
    {
        // PKM header: magic, version "10", format 0 (ETC1 RGB), padded and real sides.
        std::ofstream out(pkm, std::ios::binary);
        const uint8_t header[16] = {'P',
                                    'K',
                                    'M',
                                    ' ',
                                    '1',
                                    '0',
                                    0,
                                    0,
                                    uint8_t(width >> 8),
                                    uint8_t(width),
                                    uint8_t(height >> 8),
                                    uint8_t(height),
                                    uint8_t(width >> 8),
                                    uint8_t(width),
                                    uint8_t(height >> 8),
                                    uint8_t(height)};
        out.write(reinterpret_cast<const char*>(header), 16);
        out.write(reinterpret_cast<const char*>(blocks.data()), std::streamsize(blocks.size()));
    }
    ASSERT_EQ(
        std::system((std::string(ETC1TOOL) + " '" + pkm + "' --decode -o '" + png + "' >/dev/null").c_str()),
        0);
    ASSERT_EQ(
        std::system((std::string(IMAGEMAGICK_CONVERT) + " '" + png + "' -depth 8 'rgb:" + rgb + "'").c_str()),
        0);
    std::ifstream in(rgb, std::ios::binary);
    std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), size_t(width) * height * 3);

    std::vector<uint8_t> actual(size_t(width) * height * 4);
    decodeEtc1ToArgb(blocks.data(), actual.data(), width, height, false);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        ASSERT_EQ(expected[i * 3], actual[i * 4 + 2]) << "red of pixel " << i;
        ASSERT_EQ(expected[i * 3 + 1], actual[i * 4 + 1]) << "green of pixel " << i;
        ASSERT_EQ(expected[i * 3 + 2], actual[i * 4]) << "blue of pixel " << i;
        ASSERT_EQ(actual[i * 4 + 3], 255);
    }
}

}  // namespace
}  // namespace stage3d
