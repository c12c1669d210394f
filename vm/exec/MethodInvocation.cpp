#include "exec/MethodInvocation.h"

#include "core/AvmCore.h"
#include "core/ErrorId.h"
#include "methods/MethodEnv.h"
#include "methods/MethodInfo.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

Atom invokeMethodEnv(Toplevel* toplevel, MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* method = env->method();
    if (!method->atomEntry)
        toplevel->throwError(ErrorId::MethodNotImplemented, toplevel->core()->methodNameOf(method));
    return method->atomEntry(env, argc, argv);
}

}  // namespace Quenvar
