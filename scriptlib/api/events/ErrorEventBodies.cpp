// The compiled bodies of the error and status events and of the dispatcher of uncaught
// errors. An error event keeps a number beside the text it inherits from TextEvent; the
// events that carry an error object take the number, and for SQL errors the text too,
// from that object. The exception event of an HTML page copies the exception's stack
// trace on its first read.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/TextEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace TextEvent = vantor_events_TextEvent;
namespace ErrorEvent = vantor_events_ErrorEvent;
namespace IOErrorEvent = vantor_events_IOErrorEvent;
namespace SecurityErrorEvent = vantor_events_SecurityErrorEvent;
namespace AsyncErrorEvent = vantor_events_AsyncErrorEvent;
namespace UncaughtErrorEvent = vantor_events_UncaughtErrorEvent;
namespace SQLErrorEvent = vantor_events_SQLErrorEvent;
namespace StatusEvent = vantor_events_StatusEvent;
namespace ExceptionEvent = vantor_events_HTMLUncaughtScriptExceptionEvent;
namespace UncaughtErrorEvents = vantor_events_UncaughtErrorEvents;

namespace {

// The `errorID` of an error object as an int.
int32_t errorIdOf(MethodEnv* env, Atom error) {
    return env->core()->toInt32(eventBodies::getProperty(env, error, multinames::errorID));
}

// The text of the error event, read through its getter.
Atom textOf(TextEventObject* self) {
    return stringToAtom(TextEvent::instance::call_get_text(self));
}

}  // namespace

// ----- ErrorEvent and the two that add nothing to it

Atom vantor_events_ErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, ::Quenvar::String* p_text, int32_t p_id,
                                    MethodEnv* env) {
    ErrorEvent::instance::storeSlotDefaults(self, env);
    ErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_text, env);
    ErrorEvent::instance::set_private_m_errorID(self, p_id);
    return kUndefinedAtom;
}

EventObject* vantor_events_ErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, vantor_events_ErrorEvent::classIndex, self,
        {textOf(self), intToAtom(ErrorEvent::instance::get_private_m_errorID(self))});
}

::Quenvar::String* vantor_events_ErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::ErrorEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::text, strings::errorID});
}

int32_t vantor_events_ErrorEvent_instance_get_errorID(TextEventObject* self, MethodEnv* /*env*/) {
    return ErrorEvent::instance::get_private_m_errorID(self);
}

Atom vantor_events_IOErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                      bool p_cancelable, ::Quenvar::String* p_text, int32_t p_id,
                                      MethodEnv* env) {
    IOErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_text, p_id, env);
    return kUndefinedAtom;
}

EventObject* vantor_events_IOErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_IOErrorEvent::classIndex, self,
                                   {textOf(self), intToAtom(ErrorEvent::instance::call_get_errorID(self))});
}

::Quenvar::String* vantor_events_IOErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::IOErrorEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::text, strings::errorID});
}

Atom vantor_events_SecurityErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                            bool p_cancelable, ::Quenvar::String* p_text, int32_t p_id,
                                            MethodEnv* env) {
    SecurityErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_text, p_id, env);
    return kUndefinedAtom;
}

EventObject* vantor_events_SecurityErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_SecurityErrorEvent::classIndex, self,
                                   {textOf(self), intToAtom(ErrorEvent::instance::call_get_errorID(self))});
}

::Quenvar::String* vantor_events_SecurityErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::SecurityErrorEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::text, strings::errorID});
}

// ----- the events that carry an error

// The error is stored before the base constructor runs, which takes its number.
Atom vantor_events_AsyncErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, ::Quenvar::String* p_text, ScriptObject* p_error,
                                         MethodEnv* env) {
    AsyncErrorEvent::instance::storeSlotDefaults(self, env);
    AsyncErrorEvent::instance::set_error(self, p_error);
    const int32_t id = p_error ? errorIdOf(env, p_error->toAtom()) : 0;
    AsyncErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_text, id, env);
    return kUndefinedAtom;
}

