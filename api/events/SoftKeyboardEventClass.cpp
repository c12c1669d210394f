/*
 * Ties the class object to SoftKeyboardEventObject by handing the base class that type's instance
 * creator, and reports the class's own slots to the collector.
 */
#include "api/events/SoftKeyboardEventClass.h"

#include "api/events/SoftKeyboardEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SoftKeyboardEventClass::SoftKeyboardEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SoftKeyboardEventObject>) {
    createVanillaPrototype();
}

bool SoftKeyboardEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
