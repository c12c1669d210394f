// The compiled bodies of the keyboard, focus, text-input and data events and of the
// input-method composition run. Constructors run the base constructor and then store
// their values, unchanged; `clone` makes an instance of the declaring class from the
// values of the constructor's parameters; `toString` describes the event through
// `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.text.ime.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventClass.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/SoftKeyboardEventClass.h"
#include "api/events/SoftKeyboardEventObject.h"
#include "api/events/TextEventClass.h"
#include "api/events/TextEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Event = vantor_events_Event;
namespace TextEvent = vantor_events_TextEvent;
namespace DataEvent = vantor_events_DataEvent;
namespace KeyboardEvent = vantor_events_KeyboardEvent;
namespace FocusEvent = vantor_events_FocusEvent;
namespace IMEEvent = vantor_events_IMEEvent;
namespace SoftKeyboardEvent = vantor_events_SoftKeyboardEvent;
namespace CompositionAttributeRange = vantor_text_ime_CompositionAttributeRange;

// ----- TextEvent

Atom vantor_events_TextEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                   bool p_cancelable, ::Quenvar::String* p_text, MethodEnv* env) {
    TextEvent::instance::storeSlotDefaults(self, env);
    TextEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    TextEvent::instance::set_private_m_text(self, p_text);
    return kUndefinedAtom;
}

// The copy takes the text and then a copy of the original's text-input record.
EventObject* vantor_events_TextEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    auto* copy = static_cast<TextEventObject*>(
        eventBodies::cloneEvent(env, vantor_events_TextEvent::classIndex, self,
                                {stringToAtom(TextEvent::instance::get_private_m_text(self))}));
    TextEvent::instance::call_copyNativeData(copy, self);
    return copy;
}

::Quenvar::String* vantor_events_TextEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::TextEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::text});
}

::Quenvar::String* vantor_events_TextEvent_instance_get_text(TextEventObject* self, MethodEnv* /*env*/) {
    return TextEvent::instance::get_private_m_text(self);
}

Atom vantor_events_TextEvent_instance_set_text(TextEventObject* self, ::Quenvar::String* p_value,
                                               MethodEnv* /*env*/) {
    TextEvent::instance::set_private_m_text(self, p_value);
    return kUndefinedAtom;
}

// ----- DataEvent: its data is the text it inherits

Atom vantor_events_DataEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                   bool p_cancelable, ::Quenvar::String* p_data, MethodEnv* env) {
    DataEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_data, env);
    return kUndefinedAtom;
}

EventObject* vantor_events_DataEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, vantor_events_DataEvent::classIndex, self,
                                   {stringToAtom(TextEvent::instance::call_get_text(self))});
}

::Quenvar::String* vantor_events_DataEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::DataEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::data});
}

::Quenvar::String* vantor_events_DataEvent_instance_get_data(TextEventObject* self, MethodEnv* /*env*/) {
    return TextEvent::instance::call_get_text(self);
}

Atom vantor_events_DataEvent_instance_set_data(TextEventObject* self, ::Quenvar::String* p_value,
                                               MethodEnv* /*env*/) {
    TextEvent::instance::call_set_text(self, p_value);
    return kUndefinedAtom;
}

// ----- KeyboardEvent

// Every key value goes through its setter, in parameter order.
Atom vantor_events_KeyboardEvent_iinit(KeyboardEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, uint32_t p_charCode, uint32_t p_keyCode,
                                       uint32_t p_keyLocation, bool p_ctrlKey, bool p_altKey, bool p_shiftKey,
                                       bool p_controlKey, bool p_commandKey, MethodEnv* env) {
    KeyboardEvent::instance::storeSlotDefaults(self, env);
    KeyboardEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    KeyboardEvent::instance::call_set_charCode(self, p_charCode);
    KeyboardEvent::instance::call_set_keyCode(self, p_keyCode);
    KeyboardEvent::instance::call_set_keyLocation(self, p_keyLocation);
    KeyboardEvent::instance::call_set_ctrlKey(self, p_ctrlKey);
    KeyboardEvent::instance::call_set_altKey(self, p_altKey);
    KeyboardEvent::instance::call_set_shiftKey(self, p_shiftKey);
    KeyboardEvent::instance::call_set_controlKey(self, p_controlKey);
    KeyboardEvent::instance::call_set_commandKey(self, p_commandKey);
    return kUndefinedAtom;
}

EventObject* vantor_events_KeyboardEvent_instance_clone(KeyboardEventObject* self, MethodEnv* env) {
    namespace Instance = KeyboardEvent::instance;
    return eventBodies::cloneEvent(
        env, vantor_events_KeyboardEvent::classIndex, self,
        {uintToAtom(Instance::call_get_charCode(self)), uintToAtom(Instance::call_get_keyCode(self)),
         uintToAtom(Instance::call_get_keyLocation(self)), boolToAtom(Instance::call_get_ctrlKey(self)),
         boolToAtom(Instance::call_get_altKey(self)), boolToAtom(Instance::call_get_shiftKey(self)),
         boolToAtom(Instance::call_get_controlKey(self)), boolToAtom(Instance::call_get_commandKey(self))});
}

