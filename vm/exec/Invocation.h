#pragma once
// The thunks between the two calling conventions of script methods, and the checks and
// conversions they share.
//
// Atom convention: (env, argc, argv) with argv[0] the receiver and argv[1..argc] the
// arguments; the result is an atom.
// Unboxed convention: (env, argc, block) where the block holds one 8-byte slot per
// value: slot 0 the receiver, then each declared parameter in its native form, then
// every extra argument as its atom. Slots of optional parameters that were not passed
// are left for the callee, which fills them from its defaults. The result is a 64-bit
// word, or a double for Number results.
//
// Native forms, by the builtin kind of the type: untyped and * as the atom; Object as
// the atom with undefined made null; Boolean 0 or 1; int sign-extended and uint
// zero-extended 32-bit integers; Number the bits of a double; void and the null type 0;
// String, Namespace and every class or interface type a pointer, 0 for null.
//
// Every thunk checks the argument count first and raises ArgumentError 1063 before any
// of the callee runs; a conversion that fails raises TypeError 1034, and what was
// converted before it is dropped with the block.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;
class MethodSignature;
class ScriptObject;
class Toplevel;
class Traits;

// ----- entries the execution manager installs
// The four interpreter entries: after their checks and conversions they run the
// method in the interpreter.
Atom interpreterEntry(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpreterEntryCoerced(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpreterCtorEntry(MethodEnv* env, int32_t argc, Atom* argv);
Atom interpreterCtorEntryCoerced(MethodEnv* env, int32_t argc, Atom* argv);
// The unboxed entry of a method that runs through its atom entry (a bytecode method):
// the block is boxed back into atoms, the atom entry called and its result unboxed.
uint64_t callAtomEntryUnboxed(MethodEnv* env, int32_t argc, const uint64_t* args);
double callAtomEntryUnboxedDouble(MethodEnv* env, int32_t argc, const uint64_t* args);
// The atom entry of every native method.
Atom invokeNative(MethodEnv* env, int32_t argc, Atom* argv);
// The implementation that runs a native method without a debugger: its thunk, or for
// a method compiled ahead of time the compiled-method entry.
MethodInfo::UnboxedEntry nativeImplementationOf(MethodInfo* method);
// The unboxed entries of native methods while a debugger is attached; they call
// `nativeImplementationOf` between the debugger's entry and exit hooks.
uint64_t debugCallNative(MethodEnv* env, int32_t argc, const uint64_t* args);
double debugCallNativeDouble(MethodEnv* env, int32_t argc, const uint64_t* args);

// Error 1001 "The method %1 is not implemented." naming the method of `env`.
[[noreturn]] void throwMethodNotImplemented(MethodEnv* env);

// ----- shared steps
// Resolves the signature when it is not, then ArgumentError 1063 when argc is below
// the required count, or above the parameter count for a method that takes no extra
// arguments. A negative count is never accepted.
void checkArgumentCount(MethodEnv* env, int32_t argc);
// The argument as the interpreter receives a parameter of `type` (null: untyped).
Atom coerceArgumentAtom(AvmCore* core, Atom value, Traits* type, Toplevel* toplevel);
// The trusted receiver in its native form.
void unboxReceiver(Atom value, Traits* type, uint64_t* slot);
// An argument in the native form of its parameter's type; TypeError 1034 when it is
// not of the type.
void unboxArgument(MethodEnv* env, Atom value, Traits* type, uint64_t* slot);
// A native value of `type` (null: untyped) as an atom.
Atom boxNativeResult(AvmCore* core, uint64_t word, Traits* type);
// Calls the method's unboxed entry and boxes its result by the signature's return type.
Atom callUnboxedAndBox(MethodEnv* env, int32_t argc, const uint64_t* args, MethodSignature* signature);
// The argument block of a native call, filled from the receiver and `args[0..argc-1]`,
// then the call through the unboxed entry, boxed.
Atom invokeNativeWithReceiver(MethodEnv* env, int32_t argc, Atom receiver, const Atom* args);
// Stores into `receiver` every declared slot default of the method's declaring type
// that differs from what the fresh slot already holds.
void initSlotDefaults(MethodEnv* env, ScriptObject* receiver);

}  // namespace Quenvar
