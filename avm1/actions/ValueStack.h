#pragma once
// A stack of legacy script values (64-bit atoms) that action contexts reserve their
// registers and scope slots on. Every slot above the used count holds the undefined
// atom, so a fresh reservation reads as undefined. With a collector the slots are one of
// its counting root blocks, so a value held only in a register stays alive; without one
// no collected value can exist and the slots are plain memory.

#include <cstddef>
#include <cstdint>

#include "base/legacy/ScriptAtom.h"

namespace Zunder {
class GC;
}

namespace coreplayer {

class ValueStack {
public:
    static constexpr uint64_t kUndefinedAtom = avm1::kUndefinedWord;

    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack();

    // Reserves n slots and answers the used count before them: the base of the block.
    // The collector is the player's (null before one is attached).
    int32_t reserve(int32_t n, Zunder::GC* gc);
    // Makes room for n slots above the used count without using them.
    void makeRoom(int32_t n, Zunder::GC* gc);
    // Gives back the n slots of the block at `base`; a count above the used count is
    // not released.
    void release(int32_t base, int32_t n);
    uint64_t* slot(int32_t index) { return &m_slots[size_t(index)]; }
    int32_t used() const { return m_used; }

private:
    void grow(size_t capacity, Zunder::GC* gc);
    void freeSlots();

    uint64_t* m_slots = nullptr;
    size_t m_capacity = 0;
    Zunder::GC* m_gc = nullptr;  // the collector whose root block holds the slots, if any
    int32_t m_used = 0;
};

}  // namespace coreplayer
