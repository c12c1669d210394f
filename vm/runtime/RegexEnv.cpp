#include "vm/runtime/RegexEnv.h"

#include <cstdint>

#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"

namespace Quenvar {

namespace {
// The environment is the running code's, so the method frames keep it alive while the
// operation uses it.
thread_local MethodEnv* t_regexEnv = nullptr;
}  // namespace

void setRegexEnv(MethodEnv* env) {
    t_regexEnv = env;
}
MethodEnv* regexEnv() {
    return t_regexEnv;
}

bool checkRegexStack() {
    MethodEnv* env = t_regexEnv;
    if (!env) return false;
    volatile char here = 0;
    return reinterpret_cast<uintptr_t>(&here) < env->core()->stackLimit;
}

}  // namespace Quenvar
