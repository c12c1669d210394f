#include "api/ui/GameInputClass.h"

#include "api/ui/GameInputObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

GameInputClass::GameInputClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GameInputObject>) {
    createVanillaPrototype();
}

// Without a manager there is no listener to hand devices to, so no index is looked up.
GameInputDeviceObject* GameInputClass::getDeviceAt(int32_t) {
    return nullptr;
}

int32_t GameInputClass::get_numDevices() {
    return 0;
}

bool GameInputClass::get_isSupported() {
    return false;
}

}  // namespace Quenvar
