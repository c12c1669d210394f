// The compiled bodies of AccelerometerEvent: the time stamp and the three accelerations
// as given, a clone with the same readings, and a text form without the event phase.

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

}  // namespace abcblock::Api::code
