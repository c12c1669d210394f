// The player's word of a compatibility record: its content version's level sets its low
// bits up to the level's highest, and the VM's switches of the version stay as the VM
// makes them.
#include <gtest/gtest.h>

#include <cstdint>

#include "player/script/PlayerCompatibilityFlags.h"
#include "tests/base/GCTestSupport.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace {

using coreplayer::PlayerCompatibilityFlags;

// The level is the version less 9, held between 0 and 30: 13 gives 4, 38 gives 29, and 60 stops at
// 30. The rows 9 and 10, and 38 and 39, sit on either side of the two bends.
TEST(PlayerCompatibilityFlags, TheLevelFollowsTheContentVersion) {
    struct Case {
        int32_t version;
        int32_t level;
    };
    for (auto [version, level] : {Case{0, 0}, {9, 0}, {10, 1}, {13, 4}, {38, 29}, {39, 30}, {60, 30}})
        EXPECT_EQ(PlayerCompatibilityFlags::levelOfContentVersion(version), level) << version;
}

// Levels without a step of their own set what the level below them sets.
TEST(PlayerCompatibilityFlags, EachLevelSetsTheLowBitsUpToItsHighest) {
    struct Case {
        int32_t level;
        int32_t highestBit;
    };
    // Where a highest bit holds over a stretch of levels, the rows take the two ends of the
    // stretch, such as 17 and 28 for bit 44.
    for (auto [level, highestBit] : {Case{0, -1},
                                     {1, -1},
                                     {2, 5},
                                     {3, 6},
                                     {4, 18},
                                     {5, 26},
                                     {6, 32},
                                     {7, 36},
                                     {8, 38},
                                     {9, 39},
                                     {10, 41},
                                     {11, 42},
                                     {12, 42},
                                     {13, 43},
                                     {16, 43},
                                     {17, 44},
                                     {28, 44},
                                     {29, 45},
                                     {30, 45}}) {
        // Shifting 2 rather than 1 makes the mask include the highest bit itself: for 5, 2 << 5 is
        // 64, and less 1 that is 63, bits 0 to 5. A shift by -1 is undefined, so a level without
        // bits takes 0 directly. The operand is 64 bits wide because the bits go up to 45.
        const uint64_t expected = highestBit < 0 ? 0 : (uint64_t(2) << highestBit) - 1;
        EXPECT_EQ(PlayerCompatibilityFlags::playerBitsOfLevel(level), expected) << level;
    }
}

using PlayerCompatibilityRecords = Zunder::GCTest;

TEST_F(PlayerCompatibilityRecords, TheAllCompleteSwitchComesWithLevelFourBesideTheVersionsVmSwitches) {
    // Versions 12 and 13 are levels 3 and 4, the two sides of the step that brings the switch.
    for (int32_t version : {9, 12, 13, 20}) {
        PlayerCompatibilityFlags* flags = PlayerCompatibilityFlags::create(gc, version);
        EXPECT_EQ(flags->hasPlayerBits(PlayerCompatibilityFlags::kAllCompleteRegistration), version >= 13)
            << version;
        EXPECT_EQ(flags->bits(), Quenvar::CompatibilityFlags::bitsForVersion(version)) << version;
        EXPECT_EQ(PlayerCompatibilityFlags::of(flags), flags);
    }
    // A record the VM made itself is told apart from a player's, even with the same version, and
    // answers null.
    EXPECT_EQ(PlayerCompatibilityFlags::of(Quenvar::CompatibilityFlags::create(gc, 13)), nullptr);
}

}  // namespace
