// Stage3D's GL textures on Mesa: every format uploaded and its texels read back, levels
// cropped, padded and flipped, the mip chain, compressed levels, streaming level
// textures, cube faces and reduced cubes, rectangle textures and a lost context.

#include <gtest/gtest.h>

#include <vector>

#include "stage3d/zqt/TextureBlockDecoders.h"
#include "tests/stage3d/GLResourceWorld.h"

namespace stage3d::gltest {
namespace {

// Adds nothing to the fixture but a suite name of its own for the tests below.
class GLTextureOnMesa : public GLResourceWorld {};

// w x h pixels of one 32-bit value in the script's byte order (blue, green, red, alpha).
std::vector<uint8_t> bgraFill(uint32_t w, uint32_t h, Rgba rgba) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < w * h; ++i) bytes.insert(bytes.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
    return bytes;
}

TEST_F(GLTextureOnMesa, EachPlainFormatReadsBackAsUploaded) {
    // The texture format decides the storage, the data format says how the given bytes are laid
    // out; where they differ, the upload converts.
    struct Case {
        uint32_t textureFormat;
        uint32_t dataFormat;
        std::vector<uint8_t> pixel;
        Rgba expected;
    };
    // Sixteen-bit pixels are given low byte first. {0x00, 0xF8} is 0xF800, where the top five bits
    // are full and red reads 0xFF. {0x34, 0x12} is 0x1234, and a nibble widens to a byte by
    // repetition, so 2 reads back as 0x22.
    const Case cases[] = {
        // 32-bit data reaches GL as RGBA with red and blue exchanged.
        {kFormatBgra, kFormatBgra, {0x30, 0x60, 0x90, 0xC0}, {0x90, 0x60, 0x30, 0xC0}},
        {kFormatBgraSRGB, kFormatBgra, {0x30, 0x60, 0x90, 0xFF}, {0x90, 0x60, 0x30, 0xFF}},
        // 565: red in the top five bits.
        {9, 9, {0x00, 0xF8}, {0xFF, 0x00, 0x00, 0xFF}},
        {9, 9, {0x1F, 0x00}, {0x00, 0x00, 0xFF, 0xFF}},
        // 4444: nibbles from the top 1, 2, 3, 4 reach GL as 2, 3, 4, 1.
        {10, 10, {0x34, 0x12}, {0x22, 0x33, 0x44, 0x11}},
        // 32-bit data converted to 565 keeps pure red red.
        {9, kFormatBgra, {0x00, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textureFormat << " <- " << c.dataFormat);
        GLTexture* texture = texture2D(2, 2, c.textureFormat);
        std::vector<uint8_t> data;
        for (int i = 0; i < 4; ++i) data.insert(data.end(), c.pixel.begin(), c.pixel.end());
        // Two pixels a row make the stride twice the pixel size, 8 bytes for 32-bit data and 4 for
        // 16-bit data.
        ASSERT_TRUE(texture->uploadPixels(data.data(), int64_t(c.pixel.size()) * 2, c.dataFormat, 2, 2, false,
                                          false));
        std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_2D, 0, 2, 2);
        ASSERT_EQ(texels.size(), 4u);
        // Looks at the last texel, the second of the second row, which is right only if both rows
        // arrived.
        EXPECT_EQ(texels[3], c.expected);
        texture->release();
    }
}

TEST_F(GLTextureOnMesa, HalfFloatTexturesTakeConvertedPixels) {
    GLTexture* texture = texture2D(2, 2, 2);
    std::vector<uint8_t> data = bgraFill(2, 2, {0x90, 0x60, 0x30, 0xC0});
    ASSERT_TRUE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false));
    // Read by a draw, since readAttached needs a format that can be rendered to. The trip from
    // bytes to half floats and back may round, hence the tolerance of one step.
    std::vector<Rgba> texels = fetchTexels(texture->textureName, 0, 2, 2);
    const Rgba expected{0x90, 0x60, 0x30, 0xC0};
    for (uint32_t channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(texels[3][channel], expected[channel], 1) << channel;
    texture->release();
}

