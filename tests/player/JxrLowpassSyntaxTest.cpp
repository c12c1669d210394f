// The quantiser indices of a macroblock (lowpass and highpass): a QP index names one of the
// tile's sets of its band, and an index past them is refused before any quantiser is looked up.

#include <gtest/gtest.h>

#include <cstdint>

#include "codecs/image/jpegxr/JxrBandDecoding.h"
#include "codecs/image/jpegxr/JxrCodec.h"

using namespace codecs::jpegxr;

TEST(JxrLowpassSyntax, TheQuantiserIndexNamesOneOfTheTilesSets) {
    struct Case {
        uint32_t sets;
        bool usesDcQp;
        uint8_t firstByte;  // the bits read, most significant first
        int32_t result;
        uint32_t index;
    };
    const Case cases[] = {
        {1, false, 0xFF, 0, 0},    // one set: no bits, index 0
        {2, true, 0xFF, 0, 0},     // the DC quantisers: no bits
        {2, false, 0x00, 0, 0},    // "0": index 0
        {3, false, 0x80, 0, 1},    // "1" "0": index 1 (one bit for 2 or 3 sets)
        {3, false, 0xC0, 0, 2},    // "1" "1": index 2
        {2, false, 0xC0, -5, 0},   // "1" "1": index 2 of two sets is refused
        {5, false, 0xE0, 0, 4},    // "1" "11": index 4 (two bits for 4 or 5 sets)
        {4, false, 0xE0, -5, 0},   // index 4 of four sets
        {9, false, 0xF0, 0, 8},    // "1" "111": three bits for 6 to 9 sets
        {16, false, 0xF0, 0, 15},  // "1" "1110": four bits for 10 to 16 sets
        {16, false, 0xF8, -5, 0},  // "1" "1111": index 16 names no set
        {17, false, 0x00, -5, 0},  // more than 16 sets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sets << " sets, byte " << int(c.firstByte));
        JxrCodec::Owned codec(JxrCodec::create());
        codec->lpQpCount = c.sets;
        codec->planeFlags = c.usesDcQp ? kJxrUsesDcQpFlag : 0;
        const uint8_t bytes[2] = {c.firstByte, 0};
        JxrBitReader in;
        in.data = bytes;
        in.size = 2;
        JxrMacroblock mb;
        mb.quantizer = 0x2A00;
        EXPECT_EQ(jxrReadLowpassQpIndex(*codec, in, mb), c.result);
        EXPECT_EQ(codec->getError(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(mb.quantizer & 0xFF, c.index);
            EXPECT_EQ(mb.quantizer >> 8, 0x2Au);  // the HP part stays
        }
    }
}

// The highpass band's quantiser index: with USE_LP_QP_FLAG the macroblock's LP index
// without reading bits, otherwise a QP index of the tile's HP sets; either must name
// one of them.
TEST(JxrLowpassSyntax, TheHighpassIndexNamesOneOfTheTilesHighpassSets) {
    struct Case {
        uint32_t sets;
        bool usesLpQp;
        uint32_t lowpassIndex;
        uint8_t firstByte;
        int32_t result;
        uint32_t index;
        uint64_t bitsRead;
    };
    const Case cases[] = {
        {1, false, 0, 0xFF, 0, 0, 0},    // one set: no bits
        {3, true, 2, 0x00, 0, 2, 0},     // the LP index, no bits read
        {3, true, 3, 0x00, -5, 0, 0},    // an LP index past the HP sets
        {3, false, 2, 0x80, 0, 1, 2},    // "1" "0": index 1
        {4, false, 0, 0xE0, -5, 0, 3},   // "1" "11": index 4 of four sets
        {17, false, 0, 0x00, -5, 0, 0},  // more than 16 sets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sets << " sets, LP index " << c.lowpassIndex << ", byte " << int(c.firstByte));
        JxrCodec::Owned codec(JxrCodec::create());
        codec->hpQpCount = c.sets;
        // The tile's USE_LP_QP_FLAG, as its HP header stores it.
        if (c.usesLpQp) {
            codec->lpQpCount = c.sets;
            codec->tileQp = static_cast<JxrCodec::QuantizerRecord*>(
                codec->allocateOwned(sizeof(JxrCodec::QuantizerRecord)));
            const uint8_t header[1] = {0x80};
            JxrBitReader in;
            in.data = header;
            in.size = 1;
            ASSERT_EQ(jxrReadTileHighpassHeader(*codec, in, 0), 0);
            ASSERT_EQ(codec->hpQpCount, c.sets);
        }
        const uint8_t bytes[2] = {c.firstByte, 0};
        JxrBitReader in;
        in.data = bytes;
        in.size = 2;
        JxrMacroblock mb;
        mb.quantizer = 0x30000u | c.lowpassIndex;
        EXPECT_EQ(jxrReadHighpassQpIndex(*codec, in, mb), c.result);
        EXPECT_EQ(codec->getError(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(mb.quantizer >> 8 & 0xFF, c.index);
            EXPECT_EQ(mb.quantizer & 0xFF, c.lowpassIndex);  // the LP part stays
            EXPECT_EQ(in.bitPosition(), c.bitsRead);
        }
    }
}
