/*
 * Sets up the class object, using the stock native instance creator because construction here
 * needs no check first.
 */
#include "api/display/window/WindowInitOptionsClass.h"

#include "api/display/window/WindowInitOptionsObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

WindowInitOptionsClass::WindowInitOptionsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<WindowInitOptionsObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
