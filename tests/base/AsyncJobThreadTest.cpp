/*
 * Runs jobs through a player's job thread and checks who runs, completes, cancels and deletes
 * them. A job enqueued for the player runs on the job thread, which then queues a message;
 * `deliverMessages` completes and deletes the job on the test's own thread. The journal collects
 * these steps from both threads. Idle time passes on a virtual clock, so a test waits until the
 * thread sleeps on it before advancing it. The registry deletes a job thread only once it has been
 * both cancelled and stopped.
 */
#include "base/jobs/AsyncJobThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/jobs/AsyncJob.h"
#include "base/jobs/AsyncJobContext.h"
#include "base/net/ASyncIterator.h"
#include "base/net/ASyncManager.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/FakeAsyncPlayer.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/base/ThreadTestSupport.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

// What happened to the jobs, in order, and on which thread.
class JobJournal {
public:
    explicit JobJournal(std::thread::id mainThread) : m_mainThread(mainThread) {}
    void add(const std::string& event, bool withThread = false) {
        // Called from the job thread and the test's thread alike. The label further down compares
        // the calling thread with the one that built the fixture.
        std::lock_guard lock(m_mutex);
        if (!withThread) {
            m_events.push_back(event);
        } else {
            m_events.push_back(event + (std::this_thread::get_id() == m_mainThread ? " on main" : " on job"));
        }
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Set in `SetUp`, before a job thread exists, and only read afterwards, so it needs no lock.
    NetworkASyncPlayer* player = nullptr;  // the player completions are expected for

private:
    std::thread::id m_mainThread;
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class RecordingJob final : public AsyncJob {
public:
    RecordingJob(JobJournal& journal, int number) : m_journal(journal), m_name(std::to_string(number)) {}
    // Deletion is an event of its own, so a test can tell a job that was dropped from one that
    // completed. The journal has to outlive the jobs.
    ~RecordingJob() override { m_journal.add("delete " + m_name); }

    void run(AsyncJobContext& context) override {
        ranOn = &context.jobThread();
        m_journal.add("run " + m_name, true);
        // The run is in the journal before the gate opens, so a test that waited for `started` can
        // count on finding it there.
        if (started) started->open();
        if (release) release->waitUntilOpen();
    }
    void complete(NetworkASyncPlayer* player) override {
        m_journal.add("complete " + m_name + (player == m_journal.player ? "" : " for another player"), true);
    }
    // Only notes the call. A job blocked on `release` stays blocked until the test opens that
    // gate.
    void cancel() override { m_journal.add("cancel " + m_name); }

    Gate* started = nullptr;
    Gate* release = nullptr;
    AsyncJobThread* ranOn = nullptr;

private:
    JobJournal& m_journal;
    std::string m_name;
};

using Events = std::vector<std::string>;

class AsyncJobThreadTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        initHeap();
        journal.player = &player;
    }
    // Every job thread ends before the heap and the player go.
    void TearDown() override {
        // The pointers are gathered first, so the iterator is gone before the threads are stopped
        // and the registry deletes them.
        std::vector<AsyncJobThread*> threads;
        {
            ASyncIterator operations(registry, nullptr);
            while (NetworkASync* operation = operations.next())
                threads.push_back(static_cast<AsyncJobThread*>(operation));
        }
        for (AsyncJobThread* thread : threads) {
            // Both calls are needed: a thread that is stopped but not cancelled does not count as
            // finished, and `removeFinished` would leave it registered.
            thread->cancel();
            thread->stop();
            thread->waitUntilStopped();
        }
        registry.removeFinished(nullptr);
        EXPECT_EQ(registered(), 0u);
        HeapTest::TearDown();
    }

    RecordingJob* job(int number) { return new RecordingJob(journal, number); }
    // A job that opens `started` when it runs and then waits for `release`.
    RecordingJob* blockingJob(int number, Gate& started, Gate& release) {
        RecordingJob* blocker = job(number);
        blocker->started = &started;
        blocker->release = &release;
        return blocker;
    }
    // Ends a job thread the way its retirement does, and lets the registry delete it.
    void retire(AsyncJobThread* thread) {
        thread->cancel();
        thread->stop();
        thread->waitUntilStopped();
        registry.removeFinished(nullptr);
    }
    size_t registered() {
        size_t count = 0;
        ASyncIterator operations(registry, nullptr);
        while (operations.next()) ++count;
        return count;
    }

