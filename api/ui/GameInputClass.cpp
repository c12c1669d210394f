#include "api/ui/GameInputClass.h"

#include "api/ui/GameInputManager.h"
#include "api/ui/GameInputObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

GameInputClass::GameInputClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GameInputObject>) {
    createVanillaPrototype();
    if (coreplayer::GameInputManager* manager = managerOf(core())) manager->setGameInputClass(this);
}

coreplayer::GameInputManager* GameInputClass::managerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || player->rootPlayer != player) return nullptr;
    return player->gameInputManager();
}

GameInputDeviceObject* GameInputClass::getDeviceAt(int32_t index) {
    coreplayer::GameInputManager* manager = managerOf(core());
    if (!manager) return nullptr;
    if (index < 0 || uint32_t(index) >= manager->numDevices())
        toplevel()->throwRangeError(ErrorId::InvalidRange);
    coreplayer::GameInputDevice* device = manager->getDeviceAt(index);
    return device ? device->scriptObject() : nullptr;
}

// Devices are listed to scripts only once some GameInput object listens.
int32_t GameInputClass::get_numDevices() {
    coreplayer::GameInputManager* manager = managerOf(core());
    if (!manager || manager->listenerCount() == 0) return 0;
    return int32_t(manager->numDevices());
}

bool GameInputClass::get_isSupported() {
    coreplayer::GameInputManager* manager = managerOf(core());
    return manager && manager->isSupported();
}

}  // namespace Quenvar
