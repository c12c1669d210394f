// The compiled bodies of GestureEvent, PressAndTapGestureEvent and TransformGestureEvent.
// Each constructor runs its base constructor and stores its values unchanged, the local
// points through their native setters; `clone` builds an instance of the event's own
// class from every value it was made with; `toString` describes the event through
// `formatToString` without its event phase. The accessors read and write their slots
// without checks.

#include <cmath>
#include <limits>

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "api/events/GestureEventClass.h"
#include "api/events/GestureEventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace GestureEvent = vantor_events_GestureEvent;
namespace PressAndTapGestureEvent = vantor_events_PressAndTapGestureEvent;
namespace TransformGestureEvent = vantor_events_TransformGestureEvent;

namespace {

// The answer for a stage coordinate that cannot be given. NaN compares unequal even to itself, so
// a caller has to test for it with `std::isnan` and not with `==`.
double notANumber() {
    return std::numeric_limits<double>::quiet_NaN();
}

// A stage coordinate exists only for a local point with both coordinates set; the x is
// looked at first.
bool hasLocalPoint(double x, double y) {
    // Only NaN counts as unset. The point (0, 0) therefore has a stage position, while (12, NaN)
    // has none, and its 12 alone is not enough for a stage x.
    return !std::isnan(x) && !std::isnan(y);
}

}  // namespace

// ----- GestureEvent

Atom vantor_events_GestureEvent_iinit(GestureEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                      bool p_cancelable, ::Quenvar::String* p_phase, double p_localX,
                                      double p_localY, bool p_ctrlKey, bool p_altKey, bool p_shiftKey,
                                      bool p_commandKey, bool p_controlKey, MethodEnv* env) {
    namespace Instance = GestureEvent::instance;
    // Defaults come before everything else, because storing them after the values below would wipe
    // those values out.
    Instance::storeSlotDefaults(self, env);
    GestureEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_phase(self, p_phase);
    // The local point goes through its setters, whereas phase and keys are written to their slots.
    // `clone` and the stage getters read the point back through the matching getters, so both
    // directions use the same pair of accessors.
    Instance::call_set_localX(self, p_localX);
    Instance::call_set_localY(self, p_localY);
    Instance::set_private_m_ctrlKey(self, p_ctrlKey);
    Instance::set_private_m_altKey(self, p_altKey);
    Instance::set_private_m_shiftKey(self, p_shiftKey);
    Instance::set_private_m_commandKey(self, p_commandKey);
    Instance::set_private_m_controlKey(self, p_controlKey);
    return kUndefinedAtom;
}

// The copy takes the event's present state, including what setters changed after construction. The
// stage coordinates are not handed over: the copy's own getters answer them when asked.
ScriptObject* vantor_events_GestureEvent_instance_clone(GestureEventObject* self, MethodEnv* env) {
    namespace Instance = GestureEvent::instance;
    AvmCore* core = env->core();
    // After the three base values the order must be the constructor's: phase, local x and y, then
    // ctrl, alt, shift, command and control, 11 arguments in all. The five keys are all booleans,
    // so a swapped pair would go unnoticed here and the copy would report, say, alt for shift.
    return eventBodies::cloneEvent(
        env, GestureEvent::classIndex, self,
        {stringToAtom(Instance::get_private_m_phase(self)),
         core->doubleToAtom(Instance::call_get_localX(self)),
         core->doubleToAtom(Instance::call_get_localY(self)),
         boolToAtom(Instance::get_private_m_ctrlKey(self)), boolToAtom(Instance::get_private_m_altKey(self)),
         boolToAtom(Instance::get_private_m_shiftKey(self)),
         boolToAtom(Instance::get_private_m_commandKey(self)),
         boolToAtom(Instance::get_private_m_controlKey(self))});
}

::Quenvar::String* vantor_events_GestureEvent_instance_toString(GestureEventObject* self, MethodEnv* env) {
    // `stageX` and `stageY` are read through the getters below, so describing an event can call
    // into the native stage conversion. With a local point of (12, NaN) both of them appear as
    // NaN, while `localX` still shows its 12.
    return eventBodies::describeEvent(
        env, self, strings::GestureEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::phase, strings::localX,
         strings::localY, strings::stageX, strings::stageY, strings::ctrlKey, strings::altKey,
         strings::shiftKey, strings::commandKey, strings::controlKey});
}