    // The order of these members matters. They are destroyed in reverse, so the player goes before
    // the registry it was given, and the journal goes last, after whatever may still write to it.
    JobJournal journal{std::this_thread::get_id()};
    VirtualClock clock;
    ScopedClockSource useClock{clock};
    ASyncManager registry;
    FakeAsyncPlayer player{registry};
};

TEST_F(AsyncJobThreadTest, JobsRunInOrderOnTheJobThreadAndCompleteInOrderOnThePlayersThread) {
    RecordingJob* first = job(1);
    AsyncJobThread::enqueueForPlayer(first, &player);
    AsyncJobThread::enqueueForPlayer(job(2), &player);
    AsyncJobThread::enqueueForPlayer(job(3), &player);
    AsyncJobThread* thread = player.jobThread();
    ASSERT_NE(thread, nullptr);
    // Three jobs but one registered operation: the first enqueue starts the thread and the other
    // two share it.
    EXPECT_EQ(registered(), 1u);
    ASSERT_TRUE(player.waitForMessages(3));
    EXPECT_EQ(journal.events(), (Events{"run 1 on job", "run 2 on job", "run 3 on job"}));
    // Has to be read before the delivery below, which deletes the job.
    EXPECT_EQ(first->ranOn, thread);

    EXPECT_EQ(player.deliverMessages(), 3);
    EXPECT_EQ(journal.events(),
              (Events{"run 1 on job", "run 2 on job", "run 3 on job", "complete 1 on main", "delete 1",
                      "complete 2 on main", "delete 2", "complete 3 on main", "delete 3"}));
    EXPECT_EQ(player.jobThread(), thread);
    EXPECT_FALSE(thread->isFinished());
}

TEST_F(AsyncJobThreadTest, TenIdleSecondsRetireTheThreadAndTheNextJobStartsANewOne) {
    AsyncJobThread* thread = player.getBackgroundWorkManager();
    // Kept as a value because the registry deletes the thread further down. The comparison uses
    // ids, not addresses, since a new thread could be allocated where the old one was.
    const int64_t firstId = thread->id();
    // If time moved before the thread had begun its wait, the timeout could be counted from a
    // later moment and the steps below would fall short.
    clock.waitForSleepers(1);
    // One millisecond short of the timeout, so nothing may be asked yet; the single millisecond
    // further down completes it.
    clock.advance((AsyncJobThread::kWaitTimeoutMillis - 1) * kMillisecond);
    clock.waitForSleepers(1);
    EXPECT_EQ(player.queuedMessages(), 0u);

    clock.advance(kMillisecond);
    ASSERT_TRUE(player.waitForMessages(1));
    clock.waitForSleepers(1);  // waiting once more, having asked once
    EXPECT_EQ(player.queuedMessages(), 1u);
    // The thread only asks. It is this delivery, on the player's side, that detaches and cancels
    // it.
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(player.jobThread(), nullptr);
    EXPECT_TRUE(thread->cancelled());

    // Cancelling does not end the thread at once. The pointer stays valid until `removeFinished`.
    thread->waitUntilStopped();
    EXPECT_TRUE(thread->isFinished());
    registry.removeFinished(&player);
    EXPECT_EQ(registered(), 0u);

    AsyncJobThread::enqueueForPlayer(job(1), &player);
    ASSERT_NE(player.jobThread(), nullptr);
    EXPECT_NE(player.jobThread()->id(), firstId);
    ASSERT_TRUE(player.waitForMessages(1));
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(journal.events(), (Events{"run 1 on job", "complete 1 on main", "delete 1"}));
}

TEST_F(AsyncJobThreadTest, IdleTimeoutWithACompletionOutstandingAsksNothing) {
    AsyncJobThread::enqueueForPlayer(job(1), &player);
    ASSERT_TRUE(player.waitForMessages(1));
    clock.waitForSleepers(1);
    clock.advance(AsyncJobThread::kWaitTimeoutMillis * kMillisecond);
    clock.waitForSleepers(1);
    EXPECT_EQ(player.queuedMessages(), 1u);  // the completion only

    EXPECT_EQ(player.deliverMessages(), 1);
    // The thread has been asleep again since the first timeout, so this ends its second wait. With
    // the completion delivered, nothing is outstanding and it asks.
    clock.advance(AsyncJobThread::kWaitTimeoutMillis * kMillisecond);
    ASSERT_TRUE(player.waitForMessages(1));
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(player.jobThread(), nullptr);
}