EventObject* vantor_events_AsyncErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, vantor_events_AsyncErrorEvent::classIndex, self,
        {textOf(self), eventBodies::objectAtom(AsyncErrorEvent::instance::get_error(self))});
}

::Quenvar::String* vantor_events_AsyncErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::AsyncErrorEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::text, strings::error, strings::errorID});
}

// The text and number stay empty and 0, whatever the error is.
Atom vantor_events_UncaughtErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                            bool p_cancelable, Atom p_error, MethodEnv* env) {
    UncaughtErrorEvent::instance::storeSlotDefaults(self, env);
    UncaughtErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env->core()->emptyString, 0,
                                      env);
    UncaughtErrorEvent::instance::set_private_error_(self, p_error);
    return kUndefinedAtom;
}

EventObject* vantor_events_UncaughtErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_UncaughtErrorEvent::classIndex, self,
                                   {UncaughtErrorEvent::instance::get_private_error_(self)});
}

::Quenvar::String* vantor_events_UncaughtErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::UncaughtErrorEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase});
}

Atom vantor_events_UncaughtErrorEvent_instance_get_error(TextEventObject* self, MethodEnv* /*env*/) {
    return UncaughtErrorEvent::instance::get_private_error_(self);
}

// The text is the error's message as a String (a null message stays null).
Atom vantor_events_SQLErrorEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, Atom p_error, MethodEnv* env) {
    SQLErrorEvent::instance::storeSlotDefaults(self, env);
    ::Quenvar::String* text = env->core()->emptyString;
    int32_t id = 0;
    if (!isNullAtom(p_error)) {
        text = env->core()->coerceToString(eventBodies::getProperty(env, p_error, multinames::message));
        id = errorIdOf(env, p_error);
    }
    SQLErrorEvent::constructBase(self, p_type, p_bubbles, p_cancelable, text, id, env);
    SQLErrorEvent::instance::set_private_error_(self, p_error);
    return kUndefinedAtom;
}

EventObject* vantor_events_SQLErrorEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_SQLErrorEvent::classIndex, self,
                                   {SQLErrorEvent::instance::call_get_error(self)});
}

// The description leaves the phase, the text and the number out and shows the error.
::Quenvar::String* vantor_events_SQLErrorEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::SQLErrorEvent,
                                      {strings::type, strings::bubbles, strings::cancelable, strings::error});
}

Atom vantor_events_SQLErrorEvent_instance_get_error(TextEventObject* self, MethodEnv* /*env*/) {
    return SQLErrorEvent::instance::get_private_error_(self);
}

// ----- StatusEvent

Atom vantor_events_StatusEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                     bool p_cancelable, ::Quenvar::String* p_code, ::Quenvar::String* p_level,
                                     MethodEnv* env) {
    StatusEvent::instance::storeSlotDefaults(self, env);
    StatusEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    StatusEvent::instance::set_private_m_code(self, p_code);
    StatusEvent::instance::set_private_m_level(self, p_level);
    return kUndefinedAtom;
}

EventObject* vantor_events_StatusEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_StatusEvent::classIndex, self,
                                   {stringToAtom(StatusEvent::instance::get_private_m_code(self)),
                                    stringToAtom(StatusEvent::instance::get_private_m_level(self))});
}

::Quenvar::String* vantor_events_StatusEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::StatusEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::code, strings::level});
}

::Quenvar::String* vantor_events_StatusEvent_instance_get_code(EventObject* self, MethodEnv* /*env*/) {
    return StatusEvent::instance::get_private_m_code(self);
}

