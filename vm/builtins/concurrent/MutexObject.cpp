#include "vm/builtins/concurrent/MutexObject.h"

#include "base/telemetry/TelemetrySpan.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MutexObject::MutexObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

// The collector runs this on the worker's own thread: a mutex that thread still owns
// is released entirely before the handle goes.
MutexObject::~MutexObject() {
    SharedMutex* mutex = m_mutex.get();
    while (mutex && mutex->isOwnedByCurrentThread()) mutex->unlock();
}

// A mutex is made only in a core that runs a worker; the handle is then entered in the
// shared-object map, so the Mutex comes back as itself from other workers.
void MutexObject::ctor() {
    m_mutex = FixedHeapRef<SharedMutex>(new SharedMutex);
    if (!core()->boundIsolate() || !m_mutex->isInitialized())
        toplevel()->throwError(ErrorId::MutexCannotBeInitialized);
    toplevel()->getOrAddSharedObject(m_mutex.get(), this);
}

void MutexObject::lock() {
    Zunder::TelemetrySpan span(core()->gc->telemetry, ".player.mutex.lock");
    if (SharedMutex* mutex = m_mutex.get()) mutex->lock(*core(), toplevel());
}

bool MutexObject::tryLock() {
    Zunder::TelemetrySpan span(core()->gc->telemetry, ".player.mutex.trylock");
    SharedMutex* mutex = m_mutex.get();
    return mutex && mutex->tryLock();
}

void MutexObject::unlock() {
    SharedMutex* mutex = m_mutex.get();
    if (!mutex || !mutex->unlock()) toplevel()->throwIllegalOperationError(ErrorId::UnlockWithoutLock);
}

}  // namespace Quenvar
