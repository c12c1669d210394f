#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

#include "base/vmpi/SafepointManager.h"
#include "tests/base/ParkingTestSupport.h"

namespace Zunder {
namespace {

class FunctionTask final : public SafepointTask {
public:
    explicit FunctionTask(std::function<void()> body) : m_body(std::move(body)) {}
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

// Registers a record on the calling thread for the lifetime of a scope.
class Registration {
public:
    Registration(SafepointManager& manager, SafepointRecord& record, uintptr_t ownerId,
                 std::atomic<int32_t>* requestWord)
        : m_manager(manager), m_record(record) {
        record.ownerId = ownerId;
        record.requestWord = requestWord;
        manager.enter(&record);
    }
    ~Registration() { m_manager.leave(&m_record); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    SafepointManager& m_manager;
    SafepointRecord& m_record;
};

// A stand-in for a core running script code on its own thread: it counts its turns and,
// when its interrupt word asks for a safepoint, parks the way a core's interrupt
// handling does, by a safepoint-aware lock of the manager's mutex.
class Core {
public:
    Core(SafepointManager& manager, uintptr_t ownerId, bool onOneProcessor)
        : m_manager(manager), m_ownerId(ownerId), m_onOneProcessor(onOneProcessor) {
        m_thread = std::thread([this] { run(); });
    }
    ~Core() { stop(); }

    void stop() {
        m_stopRequested = true;
        if (m_thread.joinable()) m_thread.join();
    }

    SafepointRecord record;
    std::atomic<int32_t> interruptWord{0};
    std::atomic<uint64_t> turns{0};
    std::atomic<bool> registered{false};

private:
    void run() {
        std::optional<OneProcessorScope> oneProcessor;
        if (m_onOneProcessor) oneProcessor.emplace();
        Registration registration(m_manager, record, m_ownerId, &interruptWord);
        registered = true;
        while (!m_stopRequested) {
            turns.fetch_add(1);
            int32_t request = SafepointRecord::kSafepointRequest;
            if (interruptWord.compare_exchange_strong(request, 0)) {
                safepointAwareLock(m_manager.monitor().mutex());
                m_manager.monitor().unlock();
            }
            std::this_thread::yield();
        }
    }

