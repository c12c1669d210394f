#include "api/ui/ContextMenuItemClass.h"

#include "api/ui/ContextMenuItemObject.h"
#include "api/ui/MenuClass.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ContextMenuItemClass::ContextMenuItemClass(VTable* classVTable)
    : ClassClosure(classVTable, &createContextMenuItemInstance) {
    createVanillaPrototype();
}

ScriptObject* ContextMenuItemClass::createContextMenuItemInstance(ScriptObject* classObject) {
    MenuClass::refuseOutsideTheRootPlayer(classObject);
    return createNativeInstance<ContextMenuItemObject>(classObject);
}

}  // namespace Quenvar
