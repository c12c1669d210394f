#pragma once
// The VM's cheap pseudo-random numbers (Math.random and the caches' eviction), not for
// anything that must be unpredictable. `value` is a shift register: each step shifts it
// right and XORs in `xorMask` when a 1 falls out, so a value that is not 0 never
// becomes 0; each result is the stepped value scrambled by an integer noise hash. A
// value of 0 means not seeded: the next step seeds it from the monotonic clock first.
// Used by one thread at a time.

#include <cstdint>

namespace Quenvar {

struct RandomState {
    // A value from the low 32 bits of the monotonic clock, and the register's mask and
    // period.
    void seed();
    // The next number in 0 to 2^31 - 1.
    int32_t next();
    // next() modulo n; 0 for n below 1.
    int32_t nextBelow(int32_t n);
    // In [0, 1).
    double nextDouble();

    uint32_t value = 0;
    uint32_t xorMask = 0;
    uint32_t sequenceLength = 0;
};

}  // namespace Quenvar
