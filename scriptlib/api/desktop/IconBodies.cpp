// The compiled bodies of the icons' script halves: a plain icon keeps the Array it is
// given as it is; an interactive icon's bitmaps and size belong to its platform kind,
// so on the interactive icon itself they are refused.

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/system/IconObjects.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace {

[[noreturn]] void refuseOnTheInteractiveIcon(MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::StageMemberNotImplemented);
}

}  // namespace

ScriptObject* vantor_desktop_Icon_instance_get_bitmaps(IconObject* self, MethodEnv* /*env*/) {
    return vantor_desktop_Icon::instance::get_private_bitmaps_(self);
}

Atom vantor_desktop_Icon_instance_set_bitmaps(IconObject* self, ScriptObject* p_value, MethodEnv* /*env*/) {
    vantor_desktop_Icon::instance::set_private_bitmaps_(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_desktop_InteractiveIcon_instance_get_bitmaps(InteractiveIconObject* /*self*/,
                                                                  MethodEnv* env) {
    refuseOnTheInteractiveIcon(env);
}

Atom vantor_desktop_InteractiveIcon_instance_set_bitmaps(InteractiveIconObject* /*self*/,
                                                         ScriptObject* /*p_value*/, MethodEnv* env) {
    refuseOnTheInteractiveIcon(env);
}

int32_t vantor_desktop_InteractiveIcon_instance_get_width(InteractiveIconObject* /*self*/, MethodEnv* env) {
    refuseOnTheInteractiveIcon(env);
}

int32_t vantor_desktop_InteractiveIcon_instance_get_height(InteractiveIconObject* /*self*/, MethodEnv* env) {
    refuseOnTheInteractiveIcon(env);
}

}  // namespace abcblock::Api::code