Atom vantor_events_StatusEvent_instance_set_code(EventObject* self, ::Quenvar::String* p_value,
                                                 MethodEnv* /*env*/) {
    StatusEvent::instance::set_private_m_code(self, p_value);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_StatusEvent_instance_get_level(EventObject* self, MethodEnv* /*env*/) {
    return StatusEvent::instance::get_private_m_level(self);
}

Atom vantor_events_StatusEvent_instance_set_level(EventObject* self, ::Quenvar::String* p_value,
                                                  MethodEnv* /*env*/) {
    StatusEvent::instance::set_private_m_level(self, p_value);
    return kUndefinedAtom;
}

// ----- HTMLUncaughtScriptExceptionEvent

// The type is the class's constant; the stack trace is kept aside for the first read
// when the exception has one (the `in` test raises on a null or undefined exception),
// and is null otherwise.
Atom vantor_events_HTMLUncaughtScriptExceptionEvent_iinit(EventObject* self, Atom p_exceptionValue,
                                                          MethodEnv* env) {
    namespace Instance = ExceptionEvent::instance;
    Toplevel* toplevel = env->toplevel();
    Instance::storeSlotDefaults(self, env);
    ScriptObject* classObject =
        blockClass(toplevel, ClassBlock::Api, vantor_events_HTMLUncaughtScriptExceptionEvent::classIndex);
    ::Quenvar::String* type = env->core()->coerceToString(
        eventBodies::getProperty(env, classObject->toAtom(), multinames::UNCAUGHT_SCRIPT_EXCEPTION));
    ExceptionEvent::constructBase(self, type, false, true, env);
    Instance::set_exceptionValue(self, p_exceptionValue);
    if (toplevel->in(stringToAtom(bodies::poolString(env, strings::stackTrace)), p_exceptionValue) ==
        kTrueAtom) {
        const Atom trace = eventBodies::getProperty(env, p_exceptionValue, multinames::stackTrace);
        const Atom array = toplevel->coerce(trace, ArrayClass::of(toplevel)->ivtable()->traits());
        Instance::set_private_m_stackTraceToCopy(self,
                                                 isNullOrUndefinedAtom(array) ? nullptr : atomObject(array));
        Instance::set_private_m_stackTrace(self, nullptr);
    } else {
        Instance::call_set_stackTrace(self, nullptr);
    }
    return kUndefinedAtom;
}

// The copy takes only the exception, so it copies the trace afresh from it.
EventObject* vantor_events_HTMLUncaughtScriptExceptionEvent_instance_clone(EventObject* self,
                                                                           MethodEnv* env) {
    return static_cast<EventObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, vantor_events_HTMLUncaughtScriptExceptionEvent::classIndex,
        {ExceptionEvent::instance::get_exceptionValue(self)}));
}

// The first read copies each value of the kept trace, in for-each order, into a new
// Array; that Array is the answer of every later read.
ScriptObject* vantor_events_HTMLUncaughtScriptExceptionEvent_instance_get_stackTrace(EventObject* self,
                                                                                     MethodEnv* env) {
    namespace Instance = ExceptionEvent::instance;
    if (ScriptObject* kept = Instance::get_private_m_stackTraceToCopy(self)) {
        Instance::set_private_m_stackTraceToCopy(self, nullptr);
        ArrayObject* copy = ArrayClass::of(env->toplevel())->newArray();
        Instance::set_private_m_stackTrace(self, copy);
        Atom object = kept->toAtom();
        int32_t index = 0;
        while (env->hasnext2(object, index)) {
            const Atom value = env->nextvalue(object, index);
            copy->push(&value, 1);
        }
    }
    return Instance::get_private_m_stackTrace(self);
}

Atom vantor_events_HTMLUncaughtScriptExceptionEvent_instance_set_stackTrace(EventObject* self,
                                                                            ScriptObject* p_value,
                                                                            MethodEnv* /*env*/) {
    ExceptionEvent::instance::set_private_m_stackTrace(self, p_value);
    ExceptionEvent::instance::set_private_m_stackTraceToCopy(self, nullptr);
    return kUndefinedAtom;
}

// ----- UncaughtErrorEvents

Atom vantor_events_UncaughtErrorEvents_cinit(ClassClosure* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_events_UncaughtErrorEvents_iinit(EventDispatcherObject* self, MethodEnv* env) {
    UncaughtErrorEvents::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
