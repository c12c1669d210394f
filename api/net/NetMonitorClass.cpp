/*
 * Ties the script class to its native side: instances are made as NetMonitorObject, and the
 * prototype is set once the base is built.
 */
#include "api/net/NetMonitorClass.h"

#include "api/net/NetMonitorObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NetMonitorClass::NetMonitorClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetMonitorObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
