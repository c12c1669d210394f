#pragma once
// The native half of a GameInputControl: one control of a game controller, an event
// dispatcher that would send "change" when the control's value changes. A control object
// holds no control on this platform (no controller is ever connected), so it answers as
// one whose control is gone: values 0, no device and no id.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class GameInputDeviceObject;
class String;

class GameInputControlObject : public EventDispatcherObject {
public:
    GameInputControlObject(VTable* vtable, ScriptObject* delegate)
        : EventDispatcherObject(vtable, delegate) {}

    // ----- natives
    double get_value() { return 0; }
    double get_minValue() { return 0; }
    double get_maxValue() { return 0; }
    GameInputDeviceObject* get_device() { return nullptr; }
    String* get_id() { return nullptr; }
};

}  // namespace Quenvar