::Quenvar::String* vantor_events_GestureEvent_instance_get_phase(GestureEventObject* self,
                                                                 MethodEnv* /*env*/) {
    return GestureEvent::instance::get_private_m_phase(self);
}

Atom vantor_events_GestureEvent_instance_set_phase(GestureEventObject* self, ::Quenvar::String* p_value,
                                                   MethodEnv* /*env*/) {
    // Any string is accepted; it is not compared with a list of known phases.
    GestureEvent::instance::set_private_m_phase(self, p_value);
    return kUndefinedAtom;
}

// Makes the getter and setter of one modifier key. The argument is pasted into the function names
// and the slot name alike, so `ctrlKey` gives `..._get_ctrlKey` and `..._set_ctrlKey`, both
// working on the slot `m_ctrlKey`. It must therefore be spelled exactly as the slot is.
#define GESTURE_KEY_ACCESSORS(Key)                                                                     \
    bool vantor_events_GestureEvent_instance_get_##Key(GestureEventObject* self, MethodEnv* /*env*/) { \
        return GestureEvent::instance::get_private_m_##Key(self);                                      \
    }                                                                                                  \
    Atom vantor_events_GestureEvent_instance_set_##Key(GestureEventObject* self, bool p_value,         \
                                                       MethodEnv* /*env*/) {                           \
        GestureEvent::instance::set_private_m_##Key(self, p_value);                                    \
        return kUndefinedAtom;                                                                         \
    }

// Five uses give ten functions. A further key would need more than a line here: the constructor,
// `clone` and `toString` of all three gesture classes name each key themselves.
GESTURE_KEY_ACCESSORS(ctrlKey)
GESTURE_KEY_ACCESSORS(altKey)
GESTURE_KEY_ACCESSORS(shiftKey)
GESTURE_KEY_ACCESSORS(commandKey)
GESTURE_KEY_ACCESSORS(controlKey)
#undef GESTURE_KEY_ACCESSORS

double vantor_events_GestureEvent_instance_get_stageX(GestureEventObject* self, MethodEnv* /*env*/) {
    namespace Instance = GestureEvent::instance;
    // Both coordinates are needed even though only x is asked for, since a stage x can depend on
    // the local y, for instance when the target is rotated. The native conversion is not called
    // for a half-set point.
    if (!hasLocalPoint(Instance::call_get_localX(self), Instance::call_get_localY(self))) return notANumber();
    return Instance::call_private_getStageX(self);
}

double vantor_events_GestureEvent_instance_get_stageY(GestureEventObject* self, MethodEnv* /*env*/) {
    namespace Instance = GestureEvent::instance;
    // The same test as for `stageX`, so the two stage coordinates are either both worked out or
    // both NaN for a given local point.
    if (!hasLocalPoint(Instance::call_get_localX(self), Instance::call_get_localY(self))) return notANumber();
    return Instance::call_private_getStageY(self);
}

// ----- PressAndTapGestureEvent

