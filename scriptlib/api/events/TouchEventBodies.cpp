// The compiled bodies of TouchEvent. The constructor runs the base constructor and then
// stores its values unchanged, the local point through its native setters and the
// samples through `setSamples`; `clone` builds a TouchEvent from the slots, the local
// point and a copy of the samples; `toString` describes the event through
// `formatToString`. The accessors read and write their slots without checks.

#include <cmath>
#include <limits>

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "api/events/TouchEventClass.h"
#include "api/events/TouchEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace TouchEvent = vantor_events_TouchEvent;

Atom vantor_events_TouchEvent_iinit(TouchEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, int32_t p_touchPointID, bool p_isPrimaryTouchPoint,
                                    double p_localX, double p_localY, double p_sizeX, double p_sizeY,
                                    double p_pressure, ScriptObject* p_relatedObject, bool p_ctrlKey,
                                    bool p_altKey, bool p_shiftKey, bool p_commandKey, bool p_controlKey,
                                    double p_timestamp, ::Quenvar::String* p_touchIntent,
                                    ScriptObject* p_samples, bool p_isTouchPointCanceled, MethodEnv* env) {
    namespace Instance = TouchEvent::instance;
    Instance::storeSlotDefaults(self, env);
    TouchEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_touchPointID(self, p_touchPointID);
    Instance::set_private_m_isPrimaryTouchPoint(self, p_isPrimaryTouchPoint);
    Instance::call_set_localX(self, p_localX);
    Instance::call_set_localY(self, p_localY);
    Instance::set_private_m_sizeY(self, p_sizeY);
    Instance::set_private_m_sizeX(self, p_sizeX);
    Instance::set_private_m_pressure(self, p_pressure);
    Instance::set_private_m_relatedObject(self, p_relatedObject);
    Instance::set_private_m_ctrlKey(self, p_ctrlKey);
    Instance::set_private_m_altKey(self, p_altKey);
    Instance::set_private_m_shiftKey(self, p_shiftKey);
    Instance::set_private_m_commandKey(self, p_commandKey);
    Instance::set_private_m_controlKey(self, p_controlKey);
    Instance::set_private_m_timestamp(self, p_timestamp);
    Instance::set_private_m_touchIntent(self, p_touchIntent);
    Instance::set_private_m_isTouchPointCanceled(self, p_isTouchPointCanceled);
    if (p_samples) Instance::call_private_setSamples(self, p_samples);
    return kUndefinedAtom;
}

// Whether the related object is inaccessible, and the tool buttons, are not copied. The
// copy reads the samples from the start of the buffer they were just written into, so
// it carries them instead of failing at the buffer's end.
ScriptObject* vantor_events_TouchEvent_instance_clone(TouchEventObject* self, MethodEnv* env) {
    namespace Instance = TouchEvent::instance;
    AvmCore* core = env->core();
    ByteArrayObject* samples = ByteArrayObject::create(env->toplevel());
    Instance::call_private_privateGetSamples(self, samples);
    samples->set_position(0);
    return eventBodies::cloneEvent(
        env, TouchEvent::classIndex, self,
        {intToAtom(Instance::get_private_m_touchPointID(self)),
         boolToAtom(Instance::get_private_m_isPrimaryTouchPoint(self)),
         core->doubleToAtom(Instance::call_get_localX(self)),
         core->doubleToAtom(Instance::call_get_localY(self)),
         core->doubleToAtom(Instance::get_private_m_sizeX(self)),
         core->doubleToAtom(Instance::get_private_m_sizeY(self)),
         core->doubleToAtom(Instance::get_private_m_pressure(self)),
         eventBodies::objectAtom(Instance::get_private_m_relatedObject(self)),
         boolToAtom(Instance::get_private_m_ctrlKey(self)), boolToAtom(Instance::get_private_m_altKey(self)),
         boolToAtom(Instance::get_private_m_shiftKey(self)),
         boolToAtom(Instance::get_private_m_commandKey(self)),
         boolToAtom(Instance::get_private_m_controlKey(self)),
         core->doubleToAtom(Instance::get_private_m_timestamp(self)),
         stringToAtom(Instance::get_private_m_touchIntent(self)), samples->toAtom(),
         boolToAtom(Instance::get_private_m_isTouchPointCanceled(self))});
}

::Quenvar::String* vantor_events_TouchEvent_instance_toString(TouchEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::TouchEvent,
                                      {strings::type,         strings::bubbles,
                                       strings::cancelable,   strings::eventPhase,
                                       strings::touchPointID, strings::isPrimaryTouchPoint,
                                       strings::localX,       strings::localY,
                                       strings::stageX,       strings::stageY,
                                       strings::sizeX,        strings::sizeY,
                                       strings::pressure,     strings::relatedObject,
                                       strings::ctrlKey,      strings::altKey,
                                       strings::shiftKey,     strings::commandKey,
                                       strings::controlKey,   strings::timestamp,
                                       strings::touchIntent,  strings::isTouchPointCanceled});
}

