/*
 * Exercises string helpers that work on NUL-terminated bytes, plus prefix matchers for 16-bit
 * text. Many checks compare a returned pointer with an offset into the input, which pins where a
 * match starts or ends as well as whether there is one. Null arguments, empty text and bytes above
 * 127 are fed in alongside ordinary input. Strings made by the copying helpers belong to the
 * caller, who releases them with systemFree.
 */
#include "base/text/ByteString.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/memory/SystemAlloc.h"

namespace Zunder {
namespace {

TEST(ByteString, CaseFoldsOnlyAsciiLetters) {
    for (int c = 0; c < 256; ++c) {
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(asciiToLower(uint8_t(c)), upper ? c + 32 : c) << c;
        EXPECT_EQ(asciiToUpper(uint8_t(c)), lower ? c - 32 : c) << c;
    }
}

TEST(ByteString, HexDigits) {
    // Only the low four bits choose the digit: 0x3A gives 10, hence 'A', and -1 has all four set,
    // hence 'F'.
    EXPECT_EQ(hexDigitChar(0x3A), 'A');
    EXPECT_EQ(hexDigitChar(-1), 'F');
    struct Case {
        int c, value;
    };
    // '/' sits just before '0' and 'g' just after 'f', so they test the range edges. 0xC6 would
    // turn into 'F' (0x46) if its top bit were dropped.
    for (const Case k :
         {Case{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {0xC6, -1}}) {
        EXPECT_EQ(hexDigitValue(k.c), k.value) << k.c;
        EXPECT_EQ(isHexDigit(k.c), k.value >= 0) << k.c;
    }
    struct Pair {
        char high, low;
        int result;
        uint8_t stored;
    };
    // The result counts good digits up to the first bad one, so "z4" gives 0 although '4' is
    // valid. The output byte is written only when both digits are good; otherwise it keeps its
    // preset 0x11.
    for (const Pair p :
         {Pair{'4', 'a', 2, 0x4A}, {'F', 'F', 2, 0xFF}, {'4', 'z', 1, 0x11}, {'z', '4', 0, 0x11}}) {
        uint8_t out = 0x11;
        EXPECT_EQ(decodeHexPair(p.high, p.low, &out), p.result) << p.high << p.low;
        EXPECT_EQ(out, p.stored) << p.high << p.low;
    }
}

TEST(ByteString, PrefixMatching) {
    const char* text = "Content-Type";
    // A match returns the position just past the prefix, so parsing can go on from there.
    EXPECT_EQ(matchPrefix(text, "Content"), text + 7);
    EXPECT_EQ(matchPrefix(text, "content"), nullptr);
    EXPECT_EQ(matchPrefixNoCase(text, "cONTENT-"), text + 8);
    EXPECT_EQ(matchPrefixNoCase(text, "content-type"), text + 12);
    EXPECT_EQ(matchPrefixNoCase("abc", "abcd"), nullptr);
    EXPECT_EQ(matchPrefixNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(matchPrefix("a", nullptr), nullptr);
    const char* spaced = " \t\r\n\v\fhttp:";
    // Six whitespace characters are skipped and four letters matched, which gives offset 10.
    EXPECT_EQ(matchPrefixNoCaseSkipSpace(spaced, "HTTP"), spaced + 10);

    const char16_t units[] = u"Http\u0154x";
    EXPECT_EQ(matchPrefix16(units, "Http"), units + 4);
    EXPECT_EQ(matchPrefix16(units, "http"), nullptr);
    EXPECT_EQ(matchPrefixNoCase16(units, "hTTP"), units + 4);
    // U+0154 must not be taken for 'T' (0x54) by dropping its high byte.
    EXPECT_EQ(matchPrefixNoCase16(units, "httpt"), nullptr);
    EXPECT_EQ(matchPrefix16(units, "Http\x54"), nullptr);
}

TEST(ByteString, SpaceAndSlashes) {
    EXPECT_EQ(skipSpace(nullptr), nullptr);
    const char* text = "  x ";
    EXPECT_EQ(skipSpace(text), text + 2);
    const char* slashes = "///a";
    // At most two slashes are consumed: three leave one behind, a single one is skipped, and text
    // without a slash stays where it is.
    EXPECT_EQ(skipOneOrTwoSlashes(slashes), slashes + 2);
    EXPECT_EQ(skipOneOrTwoSlashes(slashes + 1), slashes + 3);
    EXPECT_EQ(skipOneOrTwoSlashes(slashes + 2), slashes + 3);
    EXPECT_EQ(skipOneOrTwoSlashes(slashes + 3), slashes + 3);
}

TEST(ByteString, ComparisonsIgnoreOnlyAsciiCase) {
    struct Case {
        const char *a, *b;
        int sign;
    };
    // Only the sign is fixed here. '[' (91) sorts before "a" because letters fold to lower case
    // (97); folding to upper case (65) would reverse the order. 0xC9 and 0xE9 differ by 32 like a
    // letter pair, yet stay distinct.
    for (const Case c : {Case{"abc", "ABC", 0},
                         {"abc", "abd", -1},
                         {"b", "A", 1},
                         {"ab", "abc", -1},
                         {"\xC9", "\xE9", -1},
                         {"[", "a", -1},
                         {"", "", 0}}) {
        const int result = compareNoCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.sign == 0);
        EXPECT_EQ(stringsEqual(c.a, c.b, false), c.sign == 0);
    }
    // Also 32 apart without being letters, so the result is the plain byte difference, -32.
    EXPECT_EQ(compareNoCase("[", "{"), '[' - '{');
    EXPECT_EQ(compareNoCaseN("abcX", "ABCY", 3), 0);
    EXPECT_NE(compareNoCaseN("abcX", "ABCY", 4), 0);
    EXPECT_EQ(compareNoCaseN("a", "b", 0), 0);
    // The count is an upper limit: equal strings that end earlier compare as equal.
    EXPECT_EQ(compareNoCaseN("ab", "ab", 10), 0);
    // Null equals nothing, not even another null.
    EXPECT_FALSE(equalsNoCase(nullptr, nullptr));
    EXPECT_FALSE(stringsEqual("a", nullptr, true));
    EXPECT_FALSE(stringsEqual("a", "A", true));
    EXPECT_TRUE(stringsEqual("a", "a", true));
}

TEST(ByteString, Copies) {
    char* copy = copyCString("abc");
    EXPECT_STREQ(copy, "abc");
    systemFree(copy);
    EXPECT_EQ(copyCString(nullptr), nullptr);

    char* prefix = copyCStringN("abcdef", 3);
    EXPECT_STREQ(prefix, "abc");
    systemFree(prefix);
    char* shortText = copyCStringN("ab", 6);  // reads no further than the text's NUL
    EXPECT_STREQ(shortText, "ab");
    systemFree(shortText);
    // A zero length still yields an allocated empty string that must be freed, while a negative
    // length yields null.
    char* none = copyCStringN("ab", 0);
    EXPECT_STREQ(none, "");
    systemFree(none);
    EXPECT_EQ(copyCStringN("ab", -1), nullptr);
    EXPECT_EQ(copyCStringN(nullptr, 2), nullptr);

    char* joined = concatCStrings("ab", "cd");
    EXPECT_STREQ(joined, "abcd");
    systemFree(joined);
    EXPECT_EQ(concatCStrings("ab", nullptr), nullptr);
}

TEST(ByteString, Searches) {
    const char* text = "a/b/c";
    EXPECT_EQ(findChar(text, '/'), text + 1);
    EXPECT_EQ(findLastChar(text, '/'), text + 3);
    EXPECT_EQ(indexOfChar(text, 'c'), 4);
    EXPECT_EQ(indexOfChar(text, 'z'), -1);
    // Unlike strchr, a search for NUL does not find the terminator.
    EXPECT_EQ(findChar(text, 0), nullptr);
    EXPECT_EQ(findChar("", 'a'), nullptr);
    EXPECT_EQ(findLastChar("", 'a'), nullptr);
    EXPECT_EQ(findChar(nullptr, 'a'), nullptr);
    // The character is reduced to a byte first: 47 + 256 becomes 47 again, which is '/'.
    EXPECT_EQ(findChar(text, '/' + 256), text + 1);

    const char* haystack = "one Two two";
    EXPECT_EQ(findSubstring(haystack, "two"), haystack + 8);
    EXPECT_EQ(findSubstringNoCase(haystack, "TWO"), haystack + 4);
    // An empty or null needle matches at the very start of the text.
    EXPECT_EQ(findSubstring(haystack, ""), haystack);
    EXPECT_EQ(findSubstring(haystack, nullptr), haystack);
    EXPECT_EQ(findSubstring(haystack, "three"), nullptr);
    EXPECT_EQ(findSubstringNoCase("ab", "abc"), nullptr);
}

}  // namespace
}  // namespace Zunder