TEST_F(GLTextureOnMesa, SrgbTexturesOfEveryKindTakeLinearAndSrgbData) {
    // The same bytes are uploaded under both labels and must come back unchanged: neither label
    // makes the upload apply a transfer curve.
    for (uint32_t dataFormat : {kFormatBgra, kFormatBgraSRGB}) {
        SCOPED_TRACE(dataFormat);
        std::vector<uint8_t> data = bgraFill(2, 2, {0x90, 0x60, 0x30, 0xFF});
        const Rgba expected{0x90, 0x60, 0x30, 0xFF};
        GLTexture* flat = texture2D(2, 2, kFormatBgraSRGB);
        ASSERT_TRUE(flat->uploadPixels(data.data(), 8, dataFormat, 2, 2, false, false));
        EXPECT_EQ(readAttached(flat->textureName, GL_TEXTURE_2D, 0, 2, 2)[0], expected);
        GLCubeTexture* faces = cube(2, kFormatBgraSRGB);
        ASSERT_TRUE(faces->uploadPixels(data.data(), 8, dataFormat, 2, 2, false, false));
        EXPECT_EQ(readAttached(faces->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 2, 2)[0], expected);
        auto* rectangle =
            static_cast<GLRectangleTexture*>(owner->createRectangleTexture(2, 2, kFormatBgraSRGB, false));
        ASSERT_TRUE(rectangle->uploadPixels(data.data(), 8, dataFormat, 2, 2, false, false));
        EXPECT_EQ(readAttached(rectangle->textureName, GL_TEXTURE_2D, 0, 2, 2)[0], expected);
        flat->release();
        faces->release();
        rectangle->release();
    }
}

TEST_F(GLTextureOnMesa, DataIsCroppedPaddedAndFlippedToTheLevel) {
    // 6 x 3 data into a 4 x 4 level: four columns of the three rows, a zero last row.
    std::vector<uint8_t> data;
    // Green holds the source column and red the source row times 40, so a texel read back tells
    // which source pixel it came from.
    for (uint8_t row = 0; row < 3; ++row)
        for (uint8_t column = 0; column < 6; ++column)
            data.insert(data.end(), {0, column, uint8_t(row * 40), 0xFF});
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        GLTexture* texture = texture2D(4, 4, kFormatBgra);
        // The stride of 24 bytes covers all six columns although only four are kept; the upload
        // must step by the stride, not by the width of the level.
        ASSERT_TRUE(texture->uploadPixels(data.data(), 24, kFormatBgra, 6, 3, bottomUp, false));
        std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_2D, 0, 4, 4);
        ASSERT_EQ(texels.size(), 16u);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                // Bottom-up data is flipped within its own three rows: level row 0 shows source
                // row 2, with red 80, and level row 2 shows source row 0.
                const uint8_t sourceRow = uint8_t(bottomUp ? 2 - y : y);
                EXPECT_EQ(texels[y * 4 + x], (Rgba{uint8_t(sourceRow * 40), uint8_t(x), 0, 0xFF}))
                    << x << "," << y;
            }
        // The padding is the last row in both directions: flipping turns the data over, not the
        // level.
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texels[12 + x], (Rgba{0, 0, 0, 0}));
        texture->release();
    }
}

// 32-bit data has red and blue exchanged pixel by pixel, in runs of four and in the
// pixels after the last run of a row: a 16-wide level of whole runs, and 7-wide data (a
// run and three more) padded into an 8-wide level, each pixel's bytes all different.
TEST_F(GLTextureOnMesa, EveryPixelOfARowHasRedAndBlueExchanged) {
    for (const uint32_t dataWidth : {16u, 7u}) {
        SCOPED_TRACE(dataWidth);
        const uint32_t levelWidth = dataWidth == 16 ? 16 : 8, height = 4;
        // The ranges of the four channels do not overlap, so any wrong exchange shows. The pixel
        // at x 5, y 2 is stored as 05 42 87 C5 and must read back as 87 42 05 C5.
        std::vector<uint8_t> data;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < dataWidth; ++x)
                data.insert(data.end(),
                            {uint8_t(x), uint8_t(0x40 + y), uint8_t(0x80 + x + y), uint8_t(0xC0 + x)});
        GLTexture* texture = texture2D(levelWidth, height, kFormatBgra);
        ASSERT_TRUE(texture->uploadPixels(data.data(), int64_t(dataWidth) * 4, kFormatBgra,
                                          int32_t(dataWidth), int32_t(height), false, false));
        const std::vector<Rgba> texels =
            readAttached(texture->textureName, GL_TEXTURE_2D, 0, levelWidth, height);
        ASSERT_EQ(texels.size(), size_t(levelWidth * height));
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < levelWidth; ++x) {
                // With 7-wide data, column 7 of the level has no source and must be zero in all
                // four channels, alpha included.
                const Rgba expected = x < dataWidth ? Rgba{uint8_t(0x80 + x + y), uint8_t(0x40 + y),
                                                           uint8_t(x), uint8_t(0xC0 + x)}
                                                    : Rgba{0, 0, 0, 0};
                EXPECT_EQ(texels[y * levelWidth + x], expected) << x << "," << y;
            }
        texture->release();
    }
}

