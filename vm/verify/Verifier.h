#pragma once
// Proves a bytecode method well formed and type-consistent before it first runs, and
// streams it, instruction by instruction with the inferred types, into a code writer.
//
// Two passes. The first checks every reachable block from a worklist kept in code
// order, merging the frame state of every edge into the state of its target (registers,
// scope and stack entries take the common base of their types) and re-queuing a target
// whose state changed; it also builds the method's exception-handler table. The second
// walks the blocks once more in code order, each from the state the first pass gave
// it, with the scope-type writer in front of the caller's writer, so every writer sees
// each reachable block exactly once. Code no path reaches is never written.
//
// Every failure raises a VerifyError through the toplevel; a failure outside a verbose
// run first verifies the method again with the trace on, so the console shows the
// whole trace up to the fault. Frame states live in system memory and are freed with
// the verifier; the handler table becomes part of the method.

#include <cstdint>
#include <string>
#include <vector>

#include "vm/abc/Binding.h"
#include "vm/verify/FrameState.h"

namespace Quenvar {

class AbcEnv;
class AvmCore;
class CodeWriter;
class MethodInfo;
class MethodSignature;
class Multiname;
class PoolObject;
class ScopeTypeChain;
class String;
class Toplevel;
class Traits;

class Verifier {
public:
    Verifier(MethodInfo* info, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv, bool verbose = false);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Runs both passes into `writer`; returns normally or throws.
    void verify(CodeWriter* writer);

    bool hasBlockStateAt(const uint8_t* position) const;
    FrameState* blockStateAt(const uint8_t* position) const;

    // Raises VerifyError `errorId` after the verbose re-run.
    [[noreturn]] void verifyFailed(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr,
                                   String* a3 = nullptr);
    bool isVerbose() const { return verbose; }
    // The method's declaring scope type chain: its own when it has one, else its
    // declaring type's.
    ScopeTypeChain* declaringScopeChain() const;
    // "  label = [types]" (an empty entry "*!"), or "null" without entries.
    void dumpScopeChain(const char* label, const ScopeTypeChain* chain);

    const uint8_t* code_pos = nullptr;
    int32_t code_length = 0;
    const uint8_t* tryFrom = nullptr;
    const uint8_t* tryTo = nullptr;
    MethodInfo* const info;
    MethodSignature* const ms;
    PoolObject* const pool;
    CodeWriter* coder = nullptr;
    FrameState* worklist = nullptr;
    Toplevel* const toplevel;
    AbcEnv* const abcEnv;
    FrameState* state = nullptr;
    uint8_t emitPass = 0;
    AvmCore* const core;
    uint8_t verbose = 0;

private:
    struct BlockEntry {
        const uint8_t* pc;
        FrameState* state;
    };

    // ----- passes and blocks
    void readBodyHeader();
    void checkFrameSizes();
    void parseExceptionHandlers();
    void computeTryRange();
    void makeInitialState();
    // Verifies from `start` to the end of its block; answers where the block ended.
    const uint8_t* verifyBlock(const uint8_t* start);
    void loadBlockState(FrameState* blockState);
    void checkTarget(const uint8_t* current, const uint8_t* target, bool exceptionEdge = false);
    bool mergeInto(const uint8_t* current, FrameState* target);
    void addToWorklist(FrameState* blockState);
    FrameState* newBlockState(const uint8_t* target);
    void takeExceptionEdges(const uint8_t* pc);
    Traits* commonBase(Traits* a, Traits* b);

    // ----- instruction rules (VerifierRules.cpp)
    struct Operands {
        uint8_t opcode;
        uint32_t a = 0;
        uint32_t b = 0;
        int32_t offset = 0;
        uint32_t byte = 0;
        const uint8_t* next = nullptr;
    };
    void decode(const uint8_t* pc, Operands& out);
    // Applies the rule of the instruction at `pc`; answers true when it ends the block.
    bool applyRule(const uint8_t* pc, const Operands& op);
    void needs(int32_t take, int32_t room);
    void checkRegister(uint32_t index);
    void checkStringIndex(uint32_t index);
    void checkNameIndex(uint32_t index, Multiname& name);
    void checkRuntimeParts(const Multiname& name, int32_t depthBelow);
    void coerceTo(int32_t frameIndex, Traits* type);
    void checkNotNull(int32_t frameIndex);
    void checkAttributeCombination(const Multiname& name, uint8_t opcode);
    Traits* resolveType(uint32_t index);
    Traits* builtin(uint32_t kind) const;
    bool isNumeric(Traits* type) const;
    bool isValueType(Traits* type) const;
    Traits* baseTypeForSuper();
    Traits* readSlotType(Traits* type, uint32_t slot);
    void checkEarlySlotAccess(Traits* type);
    void checkCallArguments(MethodInfo* callee, int32_t argc, int32_t receiverIndex);
    void findPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, bool strict);
    void getPropertyRule(const uint8_t* pc, uint32_t nameIndex, const Multiname& name, int32_t taken,
                         int32_t objectIndex);
    void setPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, const Multiname& name,
                         int32_t runtimeParts);
    void callPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, uint32_t argc,
                          const Multiname& name, int32_t runtimeParts);
    Binding preferredVariant(Traits* receiverType, const Multiname& name, uint32_t argc,
                             int32_t receiverIndex, Binding binding);
    void printInstruction(const uint8_t* pc);
    void dumpState(const char* label, FrameState* frame);
    void printSeparator();
    String* offsetText(const uint8_t* pc);
    // prefix + the offset of `pc` + ":", a state dump's label.
    std::string blockLabel(const char* prefix, const uint8_t* pc) const;

    std::vector<BlockEntry> blockStates;
};

}  // namespace Quenvar
