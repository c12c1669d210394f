#include <gtest/gtest.h>

#include <cmath>

#include "avm1/core/NumberCoercion.h"

namespace avm1 {
namespace {

constexpr double kNaN = NAN;

TEST(NumberCoercion, TextReadsAsHexadecimalOrOctalOnlyFromSwf6AndOnlyWithoutASign) {
    struct Case {
        const char* text;
        bool belowSwf6;
        double failure;
        double number;
    };
    for (auto [text, belowSwf6, failure, number] :
         {Case{"0x1F", false, kNaN, 31},
          {"0X1f", false, kNaN, 31},
          {"-0x1F", false, kNaN, kNaN},
          {"+0x1F", false, kNaN, kNaN},
          {"017", false, kNaN, 15},
          {"-017", false, kNaN, -15},
          {"019", false, kNaN, 19},
          {"0", false, kNaN, 0},
          {"0x", false, kNaN, kNaN},
          {"0x1F", true, kNaN, kNaN},
          {"017", true, kNaN, 17},
          // The failure value picks the rule: NaN wants the whole text, 0 a leading number.
          {"12abc", false, kNaN, kNaN},
          {"12abc", false, 0, 12},
          {"abc", false, kNaN, kNaN},
          {"abc", false, 0, 0},
          {" 2.5e1", false, kNaN, 25}}) {
        const double converted = textToNumber(text, belowSwf6, failure);
        if (std::isnan(number)) {
            EXPECT_TRUE(std::isnan(converted)) << text << " " << belowSwf6;
        } else {
            EXPECT_EQ(converted, number) << text << " " << belowSwf6;
        }
    }
}

TEST(NumberCoercion, Uint32WrapsTruncatedValuesAndZeroesWhatIsNoNumber) {
    struct Case {
        double value;
        uint32_t result;
    };
    for (auto [value, result] : {Case{-1, 4294967295u},
                                 {4294967296.5, 0},
                                 {kNaN, 0},
                                 {INFINITY, 0},
                                 {-INFINITY, 0},
                                 {3.9, 3},
                                 {-3.9, 4294967293u},
                                 {4294967295, 4294967295u},
                                 {-4294967297.0, 4294967295u}})
        EXPECT_EQ(toUint32(value), result) << value;
}

TEST(NumberCoercion, PrefixTestsAllowOneSignBeforeThem) {
    EXPECT_TRUE(hasHexPrefix("-0x"));
    EXPECT_FALSE(hasHexPrefix("--0x1"));
    EXPECT_FALSE(hasHexPrefix(" 0x1"));
    EXPECT_TRUE(isOctalText("0"));
    EXPECT_TRUE(isOctalText("+0777"));
    EXPECT_FALSE(isOctalText("0778"));
    EXPECT_FALSE(isOctalText("77"));
}

TEST(NumberCoercion, RadixNumbersAccumulateInDoublesUntilTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        int radix;
        double number;
    };
    for (auto [text, radix, number] : {Case{" -ff", 16, -255},
                                       {"101z", 2, 5},
                                       {"zz", 36, 1295},
                                       {"ffffffffff", 16, 1099511627775.0},
                                       {"9", 8, kNaN},
                                       {"1", 37, kNaN},
                                       {"", 10, kNaN}}) {
        const double parsed = parseNumberRadix(text, radix);
        if (std::isnan(number)) {
            EXPECT_TRUE(std::isnan(parsed)) << text;
        } else {
            EXPECT_EQ(parsed, number) << text;
        }
    }
}

}  // namespace
}  // namespace avm1