Atom vantor_events_PressAndTapGestureEvent_iinit(PressAndTapGestureEventObject* self,
                                                 ::Quenvar::String* p_type, bool p_bubbles, bool p_cancelable,
                                                 ::Quenvar::String* p_phase, double p_localX, double p_localY,
                                                 double p_tapLocalX, double p_tapLocalY, bool p_ctrlKey,
                                                 bool p_altKey, bool p_shiftKey, bool p_commandKey,
                                                 bool p_controlKey, MethodEnv* env) {
    namespace Instance = PressAndTapGestureEvent::instance;
    // The script signature has the tap point between the local point and the keys, but the base
    // constructor knows nothing of it. The two tap values are left out of this call, and the keys
    // move up to follow `p_localY`.
    PressAndTapGestureEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_phase, p_localX, p_localY,
                                           p_ctrlKey, p_altKey, p_shiftKey, p_commandKey, p_controlKey, env);
    // The tap point is set only after the base constructor has run. It is a second point beside
    // `localX` and `localY`, and setting it does not touch them.
    Instance::call_set_tapLocalX(self, p_tapLocalX);
    Instance::call_set_tapLocalY(self, p_tapLocalY);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_PressAndTapGestureEvent_instance_clone(PressAndTapGestureEventObject* self,
                                                                   MethodEnv* env) {
    namespace Base = GestureEvent::instance;
    namespace Instance = PressAndTapGestureEvent::instance;
    AvmCore* core = env->core();
    // Here the tap point goes back in between the local point and the keys, as this class's
    // constructor expects. With three base values and ten further ones the call has 13 arguments.
    // Passing the base class's shorter list would put the ctrl key where `tapLocalX` belongs.
    return eventBodies::cloneEvent(
        env, PressAndTapGestureEvent::classIndex, self,
        {stringToAtom(Base::call_get_phase(self)), core->doubleToAtom(Base::call_get_localX(self)),
         core->doubleToAtom(Base::call_get_localY(self)),
         core->doubleToAtom(Instance::call_get_tapLocalX(self)),
         core->doubleToAtom(Instance::call_get_tapLocalY(self)), boolToAtom(Base::call_get_ctrlKey(self)),
         boolToAtom(Base::call_get_altKey(self)), boolToAtom(Base::call_get_shiftKey(self)),
         boolToAtom(Base::call_get_commandKey(self)), boolToAtom(Base::call_get_controlKey(self))});
}

::Quenvar::String* vantor_events_PressAndTapGestureEvent_instance_toString(
    PressAndTapGestureEventObject* self, MethodEnv* env) {
    // The text names the local and tap points but no stage coordinates, neither the event's own
    // nor those of the tap, so building it runs none of the stage getters. The 13 names are as
    // many as a plain GestureEvent gives, with the tap point in place of the stage point.
    return eventBodies::describeEvent(
        env, self, strings::PressAndTapGestureEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::phase, strings::localX,
         strings::localY, strings::tapLocalX, strings::tapLocalY, strings::ctrlKey, strings::altKey,
         strings::shiftKey, strings::commandKey, strings::controlKey});
}

double vantor_events_PressAndTapGestureEvent_instance_get_tapStageX(PressAndTapGestureEventObject* self,
                                                                    MethodEnv* /*env*/) {
    namespace Instance = PressAndTapGestureEvent::instance;
    // Tests the tap point and not the event's local point: a tap at (5, 5) has a stage position
    // even when `localX` is NaN.
    if (!hasLocalPoint(Instance::call_get_tapLocalX(self), Instance::call_get_tapLocalY(self)))
        return notANumber();
    return Instance::call_private_getTapStageX(self);
}

double vantor_events_PressAndTapGestureEvent_instance_get_tapStageY(PressAndTapGestureEventObject* self,
                                                                    MethodEnv* /*env*/) {
    namespace Instance = PressAndTapGestureEvent::instance;
    // As with `tapStageX`, one missing tap coordinate is enough to make this answer NaN: (5, NaN)
    // and (NaN, 5) give the same result.
    if (!hasLocalPoint(Instance::call_get_tapLocalX(self), Instance::call_get_tapLocalY(self)))
        return notANumber();
    return Instance::call_private_getTapStageY(self);
}

// ----- TransformGestureEvent

