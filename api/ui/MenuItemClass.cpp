#include "api/ui/MenuItemClass.h"

#include "api/ui/MenuItemObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MenuItemClass::MenuItemClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MenuItemObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
