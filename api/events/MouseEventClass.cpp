#include "api/events/MouseEventClass.h"

#include "api/events/MouseEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

// The same instance constructor serves NativeDragEvent and ScreenMouseEvent, whose own
// slots lie above this native part.
MouseEventClass::MouseEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MouseEventObject>) {
    createVanillaPrototype();
}

bool MouseEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
