#include "api/ui/ContextMenuItemClass.h"

#include "api/ui/ContextMenuItemObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ContextMenuItemClass::ContextMenuItemClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ContextMenuItemObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
