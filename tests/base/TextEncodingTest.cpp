/*
 * Checks the conversions between UTF-8, UTF-16 and the legacy code pages, mostly through tables of
 * input and expected output. The functions that fill a caller's buffer come first, then the
 * allocating ones, whose results go through taken() or takenUnits() to be compared and freed in
 * one step. Well-formed text is also held against iconv, so the expectations do not rest on the
 * code under test alone. String literals are split after a hex escape wherever the next character
 * is a hex digit, since it would otherwise be read as part of the escape.
 */
#include "base/text/TextEncoding.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>

#include "base/memory/SystemAlloc.h"
#include "base/text/CharsetTable.h"

namespace Zunder {
namespace {

using Bytes = std::string;
using Units = std::u16string;

// Takes ownership of a systemAlloc'd result.
Bytes taken(char* text) {
    // A visible marker keeps a null result from passing for an empty string. The copy ends at the
    // first NUL, so results with zero bytes inside have to be compared by an explicit length
    // instead.
    if (!text) return "<null>";
    Bytes bytes(text);
    systemFree(text);
    return bytes;
}

Units takenUnits(char16_t* units) {
    if (!units) return u"<null>";
    Units copy(units);
    systemFree(units);
    return copy;
}

// glibc's converter, as an oracle for well-formed text.
Bytes iconvConvert(const char* from, const char* to, const Bytes& in) {
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, iconv_t(-1));
    // Four bytes of output for each byte of input are more than these conversions need: two bytes
    // of UTF-16 become at most three of UTF-8, and so does one CP1252 byte. The extra 8 keep the
    // buffer from being empty for empty input.
    std::vector<char> out(in.size() * 4 + 8);
    char* input = const_cast<char*>(in.data());
    size_t inputLeft = in.size();
    char* output = out.data();
    size_t outputLeft = out.size();
    EXPECT_NE(iconv(converter, &input, &inputLeft, &output, &outputLeft), size_t(-1)) << from << " -> " << to;
    iconv_close(converter);
    // iconv moves `output` past what it has written, so the distance from the start is the length
    // of the result.
    return Bytes(out.data(), size_t(output - out.data()));
}

Bytes utf8Of(const Units& units) {
    // Naming the byte order makes iconv take the units as they lie in memory on a little-endian
    // host, with no byte order mark expected. The length is in bytes, hence twice the unit count.
    return iconvConvert("UTF-16LE", "UTF-8",
                        Bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2));
}

