/*
 * Turns a content version into a compatibility level, the level into a run of low bits, and stores
 * those bits beside the VM's own switches in a new record.
 */
#include "player/script/PlayerCompatibilityFlags.h"

#include "base/memory/GC.h"

namespace coreplayer {

namespace {

constexpr int32_t kFirstLevelledVersion = 10;

struct LevelStep {
    int32_t level;
    int32_t highestBit;
};

// Levels 12, 14 to 16 and 18 to 28 set what the level below them sets.
constexpr LevelStep kLevelSteps[] = {{29, 45}, {17, 44}, {13, 43}, {11, 42}, {10, 41}, {9, 39}, {8, 38},
                                     {7, 36},  {6, 32},  {5, 26},  {4, 18},  {3, 6},   {2, 5}};

}  // namespace

// Version 10 gives level 1 and version 26 gives level 17; from version 39 on the level stays at
// 30.
int32_t PlayerCompatibilityFlags::levelOfContentVersion(int32_t contentVersion) {
    if (contentVersion < kFirstLevelledVersion) return 0;
    const int32_t level = contentVersion - (kFirstLevelledVersion - 1);
    return level < kHighestLevel ? level : kHighestLevel;
}

// The steps are sorted from the highest level down, so the first one not above the level wins:
// level 15 passes 29 and 17 and stops at 13, giving bit 43. Level 1 reaches no step.
int32_t PlayerCompatibilityFlags::highestPlayerBitOfLevel(int32_t level) {
    for (const LevelStep& step : kLevelSteps)
        if (level >= step.level) return step.highestBit;
    return -1;
}

uint64_t PlayerCompatibilityFlags::playerBitsOfLevel(int32_t level) {
    const int32_t highest = highestPlayerBitOfLevel(level);
    // For level 2 the highest bit is 5, and (2 << 5) - 1 is 63, which is bits 0 to 5.
    return highest < 0 ? 0 : (uint64_t(2) << highest) - 1;
}

PlayerCompatibilityFlags* PlayerCompatibilityFlags::create(Zunder::GC* gc, int32_t contentVersion) {
    return new (gc, Zunder::kGCZero) PlayerCompatibilityFlags(
        bitsForVersion(contentVersion), playerBitsOfLevel(levelOfContentVersion(contentVersion)));
}

}  // namespace coreplayer
