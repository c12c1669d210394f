#include "base/math/TRandomFast.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/platform/PlatformTimer.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {
namespace {

TEST(TRandomFast, SequenceForAFixedSeed) {
    // Worked by hand: the state shifts right, XORing in 0x48000000 after a 1 falls out,
    // and each result is hashNoise32(state × 71) with the sign bit cleared.
    TRandomFast generator;
    generator.state = 0x12345678;
    generator.mask = 0x48000000;
    generator.limit = 0x7FFFFFFF;
    struct Step {
        uint32_t state;
        uint32_t value;
    };
    for (auto [state, value] : {Step{0x091A2B3C, 93162315},
                                {0x048D159E, 1548191310},
                                {0x02468ACF, 645130308},
                                {0x49234567, 839827054},
                                {0x6C91A2B3, 2117272353},
                                {0x7E48D159, 755151787}}) {
        EXPECT_EQ(generator.random(), value);
        EXPECT_EQ(generator.state, state);
    }
}

TEST(TRandomFast, SeedOfOneFeedsTheMaskIn) {
    TRandomFast generator;
    generator.state = 1;
    generator.mask = 0x48000000;
    EXPECT_EQ(generator.random(), 1745237431u);
    EXPECT_EQ(generator.state, 0x48000000u);
    EXPECT_EQ(generator.random(), 762975995u);
    EXPECT_EQ(generator.state, 0x24000000u);
}

TEST(TRandomFast, FreshGeneratorSeedsItselfFromTheMillisecondClock) {
    VirtualClock clock;
    ScopedClockSource scoped(clock);
    clock.advance(123'456'789'000);  // keeps the millisecond clock off 0

    const uint32_t seed = platformTimerMillis();
    ASSERT_NE(seed, 0u);
    TRandomFast generator;
    const uint32_t first = generator.random();
    EXPECT_EQ(generator.mask, 0x48000000u);
    EXPECT_EQ(generator.limit, 0x7FFFFFFFu);
    EXPECT_EQ(generator.state, (seed & 1) ? (seed >> 1) ^ 0x48000000u : seed >> 1);

    // The same clock reading gives the same sequence; a later one another.
    TRandomFast twin;
    EXPECT_EQ(twin.random(), first);
    clock.advance(1'000'000);
    TRandomFast later;
    EXPECT_NE(later.random(), first);
}

TEST(TRandomFast, EveryResultIsBelowTwoToThe31) {
    VirtualClock clock;
    ScopedClockSource scoped(clock);
    clock.advance(987'654'321);
    TRandomFast generator;
    uint32_t seenTopBits = 0;
    for (int i = 0; i < 100000; ++i) {
        const uint32_t value = generator.random();
        ASSERT_LT(value, 0x80000000u);
        ASSERT_NE(generator.state, 0u);
        seenTopBits |= 1u << (value >> 28);
    }
    // All eight top nibbles of the range come up.
    EXPECT_EQ(seenTopBits, 0xFFu);
}

}  // namespace
}  // namespace Zunder
