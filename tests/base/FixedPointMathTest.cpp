#include "base/math/FixedPointMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace Zunder {
namespace {

constexpr int32_t kOne = 1 << 16;

int32_t degrees16(double degrees) {
    return int32_t(std::lround(degrees * kOne));
}
double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// The interpolation adds at most a quarter of a quarter-degree step at 16 fraction
// bits, so a value between two table entries may fall short by three quarters of the
// largest step (sin of a quarter degree), plus half a unit of rounding.
const double kSineTolerance = 0.75 * std::sin(radians(0.25)) * kOne + 1;

TEST(FixedPointMath, SineAndCosineOfKnownAngles) {
    struct Case {
        double degrees;
        int32_t sine;
        int32_t cosine;
    };
    for (auto [degrees, sine, cosine] : {Case{0, 0, kOne},
                                         {30, kOne / 2, 56756},
                                         {90, kOne, 0},
                                         {180, 0, -kOne},
                                         {270, -kOne, 0},
                                         {300, -56756, kOne / 2},
                                         {-90, -kOne, 0},
                                         {-360, 0, kOne},
                                         {360, 0, kOne},
                                         {720, 0, kOne}}) {
        EXPECT_EQ(fixedSin(degrees16(degrees), 16, 16), sine) << degrees;
        EXPECT_EQ(fixedCos(degrees16(degrees), 16, 16), cosine) << degrees;
    }
}

TEST(FixedPointMath, SineAndCosineFollowTheLibraryOverSeveralTurns) {
    // Every eighth of a degree hits table entries and the middle between them.
    for (int eighths = -8 * 720; eighths <= 8 * 720; ++eighths) {
        const double degrees = eighths / 8.0;
        EXPECT_NEAR(fixedSin(degrees16(degrees), 16, 16), std::sin(radians(degrees)) * kOne, kSineTolerance)
            << degrees;
        EXPECT_NEAR(fixedCos(degrees16(degrees), 16, 16), std::cos(radians(degrees)) * kOne, kSineTolerance)
            << degrees;
    }
}

TEST(FixedPointMath, InterpolationAddsAtMostAQuarterOfTheStep) {
    // Halfway into the first quarter degree only an eighth of the step is added:
    // (9370135 × 8192 + 2^15) >> 16 = 1171267, then rounded to 16 bits.
    EXPECT_EQ(fixedSin(degrees16(0.125), 16, 16), 36);
    EXPECT_EQ(fixedSinLookup(uint32_t(degrees16(0.125)), 16, 16), 36);
    EXPECT_EQ(fixedCos(degrees16(89.875), 16, 16), 36);
}

TEST(FixedPointMath, TableEntriesAreExactAtQuarterDegrees) {
    // With 30 output bits every entry shows to within its rounding.
    for (uint32_t quarter = 0; quarter <= 360; ++quarter) {
        const uint32_t angle = quarter << 14;
        EXPECT_NEAR(fixedSinLookup(angle, 16, 30), std::sin(radians(quarter / 4.0)) * (1 << 30), 1)
            << quarter;
    }
}

TEST(FixedPointMath, LookupBeyondARightAngleReadsAsARightAngle) {
    for (uint32_t angle : {uint32_t(degrees16(90.1)), uint32_t(degrees16(127.9)), uint32_t(degrees16(359)),
                           std::numeric_limits<uint32_t>::max()})
        EXPECT_EQ(fixedSinLookup(angle, 16, 16), kOne) << angle;
}

TEST(FixedPointMath, ExtremeAnglesAreReducedIntoOneTurn) {
    for (int32_t angle :
         {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 1,
          std::numeric_limits<int32_t>::max(), -degrees16(360) * 91, degrees16(360) * 91 + 5}) {
        const double degrees = double(angle) / kOne;
        EXPECT_NEAR(fixedSin(angle, 16, 16), std::sin(radians(degrees)) * kOne, kSineTolerance) << angle;
        EXPECT_NEAR(fixedCos(angle, 16, 16), std::cos(radians(degrees)) * kOne, kSineTolerance) << angle;
    }
}

TEST(FixedPointMath, OtherFractionBitsScaleAnglesAndResults) {
    // Whole degrees (0 bits) and quarter degrees (2 bits) fall on table entries, so only
    // the output rounding remains.
    for (int degrees = -360; degrees <= 360; degrees += 7) {
        EXPECT_NEAR(fixedSin(degrees, 0, 12), std::sin(radians(degrees)) * 4096, 1) << degrees;
        EXPECT_NEAR(fixedCos(degrees, 0, 12), std::cos(radians(degrees)) * 4096, 1) << degrees;
        EXPECT_NEAR(fixedSin(degrees * 4 + 1, 2, 20), std::sin(radians(degrees + 0.25)) * (1 << 20), 1)
            << degrees;
    }
}

TEST(FixedPointMath, ArctangentPolynomialEndpoints) {
    EXPECT_EQ(fixedAtanPoly(kOne, 16, 16), 45 * kOne);
    EXPECT_EQ(fixedAtanPoly(0, 16, 16), 0);
    EXPECT_EQ(fixedAtanPoly(1 << 25, 25, 25), 45 << 25);
}

TEST(FixedPointMath, ArctangentOfAxesAndDiagonals) {
    struct Case {
        int32_t y;
        int32_t x;
        int32_t degrees;
    };
    for (auto [y, x, degrees] : {Case{0, -1, 180},
                                 {-1, -1, -135},
                                 {1, 0, 90},
                                 {0, 0, 90},
                                 {-1, 0, -90},
                                 {0, 1, 0},
                                 {1, 1, 45},
                                 {-1, 1, -45},
                                 {1, -1, 135},
                                 {kOne, -kOne, 135}})
        EXPECT_EQ(fixedAtan2(y, x, 16, 16), degrees * kOne) << y << "," << x;
}

TEST(FixedPointMath, ArctangentFollowsTheLibraryAroundTheCircle) {
    // The ratio is rounded to 16 fraction bits (an arithmetic shift, so a negative one
    // may be off by 1.5 units); its slope is at most 180/pi degrees per unit ratio.
    const double tolerance = 1.5 / kOne * 180 / std::numbers::pi * kOne + 2;
    for (double radius : {3.0, 100.0, 65536.0, 1e9}) {
        for (int halfDegrees = -359; halfDegrees <= 360; ++halfDegrees) {
            const double degrees = halfDegrees / 2.0;
            const int32_t y = int32_t(std::lround(radius * std::sin(radians(degrees))));
            const int32_t x = int32_t(std::lround(radius * std::cos(radians(degrees))));
            double expected = std::atan2(double(y), double(x)) * 180 / std::numbers::pi;
            if (y == 0 && x < 0) expected = 180;
            EXPECT_NEAR(fixedAtan2(y, x, 16, 16), expected * kOne, tolerance) << radius << " " << degrees;
        }
    }
}

TEST(FixedPointMath, SteepVectorsKeepTheirSignWhenTheRatioSaturates) {
    // A ratio beyond 32 bits (2^15 at 16 fraction bits) stops at the largest one, whose
    // angle falls 1/2^15 radian short of a right angle.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const double steepest = std::atan(32768.0) * 180 / std::numbers::pi;
    struct Case {
        int32_t y;
        int32_t x;
        double degrees;
    };
    for (auto [y, x, degrees] : {Case{kMax, 1, steepest},
                                 {kMax, 3, steepest},
                                 {kMin, 1, -steepest},
                                 {kMin, 3, -steepest},
                                 {kMax, -3, 180 - steepest},
                                 {kMin, -3, steepest - 180},
                                 {kMax, kMax, 45},
                                 {kMin, kMin, -135}}) {
        EXPECT_NEAR(fixedAtan2(y, x, 16, 16), degrees * kOne, 2) << y << "," << x;
    }
}

}  // namespace
}  // namespace Zunder
