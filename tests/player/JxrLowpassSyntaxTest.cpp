// The lowpass band's quantiser index of a macroblock: a QP index names one of the
// tile's LP sets, and an index past them is refused before any quantiser is looked up.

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
