/*
 * Pins down the conversions between numbers and text in MathUtils, and its numeric helpers, with
 * tables of expected results and with comparisons against other implementations. Formatting runs
 * through small wrappers that return strings; much of the parsing runs through one that reads a
 * text in two character widths and demands the same double. The differential tests feed one shared
 * list of values to the formatter and to the double-conversion library or the C library's exact
 * digits, and step over the values where the results are meant to differ. Random input comes from
 * fixed seeds, so a failure can be repeated.
 */
#include "vm/conversion/MathUtils.h"

#include <gtest/gtest.h>

#include <double-conversion/double-conversion.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace Quenvar {
namespace {

using namespace std::string_view_literals;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
// 2^-1074, the smallest double above zero; half of it already rounds to 0.
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// The text lives in a local buffer, so it is copied into a string before the buffer goes. The
// default for dropsBarePoint selects the newer behaviour; the older one is asked for explicitly.
std::string format(double value, int32_t mode, int32_t precision, bool dropsBarePoint = true) {
    NumberChars chars;
    MathUtils::formatDouble(value, mode, precision, dropsBarePoint, chars);
    return std::string(chars.view());
}

std::string normal(double value) {
    return format(value, MathUtils::DTOSTR_NORMAL, 15);
}

// Copies char by char without decoding, so it suits ASCII only: a byte above 0x7F would become a
// wrong character.
std::u16string widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// Same value, NaN equal to NaN and -0 apart from +0.
bool same(double a, double b) {
    // NaN is settled first because NaNs can differ in their bits. After that the bit patterns
    // decide, which separates -0 from 0 where == would not.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

std::string describe(double value) {
    char text[40];
    // Seventeen significant digits tell any two doubles apart, so a result one unit off shows up
    // in the message. The longest such text has 24 characters.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// ToNumber of an ASCII text read both as 8-bit and as 16-bit characters, which must agree.
double toNumber(std::string_view text) {
    // A disagreement between the two widths is reported but does not stop the test; the 8-bit
    // result goes on to the caller's own check.
    const double narrow = MathUtils::stringToNumber(text);
    const std::u16string wide = widen(text);
    const double wideResult = MathUtils::stringToNumber(std::u16string_view(wide));
    EXPECT_TRUE(same(narrow, wideResult))
        << "[" << text << "] " << describe(narrow) << " vs " << describe(wideResult);
    return narrow;
}

// ---- number to text ---------------------------------------------------------------

TEST(MathUtilsFormat, NormalFormIsShortestFixedBetweenOneMillionthAnd1e21) {
    struct Case {
        double value;
        const char* text;
    };
    // The fixed layout may show up to 17 digits, as 1/3 shows 16, while the exponential one is cut
    // to 15: 1.2345678901234567e25 loses its last two digits without rounding up. The largest
    // double likewise ends in 231, not 232. Half-way cases between two shortest texts go up, so
    // 869702026685743.25 ends in .3. The literal 9.999999999999999e22 is the same double as 1e23
    // and prints as the shorter one. Both zeros print as 0.
    for (auto [value, text] : {Case{0.1, "0.1"},
                               {1e21, "1e+21"},
                               {1e-7, "1e-7"},
                               {0.000001, "0.000001"},
                               {1.2345678901234568e20, "123456789012345680000"},
                               {-0.0, "0"},
                               {0.0, "0"},
                               {kMax, "1.79769313486231e+308"},
                               {-kMax, "-1.79769313486231e+308"},
                               {123.456, "123.456"},
                               {-1.5, "-1.5"},
                               {1.0 / 3, "0.3333333333333333"},
                               {2147483647.0, "2147483647"},
                               {-2147483648.0, "-2147483648"},
                               {4294967296.0, "4294967296"},
                               {9.999999999999999e22, "1e+23"},
                               {1e300, "1e+300"},
                               {1.5e-10, "1.5e-10"},
                               {0.000123, "0.000123"},
                               {869702026685743.25, "869702026685743.3"},
                               {1201810357127126.25, "1201810357127126.3"},
                               {999999999999999900000.0, "999999999999999900000"},
                               {1.2345678901234567e25, "1.23456789012345e+25"},
                               {kDenormMin, "4.94065645841246e-324"},
                               {2.2250738585072014e-308, "2.2250738585072e-308"},
                               {5e-7, "5e-7"}}) {
        EXPECT_EQ(normal(value), text) << describe(value);
    }
}

TEST(MathUtilsFormat, SpecialValuesHaveTheirNamesInEveryMode) {
    for (int32_t mode = 0; mode <= 3; ++mode) {
        EXPECT_EQ(format(kNaN, mode, 5), "NaN");
        // The sign bit of a NaN is not shown, while an infinity keeps its sign. The precision of 5
        // adds no digits to a name.
        EXPECT_EQ(format(-kNaN, mode, 5), "NaN");
        EXPECT_EQ(format(kInf, mode, 5), "Infinity");
        EXPECT_EQ(format(-kInf, mode, 5), "-Infinity");
    }
}

TEST(MathUtilsFormat, FixedFormRoundsHalfUpOnTheExactDigits) {
    struct Case {
        double value;
        int32_t precision;
        const char* text;
    };
    // Rounding looks at the value stored, not at the literal: 1.005 is held slightly below 1.005,
    // so two places give 1.00. A true half goes away from zero, so 2.5 gives 3 and -1.5 gives -2.
    // A carry may add a digit, as 9.99 becomes 10.0. A negative value that rounds to zero keeps
    // its sign, -0.00, whereas -0 itself prints without one.
    for (auto [value, precision, text] : {Case{1.25, 1, "1.3"},
                                          {9.99, 1, "10.0"},
                                          {1.005, 2, "1.00"},
                                          {0.5, 0, "1"},
                                          {2.5, 0, "3"},
                                          {0.3, 0, "0"},
                                          {0.7, 0, "1"},
                                          {0.996, 2, "1.00"},
                                          {0.0006, 3, "0.001"},
                                          {0.00006, 3, "0.000"},
                                          {0.0005, 3, "0.001"},
                                          {0.3, 1, "0.3"},
                                          {-0.0001, 2, "-0.00"},
                                          {-1.5, 0, "-2"},
                                          {0.0, 2, "0.00"},
                                          {0.0, 0, "0"},
                                          {-0.0, 2, "0.00"},
                                          {123.456, 0, "123"},
                                          {123.456, 5, "123.45600"},
                                          {1e21, 2, "1000000000000000000000.00"},
                                          {1.23e-10, 20, "0.00000000012300000000"},
                                          {99.5, 0, "100"},
                                          {0.1, 20, "0.10000000000000000555"},
                                          // Past 2^53 the digits end within the gap to the neighbours and
                                          // '0's fill the integer places that remain.
                                          {1152921504606847232.0, 1, "1152921504606847230.0"},
                                          {100000000000000016.0, 0, "100000000000000020"}}) {
        EXPECT_EQ(format(value, MathUtils::DTOSTR_FIXED, precision), text)
            << describe(value) << " " << precision;
    }
}

TEST(MathUtilsFormat, OlderContentKeepsThePointOfAFixedValueBelowOne) {
    struct Case {
        double value;
        const char* older;
        const char* newer;
    };
    // What counts is the value before rounding: 0.7 lies below 1 and keeps the point in "1.",
    // although the text now reads one.
    for (auto [value, older, newer] :
         {Case{0.3, "0.", "0"}, {0.7, "1.", "1"}, {-0.3, "-0.", "-0"}, {0.0, "0.", "0"}}) {
        EXPECT_EQ(format(value, MathUtils::DTOSTR_FIXED, 0, false), older) << describe(value);
        EXPECT_EQ(format(value, MathUtils::DTOSTR_FIXED, 0, true), newer) << describe(value);
    }
    // Values from 1 up and fractions with digits read the same under both.
    EXPECT_EQ(format(12.5, MathUtils::DTOSTR_FIXED, 0, false), "13");
    EXPECT_EQ(format(0.25, MathUtils::DTOSTR_FIXED, 1, false), "0.3");
}

TEST(MathUtilsFormat, PrecisionFormPicksSmallFixedOrExponentialLayout) {
    struct Case {
        double value;
        int32_t precision;
        const char* text;
    };
    // The layout follows from the value's decimal exponent before rounding. 123.456 has exponent
    // 2, so 3 digits still fit the fixed form and 2 do not, which gives 1.2e+2. Small values stay
    // fixed however many zeros they need. In the exponential form a carry moves the exponent
    // instead: 96 with one digit is 9.6, rounds to 10 and prints as 1e+2.
    for (auto [value, precision, text] : {Case{123.456, 4, "123.5"},
                                          {123.456, 3, "123"},
                                          {123.456, 2, "1.2e+2"},
                                          {0.000123, 2, "0.00012"},
                                          {1e-10, 3, "0.000000000100"},
                                          {0.5, 3, "0.500"},
                                          {1.5, 1, "2"},
                                          {12345, 2, "1.2e+4"},
                                          {9996, 3, "1.00e+4"},
                                          {96, 1, "1e+2"},
                                          {95, 1, "1e+2"},
                                          {-123.456, 4, "-123.5"},
                                          {1e20, 21, "100000000000000000000"},
                                          // A carry out of the first digit in the fixed and small layouts
                                          // keeps every place that was written.
                                          {99.96, 3, "100.0"},
                                          {9.96, 2, "10.0"},
                                          {0.0999996, 3, "0.1000"},
                                          // Zero takes the small layout with the precision's count of places.
                                          {0.0, 3, "0.000"},
                                          {0.0, 1, "0.0"}}) {
        EXPECT_EQ(format(value, MathUtils::DTOSTR_PRECISION, precision), text)
            << describe(value) << " " << precision;
    }
}

TEST(MathUtilsFormat, ExponentialFormCutsAndOmitsAZeroExponent) {
    struct Case {
        double value;
        int32_t precision;
        const char* text;
    };
    // Digits past the precision are dropped, not rounded: 19.99 with one place gives 1.9e+1. The
    // stored value of 0.3 is 0.29999..., which is why one place shows 2.9e-1. An exponent of 0 is
    // left out altogether, so 1.5 prints as 1.5 and not with e+0.
    for (auto [value, precision, text] : {Case{1.5, 1, "1.5"},
                                          {12345, 2, "1.23e+4"},
                                          {1.5, 0, "1"},
                                          {1.5, 3, "1.500"},
                                          {0.3, 1, "2.9e-1"},
                                          {0.3, 0, "3e-1"},
                                          {19.99, 1, "1.9e+1"},
                                          {-0.00012345, 2, "-1.23e-4"},
                                          {kMax, 20, "1.79769313486231570814e+308"},
                                          {kDenormMin, 3, "4.940e-324"},
                                          {0.0, 2, "0.00"},
                                          {0.0, 0, "0"},
                                          {1e21, 0, "1e+21"},
                                          {100, 2, "1.00e+2"}}) {
        EXPECT_EQ(format(value, MathUtils::DTOSTR_EXPONENTIAL, precision), text)
            << describe(value) << " " << precision;
    }
}

TEST(MathUtilsFormat, PrecisionOutOfRangeIsBroughtIntoRangeAndUnknownModesAreNormal) {
    // The largest double has 309 integer digits; with the point and 21 places the length shows
    // that 1000 was lowered to 21.
    EXPECT_EQ(format(kMax, MathUtils::DTOSTR_FIXED, 1000).size(), 309u + 1 + 21);
    // The text is "0.", then 323 zeros, then the 21 digits, since the value begins at the 324th
    // place. A minus sign adds one more character, the longest text tried here.
    EXPECT_EQ(format(kDenormMin, MathUtils::DTOSTR_PRECISION, 1000).size(), 2u + 323 + 21);
    EXPECT_EQ(format(-kDenormMin, MathUtils::DTOSTR_PRECISION, 21).size(), 3u + 323 + 21);
    // A negative count of places acts as 0, so 1.5 rounds to 2. Below it, a precision of 0 acts as
    // 1 digit.
    EXPECT_EQ(format(1.5, MathUtils::DTOSTR_FIXED, -4), "2");
    EXPECT_EQ(format(1.25, MathUtils::DTOSTR_PRECISION, 0), "1");
    // Modes above and below the known ones fall back to the normal form, where the precision of 3
    // has no effect on these values.
    EXPECT_EQ(format(0.1, 7, 3), "0.1");
    EXPECT_EQ(format(2.5, -1, 3), "2.5");
}

TEST(MathUtilsFormat, IntegersInEveryRadix) {
    struct Case {
        int64_t value;
        int32_t radix;
        bool isUnsigned;
        const char* text;
    };
    // The unsigned flag reinterprets the 64 bits, so -1 becomes 2^64 - 1. The magnitude of
    // INT64_MIN is 2^63, which int64_t cannot hold, so the sign has to be handled without a signed
    // negation. In radix 2 that value needs 64 digits and a sign, the longest text of all.
    for (auto [value, radix, isUnsigned, text] :
         {Case{0, 10, false, "0"},
          {-255, 16, false, "-ff"},
          {255, 2, false, "11111111"},
          {35, 36, false, "z"},
          {-1, 10, true, "18446744073709551615"},
          {INT64_MIN, 10, false, "-9223372036854775808"},
          {INT64_MIN, 2, false, "-1000000000000000000000000000000000000000000000000000000000000000"},
          {-1, 2, true, "1111111111111111111111111111111111111111111111111111111111111111"},
          {1295, 36, false, "zz"},
          {-8, 8, false, "-10"}}) {
        NumberChars chars;
        ASSERT_TRUE(MathUtils::integerToRadixString(value, radix, isUnsigned, chars)) << value;
        EXPECT_EQ(chars.view(), text) << value << " radix " << radix;
    }
    NumberChars chars;
    // The accepted radixes run from 2 to 36; the values just outside are refused by the return
    // value.
    EXPECT_FALSE(MathUtils::integerToRadixString(5, 1, false, chars));
    EXPECT_FALSE(MathUtils::integerToRadixString(5, 37, false, chars));

    // Written as a subtraction because 2147483648 does not fit an int. This form works on 32 bits,
    // so -1 taken as unsigned gives 2^32 - 1 below and not 2^64 - 1.
    MathUtils::integerToString(-2147483647 - 1, false, chars);
    EXPECT_EQ(chars.view(), "-2147483648");
    MathUtils::integerToString(-1, true, chars);
    EXPECT_EQ(chars.view(), "4294967295");
}

TEST(MathUtilsFormat, IntegerCharsStayInsideTheBuffer) {
    char buffer[8];
    char* const end = buffer + sizeof buffer;
    int32_t length = 8;
    // The digits are written backwards from end. On entry length is the room available, on return
    // the length of the text. The eight characters fill the buffer exactly and leave no
    // terminator, so the text must be read by pointer and length.
    const char* first = MathUtils::integerToChars(-1234567, end, length, 10, false);
    ASSERT_EQ(first, buffer);
    EXPECT_EQ(std::string_view(first, size_t(length)), "-1234567");

    length = 7;  // the digits fit, the sign does not
    EXPECT_EQ(MathUtils::integerToChars(-1234567, end, length, 10, false), nullptr);
    length = 3;  // the digits do not fit either
    EXPECT_EQ(MathUtils::integerToChars(12345, end, length, 10, false), nullptr);
    length = 8;
    EXPECT_EQ(MathUtils::integerToChars(12, end, length, 0, false), nullptr);
    EXPECT_EQ(MathUtils::integerToChars(12, end, length, 37, false), nullptr);
    // A refused radix leaves length as the caller set it.
    EXPECT_EQ(length, 8);
}

TEST(MathUtilsFormat, DoublesInARadixKeepOnlyTheIntegerPart) {
    struct Case {
        double value;
        int32_t radix;
        const char* text;
    };
    // The fraction is dropped toward zero before the digits are made: 35.9 becomes z, and -0.5
    // becomes 0 without a minus sign. 1152921504606846976 is 2^60, hence a 1 and 60 zeros. NaN and
    // the infinities give their names in place of digits.
    for (auto [value, radix, text] :
         {Case{2.5, 2, "10"},
          {-255, 16, "-ff"},
          {0.5, 2, "0"},
          {-0.5, 36, "0"},
          {0.0, 10, "0"},
          {35.9, 36, "z"},
          {4294967296.0, 16, "100000000"},
          {1152921504606846976.0, 2, "1000000000000000000000000000000000000000000000000000000000000"},
          {kNaN, 16, "NaN"},
          {kInf, 8, "Infinity"},
          {-kInf, 8, "-Infinity"}}) {
        NumberChars chars;
        ASSERT_TRUE(MathUtils::doubleToRadixString(radix, value, chars));
        EXPECT_EQ(chars.view(), text) << describe(value) << " radix " << radix;
    }

    NumberChars chars;
    EXPECT_FALSE(MathUtils::doubleToRadixString(1, 10, chars));
    EXPECT_FALSE(MathUtils::doubleToRadixString(37, 10, chars));

    // The largest double: every binary digit, and only digits of the radix in others.
    ASSERT_TRUE(MathUtils::doubleToRadixString(2, -kMax, chars));
    // The largest double is (2^53 - 1) x 2^971, so its binary text is 53 ones followed by 971
    // zeros.
    EXPECT_EQ(chars.view(), "-" + std::string(53, '1') + std::string(1024 - 53, '0'));
    // For these radixes the digits are checked only for their range. The alphabet is cut to the
    // radix, so a digit value equal to the radix or above it is found.
    for (int32_t radix : {3, 7, 10, 36}) {
        ASSERT_TRUE(MathUtils::doubleToRadixString(radix, kMax, chars));
        EXPECT_EQ(chars.view().find_first_not_of(
                      std::string_view("0123456789abcdefghijklmnopqrstuvwxyz", size_t(radix))),
                  std::string_view::npos);
    }
}

// ---- text to number ---------------------------------------------------------------

TEST(MathUtilsParse, WhiteSpaceIsTheEngineOwnSet) {
    // The set is not Unicode's: the zero-width space U+200B belongs to it, while the no-break
    // space U+00A0 and the byte order mark U+FEFF do not. A library's white space test can
    // therefore not replace skipSpaces.
    const std::u16string spaces = u"\t\n\v\f\r \u2000\u2005\u200A\u200B\u2028\u2029\u205F\u3000";
    for (char16_t space : spaces) {
        const std::u16string text = std::u16string(1, space) + u"7";
        // The result is the index of the first character that is no space, so 1 means skipped and
        // 0 below means left in place.
        EXPECT_EQ(MathUtils::skipSpaces(std::u16string_view(text), 0), 1) << int(space);
    }
    for (char16_t other : {u'\u00A0', u'\u1680', u'\u200C', u'\uFEFF', u'\u0085', u'x', u'\0'}) {
        const std::u16string text = std::u16string(1, other) + u"7";
        EXPECT_EQ(MathUtils::skipSpaces(std::u16string_view(text), 0), 0) << int(other);
    }
    // Starting after the letter, the run of spaces reaches the end, and the result is the length
    // of the text, 5, which is not a valid index.
    EXPECT_EQ(MathUtils::skipSpaces("  a  "sv, 3), 5);
    EXPECT_EQ(MathUtils::skipSpaces("ab"sv, 1), 1);
}

TEST(MathUtilsParse, StringToNumberCases) {
    struct Case {
        // A string_view with its length, because some rows contain a NUL in the middle that a C
        // string would end at.
        std::string_view text;
        double value;
    };
    // A NUL ends the text: after a number it hides whatever follows, but with no number before it
    // the result is NaN. The rows that continue after \0 with a digit are split into two literals,
    // since "\07" would be read as a single octal escape. Empty and blank texts are 0, a leading
    // zero does not mean octal, and an unfinished exponent is NaN. 0e999 must stay 0, although
    // scaling by an overflowed power of ten would make it NaN.
    for (auto [text, value] : {Case{""sv, 0},
                               {"   "sv, 0},
                               {" 12 "sv, 12},
                               {"\t\n12\r"sv, 12},
                               {"0x1A"sv, 26},
                               {"0X1a"sv, 26},
                               {"-0x10"sv, -16},
                               {"1e"sv, kNaN},
                               {"1e-"sv, kNaN},
                               {"1e+"sv, kNaN},
                               {"Infinity"sv, kInf},
                               {"-Infinity"sv, -kInf},
                               {"+Infinity"sv, kInf},
                               {"Infinity x"sv, kInf},
                               {"Infinityx"sv, kNaN},
                               {"infinity"sv, kNaN},
                               {"1.2.3"sv, kNaN},
                               {".5"sv, 0.5},
                               {"5."sv, 5},
                               {"."sv, kNaN},
                               {"-"sv, kNaN},
                               {"-0"sv, -0.0},
                               {"+1.5e3"sv, 1500},
                               {"1E-2"sv, 0.01},
                               {"12abc"sv, kNaN},
                               {"0x"sv, kNaN},
                               {"0xg"sv, kNaN},
                               {"010"sv, 10},
                               {"1e400"sv, kInf},
                               {"-1e400"sv, -kInf},
                               {"1e-400"sv, 0},
                               {"0e999"sv, 0},
                               {"-0e999"sv, -0.0},
                               {"12\0"sv, 12},
                               {"-1.5\0"
                                "7"sv,
                                -1.5},
                               {"12\0x"sv, 12},
                               {"\0"sv, kNaN},
                               {" \0"
                                "1"sv,
                                kNaN},
                               {"1.7976931348623157e308"sv, kMax},
                               {"4.9e-324"sv, kDenormMin},
                               {"12345678901234567890"sv, 12345678901234567890.0},
                               {"9007199254740993"sv, 9007199254740992.0},
                               {"9007199254740995"sv, 9007199254740996.0},
                               {"1e99999999999999"sv, kInf},
                               {"1e-99999999999999"sv, 0},
                               {"1234567890123456e400"sv, kInf},
                               {"0.0000000000000000000001"sv, 1e-22},
                               {"123456789012345.6"sv, 123456789012345.6}}) {
        EXPECT_TRUE(same(toNumber(text), value)) << "[" << text << "] gives " << describe(toNumber(text));
    }
}

TEST(MathUtilsParse, DecimalParsingStrictAndLoose) {
    struct Case {
        std::string_view text;
        bool strict;
        bool ok;
        double value;
    };
    // Loose parsing takes the longest number at the front, so 0x10 gives the 0 before the x. Blank
    // text is 0 when strict and refused when loose. The unfinished exponents differ: 1e and 1e-x
    // give 1, but a text ending right after the minus sign is refused.
    for (auto [text, strict, ok, value] : {Case{"  "sv, true, true, 0},
                                           {"  "sv, false, false, 0},
                                           {"12abc"sv, false, true, 12},
                                           {"12abc"sv, true, false, 0},
                                           {"1e"sv, false, true, 1},
                                           {"1e+"sv, false, true, 1},
                                           {"1e-"sv, false, false, 0},
                                           {"1e-x"sv, false, true, 1},
                                           {"1e5x"sv, false, true, 1e5},
                                           {"- Infinity"sv, true, true, -kInf},
                                           {"Infinity!"sv, false, false, 0},
                                           {"1.2.3"sv, false, true, 1.2},
                                           {"0x10"sv, false, true, 0},
                                           {"0x10"sv, true, false, 0},
                                           {"3.25 "sv, true, true, 3.25},
                                           {"12\0"
                                            "34"sv,
                                            false, true, 12}}) {
        // No row expects -99, so a call that reports success without storing a result is noticed.
        double result = -99;
        EXPECT_EQ(MathUtils::parseDecimal(text, result, strict, true), ok)
            << "[" << text << "] strict " << strict;
        // Refused rows hold a placeholder 0; what the call leaves in result then is not checked.
        if (ok) {
            EXPECT_TRUE(same(result, value)) << "[" << text << "] gives " << describe(result);
        }
    }
}

TEST(MathUtilsParse, OlderContentGathersDigitsPastTheNumber) {
    struct Case {
        std::string_view text;
        double older;
        double newer;
    };
    // The older reading joins the digits across the points and lets the last point count: 1.2.3
    // gives 12.3, and 3.1.41 gives 31.41. The newer one stops at the second point. Once an
    // exponent has been read the two agree, as in the row that gives 125.
    for (auto [text, older, newer] : {Case{"1.2.3"sv, 12.3, 1.2},
                                      {"1.5.25x"sv, 15.25, 1.5},
                                      {"12.5e1.5"sv, 125, 125},
                                      {"7..5"sv, 7.5, 7},
                                      {"3.1.41"sv, 31.41, 3.1}}) {
        double result = 0;
        ASSERT_TRUE(MathUtils::parseDecimal(text, result, false, false)) << text;
        EXPECT_EQ(result, older) << text;
        ASSERT_TRUE(MathUtils::parseDecimal(text, result, false, true)) << text;
        EXPECT_EQ(result, newer) << text;
    }
    // Strict parsing refuses the extra text either way.
    double result = 0;
    EXPECT_FALSE(MathUtils::parseDecimal("1.2.3"sv, result, true, false));
}

TEST(MathUtilsParse, LongDigitRunsStayBoundedAndSensible) {
    // 400 significant fraction digits: the integer of the digits is beyond any double.
    const std::string third = "0." + std::string(400, '3');
    // Compared with a tolerance of a few units in the last place, as are the other long runs that
    // use this macro.
    EXPECT_DOUBLE_EQ(toNumber(third), 1.0 / 3);
    const std::string many = "1." + std::string(5000, '9') + "e-5";
    EXPECT_DOUBLE_EQ(toNumber(many), 2e-5);
    // Digits past what a BigInteger holds, before and after the point.
    EXPECT_EQ(toNumber(std::string(5000, '7')), kInf);
    // Of the 5000 digits, the exponent leaves 10 before the point. Dropped integer digits must
    // still be counted in the scale, or the result would be far too small.
    EXPECT_DOUBLE_EQ(toNumber(std::string(5000, '7') + "e-4990"), 7777777777.7777777);
    EXPECT_EQ(toNumber("0." + std::string(5000, '0') + "1"), 0);
    // The zeros after the point are not significant, and the exponent cancels them:
    // 0.000...123e300 with 300 zeros is 0.123.
    EXPECT_EQ(toNumber("0." + std::string(300, '0') + "123e300"), 0.123);
    // An integer just below the largest double, every digit significant.
    char largest[400];
    // With no places asked for, the largest double prints as its exact 309 digits, which fit the
    // array.
    std::snprintf(largest, sizeof largest, "%.0f", kMax);
    EXPECT_EQ(toNumber(largest), kMax);
    // One more digit makes the number about ten times larger, which is beyond the range.
    EXPECT_EQ(toNumber(std::string(largest) + "9"), kInf);
}

TEST(MathUtilsParse, ManyDigitsScaledFarDownKeepTheirValue) {
    // The digits are a lead ("1" or "25") and a count of zeros, then the text's exponent.
    // Below e-615 with 300 or more digits a power of ten beyond 10^308 scales them; every
    // row gives the decimal value correctly rounded, the short ones as well.
    struct Case {
        const char* lead;
        int32_t zeros;
        int32_t exponent;
        double value;
    };
    for (auto [lead, zeros, exponent, value] : {Case{"1", 308, -615, 1e-307},
                                                {"1", 308, -616, 1e-308},
                                                {"1", 308, -617, 1e-309},
                                                {"1", 308, -618, 1e-310},
                                                {"1", 308, -630, 1e-322},
                                                {"1", 308, -631, 1e-323},
                                                {"1", 308, -640, 0},
                                                {"25", 299, -620, 2.5e-320},
                                                {"25", 299, -600, 2.5e-300},
                                                {"1", 291, -600, 1e-309},
                                                {"1", 291, -615, 0},
                                                {"1", 300, -620, 1e-320},
                                                {"1", 400, -710, 1e-310},
                                                {"1", 400, -9000, 0},
                                                {"7", 15, -330, 7e-315},
                                                {"1", 0, -308, 1e-308},
                                                {"1", 0, -309, 1e-309},
                                                {"49", 0, -325, 4.9e-324},
                                                {"22250738585072014", 0, -324, 2.2250738585072014e-308},
                                                {"123", 0, -325, 1.23e-323}}) {
        // A lead of 1 with 308 zeros and e-618 is 10^308 x 10^-618, that is 1e-310. The factor
        // 10^618 is itself no finite double, so dividing by it in one step would give 0.
        const std::string text = lead + std::string(size_t(zeros), '0') + "e" + std::to_string(exponent);
        EXPECT_TRUE(same(toNumber(text), value))
            << lead << " and " << zeros << " zeros, e" << exponent << " gives " << describe(toNumber(text));
    }
}

TEST(MathUtilsParse, IntegerTextsConvertCorrectlyRounded) {
    // Any run of digits without a point or exponent is gathered exactly.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // From 16 to 308 digits: long enough to need rounding in most cases, and short enough to
        // stay below 10^308 and so finite.
        const int32_t length = 16 + int32_t(random() % 293);
        // The first digit is not 0, so the chosen length is also the number of significant digits.
        std::string text(1, char('1' + random() % 9));
        for (int32_t j = 1; j < length; ++j) text += char('0' + random() % 10);
        EXPECT_EQ(toNumber(text), std::strtod(text.c_str(), nullptr)) << text;
    }
}

TEST(MathUtilsParse, ShortDecimalsWithSmallExponentsRoundOnce) {
    // Up to 15 digits scaled by an exact power of ten: one rounding, so the nearest double.
    std::mt19937_64 random(11);
    for (int i = 0; i < 3000; ++i) {
        const int32_t digits = 1 + int32_t(random() % 15);
        std::string text;
        for (int32_t j = 0; j < digits; ++j) text += char('0' + random() % 10);
        const int32_t point = int32_t(random() % (digits + 1));
        text.insert(size_t(point), ".");
        // From -7 to 7. With at most 15 digits after the point the scale reaches down to 10^-22,
        // and 10^22 is the largest power of ten that a double holds exactly. The digits themselves
        // stay below 10^15, also exact, which leaves a single division to round.
        const int32_t exponent = int32_t(random() % 15) - 7;
        text += "e" + std::to_string(exponent);
        // The digits can all be zeros, so this also produces -0, which is why the comparison goes
        // through same.
        if (random() & 1) text.insert(0, "-");
        EXPECT_TRUE(same(toNumber(text), std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(MathUtilsParse, RadixIntegers) {
    struct Case {
        std::string_view text;
        int32_t radix;
        bool strict;
        double value;
    };
    // Radix 0 means that the text decides: 0x selects 16, anything else is decimal, even 010. A
    // loose read stops at the first digit the radix lacks, so 789 in radix 8 gives 7. Hexadecimal
    // 20000000000001 is 2^53 + 1, a tie that goes down to the even 2^53; the same digits followed
    // by a distant 1 lie above the tie and go up. Leading zeros must not count toward the 53 bits.
    for (auto [text, radix, strict, value] :
         {Case{"ff"sv, 16, true, 255},
          {"0xff"sv, 16, true, 255},
          {"0xff"sv, 0, true, 255},
          {"0xff"sv, 10, false, 0},
          {"  -zz  "sv, 36, true, -1295},
          {"Zz"sv, 36, true, 1295},
          {"010"sv, 0, true, 10},
          {"777"sv, 8, true, 511},
          {"789"sv, 8, false, 7},
          {"789"sv, 8, true, kNaN},
          {"12"sv, 1, false, kNaN},
          {"12"sv, 37, false, kNaN},
          {""sv, 10, false, kNaN},
          {"   "sv, 10, false, kNaN},
          {"-"sv, 10, false, kNaN},
          {"0x"sv, 0, false, kNaN},
          {"x1"sv, 10, false, kNaN},
          {"-0"sv, 10, true, -0.0},
          {"+42"sv, 0, true, 42},
          {"1 2"sv, 10, false, 1},
          {"1 2"sv, 10, true, kNaN},
          // Past 2^53 a power-of-two radix rounds to nearest, ties to even.
          {"20000000000001"sv, 16, true, 9007199254740992.0},
          {"20000000000003"sv, 16, true, 9007199254740996.0},
          {"20000000000001000000001"sv, 16, true, 0x20000000000002000000000p0},
          {"0000020000000000001"sv, 16, true, 9007199254740992.0},
          {"100000000000000000000000000000000000000000000000000001"sv, 2, true, 9007199254740992.0},
          {"100000000000000000000000000000000000000000000000000011"sv, 2, true, 9007199254740996.0}}) {
        EXPECT_TRUE(same(MathUtils::parseRadixInteger(text, radix, strict), value))
            << "[" << text << "] radix " << radix << " gives "
            << describe(MathUtils::parseRadixInteger(text, radix, strict));
    }
}

TEST(MathUtilsParse, PowerOfTwoRadixDigitsRoundLikeTheLibrary) {
    // The library's reading of a hexadecimal float is correctly rounded; the same bits in
    // radix 2, 4, 8, 16 or 32 must give the same double.
    std::mt19937_64 random(3);
    for (int i = 0; i < 1500; ++i) {
        // Between 54 and 253 bits, so there is at least one bit more than a double holds, while
        // the value stays far below overflow.
        const int32_t bits = 54 + int32_t(random() % 200);
        std::string binary(1, '1');
        for (int32_t j = 1; j < bits; ++j) binary += (random() % 4 == 0) ? '1' : '0';
        // Clearing what follows the first 54 bits leaves one bit to round away. If that bit is 1,
        // the value is an exact tie and the even rule decides.
        if (random() & 1) binary.replace(54, std::string::npos, binary.size() - 54, '0');  // exact ties too

        std::string hex;
        // The text must divide into groups of four bits. Zeros are added on the left, where they
        // do not change the value; on the right they would multiply it.
        const size_t padded = (binary.size() + 3) / 4 * 4;
        const std::string aligned = std::string(padded - binary.size(), '0') + binary;
        for (size_t j = 0; j < aligned.size(); j += 4)
            hex += "0123456789abcdef"[std::stoi(aligned.substr(j, 4), nullptr, 2)];
        const double expected = std::strtod(("0x" + hex + "p0").c_str(), nullptr);

        for (int32_t radix : {2, 4, 8, 16, 32}) {
            const int32_t bitsPerDigit = std::countr_zero(uint32_t(radix));
            // The width is rounded up again for each radix, since a digit of radix 8 takes 3 bits
            // and one of radix 32 takes 5. The same value therefore arrives with different numbers
            // of leading zeros.
            const size_t width = (binary.size() + bitsPerDigit - 1) / bitsPerDigit * bitsPerDigit;
            const std::string grouped = std::string(width - binary.size(), '0') + binary;
            std::string text;
            for (size_t j = 0; j < grouped.size(); j += bitsPerDigit)
                text += "0123456789abcdefghijklmnopqrstuv"[std::stoi(grouped.substr(j, bitsPerDigit), nullptr,
                                                                     2)];
            EXPECT_EQ(MathUtils::parseRadixInteger(std::string_view(text), radix, true), expected)
                << text << " radix " << radix;
        }
    }
}

// ---- numeric helpers --------------------------------------------------------------

TEST(MathUtilsNumbers, PowerFunctionCases) {
    struct Case {
        double x;
        double y;
        double result;
    };
    // Several results differ from the C library's: 1 to an infinite power is NaN, NaN to the power
    // of infinity is infinity, and minus infinity to the power -2 is -0 although the exponent is
    // even. Whether an exponent is odd must be seen beyond 32 bits too: 2147483649 is 2^31 + 1 and
    // keeps the minus sign, 4294967296 is even and loses it. A negative base with a fractional
    // exponent is NaN, even for a cube root.
    for (auto [x, y, result] : {Case{kNaN, 0, 1},
                                {kNaN, -0.0, 1},
                                {1, kNaN, kNaN},
                                {1, kInf, kNaN},
                                {-1, -kInf, kNaN},
                                {kNaN, kInf, kInf},
                                {kNaN, -kInf, 0},
                                {0.5, kInf, 0},
                                {0.5, -kInf, kInf},
                                {2, kInf, kInf},
                                {-2, -kInf, 0},
                                {-8, 1.0 / 3, kNaN},
                                {2, -1074, kDenormMin},
                                {0.5, -2147483648.0, kInf},
                                {2, 10, 1024},
                                {-2, 3, -8},
                                {-2, -2, 0.25},
                                {kInf, -2, 0},
                                {-kInf, -3, -0.0},
                                {-kInf, -2, -0.0},
                                {kInf, 3, kInf},
                                {-kInf, 3, -kInf},
                                {-kInf, 2, kInf},
                                {-kInf, 0.5, kInf},
                                {-kInf, -0.5, 0},
                                {kInf, 0.5, kInf},
                                {-kInf, 1.5, kInf},
                                {-kInf, 2147483649.0, -kInf},
                                {-kInf, 4294967296.0, kInf},
                                {-2, 2147483649.0, -kInf},
                                {-2, 0.5, kNaN},
                                {0.0, -0.5, kInf},
                                {-0.0, 0.5, 0},
                                {0, 2, 0},
                                {0, -2, kInf},
                                {4, 0.5, 2},
                                {kNaN, 2, kNaN},
                                {kNaN, 2.5, kNaN},
                                {1.5, -2147483648.0, 0},
                                {-0.5, -2147483647.0, -kInf}}) {
        EXPECT_TRUE(same(MathUtils::pow(x, y), result))
            << "pow(" << describe(x) << ", " << describe(y) << ") gives " << describe(MathUtils::pow(x, y));
    }
}

TEST(MathUtilsNumbers, ToIntegerTruncatesTowardZero) {
    struct Case {
        double value;
        double result;
    };
    // Results that vanish keep their sign, so -0.5 becomes -0. The values above 2^32 show that
    // truncation does not pass through a 32-bit integer, and 1e300 is already whole and stays as
    // it is.
    for (auto [value, result] : {Case{kNaN, 0},
                                 {-0.0, -0.0},
                                 {0.0, 0},
                                 {kInf, kInf},
                                 {-kInf, -kInf},
                                 {2.9, 2},
                                 {-2.9, -2},
                                 {-0.5, -0.0},
                                 {1e300, 1e300},
                                 {-2147483648.0, -2147483648.0},
                                 {4294967296.5, 4294967296.0},
                                 {123456789012.75, 123456789012.0}}) {
        EXPECT_TRUE(same(MathUtils::toInteger(value), result)) << describe(value);
    }
}

TEST(MathUtilsNumbers, ClassificationReadsBitPatterns) {
    // The two zeros compare equal, so only the sign bit can tell them apart.
    EXPECT_TRUE(MathUtils::isNegZero(-0.0));
    EXPECT_FALSE(MathUtils::isNegZero(0.0));
    EXPECT_FALSE(MathUtils::isNegZero(-kDenormMin));
    // This pattern is one above that of minus infinity, FFF0000000000000: a NaN with the smallest
    // possible fraction and the sign bit set.
    EXPECT_TRUE(MathUtils::isNaN(std::bit_cast<double>(uint64_t(0xFFF0000000000001))));
    EXPECT_FALSE(MathUtils::isNaN(-kInf));
    // The result carries the sign of the infinity, -1 or 1, and is 0 for finite values, so it can
    // serve as a condition as well.
    EXPECT_EQ(MathUtils::isInfinite(-kInf), -1);
    EXPECT_EQ(MathUtils::isInfinite(kInf), 1);
    EXPECT_EQ(MathUtils::isInfinite(kMax), 0);
    // The smallest result is 2, even for 0. A power of two is returned unchanged and not doubled.
    EXPECT_EQ(MathUtils::nextPowerOfTwo(0), 2u);
    EXPECT_EQ(MathUtils::nextPowerOfTwo(3), 4u);
    EXPECT_EQ(MathUtils::nextPowerOfTwo(1024), 1024u);
}

// ---- against the reference library ------------------------------------------------

using double_conversion::DoubleToStringConverter;
using double_conversion::StringBuilder;

// The library keeps this converter as a static object, so the reference stays valid after the
// call.
const DoubleToStringConverter& reference() {
    return DoubleToStringConverter::EcmaScriptConverter();
}

std::string referenceShortest(double value) {
    char text[128];
    StringBuilder builder(text, sizeof text);
    reference().ToShortest(value, &builder);
    // Finalize terminates the text and returns a pointer into the local array; the conversion to a
    // string copies it in time.
    return builder.Finalize();
}

// The library's success flag is ignored here. The caller stays below 2^53 and asks for at most 20
// places, which is within the range that ToFixed accepts.
std::string referenceFixed(double value, int32_t digits) {
    char text[512];
    StringBuilder builder(text, sizeof text);
    reference().ToFixed(value, digits, &builder);
    return builder.Finalize();
}

// The precisions passed here run from 1 to 21, all accepted by the library, so again the success
// flag is not looked at.
std::string referencePrecision(double value, int32_t precision) {
    char text[512];
    StringBuilder builder(text, sizeof text);
    reference().ToPrecision(value, precision, &builder);
    return builder.Finalize();
}

// The shortest digits of |value| and its decimal point: |value| = 0.digits x 10^point.
std::string referenceShortestDigits(double value, int32_t& point) {
    char digits[32];
    bool sign = false;
    int length = 0;
    int decimalPoint = 0;
    // The shortest mode ignores the requested count of digits. 123.456 gives the digits 123456 and
    // the point 3; the sign comes back separately and is dropped.
    DoubleToStringConverter::DoubleToAscii(value, DoubleToStringConverter::SHORTEST, 0, digits, sizeof digits,
                                           &sign, &length, &decimalPoint);
    point = decimalPoint;
    return std::string(digits, size_t(length));
}

// The place of the decimal point after rounding to the given precision. For 99.96 and 3 digits it
// is 3, because the value rounds to 100, while before rounding it is 2.
int32_t roundedPoint(double value, int32_t precision) {
    char digits[64];
    bool sign = false;
    int length = 0;
    int decimalPoint = 0;
    DoubleToStringConverter::DoubleToAscii(value, DoubleToStringConverter::PRECISION, precision, digits,
                                           sizeof digits, &sign, &length, &decimalPoint);
    return decimalPoint;
}

// The first `count` exact decimal digits of |value| (the C library prints exactly) and
// its decimal point.
std::string exactDigits(double value, int32_t count, int32_t& point) {
    // Gives one digit, a point, 60 more digits and the exponent. The text is rounded at its last
    // digit, and callers ask for no more than 60 of the 61.
    char text[128];
    std::snprintf(text, sizeof text, "%.60e", std::fabs(value));
    const std::string all = std::string(1, text[0]) + std::string(text + 2, 60);
    // The exponent belongs to the form d.ddd, the point to the form 0.dddd, hence the added 1:
    // 123.456 prints with e+02 and has the point 3.
    point = std::atoi(std::strchr(text, 'e') + 1) + 1;
    return all.substr(0, size_t(count));
}

// Lays out digits as the engine does: 123 with exponent -4 becomes 1.23e-4. There must be at least
// one digit, and the exponent is the point less one. An exponent of 0 is omitted, and to_string
// supplies the minus sign of a negative one.
std::string exponentialText(bool negative, std::string digits, int32_t exponent, bool cutTrailingZeros) {
    if (cutTrailingZeros) {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    std::string text = negative ? "-" : "";
    text += digits[0];
    if (digits.size() > 1) text += "." + digits.substr(1);
    if (exponent != 0) text += std::string("e") + (exponent > 0 ? "+" : "") + std::to_string(exponent);
    return text;
}

// Values of every kind: any bit pattern, the fixed range, short decimals (where exact
// ties live), integers, and the neighbours of powers of two and ten.
std::vector<double> differentialValues() {
    // The seed is set anew on each call, so every differential test sees the same list.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    auto signed_ = [&](double value) { return (random() & 1) ? -value : value; };
    for (int i = 0; i < 1000; ++i) {
        // Random bits spread the values evenly over all exponents, very small and very large ones
        // included. The few patterns that are infinities or NaN are left out.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
    }
    for (int i = 0; i < 1000; ++i) {
        // The 53 random bits make a fraction from 0 up to but not including 1, so the mantissa
        // lies between 1 and 10. With scales from 10^-8 to 10^21 the values fall on both sides of
        // the switches at 1e-6 and 1e21.
        const double mantissa = 1 + std::ldexp(double(random() >> 11), -53) * 9;
        values.push_back(signed_(mantissa * std::pow(10.0, double(int32_t(random() % 30) - 8))));
    }
    for (int i = 0; i < 1000; ++i) {
        // Quotients such as 25 / 100 are exact in binary and lie half way between two texts of one
        // place. The numerator can be 0, so the list also contains zeros, which some tests step
        // over.
        const double digits = double(random() % 1000000);
        values.push_back(signed_(digits / std::pow(10.0, double(random() % 9))));
    }
    // The arithmetic shift by 0 to 59 bits keeps the sign and gives integers of many sizes, from a
    // few bits to 64.
    for (int i = 0; i < 300; ++i) values.push_back(double(int64_t(random()) >> (random() % 60)));
    for (int exponent = -1074; exponent <= 1023; exponent += 7) {
        const double power = std::ldexp(1.0, exponent);
        values.push_back(power);
        // Just below a power of two the doubles lie half as far apart as just above it, so the
        // shortest text must respect an uneven interval there. For the smallest exponent this
        // neighbour is 0.
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(std::nextafter(power, kInf));
    }
    for (int exponent = -323; exponent <= 308; exponent += 3) {
        const double power = std::pow(10.0, exponent);
        values.push_back(power);
        values.push_back(std::nextafter(power, kInf));
    }
    return values;
}

TEST(MathUtilsDifferential, NormalFormAgreesWithTheShortestText) {
    for (double value : differentialValues()) {
        // Zero has no leading digit to place a point by; the tables cover its text.
        if (value == 0) continue;
        int32_t point = 0;
        const std::string shortest = referenceShortestDigits(value, point);
        // Half-way between two shortest texts this rounds up where the reference takes
        // the even one.
        int32_t exactPoint = 0;
        std::string exact = exactDigits(value, 60, exactPoint);
        exact.erase(exact.find_last_not_of('0') + 1);
        // The exact value has one digit more than the shortest text and that digit is 5, so two
        // shortest texts are equally near. 869702026685743.25 has 17 exact digits and a shortest
        // text of 16, and is stepped over.
        if (exact.size() == shortest.size() + 1 && exact.back() == '5') continue;
        std::string expected;
        // These bounds are the fixed range: 0.000001 is 0.1 x 10^-5 and has the point -5, while
        // 1e21 has the point 22 and goes to the exponential form.
        if (point >= -5 && point <= 21) {
            expected = referenceShortest(value);
        } else if (shortest.size() <= 15 && std::fabs(value) >= 2.2250738585072014e-308) {
            // Short digits of a normal double appear unchanged. For 1.5e-10 the digits are 15 and
            // the point is -9, so the exponent shown is -10.
            expected = exponentialText(value < 0, shortest, point - 1, false);
        } else {
            // At most 15 digits, cut; below the normal range the neighbours are taken as if
            // the double had all 53 bits, so its digits are cut as well.
            expected = exponentialText(value < 0, exact.substr(0, 15), exactPoint - 1, true);
        }
        EXPECT_EQ(normal(value), expected) << describe(value);
    }
}

TEST(MathUtilsDifferential, FixedFormIsCorrectlyRounded) {
    // Below 2^53, where the exact digits reach the places asked for; above it they end
    // within the gap to the neighbours and '0's fill the rest (see the fixed-form table).
    std::mt19937 random(5);
    for (double value : differentialValues()) {
        if (std::fabs(value) >= 9007199254740992.0) continue;
        // One count from the whole range of 0 to 20 and one from 0 to 3, since the ties among the
        // short decimals occur at few places.
        for (int32_t digits : {int32_t(random() % 21), int32_t(random() % 4)}) {
            EXPECT_EQ(format(value, MathUtils::DTOSTR_FIXED, digits), referenceFixed(value, digits))
                << describe(value) << " digits " << digits;
        }
    }
}

TEST(MathUtilsDifferential, PrecisionFormIsCorrectlyRounded) {
    // Where the layouts agree: not below 1e-6, where this form stays fixed, and no carry
    // out of the first digit, which keeps an extra place here.
    std::mt19937 random(9);
    for (double value : differentialValues()) {
        if (value == 0) continue;
        for (int32_t precision : {1 + int32_t(random() % 21), 1 + int32_t(random() % 4)}) {
            int32_t point = 0;
            exactDigits(value, 1, point);
            // Comparing the point before and after rounding detects the carry. 99.96 with 3 digits
            // prints as 100.0 here and as 100 in the library, so such a pair cannot be compared.
            if (point < -5 || roundedPoint(value, precision) != point) continue;
            EXPECT_EQ(format(value, MathUtils::DTOSTR_PRECISION, precision),
                      referencePrecision(value, precision))
                << describe(value) << " precision " << precision;
        }
    }
}

TEST(MathUtilsDifferential, ExponentialFormCutsTheExactDigits) {
    // The digits are the value's exact ones, cut, as long as the shortest text is longer
    // than the places asked for.
    std::mt19937 random(13);
    for (double value : differentialValues()) {
        if (value == 0) continue;
        const int32_t precision = int32_t(random() % 21);
        int32_t point = 0;
        // One digit stands before the point, so the text shows precision + 1 digits. The point set
        // by this call is replaced on the next line, which takes digits and exponent from the same
        // exact expansion.
        if (int32_t(referenceShortestDigits(value, point).size()) <= precision + 1) continue;
        const std::string digits = exactDigits(value, precision + 1, point);
        EXPECT_EQ(format(value, MathUtils::DTOSTR_EXPONENTIAL, precision),
                  exponentialText(value < 0, digits, point - 1, false))
            << describe(value) << " precision " << precision;
    }
}

// Every decimal text reads as the double nearest its exact value, ties to even, however
// many digits it has: the hard cases lie at or within a few parts in 10^17 of a point half
// way between two doubles, where rounding the digits' integer first and then scaling it
// lands a unit in the last place off.
TEST(MathUtilsParse, DecimalTextsAreCorrectlyRounded) {
    struct Case {
        std::string text;
        // Most expected values are hexadecimal literals, which name the bits directly and do not
        // depend on another decimal conversion.
        double value;
    };
    const std::string zeros(800, '0');
    // 9007199254740993 is 2^53 + 1, half way between two doubles, and goes to the even 2^53. With
    // 800 zeros and a 1 after the point it lies just above the tie and must go up, so a nonzero
    // digit that is discarded still has to be remembered. The same holds at the ends of the range:
    // 2.4703282292062327e-324 is just under half the smallest double and gives 0, the next digit
    // up gives that double, and 1.7976931348623159e308 passes the last rounding point and becomes
    // infinite.
    const Case cases[] = {
        {"9007199254740993", 0x1p+53},  // a tie, to even
        {"9007199254740995", 0x1.0000000000002p+53},
        {"-9007199254740993", -0x1p+53},
        {"9007199254740992.5", 0x1p+53},
        {"9007199254740993." + zeros + "1", 0x1.0000000000001p+53},  // past the digits kept
        {"12345678901234567", 0x1.5ee2a2eb5a5c4p+53},
        {"9999999999999999999", 0x1.158e460913d00p+63},
        {"0.30000000000000004", 0x1.3333333333334p-2},
        {"123.45678901234567", 0x1.edd3c07fb4c98p+6},
        {"0.0012345678901234567", 0x1.43a272d9e0e51p-10},
        {"1844674407370955.1615", 0x1.a36e2eb1c432dp+50},
        {"7.2057594037927933", 0x1.cd2b297d889bcp+2},
        {"0.99999999999999994", 0x1.fffffffffffffp-1},
        {"0.99999999999999995", 1.0},
        {"1.0000000000000001", 1.0},
        {"4.4501477170144023", 0x1.1ccf385ebc89fp+2},
        {"0.1000000000000000055511151231257827", 0x1.999999999999ap-4},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // a tie, to even
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p+0},
        {"1.00000000000000011102230246251565404236316680908203124", 1.0},
        {"1e23", 0x1.52d02c7e14af6p+76},
        {"8.98846567431157953864652595394512366e307", 0x1p+1023},
        {"1.7976931348623158e308", kMax},
        {"1.7976931348623159e308", kInf},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"4.9406564584124654e-324", kDenormMin},
        {"2.4703282292062327e-324", 0},
        {"2.4703282292062328e-324", kDenormMin},
        {"3.0e-324", kDenormMin},
        {"1.5e-323", 0x0.0000000000003p-1022},
        {"123456789012345678901234567890e-330", 0x1.52a64e34ba0d3p-1000},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same(toNumber(c.text), c.value))
            << c.text.substr(0, 60) << " gives " << describe(toNumber(c.text));
    }

    // 17 significant digits at any scale, 16 to 21 digits with up to 22 after the point.
    std::mt19937_64 random(20261219);
    // The first digit is from 1 to 9, so the count given is the number of significant digits.
    auto digitsOf = [&](int count) {
        std::string digits = std::to_string(1 + random() % 9);
        while (int(digits.size()) < count) digits += char('0' + random() % 10);
        return digits;
    };
    for (int i = 0; i < 100000; ++i) {
        const std::string digits = digitsOf(17);
        // Exponents from -330 to 319 reach past both ends of the range, so results of 0, of
        // infinity and below the normal range are compared as well.
        const std::string text =
            digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(int(random() % 650) - 330);
        // An assertion that stops the test, so one broken rule does not print a message for
        // thousands of texts.
        ASSERT_TRUE(same(toNumber(text), std::strtod(text.c_str(), nullptr)))
            << text << " gives " << describe(toNumber(text));
    }
    for (int i = 0; i < 300000; ++i) {
        const int digitCount = 16 + int(random() % 6);
        std::string text = digitsOf(digitCount);
        const int fraction = int(random() % 23);
        if (fraction > 0) {
            // Zeros in front make sure that a digit precedes the point. With 16 digits and 22
            // places, 7 zeros are added and the text becomes 0.000000 followed by the digits.
            if (fraction >= digitCount) text = std::string(size_t(fraction - digitCount + 1), '0') + text;
            text.insert(text.size() - size_t(fraction), ".");
        }
        ASSERT_TRUE(same(toNumber(text), std::strtod(text.c_str(), nullptr)))
            << text << " gives " << describe(toNumber(text));
    }
}

TEST(MathUtilsDifferential, NormalTextReadsBack) {
    // Every text of at most 15 digits reads back exactly when its scale needs only one
    // rounding; fixed texts of the 32-bit range and the integers always do.
    for (double value : differentialValues()) {
        const std::string text = normal(value);
        const double back = MathUtils::stringToNumber(std::string_view(text));
        // Texts below the normal range are cut and need not read back. Zero is let in by the
        // second condition.
        if (std::fabs(value) >= 2.2250738585072014e-308 || value == 0) {
            int32_t point = 0;
            const std::string shortest = referenceShortestDigits(value, point);
            // The power of ten by which the digits, read as an integer, are scaled: 1.5e-10 is 15
            // x 10^-11. Up to 22 either way that power is an exact double, so reading back rounds
            // once.
            const int32_t scale = point - int32_t(shortest.size());
            if (shortest.size() <= 15 && scale >= -22 && scale <= 22) {
                // The normal form prints -0 as 0, so the sign of a zero cannot come back and +0 is
                // expected for both.
                EXPECT_TRUE(same(back, value == 0 ? 0 : value)) << text;
            }
        }
    }
}

}  // namespace
}  // namespace Quenvar
