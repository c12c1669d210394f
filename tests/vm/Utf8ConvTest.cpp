/*
 * Tests the script side's UTF-8 conversion against tables of byte sequences, for whole buffers in
 * both directions and for single characters of up to six bytes. The two buffer helpers run a
 * conversion twice, once with a null output to learn the length and once into a buffer of exactly
 * that size, so a table row that goes through them also checks that counting and writing agree.
 * One table sets lenient script decoding beside the engine's own decoder, which treats malformed
 * bytes differently.
 */
#include "vm/core/Utf8Conv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/TextEncoding.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

// A negative count, which strict decoding gives for malformed bytes, leaves the buffer empty. The
// second call then has no room to write and must still report the same negative number.
std::u16string decode(const Bytes& bytes, bool strict, int32_t* result) {
    const int32_t needed = Utf8Conv::toUtf16(bytes.data(), int32_t(bytes.size()), nullptr, 0, strict);
    std::u16string units(needed > 0 ? size_t(needed) : 0, u'\0');
    *result =
        Utf8Conv::toUtf16(bytes.data(), int32_t(bytes.size()), units.data(), int32_t(units.size()), strict);
    if (needed != *result) ADD_FAILURE() << "counting and writing disagree";
    return units;
}

Bytes encode(const std::u16string& units) {
    const int32_t needed = Utf8Conv::fromUtf16(units.data(), int32_t(units.size()), nullptr, 0);
    Bytes bytes(static_cast<size_t>(needed));
    EXPECT_EQ(Utf8Conv::fromUtf16(units.data(), int32_t(units.size()), bytes.data(), needed), needed);
    return bytes;
}

TEST(Utf8Conv, DecodesValidAndLenientSequences) {
    struct Case {
        Bytes bytes;
        std::u16string lenient;
        bool strictFails;
    };
    const Case cases[] = {
        {{'a', 'b'}, u"ab", false},
        {{0xC3, 0xA9}, u"\u00E9", false},
        {{0xE2, 0x82, 0xAC}, u"\u20AC", false},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", false},
        {{0xED, 0xA0, 0x80}, u"\xD800", false},                 // a surrogate in three bytes passes as it is
        {{0x80}, u"\x80", true},                                // stray continuation byte
        {{0xC0, 0xAF}, u"\xC0\xAF", true},                      // overlong '/' never becomes '/'
        {{0xE0, 0x80, 0xAF}, u"\xE0\x80\xAF", true},            // overlong in three bytes
        {{0xC3}, u"\xC3", true},                                // cut short
        {{0xF0, 0x9F, 0x98}, u"\xF0\x9F\x98", true},            // four-byte lead with three bytes left
        {{0xF4, 0x90, 0x80, 0x80}, u"\xF4\x90\x80\x80", true},  // above U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80}, u"\xF8\x88\x80\x80", true},  // five-byte lead
        {{0xC3, 'A'},
         u"\xC3"
         u"A",
         true},  // missing continuation
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(decode(c.bytes, false, &result), c.lenient) << testing::PrintToString(c.bytes);
        int32_t strictResult = 0;
        // The strict text is dropped, as the row holds the lenient one; the sign of the result
        // tells whether the bytes were refused.
        decode(c.bytes, true, &strictResult);
        EXPECT_EQ(strictResult < 0, c.strictFails) << testing::PrintToString(c.bytes);
    }
}

// The engine's text decoder on the same bytes; a sequence cut by the end leaves a 0 unit.
std::u16string decodeAsEngineText(const Bytes& bytes) {
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so one unit per byte is
    // enough, with one spare.
    std::u16string units(bytes.size() + 1, u'\0');
    const int32_t written = Zunder::utf8ToUtf16(reinterpret_cast<const char*>(bytes.data()),
                                                int32_t(bytes.size()), units.data(), int32_t(units.size()));
    units.resize(size_t(written));
    return units;
}

