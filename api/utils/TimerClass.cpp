/*
 * Has instances created as TimerObject and gives the class object its prototype.
 */
#include "api/utils/TimerClass.h"

#include "api/utils/TimerObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TimerClass::TimerClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<TimerObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
