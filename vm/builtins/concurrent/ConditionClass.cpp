#include "builtins/concurrent/ConditionClass.h"

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/concurrent/ConditionObject.h"
#include "core/AvmCore.h"
#include "memory/GC.h"
#include "runtime/SharedScriptObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

ConditionClass::ConditionClass(VTable* classVTable) : ClassClosure(classVTable, &createConditionObjectProc) {
    createVanillaPrototype();
}

ConditionClass* ConditionClass::of(Toplevel* toplevel) {
    return static_cast<ConditionClass*>(toplevel->builtinClass(kClassId));
}

ConditionObject* ConditionClass::objectFor(Toplevel* toplevel, SharedCondition* condition) {
    return sharedScriptObject<ConditionObject>(toplevel, of(toplevel), condition,
                                               [&](ConditionObject* made) { made->adopt(condition); });
}

bool ConditionClass::get_isSupported() { return core()->boundIsolate() != nullptr; }

ScriptObject* ConditionClass::createConditionObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ConditionClass*>(classObject);
    VTable* instances = self->ivtable();
    const size_t extra = instances->traits()->totalSize() - sizeof(ConditionObject);
    return new (Zunder::GC::gcOf(self), extra) ConditionObject(instances, self->prototypePtr());
}

}  // namespace Quenvar
