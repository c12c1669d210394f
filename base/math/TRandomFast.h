#pragma once
// The cheap pseudo-random generator of the legacy script runtime and the player, not
// for anything that must be unpredictable. `state` is a shift register: each step
// shifts it right and XORs in `mask` when a 1 falls out, so a state that is not 0
// never becomes 0. A state of 0 means not yet seeded: the call seeds it from the
// platform millisecond clock first (a clock reading of 0 leaves it unseeded for the
// next call). Each result is the stepped state scrambled by `hashNoise32`. Used from
// one thread only.

#include <cstdint>

namespace Zunder {

class TRandomFast {
public:
    // The next number in 0..0x7FFFFFFF.
    uint32_t random();

    uint32_t state = 0;
    uint32_t mask = 0;
    uint32_t limit = 0;
};

}  // namespace Zunder