TEST_F(GLTextureOnMesa, AnEightByTwoTextureHasFourLevels) {
    GLTexture* texture = texture2D(8, 2, kFormatBgra);
    // Each side halves until it reaches 1 and then stays there, so the longer side sets the count:
    // 8, 4, 2, 1 gives four levels.
    const uint32_t sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (uint32_t level = 0; level < 4; ++level) {
        // The level is not an argument of uploadPixels; this field picks the target of the next
        // upload.
        texture->uploadLevel = level;
        // The red values 10, 60, 110 and 160 differ, so a level stored in the wrong place is
        // noticed.
        const Rgba colour{uint8_t(50 * level + 10), 0, 0, 0xFF};
        std::vector<uint8_t> data = bgraFill(sizes[level][0], sizes[level][1], colour);
        ASSERT_TRUE(texture->uploadPixels(data.data(), sizes[level][0] * 4, kFormatBgra,
                                          int32_t(sizes[level][0]), int32_t(sizes[level][1]), false, false));
        std::vector<Rgba> texels =
            readAttached(texture->textureName, GL_TEXTURE_2D, level, sizes[level][0], sizes[level][1]);
        ASSERT_FALSE(texels.empty()) << level;
        EXPECT_EQ(texels.back(), colour) << level;
    }
    EXPECT_TRUE(texture->isComplete(false));
    // The chain ends at level 3. Level 4 is refused even though its 1 x 1 data would be valid by
    // itself.
    texture->uploadLevel = 4;
    std::vector<uint8_t> one = bgraFill(1, 1, {1, 2, 3, 4});
    EXPECT_FALSE(texture->uploadPixels(one.data(), 4, kFormatBgra, 1, 1, false, false)) << "no level 4";
    texture->release();

    GLTexture* single = texture2D(1, 1, kFormatBgra);
    ASSERT_TRUE(single->uploadPixels(one.data(), 4, kFormatBgra, 1, 1, false, false));
    EXPECT_TRUE(single->isComplete(false)) << "a 1 x 1 texture has one level";
    single->release();
}

TEST_F(GLTextureOnMesa, CompressedLevelSizesFollowTheirBlocks) {
    struct Case {
        uint32_t internalFormat, width, height;
        uint64_t bytes;
    };
    // A partly used block counts in full, so 1 x 1 DXT1 takes 8 bytes like 4 x 4. PVRTC at 4 bits
    // a pixel has a smallest level of 8 x 8, so 4 x 4 takes 32. DXT5 at 8 x 8 is four blocks of 16
    // bytes, 64. Format 0x9278 also has 16-byte blocks, two for 8 x 4, while 0x9274 has 8-byte
    // blocks, eight for 16 x 8.
    for (const Case& c :
         {Case{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 8}, Case{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, 1, 8},
          Case{GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 4, 4, 32},
          Case{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 64}, Case{0x9278, 8, 4, 32}, Case{0x9274, 16, 8, 64}})
        EXPECT_EQ(compressedLevelBytes(c.internalFormat, c.width, c.height), c.bytes)
            << std::hex << c.internalFormat << std::dec << " " << c.width << "x" << c.height;
}

