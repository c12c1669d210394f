#pragma once
// The verifier's picture of a frame at one code position: a static type for every
// register, scope entry and operand-stack entry, with the depths of both stacks.
// Layout: registers 0 .. local_count - 1, then max_scope scope entries, then max_stack
// stack entries. A null type is the any type. States live in system memory and are
// freed explicitly, never collected; the types they name are kept alive by the pool
// that owns the method.

#include <cstddef>
#include <cstdint>

namespace Quenvar {

class MethodInfo;
class Traits;

struct FrameValue {
    Traits* traits = nullptr;
    uint8_t notNull = 0;
    uint8_t isWith = 0;
};

class FrameState {
public:
    FrameState(MethodInfo* info, int32_t localCount, int32_t maxScope, int32_t maxStack);
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Everything but the worklist link, the queued flag and the position.
    void copyFrom(const FrameState* other);

    FrameValue& value(int32_t index) { return values[index]; }
    FrameValue& scopeValue(int32_t index) { return values[scopeBase + index]; }
    FrameValue& stackValue(int32_t index) { return values[stackBase + index]; }
    // The entry `depthFromTop` below the top of the operand stack (0 is the top).
    FrameValue& peek(int32_t depthFromTop = 0) { return values[stackTop() - depthFromTop]; }
    int32_t stackTop() const { return stackBase + stackDepth - 1; }
    int32_t sp() const { return stackTop(); }

    void setType(int32_t index, Traits* type, bool notNull, bool isWith = false) {
        values[index] = {type, uint8_t(notNull), uint8_t(isWith)};
    }
    void push(Traits* type, bool notNull = false) { setType(stackBase + stackDepth++, type, notNull); }
    void push(const FrameValue& value) { values[stackBase + stackDepth++] = value; }
    void pop(int32_t count = 1) { stackDepth -= count; }
    FrameValue popValue() { return values[stackBase + --stackDepth]; }

    FrameValue* values = nullptr;
    MethodInfo* info;
    FrameState* next = nullptr;
    const uint8_t* pc = nullptr;
    int32_t scopeDepth = 0;
    int32_t stackDepth = 0;
    int32_t withBase = -1;
    int32_t frameSize;
    int32_t scopeBase;
    int32_t stackBase;
    uint8_t targetOfBackwardsBranch = 0;
    uint8_t targetOfExceptionBranch = 0;
    uint8_t inWorklist = 0;
};

}  // namespace Quenvar
