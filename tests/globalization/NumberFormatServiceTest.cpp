// The number format record: defaults that reproduce ICU's own formatting for each locale,
// attribute and text validation with their statuses, grouping patterns, format shapes of
// signs and currency positions, digit substitution and the buffer rules, the currency
// text switching between the ISO code and the symbol, affix shapes and folding.

#include <gtest/gtest.h>
#include <unicode/unum.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/globalization/PlatformLocales.h"

namespace coreplayer::globalization {
namespace {

// ICU's own text for a value under a locale's default format of a style; `symbol`
// replaces the currency symbol when given.
std::u16string icuFormat(const char* locale, UNumberFormatStyle style, double value,
                         const std::u16string* symbol = nullptr) {
    // The ICU calls that take `error` return at once when it already holds a failure, so one check
    // after the last of them covers the whole chain. A text longer than the 256 units also arrives
    // there as a failure.
    UErrorCode error = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(style, nullptr, 0, locale, nullptr, &error);
    if (symbol) unum_setSymbol(format, UNUM_CURRENCY_SYMBOL, symbol->data(), int32_t(symbol->size()), &error);
    UChar buffer[256];
    const int32_t length = unum_formatDouble(format, value, buffer, 256, nullptr, &error);
    unum_close(format);
    // This marker differs from the "<failed>" used below, so a failure on both sides does not
    // compare equal.
    return U_FAILURE(error) ? u"<icu failed>" : std::u16string(buffer, size_t(length));
}

template <class Format>
std::u16string formatted(Format&& format, GlobalizationStatus* status) {
    // The formatting calls work in two steps: a size query with a null buffer, then the write into
    // a buffer of that size. A 0 from either step means failure.
    const uint32_t size = format(nullptr, 0, status);
    if (size == 0) return u"<failed>";
    std::u16string buffer(size, u'#');
    if (format(buffer.data(), size, status) == 0) return u"<failed>";
    // The size includes the terminator, and under digit substitution it can exceed what the text
    // needs (17 for a text of 7 units). Going through c_str() ends the string at the terminator
    // and drops the padding.
    return std::u16string(buffer.c_str());
}

// Goes through formatDouble, which on a currency record writes the currency symbol; formatMoney
// below writes the ISO code for the same record.
std::u16string formatNumber(NumberFormatRecord* record, double value, GlobalizationStatus* status) {
    return formatted(
        [&](char16_t* b, uint32_t c, GlobalizationStatus* s) { return formatDouble(record, value, b, c, s); },
        status);
}

std::u16string formatMoney(NumberFormatRecord* record, double value, GlobalizationStatus* status) {
    return formatted([&](char16_t* b, uint32_t c,
                         GlobalizationStatus* s) { return formatCurrency(record, value, b, c, s); },
                     status);
}

std::u16string textOf(const NumberFormatRecord* record, uint32_t index, GlobalizationStatus* status) {
    // 128 units hold a currency symbol of the greatest accepted length, 127, and its terminator.
    char16_t buffer[128];
    return getNumberText(record, index, buffer, 128, status) ? std::u16string(buffer) : u"<failed>";
}

void setText(NumberFormatRecord* record, uint32_t index, const std::u16string& text,
             GlobalizationStatus* status) {
    setNumberText(record, index, text.c_str(), uint32_t(text.size()), status);
}

using NumberFormatFixture = PlatformLocalesFixture;

TEST_F(NumberFormatFixture, DefaultsFormatAsTheLocaleDoes) {
    // The expected texts are asked of ICU at run time, so they follow the locale data in use. The
    // locales differ in more than separators: ar-EG has digits from U+0660, en-IN groups by 3 and
    // then by 2, and ja-JP currency has no fraction.
    const char* const locales[][2] = {{"en-US", "en_US"}, {"de-DE", "de_DE"}, {"fr-CH", "fr_CH"},
                                      {"ja-JP", "ja_JP"}, {"ar-EG", "ar_EG"}, {"tr-TR", "tr_TR"},
                                      {"en-IN", "en_IN"}};
    for (const auto& [name, icuName] : locales) {
        SCOPED_TRACE(name);
        GlobalizationStatus status = noError;
        FormatPtr decimal = makeFormat(kDecimalNumberStyle, name, &status);
        ASSERT_TRUE(decimal);
        EXPECT_EQ(status, noError);
        // One value has a sign, grouping and a fraction, one needs the leading zero, and one must
        // not gain trailing zeros.
        for (double value : {-1234567.891, 0.5, 42.0}) {
            EXPECT_EQ(formatNumber(decimal.get(), value, &status), icuFormat(icuName, UNUM_DECIMAL, value))
                << value;
            EXPECT_EQ(status, noError);
        }
        FormatPtr currency = makeFormat(kCurrencyNumberStyle, name, &status);
        ASSERT_TRUE(currency);
        const std::u16string code = textOf(currency.get(), kCurrencyISOCode, &status);
        // With the symbol, as the locale writes it; with the ISO code in the symbol's place.
        EXPECT_EQ(formatNumber(currency.get(), -1234.5, &status), icuFormat(icuName, UNUM_CURRENCY, -1234.5));
        EXPECT_EQ(formatMoney(currency.get(), -1234.5, &status),
                  icuFormat(icuName, UNUM_CURRENCY, -1234.5, &code));
        // Repeated after formatMoney because the ISO code used there must not stay behind in the
        // symbol's place.
        EXPECT_EQ(formatNumber(currency.get(), -1234.5, &status), icuFormat(icuName, UNUM_CURRENCY, -1234.5));
    }
}

TEST_F(NumberFormatFixture, PlatformDefaultsOfTheAttributes) {
    GlobalizationStatus status = noError;
    FormatPtr us = makeFormat(kDecimalNumberStyle, "en-US");
    EXPECT_EQ(getNumberAttribute(us.get(), kFractionalDigits, &status), 3);
    EXPECT_EQ(getNumberAttribute(us.get(), kUseGrouping, &status), 1);
    // The digit type is the code point of the zero digit, from which the other nine follow: '0'
    // here, U+0660 for ar-EG below.
    EXPECT_EQ(getNumberAttribute(us.get(), kDigitsType, &status), '0');
    EXPECT_EQ(getNumberAttribute(us.get(), kLeadingZero, &status), 1);
    EXPECT_EQ(getNumberAttribute(us.get(), kTrailingZeros, &status), 0);
    EXPECT_EQ(getNumberAttribute(us.get(), kNegativeNumberFormat, &status), 1);  // "-#"
    EXPECT_EQ(status, noError);
    FormatPtr egypt = makeFormat(kDecimalNumberStyle, "ar-EG");
    EXPECT_EQ(getNumberAttribute(egypt.get(), kDigitsType, &status), 0x660);
    FormatPtr yen = makeFormat(kCurrencyNumberStyle, "ja-JP");
    EXPECT_EQ(getNumberAttribute(yen.get(), kFractionalDigits, &status), 0);
    EXPECT_EQ(getNumberAttribute(yen.get(), kNegativeCurrencyFormat, &status), 1);  // "-$#"
    EXPECT_EQ(getNumberAttribute(yen.get(), kPositiveCurrencyFormat, &status), 0);  // "$#"
    FormatPtr euro = makeFormat(kCurrencyNumberStyle, "de-DE");
    EXPECT_EQ(getNumberAttribute(euro.get(), kPositiveCurrencyFormat, &status), 3);  // "# $"
    EXPECT_EQ(textOf(euro.get(), kCurrencyISOCode, &status), u"EUR");
    EXPECT_EQ(textOf(euro.get(), kCurrencySymbol, &status), u"€");
    EXPECT_EQ(textOf(euro.get(), kDecimalSeparator, &status), u",");
    char16_t pattern[16];
    // "3;*" is three units and the terminator, hence 4. A number is the size of a group counted
    // from the right, and "*" repeats the last one, so en-IN's "3;2;*" is one group of 3 followed
    // by groups of 2.
    EXPECT_EQ(getGroupingPattern(us.get(), pattern, 16, &status), 4u);
    EXPECT_EQ(std::u16string(pattern), u"3;*");
    FormatPtr india = makeFormat(kDecimalNumberStyle, "en-IN");
    getGroupingPattern(india.get(), pattern, 16, &status);
    EXPECT_EQ(std::u16string(pattern), u"3;2;*");
}

TEST_F(NumberFormatFixture, AttributesAreValidatedAndStored) {
    struct AttributeCase {
        uint32_t index;
        int32_t value;
        GlobalizationStatus status;
        int32_t readBack;
    };
    // Shapes run from 0 to 4 for negative numbers, 0 to 15 for negative currency and 0 to 3 for
    // positive currency. A refused value leaves the old one in place. Grouping is stored as a
    // flag, so 7 reads back as 1. The digit type has to start a run of ten usable code points:
    // 0xD800 is a surrogate, 0xFFFE a noncharacter, and 0x10FFF7 + 9 = 0x110000 lies past the last
    // code point.
    const AttributeCase cases[] = {
        {kFractionalDigits, 1, noError, 1},
        {kFractionalDigits, -1, illegalArgumentError, 3},
        {kUseGrouping, 7, noError, 1},
        {kUseGrouping, 0, noError, 0},
        {kDigitsType, 0x966, noError, 0x966},
        {kDigitsType, 0xD800, invalidAttrValue, '0'},
        {kDigitsType, 0xFFFE, invalidAttrValue, '0'},
        {kDigitsType, 0x10FFF7, invalidAttrValue, '0'},
        {kDigitsType, 0x104A0, noError, 0x104A0},
        {kNegativeNumberFormat, 4, noError, 4},
        {kNegativeNumberFormat, 5, invalidAttrValue, 1},
        {kNegativeCurrencyFormat, 15, noError, 15},
        {kNegativeCurrencyFormat, 16, invalidAttrValue, 1},
        {kPositiveCurrencyFormat, 4, invalidAttrValue, 0},
        {8, 0, illegalArgumentError, -1},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " = " << c.value);
        FormatPtr record = makeFormat(kCurrencyNumberStyle, "en-US");
        GlobalizationStatus status = noError;
        setNumberAttribute(record.get(), c.index, c.value, &status);
        EXPECT_EQ(status, c.status);
        if (c.index == kFractionalDigits && c.status != noError) {
            EXPECT_EQ(getNumberAttribute(record.get(), c.index, &status), 2);  // the currency default
        } else {
            EXPECT_EQ(getNumberAttribute(record.get(), c.index, &status), c.readBack);
        }
    }
    GlobalizationStatus status = noError;
    // en-IN refuses the shape 0 that en-US accepts in the shape table below: the status is
    // unsupportedError and the default 1 stays.
    FormatPtr india = makeFormat(kDecimalNumberStyle, "en-IN");
    setNumberAttribute(india.get(), kNegativeNumberFormat, 0, &status);
    EXPECT_EQ(status, unsupportedError);
    EXPECT_EQ(getNumberAttribute(india.get(), kNegativeNumberFormat, &status), 1);
}

TEST_F(NumberFormatFixture, TextsAreValidated) {
    struct TextCase {
        uint32_t index;
        std::u16string text;
        GlobalizationStatus status;
    };
    // Limits differ by text. The decimal separator refuses empty text and four units, while the
    // grouping separator may be empty. The ISO code has to be three capital letters, and the
    // symbol takes up to 127 units. Index 7 is past the last text.
    const TextCase cases[] = {
        {kDecimalSeparator, u"", illegalArgumentError},
        {kDecimalSeparator, u"::", noError},
        {kDecimalSeparator, u"abcd", illegalArgumentError},
        {kGroupingSeparator, u"", noError},
        {kGroupingSeparator, u"'''", noError},
        {kNegativeSymbol, u"~", noError},
        {kCurrencyISOCode, u"usd", illegalArgumentError},
        {kCurrencyISOCode, u"CHF", noError},
        {kCurrencyISOCode, u"CHFX", illegalArgumentError},
        {kCurrencySymbol, std::u16string(127, u'x'), noError},
        {kCurrencySymbol, std::u16string(128, u'x'), illegalArgumentError},
        {kCurrencyGroupingSeparator, u"\u00A0", noError},
        {7, u".", illegalArgumentError},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " case " << (&c - cases));
        FormatPtr record = makeFormat(kCurrencyNumberStyle, "en-US");
        GlobalizationStatus status = noError;
        // The text is read first so that a refused change can be shown to leave it alone. Index 7
        // has no text, so both reads are skipped for it.
        const std::u16string before = c.index < 7 ? textOf(record.get(), c.index, &status) : u"";
        setText(record.get(), c.index, c.text, &status);
        EXPECT_EQ(status, c.status);
        if (c.index < 7) {
            EXPECT_EQ(textOf(record.get(), c.index, &status), c.status == noError ? c.text : before);
        }
    }
}

