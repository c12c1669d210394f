// The compiled bodies of ProgressEvent and OutputProgressEvent: the constructors store
// the counts unchanged, `clone` copies them into a new event of the class and
// `toString` names them after the event's own fields.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ProgressEvent = vantor_events_ProgressEvent;
namespace OutputProgressEvent = vantor_events_OutputProgressEvent;

// ----- ProgressEvent

Atom vantor_events_ProgressEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, double p_bytesLoaded, double p_bytesTotal,
                                       MethodEnv* env) {
    namespace Instance = ProgressEvent::instance;
    Instance::storeSlotDefaults(self, env);
    ProgressEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_bytesLoaded(self, p_bytesLoaded);
    Instance::set_private_m_bytesTotal(self, p_bytesTotal);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ProgressEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = ProgressEvent::instance;
    return eventBodies::cloneEvent(env, ProgressEvent::classIndex, self,
                                   {env->core()->doubleToAtom(Instance::get_private_m_bytesLoaded(self)),
                                    env->core()->doubleToAtom(Instance::get_private_m_bytesTotal(self))});
}

::Quenvar::String* vantor_events_ProgressEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::ProgressEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::bytesLoaded, strings::bytesTotal});
}

double vantor_events_ProgressEvent_instance_get_bytesLoaded(EventObject* self, MethodEnv* /*env*/) {
    return ProgressEvent::instance::get_private_m_bytesLoaded(self);
}

Atom vantor_events_ProgressEvent_instance_set_bytesLoaded(EventObject* self, double p_value,
                                                          MethodEnv* /*env*/) {
    ProgressEvent::instance::set_private_m_bytesLoaded(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_ProgressEvent_instance_get_bytesTotal(EventObject* self, MethodEnv* /*env*/) {
    return ProgressEvent::instance::get_private_m_bytesTotal(self);
}

Atom vantor_events_ProgressEvent_instance_set_bytesTotal(EventObject* self, double p_value,
                                                         MethodEnv* /*env*/) {
    ProgressEvent::instance::set_private_m_bytesTotal(self, p_value);
    return kUndefinedAtom;
}

// ----- OutputProgressEvent

Atom vantor_events_OutputProgressEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                             bool p_cancelable, double p_bytesPending, double p_bytesTotal,
                                             MethodEnv* env) {
    namespace Instance = OutputProgressEvent::instance;
    Instance::storeSlotDefaults(self, env);
    OutputProgressEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_bytesPending(self, p_bytesPending);
    Instance::set_private_m_bytesTotal(self, p_bytesTotal);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_OutputProgressEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = OutputProgressEvent::instance;
    return eventBodies::cloneEvent(env, OutputProgressEvent::classIndex, self,
                                   {env->core()->doubleToAtom(Instance::get_private_m_bytesPending(self)),
                                    env->core()->doubleToAtom(Instance::get_private_m_bytesTotal(self))});
}

::Quenvar::String* vantor_events_OutputProgressEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::OutputProgressEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::bytesPending, strings::bytesTotal});
}

double vantor_events_OutputProgressEvent_instance_get_bytesPending(EventObject* self, MethodEnv* /*env*/) {
    return OutputProgressEvent::instance::get_private_m_bytesPending(self);
}

Atom vantor_events_OutputProgressEvent_instance_set_bytesPending(EventObject* self, double p_value,
                                                                 MethodEnv* /*env*/) {
    OutputProgressEvent::instance::set_private_m_bytesPending(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_OutputProgressEvent_instance_get_bytesTotal(EventObject* self, MethodEnv* /*env*/) {
    return OutputProgressEvent::instance::get_private_m_bytesTotal(self);
}

Atom vantor_events_OutputProgressEvent_instance_set_bytesTotal(EventObject* self, double p_value,
                                                               MethodEnv* /*env*/) {
    OutputProgressEvent::instance::set_private_m_bytesTotal(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
