/*
 * Holds a frame's registers, scope entries and stack entries in one zeroed block of system memory,
 * which the object owns and frees with itself; zeroed entries read as the any type.
 */
#include "vm/verify/FrameState.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace Quenvar {

FrameState::FrameState(MethodInfo* info, int32_t localCount, int32_t maxScope, int32_t maxStack)
    : info(info),
      frameSize(localCount + maxScope + maxStack),
      scopeBase(localCount),
      stackBase(localCount + maxScope) {
    if (frameSize > 0)
        values = static_cast<FrameValue*>(
            Zunder::systemAlloc(sizeof(FrameValue) * size_t(frameSize), Zunder::kSystemAllocZero));
}

FrameState::~FrameState() {
    Zunder::systemFree(values);
}

void* FrameState::operator new(size_t size) {
    return Zunder::systemAlloc(size, 0);
}
void FrameState::operator delete(void* block) {
    Zunder::systemFree(block);
}

// Both states must have the same frame size, since this one's size decides how many entries are
// copied.
void FrameState::copyFrom(const FrameState* other) {
    if (frameSize > 0) std::memcpy(values, other->values, sizeof(FrameValue) * size_t(frameSize));
    scopeDepth = other->scopeDepth;
    stackDepth = other->stackDepth;
    withBase = other->withBase;
}

}  // namespace Quenvar
