// The compiled bodies of GameInputEvent: the constructor runs the base constructor and
// keeps the device, which the getter answers. The class keeps Event's `clone` and
// `toString`, so a copy is a plain Event without the device.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "api/ui/GameInputDeviceObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace GameInputEvent = vantor_events_GameInputEvent;

Atom vantor_events_GameInputEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                        bool p_cancelable, GameInputDeviceObject* p_device, MethodEnv* env) {
    GameInputEvent::instance::storeSlotDefaults(self, env);
    GameInputEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    GameInputEvent::instance::set_private_device_(self, p_device);
    return kUndefinedAtom;
}

GameInputDeviceObject* vantor_events_GameInputEvent_instance_get_device(EventObject* self, MethodEnv*) {
    // The slot is typed GameInputDevice, so what it holds is one.
    return static_cast<GameInputDeviceObject*>(GameInputEvent::instance::get_private_device_(self));
}

}  // namespace abcblock::Api::code
