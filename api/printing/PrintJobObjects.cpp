#include "api/printing/PrintJobObjects.h"

#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

bool PrintJobObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

PrintJobClass::PrintJobClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<PrintJobObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
