// The compiled bodies of SampleDataEvent: the constructor keeps the position and the
// byte array as given, `clone` hands the same byte array to a new event and `toString`
// describes the event through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace SampleDataEvent = vantor_events_SampleDataEvent;

Atom vantor_events_SampleDataEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, double p_theposition, ScriptObject* p_thedata,
                                         MethodEnv* env) {
    namespace Instance = SampleDataEvent::instance;
    Instance::storeSlotDefaults(self, env);
    SampleDataEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_position(self, p_theposition);
    Instance::set_private_m_data(self, p_thedata);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_SampleDataEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = SampleDataEvent::instance;
    return eventBodies::cloneEvent(env, SampleDataEvent::classIndex, self,
                                   {env->core()->doubleToAtom(Instance::get_private_m_position(self)),
                                    eventBodies::objectAtom(Instance::get_private_m_data(self))});
}

::Quenvar::String* vantor_events_SampleDataEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::SampleDataEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::position, strings::data});
}

double vantor_events_SampleDataEvent_instance_get_position(EventObject* self, MethodEnv* /*env*/) {
    return SampleDataEvent::instance::get_private_m_position(self);
}

Atom vantor_events_SampleDataEvent_instance_set_position(EventObject* self, double p_value,
                                                         MethodEnv* /*env*/) {
    SampleDataEvent::instance::set_private_m_position(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_SampleDataEvent_instance_get_data(EventObject* self, MethodEnv* /*env*/) {
    return SampleDataEvent::instance::get_private_m_data(self);
}

Atom vantor_events_SampleDataEvent_instance_set_data(EventObject* self, ScriptObject* p_thedata,
                                                     MethodEnv* /*env*/) {
    SampleDataEvent::instance::set_private_m_data(self, p_thedata);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
