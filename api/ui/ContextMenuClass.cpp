#include "api/ui/ContextMenuClass.h"

#include "api/ui/ContextMenuObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ContextMenuClass::ContextMenuClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ContextMenuObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
