/*
 * Gives the base class the creator for TouchEventObject instances, builds the prototype once per
 * class object, and traces the static slots.
 */
#include "api/events/TouchEventClass.h"

#include "api/events/TouchEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TouchEventClass::TouchEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TouchEventObject>) {
    createVanillaPrototype();
}

bool TouchEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