    SafepointManager& m_manager;
    uintptr_t m_ownerId;
    bool m_onOneProcessor;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
};

// ---- Requests to running cores ----------------------------------------------------------

class SafepointTaskWithCores : public testing::TestWithParam<uint32_t> {};

TEST_P(SafepointTaskWithCores, RunsWhileEveryOtherThreadIsParkedAndNoneGoesOnBeforeItEnds) {
    const uint32_t processors = GetParam();
    std::optional<OneProcessorScope> oneProcessor;
    if (processors == 1) oneProcessor.emplace();
    SafepointManager manager(processors);
    ASSERT_EQ(manager.processorCount(), processors);

    std::vector<std::unique_ptr<Core>> cores;
    for (uintptr_t owner = 10; owner < 13; ++owner)
        cores.push_back(std::make_unique<Core>(manager, owner, processors == 1));
    for (auto& core : cores) ASSERT_TRUE(waitUntil([&] { return core->registered.load(); }));

    SafepointRecord own;
    std::atomic<int32_t> ownWord{0};
    Registration registration(manager, own, 1, &ownWord);

    // Several rounds, so that a request left behind by one round would show in the next.
    for (int round = 0; round < 3; ++round) {
        std::vector<uint64_t> turnsAtStart;
        bool ran = false;
        FunctionTask task([&] {
            ran = true;
            EXPECT_EQ(manager.requester(), pthread_self());
            int registered = 0;
            for (SafepointRecord* record = manager.records(); record; record = record->listNext) ++registered;
            EXPECT_EQ(registered, 4);
            for (auto& core : cores) {
                EXPECT_EQ(core->record.parked.load(), 1);
                turnsAtStart.push_back(core->turns.load());
            }
            letOthersRun();
            for (size_t i = 0; i < cores.size(); ++i) {
                EXPECT_EQ(cores[i]->turns.load(), turnsAtStart[i]) << "core " << i << " ran during the task";
                EXPECT_EQ(cores[i]->record.parked.load(), 1);
            }
        });
        manager.requestSafepointTask(&task);
        ASSERT_TRUE(ran);
        EXPECT_EQ(manager.requester(), pthread_t(0));
        EXPECT_EQ(own.parked.load(), 0);
        for (size_t i = 0; i < cores.size(); ++i)
            ASSERT_TRUE(waitUntil([&] { return cores[i]->turns.load() > turnsAtStart[i] + 1; }));
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessorCounts, SafepointTaskWithCores, testing::Values(1u, 8u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "Processors" + std::to_string(info.param);
                         });

TEST(SafepointManager, ProcessorCountIsAtLeastOne) {
    EXPECT_EQ(SafepointManager(0).processorCount(), 1u);
    EXPECT_GE(SafepointManager().processorCount(), 1u);
}

TEST(SafepointManager, ARequestWithNoOtherThreadRunsAtOnceAndKeepsOtherReasonsOfItsOwnWord) {
    // A request the caller received before it became the requester is void; another
    // interrupt reason in its word is left for its core.
    struct Case {
        int32_t wordBefore;
        int32_t wordAfter;
    };
    for (auto [wordBefore, wordAfter] : {Case{0, 0}, {3, 0}, {1, 1}}) {
        SafepointManager manager(4);
        SafepointRecord own;
        std::atomic<int32_t> ownWord{wordBefore};
        Registration registration(manager, own, 1, &ownWord);
        bool ran = false;
        FunctionTask task([&] {
            ran = true;
            EXPECT_EQ(own.parked.load(), 1);
            EXPECT_EQ(manager.requester(), pthread_self());
        });
        manager.requestSafepointTask(&task);
        EXPECT_TRUE(ran) << wordBefore;
        EXPECT_EQ(ownWord.load(), wordAfter) << wordBefore;
        EXPECT_EQ(own.parked.load(), 0);
        EXPECT_EQ(manager.requester(), pthread_t(0));
    }
}

TEST(SafepointManager, ATaskThatThrowsReleasesTheManager) {
    SafepointManager manager(4);
    SafepointRecord own;
    std::atomic<int32_t> ownWord{0};
    Registration registration(manager, own, 1, &ownWord);
    FunctionTask task([] { throw std::runtime_error("task failed"); });
    EXPECT_THROW(manager.requestSafepointTask(&task), std::runtime_error);
    EXPECT_EQ(own.parked.load(), 0);
    EXPECT_EQ(manager.requester(), pthread_t(0));
    bool lockedElsewhere = false;
    std::thread([&] {
        lockedElsewhere = manager.monitor().tryLock();
        if (lockedElsewhere) manager.monitor().unlock();
    }).join();
    EXPECT_TRUE(lockedElsewhere);
}

TEST(SafepointManager, ARequesterBacksOffWhileACoreIsBusyWithAnotherReason) {
    SafepointManager manager(4);
    // This thread plays the core; its word holds another interrupt reason.
    SafepointRecord coreRecord;
    std::atomic<int32_t> coreWord{1};
    Registration coreRegistration(manager, coreRecord, 10, &coreWord);

    SafepointRecord requesterRecord;
    std::atomic<int32_t> requesterWord{0};
    std::atomic<bool> requesting{false};
    std::atomic<bool> taskRan{false};
    std::thread requester([&] {
        Registration registration(manager, requesterRecord, 20, &requesterWord);
        requesting = true;
        FunctionTask task([&] {
            EXPECT_EQ(coreRecord.parked.load(), 1);
            taskRan = true;
        });
        manager.requestSafepointTask(&task);
    });

    // Backing off, the requester has given up its requester mark and waits parked.
    ASSERT_TRUE(waitUntil(
        [&] { return requesting.load() && requesterRecord.parked.load() == 1 && manager.requester() == 0; }));
    letOthersRun();
    EXPECT_EQ(coreWord.load(), 1) << "the other reason was overwritten";
    EXPECT_FALSE(taskRan.load());

    // The core has handled its interrupt; a change announced on the manager's
    // condition makes the requester try again.
    coreWord.store(0);
    manager.monitor().lock();
    manager.monitor().notifyAll();
    manager.monitor().unlock();
    ASSERT_TRUE(waitUntil([&] { return coreWord.load() == SafepointRecord::kSafepointRequest; }));
    EXPECT_FALSE(taskRan.load());

    int32_t request = SafepointRecord::kSafepointRequest;
    ASSERT_TRUE(coreWord.compare_exchange_strong(request, 0));
    safepointAwareLock(manager.monitor().mutex());
    EXPECT_TRUE(taskRan.load());
    EXPECT_EQ(coreRecord.parked.load(), 0);
    manager.monitor().unlock();
    requester.join();
}

// ---- Threads blocked in safepoint-aware locks and waits -----------------------------------

// True while another thread holds `mutex`.
bool heldElsewhere(pthread_mutex_t& mutex) {
    if (pthread_mutex_trylock(&mutex) != 0) return true;
    pthread_mutex_unlock(&mutex);
    return false;
}

// A registered thread that blocks in a safepoint-aware call while this thread requests
// a task; the task releases what it waits for.
class SafepointBlocking : public testing::Test {
protected:
    void SetUp() override { m_registration.emplace(manager, own, 1, &ownWord); }
    void TearDown() override {
        if (blocked.joinable()) blocked.join();
        m_registration.reset();
    }

    // Requests a task that calls `release`; once the blocked thread holds `mutex` again,
    // it must stay parked and not return until the task has ended.
    void requestTaskThatReleases(pthread_mutex_t& mutex, const std::function<void()>& release) {
        FunctionTask task([&] {
            release();
            ASSERT_TRUE(waitUntil([&] { return heldElsewhere(mutex); }));
            letOthersRun();
            EXPECT_FALSE(returned.load());
            EXPECT_EQ(blockedRecord.parked.load(), 1);
        });
        manager.requestSafepointTask(&task);
        ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
        EXPECT_EQ(blockedRecord.parked.load(), 0);
    }

    void startBlockedThread(std::function<void()> body) {
        blocked = std::thread([this, body = std::move(body)] {
            Registration registration(manager, blockedRecord, 10, &blockedWord);
            body();
            returned = true;
        });
    }

    SafepointManager manager{4};
    SafepointRecord own;
    std::atomic<int32_t> ownWord{0};
    SafepointRecord blockedRecord;
    std::atomic<int32_t> blockedWord{0};
    std::atomic<bool> returned{false};
    std::thread blocked;

private:
    std::optional<Registration> m_registration;
};

TEST_F(SafepointBlocking, AThreadInALockIsParkedAndCannotGoOnUntilTheTaskEnds) {
    pthread_mutex_t wanted = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&wanted);
    std::atomic<uintptr_t> callerFrame{0};
    startBlockedThread([&] {
        callerFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        safepointAwareLock(wanted);
        pthread_mutex_unlock(&wanted);
    });
    ASSERT_TRUE(waitUntil([&] { return blockedRecord.parked.load() == 1; }));
    // The recorded stack top lies below the frame that asked for the lock.
    const auto stackTop = reinterpret_cast<uintptr_t>(blockedRecord.stackTop.load());
    EXPECT_LT(stackTop, callerFrame.load());
    EXPECT_LT(callerFrame.load() - stackTop, 64u * 1024);

    // The thread takes the mutex, then waits in its parked state for the manager.
    requestTaskThatReleases(wanted, [&] { pthread_mutex_unlock(&wanted); });
    EXPECT_EQ(blockedWord.load(), 0) << "a parked thread was asked to park";
}

TEST_F(SafepointBlocking, AThreadInAWaitIsParkedAndCannotGoOnUntilTheTaskEnds) {
    // A plain and a timed wait; the timed one must not run out while it is parked.
    const std::function<void(WaitNotifyMonitor&)> waits[] = {
        [](WaitNotifyMonitor& monitor) { safepointAwareWait(monitor); },
        [](WaitNotifyMonitor& monitor) { EXPECT_FALSE(safepointAwareTimedWait(monitor, 60'000)); },
    };
    for (const auto& wait : waits) {
        WaitNotifyMonitor monitor;
        bool released = false;
        returned = false;
        startBlockedThread([&] {
            monitor.lock();
            while (!released) wait(monitor);
            monitor.unlock();
        });
        ASSERT_TRUE(waitUntil([&] { return blockedRecord.parked.load() == 1; }));

        // The thread wakes and retakes the monitor, then waits parked for the manager. It
        // is notified from a thread outside the safepoint protocol: a task that locked the
        // monitor itself would take it after the manager, the reverse of the waiter.
        requestTaskThatReleases(monitor.mutex(), [&] {
            std::thread([&] {
                monitor.lock();
                released = true;
                monitor.notifyAll();
                monitor.unlock();
            }).join();
        });
        blocked.join();
    }
}

TEST(SafepointManager, AWaitEndedByCancellationStillEndsTheParkedState) {
    SafepointManager manager(4);
    WaitNotifyMonitor monitor;
    SafepointRecord record;
    struct Shared {
        SafepointManager& manager;
        WaitNotifyMonitor& monitor;
        SafepointRecord& record;
    } shared{manager, monitor, record};

    // Cancellation unwinds the waiting thread as an exception from inside the wait.
    pthread_t waiter;
    ASSERT_EQ(pthread_create(
                  &waiter, nullptr,
                  [](void* argument) -> void* {
                      auto& shared = *static_cast<Shared*>(argument);
                      shared.manager.enter(&shared.record);
                      struct Unlock {
                          WaitNotifyMonitor& monitor;
                          ~Unlock() { monitor.unlock(); }
                      };
                      shared.monitor.lock();
                      Unlock unlock{shared.monitor};
                      for (;;) safepointAwareWait(shared.monitor);
                  },
                  &shared),
              0);
    ASSERT_TRUE(waitUntil([&] { return record.parked.load() == 1; }));
    pthread_cancel(waiter);
    pthread_join(waiter, nullptr);

    EXPECT_EQ(record.parked.load(), 0);
    EXPECT_TRUE(manager.monitor().tryLock());
    manager.monitor().unlock();
    EXPECT_TRUE(monitor.tryLock());
    monitor.unlock();
    manager.monitor().lock();
    EXPECT_EQ(manager.records(), &record);
    manager.monitor().unlock();
}

TEST(SafepointManager, AFailedLockThrowsAndLeavesTheParkedState) {
    // An error-checking mutex that the caller holds already refuses a second lock.
    for (bool registered : {false, true}) {
        SafepointManager manager(4);
        SafepointRecord record;
        std::optional<Registration> registration;
        if (registered) registration.emplace(manager, record, 1, nullptr);

        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_t mutex;
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);

        pthread_mutex_lock(&mutex);
        EXPECT_THROW(safepointAwareLock(mutex), std::system_error) << registered;
        EXPECT_EQ(record.parked.load(), 0);
        // The caller still has the one hold it had before.
        bool held = false;
        std::thread([&] { held = heldElsewhere(mutex); }).join();
        EXPECT_TRUE(held);
        EXPECT_EQ(pthread_mutex_unlock(&mutex), 0);
        pthread_mutex_destroy(&mutex);
    }
}

// ---- Nested records ------------------------------------------------------------------

TEST(SafepointManager, AnInnerRecordParksTheOuterOneUntilItLeaves) {
    SafepointManager manager(4);
    SafepointRecord outer;
    SafepointRecord inner;
    EXPECT_EQ(SafepointRecord::current(), nullptr);
    manager.enter(&outer);
    EXPECT_EQ(SafepointRecord::current(), &outer);
    EXPECT_EQ(outer.manager, &manager);
    EXPECT_EQ(outer.previous, nullptr);

    manager.enter(&inner);
    EXPECT_EQ(SafepointRecord::current(), &inner);
    EXPECT_EQ(inner.previous, &outer);
    EXPECT_EQ(outer.parked.load(), 1);
    EXPECT_EQ(inner.parked.load(), 0);
    EXPECT_EQ(outer.stackTop.load(), &inner);
    EXPECT_EQ(manager.records(), &inner);
    EXPECT_EQ(inner.listNext, &outer);
    EXPECT_EQ(outer.listPrev, &inner);

    manager.leave(&inner);
    EXPECT_EQ(SafepointRecord::current(), &outer);
    EXPECT_EQ(outer.parked.load(), 0);
    EXPECT_EQ(inner.manager, nullptr);
    EXPECT_EQ(manager.records(), &outer);
    EXPECT_EQ(outer.listPrev, nullptr);

    manager.leave(&outer);
    EXPECT_EQ(SafepointRecord::current(), nullptr);
    EXPECT_EQ(manager.records(), nullptr);
}

TEST(SafepointManager, RecordsLeaveFromTheMiddleOfTheList) {
    SafepointManager manager(4);
    SafepointRecord records[3];
    std::thread threads[3];
    std::atomic<int> entered{0};
    std::atomic<bool> middleMayLeave{false};
    std::atomic<bool> restMayLeave{false};
    for (int i = 0; i < 3; ++i)
        threads[i] = std::thread([&, i] {
            // Entered one after another, so the list is 2, 1, 0.
            ASSERT_TRUE(waitUntil([&] { return entered.load() == i; }));
            manager.enter(&records[i]);
            ++entered;
            ASSERT_TRUE(waitUntil([&] { return (i == 1 ? middleMayLeave : restMayLeave).load(); }));
            manager.leave(&records[i]);
        });
    ASSERT_TRUE(waitUntil([&] { return entered.load() == 3; }));
    middleMayLeave = true;
    threads[1].join();
    manager.monitor().lock();
    EXPECT_EQ(manager.records(), &records[2]);
    EXPECT_EQ(records[2].listNext, &records[0]);
    EXPECT_EQ(records[0].listPrev, &records[2]);
    manager.monitor().unlock();
    restMayLeave = true;
    threads[0].join();
    threads[2].join();
    EXPECT_EQ(manager.records(), nullptr);
}

TEST(SafepointManager, AThreadInsideAnInnerScopeStaysParkedForTheOuterManagersTask) {
    SafepointManager outerManager(4);
    SafepointManager innerManager(4);
    SafepointRecord outer;
    SafepointRecord inner;
    std::atomic<int32_t> outerWord{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> mayLeave{false};
    std::atomic<bool> left{false};
    std::thread nested([&] {
        Registration outerRegistration(outerManager, outer, 10, &outerWord);
        innerManager.enter(&inner);
        inside = true;
        // Runs under the inner record only; the outer manager counts it as parked.
        ASSERT_TRUE(waitUntil([&] { return mayLeave.load(); }));
        innerManager.leave(&inner);
        left = true;
    });
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }));

    SafepointRecord own;
    std::atomic<int32_t> ownWord{0};
    Registration registration(outerManager, own, 1, &ownWord);
    FunctionTask task([&] {
        EXPECT_EQ(outer.parked.load(), 1);
        mayLeave = true;
        // Leaving the inner record ends the outer one's parked state only after the task.
        ASSERT_TRUE(waitUntil([&] {
            innerManager.monitor().lock();
            const bool gone = innerManager.records() == nullptr;
            innerManager.monitor().unlock();
            return gone;
        }));
        letOthersRun();
        EXPECT_FALSE(left.load());
        EXPECT_EQ(outer.parked.load(), 1);
    });
    outerManager.requestSafepointTask(&task);
    EXPECT_EQ(outerWord.load(), 0) << "a parked record was asked to park";
    nested.join();
    EXPECT_TRUE(left.load());
}

}  // namespace
}  // namespace Zunder
