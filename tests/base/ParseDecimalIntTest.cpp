#include "base/text/ParseDecimalInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace Zunder {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct Case {
    const char* text;
    int32_t value;
};

// Both widths share one table; the UTF-16 text is the same ASCII widened.
const Case kCases[] = {
    {"0", 0},
    {"42", 42},
    {"-42", -42},
    {"007", 7},
    {"12abc", 12},
    {"-3.9", -3},
    {"", 0},
    {"-", 0},
    {"abc", 0},
    {"-x1", 0},
    {"+5", 0},
    {" 5", 0},
    {"--5", 0},
    // The 32-bit ends exactly, then saturation instead of wrapping.
    {"2147483647", kMax},
    {"-2147483648", kMin},
    {"2147483648", kMax},
    {"-2147483649", kMin},
    {"4294967297", kMax},
    {"-4294967296", kMin},
    {"99999999999999999999999999", kMax},
    {"-99999999999999999999999999", kMin},
    {"00000000000000000000000000012", 12},
};

TEST(ParseDecimalInt, ReadsASignAndLeadingDigits) {
    for (const Case& c : kCases) EXPECT_EQ(parseDecimalInt(c.text), c.value) << c.text;
    EXPECT_EQ(parseDecimalInt(nullptr), 0);
}

TEST(ParseDecimalInt, SixteenBitTextReadsTheSame) {
    for (const Case& c : kCases) {
        const std::string narrow = c.text;
        const std::u16string wide(narrow.begin(), narrow.end());
        EXPECT_EQ(parseDecimalInt16(wide.c_str()), c.value) << c.text;
    }
    EXPECT_EQ(parseDecimalInt16(nullptr), 0);
    // A unit whose low byte is a digit is not a digit.
    EXPECT_EQ(parseDecimalInt16(u"1\u0132"), 1);
    EXPECT_EQ(parseDecimalInt16(u"\uFF11"), 0);
}

}  // namespace
}  // namespace Zunder
