// The writer's records against bytes worked out by hand. Each expectation is
// written as the record's bit fields in order (spaces between fields), packed
// MSB first and padded with zeros to a whole byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/swf/MovieWriter.h"
#include "tools/swf/Records.h"
#include "tools/swf/ShapeWriter.h"

using namespace swfwriter;

namespace {

std::vector<uint8_t> bits(const std::string& fields) {
    std::vector<uint8_t> bytes;
    int used = 0;
    for (char c : fields) {
        if (c == ' ') continue;
        if (used % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= uint8_t(0x80 >> (used % 8));
        ++used;
    }
    return bytes;
}

template <typename Write>
std::vector<uint8_t> written(Write write) {
    ByteWriter out;
    write(out);
    return out.data();
}

TEST(SwfRecords, BitCountsAreTheFewestThatHoldTheValue) {
    struct Case {
        int32_t value;
        int bits;
    };
    for (auto [value, bits] : {Case{0, 0}, {1, 1}, {127, 7}, {128, 8}, {256, 9}, {0x7FFFFFFF, 31}})
        EXPECT_EQ(unsignedBitsFor(uint32_t(value)), bits) << value;
    for (auto [value, bits] :
         {Case{0, 0}, {1, 2}, {-1, 1}, {-2, 2}, {127, 8}, {-128, 8}, {128, 9}, {-129, 9}})
        EXPECT_EQ(signedBitsFor(value), bits) << value;
}

TEST(SwfRecords, ARectUsesTheBitsOfItsWidestSide) {
    struct Case {
        Rect rect;
        const char* fields;
    };
    for (const auto& [rect, fields] : {
             Case{{0, 0, 0, 0}, "00000"},
             {{0, 20, 0, 20}, "00110 000000 010100 000000 010100"},
             {{-1, 1, 0, 0}, "00010 11 01 00 00"},
         })
        EXPECT_EQ(written([&](ByteWriter& out) { writeRect(out, rect); }), bits(fields)) << fields;
}

TEST(SwfRecords, AMatrixWritesItsScaleAndRotatePartsOnlyWhenTheyAreNotIdentity) {
    struct Case {
        Matrix matrix;
        const char* fields;
    };
    for (const auto& [matrix, fields] : {
             Case{{}, "0 0 00000"},
             {{0x10000, 0, 0, 0x10000, 20, -20}, "0 0 00110 010100 101100"},
             // a = d = 2.0: 0x20000 needs 19 signed bits
             {{0x20000, 0, 0, 0x20000, 0, 0}, "1 10011 0100000000000000000 0100000000000000000 0 00000"},
             // b = 0.5, c = -0.5: 17 bits
             {{0x10000, 0x8000, -0x8000, 0x10000, 0, 0},
              "0 1 10001 01000000000000000 11000000000000000 00000"},
             // a = 0.5 with d = 1.0, b = c = -1/65536, translation (1, 0)
             {{0x8000, -1, -1, 0x10000, 1, 0},
              "1 10010 001000000000000000 010000000000000000 1 00001 1 1 00010 01 00"},
         })
        EXPECT_EQ(written([&](ByteWriter& out) { writeMatrix(out, matrix); }), bits(fields)) << fields;
}

TEST(SwfRecords, AColorTransformWritesTheTermsItHas) {
    struct Case {
        ColorTransform transform;
        bool withAlpha;
        const char* fields;
    };
    ColorTransform multiplyOnly, addOnly, both, alphaOnly;
    for (int i = 0; i < 4; ++i) multiplyOnly.multiply[i] = (int32_t[]){128, 256, 256, 64}[i];
    for (int i = 0; i < 4; ++i) addOnly.add[i] = (int32_t[]){10, 0, -10, 255}[i];
    both.multiply[0] = 128;
    both.add[0] = 1;
    alphaOnly.multiply[3] = 128;
    for (const auto& [transform, withAlpha, fields] : {
             Case{{}, true, "0 0 0000"},
             {multiplyOnly, true, "0 1 1010 0010000000 0100000000 0100000000 0001000000"},
             {addOnly, true, "1 0 1001 000001010 000000000 111110110 011111111"},
             {both, false, "1 1 1010 0010000000 0100000000 0100000000 0000000001 0000000000 0000000000"},
             // Without alpha the alpha multiplier is not a term of the record.
             {alphaOnly, false, "0 0 0000"},
             {alphaOnly, true, "0 1 1010 0100000000 0100000000 0100000000 0010000000"},
         })
        EXPECT_EQ(written([&](ByteWriter& out) { writeColorTransform(out, transform, withAlpha); }),
                  bits(fields))
            << fields;
}

TEST(SwfRecords, AnEncodedU32TakesSevenBitsPerByteLowGroupFirst) {
    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    for (const auto& [value, bytes] : {Case{0, {0x00}},
                                       {127, {0x7F}},
                                       {128, {0x80, 0x01}},
                                       {300, {0xAC, 0x02}},
                                       {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}})
        EXPECT_EQ(written([&](ByteWriter& out) { out.encodedU32(value); }), bytes) << value;
}

TEST(SwfRecords, AMovieWithoutFramesIsItsHeadersAndAnEndTag) {
    MovieDescription movie;
    movie.version = 8;
    movie.frameSize = {};
    movie.frameRate = 12 * 256;
    std::vector<uint8_t> expected{'F', 'W', 'S', 8, 15, 0, 0, 0, 0x00, 0x00, 12, 0, 0, 0, 0};
    EXPECT_EQ(writeMovie(movie), expected);
}

TEST(SwfRecords, ATagBodyOf63BytesTakesTheLongHeader) {
    struct Case {
        size_t nameLength;
        std::vector<uint8_t> header;
    };
    // flags (4) + name + NUL + stub (24): a name of 33 letters makes 62 bytes.
    for (const auto& [nameLength, header] : {Case{33, {0xBE, 0x14}}, {34, {0xBF, 0x14, 63, 0, 0, 0}}}) {
        MovieDescription movie;
        movie.frameSize = {};
        DoAbc block;
        block.name = std::string(nameLength, 'n');
        movie.frames.push_back(Frame{std::nullopt, {block}});
        std::vector<uint8_t> file = writeMovie(movie);
        std::vector<uint8_t> first(file.begin() + 13, file.begin() + 13 + long(header.size()));
        EXPECT_EQ(first, header) << nameLength;
    }
}

TEST(SwfRecords, ClipActionEventsAreSixteenBitsWideUpToVersion5) {
    struct Case {
        int version;
        std::vector<uint8_t> clipActions;
    };
    for (const auto& [version, clipActions] : {
             // reserved, all events, one record (events, size, action), end
             Case{5, {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0x00, 0, 0}},
             {6, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0, 0}},
         }) {
        MovieDescription movie;
        movie.version = version;
        movie.frameSize = {};
        PlaceObject place;
        place.characterId = 1;
        place.clipActions = {{ClipActionRecord{1, std::nullopt, {0x00}}}};
        movie.frames.push_back(Frame{std::nullopt, {place}});
        std::vector<uint8_t> file = writeMovie(movie);
        std::vector<uint8_t> expected{0x82, 1, 0, 1, 0};  // flags, depth, character
        expected.insert(expected.end(), clipActions.begin(), clipActions.end());
        ASSERT_EQ(file[13], uint8_t(TagCode::PlaceObject2 << 6 | expected.size())) << version;
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 15, file.begin() + 15 + long(expected.size())),
                  expected)
            << version;
    }
}

