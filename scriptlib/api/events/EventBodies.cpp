// The compiled bodies of Event and EventDispatcher: the constructors run the base
// constructor and then the native `ctor`, an event describes itself through
// `formatToString`, and `dispatchEvent` sends an event that was dispatched before as its
// clone.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventDispatcherClass.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Event = vantor_events_Event;
namespace EventDispatcher = vantor_events_EventDispatcher;

Atom vantor_events_Event_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                               bool p_cancelable, MethodEnv* env) {
    Event::constructBase(self, env);
    Event::instance::call_private_ctor(self, p_type, p_bubbles, p_cancelable);
    return kUndefinedAtom;
}

// A plain Event of the same type and flags; an event class with fields of its own
// overrides it.
EventObject* vantor_events_Event_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, Event::classIndex, self, {});
}

// "[" and the class name, then for each name " name=value", with the value of the
// property of that public name (getters run) in quotation marks when it is a string and
// otherwise as string concatenation converts it; then "]".
::Quenvar::String* vantor_events_Event_instance_formatToString(EventObject* self,
                                                               ::Quenvar::String* p_className,
                                                               const Atom* rest, uint32_t restCount,
                                                               MethodEnv* env) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    auto text = [&](uint32_t index) { return stringToAtom(bodies::poolString(env, index)); };
    Atom result =
        core->add(text(strings::leftBracket), p_className ? stringToAtom(p_className) : kNullObjectAtom);
    for (uint32_t i = 0; i < restCount; ++i) {
        String* name = core->internString(core->convertToString(rest[i]));
        const Multiname multiname = bodies::poolNameWith(env, multinames::rt_public, name);
        const Atom value = toplevel->getproperty(self->toAtom(), &multiname, self->vtable());
        result = core->add(core->add(result, text(strings::space)), stringToAtom(name));
        if (isStringAtom(value)) {
            result = core->add(core->add(core->add(result, text(strings::equalsQuote)), value),
                               text(strings::quote));
        } else {
            result = core->add(core->add(result, text(strings::equalsSign)), value);
        }
    }
    return atomString(core->add(result, text(strings::rightBracket)));
}

::Quenvar::String* vantor_events_Event_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::Event,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase});
}

Atom vantor_events_EventDispatcher_cinit(EventDispatcherClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_events_EventDispatcher_iinit(EventDispatcherObject* self, ScriptObject* p_target,
                                         MethodEnv* env) {
    EventDispatcher::constructBase(self, env);
    EventDispatcher::instance::call_private_ctor(self, p_target);
    return kUndefinedAtom;
}

bool vantor_events_EventDispatcher_instance_dispatchEvent(EventDispatcherObject* self, EventObject* p_event,
                                                          MethodEnv* env) {
    if (!p_event) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    EventObject* event = p_event->target() ? Event::instance::call_clone(p_event) : p_event;
    return EventDispatcher::instance::call_private_dispatchEventFunction(self, event);
}

}  // namespace abcblock::Api::code