TEST_F(NumberFormatFixture, GroupingPatterns) {
    struct PatternCase {
        std::u16string pattern;
        GlobalizationStatus status;
        std::u16string formatted;  // 1234567890 in en-US
    };
    // "3;2;*" cuts 1234567890 from the right into 890, 67, 45, 23 and 1. "3" without ";*" splits
    // off one group and leaves 1234567 whole, and "4;*" gives 7890, 3456 and 12. A refused pattern
    // keeps the en-US default, so those rows show groups of three.
    const PatternCase cases[] = {
        {u"3;2;*", noError, u"1,23,45,67,890"},
        {u"3", noError, u"1234567,890"},
        {u"4;*", noError, u"12,3456,7890"},
        {u"12;*", illegalArgumentError, u"1,234,567,890"},
        {u"3;", illegalArgumentError, u"1,234,567,890"},
        {u"*", noError, u"1,234,567,890"},
        {u"3*", illegalArgumentError, u"1,234,567,890"},
        {u"0;*", illegalArgumentError, u"1,234,567,890"},
        {u"", illegalArgumentError, u"1,234,567,890"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        FormatPtr record = makeFormat(kDecimalNumberStyle, "en-US");
        GlobalizationStatus status = noError;
        setGroupingPattern(record.get(), c.pattern.c_str(), uint32_t(c.pattern.size()), &status);
        EXPECT_EQ(status, c.status);
        if (c.pattern != u"*") {
            EXPECT_EQ(formatNumber(record.get(), 1234567890, &status), c.formatted);
        }
    }
}

TEST_F(NumberFormatFixture, ShapesPlaceSignsAndCurrency) {
    struct ShapeCase {
        uint32_t style;
        uint32_t index;
        int32_t value;
        double number;
        std::u16string text;
    };
    // The currency rows go through formatMoney, which is why USD stands where the shape has "$":
    // shape 8 is "-# $" and gives -1,234.50 USD. They end in .50 and the decimal rows in .5
    // because the currency default is two fraction digits.
    const ShapeCase cases[] = {
        {kDecimalNumberStyle, kNegativeNumberFormat, 0, -1234.5, u"(1,234.5)"},
        {kDecimalNumberStyle, kNegativeNumberFormat, 2, -1234.5, u"- 1,234.5"},
        {kDecimalNumberStyle, kNegativeNumberFormat, 3, -1234.5, u"1,234.5-"},
        {kDecimalNumberStyle, kNegativeNumberFormat, 4, -1234.5, u"1,234.5 -"},
        {kCurrencyNumberStyle, kNegativeCurrencyFormat, 0, -1234.5, u"(USD1,234.50)"},
        {kCurrencyNumberStyle, kNegativeCurrencyFormat, 8, -1234.5, u"-1,234.50 USD"},
        {kCurrencyNumberStyle, kNegativeCurrencyFormat, 15, -1234.5, u"(1,234.50 USD)"},
        {kCurrencyNumberStyle, kPositiveCurrencyFormat, 3, 1234.5, u"1,234.50 USD"},
        {kCurrencyNumberStyle, kPositiveCurrencyFormat, 1, 1234.5, u"1,234.50USD"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        FormatPtr record = makeFormat(c.style, "en-US");
        GlobalizationStatus status = noError;
        setNumberAttribute(record.get(), c.index, c.value, &status);
        EXPECT_EQ(status, noError);
        EXPECT_EQ(getNumberAttribute(record.get(), c.index, &status), c.value);
        EXPECT_EQ(c.style == kDecimalNumberStyle ? formatNumber(record.get(), c.number, &status)
                                                 : formatMoney(record.get(), c.number, &status),
                  c.text);
    }
}

// ISO code and symbol are two texts on one record, and a format call shows one of them in the
// currency position. The calls alternate so that text left over from the previous call would show
// up in the next.
TEST_F(NumberFormatFixture, CurrencyTextFollowsEachCall) {
    FormatPtr record = makeFormat(kCurrencyNumberStyle, "en-US");
    GlobalizationStatus status = noError;
    setText(record.get(), kCurrencyISOCode, u"CHF", &status);
    setText(record.get(), kCurrencySymbol, u"Fr.", &status);
    setNumberAttribute(record.get(), kPositiveCurrencyFormat, 2, &status);  // "$ #"
    EXPECT_EQ(formatMoney(record.get(), 5, &status), u"CHF 5.00");
    EXPECT_EQ(formatNumber(record.get(), 5, &status), u"Fr. 5.00");
    EXPECT_EQ(formatMoney(record.get(), 5, &status), u"CHF 5.00");
    EXPECT_EQ(formatNumber(record.get(), 5, &status), u"Fr. 5.00");
    EXPECT_EQ(status, noError);
}

TEST_F(NumberFormatFixture, DigitSubstitutionAndBuffers) {
    FormatPtr record = makeFormat(kDecimalNumberStyle, "en-US");
    GlobalizationStatus status = noError;
    setNumberAttribute(record.get(), kDigitsType, 0x660, &status);
    EXPECT_EQ(formatNumber(record.get(), 1234.5, &status), u"١,٢٣٤.٥");
    // While substitution applies the size query answers room for surrogate pairs.
    EXPECT_EQ(formatDouble(record.get(), 1234.5, nullptr, 0, &status), 2u * 8 + 1);
    // The text needs 7 units and a terminator, so 7 is one short: the call returns 0 and leaves an
    // empty string.
    char16_t small[7];
    EXPECT_EQ(formatDouble(record.get(), 1234.5, small, 7, &status), 0u);
    EXPECT_EQ(status, bufferOverflowError);
    EXPECT_EQ(small[0], 0);
    // A digit from this range takes two UTF-16 units. The size query above allows for that by
    // answering 2 * 8 + 1 = 17 for a text that needs 8.
    setNumberAttribute(record.get(), kDigitsType, 0x104A0, &status);  // Osmanya, above U+FFFF
    EXPECT_EQ(formatNumber(record.get(), 12, &status), u"\U000104A1\U000104A2");
    EXPECT_EQ(status, noError);

    // Without substitution the size query is exact, 7 units and the terminator, so a buffer of 8
    // succeeds and a capacity of 7 fails.
    FormatPtr plain = makeFormat(kDecimalNumberStyle, "en-US");
    EXPECT_EQ(formatDouble(plain.get(), 1234.5, nullptr, 0, &status), 8u);
    char16_t exact[8];
    EXPECT_EQ(formatDouble(plain.get(), 1234.5, exact, 8, &status), 8u);
    EXPECT_EQ(std::u16string(exact), u"1,234.5");
    EXPECT_EQ(formatDouble(plain.get(), 1234.5, exact, 7, &status), 0u);
    EXPECT_EQ(status, bufferOverflowError);
    // The lowest int32 is written as a subtraction because 2147483648 does not fit an int. Its
    // text, -2,147,483,648, has 14 units and cannot fit in 8.
    EXPECT_EQ(formatInt32(plain.get(), -2147483647 - 1, exact, 8, &status), 0u);
    char16_t wide[32];
    // The largest uint32 would come out as -1 if it passed through a signed 32-bit value on the
    // way.
    EXPECT_GT(formatUInt32(plain.get(), 4294967295u, wide, 32, &status), 0u);
    EXPECT_EQ(std::u16string(wide), u"4,294,967,295");
}

TEST_F(NumberFormatFixture, ConstructionFailures) {
    GlobalizationStatus status = noError;
    // A style outside the accepted ones gives no record, while an unknown locale still gives a
    // working one: xx-YY ends on en-US, and the status says so with a warning instead of an error.
    EXPECT_FALSE(makeFormat(3, "en-US", &status));
    EXPECT_EQ(status, illegalArgumentError);
    FormatPtr fallback = makeFormat(kDecimalNumberStyle, "xx-YY", &status);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(status, usingDefaultWarning);
    EXPECT_STREQ(fallback->locales.actual->name, "en-US");
}

TEST(AffixShape, ShapesOfAffixes) {
    // A shape reduces the text around a number to signs, spaces and one "$" for the whole currency
    // text, whatever its length: "US$", "kr" and "CHF" all become "$". U+00A0 becomes a plain
    // space, and the directional control U+202B is dropped.
    const std::pair<std::u16string, const char*> cases[] = {
        {u"-$", "-$"},      {u"US$", "$"},  {u"($", "($"},     {u"(US$", "($"}, {u" US$)", " $)"},
        {u"\u00A0€", " $"}, {u"kr ", "$ "}, {u"-kr ", "-$ "},  {u"CHF-", "$-"}, {u"- $", "- $"},
        {u"\u202B-", "-"},  {u"", ""},      {u"CHF -", "$ -"},
    };
    const std::u16string minus = u"-";
    for (const auto& [affix, shape] : cases) {
        char out[8];
        affixShape(affix.data(), uint32_t(affix.size()), minus.data(), 1, out, 7);
        EXPECT_STREQ(out, shape) << std::string(affix.begin(), affix.end());
    }
    char full[8];
    // Nine characters exceed the 7 passed for the output, but the seven between the edges collapse
    // into one "$", so the shape fits.
    const std::u16string parens = u"(((((((((";
    affixShape(parens.data(), uint32_t(parens.size()), minus.data(), 1, full, 7);
    EXPECT_STREQ(full, "($(");  // only the edges are signs
}

TEST(AffixShape, FoldingMapsVariantsToAscii) {
    // Digits fold by their distance from the zero of their range: 0x0669 - 0x0660 = 9, 0x104A5 -
    // 0x104A0 = 5, 0x0E52 - 0x0E50 = 2. A character that is already ASCII, such as 'x', passes
    // through unchanged.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00A0, ' '}, {0x3000, ' '}, {0x2212, '-'},  {0xFF0B, '+'}, {0xFF21, 'A'},
        {0x0669, '9'}, {0x06F0, '0'}, {0x104A5, '5'}, {0x0E52, '2'}, {'x', 'x'},
    };
    for (const auto& [c, folded] : cases) EXPECT_EQ(foldNumberCharacter(c), folded) << std::hex << c;
    // U+2007 is a space as wide as a digit and counts as blank; U+200B has no width and does not.
    EXPECT_TRUE(isNumberBlank(0x2007));
    EXPECT_FALSE(isNumberBlank(0x200B));
}

}  // namespace
}  // namespace coreplayer::globalization