TEST(TextEncoding, Utf8ToUtf16DecodesMalformedInputAsReplacement) {
    struct Case {
        Bytes bytes;
        int32_t capacity;
        Units units;
        int32_t count;
    };
    // A malformed sequence gives one U+FFFD for all its bytes, and a byte that breaks a sequence
    // off is kept: C3 41 gives U+FFFD and then A. The first row is a plain pair: F0 9F 98 80 is
    // U+1F600, and 0xF600 above 0x10000 splits into 0x3D and 0x200, giving D83D DE00. Capacity is
    // in units, and a result that does not fit is dropped whole.
    const Case cases[] = {
        {"\xF0\x9F\x98\x80", 4, u"\xD83D\xDE00", 2},
        {"\xC3\xA9", 4, u"\u00E9", 1},
        {"\xE2\x82\xAC", 4, u"\u20AC", 1},
        {"\xEF\xBF\xBF", 4, u"\uFFFF", 1},
        {"\xF4\x8F\xBF\xBF", 4, u"\xDBFF\xDFFF", 2},
        {"\x80"
         "A",
         4, u"\u0080A", 2},                     // a stray continuation byte is Latin-1
        {"\xC0\xAF", 4, u"\uFFFD", 1},          // overlong '/'
        {"\xC1\xBF", 4, u"\uFFFD", 1},          // overlong DEL
        {"\xE0\x80\xAF", 4, u"\uFFFD", 1},      // overlong '/' in three bytes
        {"\xF0\x80\x80\xAF", 4, u"\uFFFD", 1},  // and in four
        {"\xE0\x9F\xBF", 4, u"\uFFFD", 1},      // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", 4, u"\uFFFD", 1},  // overlong U+FFFF
        {"\xED\xA0\x80", 4, u"\uFFFD", 1},      // an encoded high surrogate
        {"\xED\xBF\xBF", 4, u"\uFFFD", 1},      // an encoded low surrogate
        {"\xF4\x90\x80\x80", 4, u"\uFFFD", 1},  // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 4, u"\uFFFD", 1},
        {"\xFC\x84\x80\x80\x80\xAF", 4, u"\uFFFD", 1},
        {"\xC3"
         "A",
         4, u"\uFFFDA", 2},  // a missing continuation byte
        {"\xE2\x82"
         "A",
         4, u"\uFFFDA", 2},
        {"\xF0\x9F"
         "/",
         4, u"\uFFFD/", 2},
        {"\xE2\x82", 4, Units(1, u'\0'), 1},  // cut by the end: a 0 unit is counted
        {"A\xE2\x82", 4, Units(u"A") + u'\0', 2},
        {"\xE2\x82", 1, u"", 0},
        {"\xF0\x9F\x98\x80", 1, u"", 0},  // the pair does not fit: all or nothing
        {"AB\xC3\xA9", 2, u"", 0},
    };
    for (const Case& c : cases) {
        char16_t destination[8];
        // Filled with a pattern so that the 0 expected in front after a count of 0 is known to
        // have been written by the call.
        std::fill(std::begin(destination), std::end(destination), char16_t(0x5555));
        const int32_t count = utf8ToUtf16(c.bytes.data(), int32_t(c.bytes.size()), destination, c.capacity);
        EXPECT_EQ(count, c.count) << testing::PrintToString(c.bytes);
        // Built from the count, not up to a terminator, because a 0 unit can be part of the
        // result.
        EXPECT_EQ(Units(destination, size_t(count)), c.units) << testing::PrintToString(c.bytes);
        if (count == 0) {
            EXPECT_EQ(destination[0], 0);
        }
    }
}

TEST(TextEncoding, Utf8ToUtf16CountsWithoutDestination) {
    struct Case {
        Bytes bytes;
        int32_t count;
    };
    // Without a destination the call only counts. A character beyond U+FFFF counts as two units. A
    // sequence cut off by the end counts as 0 here, although the call with room for four units
    // reports 1 for the same E2 82, so the two answers need not match.
    for (const Case& c : {Case{"\xF0\x9F\x98\x80", 2},
                          {"ab\xC3\xA9", 3},
                          {"\xE2\x82", 0},
                          {"\xC0\xAF", 1},
                          {"\xE2\x82"
                           "A",
                           2}})
        EXPECT_EQ(utf8ToUtf16(c.bytes.data(), int32_t(c.bytes.size()), nullptr, 0), c.count)
            << testing::PrintToString(c.bytes);
}

TEST(TextEncoding, Utf16ToUtf8) {
    struct Case {
        Units units;
        int32_t capacity;
        Bytes bytes;
    };
    // Each surrogate without its partner becomes its own U+FFFD, so a pair in the wrong order
    // gives two. U+07FF and U+0800 sit on either side of the step from two bytes to three.
    // Capacity is in bytes, and a pair that needs 4 writes nothing into 3.
    const Case cases[] = {
        {u"\xD83D\xDE00", 8, "\xF0\x9F\x98\x80"},
        {u"\xD83D"
         "A",
         8,
         "\xEF\xBF\xBD"
         "A"},  // a high surrogate without its low one
        {u"\xD83D", 8, "\xEF\xBF\xBD"},
        {u"\xDE00"
         "A",
         8,
         "\xEF\xBF\xBD"
         "A"},  // a lone low surrogate
        {u"\xDE00\xD83D", 8, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"A\u00E9\u07FF\u0800\uFFFF", 16, "A\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\xD83D\xDE00", 3, ""},  // one byte too small
        {u"ab", 1, ""},
    };
    for (const Case& c : cases) {
        char destination[16];
        std::memset(destination, 0x55, sizeof destination);
        const int32_t length = utf16ToUtf8(c.units.data(), int32_t(c.units.size()), destination, c.capacity);
        EXPECT_EQ(Bytes(destination, size_t(length)), c.bytes) << testing::PrintToString(c.bytes);
        if (length == 0) {
            EXPECT_EQ(destination[0], 0);
        }
    }
    const Units mixed = u"A\u00E9\u20AC\xD83D\xDE00";
    // Counting alone takes each surrogate as 3 bytes, so the pair adds 6 although it is written as
    // 4. The answer is 12 where 10 bytes would be written: enough for sizing a buffer, but not the
    // exact length.
    EXPECT_EQ(utf16ToUtf8(mixed.data(), int32_t(mixed.size()), nullptr, 0), 1 + 2 + 3 + 6);
}

