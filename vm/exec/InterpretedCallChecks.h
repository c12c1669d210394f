#pragma once
// The checks and conversions an interpreted method's arguments meet before its first
// instruction runs, shared by the interpreter entries and by the interpreter's own calls
// of interpreted methods, so both raise the same errors in the same order:
//
//   1. the signature, resolved first when it is not;
//   2. ArgumentError 1063 when the count is below the required count, or above the
//      parameter count for a method that takes no extra arguments (never a negative
//      count);
//   3. for a coercing entry, arguments 1 to min(argc, parameter count) coerced to their
//      parameter types, left to right, in place.
//
// Inline, so a call that needs no conversion makes no call for them.

#include <algorithm>
#include <cstdint>

#include "vm/abc/Traits.h"
#include "vm/core/Atom.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"

namespace Quenvar {

// The signature of the method of `env`, resolved first when it is not yet. The caller
// holds it for the call, so the collector keeps it meanwhile.
inline MethodSignature* resolvedSignatureOf(MethodEnv* env) {
    MethodInfo* method = env->method();
    if (!method->isResolved()) method->resolveSignature(env->toplevel());
    return method->getMethodSignature();
}

// One unsigned comparison: a negative count, read unsigned, is above every maximum.
inline void checkArgumentCountAgainst(MethodEnv* env, const MethodSignature* signature, int32_t argc) {
    const uint32_t required = signature->requiredParamCount();
    if (uint32_t(argc) - required > signature->maxArgumentCount() - required) [[unlikely]]
        env->argcError(argc);
}

// Whether a parameter of `type` receives `value` as it is: an untyped parameter every
// value, an int parameter an integer atom within 32 bits. Every other pair goes through
// `coerceArgumentAtom`, which answers the same for these.
inline bool takesArgumentAsItIs(const Traits* type, Atom value) {
    if (!type) return true;
    const uint32_t kind = type->builtinType();
    if (kind == kBuiltinTypeNone) return true;
    return kind == kBuiltinTypeInt && isIntegerAtom(value) && atomInteger(value) >= INT32_MIN &&
           atomInteger(value) <= INT32_MAX;
}

// Coerces arguments `first` to `count` in order, `first` being one that needs it.
void coerceArgumentsFrom(MethodEnv* env, const MethodSignature* signature, uint32_t first, uint32_t count,
                         Atom* argv);

// Arguments 1 to min(argc, parameter count) coerced to their parameter types, left to
// right. The walk over arguments that are taken as they are makes no call, so an entry
// whose arguments all fit needs no registers of its own for it. Where every typed
// parameter is an int, only the int parameters' arguments are looked at.
inline void coerceArguments(MethodEnv* env, const MethodSignature* signature, int32_t argc, Atom* argv) {
    const uint32_t count = std::min(uint32_t(argc), signature->paramCount());
    if (!signature->everyArgumentCoerced()) {
        // Bits 1 .. count: every bit when every parameter is passed.
        uint32_t looked = signature->intParameterMask();
        if (count < 31) looked &= (uint32_t(2) << count) - 1;
        for (; looked != 0; looked &= looked - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(looked));
            // An integer atom within int32 is its own low 32 bits sign-extended.
            if (!isIntegerAtom(argv[i]) || atomInteger(argv[i]) != int32_t(atomInteger(argv[i])))
                [[unlikely]] {
                coerceArgumentsFrom(env, signature, i, count, argv);
                return;
            }
        }
        return;
    }
    for (uint32_t i = 1; i <= count; ++i) {
        if (!takesArgumentAsItIs(signature->paramTraits(i), argv[i])) [[unlikely]] {
            coerceArgumentsFrom(env, signature, i, count, argv);
            return;
        }
    }
}

}  // namespace Quenvar
