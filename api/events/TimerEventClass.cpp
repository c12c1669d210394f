/*
 * Registers TimerEventObject as the native type of the class's instances, and extends the base
 * class's tracing with the static slots.
 */
#include "api/events/TimerEventClass.h"

#include "api/events/TimerEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TimerEventClass::TimerEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TimerEventObject>) {
    createVanillaPrototype();
}

bool TimerEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
