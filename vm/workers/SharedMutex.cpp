#include "vm/workers/SharedMutex.h"

#include "vm/workers/Aggregate.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/WorkerCore.h"

namespace Quenvar {

SharedMutex::SharedMutex() {
    m_mutex.initMutex();
}

void SharedMutex::destroy() {
    m_mutex.destroyMutex();
    delete this;
}

// Recursive: the owner only counts again. Another thread waits its turn, first in,
// first served, and can be interrupted while it waits. Nothing happens for a core
// without an isolate or a mutex that is not initialized.
void SharedMutex::lock(WorkerCore& core, Toplevel* toplevel) {
    Isolate* isolate = core.isolateReference().get();
    if (!isolate || !isInitialized()) return;
    if (isOwnedByCurrentThread()) {
        ++m_holdCount;
        return;
    }
    acquireInTurn(*isolate, core, toplevel);
    takeOwnership(1);
}

// Takes the mutex when this thread is first in line and the mutex is free.
void SharedMutex::acquireInTurn(Isolate& isolate, WorkerCore& core, Toplevel* toplevel) {
    for (;;) {
        {
            InterruptibleWait wait(m_lockWaiters, isolate);
            for (;;) {
                if (wait.isFirstInLine() && pthread_mutex_trylock(m_mutex.nativeMutex()) == 0) return;
                wait.wait(-1);
                if (wait.interrupted()) break;
            }
        }
        // Throws unless the interrupt was a script-timeout request that the core's
        // handler dealt with; then this thread queues again.
        Aggregate::handleWaitInterrupt(isolate.aggregate(), core, toplevel);
    }
}

void SharedMutex::takeOwnership(uint64_t holdCount) {
    m_owner.store(pthread_self());
    m_holdCount = holdCount;
}

// Refuses while others wait, so a try never jumps the line.
bool SharedMutex::tryLock() {
    if (!isInitialized() || m_lockWaiters.hasWaiters()) return false;
    // The owner holds the pthread mutex once, whatever its depth, so a recursive try
    // only counts.
    if (isOwnedByCurrentThread()) {
        ++m_holdCount;
        return true;
    }
    if (pthread_mutex_trylock(m_mutex.nativeMutex()) != 0) return false;
    takeOwnership(1);
    return true;
}

// False when the calling thread is not the owner.
bool SharedMutex::unlock() {
    if (!isInitialized() || !isOwnedByCurrentThread()) return false;
    if (--m_holdCount > 0) return true;
    releaseOwnership();
    return true;
}

// Frees the mutex whatever its depth and wakes the line.
void SharedMutex::releaseOwnership() {
    m_holdCount = 0;
    m_owner.store(pthread_t{});
    pthread_mutex_unlock(m_mutex.nativeMutex());
    m_lockWaiters.notifyAll();
}

}  // namespace Quenvar
