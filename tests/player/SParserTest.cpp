/*
 * Checks the SWF parser on small byte strings written out by hand. Each test attaches a parser to
 * its bytes, reads one or more fields and then looks at the parser's public state: pos for what
 * was consumed, tagEnd for the bounds of the current tag and overrun for a read that went too far.
 * The cases go from tag headers through bit-packed records to byte fields, and end with reads that
 * cross the end of their tag.
 */
#include <gtest/gtest.h>

#include "display/swf/SParser.h"
#include "tests/player/MovieBytes.h"

using namespace coreplayer;
using movietest::Bytes;
using movietest::bytes;

namespace {

// Keeps the bytes together with the parser, which goes on reading from them after attach and so
// needs them to live as long as it does.
struct Reader {
    Bytes data;
    SParser parser;
    explicit Reader(Bytes bytesIn) : data(std::move(bytesIn)) {
        parser.attach(data.data(), 0, static_cast<int32_t>(data.size()));
    }
};

}  // namespace

// The first two bytes are a little-endian word with the code in the upper ten bits and the length
// in the lower six; a length of 63 means that four length bytes follow. So 0x42 0x00 is code 1
// with 2 bytes of body, and 0x3F 0x00 is code 0 with a long length.
TEST(SParserTagHeader, ShortLongAndMalformedHeadersGiveTheirCodesAndEnds) {
    struct Case {
        Bytes data;
        // How many bytes count as arrived. A tag that doesn't fit below it gives -1 and leaves pos
        // at the header, so the same header can be read again when more bytes are there.
        int32_t limit;
        int32_t code;
        int32_t pos;
        int32_t tagEnd;
        bool overrun;
    };
    const Case cases[] = {
        // A long header of length 0: code 0 after six header bytes.
        {bytes({0x3F, 0x00, 0, 0, 0, 0}), 6, 0, 6, 6, false},
        // 0xFFFF with a long length gives code 1023.
        {bytes({0xFF, 0xFF, 1, 0, 0, 0, 9}), 7, 1023, 6, 7, false},
        // A long length with bit 31 set is malformed, with pos past the header.
        {bytes({0x3F, 0x00, 0, 0, 0, 0x80}), 6, -2, 6, 0, false},
        // A body that ends exactly at the limit is returned; one byte short waits.
        {bytes({0x42, 0x00, 1, 2}), 4, 1, 2, 4, false},
        {bytes({0x42, 0x00, 1, 2}), 3, -1, 0, 4, false},
        // A long header whose length bytes have not arrived waits at the header.
        {bytes({0x3F, 0x00, 0}), 3, -1, 0, 0, false},
        // Fewer than two bytes before the limit wait.
        {bytes({0x40}), 1, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        Reader reader(c.data);
        int32_t code = reader.parser.getTagHeader(c.limit);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(reader.parser.pos, c.pos);
        // A waiting or malformed header gives no tag, so the tagEnd written in those rows is not
        // compared.
        if (code >= 0) {
            EXPECT_EQ(reader.parser.tagEnd, c.tagEnd);
        }
        EXPECT_EQ(reader.parser.overrun != 0, c.overrun);
    }
}

TEST(SParserTagHeader, AStreamCutInsideItsLastHeaderEndsLikeAnEndTagWithTheOverrunFlag) {
    Bytes data = bytes({0x40, 0x00, 0x40});
    SParser parser;
    // The parser starts at position 2 of 3 bytes, so only half a header is left. The limit of 4
    // below claims both header bytes, which is why the answer is an end tag with the overrun flag
    // and not -1 as in the waiting cases.
    parser.attach(data.data(), 2, 3);
    EXPECT_EQ(parser.getTagHeader(4), 0);
    EXPECT_TRUE(parser.overrun);
    EXPECT_EQ(parser.tagEnd, 2);
}

TEST(SParserRecords, RectangleMatrixAndColourTransformEdgeCases) {
    {
        Reader reader(bytes({0x00, 0xAA}));
        // The nonzero start values show that getRect writes all four fields even when the record
        // has a bit width of 0. That record takes only 5 bits, and the rest of its byte is
        // skipped.
        SRECT rect{1, 2, 3, 4};
        reader.parser.getRect(rect);
        EXPECT_EQ(rect.xmin | rect.xmax | rect.ymin | rect.ymax, 0);
        EXPECT_EQ(reader.parser.pos, 1);
    }
    {
        Reader reader(bytes({0x00, 0xAA}));
        MATRIX matrix;
        matrix._fixed.a = 7;
        reader.parser.getMatrix(matrix);
        EXPECT_EQ(reader.parser.pos, 1);
        // An absent scale means 1.0, which is 0x10000 in 16.16 fixed point; the 7 set above must
        // not survive.
        EXPECT_EQ(matrix._fixed.a, 0x10000);
        EXPECT_EQ(matrix._fixed.d, 0x10000);
        EXPECT_EQ(matrix._fixed.b | matrix._fixed.c | matrix.tx | matrix.ty, 0);
    }
    {
        // hasAdd 0, hasMult 1, n = 9: multipliers 128, 64, 32 and alpha 16.
        movietest::BitWriter bits;
        bits.put(0, 1);
        bits.put(1, 1);
        // Fields are signed, so 128 needs 9 bits; in 8 bits it would read as -128.
        bits.put(9, 4);
        for (uint32_t m : {128u, 64u, 32u, 16u}) bits.put(m, 9);
        Bytes record = bits.bytes();
        for (bool withAlpha : {true, false}) {
            Reader reader(record);
            ColorTransform cx;
            reader.parser.getColorTransform(cx, withAlpha);
            EXPECT_EQ(cx.flags, 1);
            EXPECT_EQ(cx.pairs[ColorTransform::kRed].multiplier, 128);
            EXPECT_EQ(cx.pairs[ColorTransform::kBlue].multiplier, 32);
            EXPECT_EQ(cx.pairs[ColorTransform::kRed].offset, 0);
            // Without alpha only three multipliers are read, and alpha keeps the neutral 256
            // although the record holds a 16 next.
            EXPECT_EQ(cx.pairs[ColorTransform::kAlpha].multiplier, withAlpha ? 16 : 256);
            EXPECT_EQ(cx.pairs[ColorTransform::kAlpha].offset, 0);
        }
    }
}

TEST(SParserRecords, ARectangleEndingInsideAByteLeavesPosAtTheNextByte) {
    // nbits 3: 5 + 12 bits = 17 bits, three bytes; the fourth byte is the next field.
    movietest::BitWriter bits;
    bits.put(3, 5);
    // In 3 signed bits 7 is 111 and reads as -1, while 3 is 011 and stays 3.
    for (uint32_t field : {1u, 2u, 7u, 3u}) bits.put(field, 3);
    Bytes data = bits.bytes();
    data.push_back(0x5A);
    Reader reader(data);
    SRECT rect;
    reader.parser.getRect(rect);
    EXPECT_EQ(rect.xmin, 1);
    EXPECT_EQ(rect.xmax, 2);
    EXPECT_EQ(rect.ymin, -1);
    EXPECT_EQ(rect.ymax, 3);
    EXPECT_EQ(reader.parser.pos, 3);
    EXPECT_EQ(reader.parser.getByte(), 0x5A);
}

TEST(SParserBits, ZeroAndThirtyTwoBitFieldsAndSignExtension) {
    Reader reader(bytes({0xDE, 0xAD, 0xBE, 0xEF, 0xF0}));
    EXPECT_EQ(reader.parser.getBits(0), 0u);
    EXPECT_EQ(reader.parser.pos, 0);
    EXPECT_EQ(reader.parser.getBits(32), 0xDEADBEEFu);
    // A full 32-bit field must leave no bits behind, so the next field starts cleanly at 0xF0,
    // whose upper four bits are -1 when signed.
    EXPECT_EQ(reader.parser.bitCount, 0);
    EXPECT_EQ(reader.parser.getSBits(4), -1);
    EXPECT_EQ(reader.parser.getSBits(0), 0);
}

TEST(SParserBytes, StringsEncodedIntegersAndTheStickyOverrun) {
    {
        Reader reader(bytes({'a', 'b'}));
        EXPECT_EQ(reader.parser.getString(), nullptr);
        EXPECT_TRUE(reader.parser.overrun);
        // The overrun sticks: the byte at position 0 is there, yet each later read gives 0 and
        // moves nothing.
        EXPECT_EQ(reader.parser.getByte(), 0);
        EXPECT_EQ(reader.parser.pos, 0);
    }
    struct Case {
        Bytes data;
        uint32_t value;
        int32_t pos;
    };
    // Each byte gives 7 bits, lowest first, and its top bit says that another follows: 0x80 0x01
    // is 1 << 7 = 128. The fifth byte ends the number whatever its top bit is and only its low
    // four bits fit, so 0xFF there gives 0xF0000000.
    for (const Case& c : {Case{bytes({0x7F}), 0x7F, 1}, Case{bytes({0x80, 0x01}), 0x80, 2},
                          Case{bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 0xFFFFFFFF, 5},
                          Case{bytes({0x80, 0x80, 0x80, 0x80, 0xFF}), 0xF0000000, 5}}) {
        Reader reader(c.data);
        EXPECT_EQ(reader.parser.getEncodedU32(), c.value);
        EXPECT_EQ(reader.parser.pos, c.pos);
    }
    Reader cut(bytes({0x80, 0x80}));
    EXPECT_EQ(cut.parser.getEncodedU32(), 0u);
    EXPECT_TRUE(cut.parser.overrun);
}

TEST(SParserBytes, SoundInfoKeepsEightEnvelopePointsAndSkipsTheRest) {
    // The flag 0x08 announces an envelope and 10 is its point count. A point is 4 + 2 + 2 = 8
    // bytes, so the record ends at 2 + 10 * 8 = 82, whether the points are kept, dropped or
    // skipped with a null target.
    Bytes data = bytes({0x08, 10});
    for (int i = 0; i < 10; ++i) {
        auto point = movietest::concat({movietest::u32(i * 100), movietest::u16(i), movietest::u16(2 * i)});
        data.insert(data.end(), point.begin(), point.end());
    }
    data.push_back(0x77);
    Reader reader(data);
    SoundInfo info;
    reader.parser.getSoundInfo(&info);
    EXPECT_EQ(info.envelopePointCount, 8);
    EXPECT_EQ(info.envelope[7].pos44, 700u);
    EXPECT_EQ(reader.parser.pos, 82);
    Reader skipped(data);
    skipped.parser.getSoundInfo(nullptr);
    EXPECT_EQ(skipped.parser.pos, 82);
}

TEST(SParserBytes, OffsetTableEntriesMustLieBeforeTheTagEnd) {
    Bytes data = bytes({4, 0, 5, 0, 0xAA, 0xBB});
    Reader good(data);
    good.parser.tagEnd = 6;
    EXPECT_TRUE(good.parser.checkOffsetTable(2, 0));
    // The check only looks ahead, so the table can still be read from its start afterwards.
    EXPECT_EQ(good.parser.pos, 0);
    // The second offset, 9, lies beyond the tag end at 6, though the entry itself is within the
    // tag.
    Reader bad(bytes({4, 0, 9, 0, 0xAA, 0xBB}));
    bad.parser.tagEnd = 6;
    EXPECT_FALSE(bad.parser.checkOffsetTable(2, 0));
    EXPECT_TRUE(bad.parser.overrun);
}

// A field that runs past its tag's end overruns even when the next tag's bytes are
// buffered after it, as it does at the buffer's end; the bit reader loads bytes past
// the tag as zeros. Each tag here has a 2-byte body followed by 0xFF bytes of the next.
TEST(SParserBytes, EveryFieldIsReadWithinItsTag) {
    struct Case {
        const char* name;
        void (*read)(SParser&);
    };
    const Case cases[] = {
        {"a byte", [](SParser& p) { p.getByte(), p.getByte(), p.getByte(); }},
        {"a word", [](SParser& p) { p.getByte(), p.getWord(); }},
        {"a double word", [](SParser& p) { p.getDWord(); }},
        {"a skip", [](SParser& p) { p.skipBytes(3); }},
        {"a string", [](SParser& p) { p.getString(); }},
        {"an encoded integer", [](SParser& p) { p.getByte(), p.getEncodedU32(); }},
        {"a colour", [](SParser& p) { p.getColor(false); }},
        {"a rectangle",
         [](SParser& p) {
             SRECT rect;
             p.getRect(rect);
         }},
        {"a matrix",
         [](SParser& p) {
             MATRIX matrix;
             p.getMatrix(matrix);
         }},
    };
    for (const Case& c : cases) {
        for (bool nextTagBuffered : {false, true}) {
            // The body makes each read ask for too much: as a rectangle, 0x7F starts with a width
            // of 15, so 5 + 4 * 15 = 65 bits are wanted from 16. Neither byte is zero, so a string
            // finds no end, and 0xFF tells an encoded integer to go on.
            Bytes data = movietest::concat({movietest::tag(100, bytes({0x7F, 0xFF}))});
            if (nextTagBuffered) data.insert(data.end(), 8, 0xFF);
            Reader reader(data);
            ASSERT_EQ(reader.parser.getTagHeader(static_cast<int32_t>(data.size())), 100) << c.name;
            c.read(reader.parser);
            EXPECT_TRUE(reader.parser.overrun) << c.name << (nextTagBuffered ? ", next tag buffered" : "");
        }
    }
    // The header word 0x1902 is code 100 with length 2. Asking for 24 bits gives the two body
    // bytes and then zeros, not the 0xFF that follows in the buffer, and this alone doesn't set
    // the overrun flag.
    Reader within(bytes({0x02, 0x19, 0x7F, 0x7F, 0xFF, 0xFF}));
    ASSERT_EQ(within.parser.getTagHeader(6), 100);
    EXPECT_EQ(within.parser.getBits(24), 0x7F7F00u);
    EXPECT_FALSE(within.parser.overrun);
}
