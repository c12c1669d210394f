/*
 * Sets up the URLRequest class object, which creates URLRequestObject instances through the
 * factory passed to its base and traces its static slots for the collector.
 */
#include "api/net/URLRequestClass.h"

#include "api/net/URLRequestObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

URLRequestClass::URLRequestClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<URLRequestObject>) {
    createVanillaPrototype();
}

bool URLRequestClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
