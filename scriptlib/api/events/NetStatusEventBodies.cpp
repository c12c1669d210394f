// The compiled bodies of NetStatusEvent: the constructor runs the base constructor and
// keeps the info object as given, `clone` hands the same info object to a new event and
// `toString` describes the event through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace NetStatusEvent = vantor_events_NetStatusEvent;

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

}  // namespace abcblock::Api::code
