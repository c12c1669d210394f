#pragma once
// The class object of GameInput, whose statics list the game controllers the player's
// manager announced. The class registers itself with the manager when it is made; the
// statics answer nothing (0, null, false) in a player that is not its own root (a
// worker's) and in one without a manager, and list no device until a GameInput object
// has registered as a listener.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class GameInputManager;
}

namespace Quenvar {

class GameInputDeviceObject;

class GameInputClass : public ClassClosure {
public:
    explicit GameInputClass(VTable* classVTable);

    // The manager of the player that runs `core`, when that player is its own root;
    // null otherwise.
    static coreplayer::GameInputManager* managerOf(AvmCore* core);

    // ----- natives
    GameInputDeviceObject* getDeviceAt(int32_t index);
    int32_t get_numDevices();
    bool get_isSupported();
};

}  // namespace Quenvar
