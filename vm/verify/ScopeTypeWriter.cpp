#include "vm/verify/ScopeTypeWriter.h"

#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/FrameState.h"
#include "vm/verify/OpcodeTable.h"
#include "vm/verify/Verifier.h"

namespace Quenvar {

// An activation's chain is the method's own, re-targeted to the activation type.
void ScopeTypeWriter::emit(FrameState* state, const uint8_t* pc, uint32_t opcode, Traits* type) {
    if (opcode == OP_newactivation && type && !info->activationScope()) {
        ScopeTypeChain* chain =
            ScopeTypeChain::cloneWithNewTraits(verifier->declaringScopeChain(), info->pool()->core->gc, type);
        type->setDeclaringScope(chain);
        info->setActivationScope(chain);
    }
    next->emit(state, pc, opcode, type);
}

void ScopeTypeWriter::emitOp1(FrameState* state, const uint8_t* pc, uint32_t opcode, uint32_t operand,
                              Traits* type) {
    if (opcode == OP_newclass) fixClassScopes(state, operand, type);
    if (opcode == OP_newfunction) fixFunctionScope(state, operand, type);
    next->emitOp1(state, pc, opcode, operand, type);
}

// The class's chain holds the scopes at the instruction and the class itself; the
// instance's holds the class's and the instance itself. The scope on top must be the
// base class.
void ScopeTypeWriter::fixClassScopes(FrameState* state, uint32_t /*classIndex*/, Traits* classType) {
    AvmCore* core = info->pool()->core;
    Zunder::GC* gc = core->gc;
    ScopeTypeChain* outer = verifier->declaringScopeChain();
    ScopeTypeChain* classChain =
        ScopeTypeChain::createFromFrameState(gc, classType, outer, state, nullptr, classType);
    Traits* instanceType = classType->instanceTraits();
    Traits* top = state->scopeDepth > 0 ? state->scopeValue(state->scopeDepth - 1).traits : nullptr;
    Traits* base = instanceType ? instanceType->base() : nullptr;
    if (!top || !top->instanceTraits() || top->instanceTraits() != base)
        verifier->verifyFailed(ErrorId::CorruptAbc);
    ScopeTypeChain* instanceChain =
        ScopeTypeChain::create(gc, instanceType, classChain, nullptr, 0, classType, instanceType);
    classType->resolve(toplevel);
    instanceType->resolve(toplevel);
    if (!classType->declaringScope()) {
        classType->setDeclaringScope(classChain);
        instanceType->setDeclaringScope(instanceChain);
    } else if (!ScopeTypeChain::equals(classType->declaringScope(), classChain) ||
               !instanceType->declaringScope() ||
               !ScopeTypeChain::equals(instanceType->declaringScope(), instanceChain)) {
        toplevel->throwVerifyError(ErrorId::CorruptAbc);
    }
    if (verifier->isVerbose()) verifier->dumpScopeChain("class-scope", classChain);
}

// A function closure's chain is the scopes at the instruction over the method's own
// chain. A function that creates itself may meet a chain other than its stored one.
void ScopeTypeWriter::fixFunctionScope(FrameState* state, uint32_t methodIndex, Traits* type) {
    PoolObject* pool = info->pool();
    AvmCore* core = pool->core;
    Traits* functionType = core->builtinTraits[kBuiltinTypeFunction - 1];
    ScopeTypeChain* chain =
        ScopeTypeChain::createFromFrameState(core->gc, functionType, verifier->declaringScopeChain(), state);
    MethodInfo* target = pool->methods.get(methodIndex);
    ScopeTypeChain* existing = target->declaringScope();
    if (existing && !ScopeTypeChain::equals(existing, chain)) {
        if (target != info) toplevel->throwVerifyError(ErrorId::CorruptAbc);
        if (existing->traits() != type) {
            core->console.writeCString("ERROR in ScopeChain::create, mismatched traits ").writeTraits(type);
            core->console.writeCString(" ").writeTraits(existing->traits()).writeCString("\n");
            toplevel->throwVerifyError(ErrorId::CorruptAbc);
        }
    }
    if (!existing) target->makeIntoPrototypeFunction(toplevel, chain);
    if (verifier->isVerbose()) verifier->dumpScopeChain("function-scope", chain);
}

}  // namespace Quenvar
