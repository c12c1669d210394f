// The resource cores: mipmap bookkeeping with streaming levels, missing buffer ranges,
// the index range of uploads, the compressed-format fallback and the accounting a
// texture returns once.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/stage3d/Context3DTestSupport.h"

using namespace stage3dtest;

namespace {

// Resource objects are created on a recording context and driven through their bookkeeping calls
// directly, with the state checked after each step. For textures this covers missing levels,
// format fallback and accounted bytes; for buffers, the ranges still missing and the lowest and
// highest index seen. The pixel conversion and row copy cases at the end compare output bytes with
// values worked out by hand. Objects made by a context are released by the case that made them,
// before that context goes.
TEST(ResourceCores, StreamingLevelsDecideTheFirstSampledLevelAndCompleteness) {
    RecordingContext3D context;
    Texture2DCore* texture = context.createTexture(256, 64, kFormatBgra, false, 2);
    texture->resetLevels();
    // A side of 256 halves down to 1 in nine levels, 0 to 8, so nine bits are set, one for each
    // missing level.
    EXPECT_EQ(texture->missingLevels, 0x1FFu);
    EXPECT_EQ(texture->firstSampledLevel, -1);
    for (uint32_t level = 2; level <= 8; ++level) {
        // levelUploaded takes no argument: it reads the level from uploadLevel, which therefore
        // has to be set first.
        texture->uploadLevel = level;
        texture->levelUploaded();
    }
    EXPECT_EQ(texture->firstSampledLevel, 2);
    // Levels 0 and 1 are still missing, but the texture was created with two streaming levels, so
    // it is complete unless all levels are asked for.
    EXPECT_TRUE(texture->isComplete(false));
    EXPECT_FALSE(texture->isComplete(true));
    texture->uploadLevel = 1;
    texture->levelUploaded();
    EXPECT_EQ(texture->firstSampledLevel, 1);
    texture->uploadLevel = 0;
    texture->levelUploaded();
    EXPECT_EQ(texture->firstSampledLevel, 0);
    EXPECT_TRUE(texture->isComplete(true));
    EXPECT_EQ(TextureCore::mipLevelCount(256, 64, 0), 9u);
    EXPECT_EQ(TextureCore::mipLevelCount(0, 0, 0), 0u);
    texture->release();
}

TEST(ResourceCores, ACubeFaceOutsideSixChangesNothing) {
    RecordingContext3D context;
    CubeTextureCore* cube = context.createCubeTexture(8, kFormatBgra, false, 0);
    cube->resetLevels();
    uint32_t before = cube->missingAny;
    // Faces run from 0 to 5, so 6 is the first index out of range and must leave the missing
    // levels as they were.
    cube->markAllLevelsPresent(6);
    EXPECT_EQ(cube->missingAny, before);
    // Five full faces are not enough; the cube becomes complete with the sixth.
    for (uint32_t face = 0; face < 5; ++face) cube->markAllLevelsPresent(face);
    EXPECT_FALSE(cube->isComplete(true));
    cube->markAllLevelsPresent(5);
    EXPECT_TRUE(cube->isComplete(false));
    EXPECT_FALSE(StoredTexture<CubeTextureCore>(nullptr, 1025, kFormatBgra, false, 0).validateSize());
    cube->release();
}

TEST(ResourceCores, UploadedRangesAreCutOutOfTheMissingOnes) {
    MissingRanges missing;
    missing.reset(16);
    // Bytes 4 to 7 are cut out of the single range 0 to 16, which leaves 0 to 4 and 8 to 16, with
    // the end not included.
    ASSERT_TRUE(missing.markUploaded(4, 4));
    ASSERT_EQ(missing.ranges().size(), 2u);
    EXPECT_EQ(missing.ranges()[0].end, 4u);
    EXPECT_EQ(missing.ranges()[1].start, 8u);
    // An empty upload succeeds and splits nothing, although 3 lies inside a missing range.
    EXPECT_TRUE(missing.markUploaded(3, 0));
    EXPECT_FALSE(missing.markUploaded(10, 10));
    // The end of this range wraps to 0x10 in 32 bits, exactly the buffer's size, so a plain
    // comparison of start plus length would let it through.
    EXPECT_FALSE(missing.markUploaded(0xFFFFFFF0u, 0x20));
    EXPECT_EQ(missing.ranges().size(), 2u);
    // The upload also covers bytes that are no longer missing, which is allowed.
    EXPECT_TRUE(missing.markUploaded(0, 16));
    EXPECT_TRUE(missing.empty());
}

TEST(ResourceCores, AWholeUploadRestartsTheIndexRangeAndAPartOneWidensIt) {
    RecordingContext3D context;
    IndexBufferCore* indices = context.createIndexBuffer(6, 0);
    const uint16_t whole[] = {5, 2, 9, 9, 0, 3};
    uint16_t copied[6] = {};
    ASSERT_TRUE(indices->copyIndices16(whole, copied, 6));
    EXPECT_EQ(indices->minIndex, 0);
    EXPECT_EQ(indices->maxIndex, 9);
    EXPECT_EQ(copied[2], 9);
    // The low 16 bits of 0x1000C are 12, which raises the highest index from 9 to 12. One index
    // out of six is a partial upload, so the lowest index keeps its earlier value 0.
    const uint32_t part[] = {0x1000C};
    ASSERT_TRUE(indices->copyIndicesLow16(part, nullptr, 1));
    EXPECT_EQ(indices->maxIndex, 12);
    EXPECT_EQ(indices->minIndex, 0);
    // Seven indices do not fit a buffer of six. The source array holds six as well, so the refusal
    // has to come before anything is read.
    EXPECT_FALSE(indices->copyIndices16(whole, nullptr, 7));
    indices->release();
}

TEST(ResourceCores, WithoutTheEncodingACompressedTextureUploadsAsPixelsOfItsColourSpace) {
    RecordingContext3D context;
    struct Case {
        uint32_t format, fallback;
    };
    for (auto [format, fallback] :
         {Case{kFormatCompressed, kFormatBgra}, Case{kFormatCompressedSRGB, kFormatBgraSRGB},
          Case{14, kFormatBgra}, Case{15, kFormatBgraSRGB}}) {
        Texture2DCore* texture = context.createTexture(8, 8, format, false, 0);
        // An encoding of 0 stands for none available: format changes to the uncompressed one,
        // while requestedFormat keeps what was asked for.
        texture->setCompressedEncoding(0);
        EXPECT_EQ(texture->format, fallback) << format;
        EXPECT_EQ(texture->requestedFormat, format) << format;
        texture->release();
    }
}

TEST(ResourceCores, ATextureReturnsItsAccountedBytesOnce) {
    RecordingContext3D context;
    uint64_t bytes = Context3DCore::textureByteSize(8, 8, kFormatCompressed, false);
    ASSERT_TRUE(context.reserveResource(uint32_t(ResourceKind::Texture), bytes));
    // The bytes are charged twice, to the texture memory and to the compressed statistics, so
    // releaseAccounting has to clear both, and the second call must not deduct again.
    context.addCompressedStats(0, bytes);
    Texture2DCore* texture = context.createTexture(8, 8, kFormatCompressed, false, 0);
    texture->setAccountedBytes(bytes);
    texture->releaseAccounting();
    texture->releaseAccounting();
    EXPECT_EQ(context.memoryUsed(uint32_t(ResourceKind::Texture)), 0u);
    EXPECT_EQ(context.countUsed(uint32_t(ResourceKind::Texture)), 0u);
    EXPECT_EQ(context.compressedMemory(0), 0u);
    EXPECT_EQ(context.compressedCount(0), 0u);
    texture->release();
}

TEST(ResourceCores, ZqtDataMatchesTexturesOfItsFamilyOnly) {
    struct Case {
        uint32_t texture, zqt;
        bool matches;
    };
    const Case cases[] = {{kFormatBgra, 1, true},
                          {kFormatBgraSRGB, 0, true},
                          {kFormatCompressed, 12, true},
                          {kFormatCompressedSRGB, 4, false},
                          {kFormatCompressedAlpha, 13, true},
                          {9, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TextureCore::zqtFormatMatches(c.texture, c.zqt), c.matches) << c.texture << " " << c.zqt;
}

}  // namespace

namespace {

TEST(ResourceCores, PixelConversionsPackEachChannelAsTheTargetFormatSays) {
    RecordingContext3D context;
    Texture2DCore* texture = context.createTexture(1, 1, kFormatBgra, false, 0);
    const uint8_t bgra[4] = {0x12, 0x34, 0x56, 0x78};
    // The source is one pixel with a row of four bytes; rowBytes receives the row size of the
    // target format.
    auto convert = [&](uint32_t source, const uint8_t* pixels, uint32_t target, uint32_t& rowBytes) {
        return texture->convertPixels(pixels, source, 4, 1, 1, target, rowBytes);
    };
    uint32_t rowBytes = 0;
    auto packed = convert(1, bgra, 10, rowBytes);
    ASSERT_TRUE(packed);
    EXPECT_EQ(rowBytes, 2u);
    // The upper four bits of each channel are kept, alpha highest: 7 from 0x78, 5 from 0x56, 3
    // from 0x34 and 1 from 0x12.
    EXPECT_EQ(packed[0] | packed[1] << 8, 0x7531);
    packed = convert(1, bgra, 9, rowBytes);
    // Red, green and blue are cut to 10, 13 and 2 in 5, 6 and 5 bits, which packs to 0x51A2; alpha
    // is dropped.
    EXPECT_EQ(packed[0] | packed[1] << 8, (0x56 >> 3) << 11 | (0x34 >> 2) << 5 | 0x12 >> 3);

    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, black[4] = {0, 0, 0, 0};
    auto half = convert(1, white, 2, rowBytes);
    EXPECT_EQ(rowBytes, 8u);
    // Four channels of two bytes make the row 8 bytes, and bytes 6 and 7 hold the last channel.
    EXPECT_EQ(half[6] | half[7] << 8, 0x3C00) << "1.0 as a half float";
    half = convert(1, black, 7, rowBytes);
    EXPECT_EQ(half[0] | half[1] << 8, 0);
    auto floats = convert(1, white, 4, rowBytes);
    EXPECT_EQ(rowBytes, 16u);
    float alpha;
    std::memcpy(&alpha, floats.get() + 12, 4);
    EXPECT_EQ(alpha, 1.0f);

    const uint8_t rgb565[2] = {0x1F, 0xF8};  // red 31, blue 31, green 0
    auto expanded = texture->convertPixels(rgb565, 9, 2, 1, 1, kFormatBgra, rowBytes);
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded[0], 0xFF);
    EXPECT_EQ(expanded[1], 0x00);
    EXPECT_EQ(expanded[2], 0xFF);
    // The 16-bit source has no alpha, so the result is opaque.
    EXPECT_EQ(expanded[3], 0xFF);
    const uint8_t argb4444[2] = {0x34, 0x12};
    expanded = texture->convertPixels(argb4444, 10, 2, 1, 1, kFormatBgra, rowBytes);
    // The bytes read as 0x1234, and each four-bit channel moves to the upper half with zeros below
    // it: alpha 1 becomes 0x10, not 0x11.
    EXPECT_EQ(expanded[3], 0x10);
    EXPECT_EQ(expanded[2], 0x20);
    EXPECT_EQ(expanded[1], 0x30);
    EXPECT_EQ(expanded[0], 0x40);

