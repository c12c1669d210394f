#include "api/system/WorkerDomainClass.h"

#include "api/system/WorkerDomainObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

WorkerDomainClass::WorkerDomainClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<WorkerDomainObject>) {
    createVanillaPrototype();
}

bool WorkerDomainClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_current);
    return ClassClosure::gcTrace(gc, cursor);
}

WorkerDomainObject* WorkerDomainClass::current() {
    if (!m_current) m_current = static_cast<WorkerDomainObject*>(ivtable()->createInstanceProc(this));
    return m_current.get();
}

}  // namespace Quenvar
