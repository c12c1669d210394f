/*
 * Makes NetStreamObject the native instance of the script class and keeps the values in the
 * class's static slots reachable for the collector.
 */
#include "api/net/NetStreamClass.h"

#include "api/net/NetStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NetStreamClass::NetStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetStreamObject>) {
    createVanillaPrototype();
}

// The slots are traced on every call, whatever the cursor; the base alone uses the cursor, and its
// answer is returned.
bool NetStreamClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
