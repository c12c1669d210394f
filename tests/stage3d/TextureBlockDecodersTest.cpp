// The block decoders on blocks made by hand from the formats' bit layouts, with the
// expected pixels worked out from the formats' definitions.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"

namespace stage3d {
namespace {

using Bgra = std::array<uint8_t, 4>;

Bgra pixelAt(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    const uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Sixteen 3-bit EAC indices, pixel p = column x 4 + row, most significant first.
void packEacIndices(uint8_t* block, const std::array<uint8_t, 16>& indexAtPosition) {
    uint64_t bits = 0;
    for (int p = 0; p < 16; ++p) bits |= uint64_t(indexAtPosition[p] & 7) << (45 - 3 * p);
    for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (40 - 8 * i));
}

// ----- DXT -----

TEST(Dxt1Decoder, FourColourBlockInterpolatesWithRounding) {
    // Colour 0 pure red, colour 1 pure blue; pixels 0-3 take indices 0-3.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0};
    std::vector<uint8_t> pixels(4 * 4 * 4);
    decodeDxt1ToArgb(block, pixels.data(), 4, 4);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Bgra{85, 0, 170, 255}));  // (2 x 255 + 1) / 3 = 170
    EXPECT_EQ(pixelAt(pixels, 4, 3, 0), (Bgra{170, 0, 85, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 0, 1), (Bgra{0, 0, 255, 255}));
}

TEST(Dxt1Decoder, EqualColoursUseTheThreeColourCaseWithOpaqueBlack) {
    // Colour 0 = colour 1 = pure green; every pixel takes index 3, except pixel 1 (index 2).
    const uint8_t block[8] = {0xE0, 0x07, 0xE0, 0x07, 0b11111011, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> pixels(4 * 4 * 4);
    decodeDxt1ToArgb(block, pixels.data(), 4, 4);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 3, 3), (Bgra{0, 0, 0, 255}));
}

TEST(Dxt5Decoder, AlphaRampsOfBothModes) {
    struct Case {
        uint8_t alpha0, alpha1;
        std::array<uint8_t, 8> alphas;
    };
    for (const Case& c : {Case{255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
                          Case{0, 255, {0, 255, 51, 102, 153, 204, 0, 255}}}) {
        // Pixels 0-7 (row order) take alpha indices 0-7.
        uint64_t indices = 0;
        for (uint64_t i = 0; i < 8; ++i) indices |= i << (3 * i);
        uint8_t block[16] = {c.alpha0, c.alpha1};
        for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(indices >> (8 * i));
        // The colour half: three-colour case (0 = 1 = white), pixels 0 and 4 index 3.
        const uint8_t colour[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x03, 0, 0};
        std::memcpy(block + 8, colour, 8);
        std::vector<uint8_t> pixels(4 * 4 * 4);
        decodeDxt5ToArgb(block, pixels.data(), 4, 4);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(pixels[i * 4 + 3], c.alphas[i]) << int(c.alpha0) << " " << i;
        // Colour 3 of the three-colour case is black with the block's alpha.
        EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{0, 0, 0, c.alphas[0]}));
        EXPECT_EQ(pixelAt(pixels, 4, 0, 1), (Bgra{0, 0, 0, c.alphas[4]}));
        EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Bgra{255, 255, 255, c.alphas[1]}));
    }
}

TEST(Dxt1Decoder, LevelsBelowOneBlockWriteOnlyTheirPixels) {
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0b00000100, 0b00000011, 0, 0};
    for (auto [width, height] : {std::pair{2u, 1u}, std::pair{1u, 2u}, std::pair{1u, 1u}}) {
        std::vector<uint8_t> pixels(width * height * 4 + 8, 0xEE);
        decodeDxt1ToArgb(block, pixels.data(), width, height);
        for (size_t i = width * height * 4; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0xEE) << width;
        EXPECT_EQ(pixelAt(pixels, width, 0, 0), (Bgra{0, 0, 255, 255}));
        // Pixel (1, 0) has index 1 (blue); pixel (0, 1) index 3.
        if (width == 2) {
            EXPECT_EQ(pixelAt(pixels, width, 1, 0), (Bgra{255, 0, 0, 255}));
        }
        if (height == 2) {
            EXPECT_EQ(pixelAt(pixels, width, 0, 1), (Bgra{170, 0, 85, 255}));
        }
    }
}

// ----- ETC1 -----

