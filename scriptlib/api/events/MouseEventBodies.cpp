// The compiled bodies of the pointer events. Constructors run the base constructor and
// then store their values unchanged, the local point through its native setters; `clone`
// makes an instance of the declaring class from the values of the constructor's
// parameters; `toString` describes the event through `formatToString`.

#include <cmath>
#include <limits>

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/events/MouseEventClass.h"
#include "api/events/MouseEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace MouseEvent = vantor_events_MouseEvent;
namespace NativeDragEvent = vantor_events_NativeDragEvent;
namespace ScreenMouseEvent = vantor_events_ScreenMouseEvent;

namespace {

// A stage coordinate exists only for a local point with both coordinates set.
bool hasLocalPoint(MouseEventObject* event) {
    return !std::isnan(MouseEvent::instance::call_get_localX(event)) &&
           !std::isnan(MouseEvent::instance::call_get_localY(event));
}

// A drag's button is down in every phase but the drop and the completion.
bool dragHoldsButtonDown(MethodEnv* env, ::Quenvar::String* type) {
    ScriptObject* dragEventClass = blockClass(env->toplevel(), ClassBlock::Api, NativeDragEvent::classIndex);
    const auto isType = [type](::Quenvar::String* constant) {
        return type && constant && type->equals(constant);
    };
    return !isType(NativeDragEvent::statics::get_NATIVE_DRAG_DROP(dragEventClass)) &&
           !isType(NativeDragEvent::statics::get_NATIVE_DRAG_COMPLETE(dragEventClass));
}

}  // namespace

// ----- MouseEvent

Atom vantor_events_MouseEvent_iinit(MouseEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, double p_localX, double p_localY,
                                    ScriptObject* p_relatedObject, bool p_ctrlKey, bool p_altKey,
                                    bool p_shiftKey, bool p_buttonDown, int32_t p_delta, bool p_commandKey,
                                    bool p_controlKey, int32_t p_clickCount, MethodEnv* env) {
    namespace Instance = MouseEvent::instance;
    Instance::storeSlotDefaults(self, env);
    MouseEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::call_set_localX(self, p_localX);
    Instance::call_set_localY(self, p_localY);
    Instance::set_private_m_relatedObject(self, p_relatedObject);
    Instance::set_private_m_ctrlKey(self, p_ctrlKey);
    Instance::set_private_m_altKey(self, p_altKey);
    Instance::set_private_m_shiftKey(self, p_shiftKey);
    Instance::set_private_m_buttonDown(self, p_buttonDown);
    Instance::set_private_m_delta(self, p_delta);
    Instance::set_private_m_commandKey(self, p_commandKey);
    Instance::set_private_m_controlKey(self, p_controlKey);
    Instance::set_private_m_clickCount(self, p_clickCount);
    return kUndefinedAtom;
}

// Whether the related object is inaccessible, and the movement, are not copied.
ScriptObject* vantor_events_MouseEvent_instance_clone(MouseEventObject* self, MethodEnv* env) {
    namespace Instance = MouseEvent::instance;
    AvmCore* core = env->core();
    return eventBodies::cloneEvent(
        env, MouseEvent::classIndex, self,
        {core->doubleToAtom(Instance::call_get_localX(self)),
         core->doubleToAtom(Instance::call_get_localY(self)),
         eventBodies::objectAtom(Instance::get_private_m_relatedObject(self)),
         boolToAtom(Instance::get_private_m_ctrlKey(self)), boolToAtom(Instance::get_private_m_altKey(self)),
         boolToAtom(Instance::get_private_m_shiftKey(self)),
         boolToAtom(Instance::get_private_m_buttonDown(self)), intToAtom(Instance::get_private_m_delta(self)),
         boolToAtom(Instance::get_private_m_commandKey(self)),
         boolToAtom(Instance::get_private_m_controlKey(self)),
         intToAtom(Instance::get_private_m_clickCount(self))});
}

::Quenvar::String* vantor_events_MouseEvent_instance_toString(MouseEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::MouseEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::localX,
         strings::localY, strings::stageX, strings::stageY, strings::relatedObject, strings::ctrlKey,
         strings::altKey, strings::shiftKey, strings::buttonDown, strings::delta, strings::commandKey,
         strings::controlKey, strings::clickCount});
}

