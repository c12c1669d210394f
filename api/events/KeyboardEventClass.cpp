#include "api/events/KeyboardEventClass.h"

#include "api/events/KeyboardEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

KeyboardEventClass::KeyboardEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<KeyboardEventObject>) {
    createVanillaPrototype();
}

bool KeyboardEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