// Individual mode, side by side: first sub-block (8, 4, 0) nibbles with code word 0,
// second (15, 0, 0) with code word 7; pixel (0, 1) takes index 3 (-b).
constexpr uint8_t kIndividualBlock[8] = {0x8F, 0x40, 0x00, 0x1C, 0x00, 0x02, 0x00, 0x02};
// Differential mode, one above the other: red 16 + 3, green 0 - 4 (wraps: an ETC2-only
// pattern), blue 0 + 0; code words 1 and 0.
constexpr uint8_t kDifferentialBlock[8] = {0x83, 0x04, 0x00, 0x23, 0, 0, 0, 0};

TEST(Etc1Decoder, IndividualAndDifferentialModes) {
    std::vector<uint8_t> pixels(16 * 4);
    decodeEtc1ToArgb(kIndividualBlock, pixels.data(), 4, 4, false);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{2, 70, 138, 255}));  // 0x88, 0x44, 0 + 2
    EXPECT_EQ(pixelAt(pixels, 4, 1, 3), (Bgra{2, 70, 138, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 0, 1), (Bgra{0, 60, 128, 255}));   // - 8, clamped
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Bgra{47, 47, 255, 255}));  // 0xFF, 0, 0 + 47
    EXPECT_EQ(pixelAt(pixels, 4, 3, 3), (Bgra{47, 47, 255, 255}));

    decodeEtc1ToArgb(kDifferentialBlock, pixels.data(), 4, 4, false);
    // Red 16 -> 132 and 19 -> 156; green 0 and (0 - 4) mod 256 = 252 -> 231.
    EXPECT_EQ(pixelAt(pixels, 4, 3, 1), (Bgra{5, 5, 137, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 0, 2), (Bgra{2, 233, 158, 255}));
}

TEST(Etc1Decoder, AlphaOnlyChangesOnlyTheAlphaByte) {
    std::vector<uint8_t> pixels(16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before = pixels;
    decodeEtc1ToArgb(kIndividualBlock, pixels.data(), 4, 4, true);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 4 != 3) {
            EXPECT_EQ(pixels[i], before[i]) << i;
        }
    }
    EXPECT_EQ(pixels[3], 70);                    // green of pixel (0, 0)
    EXPECT_EQ(pixels[(1 * 4 + 0) * 4 + 3], 60);  // pixel (0, 1)
    EXPECT_EQ(pixels[2 * 4 + 3], 47);            // pixel (2, 0)
}

// ----- ETC2 -----

// Index word giving pixels (1, 0), (2, 0), (3, 0) the indices 1, 2, 3 and every other
// pixel index 0: positions 4, 8 and 12.
constexpr uint8_t kPaintIndices[4] = {0x11, 0x00, 0x10, 0x10};

std::vector<uint8_t> decodeEtc2Block(const uint8_t colour[4], const uint8_t indices[4]) {
    uint8_t block[8];
    std::memcpy(block, colour, 4);
    std::memcpy(block + 4, indices, 4);
    std::vector<uint8_t> pixels(16 * 4, 0);
    decodeEtc2ToArgb(block, pixels.data(), 4, 4, false);
    return pixels;
}

TEST(Etc2Decoder, RedOverflowSelectsTMode) {
    // Red base 0, delta -1: T mode. Base 1 (3, 5, 10), base 2 (8, 0, 15), distance index 3.
    const uint8_t colour[4] = {0x07, 0x5A, 0x80, 0xF7};
    const std::vector<uint8_t> pixels = decodeEtc2Block(colour, kPaintIndices);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{0xAA, 0x55, 0x33, 0}));  // alpha left as it was
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Bgra{255, 16, 152, 0}));      // base 2 + 16
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Bgra{255, 0, 136, 0}));       // base 2
    EXPECT_EQ(pixelAt(pixels, 4, 3, 0), (Bgra{239, 0, 120, 0}));       // base 2 - 16
}

TEST(Etc2Decoder, GreenOverflowSelectsHModeWithTheOrderBit) {
    // Green 30 + 3: H mode. Base 1 (10, 1, 7) is above base 2 (5, 7, 12), so the distance
    // index is 0b001: 6.
    const uint8_t colour[4] = {0x50, 0xF3, 0xAB, 0xE2};
    const std::vector<uint8_t> pixels = decodeEtc2Block(colour, kPaintIndices);
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{125, 23, 176, 0}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Bgra{113, 11, 164, 0}));
    EXPECT_EQ(pixelAt(pixels, 4, 2, 0), (Bgra{210, 125, 91, 0}));
    EXPECT_EQ(pixelAt(pixels, 4, 3, 0), (Bgra{198, 113, 79, 0}));
}

