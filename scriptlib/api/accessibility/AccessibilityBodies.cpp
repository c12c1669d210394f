// The default members of AccessibilityImplementation, which a component's description
// overrides: the role and state have no default and report a subclass that forgot them;
// the other questions answer "nothing", and the selection indices are whatever
// properties of those names the subclass declares.

#include "ApiCallsPackage.vantor.accessibility.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

[[noreturn]] void throwNotOverridden(MethodEnv* env, int32_t errorId) {
    env->core()->throwErrorV(env->toplevel()->builtinClass(Toplevel::kErrorClass), errorId);
}

Atom publicPropertyOf(ScriptObject* self, MethodEnv* env, uint32_t name) {
    return env->toplevel()->getPublicProperty(self->toAtom(), bodies::poolString(env, name));
}

}  // namespace

uint32_t vantor_accessibility_AccessibilityImplementation_instance_get_accRole(ScriptObject*, uint32_t,
                                                                               MethodEnv* env) {
    throwNotOverridden(env, coreplayer::PlayerErrorId::AccRoleNotOverridden);
}

::Quenvar::String* vantor_accessibility_AccessibilityImplementation_instance_get_accName(ScriptObject*,
                                                                                         uint32_t,
                                                                                         MethodEnv*) {
    return nullptr;
}

::Quenvar::String* vantor_accessibility_AccessibilityImplementation_instance_get_accValue(ScriptObject*,
                                                                                          uint32_t,
                                                                                          MethodEnv*) {
    return nullptr;
}

uint32_t vantor_accessibility_AccessibilityImplementation_instance_get_accState(ScriptObject*, uint32_t,
                                                                                MethodEnv* env) {
    throwNotOverridden(env, coreplayer::PlayerErrorId::AccStateNotOverridden);
}

::Quenvar::String* vantor_accessibility_AccessibilityImplementation_instance_get_accDefaultAction(
    ScriptObject*, uint32_t, MethodEnv*) {
    return nullptr;
}

Atom vantor_accessibility_AccessibilityImplementation_instance_accDoDefaultAction(ScriptObject*, uint32_t,
                                                                                  MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_accessibility_AccessibilityImplementation_instance_isLabeledBy(ScriptObject*, ScriptObject*,
                                                                           MethodEnv*) {
    return false;
}

ScriptObject* vantor_accessibility_AccessibilityImplementation_instance_getChildIDArray(ScriptObject*,
                                                                                        MethodEnv*) {
    return nullptr;
}

Atom vantor_accessibility_AccessibilityImplementation_instance_accLocation(ScriptObject*, uint32_t,
                                                                           MethodEnv*) {
    return kNullObjectAtom;
}

ScriptObject* vantor_accessibility_AccessibilityImplementation_instance_get_accSelection(ScriptObject*,
                                                                                         MethodEnv*) {
    return nullptr;
}

uint32_t vantor_accessibility_AccessibilityImplementation_instance_get_accFocus(ScriptObject*, MethodEnv*) {
    return 0;
}

Atom vantor_accessibility_AccessibilityImplementation_instance_accSelect(ScriptObject*, uint32_t, uint32_t,
                                                                         MethodEnv*) {
    return kUndefinedAtom;
}

Atom vantor_accessibility_AccessibilityImplementation_instance_get_selectionAnchorIndex(ScriptObject* self,
                                                                                        MethodEnv* env) {
    return publicPropertyOf(self, env, strings::selectionAnchorIndex);
}

Atom vantor_accessibility_AccessibilityImplementation_instance_get_selectionActiveIndex(ScriptObject* self,
                                                                                        MethodEnv* env) {
    return publicPropertyOf(self, env, strings::selectionActiveIndex);
}

}  // namespace abcblock::Api::code
