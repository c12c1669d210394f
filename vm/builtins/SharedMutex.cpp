#include "builtins/SharedMutex.h"

#include "builtins/Aggregate.h"
#include "builtins/Isolate.h"
#include "builtins/WorkerCore.h"

namespace Quenvar {

SharedMutex::SharedMutex() { m_mutex.initMutex(); }

void SharedMutex::destroy() {
    m_mutex.destroyMutex();
    delete this;
}

void SharedMutex::lock(WorkerCore& core) {
    Isolate* isolate = core.isolateReference().get();
    if (!isolate || !isInitialized()) return;
    if (isOwnedByCurrentThread()) {
        ++m_holdCount;
        return;
    }
    acquireInTurn(*isolate, core);
    takeOwnership(1);
}

void SharedMutex::acquireInTurn(Isolate& isolate, WorkerCore& core) {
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
        Aggregate::handleWaitInterrupt(isolate.aggregate(), core);
    }
}

void SharedMutex::takeOwnership(uint64_t holdCount) {
    m_owner.store(pthread_self());
    m_holdCount = holdCount;
}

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

bool SharedMutex::unlock() {
    if (!isInitialized() || !isOwnedByCurrentThread()) return false;
    if (--m_holdCount > 0) return true;
    releaseOwnership();
    return true;
}

void SharedMutex::releaseOwnership() {
    m_holdCount = 0;
    m_owner.store(pthread_t{});
    pthread_mutex_unlock(m_mutex.nativeMutex());
    m_lockWaiters.notifyAll();
}

}  // namespace Quenvar
