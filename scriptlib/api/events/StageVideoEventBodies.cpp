// The compiled bodies of StageVideoEvent, StageVideoAvailabilityEvent, VideoEvent and
// AudioOutputChangeEvent: each constructor runs the base constructor and keeps its
// further arguments as given; the getters read them back.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace StageVideoEvent = vantor_events_StageVideoEvent;
namespace AvailabilityEvent = vantor_events_StageVideoAvailabilityEvent;
namespace VideoEvent = vantor_events_VideoEvent;
namespace OutputChangeEvent = vantor_events_AudioOutputChangeEvent;

Atom vantor_events_StageVideoEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, ::Quenvar::String* p_status,
                                         ::Quenvar::String* p_colorSpace, MethodEnv* env) {
    StageVideoEvent::instance::storeSlotDefaults(self, env);
    StageVideoEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    StageVideoEvent::instance::set_private_m_status(self, p_status);
    StageVideoEvent::instance::set_private_m_colorSpace(self, p_colorSpace);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_StageVideoEvent_instance_get_status(EventObject* self, MethodEnv*) {
    return StageVideoEvent::instance::get_private_m_status(self);
}

::Quenvar::String* vantor_events_StageVideoEvent_instance_get_colorSpace(EventObject* self, MethodEnv*) {
    return StageVideoEvent::instance::get_private_m_colorSpace(self);
}

Atom vantor_events_StageVideoAvailabilityEvent_iinit(EventObject* self, ::Quenvar::String* p_type,
                                                     bool p_bubbles, bool p_cancelable,
                                                     ::Quenvar::String* p_availability, MethodEnv* env) {
    AvailabilityEvent::instance::storeSlotDefaults(self, env);
    AvailabilityEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    AvailabilityEvent::instance::set_private_m_availability(self, p_availability);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_StageVideoAvailabilityEvent_instance_get_availability(EventObject* self,
                                                                                       MethodEnv*) {
    return AvailabilityEvent::instance::get_private_m_availability(self);
}

Atom vantor_events_VideoEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, ::Quenvar::String* p_status, MethodEnv* env) {
    VideoEvent::instance::storeSlotDefaults(self, env);
    VideoEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    VideoEvent::instance::set_private_m_status(self, p_status);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_VideoEvent_instance_get_status(EventObject* self, MethodEnv*) {
    return VideoEvent::instance::get_private_m_status(self);
}

Atom vantor_events_AudioOutputChangeEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                                bool p_cancelable, ::Quenvar::String* p_reason,
                                                MethodEnv* env) {
    OutputChangeEvent::instance::storeSlotDefaults(self, env);
    OutputChangeEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    OutputChangeEvent::instance::set_private_m_reason(self, p_reason);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_AudioOutputChangeEvent_instance_get_reason(EventObject* self, MethodEnv*) {
    return OutputChangeEvent::instance::get_private_m_reason(self);
}

}  // namespace abcblock::Api::code
