// The compiled bodies of the activity, stage-orientation and full-screen events: each
// constructor runs its base constructor and stores its further arguments unchanged, each
// `clone` passes its fields through the getters to a new event of its class, and each
// `toString` lists its properties through `formatToString`.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiScripts.h"
#include "api/events/EventObject.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace ActivityEvent = vantor_events_ActivityEvent;
namespace FullScreenEvent = vantor_events_FullScreenEvent;
namespace OrientationEvent = vantor_events_StageOrientationEvent;

// ----- ActivityEvent

Atom vantor_events_ActivityEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                       bool p_cancelable, bool p_activating, MethodEnv* env) {
    namespace Instance = ActivityEvent::instance;
    Instance::storeSlotDefaults(self, env);
    ActivityEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_activating(self, p_activating);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ActivityEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(env, ActivityEvent::classIndex, self,
                                   {boolToAtom(ActivityEvent::instance::call_get_activating(self))});
}

::Quenvar::String* vantor_events_ActivityEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::ActivityEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase, strings::activating});
}

bool vantor_events_ActivityEvent_instance_get_activating(EventObject* self, MethodEnv* /*env*/) {
    return ActivityEvent::instance::get_private_m_activating(self);
}

Atom vantor_events_ActivityEvent_instance_set_activating(EventObject* self, bool p_value,
                                                         MethodEnv* /*env*/) {
    ActivityEvent::instance::set_private_m_activating(self, p_value);
    return kUndefinedAtom;
}

// ----- StageOrientationEvent

Atom vantor_events_StageOrientationEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                               bool p_cancelable, ::Quenvar::String* p_beforeOrientation,
                                               ::Quenvar::String* p_afterOrientation, MethodEnv* env) {
    namespace Instance = OrientationEvent::instance;
    Instance::storeSlotDefaults(self, env);
    OrientationEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    Instance::set_private_m_beforeOrientation(self, p_beforeOrientation);
    Instance::set_private_m_afterOrientation(self, p_afterOrientation);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_StageOrientationEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = OrientationEvent::instance;
    return eventBodies::cloneEvent(env, OrientationEvent::classIndex, self,
                                   {stringToAtom(Instance::get_private_m_beforeOrientation(self)),
                                    stringToAtom(Instance::get_private_m_afterOrientation(self))});
}

::Quenvar::String* vantor_events_StageOrientationEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::StageOrientationEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::beforeOrientation, strings::afterOrientation});
}

::Quenvar::String* vantor_events_StageOrientationEvent_instance_get_beforeOrientation(EventObject* self,
                                                                                      MethodEnv* /*env*/) {
    return OrientationEvent::instance::get_private_m_beforeOrientation(self);
}

::Quenvar::String* vantor_events_StageOrientationEvent_instance_get_afterOrientation(EventObject* self,
                                                                                     MethodEnv* /*env*/) {
    return OrientationEvent::instance::get_private_m_afterOrientation(self);
}

// ----- FullScreenEvent

Atom vantor_events_FullScreenEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                         bool p_cancelable, bool p_fullScreen, bool p_interactive,
                                         MethodEnv* env) {
    namespace Instance = FullScreenEvent::instance;
    Instance::storeSlotDefaults(self, env);
    FullScreenEvent::constructBase(self, p_type, p_bubbles, p_cancelable, false, env);
    Instance::set_private_m_fullScreen(self, p_fullScreen);
    Instance::set_private_m_interactive(self, p_interactive);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_FullScreenEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Instance = FullScreenEvent::instance;
    return eventBodies::cloneEvent(
        env, FullScreenEvent::classIndex, self,
        {boolToAtom(Instance::call_get_fullScreen(self)), boolToAtom(Instance::call_get_interactive(self))});
}

::Quenvar::String* vantor_events_FullScreenEvent_instance_toString(EventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::FullScreenEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::fullScreen, strings::interactive});
}

bool vantor_events_FullScreenEvent_instance_get_fullScreen(EventObject* self, MethodEnv* /*env*/) {
    return FullScreenEvent::instance::get_private_m_fullScreen(self);
}

bool vantor_events_FullScreenEvent_instance_get_interactive(EventObject* self, MethodEnv* /*env*/) {
    return FullScreenEvent::instance::get_private_m_interactive(self);
}

}  // namespace abcblock::Api::code
