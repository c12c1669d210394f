#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "tests/base/ParkingTestSupport.h"

namespace Zunder {
namespace {

// A clock that moves on a second at every reading, so a wait meets a slow event or its
// last guard within a few hundred polls.
struct SecondPerReadingClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<SecondPerReadingClock>;
    static constexpr bool is_steady = true;
    static time_point now() { return time_point(std::chrono::seconds(++readings)); }
    static inline int64_t readings = 0;
};

// The gated bodies of the thread tests wait this way while the test sets up joiners,
// which on two busy processors took longer than the 10 s the wait once allowed.
TEST(ParkingTestSupport, AWaitLastsUntilItsEventAndGivesUpOnlyAtTheLastGuard) {
    int polls = 0;
    EXPECT_TRUE(waitUntil<SecondPerReadingClock>([&] { return ++polls > 60; })) << "an event a minute away";

    SecondPerReadingClock::readings = 0;
    EXPECT_FALSE(waitUntil<SecondPerReadingClock>([] { return false; }));
    EXPECT_GE(std::chrono::seconds(SecondPerReadingClock::readings), kWaitGuard);
    EXPECT_LE(std::chrono::seconds(SecondPerReadingClock::readings), kWaitGuard + std::chrono::seconds(2));
}

}  // namespace
}  // namespace Zunder