TEST(Utf8Conv, ScriptTextKeepsTheBytesThatEngineTextReplaces) {
    struct Case {
        Bytes bytes;
        std::u16string script;  // lenient script decoding
        std::u16string engine;
    };
    // The engine puts one U+FFFD in place of a whole malformed sequence, so the five bytes from F8
    // give one unit there and five in script text. The last row states its length of 2 because a
    // plain literal would end at the zero unit.
    const Case cases[] = {
        {{0xE2, 0x82, 0xAC}, u"\u20AC", u"\u20AC"},
        {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", u"\U0001F600"},
        {{0x80}, u"\x80", u"\x80"},                                            // stray continuation byte
        {{0xC0, 0xAF}, u"\xC0\xAF", u"\uFFFD"},                                // overlong '/'
        {{0xE0, 0x80, 0xAF}, u"\xE0\x80\xAF", u"\uFFFD"},                      // overlong in three bytes
        {{0xED, 0xA0, 0x80}, u"\xD800", u"\uFFFD"},                            // high surrogate
        {{0xED, 0xBF, 0xBF}, u"\xDFFF", u"\uFFFD"},                            // low surrogate
        {{0xF4, 0x90, 0x80, 0x80}, u"\xF4\x90\x80\x80", u"\uFFFD"},            // above U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, u"\xF8\x88\x80\x80\x80", u"\uFFFD"},  // five bytes
        {{0xC3, 'A'},
         u"\xC3"
         u"A",
         u"\uFFFD"
         u"A"},                                                                  // missing continuation
        {{'a', 0xF0, 0x9F, 0x98}, u"a\xF0\x9F\x98", std::u16string(u"a\0", 2)},  // cut by the end
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        EXPECT_EQ(decode(c.bytes, false, &result), c.script) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decodeAsEngineText(c.bytes), c.engine) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8Conv, EncodesPairsAndReplacesLoneSurrogates) {
    struct Case {
        std::u16string units;
        Bytes bytes;
    };
    // EF BF BD is U+FFFD, written once for each lone surrogate: two high ones in a row do not pair
    // and give six bytes.
    const Case cases[] = {
        {u"A\u00E9\u20AC", {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
        {u"\xD800", {0xEF, 0xBF, 0xBD}},
        {u"\xDC00x", {0xEF, 0xBF, 0xBD, 'x'}},
        {u"\xD800\xD800", {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.units), c.bytes) << testing::PrintToString(c.bytes);
}

TEST(Utf8Conv, RoundTripsEveryPlaneAndSurrogatePairs) {
    // The characters sit on both sides of each change in encoded length: 7F takes one byte and 80
    // two, 7FF two and 800 three, FFFF three and 10000 four.
    std::u16string text = u"a\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
    int32_t result = 0;
    EXPECT_EQ(decode(encode(text), true, &result), text);
}

TEST(Utf8Conv, WritingStopsWhenTheNextCharacterDoesNotFit) {
    // The text needs 1 + 3 = 4 bytes and gets room for 3. The result is -1, not the count of what
    // did fit; likewise below, a pair needs two units and finds one.
    const std::u16string units = u"a\u20AC";
    uint8_t out[3];
    EXPECT_EQ(Utf8Conv::fromUtf16(units.data(), 2, out, 3), -1);
    const Bytes bytes = {0xF0, 0x9F, 0x98, 0x80};
    char16_t wideOut[1];
    EXPECT_EQ(Utf8Conv::toUtf16(bytes.data(), 4, wideOut, 1, false), -1);
}

TEST(Utf8Conv, DecodesAndEncodesSingleCharactersUpToSixBytes) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    // Most rows hold the largest value of their length: 7FF for two bytes, FFFF for three, 3FFFFFF
    // for five and 7FFFFFFF for six.
    const Case cases[] = {
        {0x24, {0x24}},
        {0x7FF, {0xDF, 0xBF}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        uint8_t out[6] = {};
        ASSERT_EQ(Utf8Conv::encodeChar(c.value, out), int(c.bytes.size())) << c.value;
        EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes);
        uint32_t value = 0;
        EXPECT_EQ(Utf8Conv::decodeChar(c.bytes.data(), int32_t(c.bytes.size()), value, true),
                  int(c.bytes.size()));
        EXPECT_EQ(value, c.value);
        if (c.bytes.size() > 3) {
            EXPECT_EQ(Utf8Conv::decodeChar(c.bytes.data(), 6, value, false), 0);
        }
    }
    uint8_t out[6];
    // Six bytes carry 1 + 5 * 6 = 31 bits, so a value with bit 31 set has no encoding and gives
    // length 0.
    EXPECT_EQ(Utf8Conv::encodeChar(0x80000000u, out), 0);

    struct Bad {
        Bytes bytes;
    };
    // In order: a stray continuation byte, 7F spread over two bytes, 7FF spread over three, a
    // missing continuation and a sequence cut short. Length 0 marks the refusal even though longer
    // forms are allowed.
    for (const Bad& bad :
         {Bad{{0x80}}, Bad{{0xC1, 0xBF}}, Bad{{0xE0, 0x9F, 0xBF}}, Bad{{0xC3, 0x41}}, Bad{{0xE2, 0x82}}}) {
        uint32_t value = 0;
        EXPECT_EQ(Utf8Conv::decodeChar(bad.bytes.data(), int32_t(bad.bytes.size()), value, true), 0)
            << testing::PrintToString(bad.bytes);
    }
}

}  // namespace
}  // namespace Quenvar
