/*
 * Makes the class construct NetGroupObject instances, and traces its static slots before handing
 * the rest of the tracing to ClassClosure.
 */
#include "api/net/NetGroupClass.h"

#include "api/net/NetGroupObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NetGroupClass::NetGroupClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetGroupObject>) {
    createVanillaPrototype();
}

bool NetGroupClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
