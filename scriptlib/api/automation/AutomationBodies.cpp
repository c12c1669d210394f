// The compiled bodies of test automation: action records keep what they are made with
// (a type set through its setter), one action goes to the generator as an Array of one,
// and a capture event keeps its url, checksum and time stamp, clones them and shows
// them without the time stamp.

#include "ApiCallsPackage.vantor.automation.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/system/AutomationObjects.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Action = vantor_automation_AutomationAction;
namespace Mouse = vantor_automation_MouseAutomationAction;
namespace KeyboardAction = vantor_automation_KeyboardAutomationAction;
namespace CaptureEvent = vantor_automation_StageCaptureEvent;

// ----- ActionGenerator

Atom vantor_automation_ActionGenerator_instance_generateAction(ActionGeneratorObject* self,
                                                               ScriptObject* p_action, MethodEnv* env) {
    const Atom action = p_action ? p_action->toAtom() : kNullObjectAtom;
    vantor_automation_ActionGenerator::instance::call_generateActions(
        self, ArrayClass::of(env->toplevel())->newArrayFromValues(&action, 1));
    return kUndefinedAtom;
}

// ----- the actions

String* vantor_automation_AutomationAction_instance_get_type(ScriptObject* self, MethodEnv*) {
    return Action::instance::get_private_type_(self);
}

Atom vantor_automation_AutomationAction_instance_set_type(ScriptObject* self, String* p_value, MethodEnv*) {
    Action::instance::set_private_type_(self, p_value);
    return kUndefinedAtom;
}

Atom vantor_automation_MouseAutomationAction_iinit(ScriptObject* self, String* p_type, double p_stageX,
                                                   double p_stageY, int32_t p_delta, MethodEnv* env) {
    Mouse::instance::storeSlotDefaults(self, env);
    Mouse::constructBase(self, env);
    Action::instance::call_set_type(self, p_type);
    Mouse::instance::set_private_stageX_(self, p_stageX);
    Mouse::instance::set_private_stageY_(self, p_stageY);
    Mouse::instance::set_private_delta_(self, p_delta);
    return kUndefinedAtom;
}

double vantor_automation_MouseAutomationAction_instance_get_stageX(ScriptObject* self, MethodEnv*) {
    return Mouse::instance::get_private_stageX_(self);
}

Atom vantor_automation_MouseAutomationAction_instance_set_stageX(ScriptObject* self, double p_value,
                                                                 MethodEnv*) {
    Mouse::instance::set_private_stageX_(self, p_value);
    return kUndefinedAtom;
}

double vantor_automation_MouseAutomationAction_instance_get_stageY(ScriptObject* self, MethodEnv*) {
    return Mouse::instance::get_private_stageY_(self);
}

Atom vantor_automation_MouseAutomationAction_instance_set_stageY(ScriptObject* self, double p_value,
                                                                 MethodEnv*) {
    Mouse::instance::set_private_stageY_(self, p_value);
    return kUndefinedAtom;
}

int32_t vantor_automation_MouseAutomationAction_instance_get_delta(ScriptObject* self, MethodEnv*) {
    return Mouse::instance::get_private_delta_(self);
}

Atom vantor_automation_MouseAutomationAction_instance_set_delta(ScriptObject* self, int32_t p_value,
                                                                MethodEnv*) {
    Mouse::instance::set_private_delta_(self, p_value);
    return kUndefinedAtom;
}

Atom vantor_automation_KeyboardAutomationAction_iinit(ScriptObject* self, String* p_type, uint32_t p_keyCode,
                                                      MethodEnv* env) {
    KeyboardAction::instance::storeSlotDefaults(self, env);
    KeyboardAction::constructBase(self, env);
    Action::instance::call_set_type(self, p_type);
    KeyboardAction::instance::set_private_keyCode_(self, p_keyCode);
    return kUndefinedAtom;
}

uint32_t vantor_automation_KeyboardAutomationAction_instance_get_keyCode(ScriptObject* self, MethodEnv*) {
    return KeyboardAction::instance::get_private_keyCode_(self);
}

Atom vantor_automation_KeyboardAutomationAction_instance_set_keyCode(ScriptObject* self, uint32_t p_value,
                                                                     MethodEnv*) {
    KeyboardAction::instance::set_private_keyCode_(self, p_value);
    return kUndefinedAtom;
}

// ----- StageCaptureEvent

Atom vantor_automation_StageCaptureEvent_iinit(StageCaptureEventObject* self, String* p_type, bool p_bubbles,
                                               bool p_cancelable, String* p_url, uint32_t p_checksum,
                                               double p_pts, MethodEnv* env) {
    CaptureEvent::instance::storeSlotDefaults(self, env);
    CaptureEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    CaptureEvent::instance::set_private_m_url(self, p_url);
    CaptureEvent::instance::set_private_m_pts(self, p_pts);
    CaptureEvent::instance::set_private_m_checksum(self, p_checksum);
    return kUndefinedAtom;
}

ScriptObject* vantor_automation_StageCaptureEvent_instance_clone(StageCaptureEventObject* self,
                                                                 MethodEnv* env) {
    AvmCore* core = env->core();
    String* url = CaptureEvent::instance::get_private_m_url(self);
    return eventBodies::cloneEvent(env, CaptureEvent::classIndex, self,
                                   {url ? url->toAtom() : kNullStringAtom,
                                    intToAtom(int64_t(CaptureEvent::instance::get_private_m_checksum(self))),
                                    core->doubleToAtom(CaptureEvent::instance::get_private_m_pts(self))});
}

String* vantor_automation_StageCaptureEvent_instance_toString(StageCaptureEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(env, self, strings::StageCaptureEvent,
                                      {strings::type, strings::bubbles, strings::cancelable,
                                       strings::eventPhase, strings::url, strings::checksum});
}

String* vantor_automation_StageCaptureEvent_instance_get_url(StageCaptureEventObject* self, MethodEnv*) {
    return CaptureEvent::instance::get_private_m_url(self);
}

uint32_t vantor_automation_StageCaptureEvent_instance_get_checksum(StageCaptureEventObject* self,
                                                                   MethodEnv*) {
    return CaptureEvent::instance::get_private_m_checksum(self);
}

double vantor_automation_StageCaptureEvent_instance_get_pts(StageCaptureEventObject* self, MethodEnv*) {
    return CaptureEvent::instance::get_private_m_pts(self);
}

}  // namespace abcblock::Api::code
