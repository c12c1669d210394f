#include <gtest/gtest.h>

#include <cmath>

#include "host/coremedia/CMTime.h"
#include "host/foundation/NSStringCompare.h"

namespace host {
namespace {

// negative infinity < numeric times < indefinite < positive infinity < invalid.
TEST(CMTime, TimesOrderByKindThenByExactValue) {
    const CMTime order[] = {kCMTimeNegativeInfinity,        CMTimeMake(-1, 1),      CMTimeMake(1, 3),
                            CMTimeMake(333'334, 1'000'000), CMTimeMake(1000, 1000), kCMTimeIndefinite,
                            kCMTimePositiveInfinity,        kCMTimeInvalid};
    for (size_t i = 0; i < std::size(order); ++i)
        for (size_t j = 0; j < std::size(order); ++j)
            EXPECT_EQ(CMTimeCompare(order[i], order[j]), i < j ? -1 : i > j ? 1 : 0) << i << " " << j;
    EXPECT_EQ(CMTimeCompare(CMTimeMake(10'000, 1000), CMTimeMake(10, 1)), 0) << "equal across timescales";
    EXPECT_EQ(CMTimeCompare(CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX, 2)), 1) << "no overflow";
}

TEST(CMTime, SecondsOfEachKind) {
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(1500, 1000)), 1.5);
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid))) << "an all-zero time";
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), INFINITY);
    EXPECT_FALSE(CMTimeIsNumeric(CMTimeMake(1, 0))) << "a timescale of 0 makes no time";
}

TEST(NSStringCompare, DigitRunsCompareByValue) {
    struct Case {
        const char *first, *second;
        int32_t order;
    };
    for (auto [first, second, order] :
         {Case{"4.2.1", "4.3", -1}, Case{"4.3", "4.3", 0}, Case{"4.10", "4.3", 1}, Case{"14.0", "4.3", 1},
          Case{"4.03", "4.3", 0}, Case{"4.3.1", "4.3", 1}, Case{"4.3", "4.3a", -1}})
        EXPECT_EQ(compareStringsNumerically(first, second), order) << first << " " << second;
}

}  // namespace
}  // namespace host
