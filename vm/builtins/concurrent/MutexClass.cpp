#include "builtins/concurrent/MutexClass.h"

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/concurrent/MutexObject.h"
#include "core/AvmCore.h"
#include "memory/GC.h"
#include "runtime/SharedScriptObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

MutexClass::MutexClass(VTable* classVTable) : ClassClosure(classVTable, &createMutexObjectProc) {
    createVanillaPrototype();
}

MutexClass* MutexClass::of(Toplevel* toplevel) { return static_cast<MutexClass*>(toplevel->builtinClass(kClassId)); }

MutexObject* MutexClass::objectFor(Toplevel* toplevel, SharedMutex* mutex) {
    return sharedScriptObject<MutexObject>(toplevel, of(toplevel), mutex,
                                           [&](MutexObject* made) { made->adopt(mutex); });
}

bool MutexClass::get_isSupported() { return core()->boundIsolate() != nullptr; }

ScriptObject* MutexClass::createMutexObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<MutexClass*>(classObject);
    VTable* instances = self->ivtable();
    const size_t extra = instances->traits()->totalSize() - sizeof(MutexObject);
    return new (Zunder::GC::gcOf(self), extra) MutexObject(instances, self->prototypePtr());
}

}  // namespace Quenvar
