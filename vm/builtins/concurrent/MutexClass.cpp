#include "builtins/concurrent/MutexClass.h"

#include "builtins/concurrent/MutexObject.h"
#include "core/AvmCore.h"
#include "runtime/NativeInstance.h"
#include "runtime/SharedScriptObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

MutexClass::MutexClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<MutexObject>) {
    createVanillaPrototype();
}

MutexClass* MutexClass::of(Toplevel* toplevel) { return static_cast<MutexClass*>(toplevel->builtinClass(kClassId)); }

MutexObject* MutexClass::objectFor(Toplevel* toplevel, SharedMutex* mutex) {
    return sharedScriptObject<MutexObject>(toplevel, of(toplevel), mutex,
                                           [&](MutexObject* made) { made->adopt(mutex); });
}

bool MutexClass::get_isSupported() { return core()->boundIsolate() != nullptr; }

}  // namespace Quenvar
