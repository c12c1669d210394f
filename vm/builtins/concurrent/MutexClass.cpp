/*
 * Ties the script class Mutex to its native instances and finds the script object that stands for
 * a native mutex in a given toplevel.
 */
#include "vm/builtins/concurrent/MutexClass.h"

#include "vm/builtins/concurrent/MutexObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/SharedScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MutexClass::MutexClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<MutexObject>) {
    createVanillaPrototype();
}

MutexClass* MutexClass::of(Toplevel* toplevel) {
    return static_cast<MutexClass*>(toplevel->builtinClass(kClassId));
}

// ConditionObject::get_mutex() relies on this to give an arrived Condition its Mutex.
MutexObject* MutexClass::objectFor(Toplevel* toplevel, SharedMutex* mutex) {
    return sharedScriptObject<MutexObject>(toplevel, of(toplevel), mutex,
                                           [&](MutexObject* made) { made->adopt(mutex); });
}

bool MutexClass::get_isSupported() {
    // Without a bound isolate the core runs outside every worker.
    return core()->boundIsolate() != nullptr;
}

}  // namespace Quenvar