// A one-fill shape: a move to (20, 0), then a vertical line of 20 twips.
Shape verticalLine() {
    Shape shape;
    shape.id = 1;
    FillStyle red;
    red.color = {255, 0, 0, 255};
    shape.styles.fills.push_back(red);
    shape.path.fill0(1).moveTo(20, 0).lineTo(20, 20);
    return shape;
}

TEST(SwfRecords, AShapeWritesEachRecordWithTheFewestBits) {
    std::vector<uint8_t> expected{1, 0};
    auto append = [&](const std::vector<uint8_t>& more) {
        expected.insert(expected.end(), more.begin(), more.end());
    };
    append(bits("00110 010100 010100 000000 010100"));  // bounds
    append({1, 0x00, 0xFF, 0x00, 0x00, 0});             // one solid fill, no lines
    append(
        bits("0001 0000"                       // index bits
             " 0 00011 00110 010100 000000 1"  // move and fill 0
             " 1 1 0100 0 1 010100"            // vertical edge of 6 bits
             " 0 00000"));                     // end
    EXPECT_EQ(defineShapeBody(verticalLine()), expected);
}

TEST(SwfRecords, ABadStyleIndexSelectsOnePastTheArrayWithBitsToHoldIt) {
    std::vector<uint8_t> body = defineShapeBody(verticalLine(), ShapeFaults{true});
    std::vector<uint8_t> records(body.begin() + 2 + 4 + 6, body.end());
    EXPECT_EQ(records, bits("0010 0000 0 00011 00110 010100 000000 10 1 1 0100 0 1 010100 0 00000"));
}

TEST(SwfRecords, ALineTooLongForOneEdgeIsWrittenAsTwo) {
    Shape shape;
    shape.path.moveTo(0, 0).lineTo(100000, 0);
    std::vector<uint8_t> body = defineShapeBody(shape);
    // 50000 needs 17 signed bits: two horizontal edges of 15 + 2 bits.
    std::string half = "1 1 1111 0 0 01100001101010000";
    std::vector<uint8_t> expected = bits("0000 0000 0 00001 00000" + half + half + "0 00000");
    ASSERT_GE(body.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(body.end() - long(expected.size()), body.end()), expected);
}

}  // namespace
