// The compiled bodies of AccelerometerEvent and DeviceRotationEvent: the readings as
// given, a clone with the same readings (a rotation's clone shares its quaternion
// Array), and text forms without the event phase.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace AccelerometerEvent = vantor_events_AccelerometerEvent;
namespace Accelerations = vantor_events_AccelerometerEvent::instance;

Atom vantor_events_AccelerometerEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                            bool p_cancelable, double p_timestamp, double p_accelerationX,
                                            double p_accelerationY, double p_accelerationZ, MethodEnv* env) {
    Accelerations::storeSlotDefaults(self, env);
    AccelerometerEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Accelerations::set_private_m_timestamp(self, p_timestamp);
    Accelerations::set_private_m_accelerationX(self, p_accelerationX);
    Accelerations::set_private_m_accelerationY(self, p_accelerationY);
    Accelerations::set_private_m_accelerationZ(self, p_accelerationZ);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_AccelerometerEvent_instance_clone(EventObject* self, MethodEnv* env) {
    AvmCore* core = env->core();
    return eventBodies::cloneEvent(env, AccelerometerEvent::classIndex, self,
                                   {core->doubleToAtom(Accelerations::get_private_m_timestamp(self)),
                                    core->doubleToAtom(Accelerations::get_private_m_accelerationX(self)),
                                    core->doubleToAtom(Accelerations::get_private_m_accelerationY(self)),
                                    core->doubleToAtom(Accelerations::get_private_m_accelerationZ(self))});
}

::Quenvar::String* vantor_events_AccelerometerEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::AccelerometerEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::timestamp, strings::accelerationX,
         strings::accelerationY, strings::accelerationZ});
}

double vantor_events_AccelerometerEvent_instance_get_timestamp(EventObject* self, MethodEnv*) {
    return Accelerations::get_private_m_timestamp(self);
}

Atom vantor_events_AccelerometerEvent_instance_set_timestamp(EventObject* self, double p_value, MethodEnv*) {
    Accelerations::set_private_m_timestamp(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_AccelerometerEvent_instance_get_accelerationX(EventObject* self, MethodEnv*) {
    return Accelerations::get_private_m_accelerationX(self);
}

Atom vantor_events_AccelerometerEvent_instance_set_accelerationX(EventObject* self, double p_value,
                                                                 MethodEnv*) {
    Accelerations::set_private_m_accelerationX(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_AccelerometerEvent_instance_get_accelerationY(EventObject* self, MethodEnv*) {
    return Accelerations::get_private_m_accelerationY(self);
}

Atom vantor_events_AccelerometerEvent_instance_set_accelerationY(EventObject* self, double p_value,
                                                                 MethodEnv*) {
    Accelerations::set_private_m_accelerationY(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_AccelerometerEvent_instance_get_accelerationZ(EventObject* self, MethodEnv*) {
    return Accelerations::get_private_m_accelerationZ(self);
}

Atom vantor_events_AccelerometerEvent_instance_set_accelerationZ(EventObject* self, double p_value,
                                                                 MethodEnv*) {
    Accelerations::set_private_m_accelerationZ(self, p_value);
    return kUndefinedAtom;
}

namespace DeviceRotationEvent = vantor_events_DeviceRotationEvent;
namespace Rotation = vantor_events_DeviceRotationEvent::instance;

Atom vantor_events_DeviceRotationEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                             bool p_cancelable, double p_timestamp, double p_roll,
                                             double p_pitch, double p_yaw, ScriptObject* p_quaternion,
                                             MethodEnv* env) {
    Rotation::storeSlotDefaults(self, env);
    DeviceRotationEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Rotation::set_private_m_timestamp(self, p_timestamp);
    Rotation::set_private_m_roll(self, p_roll);
    Rotation::set_private_m_pitch(self, p_pitch);
    Rotation::set_private_m_yaw(self, p_yaw);
    Rotation::set_private_m_quaternion(self, p_quaternion);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DeviceRotationEvent_instance_clone(EventObject* self, MethodEnv* env) {
    AvmCore* core = env->core();
    return eventBodies::cloneEvent(env, DeviceRotationEvent::classIndex, self,
                                   {core->doubleToAtom(Rotation::get_private_m_timestamp(self)),
                                    core->doubleToAtom(Rotation::get_private_m_roll(self)),
                                    core->doubleToAtom(Rotation::get_private_m_pitch(self)),
                                    core->doubleToAtom(Rotation::get_private_m_yaw(self)),
                                    eventBodies::objectAtom(Rotation::get_private_m_quaternion(self))});
}

::Quenvar::String* vantor_events_DeviceRotationEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::DeviceRotationEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::timestamp, strings::roll,
         strings::pitch, strings::yaw, strings::quaternion});
}

double vantor_events_DeviceRotationEvent_instance_get_timestamp(EventObject* self, MethodEnv*) {
    return Rotation::get_private_m_timestamp(self);
}

Atom vantor_events_DeviceRotationEvent_instance_set_timestamp(EventObject* self, double p_value, MethodEnv*) {
    Rotation::set_private_m_timestamp(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_DeviceRotationEvent_instance_get_roll(EventObject* self, MethodEnv*) {
    return Rotation::get_private_m_roll(self);
}

Atom vantor_events_DeviceRotationEvent_instance_set_roll(EventObject* self, double p_value, MethodEnv*) {
    Rotation::set_private_m_roll(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_DeviceRotationEvent_instance_get_pitch(EventObject* self, MethodEnv*) {
    return Rotation::get_private_m_pitch(self);
}

Atom vantor_events_DeviceRotationEvent_instance_set_pitch(EventObject* self, double p_value, MethodEnv*) {
    Rotation::set_private_m_pitch(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_DeviceRotationEvent_instance_get_yaw(EventObject* self, MethodEnv*) {
    return Rotation::get_private_m_yaw(self);
}

Atom vantor_events_DeviceRotationEvent_instance_set_yaw(EventObject* self, double p_value, MethodEnv*) {
    Rotation::set_private_m_yaw(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DeviceRotationEvent_instance_get_quaternion(EventObject* self, MethodEnv*) {
    return Rotation::get_private_m_quaternion(self);
}

Atom vantor_events_DeviceRotationEvent_instance_set_quaternion(EventObject* self, ScriptObject* p_value,
                                                               MethodEnv*) {
    Rotation::set_private_m_quaternion(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