TEST_F(GLTextureOnMesa, ACompressedTextureTakesTheDeviceEncodingOrNoStorage) {
    // Sets what the owner offers, in place of what the driver reported. With both encodings on
    // offer, the format without alpha takes DXT1 and the one with alpha takes DXT5.
    owner->encodings = CompressedEncoding::kDxt1 | CompressedEncoding::kDxt5;
    GLTexture* plain = texture2D(8, 8, kFormatCompressed);
    ASSERT_TRUE(plain->prepareStorage(false, false));
    EXPECT_EQ(plain->compressedEncoding, CompressedEncoding::kDxt1);
    EXPECT_EQ(plain->internalFormat, uint32_t(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    GLTexture* alpha = texture2D(8, 8, kFormatCompressedAlpha);
    ASSERT_TRUE(alpha->prepareStorage(false, false));
    EXPECT_EQ(alpha->internalFormat, uint32_t(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    plain->release();
    alpha->release();

    struct Case {
        uint32_t format, encoding, internalFormat;
    };
    // The encoding given to the texture decides here: the owner still offers only DXT1 and DXT5,
    // yet the ETC2 formats are chosen. In the last case two encodings are set and DXT1 wins over
    // PVRTC.
    for (const Case& c : {Case{kFormatCompressed, CompressedEncoding::kEtc2, 0x9274},
                          Case{kFormatCompressedSRGB, CompressedEncoding::kEtc2, 0x9275},
                          Case{kFormatCompressedAlpha, CompressedEncoding::kEtc2Eac, 0x9278},
                          Case{kFormatCompressedAlphaSRGB, CompressedEncoding::kEtc2Eac, 0x9279},
                          Case{kFormatCompressed, CompressedEncoding::kDxt1 | CompressedEncoding::kPvrtc,
                               GL_COMPRESSED_RGB_S3TC_DXT1_EXT}}) {
        GLTexture* texture = texture2D(4, 4, c.format);
        texture->setCompressedEncoding(c.encoding);
        // The result is not looked at. Only the choice of internal format is tested, which must
        // not depend on whether this driver accepts the format.
        texture->prepareStorage(false, false);
        EXPECT_EQ(texture->internalFormat, c.internalFormat) << c.format << " " << c.encoding;
        texture->release();
    }

    // Without any encoding on offer there is no internal format to choose, so the call fails
    // before a GL name is kept.
    owner->encodings = 0;
    GLTexture* none = texture2D(8, 8, kFormatCompressed);
    EXPECT_FALSE(none->prepareStorage(false, false));
    EXPECT_EQ(none->textureName, 0u);
    none->release();
}

TEST_F(GLTextureOnMesa, CompressedLevelsSampleAsTheBlockDecodersSay) {
    // One 8 x 4 level of two blocks each: two colours per block and a pattern of indices.
    const std::vector<uint8_t> etc2 = {0xF0, 0x0F, 0x80, 0x02, 0x5A, 0xA5, 0x3C, 0xC3,
                                       0x12, 0x34, 0x56, 0x7A, 0xFF, 0x00, 0xF0, 0x0F};
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0xE4, 0x1B, 0xE4,
                                       0xE0, 0x07, 0x00, 0xF8, 0x55, 0xAA, 0x55, 0xAA};
    struct Case {
        uint32_t encoding;
        const std::vector<uint8_t>* blocks;
        void (*decode)(const uint8_t*, uint8_t*, uint32_t, uint32_t);
    };
    // Fits the decoder with its extra argument to the common function pointer; a lambda can
    // convert to one only because it captures nothing.
    auto decodeEtc2 = [](const uint8_t* b, uint8_t* p, uint32_t w, uint32_t h) {
        decodeEtc2ToArgb(b, p, w, h, false);
    };
    for (const Case& c : {Case{CompressedEncoding::kEtc2, &etc2, decodeEtc2},
                          Case{CompressedEncoding::kDxt1, &dxt1, decodeDxt1ToArgb}}) {
        SCOPED_TRACE(c.encoding);
        // Asks capabilities, which hold what the driver reported, and passes over an encoding it
        // cannot sample.
        if (!(owner->capabilities.compressedEncodings & c.encoding)) continue;
        GLTexture* texture = texture2D(8, 4, kFormatCompressed);
        texture->setCompressedEncoding(c.encoding);
        // The level is a single row of two 8-byte blocks, so the stride is 16 bytes, counted per
        // row of blocks and not per row of pixels.
        ASSERT_TRUE(texture->uploadPixels(c.blocks->data(), 16, kFormatCompressed, 8, 4, false, false));
        std::vector<uint8_t> argb(8 * 4 * 4, 0xFF);
        // The decoder writes blue first, so channel c of texel i is compared with byte 4 * i + 2 -
        // c: red with byte 2, green with 1, blue with 0. Alpha is left out of the comparison.
        c.decode(c.blocks->data(), argb.data(), 8, 4);
        std::vector<Rgba> texels = fetchTexels(texture->textureName, 0, 8, 4);
        // Interpolated colours may round one step apart.
        for (uint32_t i = 0; i < 32; ++i)
            for (uint32_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(texels[i][channel], argb[4 * i + 2 - channel], 1) << i << " channel " << channel;
        texture->release();
    }
}

TEST_F(GLTextureOnMesa, FormatsWithoutAGLFormatNeverGetStorage) {
    // More than the 64 bytes that a 4 x 4 upload reads, and in a data format that other tests
    // upload with success, so a refusal is due to the texture's format.
    std::vector<uint8_t> data(16 * 4 * 4);
    for (uint32_t format : {3u, 4u, 5u, 7u, 14u, 15u}) {
        GLTexture* texture = texture2D(4, 4, format);
        EXPECT_FALSE(texture->prepareStorage(false, false)) << format;
        EXPECT_FALSE(texture->uploadPixels(data.data(), 16, kFormatBgra, 4, 4, false, false)) << format;
        texture->release();
    }
}

TEST_F(GLTextureOnMesa, StreamingLevelsAreSampledThroughLevelTexturesUntilLevelZeroArrives) {
    // With 2 streaming levels, storage for a 16 x 16 texture of five levels comes with two further
    // textures. The first begins at level 1 and the second at level 2, so each can be complete
    // before the finer levels have arrived.
    GLTexture* texture = texture2D(16, 16, kFormatBgra, 2);
    ASSERT_TRUE(texture->prepareStorage(false, false));
    const uint32_t whole = texture->textureName, first = texture->levelTextureNames[0],
                   second = texture->levelTextureNames[1];
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The red value equals the level number, so a readback names its level. An ASSERT inside the
    // lambda leaves the lambda only, not the test.
    auto upload = [&](uint32_t level, Rgba colour) {
        texture->uploadLevel = level;
        const uint32_t side = 16 >> level;
        std::vector<uint8_t> data = bgraFill(side, side, colour);
        ASSERT_TRUE(texture->uploadPixels(data.data(), side * 4, kFormatBgra, int32_t(side), int32_t(side),
                                          false, false));
    };
    upload(4, {4, 0, 0, 255});
    // The units record the texture's id, not its GL name. The mark is planted to see at which
    // upload the owner is made to forget the binding.
    owner->units[5] = texture->id;
    upload(3, {3, 0, 0, 255});
    EXPECT_EQ(texture->samplingName, whole) << "level 2 is still missing";
    EXPECT_EQ(owner->units[5], texture->id);
    // Level 3 went into the texture (level 3), level texture 1 (its 2) and level texture 2 (its 1).
    EXPECT_EQ(readAttached(whole, GL_TEXTURE_2D, 3, 2, 2)[0], (Rgba{3, 0, 0, 255}));
    EXPECT_EQ(readAttached(first, GL_TEXTURE_2D, 2, 2, 2)[0], (Rgba{3, 0, 0, 255}));
    EXPECT_EQ(readAttached(second, GL_TEXTURE_2D, 1, 2, 2)[0], (Rgba{3, 0, 0, 255}));
    // Level 2 completes the chain 2, 3, 4 held by the second level texture, so sampling moves
    // there. The GL name to bind has changed, so the unit record must go or the old name would
    // stay bound.
    upload(2, {2, 0, 0, 255});
    EXPECT_EQ(texture->samplingName, second);
    EXPECT_EQ(owner->units[5], 0u) << "the unit that held the texture is bound again";
    upload(1, {1, 0, 0, 255});
    EXPECT_EQ(texture->samplingName, first);
    // With level 0 the whole texture is complete: sampling returns to it, and both level textures
    // are dropped with their names set to 0.
    upload(0, {0, 0, 0, 255});
    EXPECT_EQ(texture->samplingName, whole);
    EXPECT_EQ(texture->levelTextureNames[0], 0u);
    EXPECT_EQ(texture->levelTextureNames[1], 0u);
    texture->release();
}

TEST_F(GLTextureOnMesa, UploadsResetTheSamplerStateAndUnitZero) {
    GLTexture* texture = texture2D(2, 2, kFormatBgra);
    std::vector<uint8_t> data = bgraFill(2, 2, {1, 2, 3, 4});
    // The three values planted here differ from what an upload leaves behind, so each check below
    // shows a real change.
    texture->samplerStateCache = 0x1234;
    texture->renderedInto = true;
    owner->units[0] = 77;
    ASSERT_TRUE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false));
    EXPECT_EQ(texture->samplerStateCache, GLTextureBinding::kSamplerStateReset);
    // Unpacks two fields of the reset value as well, which ties the constant to the layout the
    // sampler helpers read.
    EXPECT_EQ(sampler::wrapping(texture->samplerStateCache), 15u);
    EXPECT_EQ(sampler::registerType(texture->samplerStateCache), 5u);
    // The upload binds its texture on unit 0 without the owner's cache, so the 77 recorded there
    // is no longer true and has to be cleared.
    EXPECT_EQ(owner->units[0], 0u);
    EXPECT_FALSE(texture->renderedInto);
    texture->release();
}

TEST_F(GLTextureOnMesa, EachCubeFaceKeepsItsOwnPixels) {
    GLCubeTexture* texture = cube(4, kFormatBgra);
    for (uint32_t face = 0; face < 6; ++face) {
        // Like the level, the face is a field that stays in force for the following uploads.
        texture->uploadFace = face;
        std::vector<uint8_t> data = bgraFill(4, 4, {uint8_t(40 * face), uint8_t(face), 0, 255});
        ASSERT_TRUE(texture->uploadPixels(data.data(), 16, kFormatBgra, 4, 4, false, false)) << face;
    }
    for (uint32_t face = 0; face < 6; ++face) {
        // GL numbers the six face targets in sequence from positive X, so adding the face index
        // gives the target.
        std::vector<Rgba> texels =
            readAttached(texture->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 4, 4);
        ASSERT_EQ(texels.size(), 16u);
        EXPECT_EQ(texels[5], (Rgba{uint8_t(40 * face), uint8_t(face), 0, 255})) << face;
    }
    // With false the complete mip chain is required, and a 4 x 4 face also has levels 1 and 2.
    // With true level 0 of each face is enough.
    EXPECT_FALSE(texture->isComplete(false)) << "only level 0 of each face";
    EXPECT_TRUE(texture->isComplete(true));
    texture->release();
}

TEST_F(GLTextureOnMesa, ACubeLargerThanTheDeviceIsKeptHalved) {
    // Lowered before storage is prepared, because the reduction is chosen there: 8 shifted right
    // once is 4, which fits. width then gives the stored edge, while size() keeps the edge that
    // was asked for.
    owner->capabilities.maxCubeTextureSize = 4;
    GLCubeTexture* texture = cube(8, kFormatBgra);
    ASSERT_TRUE(texture->prepareStorage(false, false));
    EXPECT_EQ(texture->sizeShift, 1u);
    EXPECT_EQ(texture->width, 4u);
    EXPECT_EQ(texture->size(), 8u);
    // Level 0 of 8 x 8: left half red, right half blue; halved to the stored 4 x 4.
    std::vector<uint8_t> data;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            data.insert(data.end(), x < 4 ? std::initializer_list<uint8_t>{0, 0, 200, 255}
                                          : std::initializer_list<uint8_t>{200, 0, 0, 255});
    // The caller still counts four levels, 8, 4, 2 and 1, but the stored chain has three. Each
    // upload is halved into the stored level of the same number, so level 0 becomes the stored 4 x
    // 4 and level 3 has no place left.
    for (uint32_t face = 0; face < 6; ++face) {
        texture->uploadFace = face;
        for (uint32_t level = 0; level < 4; ++level) {
            texture->uploadLevel = level;
            const uint32_t side = 8 >> level;
            std::vector<uint8_t> levelData = level == 0 ? data : bgraFill(side, side, {9, 9, 9, 255});
            ASSERT_TRUE(texture->uploadPixels(levelData.data(), side * 4, kFormatBgra, int32_t(side),
                                              int32_t(side), false, false));
        }
    }
    std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 4, 4);
    ASSERT_EQ(texels.size(), 16u);
    // The colours meet between columns 3 and 4, and halving joins columns 2 with 3 and 4 with 5,
    // so no texel mixes red and blue. Texel 0 would read 9 if the filler of level 1 had
    // overwritten the stored level 0.
    EXPECT_EQ(texels[0], (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(texels[3], (Rgba{0, 0, 200, 255}));
    EXPECT_TRUE(texture->isComplete(false)) << "the level past the stored chain counts as uploaded";
    texture->release();
}

TEST_F(GLTextureOnMesa, RectangleTexturesTakeOneLevelAndNoCompressedData) {
    GLRectangleTexture* texture =
        static_cast<GLRectangleTexture*>(owner->createRectangleTexture(3, 2, kFormatBgra, false));
    std::vector<uint8_t> data = bgraFill(3, 2, {10, 20, 30, 40});
    // Both refusals, for compressed data and for zero width, must leave the texture as it was: it
    // still counts as incomplete until the valid upload below.
    EXPECT_FALSE(texture->uploadPixels(data.data(), 12, kFormatCompressed, 3, 2, false, false));
    EXPECT_FALSE(texture->uploadPixels(data.data(), 12, kFormatBgra, 0, 2, false, false));
    EXPECT_FALSE(texture->isComplete(false));
    ASSERT_TRUE(texture->uploadPixels(data.data(), 12, kFormatBgra, 3, 2, false, false));
    EXPECT_TRUE(texture->isComplete(false));
    std::vector<Rgba> texels = readAttached(texture->textureName, GL_TEXTURE_2D, 0, 3, 2);
    ASSERT_EQ(texels.size(), 6u);
    EXPECT_EQ(texels[4], (Rgba{10, 20, 30, 40}));
    texture->release();
}

TEST_F(GLTextureOnMesa, ALostContextFailsUploadsAndForgetsNames) {
    GLTexture* texture = texture2D(2, 2, kFormatBgra);
    std::vector<uint8_t> data = bgraFill(2, 2, {1, 2, 3, 4});
    // First case: the context is lost before any storage exists, so the upload fails and no name
    // is kept. The same texture then succeeds once the context is back, so the failure leaves no
    // lasting mark.
    surface->lost = true;
    EXPECT_FALSE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false));
    EXPECT_EQ(texture->textureName, 0u);
    surface->lost = false;
    ASSERT_TRUE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false));
    ASSERT_NE(texture->textureName, 0u);
    surface->lost = true;
    owner->unregisterResource(texture);  // as the owner's shutdown does
    // The name cannot be deleted in GL while the context is out of reach, but it must still be
    // forgotten, or a later use could touch a name that is no longer this texture's.
    texture->detachContext();
    EXPECT_EQ(texture->textureName, 0u) << "forgotten though the scope could not be used";
    EXPECT_FALSE(texture->isValid());
    // The context is usable again, yet uploads keep failing because the texture has been detached
    // from its owner. It still has to be released by the test.
    surface->lost = false;
    EXPECT_FALSE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false)) << "no owner";
    texture->release();
}

