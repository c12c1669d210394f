#include "exec/MethodInvocation.h"

#include "core/AvmCore.h"
#include "methods/MethodEnv.h"
#include "methods/MethodInfo.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kNotImplementedError = 1001;

}  // namespace

Atom invokeMethodEnv(Toplevel* toplevel, MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* method = env->method();
    if (!method->atomEntry) toplevel->throwError(kNotImplementedError, toplevel->core()->methodNameOf(method));
    return method->atomEntry(env, argc, argv);
}

}  // namespace Quenvar
