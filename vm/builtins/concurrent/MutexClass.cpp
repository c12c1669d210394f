#include "builtins/concurrent/MutexClass.h"

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/concurrent/MutexObject.h"
#include "core/AvmCore.h"
#include "memory/GC.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

MutexClass::MutexClass(VTable* classVTable) : ClassClosure(classVTable, &createMutexObjectProc) {
    createVanillaPrototype();
}

MutexClass* MutexClass::of(Toplevel* toplevel) { return static_cast<MutexClass*>(toplevel->builtinClass(kClassId)); }

MutexObject* MutexClass::objectFor(Toplevel* toplevel, SharedMutex* mutex) {
    if (ScriptObject* known = toplevel->getSharedObject(mutex)) return static_cast<MutexObject*>(known);
    // Made as the class makes its instances, without running the script constructor.
    MutexClass* self = of(toplevel);
    auto* made = static_cast<MutexObject*>(self->ivtable()->createInstanceProc(self));
    made->adopt(mutex);
    return static_cast<MutexObject*>(toplevel->getOrAddSharedObject(mutex, made));
}

bool MutexClass::get_isSupported() { return core()->boundIsolate() != nullptr; }

ScriptObject* MutexClass::createMutexObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<MutexClass*>(classObject);
    VTable* instances = self->ivtable();
    const size_t extra = instances->traits()->totalSize() - sizeof(MutexObject);
    return new (Zunder::GC::gcOf(self), extra) MutexObject(instances, self->prototypePtr());
}

}  // namespace Quenvar