TEST_F(GLTextureOnMesa, UploadsRecordTheContextAsTheGLUser) {
    GLTexture* texture = texture2D(2, 2, kFormatBgra);
    std::vector<uint8_t> data = bgraFill(2, 2, {1, 2, 3, 4});
    ASSERT_TRUE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, false));
    EXPECT_EQ(surface->lock.operation, render::GpuLockOperation::Context3DWork);
    // The owner has two bases, whose addresses within the object can differ. The cast picks the
    // address of the core, the one recorded in the lock.
    EXPECT_EQ(surface->lock.holder, static_cast<Context3DCore*>(owner.get()));
    // The hold has ended with the upload, while the operation and holder it recorded stay
    // readable.
    EXPECT_EQ(surface->lock.holdCount(), 0u);
    texture->release();
}

TEST_F(GLTextureOnMesa, DataShorterThanItsRowsIsRefused) {
    std::vector<uint8_t> data = bgraFill(4, 4, {1, 2, 3, 4});
    struct Case {
        int64_t rowBytes;
        int32_t width, height;
        bool accepted;
    };
    // A row needs four bytes a pixel: 20 bytes for 3 pixels leaves 8 of padding and is accepted,
    // 12 bytes for 4 pixels is 4 short and is refused. A negative stride, a zero width and a
    // negative height are refused as well.
    for (const Case& c : {Case{16, 4, 4, true}, Case{20, 3, 3, true}, Case{12, 4, 4, false},
                          Case{-16, 4, 4, false}, Case{16, 0, 4, false}, Case{16, 4, -1, false}}) {
        GLTexture* texture = texture2D(4, 4, kFormatBgra);
        EXPECT_EQ(
            texture->uploadPixels(data.data(), c.rowBytes, kFormatBgra, c.width, c.height, false, false),
            c.accepted)
            << c.rowBytes << " " << c.width << "x" << c.height;
        texture->release();
    }
}

