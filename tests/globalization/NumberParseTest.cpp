// Parsing numbers and amounts with a number format record: where a number is found in
// the text, separators, signs under each negative format, the digit sets that fold to
// ASCII, and amounts classified by their shape against the currency formats.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/globalization/PlatformLocales.h"

namespace coreplayer::globalization {
namespace {

using NumberParseFixture = PlatformLocalesFixture;

// Each case goes through parseNumberText, whose start and end work both ways: they go in as the
// range to search and come back as the range the number took. A failed parse gives 0 and leaves
// the range as it was, as "abc" shows with 0 and 3.
TEST_F(NumberParseFixture, FindsNumbersInText) {
    struct ParseCase {
        const char* locale;
        int32_t negativeFormat;  // -1: the locale's
        uint32_t mode;
        std::u16string text;
        GlobalizationStatus status;
        double value;
        int32_t start, end;
    };
    // The two modes differ in the blanks around a number: in "abc 123 xyz" kParseMode reports 4 to
    // 7, the digits alone, while kParseNumberMode reports 3 to 8, one blank on each side included.
    // A group separator counts only before a digit, so "1,,2" ends at 1, but a closing decimal
    // point is taken: "5." ends at 2. Under format 0 a lone parenthesis is no sign: "(123" gives
    // 123 from 1 to 4.
    const ParseCase cases[] = {
        {"en-US", -1, kParseMode, u"abc 123 xyz", noError, 123, 4, 7},
        {"en-US", -1, kParseNumberMode, u"abc 123 xyz", noError, 123, 3, 8},
        {"en-US", -1, kParseNumberMode, u" 12 ", noError, 12, 0, 4},
        {"en-US", -1, kParseMode, u"1,234.5", noError, 1234.5, 0, 7},
        {"en-US", -1, kParseMode, u"1,,2", noError, 1, 0, 1},
        {"en-US", -1, kParseMode, u"1,a", noError, 1, 0, 1},
        {"en-US", -1, kParseMode, u".5", noError, 0.5, 0, 2},
        {"en-US", -1, kParseMode, u"5.", noError, 5, 0, 2},
        {"en-US", -1, kParseMode, u"-42", noError, -42, 0, 3},
        {"en-US", -1, kParseMode, u"- 42", noError, -42, 0, 4},
        {"en-US", -1, kParseMode, u"42-", noError, 42, 0, 2},  // no suffix sign under "-#"
        {"en-US", 3, kParseMode, u"42-", noError, -42, 0, 3},
        {"en-US", 4, kParseMode, u"42 -", noError, -42, 0, 4},
        {"en-US", 0, kParseMode, u"(123)", noError, -123, 0, 5},
        {"en-US", 0, kParseMode, u"(123", noError, 123, 1, 4},
        {"en-US", 0, kParseMode, u"123)", noError, 123, 0, 3},
        {"en-US", -1, kParseMode, u"١٢٣", noError, 123, 0, 3},  // Arabic-Indic folds to ASCII
        {"en-US", -1, kParseMode, u"１２", noError, 12, 0, 2},
        {"de-DE", -1, kParseMode, u"1.234,5", noError, 1234.5, 0, 7},
        {"fr-CH", -1, kParseMode, u"1\u202F234,5", noError, 1234.5, 0, 7},
        {"ar-EG", -1, kParseMode, u"١٬٢٣٤٫٥", noError, 1234.5, 0, 7},
        {"en-US", -1, kParseMode, u"abc", parseError, 0, 0, 3},
        {"en-US", -1, kParseMode, u"-", parseError, 0, 0, 1},
    };
    for (const ParseCase& c : cases) {
        // The loop variable is a reference into the array, so its address less the array's start
        // is the index of the failing case.
        SCOPED_TRACE(testing::Message() << c.locale << " case " << (&c - cases));
        FormatPtr record = makeFormat(kDecimalNumberStyle, c.locale);
        ASSERT_TRUE(record);
        GlobalizationStatus status = noError;
        // Without an override the record keeps the negative format it got from its locale.
        if (c.negativeFormat >= 0)
            setNumberAttribute(record.get(), kNegativeNumberFormat, c.negativeFormat, &status);
        // Positions count UTF-16 units, not characters or bytes.
        int32_t start = 0, end = int32_t(c.text.size());
        const double value = parseNumberText(record.get(), c.text.c_str(), &start, &end, c.mode, &status);
        EXPECT_EQ(status, c.status);
        // Exact comparison of doubles works because the expected values, such as 1234.5 and 0.5,
        // have exact binary forms.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(NumberParseFixture, ArgumentsAndEnds) {
    FormatPtr record = makeFormat(kDecimalNumberStyle, "en-US");
    GlobalizationStatus status = noError;
    // The text holds a NUL at index 2. With an end of -1 the parse stops there, so it returns 12
    // and sets end to 2, and the 34 behind it is not seen. The blank after \0 keeps the digits
    // from joining the octal escape.
    int32_t start = 0, end = -1;  // up to the NUL
    EXPECT_EQ(parseNumberText(record.get(), u"12\0 34", &start, &end, kParseMode, &status), 12);
    EXPECT_EQ(end, 2);
    // An empty range is a wrong argument, not a failed parse, whether it lies at the start of the
    // text or, as in the next call, at its end.
    start = 0, end = 0;
    parseNumberText(record.get(), u"12", &start, &end, kParseMode, &status);
    EXPECT_EQ(status, illegalArgumentError);
    start = 2, end = 2;
    parseNumberText(record.get(), u"12", &start, &end, kParseMode, &status);
    EXPECT_EQ(status, illegalArgumentError);
    start = 0, end = 2;
    parseNumberText(nullptr, u"12", &start, &end, kParseMode, &status);
    EXPECT_EQ(status, illegalArgumentError);
    // The range of 3 units takes in the digit at index 2, yet the NUL at index 0 ends the search
    // before it. The status still holds illegalArgumentError from the call above, so parseError
    // here shows that a parse replaces an earlier failure.
    start = 0, end = 3;
    parseNumberText(record.get(), u"\0 1", &start, &end, kParseMode, &status);
    EXPECT_EQ(status, parseError);
}

TEST_F(NumberParseFixture, AmountsFitTheCurrencyFormats) {
    struct AmountCase {
        int32_t negativeFormat, positiveFormat;  // -1: the locale's
        std::u16string text;
        GlobalizationStatus status;
        double value;
        std::u16string symbol;
    };
    // An amount without a symbol needs only the sign to fit. One with a symbol must have it on the
    // side the format puts it: "12.50 CHF" passes under positive format 3 and fails under 0.
    // Blanks around the amount are skipped, and the symbol comes back without them.
    const AmountCase cases[] = {
        {1, -1, u"-12.50", noError, -12.5, u""},
        {0, -1, u"-12.50", parseError, 0, u""},  // "($#)" does not meet "-#"
        {-1, 0, u"12.50", noError, 12.5, u""},
        {-1, 3, u"12.50", noError, 12.5, u""},
        {-1, -1, u"$12.50", noError, 12.5, u"$"},
        {-1, -1, u"  US$12.50  ", noError, 12.5, u"US$"},
        {-1, -1, u"-$12.50", noError, -12.5, u"$"},
        {0, -1, u"($12.50)", noError, -12.5, u"$"},
        {-1, 3, u"12.50 CHF", noError, 12.5, u"CHF"},
        {-1, 0, u"12.50 CHF", parseError, 0, u""},
        {-1, -1, u"twelve", parseError, 0, u""},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        FormatPtr record = makeFormat(kCurrencyNumberStyle, "en-US");
        GlobalizationStatus status = noError;
        if (c.negativeFormat >= 0)
            setNumberAttribute(record.get(), kNegativeCurrencyFormat, c.negativeFormat, &status);
        if (c.positiveFormat >= 0)
            setNumberAttribute(record.get(), kPositiveCurrencyFormat, c.positiveFormat, &status);
        // Starting with '#' makes an untouched buffer visible: a failed parse, or an amount with
        // no symbol, must write an empty string over it.
        char16_t symbol[32] = {u'#'};
        const double value =
            parseCurrencyText(record.get(), c.text.c_str(), uint32_t(c.text.size()), symbol, 32, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(std::u16string(symbol), c.symbol);
    }
    FormatPtr record = makeFormat(kCurrencyNumberStyle, "en-US");
    GlobalizationStatus status = noError;
    // "US$" needs three units and a closing NUL, so two units cannot hold it, and the parse
    // reports the overflow though the amount itself is well formed.
    char16_t tiny[2];
    parseCurrencyText(record.get(), u"US$5", 4, tiny, 2, &status);
    EXPECT_EQ(status, bufferOverflowError);
}

// Every national digit set formats and parses back: digits of the set's zero upward.
TEST_F(NumberParseFixture, EveryDigitSetRoundTrips) {
    // Each entry is the code point of a set's zero, and the set's other digits follow it in order.
    // The last one, 66720, lies above 0xFFFF, so its digits take two UTF-16 units each.
    const uint32_t zeros[] = {48,   1632, 1776, 1984, 2406,  2534,  2662,  2790,  2918,  3046, 3174,
                              3302, 3430, 3664, 3792, 3872,  4160,  4240,  6112,  6160,  6470, 6608,
                              6992, 7088, 7232, 7248, 42528, 43216, 43264, 43600, 65296, 66720};
    for (uint32_t zero : zeros) {
        SCOPED_TRACE(zero);
        FormatPtr record = makeFormat(kDecimalNumberStyle, "en-US");
        GlobalizationStatus status = noError;
        // The attribute's value is the code point of the zero itself, not an index into a list of
        // sets.
        setNumberAttribute(record.get(), kDigitsType, int32_t(zero), &status);
        ASSERT_EQ(status, noError);
        std::u16string expected;
        for (uint32_t digit : {1u, 2u, 3u}) {
            const uint32_t c = zero + digit;
            if (c > 0xFFFF) {
                // Surrogate pair by hand: 66721 is 0x104A1, which gives 0xD801 and 0xDCA1. The low
                // half needs no subtraction, because 0x10000 has no bits in the lowest ten.
                expected += char16_t(0xD800 + ((c - 0x10000) >> 10));
                expected += char16_t(0xDC00 + (c & 0x3FF));
            } else {
                expected += char16_t(c);
            }
        }
        char16_t buffer[32];
        ASSERT_GT(formatInt32(record.get(), 123, buffer, 32, &status), 0u);
        EXPECT_EQ(std::u16string(buffer), expected);
        // For the set above 0xFFFF this is 6, not 3, so the check of end below also shows that the
        // parse steps over whole pairs.
        int32_t start = 0, end = int32_t(expected.size());
        EXPECT_EQ(parseNumberText(record.get(), expected.c_str(), &start, &end, kParseMode, &status), 123);
        EXPECT_EQ(status, noError);
        EXPECT_EQ(end, int32_t(expected.size()));
    }
}

}  // namespace
}  // namespace coreplayer::globalization
