#pragma once
// Behaviour switches made for a content version: 24 bits, each read by the code whose
// behaviour it switches. A record is allocated zeroed and never changes afterwards. A
// host may extend the record with switches of its own (`hasHostSwitches`).
//
//   version < 2   no bits        version 5        0x5FFDF
//   2 and 3       0xEEDF         6 to 8           0x7FFFF
//   4             0x1FFDF        9 to 11          0xFFFFF
//                                12 and above     0x3FFFFF

#include <cstdint>

#include "base/memory/GCObject.h"

namespace Zunder {
class GC;
}

namespace Quenvar {

class CompatibilityFlags : public Zunder::GCObject {
public:
    // Stack traces without a debugger.
    static constexpr uint32_t kStackTraces = 0x80000;
    // Context3D's back buffer must ask for the descriptor's depth and stencil (version 6 on).
    static constexpr uint32_t kDepthAndStencilMatch = 0x20;
    // A goto to a frame label the timeline does not have is ArgumentError 2109, not a
    // goto to the first frame.
    static constexpr uint32_t kMissingFrameLabelIsError = 0x40000;

    static uint32_t bitsForVersion(int32_t contentVersion);
    static CompatibilityFlags* create(Zunder::GC* gc, int32_t contentVersion);

    uint32_t bits() const { return uint32_t(m_low) | uint32_t(m_high) << 16; }
    bool has(uint32_t mask) const { return (bits() & mask) == mask; }
    // Whether the host's switches follow these in a record of the host's own class.
    bool hasHostSwitches() const { return m_hostSwitches != 0; }

protected:
    CompatibilityFlags(uint32_t bits, bool hostSwitches)
        : m_low(uint16_t(bits)), m_high(uint8_t(bits >> 16)), m_hostSwitches(hostSwitches) {}

private:
    explicit CompatibilityFlags(uint32_t bits) : CompatibilityFlags(bits, false) {}

    uint16_t m_low;
    uint8_t m_high;
    uint8_t m_hostSwitches;
};

}  // namespace Quenvar