// A worker binds in its own GL context: it opens no scope on the shared one, and leaves
// the owner's record of unit 0 (which the main thread's draws use) alone.
TEST_F(GLTextureOnMesa, AWorkerUploadOpensNoScope) {
    GLTexture* texture = texture2D(2, 2, kFormatBgra);
    std::vector<uint8_t> data = bgraFill(2, 2, {5, 6, 7, 8});
    const int before = surface->makeCurrentCalls;
    owner->units[0] = 77;
    // The last argument marks the upload as a worker's. The test runs it on its own thread, where
    // SetUp has already made the context current, so the GL calls land without a scope being
    // opened.
    ASSERT_TRUE(texture->uploadPixels(data.data(), 8, kFormatBgra, 2, 2, false, true));
    EXPECT_EQ(surface->makeCurrentCalls, before);
    // An upload without the worker flag clears this entry to 0; here the planted 77 must survive.
    EXPECT_EQ(owner->units[0], 77u);
    EXPECT_EQ(readAttached(texture->textureName, GL_TEXTURE_2D, 0, 2, 2)[0], (Rgba{5, 6, 7, 8}));
    texture->release();

    auto* rectangle =
        static_cast<GLRectangleTexture*>(owner->createRectangleTexture(3, 2, kFormatBgra, false));
    data = bgraFill(3, 2, {9, 8, 7, 6});
    ASSERT_TRUE(rectangle->uploadPixels(data.data(), 12, kFormatBgra, 3, 2, false, true));
    EXPECT_EQ(owner->units[0], 77u);
    EXPECT_EQ(readAttached(rectangle->textureName, GL_TEXTURE_2D, 0, 3, 2)[0], (Rgba{9, 8, 7, 6}));
    rectangle->release();
}

