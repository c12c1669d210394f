// The compiled bodies of Loader: the constructor runs the container's only; a load hands
// the request or the bytes and the context's defaults to the native loader; unloading asks the
// native side to drop the content, with a deep stop for unloadAndStop. The child
// operations a Loader does not allow raise IllegalOperationError 2069 whatever their
// arguments: its one child is the content, which only its loads change.

#include "ApiCallsPackage.vantor.display.h"
#include "api/display/LoaderObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Loader = vantor_display_Loader;

Atom vantor_display_Loader_iinit(LoaderObject* self, MethodEnv* env) {
    Loader::constructBase(self, env);
    return kUndefinedAtom;
}

// A context's fields are not read yet: every load takes the defaults of a new context
// (no policy file check, no domains, no parent, no parameters, code import allowed,
// images decoded on demand).
Atom vantor_display_Loader_instance_load(LoaderObject* self, ScriptObject* p_request, ScriptObject*,
                                         MethodEnv* env) {
    Loader::instance::call_private_load_(self, p_request, false, nullptr, nullptr, nullptr, kNullObjectAtom,
                                         0.0, true, env->core()->internStringLatin1("onDemand"));
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_loadBytes(LoaderObject* self, ScriptObject* p_bytes, ScriptObject*,
                                              MethodEnv* env) {
    Loader::instance::call_private_loadBytes_(self, p_bytes, false, nullptr, nullptr, nullptr,
                                              kNullObjectAtom, 0.0, true,
                                              env->core()->internStringLatin1("onDemand"));
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_close(LoaderObject* self, MethodEnv*) {
    Loader::instance::call_private_close_(self);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_unload(LoaderObject* self, MethodEnv*) {
    Loader::instance::call_private_unload_(self, false, false);
    return kUndefinedAtom;
}

Atom vantor_display_Loader_instance_unloadAndStop(LoaderObject* self, bool p_gc, MethodEnv*) {
    Loader::instance::call_private_unload_(self, true, p_gc);
    return kUndefinedAtom;
}

namespace {

[[noreturn]] void refuseChildOperation(MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::LoaderMethodNotImplemented);
}

}  // namespace

ScriptObject* vantor_display_Loader_instance_addChild(LoaderObject*, ScriptObject*, MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_addChildAt(LoaderObject*, ScriptObject*, int32_t,
                                                        MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_removeChild(LoaderObject*, ScriptObject*, MethodEnv* env) {
    refuseChildOperation(env);
}

ScriptObject* vantor_display_Loader_instance_removeChildAt(LoaderObject*, int32_t, MethodEnv* env) {
    refuseChildOperation(env);
}

Atom vantor_display_Loader_instance_setChildIndex(LoaderObject*, ScriptObject*, int32_t, MethodEnv* env) {
    refuseChildOperation(env);
}

}  // namespace abcblock::Api::code
