/*
 * Runs real threads against a condition tied to one shared mutex and checks how a wait ends: by a
 * notification, a timeout, a termination or a handled interrupt. The test thread steers while each
 * waiter thread locks, waits and records the outcome in atomics. A notification is lost when
 * nobody waits, so tests first poll the waiter count and only then notify, holding the mutex.
 * Apart from termination, a wait that gave up the mutex comes back owning it with its former
 * number of holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/vmpi/ClockSource.h"
#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/SharedCondition.h"
#include "vm/workers/SharedMutex.h"
#include "vm/workers/WorkerTerminatedError.h"

namespace Quenvar {
namespace {

class SharedConditionTest : public ::testing::Test {
protected:
    AggregateFixture fixture;
    FixedHeapRef<SharedMutex> mutex{new SharedMutex};
    // Built from the mutex, so it has to stay declared after it: members are initialized in
    // declaration order.
    FixedHeapRef<SharedCondition> condition{new SharedCondition(mutex.get())};
    AggregateFixture::Worker main = fixture.runningWorker();

    // A worker thread that locks the mutex `holds` times, waits, and reports.
    struct Waiter {
        explicit Waiter(AggregateFixture::Worker worker) : worker(worker) {}
        AggregateFixture::Worker worker;
        // Stored after the other results, so once it reads true they are final. The fields are
        // atomic because the test thread may read them while the waiter still runs.
        std::atomic<bool> returned{false};
        std::atomic<bool> timedOut{false};
        std::atomic<bool> threw{false};
        std::atomic<bool> ownedAfter{false};
        std::atomic<uint64_t> holdsAfter{0};
        std::thread thread;
    };

    // A timeout of -1 waits without limit. The thread keeps a reference to the waiter, so each
    // test must join it before the waiter goes out of scope.
    void startWaiter(Waiter& waiter, int32_t timeoutMs, int holds = 1) {
        waiter.thread = std::thread([this, &waiter, timeoutMs, holds] {
            for (int i = 0; i < holds; ++i) mutex->lock(waiter.worker.core);
            try {
                // True means that the time ran out; a notification and a handled interrupt both
                // give false.
                waiter.timedOut = condition->wait(timeoutMs, &waiter.worker.isolate, waiter.worker.core);
            } catch (const WorkerTerminatedError&) {
                waiter.threw = true;
            }
            // Recorded before the loop below gives the holds back. The hold count is read only by
            // an owner, and stays 0 after a termination.
            waiter.ownedAfter = mutex->isOwnedByCurrentThread();
            if (waiter.ownedAfter) waiter.holdsAfter = mutex->holdCount();
            waiter.returned = true;
            while (mutex->isOwnedByCurrentThread()) mutex->unlock();
        });
    }
    // Starts both, the first surely waiting before the second.
    void startInOrder(Waiter& first, Waiter& second) {
        startWaiter(first, -1);
        waitForConditionWaiters(1);
        startWaiter(second, -1);
        waitForConditionWaiters(2);
    }
    // A failed assertion leaves only this helper, not the calling test, which then goes on with
    // its next step.
    void waitForConditionWaiters(int32_t count) {
        ASSERT_TRUE(eventually([&] { return condition->waiters().waiterCount() == count; }));
    }
    // The woken waiter needs the mutex to return, so it cannot leave its wait before the unlock
    // here.
    void notifyOneUnderTheMutex() {
        mutex->lock(main.core);
        condition->notifyOne();
        mutex->unlock();
    }
    void notifyAllUnderTheMutex() {
        mutex->lock(main.core);
        condition->notifyAll();
        mutex->unlock();
    }
    // Gives a thread that should stay blocked time to show that it did not.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

TEST_F(SharedConditionTest, WithoutIsolateOrOwnershipAnswersAtOnce) {
    mutex->lock(main.core);
    // Without an isolate the wait refuses before it releases anything, so the hold count stays 1.
    // With -1, a wait that really began would hang the test.
    EXPECT_FALSE(condition->wait(-1, nullptr, main.core));
    EXPECT_EQ(mutex->holdCount(), 1u);
    mutex->unlock();
    // The isolate is valid this time, but the mutex was just unlocked, and a caller that does not
    // own it gets false as well.
    EXPECT_FALSE(condition->wait(-1, &main.isolate, main.core));
}

TEST_F(SharedConditionTest, NotifiedWaitReturnsWithEveryHoldRestored) {
    Waiter waiter{fixture.runningWorker()};
    // The wait has to give up all three holds at once, or the notifier could never lock the mutex;
    // on return it takes all three back.
    startWaiter(waiter, -1, 3);
    waitForConditionWaiters(1);
    notifyOneUnderTheMutex();
    waiter.thread.join();
    EXPECT_FALSE(waiter.timedOut);
    EXPECT_TRUE(waiter.ownedAfter);
    EXPECT_EQ(waiter.holdsAfter, 3u);
}

TEST_F(SharedConditionTest, NotifyOneWakesTheOldestAndNotifyAllTheRest) {
    Waiter first{fixture.runningWorker()}, second{fixture.runningWorker()};
    startInOrder(first, second);

    notifyOneUnderTheMutex();
    first.thread.join();
    EXPECT_FALSE(first.timedOut);
    EXPECT_TRUE(first.ownedAfter);
    // The first waiter has released the mutex by now, so only the lack of a notification keeps the
    // second one blocked.
    settle();
    EXPECT_FALSE(second.returned);

    notifyAllUnderTheMutex();
    second.thread.join();
    EXPECT_FALSE(second.timedOut);
    EXPECT_TRUE(second.ownedAfter);
}

TEST_F(SharedConditionTest, NotifyAllWakesEveryWaiterInTurn) {
    // Woken together, the later waiter leaves only after the earlier one has.
    Waiter first{fixture.runningWorker()}, second{fixture.runningWorker()};
    startInOrder(first, second);
    // Both are woken but share one mutex, so the second join depends on the first waiter dropping
    // its holds.
    notifyAllUnderTheMutex();
    first.thread.join();
    second.thread.join();
    EXPECT_FALSE(first.timedOut);
    EXPECT_FALSE(second.timedOut);
    EXPECT_TRUE(first.ownedAfter);
    EXPECT_TRUE(second.ownedAfter);
}

TEST_F(SharedConditionTest, NotifyWithNobodyWaitingIsNotKept) {
    notifyOneUnderTheMutex();
    Waiter waiter{fixture.runningWorker()};
    startWaiter(waiter, -1);
    waitForConditionWaiters(1);
    // Had the earlier notification been stored, this wait would have used it up and returned by
    // now.
    settle();
    EXPECT_FALSE(waiter.returned);
    notifyOneUnderTheMutex();
    waiter.thread.join();
}

TEST_F(SharedConditionTest, TimedWaitRunsOutOnVirtualTime) {
    Zunder::VirtualClock clock;
    // Installed before the waiter starts, so that its timeout is measured on the virtual clock.
    Zunder::ScopedClockSource scoped(clock);
    Waiter waiter{fixture.runningWorker()};
    startWaiter(waiter, 5000);
    // The sleeper must be registered before time moves; otherwise its 5000 ms would start from an
    // already advanced clock and the test would hang.
    clock.waitForSleepers(1);
    // The clock counts nanoseconds: 4999 ms pass here, one short of the timeout, and the 1,000,000
    // ns added below reach 5000 ms exactly.
    clock.advance(4999'000'000);
    settle();
    EXPECT_FALSE(waiter.returned);
    clock.advance(1'000'000);
    waiter.thread.join();
    EXPECT_TRUE(waiter.timedOut);
    EXPECT_TRUE(waiter.ownedAfter);
}

TEST_F(SharedConditionTest, TimedWaitNotifiedInTimeReportsAWakeUp) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scoped(clock);
    Waiter waiter{fixture.runningWorker()};
    startWaiter(waiter, 5000);
    clock.waitForSleepers(1);
    // The virtual clock never advances in this test, so the wait can only end through this
    // notification.
    notifyOneUnderTheMutex();
    waiter.thread.join();
    EXPECT_FALSE(waiter.timedOut);
    EXPECT_TRUE(waiter.ownedAfter);
}

TEST_F(SharedConditionTest, TimedWaitLastsAtLeastItsTimeout) {
    mutex->lock(main.core);
    // Taken before the wait, so the measured span covers all of it. This test uses the real clock,
    // and nobody notifies.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(condition->wait(30, &main.isolate, main.core));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(mutex->isOwnedByCurrentThread());
    mutex->unlock();
}

TEST_F(SharedConditionTest, TerminationEndsTheWaitWithAnErrorAndWithoutTheMutex) {
    Waiter waiter{fixture.runningWorker()};
    startWaiter(waiter, -1, 2);
    waitForConditionWaiters(1);
    // The request wakes a waiter that has no time limit; its wait ends in the exception instead of
    // a return value.
    EXPECT_TRUE(fixture.aggregate->requestIsolateExit(waiter.worker.isolate.descriptor(), &main.core));
    waiter.thread.join();
    EXPECT_TRUE(waiter.threw);
    EXPECT_FALSE(waiter.ownedAfter);
    // This lock would block if either of the waiter's two holds were left. A count of 1 shows that
    // none was carried over.
    mutex->lock(main.core);
    EXPECT_EQ(mutex->holdCount(), 1u);
    mutex->unlock();
}

TEST_F(SharedConditionTest, HandledTimeoutInterruptReturnsOnlyWithTheMutex) {
    Waiter waiter{fixture.runningWorker()};
    startWaiter(waiter, -1, 2);
    waitForConditionWaiters(1);

    // Held by this thread throughout, so the waiter can handle its interrupt but cannot yet finish
    // its wait.
    mutex->lock(main.core);
    // Set before the wake-up, so that the woken worker finds the interrupt when it looks.
    waiter.worker.core.word = WorkerCore::kInterruptScriptTimeout;
    waiter.worker.isolate.wakeWaiters();
    ASSERT_TRUE(eventually([&] { return waiter.worker.core.handled.load() == 1; }));
    // Back in line for the mutex, which this thread still holds.
    ASSERT_TRUE(eventually([&] { return mutex->lockWaiters().waiterCount() == 1; }));
    EXPECT_FALSE(waiter.returned);
    mutex->unlock();

    waiter.thread.join();
    EXPECT_FALSE(waiter.threw);
    // A handled interrupt ends the wait with false although nobody notified, so a caller cannot
    // tell it from a notification by the result.
    EXPECT_FALSE(waiter.timedOut);
    EXPECT_TRUE(waiter.ownedAfter);
    EXPECT_EQ(waiter.holdsAfter, 2u);
}

TEST_F(SharedConditionTest, InterruptOfOneWorkerLeavesTheOtherWaiting) {
    Waiter target{fixture.runningWorker()}, bystander{fixture.runningWorker()};
    startWaiter(target, -1);
    startWaiter(bystander, -1);
    // The two may start in either order; what matters is that both wait before one is told to
    // exit.
    waitForConditionWaiters(2);
    EXPECT_TRUE(fixture.aggregate->requestIsolateExit(target.worker.isolate.descriptor(), &main.core));
    target.thread.join();
    EXPECT_TRUE(target.threw);
    settle();
    EXPECT_FALSE(bystander.returned);
    notifyOneUnderTheMutex();
    bystander.thread.join();
    EXPECT_FALSE(bystander.timedOut);
}

}  // namespace
}  // namespace Quenvar
