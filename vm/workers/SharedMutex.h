#pragma once
// The native mutex behind a script Mutex, shared by every worker that holds it.
//
// Free: owner 0 and holdCount 0. Owned: one thread with holdCount >= 1 holds the
// pthread mutex exactly once, however deep its recursion; only that thread writes owner
// and holdCount. Threads that wait to lock are queued on `lockWaiters` and get the
// mutex in the order they started waiting; a try never overtakes a waiting thread. A
// lock that returns normally always holds the mutex: an interrupt while waiting either
// throws into the caller or, once the core's interrupt handler has returned, goes back
// to waiting.

#include <atomic>
#include <cstdint>

#include <pthread.h>

#include "base/threads/PlatformCriticalSection.h"
#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/InterruptibleMonitor.h"

namespace Quenvar {

class Isolate;
class Toplevel;
class WorkerCore;

class SharedMutex : public FixedHeapRCObject {
public:
    SharedMutex();

    // False when the pthread mutex could not be made; such a mutex never locks.
    bool isInitialized() const { return m_mutex.created(); }

    // Locks for the calling thread, waiting for its turn. On a core that runs no
    // isolate it returns at once without locking. A termination while waiting is
    // raised in `toplevel` when given.
    void lock(WorkerCore& core, Toplevel* toplevel = nullptr);
    bool tryLock();
    // False, changing nothing, when the calling thread is not the owner.
    bool unlock();

    // Read without a lock: only the owner ever stores its own id.
    bool isOwnedByCurrentThread() const { return pthread_equal(m_owner.load(), pthread_self()); }
    // Meaningful to the owner only.
    uint64_t holdCount() const { return m_holdCount; }
    InterruptibleMonitor& lockWaiters() { return m_lockWaiters; }

protected:
    ~SharedMutex() override = default;
    void destroy() override;

private:
    friend class SharedCondition;

    // Waits in line until the pthread mutex is this thread's; returns holding it.
    void acquireInTurn(Isolate& isolate, WorkerCore& core, Toplevel* toplevel);
    void takeOwnership(uint64_t holdCount);
    // Gives up the hold entirely and wakes the threads waiting to lock.
    void releaseOwnership();

    Zunder::PlatformCriticalSection m_mutex;
    uint64_t m_holdCount = 0;
    std::atomic<pthread_t> m_owner{0};
    InterruptibleMonitor m_lockWaiters;
};

}  // namespace Quenvar
