/*
 * Feeds hand-built packets to the screen video codec and checks the picture blocks, the palette
 * and the number of bytes consumed. A Packet writes a five-byte header and appends blocks to it.
 * Its decode reads the sizes back from that header, configures the codec with them and passes on
 * the whole packet. Tests that send several packets through one codec depend on the palette,
 * pixels and key-frame copy it keeps between them, so their packets must stay in order.
 */
#include "media/video/codec/ScreenVideoCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

using namespace coreplayer;

namespace {

// compressBound gives the worst-case size for the buffer. compress then sets size to the bytes
// really written, and the second resize trims the rest.
std::vector<uint8_t> zlibBytes(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

// A packet of the given codec, image and block sizes, then the raw bytes given.
struct Packet {
    std::vector<uint8_t> bytes;
    // Each block side is stored in four bits as side / 16 - 1, above the top four bits of a 12-bit
    // image side. A 64-wide block in a 100-wide image gives the bytes 0x30 and 0x64. Block sides
    // must therefore be multiples of 16 up to 256, and image sides below 4096.
    Packet(uint32_t codec, uint32_t width, uint32_t height, uint32_t blockWidth, uint32_t blockHeight) {
        bytes = {uint8_t(0x10 | codec), uint8_t((blockWidth / 16 - 1) << 4 | width >> 8), uint8_t(width),
                 uint8_t((blockHeight / 16 - 1) << 4 | height >> 8), uint8_t(height)};
    }
    Packet& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // The length is 16 bits, high byte first, so data must stay under 65536 bytes. Empty data
    // writes just two zero bytes, which marks an unchanged block.
    Packet& sized(const std::vector<uint8_t>& data) {
        bytes.push_back(uint8_t(data.size() >> 8));
        bytes.push_back(uint8_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A version 2 block: format byte, optional diff fields, then zlib data.
    Packet& block2(uint8_t format, const std::vector<uint8_t>& zlib, int diffStart = -1, int diffCount = 0) {
        std::vector<uint8_t> body{format};
        if (diffStart >= 0) body.insert(body.end(), {uint8_t(diffStart), uint8_t(diffCount)});
        body.insert(body.end(), zlib.begin(), zlib.end());
        return sized(body);
    }
    // A refused configuration answers -2, to keep it apart from the -1 of a packet that fails to
    // decode. configure runs before every packet, so repeating it with the same sizes must not
    // discard the picture.
    int32_t decode(ScreenVideoCodec& codec) {
        const uint32_t blockWidth = (bytes[1] >> 4) * 16 + 16, blockHeight = (bytes[3] >> 4) * 16 + 16;
        const uint32_t width = (bytes[1] & 15u) << 8 | bytes[2], height = (bytes[3] & 15u) << 8 | bytes[4];
        if (!codec.configure(width, height, blockWidth, blockHeight)) return -2;
        return codec.decodePacket(bytes.data(), uint32_t(bytes.size()), bytes[0] & 15u);
    }
};

std::vector<uint8_t> solidBlock(uint32_t pixels, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> bgr;
    for (uint32_t i = 0; i < pixels; ++i) bgr.insert(bgr.end(), {b, g, r});
    return bgr;
}

}  // namespace

TEST(ScreenVideoCodec, GridsRoundUpAndKeepTheRemainders) {
    ZlibScreenVideoCodec codec;
    // 100 / 64 rounds up to two columns, the last 36 wide, and 70 / 32 to three rows, the last 6
    // high. Blocks are addressed by row, then column, and offsets count three bytes per pixel with
    // no row padding: block (1, 1) starts at (3200 + 64) x 3 = 9792.
    ASSERT_TRUE(codec.configure(100, 70, 64, 32));
    EXPECT_EQ(codec.blockColumns(), 2u);
    EXPECT_EQ(codec.blockRows(), 3u);
    EXPECT_EQ(codec.block(0, 1)->width, 36u);
    EXPECT_EQ(codec.block(2, 0)->height, 6u);
    EXPECT_EQ(codec.block(1, 1)->byteOffset, (32u * 1 * 100 + 64 * 1) * 3);
    EXPECT_EQ(codec.block(3, 0), nullptr);
    EXPECT_FALSE(codec.configure(0, 70, 64, 32));
}

TEST(ScreenVideoCodec, EmptyBlocksLeaveThePictureAndConsumeTwoBytesEach) {
    ZlibScreenVideoCodec codec;
    Packet first(3, 32, 16, 16, 16);
    first.sized(zlibBytes(solidBlock(256, 1, 2, 3))).sized(zlibBytes(solidBlock(256, 4, 5, 6)));
    ASSERT_GT(first.decode(codec), 0);
    Packet empty(3, 32, 16, 16, 16);
    empty.sized({}).sized({});
    // The count leaves out the five header bytes: nine bytes were sent and four consumed.
    EXPECT_EQ(empty.decode(codec), 4);
    EXPECT_EQ(codec.block(0, 1)->pixels[0], 4);
    EXPECT_EQ(codec.block(0, 1)->length, 768u);
}

TEST(ScreenVideoCodec, MalformedPacketsFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        uint32_t codec;
    };
    // For codec 6 the first tail byte holds the packet flags, and the block size follows it. Each
    // case gets a new codec, so the primed block finds no key pixels to refer to.
    const Case cases[] = {
        {"block size past the end", {0, 9, 1, 2}, 3},
        {"a lone size byte", {0}, 3},
        {"not zlib", {0, 3, 1, 2, 3}, 3},
        {"diff fields cut short", {0, 0, 2, 4, 0}, 6},
        {"version 2 with no block data", {0}, 6},
        {"primed block without key pixels", {0, 0, 2, 0x11, 0}, 6},
    };
    for (const Case& c : cases) {
        ZlibScreenVideoCodec codec;
        Packet packet(c.codec, 16, 16, 16, 16);
        packet.bytes.insert(packet.bytes.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(packet.decode(codec), -1) << c.what;
    }
}

TEST(ScreenVideoCodec, PaletteAndFifteenBitPixels) {
    ZlibScreenVideoCodec codec;
    // Palette index 5 (white in the default palette), then the 15-bit colour 0x055A.
    Packet packet(6, 16, 16, 16, 16);
    // A clear high bit marks a one-byte palette index, a set one the first of two bytes of 15-bit
    // colour. 0x055A splits into red 1, green 10 and blue 26, and each is multiplied by 8 and
    // stored blue first: 208, 80, 8. Only two pixels were sent, so the length is 6 and not the
    // full 768.
    packet.byte(0).block2(0x10, zlibBytes({5, 0x85, 0x5A}));
    ASSERT_GT(packet.decode(codec), 0);
    const ScreenVideoBlock* block = codec.block(0, 0);
    ASSERT_EQ(block->length, 6u);
    EXPECT_EQ(std::vector<uint8_t>(block->pixels.begin(), block->pixels.begin() + 6),
              (std::vector<uint8_t>{255, 255, 255, 208, 80, 8}));

    // Palette information replaces the palette only when it holds 384 bytes.
    for (uint32_t size : {383u, 384u}) {
        std::vector<uint8_t> palette(size, 0);
        if (size == 384) palette[5 * 3] = 0x12;  // entry 5: red 0x12
        Packet withPalette(6, 16, 16, 16, 16);
        withPalette.byte(1).sized(zlibBytes(palette)).block2(0x10, zlibBytes({5}));
        ASSERT_GT(withPalette.decode(codec), 0) << size;
        EXPECT_EQ(codec.palette()[5], size == 384 ? 0x120000u : 0xFFFFFFu) << size;
    }
}

TEST(ScreenVideoCodec, DiffAndPrimedBlocksReferToTheKeyFrame) {
    const uint32_t rowBytes = 16 * 3;
    ZlibScreenVideoCodec codec;
    Packet key(6, 16, 16, 16, 16);
    key.byte(0).block2(0x00, zlibBytes(solidBlock(256, 10, 20, 30)));
    ASSERT_GT(key.decode(codec), 0);

    // Rows 4 and 5 replaced: the others come from the key-frame pixels.
    Packet diff(6, 16, 16, 16, 16);
    // The two diff fields are the first row and the number of rows, and the data holds just those
    // rows: 32 pixels are two rows of 16. The block still ends up with its full length.
    diff.byte(0).block2(0x04, zlibBytes(solidBlock(32, 1, 2, 3)), 4, 2);
    ASSERT_GT(diff.decode(codec), 0);
    const ScreenVideoBlock* block = codec.block(0, 0);
    EXPECT_EQ(block->pixels[3 * rowBytes], 10);
    EXPECT_EQ(block->pixels[4 * rowBytes], 1);
    EXPECT_EQ(block->pixels[5 * rowBytes + rowBytes - 1], 3);
    EXPECT_EQ(block->pixels[6 * rowBytes], 10);
    EXPECT_EQ(block->length, 256u * 3);
    // The key-frame copy did not change: a second diff of rows 0 and 1 keeps 4 and 5 as key.
    Packet second(6, 16, 16, 16, 16);
    second.byte(0).block2(0x04, zlibBytes(solidBlock(32, 7, 7, 7)), 0, 2);
    ASSERT_GT(second.decode(codec), 0);
    EXPECT_EQ(block->pixels[0], 7);
    EXPECT_EQ(block->pixels[4 * rowBytes], 10);

    // A band outside the block fails the packet.
    Packet outside(6, 16, 16, 16, 16);
    // Row 15 plus two rows ends at 17, one past the 16 rows of the block.
    outside.byte(0).block2(0x04, zlibBytes(solidBlock(32, 1, 2, 3)), 15, 2);
    EXPECT_EQ(outside.decode(codec), -1);

    // A primed block: raw deflate continuing after the key-frame pixels, here one
    // stored block of the key's first row again.
    std::vector<uint8_t> raw{1, uint8_t(rowBytes), 0, uint8_t(~rowBytes), 0xFF};
    const auto row = solidBlock(16, 10, 20, 30);
    raw.insert(raw.end(), row.begin(), row.end());
    Packet primed(6, 16, 16, 16, 16);
    primed.byte(0).block2(0x05, raw, 2, 1);
    ASSERT_GT(primed.decode(codec), 0);
    EXPECT_EQ(block->pixels[2 * rowBytes], 10);
    EXPECT_EQ(block->pixels[2 * rowBytes + 2], 30);
}

TEST(ScreenVideoCodec, ASecondPassDecodesItsBlocksAgain) {
    ZlibScreenVideoCodec codec;
    Packet packet(6, 16, 16, 16, 16);
    packet.byte(2)
        .block2(0x00, zlibBytes(solidBlock(256, 1, 1, 1)))
        .block2(0x00, zlibBytes(solidBlock(256, 9, 9, 9)));
    const int32_t consumed = packet.decode(codec);
    // Six bytes are not counted: the header and the flags byte. Both passes address the only block
    // of the grid, so the later pixels remain.
    EXPECT_EQ(consumed, int32_t(packet.bytes.size() - 6));
    EXPECT_EQ(codec.block(0, 0)->pixels[0], 9);
}

// Damaged ffmpeg-like packets: a codec never writes outside its blocks, whatever the
// bytes (the address sanitizer build checks the writes).
TEST(ScreenVideoCodec, DamagedPacketsNeverCrash) {
    // 48x40 in blocks of 16 makes a 3 by 3 grid, hence nine blocks. Their 600 bytes are too few
    // for a full block of 768 and too many for the bottom row, whose blocks are 8 high and hold
    // 384.
    Packet packet(6, 48, 40, 16, 16);
    packet.byte(2);
    for (int i = 0; i < 9; ++i)
        packet.block2(uint8_t(i % 2 ? 0x10 : 0), zlibBytes(solidBlock(200, uint8_t(i), 2, 3)));
    uint32_t seed = 99;
    for (int round = 0; round < 300; ++round) {
        ZlibScreenVideoCodec codec;
        Packet copy = packet;
        for (int flips = 0; flips < 4; ++flips) {
            seed = seed * 1103515245 + 12345;
            // Damage starts at byte 6, so the header and flags stay intact and configure still
            // accepts the sizes. The XOR value lies between 1 and 255, so no flip leaves its byte
            // as it was. The fixed seed makes every run damage the same bytes.
            copy.bytes[6 + (seed >> 8) % (copy.bytes.size() - 6)] ^= uint8_t(1 + (seed >> 20) % 255);
        }
        const int32_t result = copy.decode(codec);
        EXPECT_GE(result, -1);
        // The shortest cut keeps the header, which decode reads without a length check. The
        // truncated packets share the round's codec, so they also meet the state left by earlier
        // ones.
        for (uint32_t cut = 6; cut < copy.bytes.size(); cut += 7) {
            Packet truncated = copy;
            truncated.bytes.resize(cut);
            EXPECT_GE(truncated.decode(codec), -1);
        }
    }
}
