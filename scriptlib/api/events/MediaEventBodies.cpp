// The compiled bodies of MediaEvent: the promise as given, a clone sharing it, and a
// text form without the event phase.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace MediaEvent = vantor_events_MediaEvent;

Atom vantor_events_MediaEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, ScriptObject* p_data, MethodEnv* env) {
    MediaEvent::instance::storeSlotDefaults(self, env);
    MediaEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    MediaEvent::instance::set_private_m_data(self, p_data);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_MediaEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, MediaEvent::classIndex, self,
                                   {eventBodies::objectAtom(MediaEvent::instance::get_private_m_data(self))});
}

::Quenvar::String* vantor_events_MediaEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::MediaEvent,
                                      {strings::type, strings::bubbles, strings::cancelable, strings::data});
}

ScriptObject* vantor_events_MediaEvent_instance_get_data(EventObject* self, MethodEnv* /*env*/) {
    return MediaEvent::instance::get_private_m_data(self);
}

}  // namespace abcblock::Api::code
