#pragma once
// A stack of legacy script values (64-bit atoms) that action contexts reserve their
// registers and scope slots on. Every slot above the used count holds the undefined
// atom, so a fresh reservation reads as undefined.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class ValueStack {
public:
    static constexpr uint64_t kUndefinedAtom = 2;

    // Reserves n slots and answers the used count before them: the base of the block.
    int32_t reserve(int32_t n);
    // Gives back the n slots of the block at `base`; a count above the used count is
    // not released.
    void release(int32_t base, int32_t n);
    uint64_t* slot(int32_t index) { return &m_slots[size_t(index)]; }
    int32_t used() const { return m_used; }

private:
    std::vector<uint64_t> m_slots;
    int32_t m_used = 0;
};

}  // namespace coreplayer
