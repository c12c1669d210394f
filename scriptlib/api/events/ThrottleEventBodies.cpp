// The compiled bodies of ThrottleEvent: the constructor runs the base constructor and
// stores the state and rate unchanged, `clone` copies them into a new ThrottleEvent and
// `toString` describes the event through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "api/events/ThrottleEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ThrottleEvent = vantor_events_ThrottleEvent;

Atom vantor_events_ThrottleEvent_iinit(ThrottleEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, ::Quenvar::String* p_state,
                                       double p_targetFrameRate, MethodEnv* env) {
    namespace Instance = ThrottleEvent::instance;
    Instance::storeSlotDefaults(self, env);
    ThrottleEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_state(self, p_state);
    Instance::set_private_m_targetFrameRate(self, p_targetFrameRate);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ThrottleEvent_instance_clone(ThrottleEventObject* self, MethodEnv* env) {
    namespace Instance = ThrottleEvent::instance;
    return eventBodies::cloneEvent(
        env, ThrottleEvent::classIndex, self,
        {stringToAtom(Instance::get_private_m_state(self)),
         env->core()->doubleToAtom(Instance::get_private_m_targetFrameRate(self))});
}

::Quenvar::String* vantor_events_ThrottleEvent_instance_toString(ThrottleEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::ThrottleEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::state, strings::targetFrameRate});
}

::Quenvar::String* vantor_events_ThrottleEvent_instance_get_state(ThrottleEventObject* self,
                                                                  MethodEnv* /*env*/) {
    return ThrottleEvent::instance::get_private_m_state(self);
}

double vantor_events_ThrottleEvent_instance_get_targetFrameRate(ThrottleEventObject* self,
                                                                MethodEnv* /*env*/) {
    return ThrottleEvent::instance::get_private_m_targetFrameRate(self);
}

}  // namespace abcblock::Api::code
