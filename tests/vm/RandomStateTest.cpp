/*
 * Pins a pseudo-random generator to exact numbers: its sequence from known register values, its
 * seeding from a virtual clock, and the ranges of its bounded and unit results. Two equal states
 * step alike, which lets a copy predict the derived results.
 */
#include "vm/core/RandomState.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/vmpi/ClockSource.h"

namespace Quenvar {
namespace {

// The value should not be 0, since next() seeds a zero register from the clock.
RandomState stateWithValue(uint32_t value) {
    RandomState state;
    state.value = value;
    state.xorMask = 0x48000000;
    state.sequenceLength = 0x7FFFFFFF;
    return state;
}

TEST(RandomState, SequenceFromAKnownValue) {
    // Worked independently from the register and hash rules.
    RandomState state = stateWithValue(12345);
    for (int32_t expected : {81666754, 1538388318, 922769477, 1491069488, 474929855, 2121471306})
        EXPECT_EQ(state.next(), expected);
    EXPECT_EQ(state.value, 2084569280u);

    state = stateWithValue(1);
    EXPECT_EQ(state.next(), 1745237431);
    // Register 1 shifts right to 0 and its dropped 1 bit brings in the mask; the next step drops a
    // 0 bit, so 0x48000000 just halves.
    EXPECT_EQ(state.value, 0x48000000u);
    EXPECT_EQ(state.next(), 762975995);
    EXPECT_EQ(state.value, 0x24000000u);
}

TEST(RandomState, SeedsFromTheMonotonicClockWhenItsValueIsZero) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scoped(clock);
    clock.advance(0x500000000ull + 12345);  // only the low 32 bits count

    RandomState state;
    state.seed();
    EXPECT_EQ(state.value, 12345u);
    EXPECT_EQ(state.xorMask, 0x48000000u);
    EXPECT_EQ(state.sequenceLength, 0x7FFFFFFFu);

    RandomState unseeded;
    EXPECT_EQ(unseeded.next(), 81666754);  // seeded with 12345, then stepped
    EXPECT_EQ(unseeded.xorMask, 0x48000000u);
}

TEST(RandomState, BoundedAndUnitResults) {
    RandomState state = stateWithValue(0xDEADBEEF);
    RandomState copy = state;
    for (int i = 0; i < 10000; ++i) {
        const int32_t below = state.nextBelow(7);
        EXPECT_GE(below, 0);
        EXPECT_LT(below, 7);
        EXPECT_EQ(below, copy.next() % 7);
        ASSERT_NE(state.value, 0u);  // the register never reaches 0
    }
    const uint32_t before = state.value;
    // A bound of zero or less gives 0 without stepping the register.
    EXPECT_EQ(state.nextBelow(0), 0);
    EXPECT_EQ(state.nextBelow(-5), 0);
    EXPECT_EQ(state.value, before);

    copy = state;
    for (int i = 0; i < 10000; ++i) {
        const double unit = state.nextDouble();
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
        // The divisor is 2^31, one more than the largest result, so the quotient stays below 1.
        EXPECT_EQ(unit, copy.next() / 2147483648.0);
    }
}

}  // namespace
}  // namespace Quenvar