ScriptObject* vantor_events_MouseEvent_instance_get_relatedObject(MouseEventObject* self,
                                                                  MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_relatedObject(self);
}

Atom vantor_events_MouseEvent_instance_set_relatedObject(MouseEventObject* self, ScriptObject* p_value,
                                                         MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_relatedObject(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_ctrlKey(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_ctrlKey(self);
}

Atom vantor_events_MouseEvent_instance_set_ctrlKey(MouseEventObject* self, bool p_value, MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_ctrlKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_altKey(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_altKey(self);
}

Atom vantor_events_MouseEvent_instance_set_altKey(MouseEventObject* self, bool p_value, MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_altKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_shiftKey(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_shiftKey(self);
}

Atom vantor_events_MouseEvent_instance_set_shiftKey(MouseEventObject* self, bool p_value,
                                                    MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_shiftKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_buttonDown(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_buttonDown(self);
}

Atom vantor_events_MouseEvent_instance_set_buttonDown(MouseEventObject* self, bool p_value,
                                                      MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_buttonDown(self, p_value);
    return kUndefinedAtom;
}

int32_t vantor_events_MouseEvent_instance_get_delta(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_delta(self);
}

Atom vantor_events_MouseEvent_instance_set_delta(MouseEventObject* self, int32_t p_value,
                                                 MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_delta(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_isRelatedObjectInaccessible(MouseEventObject* self,
                                                                       MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_isRelatedObjectInaccessible(self);
}

Atom vantor_events_MouseEvent_instance_set_isRelatedObjectInaccessible(MouseEventObject* self, bool p_value,
                                                                       MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_isRelatedObjectInaccessible(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_commandKey(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_commandKey(self);
}

Atom vantor_events_MouseEvent_instance_set_commandKey(MouseEventObject* self, bool p_value,
                                                      MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_commandKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_MouseEvent_instance_get_controlKey(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_controlKey(self);
}

Atom vantor_events_MouseEvent_instance_set_controlKey(MouseEventObject* self, bool p_value,
                                                      MethodEnv* /*env*/) {
    MouseEvent::instance::set_private_m_controlKey(self, p_value);
    return kUndefinedAtom;
}

int32_t vantor_events_MouseEvent_instance_get_clickCount(MouseEventObject* self, MethodEnv* /*env*/) {
    return MouseEvent::instance::get_private_m_clickCount(self);
}

double vantor_events_MouseEvent_instance_get_stageX(MouseEventObject* self, MethodEnv* /*env*/) {
    if (!hasLocalPoint(self)) return std::numeric_limits<double>::quiet_NaN();
    return MouseEvent::instance::call_private_getStageX(self);
}

double vantor_events_MouseEvent_instance_get_stageY(MouseEventObject* self, MethodEnv* /*env*/) {
    if (!hasLocalPoint(self)) return std::numeric_limits<double>::quiet_NaN();
    return MouseEvent::instance::call_private_getStageY(self);
}

// ----- NativeDragEvent

// The modifier keys go through the inherited setters after the button state, which the
// type decides.
Atom vantor_events_NativeDragEvent_iinit(MouseEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, double p_localX, double p_localY,
                                         ScriptObject* p_relatedObject, ScriptObject* p_clipboard,
                                         ScriptObject* p_allowedActions, ::Quenvar::String* p_dropAction,
                                         bool p_controlKey, bool p_altKey, bool p_shiftKey, bool p_commandKey,
                                         MethodEnv* env) {
    namespace Mouse = MouseEvent::instance;
    NativeDragEvent::instance::storeSlotDefaults(self, env);
    NativeDragEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_localX, p_localY, p_relatedObject,
                                   false, false, false, false, 0, false, false, 0, env);
    Mouse::call_set_buttonDown(self, dragHoldsButtonDown(env, p_type));
    NativeDragEvent::instance::set_clipboard(self, p_clipboard);
    NativeDragEvent::instance::set_allowedActions(self, p_allowedActions);
    NativeDragEvent::instance::set_dropAction(self, p_dropAction);
    Mouse::call_set_controlKey(self, p_controlKey);
    Mouse::call_set_altKey(self, p_altKey);
    Mouse::call_set_shiftKey(self, p_shiftKey);
    Mouse::call_set_commandKey(self, p_commandKey);
    return kUndefinedAtom;
}

// The copy's button state follows from its type again.
ScriptObject* vantor_events_NativeDragEvent_instance_clone(MouseEventObject* self, MethodEnv* env) {
    namespace Mouse = MouseEvent::instance;
    namespace Drag = NativeDragEvent::instance;
    AvmCore* core = env->core();
    return eventBodies::cloneEvent(
        env, NativeDragEvent::classIndex, self,
        {core->doubleToAtom(Mouse::call_get_localX(self)), core->doubleToAtom(Mouse::call_get_localY(self)),
         eventBodies::objectAtom(Mouse::call_get_relatedObject(self)),
         eventBodies::objectAtom(Drag::get_clipboard(self)),
         eventBodies::objectAtom(Drag::get_allowedActions(self)), stringToAtom(Drag::get_dropAction(self)),
         boolToAtom(Mouse::call_get_controlKey(self)), boolToAtom(Mouse::call_get_altKey(self)),
         boolToAtom(Mouse::call_get_shiftKey(self)), boolToAtom(Mouse::call_get_commandKey(self))});
}

::Quenvar::String* vantor_events_NativeDragEvent_instance_toString(MouseEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::NativeDragEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::localX, strings::localY,
         strings::stageX, strings::stageY, strings::relatedObject, strings::clipboard,
         strings::allowedActions, strings::dropAction, strings::controlKey, strings::altKey,
         strings::shiftKey, strings::commandKey});
}

// ----- ScreenMouseEvent

// The local point is (0, 0): a screen event happens outside the stage.
Atom vantor_events_ScreenMouseEvent_iinit(MouseEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                          bool p_cancelable, double p_screenX, double p_screenY,
                                          bool p_ctrlKey, bool p_altKey, bool p_shiftKey, bool p_buttonDown,
                                          bool p_commandKey, bool p_controlKey, MethodEnv* env) {
    ScreenMouseEvent::instance::storeSlotDefaults(self, env);
    ScreenMouseEvent::constructBase(self, p_type, p_bubbles, p_cancelable, 0, 0, nullptr, p_ctrlKey, p_altKey,
                                    p_shiftKey, p_buttonDown, 0, p_commandKey, p_controlKey, 0, env);
    ScreenMouseEvent::instance::set_private_m_screenX(self, p_screenX);
    ScreenMouseEvent::instance::set_private_m_screenY(self, p_screenY);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ScreenMouseEvent_instance_clone(MouseEventObject* self, MethodEnv* env) {
    namespace Mouse = MouseEvent::instance;
    namespace Screen = ScreenMouseEvent::instance;
    AvmCore* core = env->core();
    return eventBodies::cloneEvent(
        env, ScreenMouseEvent::classIndex, self,
        {core->doubleToAtom(Screen::call_get_screenX(self)),
         core->doubleToAtom(Screen::call_get_screenY(self)), boolToAtom(Mouse::call_get_ctrlKey(self)),
         boolToAtom(Mouse::call_get_altKey(self)), boolToAtom(Mouse::call_get_shiftKey(self)),
         boolToAtom(Mouse::call_get_buttonDown(self)), boolToAtom(Mouse::call_get_commandKey(self)),
         boolToAtom(Mouse::call_get_controlKey(self))});
}

::Quenvar::String* vantor_events_ScreenMouseEvent_instance_toString(MouseEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::ScreenMouseEvent,
                                      {strings::type, strings::bubbles, strings::cancelable, strings::screenX,
                                       strings::screenY, strings::ctrlKey, strings::altKey, strings::shiftKey,
                                       strings::buttonDown, strings::commandKey, strings::controlKey});
}

double vantor_events_ScreenMouseEvent_instance_get_screenX(MouseEventObject* self, MethodEnv* /*env*/) {
    return ScreenMouseEvent::instance::get_private_m_screenX(self);
}

double vantor_events_ScreenMouseEvent_instance_get_screenY(MouseEventObject* self, MethodEnv* /*env*/) {
    return ScreenMouseEvent::instance::get_private_m_screenY(self);
}

}  // namespace abcblock::Api::code