::Quenvar::String* vantor_events_KeyboardEvent_instance_toString(KeyboardEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::KeyboardEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::charCode,
         strings::keyCode, strings::keyLocation, strings::ctrlKey, strings::altKey, strings::shiftKey,
         strings::controlKey, strings::commandKey});
}

uint32_t vantor_events_KeyboardEvent_instance_get_keyCode(KeyboardEventObject* self, MethodEnv* /*env*/) {
    return KeyboardEvent::instance::get_private_m_keyCode(self);
}

Atom vantor_events_KeyboardEvent_instance_set_keyCode(KeyboardEventObject* self, uint32_t p_value,
                                                      MethodEnv* /*env*/) {
    KeyboardEvent::instance::set_private_m_keyCode(self, p_value);
    return kUndefinedAtom;
}

uint32_t vantor_events_KeyboardEvent_instance_get_keyLocation(KeyboardEventObject* self, MethodEnv* /*env*/) {
    return KeyboardEvent::instance::get_private_m_keyLocation(self);
}

Atom vantor_events_KeyboardEvent_instance_set_keyLocation(KeyboardEventObject* self, uint32_t p_value,
                                                          MethodEnv* /*env*/) {
    KeyboardEvent::instance::set_private_m_keyLocation(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_KeyboardEvent_instance_get_controlKey(KeyboardEventObject* self, MethodEnv* /*env*/) {
    return KeyboardEvent::instance::get_private_m_controlKey(self);
}

Atom vantor_events_KeyboardEvent_instance_set_controlKey(KeyboardEventObject* self, bool p_value,
                                                         MethodEnv* /*env*/) {
    KeyboardEvent::instance::set_private_m_controlKey(self, p_value);
    return kUndefinedAtom;
}

// ----- FocusEvent

Atom vantor_events_FocusEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, ScriptObject* p_relatedObject, bool p_shiftKey,
                                    uint32_t p_keyCode, ::Quenvar::String* p_direction, MethodEnv* env) {
    namespace Instance = FocusEvent::instance;
    Instance::storeSlotDefaults(self, env);
    FocusEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_relatedObject(self, p_relatedObject);
    Instance::set_private_m_shiftKey(self, p_shiftKey);
    Instance::set_private_m_keyCode(self, p_keyCode);
    Instance::set_private_m_direction(self, p_direction);
    return kUndefinedAtom;
}

// `isRelatedObjectInaccessible` is no constructor parameter, so the copy starts it false.
EventObject* vantor_events_FocusEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = FocusEvent::instance;
    return eventBodies::cloneEvent(env, vantor_events_FocusEvent::classIndex, self,
                                   {eventBodies::objectAtom(Instance::get_private_m_relatedObject(self)),
                                    boolToAtom(Instance::get_private_m_shiftKey(self)),
                                    uintToAtom(Instance::get_private_m_keyCode(self)),
                                    stringToAtom(Instance::get_private_m_direction(self))});
}

::Quenvar::String* vantor_events_FocusEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::FocusEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::relatedObject,
         strings::shiftKey, strings::keyCode, strings::direction});
}

ScriptObject* vantor_events_FocusEvent_instance_get_relatedObject(EventObject* self, MethodEnv* /*env*/) {
    return FocusEvent::instance::get_private_m_relatedObject(self);
}

