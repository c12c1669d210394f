#include "vm/conversion/DigitGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace Quenvar {
namespace {

// Every digit the generator gives, and its exponent.
std::string allDigits(double value, bool exact, int32_t requiredDigits, int32_t& base10Exp) {
    const std::unique_ptr<DigitGenerator> generator(new DigitGenerator(value, exact, requiredDigits));
    base10Exp = generator->base10Exp;
    std::string digits;
    for (int32_t digit; (digit = generator->nextDigit()) >= 0;) {
        EXPECT_LE(digit, 9);
        digits += char('0' + digit);
    }
    EXPECT_TRUE(generator->finished);
    EXPECT_EQ(generator->nextDigit(), -1);
    return digits;
}

// The exact decimal expansion of a double (the C library prints it exactly), with its
// point: value = 0.digits x 10^point.
std::string exactExpansion(double value, int32_t& point) {
    char text[1200];
    std::snprintf(text, sizeof text, "%.1100e", value);
    std::string digits = std::string(1, text[0]) + std::string(text + 2, std::strchr(text, 'e'));
    digits.erase(digits.find_last_not_of('0') + 1);
    point = std::atoi(std::strchr(text, 'e') + 1) + 1;
    return digits;
}

TEST(DigitGenerator, ShortestDigitsAndExponent) {
    struct Case {
        double value;
        const char* digits;
        int32_t base10Exp;
    };
    for (auto [value, digits, base10Exp] : {Case{0.1, "1", 0},
                                            {0.3, "3", 0},
                                            {100, "1", 3},
                                            {123.456, "123456", 3},
                                            {1e21, "1", 22},
                                            {1e22, "1", 23},
                                            {9.999999999999999e22, "1", 24},
                                            {1e-5, "1", -4},
                                            {4503599627370496.0, "4503599627370496", 16},
                                            {5e-324, "49406564584124654", -323},
                                            {std::numeric_limits<double>::max(), "17976931348623157", 309},
                                            {2.2250738585072014e-308, "22250738585072014", -307},
                                            {0.0, "0", 0}}) {
        int32_t exponent = 0;
        EXPECT_EQ(allDigits(value, false, 0, exponent), digits) << value;
        EXPECT_EQ(exponent, base10Exp) << value;
    }
}

TEST(DigitGenerator, ExactDigitsRunPastTheShortestForm) {
    // 0.3 is stored as 0.2999999999999999888977...: the exact conversion shows it, up to
    // a last digit within a thousandth of the gap to the neighbours.
    int32_t exponent = 0;
    const std::string digits = allDigits(0.3, true, 3, exponent);
    EXPECT_EQ(exponent, 0);
    EXPECT_EQ(digits, "2999999999999999889");
    // Decimals that end are given whole, then the generator stops.
    EXPECT_EQ(allDigits(1.25, true, 20, exponent), "125");
    EXPECT_EQ(allDigits(0.0, true, 5, exponent), "0");
}

TEST(DigitGenerator, ExactDigitsAreTheValueDigitsUpToTheLast) {
    std::mt19937_64 random(17);
    for (int i = 0; i < 1500; ++i) {
        double value = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFu);
        if (!std::isfinite(value)) continue;
        const int32_t required = int32_t(random() % 22);
        int32_t exponent = 0;
        const std::string digits = allDigits(value, true, required, exponent);
        int32_t point = 0;
        const std::string exact = exactExpansion(value, point);
        ASSERT_FALSE(digits.empty());
        if (digits.size() < exact.size()) {
            // All but the last digit are exact; the last is the exact one or one above.
            EXPECT_EQ(exponent, point) << value;
            EXPECT_EQ(digits.substr(0, digits.size() - 1), exact.substr(0, digits.size() - 1)) << value;
            const int32_t last = digits.back() - exact[digits.size() - 1];
            EXPECT_TRUE(last == 0 || last == 1) << value;
        } else {
            EXPECT_EQ(digits, exact) << value;
        }
    }
}

}  // namespace
}  // namespace Quenvar
