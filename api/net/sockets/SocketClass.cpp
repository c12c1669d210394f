#include "api/net/sockets/SocketClass.h"

#include "api/net/sockets/SocketObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SocketClass::SocketClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SocketObject>) {
    createVanillaPrototype();
}

bool SocketClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
