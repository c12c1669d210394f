#include "vm/workers/SharedCondition.h"

#include "vm/workers/Aggregate.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/WorkerCore.h"

namespace Quenvar {

SharedCondition::SharedCondition(SharedMutex* mutex) : m_mutex(mutex) {}

void SharedCondition::destroy() {
    m_mutex.reset();
    delete this;
}

// Gives up the mutex for the wait and takes it back afterwards at the depth it was
// held, whether the wait was signalled or timed out; true when it timed out. A thread
// that does not own the mutex cannot wait.
bool SharedCondition::wait(int32_t timeoutMs, Isolate* isolate, WorkerCore& core, Toplevel* toplevel) {
    SharedMutex* mutex = m_mutex.get();
    if (!isolate || !mutex || !mutex->isOwnedByCurrentThread()) return false;

    const uint64_t savedHoldCount = mutex->m_holdCount;
    bool timedOut = false;
    bool interrupted = false;
    {
        // Registered before the mutex goes, so a notify made under the mutex after
        // this point reaches this thread.
        InterruptibleWait wait(m_waiters, *isolate);
        mutex->releaseOwnership();
        wait.wait(timeoutMs);
        timedOut = wait.timedOut();
        if (!wait.interrupted() && !timedOut) wait.waitUntilFirstInLine();
        interrupted = wait.interrupted();
    }
    // Throws unless a script-timeout request was handled; the mutex is then taken
    // back as after any wake-up.
    if (interrupted) Aggregate::handleWaitInterrupt(isolate->aggregate(), core, toplevel);
    mutex->acquireInTurn(*isolate, core, toplevel);
    mutex->takeOwnership(savedHoldCount);
    return timedOut;
}

}  // namespace Quenvar