TEST_F(AsyncJobThreadTest, IdleQuestionArrivingAfterNewWorkDoesNothing) {
    AsyncJobThread* thread = player.getBackgroundWorkManager();
    clock.waitForSleepers(1);
    clock.advance(AsyncJobThread::kWaitTimeoutMillis * kMillisecond);
    ASSERT_TRUE(player.waitForMessages(1));

    Gate release;
    RecordingJob* work = job(1);
    // The gate keeps the job from finishing, so the idle question is the only message in the
    // queue. Without it, the job's completion could be delivered as well and the count could be 2.
    work->release = &release;
    AsyncJobThread::enqueueForPlayer(work, &player);
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(player.jobThread(), thread);
    EXPECT_FALSE(thread->cancelled());

    release.open();
    ASSERT_TRUE(player.waitForMessages(1));
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(journal.events(), (Events{"run 1 on job", "complete 1 on main", "delete 1"}));
}

TEST_F(AsyncJobThreadTest, StopCancelsTheRunningJobAndDeletesTheWaitingOnesUnrun) {
    Gate started, release;
    AsyncJobThread::enqueueForPlayer(blockingJob(0, started, release), &player);
    for (int number = 1; number <= 3; ++number) AsyncJobThread::enqueueForPlayer(job(number), &player);
    // Without this wait, job 0 might still be in the queue when the stop comes and be deleted
    // unrun like the others.
    started.waitUntilOpen();
    AsyncJobThread* thread = player.jobThread();

    // Returns while job 0 is still blocked: the running job is only told to cancel, and the
    // waiting ones are cancelled and deleted in queue order before the call returns.
    thread->stop();
    EXPECT_EQ(player.jobThread(), nullptr);
    EXPECT_TRUE(thread->isQueueEmpty());
    EXPECT_EQ(journal.events(), (Events{"run 0 on job", "cancel 0", "cancel 1", "delete 1", "cancel 2",
                                        "delete 2", "cancel 3", "delete 3"}));

    // The running job noticed nothing here; it finishes and still reports back.
    release.open();
    thread->waitUntilStopped();
    EXPECT_FALSE(thread->isFinished());  // stopped, but not cancelled
    EXPECT_EQ(player.deliverMessages(), 1);
    EXPECT_EQ(journal.events().back(), "delete 0");
    // The missing cancel makes the thread finished. Its stop and wait are repeated here on a
    // thread that has already ended.
    retire(thread);
    EXPECT_EQ(registered(), 0u);
}

TEST_F(AsyncJobThreadTest, JobQueuedAfterStopIsDeletedWithTheThreadWithoutRunning) {
    AsyncJobThread* thread = player.getBackgroundWorkManager();
    thread->stop();
    thread->waitUntilStopped();
    // Goes to the thread directly. After a stop the player has no job thread, so
    // `enqueueForPlayer` would start a new one instead.
    thread->enqueue(job(7));
    EXPECT_FALSE(thread->isQueueEmpty());
    thread->cancel();
    registry.removeFinished(nullptr);
    EXPECT_EQ(registered(), 0u);
    // Neither run nor cancelled: the job goes when the registry deletes the thread that holds it.
    EXPECT_EQ(journal.events(), (Events{"delete 7"}));
}

TEST_F(AsyncJobThreadTest, PlayerShutdownStopsTheJobThreadAndTheRegistryDeletesIt) {
    Gate started, release;
    AsyncJobThread::enqueueForPlayer(blockingJob(0, started, release), &player);
    AsyncJobThread::enqueueForPlayer(job(1), &player);
    started.waitUntilOpen();
    AsyncJobThread* thread = player.jobThread();

    // The shutdown pauses on the virtual clock between its passes: keep time moving.
    std::atomic<bool> finished{false};
    // Needs a thread of its own, because the call sleeps on the clock that this thread has to
    // advance.
    std::thread shutdown([&] {
        registry.shutdownPlayer(&player);
        finished = true;
    });
    while (!finished.load()) {
        clock.advance(ASyncManager::kShutdownPassPauseMillis * kMillisecond);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    shutdown.join();
    EXPECT_EQ(player.jobThread(), nullptr);
    EXPECT_TRUE(thread->cancelled());
    // The job is still held at this point, so the shutdown has returned without waiting for it and
    // has detached the thread from the player.
    EXPECT_EQ(thread->player(), nullptr);

    release.open();
    thread->waitUntilStopped();
    registry.removeFinished(nullptr);
    EXPECT_EQ(registered(), 0u);
    EXPECT_EQ(player.queuedMessages(), 0u);
    // The cancelled thread's report of the running job was dropped with the job.
    EXPECT_EQ(journal.events(), (Events{"run 0 on job", "cancel 0", "cancel 1", "delete 1", "delete 0"}));
}

}  // namespace
}  // namespace Zunder
