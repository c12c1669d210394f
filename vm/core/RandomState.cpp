#include "vm/core/RandomState.h"

#include <cstdint>

#include "base/math/NumberHelpers.h"
#include "base/vmpi/ClockSource.h"

namespace Quenvar {

void RandomState::seed() {
    value = uint32_t(Zunder::clockSource().monotonicNanos());
    xorMask = 0x48000000;
    sequenceLength = 0x7FFFFFFF;
}

// One step of the register, then the integer noise hash of the scaled value; the top
// bit is cleared so results are never negative.
int32_t RandomState::next() {
    if (value == 0) seed();
    const bool shiftedOutOne = (value & 1) != 0;
    value >>= 1;
    if (shiftedOutOne) value ^= xorMask;
    return Zunder::hashNoise32(int32_t(value * 71u)) & 0x7FFFFFFF;
}

int32_t RandomState::nextBelow(int32_t n) {
    return n < 1 ? 0 : next() % n;
}

// A 31-bit result scaled into [0, 1).
double RandomState::nextDouble() {
    return next() * (1.0 / 2147483648.0);
}

}  // namespace Quenvar