TEST(Etc2Decoder, BlueOverflowSelectsPlanar) {
    // Blue 0 - 4: planar. Origin black, H red 63, V blue 63.
    const uint8_t colour[4] = {0x00, 0x00, 0x04, 0x7F};
    const uint8_t rest[4] = {0x00, 0x00, 0x00, 0x3F};
    const std::vector<uint8_t> pixels = decodeEtc2Block(colour, rest);
    const uint8_t ramp[4] = {0, 64, 128, 191};  // (i x 255 + 2) >> 2
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pixelAt(pixels, 4, i, 0), (Bgra{0, 0, ramp[i], 0})) << i;
        EXPECT_EQ(pixelAt(pixels, 4, 0, i), (Bgra{ramp[i], 0, 0, 0})) << i;
    }
    EXPECT_EQ(pixelAt(pixels, 4, 3, 3), (Bgra{191, 0, 191, 0}));
}

TEST(Etc2Decoder, ValidDifferentialBlocksDecodeAsEtc1) {
    // Red 16 + 3, green 8 - 4, blue 1 + 0: in range, so differential.
    const uint8_t block[8] = {0x83, 0x44, 0x08, 0x23, 0x12, 0x34, 0x56, 0x78};
    std::vector<uint8_t> etc1(64), etc2(64);
    decodeEtc1ToArgb(block, etc1.data(), 4, 4, false);
    decodeEtc2ToArgb(block, etc2.data(), 4, 4, false);
    for (size_t i = 0; i < etc1.size(); ++i) {
        if (i % 4 != 3) {
            EXPECT_EQ(etc1[i], etc2[i]) << i;
        }
    }
}

TEST(EacDecoder, AlphaIsBasePlusModifierTimesMultiplier) {
    struct Case {
        uint8_t base, multiplierAndTable;
        std::array<uint8_t, 8> alphas;  // for indices 0-7
    };
    for (const Case& c : {
             // Table 13 (-1, -2, -3, -10, 0, 1, 2, 9) times 2.
             Case{128, 0x2D, {126, 124, 122, 108, 128, 130, 132, 146}},
             // Multiplier 0: the base.
             Case{77, 0x0D, {77, 77, 77, 77, 77, 77, 77, 77}},
             // Table 0 (-3, -6, -9, -15, 2, 5, 8, 14) times 15, clamped.
             Case{250, 0xF0, {205, 160, 115, 25, 255, 255, 255, 255}},
             Case{10, 0xF0, {0, 0, 0, 0, 40, 85, 130, 220}},
         }) {
        uint8_t block[16] = {c.base, c.multiplierAndTable};
        std::array<uint8_t, 16> indices;
        for (int p = 0; p < 16; ++p) indices[p] = uint8_t(p & 7);
        packEacIndices(block, indices);
        std::vector<uint8_t> pixels(64);
        decodeEtc2ToArgb(block, pixels.data(), 4, 4, true);
        for (uint32_t p = 0; p < 16; ++p) {
            const uint32_t column = p / 4, row = p % 4;
            EXPECT_EQ(pixelAt(pixels, 4, column, row)[3], c.alphas[p & 7]) << int(c.base) << " p " << p;
        }
    }
}

TEST(Etc2Decoder, TwoByOneRgbaLevelWritesTwoPixelsWithTheirOwnIndices) {
    uint8_t block[16] = {100, 0x1D};  // table 13 times 1
    std::array<uint8_t, 16> indices{};
    indices[0] = 7;  // pixel (0, 0): +9
    indices[4] = 3;  // pixel (1, 0): -10
    indices[1] = 6;  // pixel (0, 1), outside the level
    packEacIndices(block, indices);
    std::memcpy(block + 8, kIndividualBlock, 8);
    std::vector<uint8_t> pixels(2 * 4 + 8, 0xEE);
    decodeEtc2ToArgb(block, pixels.data(), 2, 1, true);
    EXPECT_EQ(pixelAt(pixels, 2, 0, 0), (Bgra{2, 70, 138, 109}));
    EXPECT_EQ(pixelAt(pixels, 2, 1, 0), (Bgra{2, 70, 138, 90}));
    for (size_t i = 8; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0xEE);
}

