/*
 * Makes Responder instances natively as ResponderObject and gives the class its own fresh
 * prototype.
 */
#include "api/net/ResponderClass.h"

#include "api/net/ResponderObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ResponderClass::ResponderClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ResponderObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
