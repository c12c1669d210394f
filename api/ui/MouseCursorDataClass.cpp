/*
 * Has instances of the class created as MouseCursorDataObject and gives the class object its
 * prototype.
 */
#include "api/ui/MouseCursorDataClass.h"

#include "api/ui/MouseCursorDataObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MouseCursorDataClass::MouseCursorDataClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MouseCursorDataObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