int32_t vantor_events_TouchEvent_instance_get_touchPointID(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_touchPointID(self);
}

Atom vantor_events_TouchEvent_instance_set_touchPointID(TouchEventObject* self, int32_t p_value,
                                                        MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_touchPointID(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_isPrimaryTouchPoint(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_isPrimaryTouchPoint(self);
}

Atom vantor_events_TouchEvent_instance_set_isPrimaryTouchPoint(TouchEventObject* self, bool p_value,
                                                               MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_isPrimaryTouchPoint(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_TouchEvent_instance_get_sizeX(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_sizeX(self);
}

Atom vantor_events_TouchEvent_instance_set_sizeX(TouchEventObject* self, double p_value, MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_sizeX(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_TouchEvent_instance_get_sizeY(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_sizeY(self);
}

Atom vantor_events_TouchEvent_instance_set_sizeY(TouchEventObject* self, double p_value, MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_sizeY(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_TouchEvent_instance_get_pressure(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_pressure(self);
}

Atom vantor_events_TouchEvent_instance_set_pressure(TouchEventObject* self, double p_value,
                                                    MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_pressure(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_TouchEvent_instance_get_relatedObject(TouchEventObject* self,
                                                                  MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_relatedObject(self);
}

Atom vantor_events_TouchEvent_instance_set_relatedObject(TouchEventObject* self, ScriptObject* p_value,
                                                         MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_relatedObject(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_ctrlKey(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_ctrlKey(self);
}

Atom vantor_events_TouchEvent_instance_set_ctrlKey(TouchEventObject* self, bool p_value, MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_ctrlKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_altKey(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_altKey(self);
}

Atom vantor_events_TouchEvent_instance_set_altKey(TouchEventObject* self, bool p_value, MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_altKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_shiftKey(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_shiftKey(self);
}

Atom vantor_events_TouchEvent_instance_set_shiftKey(TouchEventObject* self, bool p_value,
                                                    MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_shiftKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_commandKey(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_commandKey(self);
}

Atom vantor_events_TouchEvent_instance_set_commandKey(TouchEventObject* self, bool p_value,
                                                      MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_commandKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_controlKey(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_controlKey(self);
}

Atom vantor_events_TouchEvent_instance_set_controlKey(TouchEventObject* self, bool p_value,
                                                      MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_controlKey(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_isRelatedObjectInaccessible(TouchEventObject* self,
                                                                       MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_isRelatedObjectInaccessible(self);
}

Atom vantor_events_TouchEvent_instance_set_isRelatedObjectInaccessible(TouchEventObject* self, bool p_value,
                                                                       MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_isRelatedObjectInaccessible(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_TouchEvent_instance_get_timestamp(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_timestamp(self);
}

Atom vantor_events_TouchEvent_instance_set_timestamp(TouchEventObject* self, double p_value,
                                                     MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_timestamp(self, p_value);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_TouchEvent_instance_get_touchIntent(TouchEventObject* self,
                                                                     MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_touchIntent(self);
}

Atom vantor_events_TouchEvent_instance_set_touchIntent(TouchEventObject* self, ::Quenvar::String* p_value,
                                                       MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_touchIntent(self, p_value);
    return kUndefinedAtom;
}

bool vantor_events_TouchEvent_instance_get_isTouchPointCanceled(TouchEventObject* self, MethodEnv* /*env*/) {
    return TouchEvent::instance::get_private_m_isTouchPointCanceled(self);
}

Atom vantor_events_TouchEvent_instance_set_isTouchPointCanceled(TouchEventObject* self, bool p_value,
                                                                MethodEnv* /*env*/) {
    TouchEvent::instance::set_private_m_isTouchPointCanceled(self, p_value);
    return kUndefinedAtom;
}

// A stage coordinate exists only for a local point with both coordinates set; the x is
// looked at first.
double vantor_events_TouchEvent_instance_get_stageX(TouchEventObject* self, MethodEnv* /*env*/) {
    namespace Instance = TouchEvent::instance;
    if (std::isnan(Instance::call_get_localX(self)) || std::isnan(Instance::call_get_localY(self)))
        return std::numeric_limits<double>::quiet_NaN();
    return Instance::call_private_getStageX(self);
}

double vantor_events_TouchEvent_instance_get_stageY(TouchEventObject* self, MethodEnv* /*env*/) {
    namespace Instance = TouchEvent::instance;
    if (std::isnan(Instance::call_get_localX(self)) || std::isnan(Instance::call_get_localY(self)))
        return std::numeric_limits<double>::quiet_NaN();
    return Instance::call_private_getStageY(self);
}

}  // namespace abcblock::Api::code