TEST(EacDecoder, FirstDecodesOnTwoThreadsAgree) {
    uint8_t block[16] = {128, 0x2D};
    std::array<uint8_t, 16> indices;
    for (int p = 0; p < 16; ++p) indices[p] = uint8_t(p & 7);
    packEacIndices(block, indices);
    std::vector<uint8_t> first(64), second(64);
    std::thread a([&] { decodeEtc2ToArgb(block, first.data(), 4, 4, true); });
    std::thread b([&] { decodeEtc2ToArgb(block, second.data(), 4, 4, true); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[3], 126);
}

// ----- PVRTC -----

struct PvrtcBlock {
    uint32_t modulation, colours;
};

// Opaque colour A from 5:5:4 and colour B from 5:5:5 fields.
uint32_t opaqueColours(uint32_t ra, uint32_t ga, uint32_t ba4, uint32_t rb, uint32_t gb, uint32_t bb,
                       bool punchThrough = false) {
    const uint32_t a = 0x8000 | ra << 10 | ga << 5 | ba4 << 1;
    const uint32_t b = 0x8000 | rb << 10 | gb << 5 | bb;
    return b << 16 | a | (punchThrough ? 1 : 0);
}

// A level of columns x rows blocks, `at(column, row)` giving each block.
template <typename At>
std::vector<uint8_t> pvrtcLevel(uint32_t columns, uint32_t rows, At&& at) {
    std::vector<uint8_t> blocks(size_t(columns) * rows * 8);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column) {
            const PvrtcBlock block = at(column, row);
            uint8_t* out = blocks.data() + size_t(pvrtcTwiddleIndex(column, row, columns, rows)) * 8;
            for (int i = 0; i < 4; ++i) {
                out[i] = uint8_t(block.modulation >> (8 * i));
                out[4 + i] = uint8_t(block.colours >> (8 * i));
            }
        }
    return blocks;
}

TEST(PvrtcTwiddle, RowBitsEvenColumnBitsOddThenTheLongerSide) {
    struct Case {
        uint32_t column, row, columns, rows, index;
    };
    for (const Case& c :
         {Case{5, 2, 16, 4, 22}, Case{1, 0, 4, 4, 2}, Case{0, 1, 4, 4, 1}, Case{3, 3, 4, 4, 15},
          Case{1, 5, 2, 8, 11}, Case{0, 3, 1, 4, 3}, Case{7, 1, 8, 2, 15}})
        EXPECT_EQ(pvrtcTwiddleIndex(c.column, c.row, c.columns, c.rows), c.index)
            << c.column << "," << c.row << " of " << c.columns << "x" << c.rows;
}

TEST(PvrtcDecoder, ModulationBlendsColoursAAndB) {
    // Every block: A pure red, B pure blue; pixels 0-3 of each block take modulation 0-3.
    const std::vector<uint8_t> blocks = pvrtcLevel(2, 2, [](uint32_t, uint32_t) {
        return PvrtcBlock{0b11100100, opaqueColours(31, 0, 0, 0, 0, 31)};
    });
    std::vector<uint8_t> pixels(8 * 8 * 4);
    decodePvrtc4ToArgb(blocks.data(), pixels.data(), 8, 8, false);
    EXPECT_EQ(pixelAt(pixels, 8, 0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 8, 1, 0), (Bgra{95, 0, 159, 255}));  // 3/8 of the way
    EXPECT_EQ(pixelAt(pixels, 8, 2, 0), (Bgra{159, 0, 95, 255}));  // 5/8
    EXPECT_EQ(pixelAt(pixels, 8, 3, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 8, 5, 4), (Bgra{95, 0, 159, 255}));
}

TEST(PvrtcDecoder, PunchThroughHalvesAndClearsAlphaForValueTwo) {
    const std::vector<uint8_t> blocks = pvrtcLevel(2, 2, [](uint32_t, uint32_t) {
        return PvrtcBlock{0b11100100, opaqueColours(31, 0, 0, 0, 0, 31, true)};
    });
    std::vector<uint8_t> pixels(8 * 8 * 4);
    decodePvrtc4ToArgb(blocks.data(), pixels.data(), 8, 8, false);
    EXPECT_EQ(pixelAt(pixels, 8, 1, 0), (Bgra{127, 0, 127, 255}));
    EXPECT_EQ(pixelAt(pixels, 8, 2, 0), (Bgra{127, 0, 127, 0}));
    EXPECT_EQ(pixelAt(pixels, 8, 3, 0), (Bgra{255, 0, 0, 255}));
}

