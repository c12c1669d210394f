#pragma once
// The first writer of the verifier's second pass: it fixes the static scope types of
// the activation, the classes and the function closures a method creates, from the
// scope stack the verifier inferred at the creating instruction. A type or function
// gets its chain once; every later verification that creates it must arrive at an equal
// chain (VerifyError 1107 otherwise), because the runtime relies on those types.

#include "vm/verify/CodeWriter.h"

namespace Quenvar {

class Toplevel;

class ScopeTypeWriter : public ChainedWriter {
public:
    ScopeTypeWriter(CodeWriter* next, MethodInfo* info, Toplevel* toplevel, Verifier* verifier)
        : ChainedWriter(next), info(info), toplevel(toplevel), verifier(verifier) {}

    void emit(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) override;
    void emitOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                 Traits* type) override;

private:
    void fixClassScopes(FrameState* state, uint32_t classIndex, Traits* classType);
    void fixFunctionScope(FrameState* state, uint32_t methodIndex, Traits* type);

    MethodInfo* const info;
    Toplevel* const toplevel;
    Verifier* const verifier;
};

}  // namespace Quenvar
