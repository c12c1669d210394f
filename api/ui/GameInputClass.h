#pragma once
// The class object of GameInput, whose statics list the connected game controllers.
// This platform has no game-controller manager, so none is ever connected: no devices,
// no device at any index, and game input is not supported.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GameInputDeviceObject;

class GameInputClass : public ClassClosure {
public:
    explicit GameInputClass(VTable* classVTable);

    // ----- natives
    GameInputDeviceObject* getDeviceAt(int32_t index);
    int32_t get_numDevices();
    bool get_isSupported();
};

}  // namespace Quenvar
