#include "api/net/NetStreamClass.h"

#include "api/net/NetStreamObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

NetStreamClass::NetStreamClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<NetStreamObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
