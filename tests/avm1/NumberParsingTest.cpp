#include <gtest/gtest.h>

#include "avm1/core/NumberParsing.h"

namespace avm1 {
namespace {

TEST(NumberParsing, IntegersAreWrittenInEveryRadixFromTwoToThirtySix) {
    struct Case {
        int64_t value;
        int radix;
        const char* text;
    };
    for (auto [value, radix, text] : {Case{255, 16, "ff"},
                                      {-10, 2, "-1010"},
                                      {0, 7, "0"},
                                      {35, 36, "z"},
                                      {INT64_MIN, 10, "-9223372036854775808"},
                                      {100, 37, nullptr},
                                      {1, 1, nullptr}}) {
        const std::optional<std::string> written = intToStringRadix(value, radix);
        EXPECT_EQ(written.has_value(), text != nullptr) << value << " in " << radix;
        if (text && written) {
            EXPECT_EQ(*written, text);
        }
    }
}

TEST(NumberParsing, IntegerTextStopsAtTheFirstCharacterThatIsNoDigitOfTheRadix) {
    struct Case {
        const char* text;
        int radix;
        bool strict;
        bool parses;
        int32_t value;
    };
    for (auto [text, radix, strict, parses, value] : {Case{" -12ab", 10, false, true, -12},
                                                      {" -12ab", 10, true, false, 0},
                                                      {"-", 10, false, false, 0},
                                                      {"zz", 36, true, true, 1295},
                                                      {"ZZ", 36, true, true, 1295},
                                                      {"ff", 16, true, true, 255},
                                                      {"\t\r\n+7", 10, true, true, 7},
                                                      {"x1", 10, false, false, 0},
                                                      {"", 10, false, false, 0},
                                                      {"4294967297", 10, true, true, 1},
                                                      {"12", 37, false, false, 0}}) {
        int32_t out = -999;
        EXPECT_EQ(parseIntRadix(text, out, radix, strict), parses) << text;
        EXPECT_EQ(out, parses ? value : -999) << text;

        std::u16string wide(text, text + std::char_traits<char>::length(text));
        int32_t wideOut = -999;
        EXPECT_EQ(parseIntRadix16(wide.c_str(), wideOut, radix, strict), parses) << text;
        EXPECT_EQ(wideOut, out) << text;
    }
}

TEST(NumberParsing, DecimalTextNeedsADigitAndStrictTextNothingAfterIt) {
    struct Case {
        const char* text;
        bool strict;
        bool parses;
        double value;
    };
    for (auto [text, strict, parses, value] : {Case{"12.5", true, true, 12.5},
                                               {"  -0.25", true, true, -0.25},
                                               {"12.5  ", true, false, 0},
                                               {"12.5  ", false, true, 12.5},
                                               {"1.5e-7", true, true, 1.5e-7},
                                               {"2E+3", true, true, 2000},
                                               {"1e", true, true, 1},
                                               {".5", true, true, 0.5},
                                               {"7.", true, true, 7},
                                               {".", false, false, 0},
                                               {"e5", false, false, 0},
                                               {"abc", false, false, 0},
                                               {"1e999", true, true, HUGE_VAL}}) {
        double out = -999;
        EXPECT_EQ(parseNumberText(text, out, strict), parses) << text;
        if (parses) {
            EXPECT_DOUBLE_EQ(out, value) << text;
        }
    }
}

}  // namespace
}  // namespace avm1
