#pragma once
// The probe sequence of the tables keyed by interned names (member indexes, name hash
// tables): over a power-of-two capacity it starts at the pointer of the name's
// lower-case form shifted right by 3, and the step starts at 7 and grows by one after
// every probe. Both case rules start from the lower-case form, so they probe one
// sequence. A sequence gives up after as many probes as the table has entries.

#include <cstdint>

namespace avm1 {

class NameProbeSequence {
public:
    NameProbeSequence(const void* lowerCase, uint32_t capacity)
        : m_mask(capacity - 1), m_position(uint32_t(reinterpret_cast<uintptr_t>(lowerCase) >> 3) & m_mask) {}

    uint32_t position() const { return m_position; }
    bool exhausted() const { return m_probes > m_mask; }
    void next() {
        m_position = (m_position + m_step++) & m_mask;
        ++m_probes;
    }

private:
    uint32_t m_mask;
    uint32_t m_position;
    uint32_t m_step = 7;
    uint32_t m_probes = 0;
};

}  // namespace avm1
