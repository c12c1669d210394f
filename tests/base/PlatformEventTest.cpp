/*
 * Checks an event that holds at most one pending signal, which a successful wait consumes. wait()
 * answers true when it ended without a signal and false when it took one, so the expectations read
 * the opposite way from "signalled". Timed waits run on a virtual clock that the test moves by
 * hand, and a failing clock covers errors from the system's wait.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/threads/PlatformEvent.h"
#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

// A clock whose timed waits fail as the system may (EINVAL, EPERM).
class FailingWaitClock final : public ClockSource {
public:
    int64_t wallMicros() override { return 0; }
    uint64_t monotonicNanos() override { return 0; }
    void sleepFor(uint64_t) override {}
    TimedWaitResult timedWait(pthread_cond_t*, pthread_mutex_t*, uint64_t) override {
        ++waits;
        return TimedWaitResult::kFailed;
    }
    int waits = 0;
};

class PlatformEventTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_event.init(this)); }

    // Declaration order matters: the clock must exist before the scope that installs it, and
    // outlive that scope.
    VirtualClock m_clock;
    ScopedClockSource m_useClock{m_clock};
    PlatformEvent m_event;
};

TEST_F(PlatformEventTest, ZeroTimeoutAnswersAtOnceAndTakesOnlyAPendingSignal) {
    struct Case {
        bool signalledBefore;
        bool timedOut;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        if (c.signalledBefore) m_event.signal();
        EXPECT_EQ(m_event.wait(0), c.timedOut) << c.signalledBefore;
        EXPECT_FALSE(m_event.isSignalled());
    }
    EXPECT_EQ(m_event.owner(), this);
}

TEST_F(PlatformEventTest, SignalsDoNotCount) {
    m_event.signal();
    // The second signal finds the first still pending and adds nothing, so one wait succeeds and
    // the next times out.
    m_event.signal();
    EXPECT_FALSE(m_event.wait(0));
    EXPECT_TRUE(m_event.wait(0));
}

TEST_F(PlatformEventTest, ResetDropsAPendingSignal) {
    m_event.signal();
    m_event.reset();
    EXPECT_TRUE(m_event.wait(0));
}

TEST_F(PlatformEventTest, TimedWaitEndsAtItsDeadlineOnTheClock) {
    bool timedOut = false;
    std::thread waiter([&] { timedOut = m_event.wait(500); });
    // The waiter must be asleep on the clock before time moves; otherwise its 500 ms would be
    // counted from a later start and the last advance would not reach the deadline.
    m_clock.waitForSleepers(1);
    m_clock.advance(499 * kMillisecond);
    // At 499 ms the waiter must still be asleep; the last millisecond then ends the wait.
    m_clock.waitForSleepers(1);
    m_clock.advance(kMillisecond);
    waiter.join();
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(m_event.isSignalled());
}

TEST_F(PlatformEventTest, SignalWakesAWaiterBeforeItsDeadline) {
    for (uint32_t timeout : {10'000u, PlatformEvent::kWaitForever}) {
        bool timedOut = true;
        std::thread waiter([&] { timedOut = m_event.wait(timeout); });
        // Only the timed wait is awaited as a sleeper on the clock. For the endless one the signal
        // may come before the wait begins; it then stays pending and the wait takes it.
        if (timeout != PlatformEvent::kWaitForever) m_clock.waitForSleepers(1);
        m_event.signal();
        waiter.join();
        EXPECT_FALSE(timedOut) << timeout;
        EXPECT_FALSE(m_event.isSignalled()) << timeout;
    }
    // Time did not move, so the signals and not a deadline ended both waits.
    EXPECT_EQ(m_clock.monotonicNanos(), 0u);
}

TEST_F(PlatformEventTest, FailedWaitIsNoSignal) {
    FailingWaitClock failing;
    ScopedClockSource useFailing(failing);
    EXPECT_TRUE(m_event.wait(100));
    EXPECT_EQ(failing.waits, 1);  // no retrying in a loop
    EXPECT_FALSE(m_event.isSignalled());
    // A signal after the failure is still there for the next wait.
    m_event.signal();
    EXPECT_FALSE(m_event.wait(100));
}

TEST(PlatformEventLifetime, UninitialisedOrDestroyedEventNeverBlocks) {
    PlatformEvent event;
    // Even an endless wait returns at once here, and reports that no signal was taken.
    EXPECT_TRUE(event.wait(PlatformEvent::kWaitForever));
    ASSERT_TRUE(event.init(nullptr));
    event.destroy();
    // A signal after destroy() is not kept, so the next wait still answers true.
    event.signal();
    EXPECT_TRUE(event.wait(PlatformEvent::kWaitForever));
}

}  // namespace
}  // namespace Zunder
