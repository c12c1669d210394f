/*
 * Passes the TextEventObject creator to the base class, makes the prototype during construction,
 * and traces the static slots before the base's members.
 */
#include "api/events/TextEventClass.h"

#include "api/events/TextEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextEventClass::TextEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextEventObject>) {
    createVanillaPrototype();
}

bool TextEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
