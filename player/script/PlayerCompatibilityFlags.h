#pragma once
// The compatibility record of the player's code contexts: the VM's switches of the
// content version, then the player's own 64-bit word. The word is set by the content's
// compatibility level (`levelOfContentVersion`): from level 2 on, its low bits up to a
// highest bit that rises with the level (`highestPlayerBitOfLevel`), so a later level
// keeps every switch of an earlier one. A record never changes after it is made.

#include <cstdint>

#include "vm/runtime/CompatibilityFlags.h"

namespace Zunder {
class GC;
}

namespace coreplayer {

class PlayerCompatibilityFlags final : public Quenvar::CompatibilityFlags {
public:
    // Script of trusted local content may register for "allComplete".
    static constexpr uint64_t kAllCompleteRegistration = uint64_t(1) << 14;
    static constexpr int32_t kHighestLevel = 30;

    // 0 below version 10, then the version minus 9 up to kHighestLevel.
    static int32_t levelOfContentVersion(int32_t contentVersion);
    // The highest player bit a level sets; -1 when it sets none.
    static int32_t highestPlayerBitOfLevel(int32_t level);
    static uint64_t playerBitsOfLevel(int32_t level);
    static PlayerCompatibilityFlags* create(Zunder::GC* gc, int32_t contentVersion);
    // The player's record, or null for a record the VM made on its own.
    static const PlayerCompatibilityFlags* of(const Quenvar::CompatibilityFlags* flags) {
        return flags && flags->hasHostSwitches() ? static_cast<const PlayerCompatibilityFlags*>(flags)
                                                 : nullptr;
    }

    // Switches are numbered from bit 0 of the record: the VM's take 0 to 31, the player's
    // word starts at 32.
    static constexpr int kFirstPlayerSwitch = 32;
    // Whether the player's switch `number` is set in the record; false for the VM's
    // numbers and for a record the VM made on its own.
    static bool hasSwitch(const Quenvar::CompatibilityFlags* flags, int number) {
        const PlayerCompatibilityFlags* player = of(flags);
        return number >= kFirstPlayerSwitch && number < kFirstPlayerSwitch + 64 && player &&
               player->hasPlayerBits(uint64_t(1) << (number - kFirstPlayerSwitch));
    }

    uint64_t playerBits() const { return m_playerBits; }
    bool hasPlayerBits(uint64_t mask) const { return (m_playerBits & mask) == mask; }

private:
    PlayerCompatibilityFlags(uint32_t bits, uint64_t playerBits)
        : CompatibilityFlags(bits, true), m_playerBits(playerBits) {}

    uint64_t m_playerBits;
};

}  // namespace coreplayer
