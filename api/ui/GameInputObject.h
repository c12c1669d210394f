#pragma once
// The native half of a GameInput: an event dispatcher that registers with the player's
// game-controller manager when it is made (the manager holds it weakly) and hears of
// each controller that comes or goes, as "deviceAdded" and "deviceRemoved".

#include "api/events/EventDispatcherObject.h"

namespace coreplayer {
class GameInputDevice;
}

namespace Quenvar {

class GameInputObject : public EventDispatcherObject {
public:
    GameInputObject(VTable* vtable, ScriptObject* delegate);

    // The manager calls these on its first live listener. `deviceAdded` gives the device
    // a new script object and sends "deviceAdded" with it to every live listener;
    // `deviceRemoved` sends "deviceRemoved" with the device's current one. Neither does
    // anything without a manager or while no listener is registered.
    void deviceAdded(coreplayer::GameInputDevice* device);
    void deviceRemoved(coreplayer::GameInputDevice* device);

private:
    void dispatchToListeners(const char* type, ScriptObject* device);
};

}  // namespace Quenvar
