#include "base/geom/CoordinateUnits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace coreplayer {
namespace {

// Callers convert sizes, bounds and margins with these and compare the results with
// values computed before: a whole-pixel quotient truncates toward zero (never floors),
// a 64-bit one does not wrap, and the saturating product clamps instead of wrapping.
TEST(CoordinateUnits, WholePixelConversionsKeepTheIntegerArithmeticOfTheirWidth) {
    struct Case {
        const char* what;
        int64_t got, expected;
    };
    const Case cases[] = {
        {"39 twips", twipsToWholePixels(39), 1},
        {"-39 twips truncate toward zero", twipsToWholePixels(-39), -1},
        {"-40 twips", twipsToWholePixels(-40), -2},
        {"64-bit twips past 32 bits", twipsToWholePixels(int64_t{1} << 40), (int64_t{1} << 40) / 20},
        {"64-bit pixels past 32 bits", wholePixelsToTwips(int64_t{INT32_MAX}), int64_t{INT32_MAX} * 20},
        {"-5 pixels", wholePixelsToTwips(-5), -100},
        {"saturating, in range", wholePixelsToTwipsSaturated(-7), -140},
        {"saturating above", wholePixelsToTwipsSaturated(INT32_MAX / 20 + 1), INT32_MAX},
        {"saturating below", wholePixelsToTwipsSaturated(INT32_MIN), INT32_MIN},
    };
    for (const Case& row : cases) EXPECT_EQ(row.got, row.expected) << row.what;
}

// Twips become pixels by a division, which matches `x / 20.0` bit for bit where a product
// with the inverse does not (3 × 0.05 is one unit above 0.15).
TEST(CoordinateUnits, TwipsBecomePixelsByADivisionNotAProductWithTheInverse) {
    for (double twips : {1.0, 3.0, 7.0, -13.0, 123456789.0})
        EXPECT_EQ(twipsToPixels(twips), twips / 20.0) << twips;
    EXPECT_NE(twipsToPixels(3.0), 3.0 * kPixelsPerTwip);
}

}  // namespace
}  // namespace coreplayer
