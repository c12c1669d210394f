// The compiled bodies of SyncEvent: the constructor runs the base constructor and keeps
// the change list as given, `clone` hands the same list to a new event and `toString`
// describes the event through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace SyncEvent = vantor_events_SyncEvent;

Atom vantor_events_SyncEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                   bool p_cancelable, ScriptObject* p_changeList, MethodEnv* env) {
    SyncEvent::instance::storeSlotDefaults(self, env);
    SyncEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    SyncEvent::instance::set_private_m_changeList(self, p_changeList);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_SyncEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, SyncEvent::classIndex, self,
        {eventBodies::objectAtom(SyncEvent::instance::get_private_m_changeList(self))});
}

::Quenvar::String* vantor_events_SyncEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::SyncEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::changeList});
}

ScriptObject* vantor_events_SyncEvent_instance_get_changeList(EventObject* self, MethodEnv* /*env*/) {
    return SyncEvent::instance::get_private_m_changeList(self);
}

Atom vantor_events_SyncEvent_instance_set_changeList(EventObject* self, ScriptObject* p_value,
                                                     MethodEnv* /*env*/) {
    SyncEvent::instance::set_private_m_changeList(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
