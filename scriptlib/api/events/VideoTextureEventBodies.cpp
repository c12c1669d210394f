// The compiled bodies of VideoTextureEvent: the constructor runs the base constructor and
// keeps the status and colour space as given; the getters read them back.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace VideoTextureEvent = vantor_events_VideoTextureEvent;

Atom vantor_events_VideoTextureEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                           bool p_cancelable, ::Quenvar::String* p_status,
                                           ::Quenvar::String* p_colorSpace, MethodEnv* env) {
    VideoTextureEvent::instance::storeSlotDefaults(self, env);
    VideoTextureEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    VideoTextureEvent::instance::set_private_m_status(self, p_status);
    VideoTextureEvent::instance::set_private_m_colorSpace(self, p_colorSpace);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_VideoTextureEvent_instance_get_status(EventObject* self,
                                                                       MethodEnv* /*env*/) {
    return VideoTextureEvent::instance::get_private_m_status(self);
}

::Quenvar::String* vantor_events_VideoTextureEvent_instance_get_colorSpace(EventObject* self,
                                                                           MethodEnv* /*env*/) {
    return VideoTextureEvent::instance::get_private_m_colorSpace(self);
}

}  // namespace abcblock::Api::code
