#include "api/ui/MenuClass.h"

#include "api/display/PlatformStage.h"
#include "api/ui/MenuObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MenuClass::MenuClass(VTable* classVTable) : ClassClosure(classVTable, &createMenuInstance) {
    createVanillaPrototype();
}

void MenuClass::refuseOutsideTheRootPlayer(ScriptObject* classObject) {
    if (!PlatformStage::runsInTheRootPlayer(classObject->core()))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
}

ScriptObject* MenuClass::createMenuInstance(ScriptObject* classObject) {
    refuseOutsideTheRootPlayer(classObject);
    return createNativeInstance<MenuObject>(classObject);
}

}  // namespace Quenvar
