/*
 * Sets up the class object so that its instances are built as ThrottleEventObjects, and keeps
 * whatever its static slots refer to visible to the collector.
 */
#include "api/events/ThrottleEventClass.h"

#include "api/events/ThrottleEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ThrottleEventClass::ThrottleEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ThrottleEventObject>) {
    createVanillaPrototype();
}

bool ThrottleEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
