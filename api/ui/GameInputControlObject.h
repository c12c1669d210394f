#pragma once
// The native half of a GameInputControl: one control of a game controller, an event
// dispatcher that hears "change" when the control publishes a new value. The object
// stands for the platform control its device made it for; once the platform clears that
// pointer (the controller went), or for an object that never had one, it answers as one
// whose control is gone: values 0, no device and no id.

#include "api/events/EventDispatcherObject.h"

namespace coreplayer {
class GameInputControl;
}

namespace Quenvar {

class GameInputDeviceObject;
class String;

class GameInputControlObject : public EventDispatcherObject {
public:
    GameInputControlObject(VTable* vtable, ScriptObject* delegate)
        : EventDispatcherObject(vtable, delegate) {}

    coreplayer::GameInputControl* control() const { return m_control; }
    void setControl(coreplayer::GameInputControl* control) { m_control = control; }
    // Sends a plain "change" event (not bubbling, not cancelable).
    void dispatchChange();

    // ----- natives
    double get_value();
    double get_minValue();
    double get_maxValue();
    GameInputDeviceObject* get_device();
    String* get_id();

private:
    // Not collected: the platform owns it and clears it before it goes.
    coreplayer::GameInputControl* m_control = nullptr;
};

}  // namespace Quenvar
