/*
 * Checks what ends a wait on an InterruptibleMonitor and what the wait then reports: a notify, a
 * timeout, or an interrupt of the waiting isolate. Tests that need a blocked waiter start it with
 * waitOnce on a second thread and call waitForWaiters, so that the wake-up cannot come before the
 * wait. They join the thread before reading whether the wait was interrupted or timed out. The
 * remaining tests wait on the test's own thread, because there the wait has to end without help.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/vm/WorkerTestSupport.h"
#include "vm/workers/InterruptibleMonitor.h"

namespace Quenvar {
namespace {

class InterruptibleMonitorTest : public ::testing::Test {
protected:
    // Atomic because the test thread reads returned while the waiter may still be running.
    struct Outcome {
        std::atomic<bool> returned{false};
        std::atomic<bool> interrupted{false};
        std::atomic<bool> timedOut{false};
    };

    // Waits once on the monitor for `isolate` on a new thread.
    std::thread waitOnce(Isolate& isolate, Outcome& outcome, int32_t timeoutMs = -1) {
        // Isolate and outcome are held by reference and must outlive the thread; timeoutMs is
        // copied because the parameter is gone once waitOnce returns.
        return std::thread([&, timeoutMs] {
            InterruptibleWait wait(monitor, isolate);
            wait.wait(timeoutMs);
            outcome.interrupted = wait.interrupted();
            outcome.timedOut = wait.timedOut();
            // Stored last, so a reader that sees returned set also finds the other two results in
            // place.
            outcome.returned = true;
        });
    }
    void waitForWaiters(int32_t count) {
        ASSERT_TRUE(eventually([&] { return monitor.waiterCount() == count; }));
    }
    // Gives a wait that ended wrongly 20 ms to set returned before a test checks that it is still
    // false.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    AggregateFixture fixture;
    InterruptibleMonitor monitor;
};

TEST_F(InterruptibleMonitorTest, InterruptedIsolateDoesNotWait) {
    TestIsolate& isolate = fixture.newIsolate();
    isolate.interrupt();
    InterruptibleWait wait(monitor, isolate);
    // No notify follows, so the wait has to return because of the interrupt requested before it
    // began.
    wait.wait(-1);
    EXPECT_TRUE(wait.interrupted());
    EXPECT_FALSE(wait.timedOut());
    EXPECT_FALSE(monitor.hasWaiters());
}

TEST_F(InterruptibleMonitorTest, TimeoutRequestOnTheCoreCountsAsInterrupt) {
    AggregateFixture::Worker worker = fixture.runningWorker();
    // The isolate itself is not interrupted here; the request stands in the core's word alone.
    worker.core.word = WorkerCore::kInterruptScriptTimeout;
    InterruptibleWait wait(monitor, worker.isolate);
    wait.wait(-1);
    EXPECT_TRUE(wait.interrupted());
}

TEST_F(InterruptibleMonitorTest, BroadcastsThatInterruptNobodyEndNoWait) {
    TestIsolate& isolate = fixture.newIsolate();
    Outcome outcome;
    std::thread thread = waitOnce(isolate, outcome);
    waitForWaiters(1);
    for (int i = 0; i < 3; ++i) monitor.interruptWaiters();
    settle();
    EXPECT_FALSE(outcome.returned);
    monitor.notifyOne();
    thread.join();
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_FALSE(outcome.timedOut);
}

TEST_F(InterruptibleMonitorTest, WakeWaitersEndsOnlyTheInterruptedIsolatesWait) {
    TestIsolate& target = fixture.newIsolate();
    TestIsolate& bystander = fixture.newIsolate();
    Outcome targetOutcome, bystanderOutcome;
    std::thread targetThread = waitOnce(target, targetOutcome);
    std::thread bystanderThread = waitOnce(bystander, bystanderOutcome);
    waitForWaiters(2);
    // Interrupt first, then wake: a woken waiter that finds no interrupt goes on waiting.
    target.interrupt();
    target.wakeWaiters();
    targetThread.join();
    EXPECT_TRUE(targetOutcome.interrupted);
    settle();
    EXPECT_FALSE(bystanderOutcome.returned);
    monitor.notifyAll();
    bystanderThread.join();
    EXPECT_FALSE(bystanderOutcome.interrupted);
}

TEST_F(InterruptibleMonitorTest, NotifyChosenForAnInterruptedWaiterGoesToTheNext) {
    TestIsolate& first = fixture.newIsolate();
    TestIsolate& second = fixture.newIsolate();
    Outcome firstOutcome, secondOutcome;
    std::thread firstThread = waitOnce(first, firstOutcome);
    // Counting the first waiter before the second thread starts fixes which of them is the oldest.
    waitForWaiters(1);
    std::thread secondThread = waitOnce(second, secondOutcome);
    waitForWaiters(2);
    // The oldest waiter is chosen, finds itself interrupted and hands the notify on.
    first.interrupt();
    // A single notify has to end both waits; if it were lost with the first waiter, the second
    // join would hang.
    monitor.notifyOne();
    firstThread.join();
    secondThread.join();
    EXPECT_TRUE(firstOutcome.interrupted);
    EXPECT_FALSE(secondOutcome.interrupted);
    EXPECT_FALSE(secondOutcome.timedOut);
}

TEST_F(InterruptibleMonitorTest, ZeroTimeoutReportsTimeOut) {
    TestIsolate& isolate = fixture.newIsolate();
    InterruptibleWait wait(monitor, isolate);
    wait.wait(0);
    EXPECT_TRUE(wait.timedOut());
    EXPECT_FALSE(wait.interrupted());
}

}  // namespace
}  // namespace Quenvar
