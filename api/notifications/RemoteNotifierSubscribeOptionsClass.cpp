#include "api/notifications/RemoteNotifierSubscribeOptionsClass.h"

#include "api/notifications/RemoteNotifierSubscribeOptionsObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

RemoteNotifierSubscribeOptionsClass::RemoteNotifierSubscribeOptionsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<RemoteNotifierSubscribeOptionsObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
