/*
 * Tests the platform sleep against a virtual clock, and the atomic counters against real threads.
 * Time moves only when a test advances it, so the sleeps take no real waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/threads/ThreadServices.h"
#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

TEST(ThreadServices, SleepFollowsTheClockSource) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    std::atomic<bool> awake{false};
    std::thread sleeper([&] {
        platformSleepMillis(1500);
        awake = true;
    });
    // The sleep must have begun before time moves. Started after the first advance, it would end
    // at 2999 ms, and the join would hang at 1500.
    clock.waitForSleepers(1);
    clock.advance(1499 * kMillisecond);
    clock.waitForSleepers(1);
    EXPECT_FALSE(awake);
    clock.advance(kMillisecond);
    sleeper.join();
    EXPECT_TRUE(awake);
}

TEST(ThreadServices, SleepOfNoTimeOrLessReturnsAtOnce) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    // Nobody advances this clock, so a call that waited on it would never return.
    for (int32_t millis : {0, -1, -1500}) platformSleepMillis(millis);
    EXPECT_EQ(clock.monotonicNanos(), 0u);
}

TEST(ThreadServices, CountersAnswerTheNewValueAndLoseNoStep) {
    std::atomic<int32_t> counter{0};
    EXPECT_EQ(platformAtomicIncrement(&counter), 1);
    EXPECT_EQ(platformAtomicDecrement(&counter), 0);
    EXPECT_EQ(platformAtomicDecrement(&counter), -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10'000; ++i) {
                platformAtomicIncrement(&counter);
                platformYieldThread();
            }
        });
    for (std::thread& thread : threads) thread.join();
    // The counter enters the loops at -1, and 4 * 10,000 increments bring it to 39,999.
    EXPECT_EQ(counter, 39'999);
}

}  // namespace
}  // namespace Zunder