TEST(PvrtcDecoder, TranslucentColoursCarryTheirAlpha) {
    // A translucent: alpha 3 (of 7), red 15, green 0, blue 0; B translucent: alpha 7, blue 15.
    const uint32_t colourA = 3u << 12 | 15u << 8;
    const uint32_t colourB = 7u << 12 | 15u;
    const std::vector<uint8_t> blocks = pvrtcLevel(2, 2, [&](uint32_t, uint32_t) {
        return PvrtcBlock{0b1100, colourB << 16 | colourA};
    });
    std::vector<uint8_t> pixels(8 * 8 * 4);
    decodePvrtc4ToArgb(blocks.data(), pixels.data(), 8, 8, false);
    EXPECT_EQ(pixelAt(pixels, 8, 0, 0), (Bgra{0, 0, 255, 102}));  // alpha 3 -> 6 of 15
    EXPECT_EQ(pixelAt(pixels, 8, 1, 0), (Bgra{255, 0, 0, 255}));
}

TEST(PvrtcDecoder, EdgePixelsInterpolateWithoutWrapping) {
    // Block (0, 0) holds A red; the others black. Block row 1 has B green, row 0 B black.
    const std::vector<uint8_t> blocks = pvrtcLevel(2, 2, [](uint32_t column, uint32_t row) {
        const uint32_t red = column == 0 && row == 0 ? 31 : 0;
        const uint32_t green = row == 1 ? 31 : 0;
        // Modulation: every pixel of every block 3 (colour B) in rows 2-3, 0 elsewhere.
        return PvrtcBlock{0xFFFF0000, opaqueColours(red, 0, 0, 0, green, 0)};
    });
    std::vector<uint8_t> pixels(8 * 8 * 4);
    decodePvrtc4ToArgb(blocks.data(), pixels.data(), 8, 8, false);
    // Pixel (0, 0): 2/4 toward column 1 and row 1, so block (0, 0) weighs 4/16.
    EXPECT_EQ(pixelAt(pixels, 8, 0, 0), (Bgra{0, 0, 63, 255}));
    // Pixel (2, 1): on column 0 alone, 3/4 toward row 1, so block (0, 0) weighs 4/16 again.
    EXPECT_EQ(pixelAt(pixels, 8, 2, 1), (Bgra{0, 0, 63, 255}));
    // The last two rows use block row 1 twice: colour B is green throughout.
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(pixelAt(pixels, 8, x, 6), (Bgra{0, 255, 0, 255})) << x;
        EXPECT_EQ(pixelAt(pixels, 8, x, 7), (Bgra{0, 255, 0, 255})) << x;
    }
}

TEST(PvrtcDecoder, AlphaOnlyWritesGreenIntoAlpha) {
    const std::vector<uint8_t> blocks = pvrtcLevel(2, 2, [](uint32_t, uint32_t) {
        return PvrtcBlock{0, opaqueColours(0, 31, 0, 0, 0, 0)};
    });
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x40);
    decodePvrtc4ToArgb(blocks.data(), pixels.data(), 4, 4, true);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(pixelAt(pixels, 4, i % 4, i / 4), (Bgra{0x40, 0x40, 0x40, 255}));
}

// ----- YCoCg -----

TEST(YCoCgConversion, ConvertsInPlaceAndClamps) {
    std::vector<uint8_t> pixels = {200, 128, 128, 90,   // grey
                                   255, 128, 228, 200,  // co +100: red 300 -> 255, blue 100
                                   7,   28,  128, 50};  // cg -100: green 0 (clamped), red, blue 150
    convertYCoCgToArgb(pixels.data(), pixels.data(), 3, 1);
    EXPECT_EQ(pixelAt(pixels, 3, 0, 0), (Bgra{90, 90, 90, 200}));
    EXPECT_EQ(pixelAt(pixels, 3, 1, 0), (Bgra{100, 200, 255, 255}));
    EXPECT_EQ(pixelAt(pixels, 3, 2, 0), (Bgra{150, 0, 150, 7}));
}

TEST(BlockDecoders, EmptyLevelsWriteNothing) {
    const uint8_t blocks[64] = {};
    uint8_t pixels[4] = {1, 2, 3, 4};
    decodeDxt1ToArgb(blocks, pixels, 0, 4);
    decodeDxt5ToArgb(blocks, pixels, 4, 0);
    decodeEtc1ToArgb(blocks, pixels, 0, 0, false);
    decodeEtc2ToArgb(blocks, pixels, 0, 4, true);
    decodePvrtc4ToArgb(blocks, pixels, 4, 0, false);
    EXPECT_EQ(pixels[0] + pixels[1] + pixels[2] + pixels[3], 10);
}

}  // namespace
}  // namespace stage3d
