#include "vm/builtins/concurrent/ConditionObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/memory/GC.h"
#include "base/telemetry/TelemetrySpan.h"
#include "vm/builtins/concurrent/MutexClass.h"
#include "vm/builtins/concurrent/MutexObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ConditionObject::ConditionObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool ConditionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_mutex);
    return false;
}

// The checks come before anything is made: a core outside every worker, then a null
// Mutex. The handle is entered in the shared-object map like a Mutex's.
void ConditionObject::ctor(MutexObject* mutex) {
    if (!core()->boundIsolate()) toplevel()->throwError(ErrorId::ConditionCannotBeInitialized);
    if (!mutex) toplevel()->throwArgumentError(ErrorId::NullPointer, "mutex");
    m_mutex = mutex;
    m_condition = FixedHeapRef<SharedCondition>(new SharedCondition(mutex->sharedMutex()));
    toplevel()->getOrAddSharedObject(m_condition.get(), this);
}

MutexObject* ConditionObject::get_mutex() {
    if (!m_mutex && m_condition && m_condition->mutex())
        m_mutex = MutexClass::objectFor(toplevel(), m_condition->mutex());
    return m_mutex;
}

void ConditionObject::requireOwnedMutex(int errorId) {
    SharedMutex* mutex = m_condition ? m_condition->mutex() : nullptr;
    if (!mutex || !mutex->isOwnedByCurrentThread()) toplevel()->throwIllegalOperationError(errorId);
}

// A timeout is -1 (no limit) or a number of milliseconds of at least 0, taken up to the
// next whole millisecond; NaN is no number of milliseconds and is refused as well.
bool ConditionObject::wait(double timeout) {
    if (std::isnan(timeout) || (timeout < 0 && timeout != -1))
        toplevel()->throwArgumentError(ErrorId::InvalidConditionTimeout);
    requireOwnedMutex(ErrorId::ConditionWaitWithoutMutex);
    const int32_t timeoutMs = timeout == -1 ? -1 : int32_t(std::min(std::ceil(timeout), double(INT32_MAX)));
    Zunder::TelemetrySpan span(core()->gc->telemetry, ".player.condition.wait");
    return m_condition->wait(timeoutMs, core()->boundIsolate(), *core(), toplevel());
}

void ConditionObject::notify() {
    requireOwnedMutex(ErrorId::ConditionNotifyWithoutMutex);
    m_condition->notifyOne();
}

void ConditionObject::notifyAll() {
    requireOwnedMutex(ErrorId::ConditionNotifyAllWithoutMutex);
    m_condition->notifyAll();
}

}  // namespace Quenvar
