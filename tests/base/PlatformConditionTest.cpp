#include <gtest/gtest.h>

#include <thread>

#include "base/memory/CriticalSection.h"
#include "base/threads/PlatformCondition.h"
#include "base/threads/TMutex.h"
#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

class PlatformConditionTest : public ::testing::Test {
protected:
    // Waits once on another thread; answers what the wait answered.
    std::thread waitOnce(uint32_t timeoutMillis, bool* signalled) {
        return std::thread([this, timeoutMillis, signalled] {
            CriticalSectionLocker locker(m_mutex.section());
            m_waiting = true;
            *signalled = m_condition.wait(m_mutex.section(), timeoutMillis);
        });
    }
    // Once the waiter has been seen waiting under the lock, it is inside its wait.
    void signalTheWaiter() {
        for (;;) {
            CriticalSectionLocker locker(m_mutex.section());
            if (m_waiting) {
                m_condition.signal();
                return;
            }
        }
    }

    VirtualClock m_clock;
    ScopedClockSource m_useClock{m_clock};
    TMutex m_mutex;
    PlatformCondition m_condition;
    bool m_waiting = false;  // under m_mutex
};

TEST_F(PlatformConditionTest, TimedWaitLastsExactlyItsMilliseconds) {
    bool signalled = true;
    std::thread waiter = waitOnce(1500, &signalled);
    m_clock.waitForSleepers(1);
    m_clock.advance(1499 * kMillisecond);
    m_clock.waitForSleepers(1);  // not woken a millisecond early
    m_clock.advance(kMillisecond);
    waiter.join();
    EXPECT_FALSE(signalled);
}

TEST_F(PlatformConditionTest, SignalEndsATimedWaitAndAnEndlessOne) {
    for (uint32_t timeout : {60'000u, PlatformCondition::kWaitForever}) {
        bool signalled = false;
        m_waiting = false;
        std::thread waiter = waitOnce(timeout, &signalled);
        signalTheWaiter();
        waiter.join();
        EXPECT_TRUE(signalled) << timeout;
    }
}

}  // namespace
}  // namespace Zunder
