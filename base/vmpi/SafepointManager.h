#pragma once
// Safepoints. A thread that runs script code registers a record with a manager. One
// thread (the requester) may ask every other registered thread to park at a safe point,
// run a task while all of them are parked, and then let them go on. The invariant:
// while a task runs, the requester holds the manager's mutex and every record in the
// manager's list is parked, and a parked thread leaves the parked state only under
// that mutex, so no parked thread runs script code until the task has ended.
//
// A thread parks by spilling its callee-saved registers, recording its stack top and
// setting `parked` (with full barriers around it), and then blocking: in a lock
// (`safepointAwareLock`) or a condition wait (`safepointAwareWait`). A requester
// therefore never waits for a thread that is merely blocked, and a collector may scan a
// parked thread's stack from `stackTop` conservatively. Running threads are asked to
// park by writing 3 into their core's interrupt word; the core then parks by a
// safepoint-aware lock of the manager's mutex.
//
// Records nest: a record registered while the thread already has one parks the outer
// record (its stack ends where the inner record lives) until the inner one leaves.

#include <atomic>
#include <cstdint>

#include <pthread.h>

#include "base/vmpi/WaitNotifyMonitor.h"

namespace Zunder {

class SafepointManager;

// Work run by a requester while every other registered thread is parked.
class SafepointTask {
public:
    virtual void run() = 0;

protected:
    ~SafepointTask() = default;
};

// One per thread and core, on the thread's stack. `requestWord` and `ownerId` are set
// by whoever registers the record, before `SafepointManager::enter`.
struct SafepointRecord {
    // The interrupt reason a safepoint request writes into a core's interrupt word.
    static constexpr int32_t kSafepointRequest = 3;

    // 1 while the thread is at a safe point; written by the owning thread.
    std::atomic<int32_t> parked{0};
    // The lowest live stack word when the thread parked (registers spilled below it).
    std::atomic<void*> stackTop{nullptr};
    SafepointRecord* previous = nullptr;
    // Guarded by the manager's mutex.
    SafepointRecord* listPrev = nullptr;
    SafepointRecord* listNext = nullptr;
    SafepointManager* manager = nullptr;
    std::atomic<int32_t>* requestWord = nullptr;
    // Equal for the records of one core, different between cores; records with the
    // requester's owner id are not asked to park.
    uintptr_t ownerId = 0;

    // The calling thread's innermost registered record, or null.
    static SafepointRecord* current();
};

class SafepointManager {
public:
    // Reads the processor count from the system.
    SafepointManager();
    // The processor count decides only the requester's spin policy (at least 1).
    explicit SafepointManager(uint32_t processorCount);
    ~SafepointManager();
    SafepointManager(const SafepointManager&) = delete;
    SafepointManager& operator=(const SafepointManager&) = delete;

    // Registers the calling thread's record (the record becomes its current one).
    void enter(SafepointRecord* record);
    // Unregisters it; the thread's previous record, if any, becomes current again.
    void leave(SafepointRecord* record);
    // Runs `task` while every other registered thread is parked. The caller must have
    // a current record. If the task throws, the manager is released before the
    // exception goes on.
    void requestSafepointTask(SafepointTask* task);

    WaitNotifyMonitor& monitor() { return m_monitor; }
    // The thread running a task, 0 otherwise.
    pthread_t requester() const { return m_requester.load(); }
    uint32_t processorCount() const { return m_processorCount; }
    // Head of the list of registered records (most recent first); read it only with
    // the manager's mutex held.
    SafepointRecord* records() const { return m_records; }

private:
    void pushRecord(SafepointRecord* record);
    void unlinkRecord(SafepointRecord* record);
    // Asks every running record to park; false when a core was busy with another
    // interrupt reason and the caller has to back off.
    bool requestParking(SafepointRecord* own);
    void waitUntilAllParked();

    SafepointRecord* m_records = nullptr;
    WaitNotifyMonitor m_monitor;
    std::atomic<pthread_t> m_requester{0};
    uint32_t m_processorCount;
};

// Locks `mutex`. When it is taken and the calling thread has a running record, the
// thread parks while it waits, so a safepoint request does not wait for it. Returns
// only with the mutex held; a lock the system refuses throws std::system_error.
void safepointAwareLock(pthread_mutex_t& mutex);

// Waits on `monitor`'s condition (its mutex held once by the caller). When the calling
// thread has a running record, it is parked for the length of the wait; the parked
// state ends under the manager's mutex, also when the wait ends by an exception.
void safepointAwareWait(WaitNotifyMonitor& monitor);

// The timed form of `safepointAwareWait`; true when the wait ended by time-out.
bool safepointAwareTimedWait(WaitNotifyMonitor& monitor, int32_t milliseconds);

// Holds a mutex taken by `safepointAwareLock` for the lifetime of a scope.
class SafepointAwareLocker {
public:
    explicit SafepointAwareLocker(pthread_mutex_t& mutex) : m_mutex(mutex) { safepointAwareLock(m_mutex); }
    ~SafepointAwareLocker() { pthread_mutex_unlock(&m_mutex); }
    SafepointAwareLocker(const SafepointAwareLocker&) = delete;
    SafepointAwareLocker& operator=(const SafepointAwareLocker&) = delete;

private:
    pthread_mutex_t& m_mutex;
};

}  // namespace Zunder
