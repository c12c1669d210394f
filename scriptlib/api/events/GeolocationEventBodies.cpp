// The compiled bodies of GeolocationEvent: the readings as given, a clone with the same
// readings, and a text form without the event phase, the time stamp last.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace GeolocationEvent = vantor_events_GeolocationEvent;
namespace Readings = vantor_events_GeolocationEvent::instance;

// Eight readings follow the three base arguments. They are all plain doubles, so two of them
// swapped would still compile; `clone` passes them in this same order and has to change together
// with this signature.
Atom vantor_events_GeolocationEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                          bool p_cancelable, double p_latitude, double p_longitude,
                                          double p_altitude, double p_horizontalAccuracy,
                                          double p_verticalAccuracy, double p_speed, double p_heading,
                                          double p_timestamp, MethodEnv* env) {
    // The defaults go in first and the given readings after the base constructor. Stored any
    // later, the defaults would overwrite the readings.
    Readings::storeSlotDefaults(self, env);
    GeolocationEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    // No reading is checked here: NaN, a negative speed or a latitude of 200 is passed on to its
    // slot as it came.
    Readings::set_private_m_latitude(self, p_latitude);
    Readings::set_private_m_longitude(self, p_longitude);
    Readings::set_private_m_altitude(self, p_altitude);
    Readings::set_private_m_horizontalAccuracy(self, p_horizontalAccuracy);
    Readings::set_private_m_verticalAccuracy(self, p_verticalAccuracy);
    Readings::set_private_m_speed(self, p_speed);
    Readings::set_private_m_heading(self, p_heading);
    Readings::set_private_m_timestamp(self, p_timestamp);
    return kUndefinedAtom;
}

// Copies the readings the event holds now, not those it was constructed with: once `latitude` has
// been set to 10, the copy's constructor is given 10.
ScriptObject* vantor_events_GeolocationEvent_instance_clone(EventObject* self, MethodEnv* env) {
    AvmCore* core = env->core();
    // The readings are taken from the slots, while `cloneEvent` fetches type, bubbles and
    // cancelable through their getters. Three base values and eight readings make a constructor
    // call with 11 arguments.
    return eventBodies::cloneEvent(env, GeolocationEvent::classIndex, self,
                                   {core->doubleToAtom(Readings::get_private_m_latitude(self)),
                                    core->doubleToAtom(Readings::get_private_m_longitude(self)),
                                    core->doubleToAtom(Readings::get_private_m_altitude(self)),
                                    core->doubleToAtom(Readings::get_private_m_horizontalAccuracy(self)),
                                    core->doubleToAtom(Readings::get_private_m_verticalAccuracy(self)),
                                    core->doubleToAtom(Readings::get_private_m_speed(self)),
                                    core->doubleToAtom(Readings::get_private_m_heading(self)),
                                    core->doubleToAtom(Readings::get_private_m_timestamp(self))});
}

::Quenvar::String* vantor_events_GeolocationEvent_instance_toString(EventObject* self, MethodEnv* env) {
    // The order of the names is the order of the text. Each value is read as a public property, so
    // a latitude of 48.5 comes through the getter below and adds " latitude=48.5". The 11 names
    // stay within the limit of 22 that `describeEvent` asserts.
    return eventBodies::describeEvent(
        env, self, strings::GeolocationEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::latitude, strings::longitude,
         strings::altitude, strings::horizontalAccuracy, strings::verticalAccuracy, strings::speed,
         strings::heading, strings::timestamp});
}

double vantor_events_GeolocationEvent_instance_get_latitude(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_latitude(self);
}

// Like the other setters here, it answers undefined and changes one slot only. Nothing is cached,
// so the next `clone` or `toString` picks up the new value.
Atom vantor_events_GeolocationEvent_instance_set_latitude(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_latitude(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_longitude(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_longitude(self);
}

Atom vantor_events_GeolocationEvent_instance_set_longitude(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_longitude(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_altitude(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_altitude(self);
}

Atom vantor_events_GeolocationEvent_instance_set_altitude(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_altitude(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_horizontalAccuracy(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_horizontalAccuracy(self);
}

// Horizontal and vertical accuracy are kept apart: setting one leaves the other as it was.
Atom vantor_events_GeolocationEvent_instance_set_horizontalAccuracy(EventObject* self, double p_value,
                                                                    MethodEnv*) {
    Readings::set_private_m_horizontalAccuracy(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_verticalAccuracy(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_verticalAccuracy(self);
}

Atom vantor_events_GeolocationEvent_instance_set_verticalAccuracy(EventObject* self, double p_value,
                                                                  MethodEnv*) {
    Readings::set_private_m_verticalAccuracy(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_speed(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_speed(self);
}

// Speed is not tied to heading, so a speed of 0 leaves the old heading in place.
Atom vantor_events_GeolocationEvent_instance_set_speed(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_speed(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_heading(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_heading(self);
}

Atom vantor_events_GeolocationEvent_instance_set_heading(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_heading(self, p_value);
    return kUndefinedAtom;
}

double vantor_events_GeolocationEvent_instance_get_timestamp(EventObject* self, MethodEnv*) {
    return Readings::get_private_m_timestamp(self);
}

// The time stamp is an ordinary stored number. Changing another reading does not renew it, so a
// caller that updates a reading and wants a matching time has to set both.
Atom vantor_events_GeolocationEvent_instance_set_timestamp(EventObject* self, double p_value, MethodEnv*) {
    Readings::set_private_m_timestamp(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
