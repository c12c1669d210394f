// The texture format table and its pixel converters, and textures of each format
// uploaded on Mesa and read back through a framebuffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureFormats.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

using namespace render;

namespace {

using TextureRGBA = std::array<uint8_t, 4>;

// Reads pixel x of row 0 as one 32-bit word and returns its bytes in memory order, which the cases
// expect to be R, G, B, A. Copying with memcpy keeps that order whatever the host's endianness.
// The palette matters to the index formats alone and may be left out for the others.
TextureRGBA textureFormatsRead(uint32_t format, std::vector<uint8_t> bytes, uint32_t x,
                               const uint32_t* palette = nullptr) {
    PixelConverter converter(format, bytes.data(), bytes.size(), palette);
    uint32_t word = 0;
    converter.readRow(x, 0, &word, 1);
    TextureRGBA out;
    std::memcpy(out.data(), &word, 4);
    return out;
}

// Writes one pixel at (0, 0) into a buffer wide enough for a 32-bit format, then cuts it to the
// format's own size, so a 16-bit format returns two bytes. The division rounds down: a format of
// less than 8 bits a pixel would return an empty vector.
std::vector<uint8_t> textureFormatsWrite(uint32_t format, TextureRGBA rgba) {
    std::vector<uint8_t> bytes(4, 0);
    PixelConverter converter(format, bytes.data(), bytes.size());
    uint32_t word;
    std::memcpy(&word, rgba.data(), 4);
    converter.writeRow(0, 0, &word, 1);
    bytes.resize(kTextureFormatTable[format].bitsPerPixel / 8);
    return bytes;
}

// Keeps the host's byte order: on a little-endian machine 0xC529 becomes the bytes 0x29, 0xC5.
std::vector<uint8_t> textureFormatsLE16(uint16_t value) {
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

}  // namespace

TEST(TextureFormatConverters, ReadersGiveBytesRGBA) {
    // Entries are words with alpha on top, then red, green and blue: 0x80FF0000 is expected back
    // as 255, 0, 0, 128. Each entry has a different alpha or colour, so a wrong index shows.
    const uint32_t palette[4] = {0xFF000000, 0x80FF0000, 0x4000FF00, 0x000000FF};
    struct Case {
        uint32_t format;
        std::vector<uint8_t> bytes;
        uint32_t x;
        TextureRGBA rgba;
    };
    // Narrow channels widen to the full byte range. In format 4 a nibble is doubled: 0x1F8C gives
    // 0x11, 0xFF, 0x88, 0xCC. In format 8, 0x0841 holds red 1, green 2 and blue 1, which read as 8
    // + 1, 8 + 2 and 8 + 1. In format 5 the top bit is alpha, so 0x8000 is opaque black and 0x7FFF
    // is white with no alpha. Formats without alpha read 255 there.
    const Case cases[] = {
        // 2-bit indices 0b00'01'10'11 read most significant first.
        {1, {0x1B}, 0, {0, 0, 0, 255}},
        {1, {0x1B}, 1, {255, 0, 0, 128}},
        {1, {0x1B}, 2, {0, 255, 0, 64}},
        {1, {0x1B}, 3, {0, 0, 255, 0}},
        {2, {0x5A}, 0, {0, 0, 0, 0}},  // index 5 is past the palette's four: whatever it holds
        {0, {0x40}, 1, {255, 0, 0, 128}},
        {3, {0, 2}, 1, {0, 255, 0, 64}},
        {4, textureFormatsLE16(0x1F8C), 0, {0x11, 0xFF, 0x88, 0xCC}},
        {5, textureFormatsLE16(0x8000), 0, {0, 0, 0, 255}},
        {5, textureFormatsLE16(0x7FFF), 0, {255, 255, 255, 0}},
        {6, textureFormatsLE16(0xFC00), 0, {255, 0, 0, 255}},
        {7, textureFormatsLE16(0x801F), 0, {0, 0, 255, 255}},
        {8, textureFormatsLE16(0x07E0), 0, {0, 255, 0, 255}},
        {8, textureFormatsLE16(0x0841), 0, {9, 10, 9, 255}},
        {9, {1, 2, 3}, 0, {1, 2, 3, 255}},
        {10, {1, 2, 3, 4}, 0, {3, 2, 1, 255}},
        {11, {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
        {12, {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
        {13, {1, 2, 3, 4}, 0, {1, 2, 3, 255}},
        {14, {9}, 0, {9, 9, 9, 9}},
        {15, {1, 2, 3, 4}, 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        if (c.format == 2) {
            // A 4-bit row 0x5A holds indices 5 then 10.
            const uint32_t wide[16] = {0, 0, 0, 0, 0, 0xFF050505, 0, 0, 0, 0, 0xFF0A0A0A};
            // Four-bit indices reach 15, so this format gets a palette of sixteen entries in place
            // of the shared four, and the expected value in its table entry is not compared.
            EXPECT_EQ(textureFormatsRead(2, c.bytes, 0, wide), (TextureRGBA{5, 5, 5, 255}));
            EXPECT_EQ(textureFormatsRead(2, c.bytes, 1, wide), (TextureRGBA{10, 10, 10, 255}));
            continue;
        }
        EXPECT_EQ(textureFormatsRead(c.format, c.bytes, c.x, palette), c.rgba) << c.format << " x " << c.x;
    }
}

TEST(TextureFormatConverters, WritersStoreWhatTheReadersOfTheirLayoutGiveBack) {
    // Four different channels, so an exchanged pair shows, with low bits set so that the loss in
    // the narrow formats shows too.
    const TextureRGBA colour{0xC3, 0x5A, 0x27, 0x99};
    struct Case {
        uint32_t format;
        TextureRGBA readBack;
    };
    // Traced for format 7: 0xC3 >> 3 is 24 and widens to 0xC0, 0x5A >> 3 is 11 and widens to 0x58
    // + 3 = 0x5B, 0x27 >> 3 is 4 and widens to 0x20 + 4 = 0x24. Format 8 keeps six bits of green,
    // 22, and gets 0x5A back. Format 14 stores one byte, taken from red, and reads it into all
    // four channels.
    const Case cases[] = {
        {7, {0xC0, 0x5B, 0x24, 255}},  {8, {0xC0, 0x5A, 0x24, 255}},   {9, {0xC3, 0x5A, 0x27, 255}},
        {10, {0xC3, 0x5A, 0x27, 255}}, {11, {0xC3, 0x5A, 0x27, 0x99}}, {12, {0xC3, 0x5A, 0x27, 0x99}},
        {13, {0xC3, 0x5A, 0x27, 255}}, {14, {0xC3, 0xC3, 0xC3, 0xC3}}, {15, colour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureFormatsRead(c.format, textureFormatsWrite(c.format, colour), 0), c.readBack)
            << c.format;
    // 4444 keeps the high nibbles of the dithered colour (pixel (0, 0) gains nothing).
    EXPECT_EQ(textureFormatsWrite(4, colour), textureFormatsLE16(0xC529));
    // The 1555 layouts are written in GL's 5551 order: red high, alpha in bit 0.
    EXPECT_EQ(textureFormatsWrite(5, colour), textureFormatsLE16(uint16_t(24 << 11 | 11 << 6 | 4 << 1 | 1)));
    // Palette layouts have no writer.
    EXPECT_EQ(textureFormatsWrite(3, colour), std::vector<uint8_t>{0});
}

TEST(TextureFormatTable, TheDriversBGRATexturesTakeOverTheSwappableByteFormats) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    for (int32_t bgra : {0, 4}) {
        // The flag is set before the context exists, because the table is settled while the
        // context is set up. Each pass therefore makes a new context instead of changing the flag
        // under an old one.
        world.glContext.bgraTexture = bgra;
        GLDrawContext context(&world.glContext, nullptr);
        ASSERT_TRUE(context.initialize());
        for (uint32_t index : {11u, 12u}) {
            EXPECT_EQ(context.formatTable[index].format, bgra ? GLenum(GL_BGRA_EXT) : GLenum(GL_RGBA))
                << index;
            // For these two formats the answer is the opposite of the driver's BGRA support.
            // Formats 15 and 10 below stay swappable in both passes.
            EXPECT_EQ(context.formatSwappable(index), bgra == 0) << index;
        }
        // Bytes R, G, B, A stay an RGBA upload.
        EXPECT_EQ(context.formatTable[15].format, GLenum(GL_RGBA));
        EXPECT_TRUE(context.formatSwappable(15));
        // The palette layouts are stored as format 11 and take its flag.
        for (uint32_t index = 0; index < 4; ++index) EXPECT_EQ(context.formatSwappable(index), bgra == 0);
        // 10 stores RGBA bytes in an RGB texture: not a BGRA candidate.
        EXPECT_EQ(context.formatTable[10].format, GLenum(GL_RGBA));
        EXPECT_TRUE(context.formatSwappable(10));
        // The table's layouts end at 15; the index after it answers false.
        EXPECT_FALSE(context.formatSwappable(16));
        EXPECT_EQ(context.maxTextureSize, 4096u);
    }
}

TEST(GLTextureOnFakeDriver, AllocationChecksItsArgumentsAndReusesStorage) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    gputest::FakeGLDriver& driver = world.driver;
    // Lowered so that the width of 100 below exceeds the limit: storage is clamped to 64 while the
    // content width stays 100, and the height of 10 is left alone.
    context.maxTextureSize = 64;
    std::unique_ptr<GLTexture> texture = context.createTexture(nullptr);
    EXPECT_EQ(texture->format, kNoTextureFormat);
    EXPECT_FALSE(texture->isValid());
    ASSERT_TRUE(texture->allocate(&context, 100, 10, kFormatPalette8));
    // A palette format is replaced by the 32-bit format that holds its looked-up colours.
    EXPECT_EQ(texture->format, kFormatBGRA8888);
    EXPECT_EQ(texture->storageWidth, 64u);
    EXPECT_EQ(texture->storageHeight, 10u);
    EXPECT_EQ(texture->contentWidth(), 100u);
    driver.clearLog();
    // The size matches the earlier request and the format is the one actually stored, so the
    // existing storage is kept and no image is specified again.
    EXPECT_TRUE(texture->allocate(&context, 100, 10, kFormatBGRA8888));
    EXPECT_EQ(driver.countOf("glTexImage2D"), 0u);
    // A filter is set on the texture only when it changes.
    EXPECT_TRUE(texture->bind(&context, 0, kFilterLinear));
    EXPECT_TRUE(texture->bind(&context, 0, kFilterLinear));
    // The first bind accounts for both calls; the second adds none.
    EXPECT_EQ(driver.countOf("glTexParameteri"), 2u);
    for (auto [width, height, format] : {std::tuple{0, 4, 15u}, {4, -1, 15u}, {4, 4, 16u}}) {
        // A valid allocation comes first in each round, so the refused one must also drop a
        // texture that was already there. The three refusals are a zero width, a negative height
        // and a format past the table.
        ASSERT_TRUE(texture->allocate(&context, 4, 4, kFormatRGBA8888));
        EXPECT_FALSE(texture->allocate(&context, width, height, format));
        EXPECT_FALSE(texture->isValid());
        EXPECT_EQ(texture->format, kNoTextureFormat);
    }
    EXPECT_FALSE(texture->bind(&context, 0, kFilterLinear));
    // A lost context abandons the name without deleting it.
    ASSERT_TRUE(texture->allocate(&context, 4, 4, kFormatRGBA8888));
    driver.clearLog();
    // The second argument says that the context is lost. The log was cleared just before, so
    // deletions made by the earlier allocations do not count.
    texture->releaseTexture(&context, true);
    EXPECT_EQ(driver.countOf("glDeleteTextures"), 0u);
    EXPECT_FALSE(texture->isValid());
}

TEST(GLTextureOnFakeDriver, AnUploadThatRaisesAnErrorFails) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    gputest::FakeGLDriver& driver = world.driver;
    std::unique_ptr<GLTexture> texture = context.createTexture(nullptr);
    ASSERT_TRUE(texture->allocate(&context, 2, 2, kFormatRGBA8888));
    const uint8_t pixels[16] = {};
    // The same upload succeeds first, which leaves the queued error as the sole difference when it
    // fails next. Two RGBA pixels make a row of 8 bytes.
    EXPECT_TRUE(texture->upload(&context, 0, 0, 2, 2, pixels, 8, kFormatRGBA8888, nullptr));
    driver.pendingErrors = {GL_OUT_OF_MEMORY};
    EXPECT_FALSE(texture->upload(&context, 0, 0, 2, 2, pixels, 8, kFormatRGBA8888, nullptr));
    // A rectangle outside the storage never reaches GL.
    driver.clearLog();
    // Starting at (1, 1), a 2 x 2 rectangle ends at 3, past the storage of 2. The next call has a
    // rectangle that fits but no pixels.
    EXPECT_FALSE(texture->upload(&context, 1, 1, 2, 2, pixels, 8, kFormatRGBA8888, nullptr));
    EXPECT_FALSE(texture->upload(&context, 0, 0, 2, 2, nullptr, 8, kFormatRGBA8888, nullptr));
    // Both entry points are added up, so the check holds whichever one an upload would use.
    EXPECT_EQ(driver.countOf("glTexSubImage2D") + driver.countOf("glTexImage2D"), 0u);
}

TEST(GLTextureOnMesa, EachFormatUploadsAndReadsBack) {
    gputest::MesaDrawWorld world;
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // Two pixels of RGBA bytes.
    const uint8_t source[8] = {0xC3, 0x5A, 0x27, 0xFF, 0x10, 0x80, 0xF0, 0x00};
    struct Case {
        uint32_t format;
        int bits[4];  // per channel as stored; 0: alpha reads 255
        bool swapped;
        uint8_t dither;  // what the second pixel gains before it is reduced
    };
    const Case cases[] = {
        {4, {4, 4, 4, 4}, false, 8},
        {5, {5, 5, 5, 1}, false, 0},
        {7, {5, 6, 5, 0}, false, 0},
        {8, {5, 6, 5, 0}, false, 0},
        {9, {8, 8, 8, 0}, false, 0},
        // Bytes in BGRA order: without the driver's BGRA textures they reach GL as RGBA
        // and read back with red and blue exchanged.
        {11, {8, 8, 8, 8}, world.drawContext->formatSwappable(11), 0},
        {15, {8, 8, 8, 8}, false, 0},
    };
    // RGBA bytes into an RGB texture (10, 13) is a pair a strict ES driver refuses: the
    // allocation says so and leaves no texture.
    for (uint32_t format : {10u, 13u}) {
        std::unique_ptr<GLTexture> texture = world.drawContext->createTexture(nullptr);
        // Either answer is accepted, since it depends on the driver. After a refusal the upload
        // must fail as well, instead of working on a texture that does not exist.
        if (!texture->allocate(world.drawContext.get(), 2, 1, format)) {
            EXPECT_FALSE(texture->isValid());
            EXPECT_FALSE(
                texture->upload(world.drawContext.get(), 0, 0, 2, 1, source, 8, kFormatRGBA8888, nullptr));
        }
        texture->releaseTexture(world.drawContext.get(), false);
    }
    // Keeps the top bits of a byte and rescales them to 0..255 with rounding. For 0xC3 in five
    // bits that is 24, and (24 * 255 + 15) / 31 = 197. With no bits stored the channel reads 255,
    // as alpha does in an RGB texture.
    auto expected = [](uint8_t value, int bits) {
        if (bits == 0) return 255;
        const int most = (1 << bits) - 1;
        return ((value >> (8 - bits)) * 255 + most / 2) / most;
    };
    for (const Case& c : cases) {
        std::unique_ptr<GLTexture> texture = world.drawContext->createTexture(nullptr);
        ASSERT_TRUE(texture->allocate(world.drawContext.get(), 2, 1, c.format)) << c.format;
        ASSERT_TRUE(texture->upload(world.drawContext.get(), 0, 0, 2, 1, source, 8, kFormatRGBA8888, nullptr))
            << c.format;
        std::vector<uint8_t> pixels = world.readTexture(texture->name(), 2, 1);
        // Recorded as a failure without ending the test, so the remaining formats are still tried.
        if (pixels.empty()) {
            ADD_FAILURE() << "format " << c.format << " cannot be read back";
            continue;
        }
        for (int pixel = 0; pixel < 2; ++pixel) {
            for (int channel = 0; channel < 4; ++channel) {
                // Exchanges channels 0 and 2 and leaves green, as 2 - 1 is 1; alpha is kept out of
                // the subtraction.
                const int from = c.swapped && channel != 3 ? 2 - channel : channel;
                // Only the second pixel gains the dither, and before its low bits are dropped: in
                // format 4 its blue goes from 0xF0 to 0xF8 and still keeps the nibble 0xF. The sum
                // is held at 255 so that it cannot wrap.
                const int gained = pixel == 1 ? std::min(255, source[4 + from] + c.dither) : source[from];
                // The tolerance of 1 leaves room for the driver's own rounding when it widens a
                // channel.
                EXPECT_NEAR(pixels[pixel * 4 + channel], expected(uint8_t(gained), c.bits[from]), 1)
                    << "format " << c.format << " pixel " << pixel << " channel " << channel;
            }
        }
        texture->releaseTexture(world.drawContext.get(), false);
    }
    // Palette indices are looked up on upload into the 32-bit format they are stored in.
    const uint32_t palette[4] = {0xFF112233, 0x80FF0000, 0, 0};
    const uint8_t indices[1] = {0x40};  // 2-bit indices 1, 0, 0, 0
    std::unique_ptr<GLTexture> texture = world.drawContext->createTexture(nullptr);
    ASSERT_TRUE(texture->allocate(world.drawContext.get(), 2, 1, 1));
    EXPECT_EQ(texture->format, kFormatBGRA8888);
    // The source is described as format 1 with a row of one byte, although the texture is stored
    // in 32 bits. Pixel 0 takes entry 1 and pixel 1 takes entry 0.
    ASSERT_TRUE(texture->upload(world.drawContext.get(), 0, 0, 2, 1, indices, 1, 1, palette));
    std::vector<uint8_t> pixels = world.readTexture(texture->name(), 2, 1);
    ASSERT_EQ(pixels.size(), 8u);
    const bool swapped = world.drawContext->formatSwappable(kFormatBGRA8888);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
              swapped ? (std::vector<uint8_t>{0, 0, 0xFF, 0x80}) : (std::vector<uint8_t>{0xFF, 0, 0, 0x80}));
    // Green of the second pixel, from 0xFF112233. It sits in the same place whether or not red and
    // blue are exchanged.
    EXPECT_EQ(pixels[5], 0x22);
    texture->releaseTexture(world.drawContext.get(), false);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLTextureOnMesa, PaddedRowsPartialRectanglesAndClampedStorage) {
    gputest::MesaDrawWorld world;
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GLDrawContext& context = *world.drawContext;
    std::unique_ptr<GLTexture> texture = context.createTexture(nullptr);
    ASSERT_TRUE(texture->allocate(&context, 4, 2, kFormatRGBA8888));
    // Rows of three pixels padded to 16 bytes, written at (1, 0): the driver unpacks the
    // row length, or the rows are converted when it cannot.
    std::vector<uint8_t> rows(32, 0);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            // Red tells the column and green the row, so a pixel that lands in the wrong place can
            // be recognised.
            uint8_t* p = rows.data() + row * 16 + x * 4;
            p[0] = uint8_t(10 * (x + 1)), p[1] = uint8_t(100 + row), p[2] = 7, p[3] = 255;
        }
    for (bool subimage : {true, false}) {
        // Forces each of the two upload paths in turn on the same driver.
        context.unpackSubimage = subimage;
        const uint8_t clear[32] = {};
        // Zeroes the texture in each pass; otherwise the second could succeed on pixels left by
        // the first.
        ASSERT_TRUE(texture->upload(&context, 0, 0, 4, 2, clear, 16, kFormatRGBA8888, nullptr));
        ASSERT_TRUE(texture->upload(&context, 1, 0, 3, 2, rows.data(), 16, kFormatRGBA8888, nullptr));
        std::vector<uint8_t> pixels = world.readTexture(texture->name(), 4, 2);
        ASSERT_EQ(pixels.size(), 32u);
        for (int row = 0; row < 2; ++row) {
            // The source pixels all have alpha 255, so a 0 here shows that the rectangle did not
            // spill to the left.
            EXPECT_EQ(pixels[row * 16 + 3], 0) << "column 0 untouched";
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = pixels.data() + row * 16 + (x + 1) * 4;
                EXPECT_EQ(p[0], 10 * (x + 1)) << subimage << " row " << row;
                EXPECT_EQ(p[1], 100 + row);
            }
        }
    }
    // Storage clamped to 2 x 2: the rectangle is scaled, nearest neighbour.
    context.maxTextureSize = 2;
    std::unique_ptr<GLTexture> small = context.createTexture(nullptr);
    ASSERT_TRUE(small->allocate(&context, 4, 4, kFormatRGBA8888));
    EXPECT_EQ(small->storageWidth, 2u);
    std::vector<uint8_t> big(64);
    // Red holds the pixel's index, 0 to 15, so the values read back name the source pixels that
    // were picked.
    for (int i = 0; i < 16; ++i) big[i * 4] = uint8_t(i), big[i * 4 + 3] = 255;
    // The rectangle is given in content pixels, 4 x 4, even though the storage is only 2 x 2.
    ASSERT_TRUE(small->upload(&context, 0, 0, 4, 4, big.data(), 16, kFormatRGBA8888, nullptr));
    std::vector<uint8_t> pixels = world.readTexture(small->name(), 2, 2);
    ASSERT_EQ(pixels.size(), 16u);
    // Every second pixel of every second row survives: row 0 gives 0 and 2, row 2 gives 2 * 4 = 8
    // and 10.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[4], 2);
    EXPECT_EQ(pixels[8], 8);
    EXPECT_EQ(pixels[12], 10);
    texture->releaseTexture(&context, false);
    small->releaseTexture(&context, false);
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
}
