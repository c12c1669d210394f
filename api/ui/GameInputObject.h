#pragma once
// The native half of a GameInput: an event dispatcher that would register with the
// player's game-controller manager to hear of devices; this platform has no manager, so
// it registers nowhere and hears of none.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class GameInputObject : public EventDispatcherObject {
public:
    GameInputObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
};

}  // namespace Quenvar
