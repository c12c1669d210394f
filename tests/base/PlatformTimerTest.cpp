#include "base/platform/PlatformTimer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

constexpr uint32_t kWrap = 0x80000000u;

// The start is recorded once per process, so these tests measure differences.
class PlatformTimer : public ::testing::Test {
protected:
    PlatformTimer() : m_scoped(clock) {
        clock.advance(5'000 * kMillisecond);
        platformTimerInit();
    }
    VirtualClock clock;

private:
    ScopedClockSource m_scoped;
};

TEST_F(PlatformTimer, CountsMillisecondsOfTheMediaClock) {
    const uint32_t start = platformTimerMillis();
    clock.advance(1'500 * kMillisecond);
    EXPECT_EQ((platformTimerMillis() - start) % kWrap, 1'500u);
    EXPECT_LT(platformTimerMillis(), kWrap);
}

TEST_F(PlatformTimer, SecondInitKeepsTheStart) {
    const uint32_t before = platformTimerMillis();
    clock.advance(250 * kMillisecond);
    platformTimerInit();
    EXPECT_EQ((platformTimerMillis() - before) % kWrap, 250u);
}

TEST_F(PlatformTimer, WrapsAfterTwoToThe31Milliseconds) {
    const uint32_t start = platformTimerMillis();
    clock.advance(uint64_t(kWrap) * kMillisecond);
    EXPECT_EQ(platformTimerMillis(), start);
    clock.advance(7 * kMillisecond);
    EXPECT_EQ(platformTimerMillis(), (start + 7) % kWrap);
}

}  // namespace
}  // namespace Zunder
