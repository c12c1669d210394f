/*
 * Checks how a thread enters a worker's core and how its safepoint record behaves from then on.
 * The first two tests read the thread's current record with nothing registered and with two
 * entries nested. The others share a fixture that drives three threads in a fixed order: one
 * worker blocks, a second holds a safepoint task open, and the test thread causes the awaited
 * event, checks that the blocked worker stays put, then lets the task end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/vm/FunctionTask.h"
#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/SafepointThreadEntry.h"
#include "vm/workers/SharedCondition.h"
#include "vm/workers/SharedMutex.h"

namespace Quenvar {
namespace {

using Zunder::SafepointRecord;

TEST(SafepointThreadEntry, CoreWithoutIsolateRegistersNothing) {
    FakeCore core;
    SafepointThreadEntry entry(core);
    EXPECT_FALSE(entry.isRegistered());
    EXPECT_EQ(SafepointRecord::current(), nullptr);
}

TEST(SafepointThreadEntry, InnerEntryParksTheOuterOneUntilItLeaves) {
    AggregateFixture fixture;
    AggregateFixture::Worker first = fixture.runningWorker();
    AggregateFixture::Worker second = fixture.runningWorker();
    // Joined within the same statement, so the locals captured by reference outlive the thread; a
    // failed ASSERT_TRUE leaves just the lambda.
    std::thread([&] {
        SafepointThreadEntry outer(first.core);
        ASSERT_TRUE(outer.isRegistered());
        EXPECT_EQ(SafepointRecord::current(), &outer.record());
        EXPECT_EQ(outer.record().requestWord, &first.core.word);
        {
            SafepointThreadEntry inner(second.core);
            EXPECT_EQ(SafepointRecord::current(), &inner.record());
            // One thread cannot run in two cores at once, so the outer record reads 1 while the
            // inner entry exists and 0 again after it.
            EXPECT_EQ(outer.record().parked.load(), 1);
        }
        EXPECT_EQ(SafepointRecord::current(), &outer.record());
        EXPECT_EQ(outer.record().parked.load(), 0);
    }).join();
}

// A worker thread blocked in a lock or a wait counts as parked: a safepoint task of
// another worker runs while it is blocked, and it does not return into script before
// the task has ended, even when what it waited for happens during the task.
class BlockedWorkerTest : public ::testing::Test {
protected:
    // Returns once the record is published and parked, so the caller knows the worker sits in its
    // blocking call. `body` is copied, but what it captures by reference must live until
    // runTaskWhile() joins the thread.
    void startBlockedWorker(std::function<void(AggregateFixture::Worker&)> body) {
        worker.emplace(fixture.runningWorker());
        blockedThread = std::thread([this, body] {
            SafepointThreadEntry entry(worker->core);
            // Points into the worker's stack: good only while `entry` lives, and read only by the
            // wait below.
            record = &entry.record();
            body(*worker);
            returned = true;
        });
        ASSERT_TRUE(eventually([&] { return record.load() && record.load()->parked.load() == 1; }));
    }

    // Runs a task from a third worker; `duringTask` runs on this thread meanwhile.
    void runTaskWhile(const std::function<void()>& duringTask) {
        AggregateFixture::Worker requester = fixture.runningWorker();
        std::atomic<bool> taskRunning{false}, taskMayEnd{false};
        std::thread requesterThread([&] {
            SafepointThreadEntry entry(requester.core);
            FunctionTask task([&] {
                taskRunning = true;
                while (!taskMayEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            fixture.aggregate->runSafepointTask(task);
        });
        // The blocked worker does nothing to let the task start, so reaching this point shows that
        // it was counted as parked.
        ASSERT_TRUE(eventually([&] { return taskRunning.load(); }));
        duringTask();
        // Time for the released worker to come back too early; a correct one cannot fail here,
        // however slow the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned);
        taskMayEnd = true;
        requesterThread.join();
        blockedThread.join();
        EXPECT_TRUE(returned);
    }

    AggregateFixture fixture;
    FixedHeapRef<SharedMutex> mutex{new SharedMutex};
    FixedHeapRef<SharedCondition> condition{new SharedCondition(mutex.get())};
    AggregateFixture::Worker main = fixture.runningWorker();
    std::optional<AggregateFixture::Worker> worker;
    std::atomic<SafepointRecord*> record{nullptr};
    std::atomic<bool> returned{false};
    std::thread blockedThread;
};

TEST_F(BlockedWorkerTest, BlockedLock) {
    // Held before the worker starts, so its lock() has to block.
    mutex->lock(main.core);
    std::atomic<bool> owned{false};
    startBlockedWorker([&](AggregateFixture::Worker& self) {
        mutex->lock(self.core);
        owned = mutex->isOwnedByCurrentThread();
        mutex->unlock();
    });
    runTaskWhile([&] {
        mutex->unlock();
        // Free, but the woken waiter still counts: a try does not overtake it.
        EXPECT_FALSE(mutex->tryLock());
    });
    EXPECT_TRUE(owned);
}

TEST_F(BlockedWorkerTest, BlockedTimedConditionWait) {
    // Starts as true, so a wait that stored no result fails the last check too.
    std::atomic<bool> timedOut{true};
    startBlockedWorker([&](AggregateFixture::Worker& self) {
        mutex->lock(self.core);
        timedOut = condition->wait(10'000, &self.isolate, self.core);
        mutex->unlock();
    });
    runTaskWhile([&] {
        mutex->lock(main.core);
        condition->notifyOne();
        mutex->unlock();
    });
    EXPECT_FALSE(timedOut);
}

TEST_F(BlockedWorkerTest, BlockedUntimedConditionWait) {
    std::atomic<bool> timedOut{true};
    startBlockedWorker([&](AggregateFixture::Worker& self) {
        mutex->lock(self.core);
        timedOut = condition->wait(-1, &self.isolate, self.core);
        mutex->unlock();
    });
    // The mutex can be taken although the worker locked it, because the wait gave it up. With no
    // time limit, this notification is what ends the wait.
    runTaskWhile([&] {
        mutex->lock(main.core);
        condition->notifyAll();
        mutex->unlock();
    });
    EXPECT_FALSE(timedOut);
}

}  // namespace
}  // namespace Quenvar