Atom vantor_events_FocusEvent_instance_set_relatedObject(EventObject* self, ScriptObject* p_value,
                                                         MethodEnv* /*env*/) {
    FocusEvent::instance::set_private_m_relatedObject(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_FocusEvent_instance_get_shiftKey(EventObject* self, MethodEnv* /*env*/) {
    return FocusEvent::instance::get_private_m_shiftKey(self);
}

Atom vantor_events_FocusEvent_instance_set_shiftKey(EventObject* self, bool p_value, MethodEnv* /*env*/) {
    FocusEvent::instance::set_private_m_shiftKey(self, p_value);
    return kUndefinedAtom;
}

uint32_t vantor_events_FocusEvent_instance_get_keyCode(EventObject* self, MethodEnv* /*env*/) {
    return FocusEvent::instance::get_private_m_keyCode(self);
}

Atom vantor_events_FocusEvent_instance_set_keyCode(EventObject* self, uint32_t p_value, MethodEnv* /*env*/) {
    FocusEvent::instance::set_private_m_keyCode(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_FocusEvent_instance_get_isRelatedObjectInaccessible(EventObject* self,
                                                                       MethodEnv* /*env*/) {
    return FocusEvent::instance::get_private_m_isRelatedObjectInaccessible(self);
}

Atom vantor_events_FocusEvent_instance_set_isRelatedObjectInaccessible(EventObject* self, bool p_value,
                                                                       MethodEnv* /*env*/) {
    FocusEvent::instance::set_private_m_isRelatedObjectInaccessible(self, p_value);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_FocusEvent_instance_get_direction(EventObject* self, MethodEnv* /*env*/) {
    return FocusEvent::instance::get_private_m_direction(self);
}

Atom vantor_events_FocusEvent_instance_set_direction(EventObject* self, ::Quenvar::String* p_value,
                                                     MethodEnv* /*env*/) {
    FocusEvent::instance::set_private_m_direction(self, p_value);
    return kUndefinedAtom;
}

// ----- IMEEvent

Atom vantor_events_IMEEvent_iinit(TextEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                  bool p_cancelable, ::Quenvar::String* p_text, ScriptObject* p_imeClient,
                                  MethodEnv* env) {
    IMEEvent::instance::storeSlotDefaults(self, env);
    IMEEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_text, env);
    IMEEvent::instance::set_private_m_imeClient(self, p_imeClient);
    return kUndefinedAtom;
}

// Unlike TextEvent's copy, this one leaves the text-input record behind.
EventObject* vantor_events_IMEEvent_instance_clone(TextEventObject* self, MethodEnv* env) {
    ScriptObject* client = IMEEvent::instance::call_get_imeClient(self);
    return eventBodies::cloneEvent(env, vantor_events_IMEEvent::classIndex, self,
                                   {stringToAtom(TextEvent::instance::call_get_text(self)),
                                    client ? client->toAtom() : kNullObjectAtom});
}

::Quenvar::String* vantor_events_IMEEvent_instance_toString(TextEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::IMEEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::text, strings::imeClient});
}

ScriptObject* vantor_events_IMEEvent_instance_get_imeClient(TextEventObject* self, MethodEnv* /*env*/) {
    return IMEEvent::instance::get_private_m_imeClient(self);
}

Atom vantor_events_IMEEvent_instance_set_imeClient(TextEventObject* self, ScriptObject* p_value,
                                                   MethodEnv* /*env*/) {
    IMEEvent::instance::set_private_m_imeClient(self, p_value);
    return kUndefinedAtom;
}

// ----- SoftKeyboardEvent

Atom vantor_events_SoftKeyboardEvent_iinit(SoftKeyboardEventObject* self, ::Quenvar::String* p_type,
                                           bool p_bubbles, bool p_cancelable, ScriptObject* p_relatedObject,
                                           ::Quenvar::String* p_triggerType, MethodEnv* env) {
    SoftKeyboardEvent::instance::storeSlotDefaults(self, env);
    SoftKeyboardEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    SoftKeyboardEvent::instance::call_set_relatedObject(self, p_relatedObject);
    SoftKeyboardEvent::instance::set_private_m_triggerType(self, p_triggerType);
    return kUndefinedAtom;
}

EventObject* vantor_events_SoftKeyboardEvent_instance_clone(SoftKeyboardEventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, vantor_events_SoftKeyboardEvent::classIndex, self,
        {eventBodies::objectAtom(SoftKeyboardEvent::instance::get_private_m_relatedObject(self)),
         stringToAtom(SoftKeyboardEvent::instance::get_private_m_triggerType(self))});
}

// The description leaves the phase out.
::Quenvar::String* vantor_events_SoftKeyboardEvent_instance_toString(SoftKeyboardEventObject* self,
                                                                     MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::SoftKeyboardEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::relatedObject, strings::triggerType});
}

ScriptObject* vantor_events_SoftKeyboardEvent_instance_get_relatedObject(SoftKeyboardEventObject* self,
                                                                         MethodEnv* /*env*/) {
    return SoftKeyboardEvent::instance::get_private_m_relatedObject(self);
}

Atom vantor_events_SoftKeyboardEvent_instance_set_relatedObject(SoftKeyboardEventObject* self,
                                                                ScriptObject* p_value, MethodEnv* /*env*/) {
    SoftKeyboardEvent::instance::set_private_m_relatedObject(self, p_value);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_SoftKeyboardEvent_instance_get_triggerType(SoftKeyboardEventObject* self,
                                                                            MethodEnv* /*env*/) {
    return SoftKeyboardEvent::instance::get_private_m_triggerType(self);
}

// ----- CompositionAttributeRange

Atom vantor_text_ime_CompositionAttributeRange_iinit(ScriptObject* self, int32_t p_relativeStart,
                                                     int32_t p_relativeEnd, bool p_selected, bool p_converted,
                                                     MethodEnv* env) {
    namespace Instance = CompositionAttributeRange::instance;
    Instance::storeSlotDefaults(self, env);
    CompositionAttributeRange::constructBase(self, env);
    Instance::set_relativeStart(self, p_relativeStart);
    Instance::set_relativeEnd(self, p_relativeEnd);
    Instance::set_selected(self, p_selected);
    Instance::set_converted(self, p_converted);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
