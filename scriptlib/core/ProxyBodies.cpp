// The compiled bodies of Proxy: the base methods of the `vantor_proxy` namespace throw,
// so a subclass overrides each operation it supports.

#include "BuiltinCalls.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/proxy/ProxyClass.h"
#include "vm/builtins/proxy/ProxyObject.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/AotSupport.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace Proxy = vantor_utils_Proxy;

// The namespace constant is a declared value; the class is made over Object with the
// global object and Object on its scope.
Atom script10_init(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // The slot defaults go in before the class is made, so the class stored at the end is what the
    // script's slot holds afterwards.
    script10::global::storeSlotDefaults(self, env);
    ScriptObject* objectClass = env->toplevel()->objectClass();
    // Both arrays run from the outermost scope inwards and must stay in step: entry i of the types
    // describes entry i of the scopes, and the 2 passed to aotNewClass is the length of each.
    Atom scopes[2] = {self->toAtom(), objectClass->toAtom()};
    Traits* types[2] = {self->vtable()->traits(), objectClass->vtable()->traits()};
    const Atom made = aotNewClass(env, Proxy::classIndex, objectClass->toAtom(), types, 0, 2, scopes);
    script10::global::set_vantor_utils_Proxy(self, atomObject(made));
    return kUndefinedAtom;
}

// Nothing is installed on the class or its prototype, so there is no state to set up here.
Atom vantor_utils_Proxy_cinit(ProxyClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

// Only the base constructor runs; a Proxy holds nothing of its own that needs a starting value.
Atom vantor_utils_Proxy_iinit(ProxyObject* self, MethodEnv* env) {
    Proxy::constructBase(self, env);
    return kUndefinedAtom;
}

// No return follows the throw: this body and the ones below rely on throwIllegalOperationError not
// coming back.
Atom vantor_utils_Proxy_instance_vantor_proxy_getProperty(ProxyObject*, Atom, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyGetPropertyNotImplemented);
}

Atom vantor_utils_Proxy_instance_vantor_proxy_setProperty(ProxyObject*, Atom, Atom, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxySetPropertyNotImplemented);
}

// The name, the arguments and their count are ignored, so the call fails in the same way with no
// arguments as with many.
Atom vantor_utils_Proxy_instance_vantor_proxy_callProperty(ProxyObject*, Atom, const Atom*, uint32_t,
                                                           MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyCallPropertyNotImplemented);
}

// Throws instead of answering false, so a subclass without this override is not mistaken for one
// that lacks the property.
bool vantor_utils_Proxy_instance_vantor_proxy_hasProperty(ProxyObject*, Atom, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyHasPropertyNotImplemented);
}

bool vantor_utils_Proxy_instance_vantor_proxy_deleteProperty(ProxyObject*, Atom, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyDeletePropertyNotImplemented);
}

Atom vantor_utils_Proxy_instance_vantor_proxy_getDescendants(ProxyObject*, Atom, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyGetDescendantsNotImplemented);
}

// An answer of 0 would read as the end of an enumeration; the throw keeps an unsupported loop from
// passing for an empty one.
int32_t vantor_utils_Proxy_instance_vantor_proxy_nextNameIndex(ProxyObject*, int32_t, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyNextNameIndexNotImplemented);
}

::Quenvar::String* vantor_utils_Proxy_instance_vantor_proxy_nextName(ProxyObject*, int32_t, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyNextNameNotImplemented);
}

Atom vantor_utils_Proxy_instance_vantor_proxy_nextValue(ProxyObject*, int32_t, MethodEnv* env) {
    env->toplevel()->throwIllegalOperationError(ErrorId::ProxyNextValueNotImplemented);
}

}  // namespace abcblock::Builtin::code
