/*
 * Runs a method environment through its method's atom entry, handing argv on unchanged; throwError
 * must not return, since the next line calls through the entry just tested.
 */
#include "vm/exec/MethodInvocation.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

Atom invokeMethodEnv(Toplevel* toplevel, MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* method = env->method();
    if (!method->atomEntry)
        toplevel->throwError(ErrorId::MethodNotImplemented, toplevel->core()->methodNameOf(method));
    return method->atomEntry(env, argc, argv);
}

}  // namespace Quenvar
