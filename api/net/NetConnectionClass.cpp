/*
 * Constructs the class closure that creates NetConnectionObject instances and gives it a vanilla
 * prototype.
 */
#include "api/net/NetConnectionClass.h"

#include "api/net/NetConnectionObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NetConnectionClass::NetConnectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetConnectionObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
