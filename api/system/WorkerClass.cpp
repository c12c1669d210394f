/*
 * Finds or makes the Worker object for an isolate and keeps the calling worker's own one at hand.
 * Lookups by isolate go through the toplevel's shared-object map, so repeated requests give the
 * same object. The class must therefore be reachable from its toplevel before a Worker is made.
 */
#include "api/system/WorkerClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/WorkerDomainClass.h"
#include "api/system/WorkerObject.h"
#include "vm/builtins/concurrent/SharedObjectTransfer.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/SharedScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

WorkerClass::WorkerClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<WorkerObject>) {
    createVanillaPrototype();
    toplevel()->getOrAddSharedObject(&Toplevel::kWorkerClassKey, this);
}

bool WorkerClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_current);
    return ClassClosure::gcTrace(gc, cursor);
}

WorkerClass* WorkerClass::of(Toplevel* toplevel) {
    // The class already made is preferred; the lookup by class index is the fallback for a
    // toplevel where Worker has not been used yet.
    if (ScriptObject* made = toplevel->workerClass()) return static_cast<WorkerClass*>(made);
    return static_cast<WorkerClass*>(apiClass(toplevel, abcblock::Api::vantor_system_Worker::classIndex));
}

WorkerObject* WorkerClass::current() {
    if (m_current) return m_current.get();
    // Going through the map makes this the same object that objectFor returns for the bound
    // isolate. Without an isolate there is no map key, so an unbound instance is made and
    // m_current alone keeps it unique.
    if (Isolate* isolate = core()->boundIsolate())
        m_current = objectFor(toplevel(), isolate);
    else
        m_current = static_cast<WorkerObject*>(ivtable()->createInstanceProc(this));
    return m_current.get();
}

bool WorkerClass::get_isSupported() {
    return WorkerDomainClass::workersAreSupported(core());
}

WorkerObject* WorkerClass::objectFor(Toplevel* toplevel, Isolate* isolate) {
    return sharedScriptObject<WorkerObject>(toplevel, of(toplevel), isolate,
                                            [isolate](WorkerObject* made) { made->bind(isolate); });
}

CrossWorkerValue* WorkerClass::transferOf(Atom value) {
    return transferOfHandle<WorkerObject, WorkerClass>(value, &WorkerObject::isolate);
}

}  // namespace Quenvar
