/*
 * Builds window instances for script, turning down worker cores before an object exists.
 */
#include "api/display/window/WindowClass.h"

#include "api/display/PlatformStage.h"
#include "api/display/window/WindowObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

WindowClass::WindowClass(VTable* classVTable) : ClassClosure(classVTable, &createWindowInstance) {
    createVanillaPrototype();
}

// The constructor hands this function to ClassClosure as the instance creator. The throw does not
// return, so a worker never reaches createNativeInstance.
ScriptObject* WindowClass::createWindowInstance(ScriptObject* classObject) {
    if (PlatformStage::isWorkerCore(classObject->core()))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    return createNativeInstance<WindowObject>(classObject);
}

}  // namespace Quenvar