TEST_F(GLTextureOnMesa, AReducedCompressedCubeDropsItsFinestLevel) {
    if (!(owner->capabilities.compressedEncodings & CompressedEncoding::kEtc2)) GTEST_SKIP() << "no ETC2";
    // Eight is then too large, so the cube is stored with an edge of 4 and a shift of 1.
    owner->capabilities.maxCubeTextureSize = 4;
    GLCubeTexture* texture = cube(8, kFormatCompressed);
    texture->setCompressedEncoding(CompressedEncoding::kEtc2);
    // Four blocks of 8 bytes, enough for the largest level of 8 x 8. The smaller levels read only
    // the beginning of it.
    const std::vector<uint8_t> blocks(4 * 8, 0x5A);
    for (uint32_t level = 0; level < 4; ++level) {
        texture->uploadLevel = level;
        const uint32_t side = 8 >> level;
        // Data is made of whole blocks, so levels 2 and 3 pass 4 x 4 instead of 2 x 2 and 1 x 1.
        // The stride of 16 bytes is two blocks, exact for level 0 and more than the one block a
        // row that the others need.
        ASSERT_TRUE(texture->uploadPixels(blocks.data(), 16, kFormatCompressed, int32_t(std::max(side, 4u)),
                                          int32_t(std::max(side, 4u)), false, false))
            << level;
        // Blocks cannot be averaged as plain pixels are, so level 0 is accepted without being
        // stored, and levels 1, 2 and 3 become the stored 4 x 4, 2 x 2 and 1 x 1. A wrong size or
        // level number would raise a GL error.
        EXPECT_TRUE(noGLError(gl)) << "level " << level << " lands on stored level " << int(level) - 1;
    }
    EXPECT_EQ(texture->sizeShift, 1u);
    // No level of face 0 is still awaited, so the dropped finest level counts as delivered.
    EXPECT_EQ(texture->missingLevels[0], 0u);
    texture->release();
}

}  // namespace
}  // namespace stage3d::gltest
