#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

using namespace std::chrono;

// A condition and its mutex on the heap, so a waiter can destroy them the moment its
// wait returns.
struct WaitPair {
    WaitPair() { EXPECT_TRUE(vmpiCondVarInit(&condition)); }
    ~WaitPair() {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition;
};

TimedWaitResult waitOnce(ClockSource& clock, WaitPair& pair, uint64_t nanos) {
    pthread_mutex_lock(&pair.mutex);
    const TimedWaitResult result = clock.timedWait(&pair.condition, &pair.mutex, nanos);
    pthread_mutex_unlock(&pair.mutex);
    return result;
}

TEST(SystemClockTimedWait, TimesOutAfterAtLeastTheDuration) {
    SystemClock clock;
    WaitPair pair;
    for (uint64_t millis : {0, 5}) {
        const auto start = steady_clock::now();
        EXPECT_EQ(waitOnce(clock, pair, millis * kMillisecond), TimedWaitResult::kTimedOut) << millis;
        EXPECT_GE(steady_clock::now() - start, milliseconds(millis));
    }
}

TEST(SystemClockTimedWait, AHugeDurationStillWaitsForTheSignal) {
    SystemClock clock;
    WaitPair pair;
    bool ready = false;
    pthread_mutex_lock(&pair.mutex);
    std::thread signaller([&] {
        pthread_mutex_lock(&pair.mutex);
        ready = true;
        pthread_cond_signal(&pair.condition);
        pthread_mutex_unlock(&pair.mutex);
    });
    TimedWaitResult result = TimedWaitResult::kWoken;
    while (!ready && result == TimedWaitResult::kWoken)
        result = clock.timedWait(&pair.condition, &pair.mutex, UINT64_MAX);
    pthread_mutex_unlock(&pair.mutex);
    signaller.join();
    EXPECT_EQ(result, TimedWaitResult::kWoken);
}

TEST(VirtualClockTimedWait, ZeroDurationTimesOutAtOnce) {
    VirtualClock clock;
    WaitPair pair;
    EXPECT_EQ(waitOnce(clock, pair, 0), TimedWaitResult::kTimedOut);
}

TEST(VirtualClockTimedWait, WaiterTimesOutOnlyWhenTimeReachesItsDeadline) {
    VirtualClock clock;
    WaitPair pair;
    TimedWaitResult result = TimedWaitResult::kFailed;
    std::thread waiter([&] { result = waitOnce(clock, pair, 1500 * kMillisecond); });
    clock.waitForSleepers(1);
    clock.advance(1499 * kMillisecond);
    // Still counted: its deadline lies ahead, so nothing woke it.
    clock.waitForSleepers(1);
    clock.advance(1 * kMillisecond);
    waiter.join();
    EXPECT_EQ(result, TimedWaitResult::kTimedOut);
    EXPECT_EQ(clock.monotonicNanos(), 1500 * kMillisecond);
}

TEST(VirtualClockTimedWait, SignalEndsTheWaitWithoutTimeOut) {
    VirtualClock clock;
    WaitPair pair;
    bool ready = false;
    TimedWaitResult result = TimedWaitResult::kFailed;
    std::thread waiter([&] {
        pthread_mutex_lock(&pair.mutex);
        result = TimedWaitResult::kWoken;
        while (!ready && result == TimedWaitResult::kWoken)
            result = clock.timedWait(&pair.condition, &pair.mutex, 1000 * kMillisecond);
        pthread_mutex_unlock(&pair.mutex);
    });
    clock.waitForSleepers(1);
    pthread_mutex_lock(&pair.mutex);
    ready = true;
    pthread_cond_signal(&pair.condition);
    pthread_mutex_unlock(&pair.mutex);
    waiter.join();
    EXPECT_EQ(result, TimedWaitResult::kWoken);
    EXPECT_EQ(clock.monotonicNanos(), 0u);
}

TEST(VirtualClockTimedWait, AdvanceWakesOnlyTheWaitersWhoseTimeHasCome) {
    VirtualClock clock;
    WaitPair early, late;
    TimedWaitResult earlyResult = TimedWaitResult::kFailed, lateResult = TimedWaitResult::kFailed;
    std::thread earlyWaiter([&] { earlyResult = waitOnce(clock, early, 10 * kMillisecond); });
    std::thread lateWaiter([&] { lateResult = waitOnce(clock, late, 30 * kMillisecond); });
    clock.waitForSleepers(2);
    clock.advance(20 * kMillisecond);
    earlyWaiter.join();
    EXPECT_EQ(earlyResult, TimedWaitResult::kTimedOut);
    clock.waitForSleepers(1);  // the late one still waits
    clock.advance(10 * kMillisecond);
    lateWaiter.join();
    EXPECT_EQ(lateResult, TimedWaitResult::kTimedOut);
}

// The waiter destroys its condition and mutex as soon as its wait returns, while the
// clock may still be in its wake-up round; the clock must be done with them by then.
TEST(VirtualClockTimedWait, WaiterMayDestroyItsConditionRightAfterWaking) {
    VirtualClock clock;
    for (int round = 0; round < 200; ++round) {
        auto pair = std::make_unique<WaitPair>();
        std::thread waiter([&] {
            waitOnce(clock, *pair, kMillisecond);
            pair.reset();
        });
        clock.waitForSleepers(1);
        clock.advance(kMillisecond);
        waiter.join();
    }
}

TEST(VirtualClockTimedWait, CondVarTimedWaitFollowsTheInstalledClock) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    WaitPair pair;
    bool timedOut = false;
    std::thread waiter([&] {
        pthread_mutex_lock(&pair.mutex);
        timedOut = vmpiCondVarTimedWait(&pair.condition, &pair.mutex, 60'000);
        pthread_mutex_unlock(&pair.mutex);
    });
    clock.waitForSleepers(1);
    clock.advance(60'000 * kMillisecond);
    waiter.join();
    EXPECT_TRUE(timedOut);

    pthread_mutex_lock(&pair.mutex);
    EXPECT_TRUE(vmpiCondVarTimedWait(&pair.condition, &pair.mutex, -5));  // a past deadline
    pthread_mutex_unlock(&pair.mutex);
}

// A thread's work that takes no time of the clock holds it: everything it does before its
// release happens before time moves on, however late the thread gets to run.
TEST(VirtualClockHold, AdvanceWaitsForTheWorkThatHoldsTheClock) {
    VirtualClock clock;
    std::mutex noteLock;
    std::vector<uint64_t> seenAt;
    for (int holds : {1, 2}) {
        seenAt.clear();
        for (int i = 0; i < holds; ++i) clock.hold();
        const uint64_t start = clock.monotonicNanos();
        std::vector<std::thread> workers;
        for (int i = 0; i < holds; ++i)
            workers.emplace_back([&] {
                // Each worker notes the time of every step of its work, then lets go.
                for (int step = 0; step < 3; ++step) {
                    std::lock_guard lock(noteLock);
                    seenAt.push_back(clock.monotonicNanos());
                }
                clock.release();
            });
        clock.advance(5 * kMillisecond);
        EXPECT_EQ(clock.monotonicNanos(), start + 5 * kMillisecond);
        for (std::thread& worker : workers) worker.join();
        ASSERT_EQ(seenAt.size(), size_t(3 * holds));
        for (uint64_t at : seenAt) EXPECT_EQ(at, start) << holds << " holds";
    }
    // Without a hold the clock moves on at once.
    clock.advance(kMillisecond);
    EXPECT_EQ(clock.monotonicNanos(), 11 * kMillisecond);
}

}  // namespace
}  // namespace Zunder
