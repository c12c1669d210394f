#pragma once
// Runs one activation of a verified bytecode method over atoms. Reached only through
// the interpreter entries, after the argument count was checked and typed arguments
// coerced; nested calls re-enter through those entries, so every interpreted call has
// a native activation of its own.
//
// The frame is one block, on the native stack while it is below 4001 bytes and in the
// collector's scratch memory beyond: the registers, the scope stack, the operand
// stack. The verifier has proven the code's shape (depths, registers, targets, opcodes),
// so none of that is tested here. Integer and double operands take inline paths in the
// arithmetic, comparisons and branches; everything else goes to the core's and the
// toplevel's operations. A method with handlers runs inside a try region that, on a
// throw, restarts the loop at the handler with a fresh scope stack and the thrown value
// alone on the operand stack. Every backward branch of a method outside the builtin
// block answers a pending interrupt of the core.

#include <cstdint>

#include "vm/core/Atom.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class Multiname;
class PoolObject;
class Toplevel;
class Traits;

// argv[0] is the receiver, argv[1 .. argc] the arguments; `signature` is the method's
// current signature, which the entry read for its checks.
Atom interpret(MethodEnv* env, int32_t argc, Atom* argv, MethodSignature* signature);

// Completes a multiname whose name or namespace comes from the operand stack (the name
// on top, its namespace below) and answers the new stack top.
Atom* resolveRuntimeMultiname(MethodEnv* env, Multiname& multiname, Atom* stackTop);

// The type a multiname names in the method's domain, or null.
Traits* resolveTypeName(const Multiname& multiname, PoolObject* pool, Toplevel* toplevel, AvmCore* core);

// The trace line of one instruction under the "interp" option.
void dumpInterpreterFrame(MethodInfo* method, const uint8_t* codeStart, const uint8_t* instruction,
                          const Atom* registers, const Atom* stackTop, int32_t scopeDepth,
                          const Atom* scopeBase, int32_t maxScopeDepth);

}  // namespace Quenvar
