#pragma once
// The unboxed entries of methods compiled ahead of time. They check the call against
// the method's signature (ArgumentError 1063 before anything of the call is built),
// complete the argument block (each optional parameter left out gets its default in the
// parameter's native form; an Object parameter gets every null form and undefined as
// the null object atom; 32-bit values are read as 32 bits), make the `arguments` Array
// (the receiver, then every argument boxed by its declared type) or the rest Array (the
// surplus atoms) when the method needs one, and call the compiled function through the
// invoker its block record holds for it, with the Array's elements and count.
//
// They store no slot defaults: only interpreted constructors have the VM store their
// type's declared defaults, so a compiled initializer stores them itself first (the
// generated storeSlotDefaults of its block).
//
// The double entry is installed only for methods whose declared result is a Number, the
// general one for all others, so neither converts the function's result.

#include <cstdint>

namespace Quenvar {

class MethodEnv;

uint64_t invokeCompiledMethod(MethodEnv* env, int32_t argc, const uint64_t* args);
// For methods whose result is a Number.
double invokeCompiledMethodForDouble(MethodEnv* env, int32_t argc, const uint64_t* args);

}  // namespace Quenvar
