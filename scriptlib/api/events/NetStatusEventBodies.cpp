// The compiled bodies of NetStatusEvent, NetDataEvent and NetMonitorEvent: each
// constructor runs the base constructor and keeps its values as given, `clone` hands the
// same values to a new event and `toString` describes the event through
// `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace NetStatusEvent = vantor_events_NetStatusEvent;
namespace NetDataEvent = vantor_events_NetDataEvent;
namespace NetMonitorEvent = vantor_events_NetMonitorEvent;

Atom vantor_events_NetStatusEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                        bool p_cancelable, Atom p_info, MethodEnv* env) {
    NetStatusEvent::instance::storeSlotDefaults(self, env);
    NetStatusEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    NetStatusEvent::instance::set_private_m_info(self, p_info);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NetStatusEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, NetStatusEvent::classIndex, self,
                                   {NetStatusEvent::instance::get_private_m_info(self)});
}

::Quenvar::String* vantor_events_NetStatusEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NetStatusEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::info});
}

Atom vantor_events_NetStatusEvent_instance_get_info(EventObject* self, MethodEnv* /*env*/) {
    return NetStatusEvent::instance::get_private_m_info(self);
}

Atom vantor_events_NetStatusEvent_instance_set_info(EventObject* self, Atom p_value, MethodEnv* /*env*/) {
    NetStatusEvent::instance::set_private_m_info(self, p_value);
    return kUndefinedAtom;
}

// ----- NetDataEvent

Atom vantor_events_NetDataEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                      bool p_cancelable, double p_timestamp, Atom p_info, MethodEnv* env) {
    NetDataEvent::instance::storeSlotDefaults(self, env);
    NetDataEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    NetDataEvent::instance::set_private_m_timestamp(self, p_timestamp);
    NetDataEvent::instance::set_private_m_info(self, p_info);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NetDataEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, NetDataEvent::classIndex, self,
        {env->core()->doubleToAtom(NetDataEvent::instance::get_private_m_timestamp(self)),
         NetDataEvent::instance::get_private_m_info(self)});
}

::Quenvar::String* vantor_events_NetDataEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NetDataEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::timestamp});
}

double vantor_events_NetDataEvent_instance_get_timestamp(EventObject* self, MethodEnv*) {
    return NetDataEvent::instance::get_private_m_timestamp(self);
}

Atom vantor_events_NetDataEvent_instance_get_info(EventObject* self, MethodEnv*) {
    return NetDataEvent::instance::get_private_m_info(self);
}

// ----- NetMonitorEvent

Atom vantor_events_NetMonitorEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, ScriptObject* p_netStream, MethodEnv* env) {
    NetMonitorEvent::instance::storeSlotDefaults(self, env);
    NetMonitorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    NetMonitorEvent::instance::set_private_m_netStream(self, p_netStream);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NetMonitorEvent_instance_clone(EventObject* self, MethodEnv* env) {
    ScriptObject* stream = NetMonitorEvent::instance::get_private_m_netStream(self);
    return eventBodies::cloneEvent(env, NetMonitorEvent::classIndex, self,
                                   {stream ? stream->toAtom() : kNullObjectAtom});
}

::Quenvar::String* vantor_events_NetMonitorEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NetMonitorEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::netStream});
}

ScriptObject* vantor_events_NetMonitorEvent_instance_get_netStream(EventObject* self, MethodEnv*) {
    return NetMonitorEvent::instance::get_private_m_netStream(self);
}

}  // namespace abcblock::Api::code