Atom vantor_events_TransformGestureEvent_iinit(TransformGestureEventObject* self, ::Quenvar::String* p_type,
                                               bool p_bubbles, bool p_cancelable, ::Quenvar::String* p_phase,
                                               double p_localX, double p_localY, double p_scaleX,
                                               double p_scaleY, double p_rotation, double p_offsetX,
                                               double p_offsetY, bool p_ctrlKey, bool p_altKey,
                                               bool p_shiftKey, bool p_commandKey, bool p_controlKey,
                                               double p_velocity, MethodEnv* env) {
    namespace Instance = TransformGestureEvent::instance;
    // Unlike PressAndTapGestureEvent, this class writes slots of its own, and their defaults have
    // to be in place before the values below are stored.
    Instance::storeSlotDefaults(self, env);
    // The base constructor gets 11 of the 17 script arguments. The five transform values and the
    // velocity are held back, so the keys follow directly after the local point.
    TransformGestureEvent::constructBase(self, p_type, p_bubbles, p_cancelable, p_phase, p_localX, p_localY,
                                         p_ctrlKey, p_altKey, p_shiftKey, p_commandKey, p_controlKey, env);
    // The values are stored without checks or adjustment: a scale of 0, a negative scale or a
    // rotation of 450 stays what it is.
    Instance::set_private_m_scaleX(self, p_scaleX);
    Instance::set_private_m_scaleY(self, p_scaleY);
    Instance::set_private_m_rotation(self, p_rotation);
    Instance::set_private_m_offsetX(self, p_offsetX);
    Instance::set_private_m_offsetY(self, p_offsetY);
    Instance::set_private_m_velocity(self, p_velocity);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_TransformGestureEvent_instance_clone(TransformGestureEventObject* self,
                                                                 MethodEnv* env) {
    namespace Base = GestureEvent::instance;
    namespace Instance = TransformGestureEvent::instance;
    AvmCore* core = env->core();
    // The velocity stands last, behind the keys and apart from the other transform values, because
    // the constructor takes it there. The 14 further values make 17 arguments with the three base
    // ones. Moving the velocity up beside `offsetY` would shift the keys by one place and hand a
    // number to the ctrl key.
    return eventBodies::cloneEvent(
        env, TransformGestureEvent::classIndex, self,
        {stringToAtom(Base::call_get_phase(self)), core->doubleToAtom(Base::call_get_localX(self)),
         core->doubleToAtom(Base::call_get_localY(self)),
         core->doubleToAtom(Instance::get_private_m_scaleX(self)),
         core->doubleToAtom(Instance::get_private_m_scaleY(self)),
         core->doubleToAtom(Instance::get_private_m_rotation(self)),
         core->doubleToAtom(Instance::get_private_m_offsetX(self)),
         core->doubleToAtom(Instance::get_private_m_offsetY(self)), boolToAtom(Base::call_get_ctrlKey(self)),
         boolToAtom(Base::call_get_altKey(self)), boolToAtom(Base::call_get_shiftKey(self)),
         boolToAtom(Base::call_get_commandKey(self)), boolToAtom(Base::call_get_controlKey(self)),
         core->doubleToAtom(Instance::call_get_velocity(self))});
}

::Quenvar::String* vantor_events_TransformGestureEvent_instance_toString(TransformGestureEventObject* self,
                                                                         MethodEnv* env) {
    // The names follow the constructor's order, with the stage point added after the local point.
    // That makes 19 of the 22 names `describeEvent` has room for, so a subclass that adds more
    // than three would need a larger limit.
    return eventBodies::describeEvent(
        env, self, strings::TransformGestureEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::phase, strings::localX,
         strings::localY, strings::stageX, strings::stageY, strings::scaleX, strings::scaleY,
         strings::rotation, strings::offsetX, strings::offsetY, strings::ctrlKey, strings::altKey,
         strings::shiftKey, strings::commandKey, strings::controlKey, strings::velocity});
}

// The counterpart of the key macro for the numeric values: `scaleX` gives a getter and a setter on
// the slot `m_scaleX`. The setter stores the number as it is and changes no other value, so
// setting `scaleX` to 2 leaves `scaleY` alone.
#define TRANSFORM_ACCESSORS(Name)                                                                      \
    double vantor_events_TransformGestureEvent_instance_get_##Name(TransformGestureEventObject* self,  \
                                                                   MethodEnv* /*env*/) {               \
        return TransformGestureEvent::instance::get_private_m_##Name(self);                            \
    }                                                                                                  \
    Atom vantor_events_TransformGestureEvent_instance_set_##Name(TransformGestureEventObject* self,    \
                                                                 double p_value, MethodEnv* /*env*/) { \
        TransformGestureEvent::instance::set_private_m_##Name(self, p_value);                          \
        return kUndefinedAtom;                                                                         \
    }

// Six uses give twelve functions. `toString` reaches these getters by property name, and `clone`
// calls the one for `velocity` while it reads the other five slots directly.
TRANSFORM_ACCESSORS(scaleX)
TRANSFORM_ACCESSORS(scaleY)
TRANSFORM_ACCESSORS(rotation)
TRANSFORM_ACCESSORS(offsetX)
TRANSFORM_ACCESSORS(offsetY)
TRANSFORM_ACCESSORS(velocity)
#undef TRANSFORM_ACCESSORS

}  // namespace abcblock::Api::code
