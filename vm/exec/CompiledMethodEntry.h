#pragma once
// The unboxed entries of methods compiled ahead of time: they check the call against
// the method's signature and call the compiled function through the invoker its block
// record holds for it. The invoker reads the receiver and every declared parameter from
// the block in its native form, and the rest or arguments array separately.

#include <cstdint>

namespace Quenvar {

class MethodEnv;

uint64_t invokeCompiledMethod(MethodEnv* env, int32_t argc, const uint64_t* args);
// For methods whose result is a Number.
double invokeCompiledMethodForDouble(MethodEnv* env, int32_t argc, const uint64_t* args);

}  // namespace Quenvar
