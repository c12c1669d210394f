/*
 * Ties the script class Condition to its native instances and finds the script object that stands
 * for a native condition in a given toplevel.
 */
#include "vm/builtins/concurrent/ConditionClass.h"

#include "vm/builtins/concurrent/ConditionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/SharedScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ConditionClass::ConditionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ConditionObject>) {
    createVanillaPrototype();
}

ConditionClass* ConditionClass::of(Toplevel* toplevel) {
    return static_cast<ConditionClass*>(toplevel->builtinClass(kClassId));
}

ConditionObject* ConditionClass::objectFor(Toplevel* toplevel, SharedCondition* condition) {
    // The callback sets up a newly made object. It hands over only the condition; the Mutex slot
    // stays empty until get_mutex() fills it.
    return sharedScriptObject<ConditionObject>(toplevel, of(toplevel), condition,
                                               [&](ConditionObject* made) { made->adopt(condition); });
}

bool ConditionClass::get_isSupported() {
    return core()->boundIsolate() != nullptr;
}

}  // namespace Quenvar
