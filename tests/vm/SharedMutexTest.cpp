/*
 * Checks a recursive mutex for workers: who may lock and unlock it, how holds are counted, and in
 * what order blocked threads receive it. The test thread usually holds the mutex while worker
 * threads queue for it, and the polled waiter count tells when each has really blocked. Releasing
 * the mutex then lets the queue move on. An interrupt touches only a lock that has to wait:
 * termination ends it with an error, while a handled script timeout sends it back to waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/SharedMutex.h"
#include "vm/workers/WorkerTerminatedError.h"

namespace Quenvar {
namespace {

class SharedMutexTest : public ::testing::Test {
protected:
    AggregateFixture fixture;
    FixedHeapRef<SharedMutex> mutex{new SharedMutex};
    AggregateFixture::Worker main = fixture.runningWorker();

    // True when a thread other than the caller can take the mutex right now.
    bool freeForOthers() {
        bool taken = false;
        // A try by the owner would succeed as one more hold, so the question needs another thread.
        // Joining at once makes the plain bool readable here, and a mutex that was taken is given
        // back.
        std::thread([&] {
            taken = mutex->tryLock();
            if (taken) mutex->unlock();
        }).join();
        return taken;
    }
    void waitForLockWaiters(int32_t count) {
        ASSERT_TRUE(eventually([&] { return mutex->lockWaiters().waiterCount() == count; }));
    }
};

TEST_F(SharedMutexTest, CoreWithoutIsolateNeitherLocksNorUnlocks) {
    FakeCore unbound;
    // A core without an isolate makes the lock return silently with nothing taken, so callers
    // cannot take its return as proof of ownership.
    mutex->lock(unbound);
    EXPECT_FALSE(mutex->isOwnedByCurrentThread());
    EXPECT_FALSE(mutex->unlock());
    EXPECT_TRUE(freeForOthers());
}

TEST_F(SharedMutexTest, RecursiveHoldsReleaseOnTheLastUnlock) {
    mutex->lock(main.core);
    mutex->lock(main.core);
    EXPECT_EQ(mutex->holdCount(), 2u);
    // True means that one hold was dropped, not that the mutex is free: 2 goes to 1 here, and only
    // the next unlock frees it. A further one finds no hold and returns false.
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_FALSE(freeForOthers());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_FALSE(mutex->isOwnedByCurrentThread());
    EXPECT_TRUE(freeForOthers());
    EXPECT_FALSE(mutex->unlock());
}

TEST_F(SharedMutexTest, RecursiveTryLockKeepsOneSystemHold) {
    mutex->lock(main.core);
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_EQ(mutex->holdCount(), 2u);
    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->unlock());
    // Had the nested try locked the system mutex a second time, two unlocks would leave it held
    // and other threads would still be shut out.
    EXPECT_TRUE(freeForOthers());
}

TEST_F(SharedMutexTest, UnlockByAnotherThreadChangesNothing) {
    mutex->lock(main.core);
    // Starts as true, so the false checked below must come from the refused unlock.
    bool unlocked = true;
    std::thread([&] { unlocked = mutex->unlock(); }).join();
    EXPECT_FALSE(unlocked);
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_EQ(mutex->holdCount(), 1u);
    EXPECT_TRUE(mutex->unlock());
}

TEST_F(SharedMutexTest, WaitersGetTheMutexInArrivalOrderAndTriesNeverOvertake) {
    mutex->lock(main.core);
    std::mutex orderLock;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        AggregateFixture::Worker worker = fixture.runningWorker();
        // The worker and the index are copied, since both end with this pass of the loop while the
        // thread runs on.
        threads.emplace_back([&, worker, i] {
            mutex->lock(worker.core);
            {
                // A lock of its own guards the list, so the record stays sound even if the mutex
                // under test let two threads in.
                std::lock_guard guard(orderLock);
                order.push_back(i);
            }
            mutex->unlock();
        });
        // The next thread starts only once this one is in the queue, which fixes the arrival order
        // as 0, 1, 2.
        waitForLockWaiters(i + 1);
    }
    EXPECT_FALSE(freeForOthers());
    mutex->unlock();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(freeForOthers());
}

TEST_F(SharedMutexTest, TerminationEndsTheWaitWithoutTheMutex) {
    mutex->lock(main.core);
    AggregateFixture::Worker target = fixture.runningWorker();
    AggregateFixture::Worker bystander = fixture.runningWorker();
    std::atomic<bool> targetThrew{false}, targetOwned{false}, bystanderLocked{false};
    std::thread targetThread([&] {
        try {
            mutex->lock(target.core);
        } catch (const WorkerTerminatedError& error) {
            // A termination error with any other id leaves this false and fails the test.
            targetThrew = error.errorId() == 1513;
        }
        targetOwned = mutex->isOwnedByCurrentThread();
    });
    // The target must be queued before the bystander starts, so that the count of 2 below stands
    // for both.
    waitForLockWaiters(1);
    std::thread bystanderThread([&] {
        mutex->lock(bystander.core);
        bystanderLocked = true;
        mutex->unlock();
    });
    waitForLockWaiters(2);

    // The mutex stays held here, so the target can leave its lock only through the error.
    EXPECT_TRUE(fixture.aggregate->requestIsolateExit(target.isolate.descriptor(), &main.core));
    targetThread.join();
    EXPECT_TRUE(targetThrew);
    EXPECT_FALSE(targetOwned);
    // The broadcast that woke the target left the other worker waiting.
    waitForLockWaiters(1);
    EXPECT_FALSE(bystanderLocked);
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());

    mutex->unlock();
    bystanderThread.join();
    EXPECT_TRUE(bystanderLocked);
}

TEST_F(SharedMutexTest, HandledTimeoutInterruptGoesBackToWaiting) {
    mutex->lock(main.core);
    AggregateFixture::Worker worker = fixture.runningWorker();
    std::atomic<bool> unlockedByMain{false}, returnedAfterUnlock{false}, owned{false};
    std::thread thread([&] {
        mutex->lock(worker.core);
        // Read right after the lock returns. The test thread sets the flag before it unlocks, so a
        // lock that returned too early would see false.
        returnedAfterUnlock = unlockedByMain.load();
        owned = mutex->isOwnedByCurrentThread();
        mutex->unlock();
    });
    waitForLockWaiters(1);

    // The word goes in before the wake-up, or the worker could wake, find nothing to handle and
    // sleep again.
    worker.core.word = WorkerCore::kInterruptScriptTimeout;
    worker.isolate.wakeWaiters();
    ASSERT_TRUE(eventually([&] { return worker.core.handled.load() == 1; }));
    // After handling the interrupt the worker queues again, and its word is back to 0, so the same
    // interrupt is not handled twice.
    waitForLockWaiters(1);
    EXPECT_EQ(worker.core.word.load(), 0);

    unlockedByMain = true;
    mutex->unlock();
    thread.join();
    EXPECT_TRUE(returnedAfterUnlock);
    EXPECT_TRUE(owned);
}

TEST_F(SharedMutexTest, InterruptedIsolateStillTakesAFreeMutex) {
    // Only a wait is interrupted; an uncontended lock never waits.
    main.isolate.interrupt();
    mutex->lock(main.core);
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    EXPECT_TRUE(mutex->unlock());
}

}  // namespace
}  // namespace Quenvar
