// The compiled halves of the desktop services this platform lacks: a native process is
// never supported and refuses to start, its streams are none and closing or ending it
// does nothing; its startup record keeps nothing; the updater is unsupported and refuses
// to update.

#include "ApiCallsPackage.vantor.desktop.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// Answers every call with a constant or an error and leaves the receiver untouched, so no state
// passes from one call to the next: a value given to a setter is dropped and the matching getter
// still yields null. A script can ask either isSupported getter before it goes further, because
// both say false and the two methods that do real work, update and start, throw.
ScriptObject* vantor_desktop_NativeProcessStartupInfo_instance_get_executable(ScriptObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_desktop_NativeProcessStartupInfo_instance_set_executable(ScriptObject*, ScriptObject*,
                                                                     MethodEnv*) {
    return kUndefinedAtom;
}

ScriptObject* vantor_desktop_NativeProcessStartupInfo_instance_get_workingDirectory(ScriptObject*,
                                                                                    MethodEnv*) {
    return nullptr;
}

Atom vantor_desktop_NativeProcessStartupInfo_instance_set_workingDirectory(ScriptObject*, ScriptObject*,
                                                                           MethodEnv*) {
    return kUndefinedAtom;
}

ScriptObject* vantor_desktop_NativeProcessStartupInfo_instance_get_arguments(ScriptObject*, MethodEnv*) {
    return nullptr;
}

Atom vantor_desktop_NativeProcessStartupInfo_instance_set_arguments(ScriptObject*, ScriptObject*,
                                                                    MethodEnv*) {
    return kUndefinedAtom;
}

// Must agree with update below, which throws on each call; change the two together.
bool vantor_desktop_Updater_statics_get_isSupported(ClassClosure*, MethodEnv*) {
    return false;
}

// Throws before it looks at either argument, so a null file or version gives the same error. The
// throw does not return, which is why no value follows it.
Atom vantor_desktop_Updater_instance_update(ScriptObject*, ScriptObject*, ::Quenvar::String*,
                                            MethodEnv* env) {
    bodies::throwWithMessage(env, Toplevel::kIllegalOperationErrorClass,
                             bodies::poolString(env, strings::notSupportedInProfile));
}

bool vantor_desktop_NativeProcess_statics_get_isSupported(ClassClosure*, MethodEnv*) {
    return false;
}

// Raises the error by its player error id, with the pool text as the argument, where update names
// an error class instead.
Atom vantor_desktop_NativeProcess_instance_start(EventDispatcherObject*, ScriptObject*, MethodEnv* env) {
    env->toplevel()->throwError(coreplayer::PlayerErrorId::NativeProcessNotStarted,
                                bodies::poolString(env, strings::notSupportedInCurrentProfile));
}

Atom vantor_desktop_NativeProcess_instance_closeInput(EventDispatcherObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// The bool argument has no effect, and no earlier start is needed for the call to succeed.
Atom vantor_desktop_NativeProcess_instance_exit(EventDispatcherObject*, bool, MethodEnv*) {
    return kUndefinedAtom;
}

bool vantor_desktop_NativeProcess_instance_get_running(EventDispatcherObject*, MethodEnv*) {
    return false;
}

// Null, as for the other two streams, so a caller must test the stream before using it.
ScriptObject* vantor_desktop_NativeProcess_instance_get_standardInput(EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

ScriptObject* vantor_desktop_NativeProcess_instance_get_standardOutput(EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

ScriptObject* vantor_desktop_NativeProcess_instance_get_standardError(EventDispatcherObject*, MethodEnv*) {
    return nullptr;
}

}  // namespace abcblock::Api::code