    EXPECT_FALSE(convert(1, bgra, kFormatCompressed, rowBytes));
    EXPECT_FALSE(convert(9, bgra, 4, rowBytes));
    // 2^30 by 4 pixels at 16 bytes each need 2^36 bytes, which is 0 in 32-bit arithmetic, so the
    // size has to be checked in a wider type.
    EXPECT_FALSE(texture->convertPixels(bgra, 1, 0xFFFFFFFF, 0x40000000, 4, 4, rowBytes)) << "4 GiB or more";
    texture->release();
}

TEST(ResourceCores, RowCopiesPadToTheLargerSurfaceAndSwapRedAndBlue) {
    const uint8_t source[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    uint8_t destination[3][12];
    // The fill value makes padding that was not written stand out from padding set to zero.
    std::memset(destination, 0xEE, sizeof destination);
    // A 2 x 2 image with one column and one row of padding fills the 3 x 3 destination. Swapping
    // exchanges the first and third byte of each pixel, so 1, 2, 3, 4 becomes 3, 2, 1, 4.
    TextureCore::copyRows(&source[0][0], 4, 8, 12, 2, 2, 1, 1, &destination[0][0], true);
    const uint8_t expected[3][12] = {{3, 2, 1, 4, 7, 6, 5, 8, 0, 0, 0, 0},
                                     {11, 10, 9, 12, 15, 14, 13, 16, 0, 0, 0, 0},
                                     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(std::memcmp(destination, expected, sizeof expected), 0);
}

}  // namespace