TEST(TextEncoding, EncodeUtf8Char) {
    char buffer[4];
    // The second argument is the low surrogate, or 0 when there is none, and the last is the end
    // of the buffer. A value above U+10FFFF is written as the three bytes of U+FFFD.
    EXPECT_EQ(encodeUtf8Char(0x110000, 0, buffer, buffer + 4), 3);
    EXPECT_EQ(Bytes(buffer, 3), "\xEF\xBF\xBD");
    EXPECT_EQ(encodeUtf8Char(0x10FFFF, 0, buffer, buffer + 4), 4);
    EXPECT_EQ(Bytes(buffer, 4), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(encodeUtf8Char(0xD83D, 0xDE00, buffer, buffer + 4), 4);
    // The pair needs 4 bytes and only 3 are left, so the call answers 0 instead of writing part of
    // it.
    EXPECT_EQ(encodeUtf8Char(0xD83D, 0xDE00, buffer, buffer + 3), 0);
    EXPECT_EQ(encodeUtf8Char(0xE9, 0, buffer, buffer + 1), 0);
}

TEST(TextEncoding, WellFormedTextRoundTripsAndAgreesWithIconv) {
    // The surrogate pairs include both ends of their range: D800 DC00 is U+10000 and DBFF DFFF is
    // U+10FFFF. No text contains U+0000, since the allocating functions take terminated strings.
    const Units texts[] = {u"plain", u"caf\u00E9 \u00FF\u0100", u"\u07FF\u0800\u20AC\uFFFD\uFFFF",
                           u"\xD800\xDC00 \xD83D\xDE00 \xDBFF\xDFFF", u"\u65E5\u672C\u8A9E"};
    for (const Units& text : texts) {
        const Bytes utf8 = taken(utf16ToUtf8Alloc(text.c_str(), false));
        EXPECT_EQ(utf8, utf8Of(text));
        EXPECT_EQ(takenUnits(utf8ToUtf16Alloc(utf8.c_str())), text);
    }
}

TEST(TextEncoding, AllocatingConversions) {
    // Null input still gives an allocated empty string; a null result would have come back as the
    // marker.
    EXPECT_EQ(taken(utf16ToUtf8Alloc(nullptr, false)), "");
    EXPECT_EQ(taken(utf16ToUtf8Alloc(u"", false)), "");
    // With `true` the bytes of each unit are swapped before encoding: 0x4100 becomes 0x0041, which
    // is A, and 0xE900 becomes 0x00E9.
    EXPECT_EQ(taken(utf16ToUtf8Alloc(u"\u4100\uE900", true)), "A\xC3\xA9");

    EXPECT_EQ(takenUnits(utf8ToUtf16Alloc(nullptr)), u"");
    EXPECT_EQ(takenUnits(utf8ToUtf16Alloc("a\x80"
                                          "b\xC0\xAF")),
              u"a\u0080b\uFFFD");
    // Unlike null or empty input, text made up of nothing but a cut-off sequence gives no string
    // at all.
    EXPECT_EQ(takenUnits(utf8ToUtf16Alloc("\xE2")), u"<null>");
    // 300 three-byte characters leave more than 128 units spare: the result is trimmed.
    Bytes euros;
    for (int i = 0; i < 300; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(takenUnits(utf8ToUtf16Alloc(("x" + euros).c_str())), u"x" + Units(300, u'\u20AC'));
}

TEST(TextEncoding, Utf16Helpers) {
    EXPECT_EQ(utf16StrLen(u"abc"), 3);
    EXPECT_EQ(utf16StrLen(nullptr), 0);
    char16_t copy[4];
    utf16Copy(copy, u"xyz");
    EXPECT_EQ(Units(copy), u"xyz");
    EXPECT_LT(utf16Compare(u"ab", u"ac"), 0);
    EXPECT_EQ(utf16Compare(u"ab", u"ab"), 0);
    // The result is the difference of the first unequal units, taken as unsigned. As signed 16-bit
    // values U+FFFF would be -1 and sort before the letter.
    EXPECT_EQ(utf16Compare(u"\uFFFF", u"a"), 0xFFFF - 'a');
    EXPECT_EQ(utf16CompareN(u"abX", u"abY", 2), 0);
    // With a count of 0 no unit is compared, so different strings are equal.
    EXPECT_EQ(utf16CompareN(u"a", u"b", 0), 0);
    EXPECT_EQ(utf16CompareNoCaseN(u"\u00C9T\u00C9", u"\u00E9t\u00E9", 3), 0);
    EXPECT_NE(utf16CompareNoCaseN(u"\u00C9", u"E", 1), 0);

    char16_t word[] = u"stra\u00DFe \u00E9\u03B1";
    utf16ToUpperInPlace(word);
    EXPECT_EQ(Units(word), u"STRA\u00DFE \u00C9\u0391");
    utf16ToLowerInPlace(word);
    EXPECT_EQ(Units(word), u"stra\u00DFe \u00E9\u03B1");

    // Null and empty text count as ASCII, and 0x7F is the last value that does.
    EXPECT_TRUE(isAsciiText(nullptr));
    EXPECT_TRUE(isAsciiText(""));
    EXPECT_TRUE(isAsciiText("abc\x7F"));
    EXPECT_FALSE(isAsciiText("ab\x80"));

    // 1201 is the Windows number for big-endian UTF-16, so each unit comes back with its bytes
    // swapped; 1200, the little-endian one, gives a plain copy.
    EXPECT_EQ(takenUnits(utf16DupForCodePage(u"\u0041\u00E9", 1201)), u"\u4100\uE900");
    EXPECT_EQ(takenUnits(utf16DupForCodePage(u"\u0041\u00E9", 1200)), u"\u0041\u00E9");
}

TEST(TextEncoding, SequenceLengthByLeadByte) {
    struct Case {
        int first, last, length;
    };
    // The rows cover all 256 byte values. A continuation byte in the lead position counts as a
    // length of 1, and F8 to FF still report 5 and 6, although no valid character is that long:
    // the decoder needs the length to skip such a sequence as one unit.
    for (const Case c : {Case{0x00, 0xBF, 1},
                         {0xC0, 0xDF, 2},
                         {0xE0, 0xEF, 3},
                         {0xF0, 0xF7, 4},
                         {0xF8, 0xFB, 5},
                         {0xFC, 0xFF, 6}})
        for (int b = c.first; b <= c.last; ++b) EXPECT_EQ(utf8SequenceLength(uint8_t(b)), c.length) << b;
}

// Bytes 0x80-0x9F of Windows-1252 as the public code chart gives them, with the five
// unassigned bytes as the C1 controls of the same value, and a few bytes outside.
struct Windows1252Entry {
    uint8_t byte;
    char16_t codePoint;
};
constexpr Windows1252Entry kWindows1252Chart[] = {
    {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
    {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
    {0x9E, 0x017E}, {0x9F, 0x0178}, {0x41, 0x0041}, {0x7F, 0x007F}, {0xA0, 0x00A0}, {0xC0, 0x00C0},
    {0xE9, 0x00E9}, {0xFF, 0x00FF}};

TEST(TextEncoding, Windows1252TableMatchesTheCodeChart) {
    for (const Windows1252Entry& entry : kWindows1252Chart) {
        const Bytes byte(1, char(entry.byte));
        // The expected UTF-8 comes from iconv, not from the code being tested. Each byte is then
        // converted both ways against it.
        const Bytes utf8 = utf8Of(Units(1, entry.codePoint));
        EXPECT_EQ(taken(codePageBytesToUtf8(byte.c_str(), kEncodingWindows1252, 0)), utf8) << int(entry.byte);
        EXPECT_EQ(taken(utf8ToLegacy(utf8.c_str(), kEncodingWindows1252, 0)), byte) << int(entry.byte);
        // iconv has no mapping for these five bytes in CP1252, and the success check inside
        // iconvConvert would fail on them, so only the assigned bytes are compared with it.
        const bool assigned = entry.byte != 0x81 && entry.byte != 0x8D && entry.byte != 0x8F &&
                              entry.byte != 0x90 && entry.byte != 0x9D;
        if (assigned) {
            EXPECT_EQ(iconvConvert("CP1252", "UTF-8", byte), utf8) << int(entry.byte);
        }
    }
}

TEST(TextEncoding, Utf8ToLegacyTablePath) {
    struct Case {
        Bytes utf8;
        Bytes legacy;
    };
    // A character the code page lacks and a malformed or cut-off sequence each become a single
    // question mark, and the text after them is kept. Stray continuation bytes pass through
    // unchanged.
    for (const Case& c : {Case{"\xE2\x82\xAC", "\x80"},
                          {"caf\xC3\xA9", "caf\xE9"},
                          {"\xE2\x98\x83!", "?!"},
                          {"\xC1\xAF", "?"},
                          {"\xC0\xAF", "?"},
                          {"\xC3"
                           "A",
                           "?A"},
                          {"\xE2\x82"
                           "A",
                           "?A"},
                          {"x\xE2\x82", "x?"},
                          {"x\xE2", "x?"},
                          {"\xF0\x9F\x98\x80.", "?."},
                          {"\xC5\xA0\xC5\x93", "\x8A\x9C"},
                          {"\x80\xBF", "\x80\xBF"}}) {
        EXPECT_EQ(taken(utf8ToLegacy(c.utf8.c_str(), kEncodingWindowsLatin1, 0)), c.legacy)
            << testing::PrintToString(c.utf8);
        EXPECT_EQ(taken(utf8ToLegacy(c.utf8.c_str(), kEncodingMacRoman, 1)), c.legacy);
    }
}

TEST(TextEncoding, DetectTextEncoding) {
    struct Case {
        const char* bytes;
        int encoding;
    };
    // FE FF gives 1, FF FE gives 2 and EF BB BF gives 0. Without a complete mark, or for null, the
    // answer is 6, the system code page. The short rows matter because the mark must not be looked
    // for beyond the terminating NUL.
    for (const Case c : {Case{"\xFE\xFF"
                              "A",
                              1},
                         {"\xFF\xFE", 2},
                         {"\xEF\xBB\xBF", 0},
                         {"\xEF\xBB", 6},
                         {"\xEF\xBB\x00", 6},
                         {"A", 6},
                         {"", 6},
                         {nullptr, 6},
                         {"AB", 6}})
        EXPECT_EQ(detectTextEncoding(c.bytes), c.encoding)
            << testing::PrintToString(c.bytes ? c.bytes : "null");
}

TEST(TextEncoding, EncodedBytesToUtf8) {
    const char bigEndian[] = "\xFE\xFF\x00\x41\x00\xE9\x00";  // the array's own NUL ends the last unit
    // Text in 16-bit units ends with a zero unit, so the written 00 and the array's own NUL
    // together close the string.
    const char littleEndian[] = "\xFF\xFE\x41\x00\xE9\x00\x00";
    struct Case {
        const char* bytes;
        int encoding;
        Bytes utf8;
    };
    for (const Case& c : {Case{bigEndian, 1,
                               "\xEF\xBB\xBF"
                               "A\xC3\xA9"},
                          {littleEndian, 2,
                           "\xEF\xBB\xBF"
                           "A\xC3\xA9"},
                          {littleEndian + 1, 2, "\xE4\x87\xBE\xEE\xA4\x80"},
                          {"caf\xC3\xA9", 0, "caf\xC3\xA9"},
                          {"\x80\xE9", 3, "\xE2\x82\xAC\xC3\xA9"},
                          {"\x8E", 4, "\xC3\xA9"},
                          {"\x8E", 5, "\xC5\xBD"},
                          {"\x8E", 6, "\xC3\xA9"},
                          {"\x80", 9, ""},
                          {"", 0, ""},
                          {nullptr, 3, ""}}) {
        EXPECT_EQ(taken(encodedBytesToUtf8(c.bytes, c.encoding, 0)), c.utf8) << c.encoding;
    }
    // Flag bit 0 makes the system code page Windows Latin-1; Mac Roman stays Mac Roman.
    EXPECT_EQ(taken(encodedBytesToUtf8("\x8E", 6, 1)), "\xC5\xBD");
    EXPECT_EQ(taken(encodedBytesToUtf8("\x8E", 4, 1)), "\xC3\xA9");
}

TEST(TextEncoding, LegacyDecodingByTheTableAndThePlatform) {
    // Starts at -1 so that a length of 0 or more is known to come from a call.
    int32_t length = -1;
    char16_t* units = legacyToUtf16("a\x80\xE9", &length, kEncodingWindowsLatin1, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(takenUnits(units), u"a\u20AC\u00E9");
    units = legacyToUtf16("\x8E\xA5", &length, kEncodingMacRoman, 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(takenUnits(units), u"\u00E9\u2022");
    units = legacyToUtf16("", &length, kEncodingMacRoman, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(takenUnits(units), u"");

    // The five bytes without a Windows-1252 character stand for the control characters of
    // the same value: the text around them is never lost.
    for (int encoding : {kEncodingWindowsLatin1, kEncodingWindows1252, kEncodingSystemCodePage}) {
        // The system code page is the Windows table only with flag 1; the other two encodings name
        // that table themselves.
        const int flags = encoding == kEncodingSystemCodePage ? 1 : 0;
        units = legacyToUtf16("ab\x81\x8D\x8F\x90\x9D", &length, encoding, flags);
        EXPECT_EQ(length, 7) << encoding;
        EXPECT_EQ(takenUnits(units), u"ab\u0081\u008D\u008F\u0090\u009D") << encoding;
    }
    EXPECT_EQ(taken(legacyToUtf8("ab\x81", kEncodingWindowsLatin1, 0)), "ab\xC2\x81");
    EXPECT_EQ(taken(textToUtf8ForVersion("x\x9D\x80", 9, true)), "x\xC2\x9D\xE2\x82\xAC");

    // Every byte reads back to itself through the table in both directions.
    std::string all;
    // Begins at 1 because a zero byte would end the string.
    for (int byte = 1; byte < 256; ++byte) all += char(byte);
    // The inner taken() returns a temporary that lives to the end of the full expression, so its
    // c_str() stays valid for the outer call.
    EXPECT_EQ(taken(utf8ToLegacy(taken(legacyToUtf8(all.c_str(), kEncodingWindowsLatin1, 0)).c_str(),
                                 kEncodingWindowsLatin1, 0)),
              all);

    EXPECT_EQ(taken(legacyToUtf8("plain", kEncodingMacRoman, 0)), "plain");
    EXPECT_EQ(taken(legacyToUtf8("\x8E", kEncodingMacRoman, 0)), "\xC3\xA9");
    EXPECT_EQ(taken(legacyToUtf8(nullptr, kEncodingMacRoman, 0)), "");
}

TEST(TextEncoding, ContentVersionSelectsTheConversion) {
    // Null comes back as null here, whereas textToUtf8ForVersion further down turns it into an
    // empty string.
    EXPECT_EQ(bytesToUtf8ForVersion(nullptr, 9, 0, 0), nullptr);
    // Content of version 5 keeps its bytes as they are, even with an encoding given; from version
    // 6 the same byte is decoded to the euro sign.
    EXPECT_EQ(taken(bytesToUtf8ForVersion("\x80", 5, 3, 0)), "\x80");
    EXPECT_EQ(taken(bytesToUtf8ForVersion("\x80", 6, 3, 0)), "\xE2\x82\xAC");

    EXPECT_EQ(taken(textToUtf8ForVersion(nullptr, 9, true)), "");
    EXPECT_EQ(taken(textToUtf8ForVersion("abc", 9, true)), "abc");
    EXPECT_EQ(taken(textToUtf8ForVersion("\xE9", 9, true)), "\xC3\xA9");
    // Either condition is enough to leave the bytes alone: the flag being false, or a version as
    // low as 5.
    EXPECT_EQ(taken(textToUtf8ForVersion("\xE9", 9, false)), "\xE9");
    EXPECT_EQ(taken(textToUtf8ForVersion("\xE9", 5, true)), "\xE9");
}

TEST(TextEncoding, Utf8ToSystemCodePage) {
    EXPECT_EQ(taken(utf8ToSystemCodePage(nullptr, 0)), "");
    EXPECT_EQ(taken(utf8ToSystemCodePage("abc", 0)), "abc");
    EXPECT_EQ(taken(utf8ToSystemCodePage("\xC3\xA9\xE2\x80\xA2", 0)), "\x8E\xA5");  // Mac Roman
    EXPECT_EQ(taken(utf8ToSystemCodePage("\xC3\xA9\xE2\x80\xA2", 1)), "\xE9\x95");  // Windows Latin-1
    // One character without a counterpart empties the whole result, including the a before it.
    // utf8ToLegacy would put a question mark there and keep the rest.
    EXPECT_EQ(taken(utf8ToSystemCodePage("a\xE2\x98\x83", 0)), "");                 // not in Mac Roman
    EXPECT_EQ(taken(utf8ToSystemCodePage("\xC0\xAF", 0)), "");                      // U+FFFD is not either
}

TEST(TextEncoding, WindowsCodePages) {
    struct Case {
        Units units;
        int codePage;
        Bytes bytes;
    };
    for (const Case& c : {Case{u"\u20AC\u00E9\u2603", 1252, "\x80\xE9?"},
                          {u"\u65E5\u672C", 932, "\x93\xFA\x96\x7B"},
                          {u"\u00E9", 4242, "\x8E"},
                          {u"A\xD83D\xDE00"
                           "B",
                           1252, "A?B"},
                          {u"\xDE00", 1252, "?"},
                          {u"\u00E9", 65001, "\xC3\xA9"},
                          {u"", 1252, ""}}) {
        EXPECT_EQ(taken(utf16ToCodePage(c.units.c_str(), c.codePage)), c.bytes) << c.codePage;
        // A question mark stands for a character that was lost, so such rows cannot be converted
        // back; the empty row is left out too.
        if (c.bytes.find('?') == Bytes::npos && !c.units.empty()) {
            EXPECT_EQ(takenUnits(codePageToUtf16(c.bytes.c_str(), c.codePage)), c.units) << c.codePage;
        }
    }
    // The result holds zero bytes, so taken() would stop at the first one. Four bytes are compared
    // instead, one unit and a two-byte terminator, and the block is freed by hand.
    char* wide = utf16ToCodePage(u"A", 1201);
    EXPECT_EQ(Bytes(wide, 4), Bytes("\x00\x41\x00\x00", 4));
    systemFree(wide);
    wide = utf16ToCodePage(u"A", 1200);
    EXPECT_EQ(Bytes(wide, 4), Bytes("\x41\x00\x00\x00", 4));
    systemFree(wide);
    // The last written zero and the literal's own NUL form the zero unit that ends the text.
    EXPECT_EQ(takenUnits(codePageToUtf16("\x00\x41\x00\xE9\x00", 1201)), u"A\u00E9");
    // Bytes the code page cannot decode fall back to UTF-8.
    EXPECT_EQ(takenUnits(codePageToUtf16("\xC3\xA9\xFF"
                                         "ab",
                                         65001)),
              u"\u00E9\uFFFDab");
}

TEST(TextEncoding, SystemCodePage) {
    CharsetTable* table = nullptr;
    createCharsetTable(&table);
    // The tests run in the C locale, whose encoding is US-ASCII.
    EXPECT_EQ(systemCodePage(table), 20127);
    // With no table the answer is 10000, the Windows number for Mac Roman.
    EXPECT_EQ(systemCodePage(nullptr), 10000);
    deleteCharsetTable(table);
}

}  // namespace
}  // namespace Zunder
