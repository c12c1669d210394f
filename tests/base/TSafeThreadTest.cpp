/*
 * Drives TSafeThread on real threads through start, exit request, suspension, list membership,
 * destruction and an out-of-memory abort. Most tests hand a Work to one of three thread functions,
 * which count their call in it and may then poll for the exit request or block at the gate, while
 * the test waits with waitForExit and compares. Where a wait has to run out, a VirtualClock is
 * stepped by hand, so no test spends the 2000 ms for real. The thread functions use locals of the
 * test, so a test must see its function finish before those go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <sched.h>

#include "base/memory/CriticalSection.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/threads/TMutex.h"
#include "base/threads/TSafeThread.h"
#include "base/threads/ThreadList.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

// Generous real-time limit for waits that end as soon as the thread does.
constexpr uint32_t kPlentyMillis = 10'000;

// A thread function's view of the test: its thread, a gate it may wait at, and what it
// saw.
struct Work {
    // Read only by runUntilExitRequested; tests that use the other two functions leave it null.
    TSafeThread* thread = nullptr;
    Gate release;
    // These are atomic because the started thread writes them while the test's thread may be
    // reading.
    std::atomic<int> calls{0};
    // Set as the last act of runUntilReleased, for the test that has destroyed its TSafeThread by
    // then and has no object left to wait on.
    std::atomic<bool> finished{false};
    std::atomic<bool> exitSeen{false};
};

void countCall(void* argument) {
    ++static_cast<Work*>(argument)->calls;
}

// Returns when asked to exit.
void runUntilExitRequested(void* argument) {
    auto* work = static_cast<Work*>(argument);
    ++work->calls;
    while (!work->thread->isExitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    work->exitSeen = true;
}

// Ignores exit requests and stays until the test opens the gate; touches nothing of
// its thread object.
void runUntilReleased(void* argument) {
    auto* work = static_cast<Work*>(argument);
    ++work->calls;
    work->release.waitUntilOpen();
    work->finished = true;
}

class TSafeThreadTest : public HeapTest {
protected:
    // Without a heap the thread's entry is refused and its function is not called, as
    // TSafeThreadWithoutHeap shows further down, so the fixture sets one up before each test.
    void SetUp() override { initHeap(); }
};

// The start answers that the thread was created even when it has finished by then, as a
// short function may: its owner must not read `isRunning` for that.
TEST_F(TSafeThreadTest, RunsTheFunctionAndFinishesReadyForAnotherStart) {
    TSafeThread thread(TSafeThread::kBackgroundKind);
    Work work;
    // The second round shows that a finished wait leaves the object reusable: the running flag and
    // the exit request must both read false again, and the call count must follow the round.
    for (int round = 1; round <= 2; ++round) {
        EXPECT_TRUE(thread.start(countCall, &work, TSafeThread::kSchedulingNormal, "counter", nullptr));
        EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
        EXPECT_EQ(work.calls, round);
        EXPECT_FALSE(thread.isRunning());
        EXPECT_FALSE(thread.isExitRequested());
    }
    EXPECT_EQ(thread.kind(), 98u);
    EXPECT_STREQ(thread.name(), "counter");
}

TEST_F(TSafeThreadTest, WaitForExitAsksTheThreadToStopAndThenClearsTheRequest) {
    TSafeThread thread;
    Work work;
    work.thread = &thread;
    thread.start(runUntilExitRequested, &work, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    // Certain only because runUntilExitRequested cannot return before waitForExit asks it to; a
    // function like countCall might be over by now.
    EXPECT_TRUE(thread.isRunning());
    Work second;
    EXPECT_FALSE(thread.start(countCall, &second, TSafeThread::kSchedulingNormal, nullptr, nullptr))
        << "a second start while the thread runs";
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_TRUE(work.exitSeen);
    EXPECT_FALSE(thread.isExitRequested());
    EXPECT_EQ(second.calls, 0);
}

TEST_F(TSafeThreadTest, WaitForExitOnAThreadNeverStartedRequestsNothing) {
    TSafeThread thread;
    // With nothing to wait for, even a time of 0 answers true, and no request is left behind for a
    // later start to meet.
    EXPECT_TRUE(thread.waitForExit(0));
    EXPECT_FALSE(thread.isExitRequested());
    EXPECT_STREQ(thread.name(), "");
}

TEST_F(TSafeThreadTest, WaitForExitGivesUpAfterItsTimeCheckingEveryTwentyMilliseconds) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    TSafeThread thread;
    Work work;
    thread.start(runUntilReleased, &work, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    std::atomic<bool> answered{false};
    // A plain bool is enough, since it is read only after join(), which orders the read after the
    // waiter's write. It starts as true so that only a real refusal passes the check.
    bool stopped = true;
    // The wait sleeps on the virtual clock, which this thread alone advances. Called from here it
    // would block with nobody left to move the time on.
    std::thread waiter([&] {
        stopped = thread.waitForExit(2000);
        answered = true;
    });
    int checks = 0;
    // Each pass waits for one sleep to begin, counts it and ends it by 20 ms, so 2000 ms take 2000
    // / 20 = 100 passes. The break is needed because `answered` may not be set yet after the last
    // advance, and waitForSleepers would then wait for a sleep that never comes.
    while (!answered) {
        clock.waitForSleepers(1);
        ++checks;
        clock.advance(20 * kMillisecond);
        if (checks == 100) break;
    }
    waiter.join();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(checks, 100);
    EXPECT_TRUE(thread.isRunning());
    // Giving up leaves the request standing; the later wait that sees the thread finish is the one
    // that clears it.
    EXPECT_TRUE(thread.isExitRequested());

    work.release.open();
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));  // ends by the thread's finish, not by time
    EXPECT_FALSE(thread.isExitRequested());
}

TEST_F(TSafeThreadTest, StartWhileTheExitIsStillRequestedRunsNothing) {
    TSafeThread thread;
    Work first, second;
    thread.start(runUntilReleased, &first, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    // A wait of 0 makes the request and gives up at once, as the gate is still closed. That leaves
    // the thread running with its exit requested, the state the next start has to refuse.
    EXPECT_FALSE(thread.waitForExit(0));
    ASSERT_TRUE(thread.isExitRequested());
    EXPECT_FALSE(thread.start(countCall, &second, TSafeThread::kSchedulingNormal, nullptr, nullptr));
    first.release.open();
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(first.calls, 1);
}

TEST_F(TSafeThreadTest, AListedThreadIsRegisteredWhileItRuns) {
    ThreadList list;
    TSafeThread thread;
    Work work;
    thread.start(runUntilReleased, &work, TSafeThread::kSchedulingNormal, nullptr, &list);
    // The list already holds the thread when start() returns, so no wait is needed here. The
    // closed gate keeps the thread from finishing, and so from leaving the list, before the check.
    EXPECT_TRUE(list.contains(&thread));
    EXPECT_EQ(thread.threadList(), &list);
    work.release.open();
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_FALSE(list.contains(&thread));
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(thread.threadList(), nullptr);
}

TEST_F(TSafeThreadTest, AFullListKeepsTheThreadFromStarting) {
    ThreadList list;
    // These are never started; they only take up every slot of the list.
    TSafeThread others[ThreadList::kMaxThreads];
    for (TSafeThread& other : others) ASSERT_TRUE(list.add(&other));
    TSafeThread thread;
    Work work;
    // The refused start must leave no trace: no running flag, no list pointer, no change to the
    // count, and a wait that succeeds as for a thread never started.
    EXPECT_FALSE(thread.start(countCall, &work, TSafeThread::kSchedulingNormal, nullptr, &list));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.threadList(), nullptr);
    EXPECT_FALSE(list.contains(&thread));
    EXPECT_EQ(list.count(), ThreadList::kMaxThreads);
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_EQ(work.calls, 0);
    // Empties the list before `others`, which was declared after it and so goes first, is
    // destroyed.
    for (TSafeThread& other : others) list.remove(&other);
}

// After the destructor's 2000 ms the thread may still run. Its own last bookkeeping
// must then touch neither the destroyed object nor the list the object was in (both
// are freed before the thread ends; the address sanitizer sees any touch).
TEST_F(TSafeThreadTest, DestroyingAThreadThatWillNotStopLeavesItNothingToTouch) {
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    // Held by unique_ptr so that the test decides when each is freed: the thread object first,
    // then the list, both while the function is still blocked at the gate. `work` stays on the
    // stack because the function goes on using it.
    auto list = std::make_unique<ThreadList>();
    auto thread = std::make_unique<TSafeThread>();
    Work work;
    thread->start(runUntilReleased, &work, TSafeThread::kSchedulingNormal, "stubborn", list.get());
    // The destructor waits on the virtual clock too, so it needs a thread of its own while this
    // one supplies the time.
    std::thread destroyer([&] { thread.reset(); });
    // Exactly 100 steps of 20 ms make up the 2000 ms. One more would wait for a sleeper after the
    // destructor had given up.
    for (int step = 0; step < 100; ++step) {
        clock.waitForSleepers(1);
        clock.advance(20 * kMillisecond);
    }
    destroyer.join();
    // The destructor has taken the object out of the list even though its thread runs on.
    EXPECT_EQ(list->count(), 0u);
    list.reset();
    work.release.open();
    while (!work.finished) std::this_thread::yield();
    // The bookkeeping follows the function's return; give it a moment to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(TSafeThreadTest, SuspendedThreadWaitsAtItsCheckUntilResumed) {
    // Created before markForSuspend() so that the two lines that call reports are recorded as
    // well.
    RecordedLifeEvents events;
    TSafeThread thread;
    struct Loop {
        TSafeThread* thread;
        std::atomic<int> passes{0};
    } loop{&thread};
    // Marked before the start, so the very first checkSuspend() waits. Marking a running thread
    // would let some passes through and `passes` could not be relied on to be 0.
    thread.markForSuspend();
    thread.start(
        [](void* argument) {
            auto* loop = static_cast<Loop*>(argument);
            while (!loop->thread->isExitRequested()) {
                // Comes before the increment, so a suspended thread cannot have counted a pass.
                loop->thread->checkSuspend();
                ++loop->passes;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        &loop, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    ASSERT_TRUE(events.waitForLineStartingWith("Thread Suspended: "));
    EXPECT_EQ(loop.passes, 0);
    thread.resume();
    while (loop.passes == 0) std::this_thread::yield();
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));

    char instance[16];
    // The events print only the low 32 bits of the object's address in hex, so the expected text
    // is cut the same way: 0x7ffd12345678 would appear as 12345678.
    std::snprintf(instance, sizeof instance, "%x", unsigned(uintptr_t(&thread)));
    const auto lines = events.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("Mark thread for suspending: id=", 0), 0u);
    EXPECT_EQ(lines[1], std::string("TSafeThread ") + instance + ": Marked for suspending\n");
    EXPECT_EQ(lines[2].rfind("Thread Start: id=", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Thread Suspended: id=", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Thread Resumed: id=", 0), 0u);
    for (const std::string& line : lines) {
        // The line that starts with the class name carries the instance at its front and was
        // compared whole above; the others end with it.
        if (line.rfind("TSafeThread", 0) == 0) continue;
        EXPECT_NE(line.find(std::string(", instance=") + instance + "\n"), std::string::npos) << line;
    }
}

TEST_F(TSafeThreadTest, OutOfMemoryAbortEndsTheFunctionAndReleasesItsLocks) {
    GCHeap* heap = GCHeap::instance();
    // Leaves room for 16 more pages, so the 1000 asked for in the thread cannot be granted and the
    // allocation aborts.
    heap->config().hardLimit = heap->totalHeapPages() + 16;
    struct Aborting {
        TMutex lock;
        std::atomic<bool> pastTheAbort{false};
    } aborting;
    TSafeThread thread;
    thread.start(
        [](void* argument) {
            auto* aborting = static_cast<Aborting*>(argument);
            // Held when the abort strikes, so the checks after the wait can tell whether the abort
            // lets go of it.
            CriticalSectionLocker locker(aborting->lock.section());
            GCHeap::instance()->allocPages(0, 1000);
            aborting->pastTheAbort = true;
        },
        &aborting, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_FALSE(aborting.pastTheAbort);
    EXPECT_EQ(aborting.lock.section()->lockCount(), 0u);
    bool lockFree = false;
    // A lock count of 0 does not prove that the native mutex is free, so a fresh thread tries to
    // take it. trylock answers 0 only on success and does not block if the mutex is still held.
    std::thread([&] {
        if (pthread_mutex_trylock(aborting.lock.section()->nativeMutex()) == 0) {
            lockFree = true;
            pthread_mutex_unlock(aborting.lock.section()->nativeMutex());
        }
    }).join();
    EXPECT_TRUE(lockFree);
}

TEST(TSafeThreadWithoutHeap, RefusedEntryRunsNothingAndTheThreadFinishes) {
    // This test uses no fixture and so sets up no heap. The assertion guards that condition,
    // because with a heap present the function would run.
    ASSERT_EQ(GCHeap::instance(), nullptr);
    TSafeThread thread;
    Work work;
    thread.start(countCall, &work, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    // A refused entry still has to go through the finish bookkeeping, or this wait would run to
    // its limit.
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(work.calls, 0);
}

// The elevated mode asks for a fixed-priority policy for the starting thread; without
// the privilege that is reported and the thread still starts.
TEST_F(TSafeThreadTest, ElevatedSchedulingIsAppliedOrReported) {
    TSafeThread thread;
    Work work;
    int policy = -1;
    testing::internal::CaptureStderr();
    // The policy change falls on whichever thread calls start(), so a helper thread takes it and
    // the test runner keeps its own scheduling.
    std::thread starter([&] {
        thread.start(countCall, &work, TSafeThread::kSchedulingElevated, nullptr, nullptr);
        sched_param parameters;
        pthread_getschedparam(pthread_self(), &policy, &parameters);
    });
    starter.join();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(thread.waitForExit(kPlentyMillis));
    EXPECT_EQ(work.calls, 1);
    // The machine's privileges decide which branch applies: either the policy was set and nothing
    // was printed, or it was not and the failed call is named on stderr.
    if (policy == SCHED_RR) {
        EXPECT_EQ(reported, "");
    } else {
        EXPECT_NE(reported.find("thread_policy_set"), std::string::npos) << reported;
    }
}

}  // namespace
}  // namespace Zunder
