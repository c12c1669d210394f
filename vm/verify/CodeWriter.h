#pragma once
// What the verifier streams a method into: every verified instruction, with the frame
// state that holds the inferred types, and the calls around blocks and the method.
// Writers form a chain: a `ChainedWriter` passes every call on to the next writer, and
// a writer that acts on some instructions derives from it, overrides what it needs and
// ends with the forwarded call. The base writer does nothing; the verifier's first
// pass and the verbose re-run of a failed verification use one.
//
// The opcode a writer receives may differ from the one in the bytecode: the verifier
// passes the cheaper instruction its rule chose (a slot access, a direct call, a
// conversion), and codes that are illegal in input (lix8, findpropglobal, ...).

#include <cstdint>

namespace Quenvar {

class FrameState;
class MethodInfo;
class Traits;
class Verifier;

class CodeWriter {
public:
    virtual ~CodeWriter() = default;
    virtual void emit(FrameState*, const uint8_t* /*pc*/, uint32_t /*opcode*/, Traits* /*type*/) {}
    virtual void emitOp1(FrameState*, const uint8_t*, uint32_t /*opcode*/, uint32_t /*operand*/, Traits*) {}
    virtual void emitOp2(FrameState*, const uint8_t*, uint32_t /*opcode*/, uint32_t, uint32_t, Traits*) {}
    virtual void emitCall(FrameState*, const uint8_t*, uint32_t /*opcode*/, MethodInfo* /*method*/,
                          uint32_t /*dispatchIndex*/, uint32_t /*argc*/, Traits* /*resultType*/) {}
    virtual void emitNip(FrameState*, const uint8_t*, uint32_t /*count*/) {}
    virtual void emitNullCheck(FrameState*, uint32_t /*frameIndex*/) {}
    virtual void emitCoerce(FrameState*, uint32_t /*frameIndex*/, Traits* /*type*/) {}
    // Two operations the verifier never calls; forwarding writers pass them on.
    virtual void writeWordA(FrameState*, uintptr_t /*word*/) {}
    virtual void writeWordB(FrameState*, uintptr_t /*word*/) {}
    virtual void emitPrologue(FrameState*, const uint8_t* /*codeStart*/, Verifier*) {}
    virtual void emitEpilogue(FrameState*) {}
    virtual void emitBlockStart(FrameState*) {}
    virtual void emitInstructionDone(FrameState*, const uint8_t*, uint32_t /*opcode*/) {}
    virtual void emitInstructionStart(FrameState*, const uint8_t*) {}
    virtual void cleanup() {}
};

class ChainedWriter : public CodeWriter {
public:
    explicit ChainedWriter(CodeWriter* next) : next(next) {}

    void emit(FrameState* s, const uint8_t* pc, uint32_t op, Traits* type) override {
        next->emit(s, pc, op, type);
    }
    void emitOp1(FrameState* s, const uint8_t* pc, uint32_t op, uint32_t a, Traits* type) override {
        next->emitOp1(s, pc, op, a, type);
    }
    void emitOp2(FrameState* s, const uint8_t* pc, uint32_t op, uint32_t a, uint32_t b,
                 Traits* type) override {
        next->emitOp2(s, pc, op, a, b, type);
    }
    void emitCall(FrameState* s, const uint8_t* pc, uint32_t op, MethodInfo* method, uint32_t dispatchIndex,
                  uint32_t argc, Traits* type) override {
        next->emitCall(s, pc, op, method, dispatchIndex, argc, type);
    }
    void emitNip(FrameState* s, const uint8_t* pc, uint32_t count) override { next->emitNip(s, pc, count); }
    void emitNullCheck(FrameState* s, uint32_t index) override { next->emitNullCheck(s, index); }
    void emitCoerce(FrameState* s, uint32_t index, Traits* type) override {
        next->emitCoerce(s, index, type);
    }
    void writeWordA(FrameState* s, uintptr_t word) override { next->writeWordA(s, word); }
    void writeWordB(FrameState* s, uintptr_t word) override { next->writeWordB(s, word); }
    void emitPrologue(FrameState* s, const uint8_t* code, Verifier* v) override {
        next->emitPrologue(s, code, v);
    }
    void emitEpilogue(FrameState* s) override { next->emitEpilogue(s); }
    void emitBlockStart(FrameState* s) override { next->emitBlockStart(s); }
    void emitInstructionDone(FrameState* s, const uint8_t* pc, uint32_t op) override {
        next->emitInstructionDone(s, pc, op);
    }
    void emitInstructionStart(FrameState* s, const uint8_t* pc) override {
        next->emitInstructionStart(s, pc);
    }
    void cleanup() override { next->cleanup(); }

    CodeWriter* const next;
};

}  // namespace Quenvar
