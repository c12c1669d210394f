#include "api/ui/MenuClass.h"

#include "api/ui/MenuObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MenuClass::MenuClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<MenuObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
