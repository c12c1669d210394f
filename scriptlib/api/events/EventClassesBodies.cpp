// The compiled bodies of NetFilterEvent: the constructor runs the base constructor and
// keeps header and data as given, `clone` hands the same two byte arrays to a new event,
// and `toString` describes the event under the name "NetTransformEvent".

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace NetFilterEvent = vantor_events_NetFilterEvent;

Atom vantor_events_NetFilterEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                        bool p_cancelable, ScriptObject* p_header, ScriptObject* p_data,
                                        MethodEnv* env) {
    NetFilterEvent::instance::storeSlotDefaults(self, env);
    NetFilterEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    NetFilterEvent::instance::set_header(self, p_header);
    NetFilterEvent::instance::set_data(self, p_data);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_NetFilterEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, NetFilterEvent::classIndex, self,
                                   {eventBodies::objectAtom(NetFilterEvent::instance::get_header(self)),
                                    eventBodies::objectAtom(NetFilterEvent::instance::get_data(self))});
}

::Quenvar::String* vantor_events_NetFilterEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::NetTransformEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::header, strings::data});
}

}  // namespace abcblock::Api::code
