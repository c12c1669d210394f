/*
 * Builds the class closure whose instances are created as LocalConnectionObject, then gives it its
 * vanilla prototype.
 */
#include "api/net/LocalConnectionClass.h"

#include "api/net/LocalConnectionObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

LocalConnectionClass::LocalConnectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<LocalConnectionObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
