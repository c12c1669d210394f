#pragma once
// The native condition behind a script Condition: threads that hold the condition's
// mutex wait here until notified. A wait gives up every hold of the mutex, waits, and
// takes the mutex back with the same hold count before it returns, in turn with the
// threads waiting to lock it. Only an error thrown into the caller (termination, or the
// core's interrupt handler) leaves it without the mutex.

#include <cstdint>

#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/InterruptibleMonitor.h"
#include "vm/workers/SharedMutex.h"

namespace Quenvar {

class Isolate;
class Toplevel;
class WorkerCore;

class SharedCondition : public FixedHeapRCObject {
public:
    explicit SharedCondition(SharedMutex* mutex);

    // Waits at most `timeoutMs` (-1: no limit) until notified; true when the time ran
    // out, false when woken. The calling thread must own the mutex; without an isolate,
    // or without owning the mutex, it answers false at once and changes nothing.
    // A termination is raised in `toplevel` when given.
    bool wait(int32_t timeoutMs, Isolate* isolate, WorkerCore& core, Toplevel* toplevel = nullptr);
    void notifyOne() { m_waiters.notifyOne(); }
    void notifyAll() { m_waiters.notifyAll(); }

    SharedMutex* mutex() const { return m_mutex.get(); }
    InterruptibleMonitor& waiters() { return m_waiters; }

protected:
    ~SharedCondition() override = default;
    void destroy() override;

private:
    FixedHeapRef<SharedMutex> m_mutex;
    InterruptibleMonitor m_waiters;
};

}  // namespace Quenvar
