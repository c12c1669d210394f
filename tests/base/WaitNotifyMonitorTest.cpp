/*
 * Checks a lock that its owner may take repeatedly and that supports timed waiting and
 * notification. Second threads are used to see the lock from outside and to wait on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/vmpi/WaitNotifyMonitor.h"
#include "tests/base/ParkingTestSupport.h"

namespace Zunder {
namespace {

bool lockableFromAnotherThread(WaitNotifyMonitor& monitor) {
    bool locked = false;
    // A thread of its own is needed, because the owner's tryLock succeeds through re-entry. The
    // join ensures the result is written before it is read.
    std::thread([&] {
        locked = monitor.tryLock();
        if (locked) monitor.unlock();
    }).join();
    return locked;
}

TEST(WaitNotifyMonitor, TheOwnerReentersAndOthersWaitForTheLastUnlock) {
    WaitNotifyMonitor monitor;
    monitor.lock();
    ASSERT_TRUE(monitor.tryLock());
    EXPECT_FALSE(lockableFromAnotherThread(monitor));
    monitor.unlock();
    EXPECT_FALSE(lockableFromAnotherThread(monitor));
    monitor.unlock();
    EXPECT_TRUE(lockableFromAnotherThread(monitor));
}

TEST(WaitNotifyMonitor, TimedWaitTellsTimeOutFromWakeUp) {
    WaitNotifyMonitor monitor;
    monitor.lock();
    // Nobody notifies, so the wait runs out and returns true.
    EXPECT_TRUE(monitor.timedWait(1));
    monitor.unlock();

    std::atomic<bool> waiting{false};
    bool notified = false;
    // Starts as true, so the final check passes only if a wait really returned false.
    bool timedOut = true;
    std::thread waiter([&] {
        monitor.lock();
        waiting = true;
        while (!notified) timedOut = monitor.timedWait(60'000);
        monitor.unlock();
    });
    ASSERT_TRUE(waitUntil([&] { return waiting.load(); }));
    // The waiter releases the mutex only inside its wait, so this notify reaches it.
    monitor.lock();
    notified = true;
    monitor.notifyAll();
    monitor.unlock();
    waiter.join();
    EXPECT_FALSE(timedOut);
}

}  // namespace
}  // namespace Zunder
