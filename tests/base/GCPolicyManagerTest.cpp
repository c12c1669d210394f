/*
 * Drives a GCPolicyManager through hand-signalled collection phases on a virtual clock and checks
 * the budgets, load factor, marking rate and phase times it derives. The test body plays the
 * collector and the program: it sets the heap size in use, charges allocation by lowering the
 * public minor budget, counts marked bytes, moves time on and signals the start and end of phases.
 * Time advanced between a start and its end belongs to that phase; time advanced elsewhere counts
 * as the program running. The end of a sweep is where the next budgets are set, so a heap size has
 * to be in place before that signal. Expected values are worked out by hand from the default first
 * load factor of 2.5 unless a test configures another.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCPolicyManager.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {
namespace {

constexpr uint64_t MiB = 1'048'576;
constexpr uint64_t kMillis = 1'000'000;  // ticks of the virtual clock
using PolicyEvent = GCPolicyManager::Event;

// A policy on virtual time, over a collector whose allocated bytes the test sets.
struct PolicyRig {
    // The default lower limit of 256 pages of 4096 bytes gives a first major budget of exactly 1
    // MiB, which many expected numbers below build on. The callback captures this, so the rig has
    // to stay at the address where it was built.
    explicit PolicyRig(const GCHeapConfig& config = GCHeapConfig(), bool incremental = true,
                       bool greedy = false, uint32_t lowerLimitPages = 256)
        : clockScope(clock),
          policy(config, lowerLimitPages, incremental, greedy, [this] { return bytesInUse; }) {}

    void advanceMillis(uint64_t millis) { clock.advance(millis * kMillis); }

    void signal(PolicyEvent event) { policy.signal(event); }

    // One collection cycle: `collectorMillis` spent in starting the marking, then
    // `mutatorMillis` of the program running, then the final scan and the sweep.
    void runCycle(uint64_t collectorMillis = 0, uint64_t mutatorMillis = 0,
                  PolicyEvent sweepEnd = GCPolicyManager::kEndFinalizeAndSweepCycleEnd) {
        // The final scan and the sweep take no virtual time here, so the collector's share of the
        // cycle is collectorMillis / (collectorMillis + mutatorMillis). With 10 and 30 that is
        // exactly a quarter.
        signal(GCPolicyManager::kStartIncrementalMark);
        advanceMillis(collectorMillis);
        signal(GCPolicyManager::kEndStartIncrementalMark);
        advanceMillis(mutatorMillis);
        signal(GCPolicyManager::kStartFinalRootAndStackScan);
        signal(GCPolicyManager::kEndFinalRootAndStackScan);
        signal(GCPolicyManager::kStartFinalizeAndSweep);
        signal(sweepEnd);
    }

    // The heap size the last cycle-end adjustment budgeted for.
    double budgetedHeapBytes() const { return policy.majorBudget() / (policy.loadFactor() - 1.0); }

    // Members are built in this order: the clock before the scope that refers to it, and the
    // policy last, once the clock source is in place and bytesInUse, which its callback reads, has
    // been initialised.
    VirtualClock clock;
    ScopedClockSource clockScope;
    uint64_t bytesInUse = 0;
    GCPolicyManager policy;
};

// With the same factor in every table entry, the heap size no longer affects which factor is
// picked. The ceiling is a multiple of that factor, and 0 leaves a raise uncapped.
GCHeapConfig configWithFactors(double factor, double ceiling) {
    GCHeapConfig config;
    for (double& each : config.loadFactors) each = factor;
    config.loadCeiling = ceiling;
    return config;
}

// The incremental share is 1,048,576 × (1 - 1/2.5) = 629,145.6, cut to whole bytes, and the rest
// stays in the major budget. Without incremental marking the whole budget is handed out at once,
// although minorBudget() reports 0. A lower limit of 0 still hands out one byte, which leaves the
// major budget at -1.
TEST(GCPolicyManager, InitialBudgetComesFromTheLowerLimit) {
    struct Case {
        bool incremental;
        uint32_t lowerLimitPages;
        int32_t minorBudget, remainingMinor;
        double remainingMajor;
    };
    for (auto [incremental, lowerLimit, minor, remainingMinor, remainingMajor] : {
             Case{true, 256, 629'145, 629'145, 1'048'576.0 - 629'145},
             Case{false, 256, 0, 1'048'576, 0},
             Case{true, 0, 1, 1, -1},
         }) {
        PolicyRig rig(GCHeapConfig(), incremental, false, lowerLimit);
        SCOPED_TRACE(testing::Message() << "incremental " << incremental << ", lower limit " << lowerLimit);
        EXPECT_EQ(rig.policy.majorBudget(), lowerLimit * 4096.0);
        EXPECT_EQ(rig.policy.minorBudget(), minor);
        EXPECT_EQ(rig.policy.remainingMinorBudget, remainingMinor);
        EXPECT_EQ(rig.policy.remainingMajorBudget(), remainingMajor);
    }
}

TEST(GCPolicyManager, FirstMarkingIsDueAfterTheFirstMinorBudget) {
    PolicyRig rig;
    GCPolicyManager& policy = rig.policy;
    // These expectations change the state they test: the first uses the budget up to exactly 0,
    // which is not yet due, and the next byte takes it below 0. The 419,431 bytes still in the
    // major budget keep that one from being exhausted.
    EXPECT_FALSE((policy.remainingMinorBudget -= 629'145) < 0);
    EXPECT_TRUE((policy.remainingMinorBudget -= 1) < 0);
    EXPECT_FALSE(policy.majorBudgetExhausted());
}

TEST(GCPolicyManager, GreedyModeMakesEveryAllocationWork) {
    PolicyRig rig(GCHeapConfig(), true, true);
    GCPolicyManager& policy = rig.policy;
    // Greedy mode pins the remaining budget far below zero, so a check for a negative remainder
    // succeeds whatever the allocation size. The nominal minor budget and the major budget keep
    // their ordinary values.
    EXPECT_EQ(policy.remainingMinorBudget, -0x3FFFFFFF);
    EXPECT_EQ(policy.minorBudget(), 629'145);
    EXPECT_EQ(policy.remainingMajorBudget(), 1'048'576.0 - 629'145);

    // The end of a slice and the end of a cycle both hand out a new minor budget, so the pinned
    // value has to survive each of them.
    rig.signal(GCPolicyManager::kStartMarkSlice);
    rig.signal(GCPolicyManager::kEndMarkSlice);
    EXPECT_EQ(policy.remainingMinorBudget, -0x3FFFFFFF);
    EXPECT_GT(policy.minorBudget(), 1);

    rig.bytesInUse = 4 * MiB;
    rig.runCycle();
    EXPECT_EQ(policy.remainingMinorBudget, -0x3FFFFFFF);
    EXPECT_GT(policy.minorBudget(), 1);
}

// The factor starts at 2.5 and moves half the distance to the table's entry in one cycle. A 10 MiB
// heap picks 2.0 and ends at 2.25, for a major budget of 10 MiB × 1.25 = 12.5 MiB. No time passes
// in these cycles, so collection cost does not raise the factor.
TEST(GCPolicyManager, LoadFactorMovesHalfwayToTheTableFactorOfTheHeapSize) {
    struct Case {
        uint64_t heapBytes;
        double tableFactor;
    };
    for (auto [heapBytes, tableFactor] : {
             Case{0, 2.5},
             Case{9 * MiB, 2.5},
             Case{10 * MiB, 2.0},  // a heap of exactly a cutoff takes the next factor
             Case{20'000'000, 2.0},
             Case{30 * MiB, 1.75},
             Case{60 * MiB, 1.5},
             Case{100 * MiB, 1.25},
             Case{200 * MiB, 1.2},
             Case{300 * MiB, 1.125},
             Case{400'000'000, 1.125},
             Case{100'000 * MiB, 1.125},
         }) {
        PolicyRig rig;
        rig.bytesInUse = heapBytes;
        rig.runCycle();
        SCOPED_TRACE(testing::Message() << heapBytes << " bytes");
        EXPECT_DOUBLE_EQ(rig.policy.loadFactor(), (tableFactor + 2.5) / 2);
        EXPECT_DOUBLE_EQ(rig.policy.majorBudget(), double(heapBytes) * ((tableFactor + 2.5) / 2 - 1));
    }
}

// At 20 MiB the table factor is 2.0, and the distance to it halves every cycle: 0.5, 0.25, 0.125,
// 0.0625. Collecting takes 1 ms of 101, well under the quarter that would raise the factor.
TEST(GCPolicyManager, LoadFactorConvergesOnTheTableFactorOverCycles) {
    PolicyRig rig;
    rig.bytesInUse = 20 * MiB;
    for (double expected : {2.25, 2.125, 2.0625}) {
        rig.runCycle(1, 100);
        EXPECT_DOUBLE_EQ(rig.policy.loadFactor(), expected);
    }
}

TEST(GCPolicyManager, UsesTheConfiguredLoadTable) {
    GCHeapConfig config;
    bool invalid = false;
    // The option has to be parsed before the rig is built, because the policy sets its first
    // budget from the configuration on construction.
    ASSERT_TRUE(config.parseOption("-load=3,10,2", nullptr, invalid));
    ASSERT_FALSE(invalid);

    // The first factor decides the share of a budget handed out before marking starts.
    PolicyRig rig(config);
    EXPECT_EQ(rig.policy.minorBudget(), 699'050);  // 1 MiB × (1 - 1/3)

    // 5 MiB stays on the first factor, so 3 moves halfway to 3 and does not change. 500 MiB picks
    // 2, giving (2 + 3) / 2 = 2.5.
    rig.bytesInUse = 5 * MiB;
    rig.runCycle();
    EXPECT_DOUBLE_EQ(rig.policy.loadFactor(), 3.0);
    rig.bytesInUse = 500 * MiB;
    rig.runCycle();
    EXPECT_DOUBLE_EQ(rig.policy.loadFactor(), 2.5);
}

TEST(GCPolicyManager, CollectionTakingOverAQuarterOfTheCycleRaisesTheLoadFactor) {
    const GCHeapConfig defaults;
    struct Case {
        const char* what;
        GCHeapConfig config;
        uint64_t heapBytes, collectorMillis, mutatorMillis;
        double loadFactor;
    };
    // A ceiling of 0 exposes the raise itself. From 2.5 it is limited to 1.0, giving 3.5; from
    // 1.125 it is L - 1 = 0.125, giving 1.25. When collection fills the cycle the raise becomes
    // 0.25, giving 1.375.
    const Case cases[] = {
        {"exactly a quarter is not too much", defaults, 20 * MiB, 10, 30, 2.25},
        {"capped at 1.15 x the table factor", defaults, 20 * MiB, 11, 29, 2.3},
        {"raise of 1.0 capped", defaults, 1 * MiB, 11, 29, 2.875},
        {"cap uses the factor of the new heap size", defaults, 400 * MiB, 11, 29, 1.15 * 1.125},
        {"raised by at most 1.0", configWithFactors(2.5, 0), 1 * MiB, 11, 29, 3.5},
        {"raised by L - 1 when that is less", configWithFactors(1.125, 0), 1 * MiB, 11, 29, 1.25},
        {"a whole cycle of collection doubles the raise", configWithFactors(1.125, 0), 1 * MiB, 40, 0, 1.375},
        {"the doubled raise is capped", configWithFactors(1.125, 1.15), 1 * MiB, 40, 0, 1.15 * 1.125},
    };
    for (const Case& c : cases) {
        PolicyRig rig(c.config);
        rig.bytesInUse = c.heapBytes;
        rig.runCycle(c.collectorMillis, c.mutatorMillis);
        EXPECT_DOUBLE_EQ(rig.policy.loadFactor(), c.loadFactor) << c.what;
    }
}

// The length is 5 ms × (1 + overshoot / minor budget), cut to whole milliseconds. An overshoot of
// 314,572 gives just under 7.5 and so 7; an overshoot as large as the budget doubles the slice to
// 10.
TEST(GCPolicyManager, SliceLengthGrowsWithTheOvershoot) {
    struct Case {
        int32_t overshoot;
        uint32_t milliseconds;
    };
    for (auto [overshoot, milliseconds] : {
             Case{0, 5},
             Case{1, 5},
             Case{314'572, 7},  // half the minor budget of 629,145
             Case{629'145, 10},
         }) {
        PolicyRig rig;
        // Taking off the first minor budget of 629,145 brings the remainder to 0, so what is left
        // below zero is exactly the overshoot.
        rig.policy.remainingMinorBudget -= 629'145 + overshoot;
        EXPECT_EQ(rig.policy.sliceMilliseconds(), milliseconds) << overshoot;
    }
}

// A tick is a nanosecond, so the last case marks 4 GiB less a byte in 1 ns. The budget computed
// from that rate is far beyond 32 bits and has to stop at INT32_MAX instead of wrapping.
TEST(GCPolicyManager, SliceEndChargesTheOvershootAndHandsOutTheNextMinorBudget) {
    struct Case {
        uint64_t bytesMarked, sliceTicks;
        int32_t minorBudget;
    };
    for (auto [bytesMarked, sliceTicks, minorBudget] : {
             Case{0, 0, 125'829},  // rate unmeasured: 100 MiB/s × 5 ms × 1.5 × 0.4 / 2.5
             Case{20 * MiB, 1000 * kMillis, 25'165},  // 20 MiB/s
             Case{1 * MiB, 1000 * kMillis, 12'582},   // 1 MiB/s counts as 10 MiB/s
             Case{0xFFFFFFFF, 1, INT32_MAX},
         }) {
        PolicyRig rig;
        GCPolicyManager& policy = rig.policy;
        policy.remainingMinorBudget -= 629'145 + 100;
        rig.signal(GCPolicyManager::kStartMarkSlice);
        policy.countExact(bytesMarked);
        rig.clock.advance(sliceTicks);
        rig.signal(GCPolicyManager::kEndMarkSlice);
        SCOPED_TRACE(testing::Message() << bytesMarked << " bytes in " << sliceTicks << " ticks");
        EXPECT_EQ(policy.minorBudget(), minorBudget);
        EXPECT_EQ(policy.remainingMinorBudget, minorBudget);
        // The 100 bytes allocated beyond the minor budget are paid out of the major one along with
        // the new minor budget. For the first case that leaves 1,048,576 - 629,145 - 100 - 125,829
        // = 293,502. In the INT32_MAX case the result is negative.
        EXPECT_EQ(policy.remainingMajorBudget(), 1'048'576.0 - 629'145 - 100 - minorBudget);
    }
}

TEST(GCPolicyManager, FixedSlicesHandOutWhatMarkingInSlicesOfThatLengthKeepsPaceWith) {
    struct Case {
        uint32_t fixedMilliseconds;  // 0: slices of P
        int32_t minorBudget;
    };
    for (auto [fixedMilliseconds, minorBudget] : {
             Case{0, 25'165},  // 20 MiB/s × 5 ms × 1.5 × 0.4 / 2.5
             Case{1, 5'033},   // 20 MiB/s × 1 ms × 1.5 × 0.4 / 2.5
         }) {
        PolicyRig rig;
        GCPolicyManager& policy = rig.policy;
        // The slice below runs for a whole second, but that time feeds the marking rate alone. The
        // budget follows the configured slice length, so 1 ms hands out a fifth of what 5 ms does.
        if (fixedMilliseconds) policy.setFixedSliceMilliseconds(fixedMilliseconds);
        policy.remainingMinorBudget -= 629'145 + 100;
        rig.signal(GCPolicyManager::kStartMarkSlice);
        policy.countExact(20 * MiB);
        rig.advanceMillis(1000);
        rig.signal(GCPolicyManager::kEndMarkSlice);
        EXPECT_EQ(policy.minorBudget(), minorBudget) << fixedMilliseconds;
    }
}

// A factor this close to 1 leaves a 1 MiB heap room to grow by about a tenth of a byte, so the
// computed slice budget would be cut to 0 without the lower bound.
TEST(GCPolicyManager, SliceBudgetIsAtLeastOneByte) {
    PolicyRig rig(configWithFactors(1.000'000'1, 1.15));
    rig.signal(GCPolicyManager::kStartMarkSlice);
    rig.signal(GCPolicyManager::kEndMarkSlice);
    EXPECT_EQ(rig.policy.minorBudget(), 1);
    EXPECT_EQ(rig.policy.remainingMinorBudget, 1);
}

TEST(GCPolicyManager, MarkingRateCountsOnlyMarkingTime) {
    PolicyRig rig;
    GCPolicyManager& policy = rig.policy;
    rig.signal(GCPolicyManager::kStartIncrementalMark);
    // Exact and conservative marking both count towards the rate: 30 MiB in one second.
    policy.countExact(20 * MiB);
    policy.countConservative(10 * MiB);
    rig.advanceMillis(1000);
    rig.signal(GCPolicyManager::kEndStartIncrementalMark);
    EXPECT_DOUBLE_EQ(policy.markingRate(), 30.0 * MiB);

    rig.advanceMillis(3000);  // the program runs
    rig.signal(GCPolicyManager::kStartFinalRootAndStackScan);
    policy.countLeaf(10 * MiB);
    rig.advanceMillis(1000);
    rig.signal(GCPolicyManager::kEndFinalRootAndStackScan);
    // Leaf bytes count too. 40 MiB over the two seconds of marking gives 20 MiB/s; had the
    // program's three seconds been included, it would be 8.
    EXPECT_DOUBLE_EQ(policy.markingRate(), 20.0 * MiB);

    rig.signal(GCPolicyManager::kStartFinalizeAndSweep);
    // Sweep time must stay out of the rate as well. The object count is 3 because each of the
    // three count calls stands for one object, whatever its size.
    rig.advanceMillis(10'000);
    rig.signal(GCPolicyManager::kEndFinalizeAndSweepCycleEnd);
    EXPECT_DOUBLE_EQ(policy.markingRate(), 20.0 * MiB);
    EXPECT_EQ(policy.objectsMarked(), 3u);
    EXPECT_EQ(policy.bytesMarked(), 40 * MiB);

    // A new marking carries the counts over but measures its own rate: earlier cycles'
    // marking does not count, and until the new one has taken time the last rate stands.
    rig.signal(GCPolicyManager::kStartIncrementalMark);
    rig.signal(GCPolicyManager::kEndStartIncrementalMark);
    EXPECT_DOUBLE_EQ(policy.markingRate(), 20.0 * MiB);
    rig.signal(GCPolicyManager::kStartMarkSlice);
    policy.countExact(50 * MiB);
    rig.advanceMillis(1000);
    rig.signal(GCPolicyManager::kEndMarkSlice);
    EXPECT_EQ(policy.objectsMarked(), 4u);
    EXPECT_EQ(policy.bytesMarked(), 90 * MiB);
    // 50 MiB in this marking's one second. Rating the carried-over totals instead would give 90
    // MiB over 3 seconds, or 30 MiB/s.
    EXPECT_DOUBLE_EQ(policy.markingRate(), 50.0 * MiB);
}

TEST(GCPolicyManager, MarkingRateNeverDropsBelowTenMiBPerSecond) {
    PolicyRig rig;
    rig.signal(GCPolicyManager::kStartMarkSlice);
    rig.policy.countExact(1 * MiB);
    rig.advanceMillis(1000);
    rig.signal(GCPolicyManager::kEndMarkSlice);
    EXPECT_DOUBLE_EQ(rig.policy.markingRate(), 10.0 * MiB);

    // A minute of marking that finds nothing lowers the true average to 1 MiB over 61 seconds, and
    // the floor still holds. Slice budgets scale with this rate, so the floor keeps them from
    // shrinking towards nothing.
    rig.signal(GCPolicyManager::kStartMarkSlice);
    rig.advanceMillis(60'000);
    rig.signal(GCPolicyManager::kEndMarkSlice);
    EXPECT_DOUBLE_EQ(rig.policy.markingRate(), 10.0 * MiB);
}

// Allocation is charged to the minor budget alone, yet the fraction is taken of the 1 MiB major
// budget, so both remainders enter it. After 524,288 bytes, 104,857 minor and 419,431 major bytes
// remain: half of the budget.
TEST(GCPolicyManager, UsedFractionStaysWithinZeroAndOne) {
    struct Case {
        int32_t allocated;
        double used;
    };
    for (auto [allocated, used] : {
             Case{0, 0.0},
             Case{524'288, 0.5},
             Case{1'048'576, 1.0},
             Case{4 * 1'048'576, 1.0},
         }) {
        PolicyRig rig;
        rig.policy.remainingMinorBudget -= allocated;
        EXPECT_DOUBLE_EQ(rig.policy.usedFraction(), used) << allocated;
    }

    // Below the lower limit a cycle may allocate more than its major budget.
    PolicyRig rig;
    // At a factor of 2.5 a 64 KiB heap has a major budget of 96 KiB, but the 1 MiB lower limit
    // lets it allocate 960 KiB. After the 60% first share, 384 KiB of major budget remains, more
    // than the budget itself, so the unclamped fraction would be negative.
    rig.bytesInUse = 64 * 1024;
    rig.runCycle();
    ASSERT_GT(rig.policy.remainingMajorBudget(), rig.policy.majorBudget());
    EXPECT_EQ(rig.policy.usedFraction(), 0.0);
}

TEST(GCPolicyManager, CycleEndBudgetsForAllocatedPlusDependentBytes) {
    for (bool incremental : {true, false}) {
        PolicyRig rig(GCHeapConfig(), incremental);
        GCPolicyManager& policy = rig.policy;
        rig.bytesInUse = 8 * MiB;
        policy.signalDependentAllocation(5 * MiB);
        policy.signalDependentDeallocation(1 * MiB);
        EXPECT_EQ(policy.dependentMemory(), 4 * MiB);
        rig.runCycle();

        // 12 MiB under L = (2.0 + 2.5) / 2.
        SCOPED_TRACE(incremental ? "incremental" : "not incremental");
        EXPECT_DOUBLE_EQ(policy.loadFactor(), 2.25);
        EXPECT_EQ(policy.majorBudget(), 15'728'640.0);
        // Incremental marking gets 60% of the 15 MiB first. That share comes from the first table
        // factor, 1 - 1/2.5, and not from the current 2.25, which would give about 56%.
        const int32_t firstQuantum = incremental ? 9'437'184 : 15'728'640;
        EXPECT_EQ(policy.remainingMinorBudget, firstQuantum);
        EXPECT_EQ(policy.remainingMajorBudget(), 15'728'640.0 - firstQuantum);
    }
}

TEST(GCPolicyManager, LowerLimitFloorsTheNextCyclesBudget) {
    PolicyRig rig;
    // The limit is in pages, so 1024 means 4 MiB. It takes effect when the cycle end below sets
    // the budgets.
    rig.policy.setLowerLimit(1024);
    rig.bytesInUse = 1 * MiB;
    rig.runCycle();
    // majorBudget() still reports the heap size times (L - 1), without the lower limit. The limit
    // shows in the amounts handed out, which together come to 3 MiB.
    EXPECT_EQ(rig.policy.majorBudget(), 1.5 * MiB);
    // The heap may grow to 4 MiB: 3 MiB to allocate, 60% of it before marking starts.
    EXPECT_EQ(rig.policy.minorBudget(), 1'887'436);
    EXPECT_EQ(rig.policy.remainingMajorBudget(), 3.0 * MiB - 1'887'436);
}

// Dividing the major budget by (L - 1) recovers the heap size it was set for, even when the load
// factor moved in between.
TEST(GCPolicyManager, SweepOutsideACycleEndBudgetsForTheLargerHeap) {
    PolicyRig rig;
    rig.bytesInUse = 50 * MiB;
    rig.runCycle();
    EXPECT_DOUBLE_EQ(rig.budgetedHeapBytes(), 50.0 * MiB);

    rig.bytesInUse = 10 * MiB;
    // A sweep that does not end a cycle may raise the budgeted heap size but not lower it: 10 MiB
    // leaves 50 in force, while 80 replaces it. The full cycle end at the bottom takes the current
    // size, even though it is smaller.
    rig.runCycle(0, 0, GCPolicyManager::kEndFinalizeAndSweep);
    EXPECT_DOUBLE_EQ(rig.budgetedHeapBytes(), 50.0 * MiB);

    rig.bytesInUse = 80 * MiB;
    rig.runCycle(0, 0, GCPolicyManager::kEndFinalizeAndSweep);
    EXPECT_DOUBLE_EQ(rig.budgetedHeapBytes(), 80.0 * MiB);

    rig.bytesInUse = 10 * MiB;
    rig.runCycle();
    EXPECT_DOUBLE_EQ(rig.budgetedHeapBytes(), 10.0 * MiB);
}

TEST(GCPolicyManager, KeepsTimesOfEachPhase) {
    using P = GCPolicyManager;
    PolicyRig rig;
    GCPolicyManager& policy = rig.policy;
    // Runs one phase from start to end, checking that its start event is the current one while it
    // lasts and that none is current afterwards.
    auto phase = [&](PolicyEvent start, uint64_t millis, PolicyEvent end) {
        rig.signal(start);
        EXPECT_EQ(policy.currentEvent(), uint32_t(start));
        rig.advanceMillis(millis);
        rig.signal(end);
        EXPECT_EQ(policy.currentEvent(), 0u);
    };
    phase(P::kStartIncrementalMark, 2, P::kEndStartIncrementalMark);
    rig.advanceMillis(10);
    phase(P::kStartMarkSlice, 4, P::kEndMarkSlice);
    rig.advanceMillis(10);
    phase(P::kStartMarkSlice, 6, P::kEndMarkSlice);
    phase(P::kStartReap, 3, P::kEndReap);
    phase(P::kStartFinalRootAndStackScan, 1, P::kEndFinalRootAndStackScan);
    phase(P::kStartFinalizeAndSweep, 5, P::kEndFinalizeAndSweepCycleEnd);

    EXPECT_EQ(policy.phaseCount(P::kMarkSlice), 2u);
    EXPECT_EQ(policy.phaseTotalTicks(P::kMarkSlice), 10 * kMillis);
    EXPECT_EQ(policy.phaseLongestTicks(P::kMarkSlice), 6 * kMillis);
    EXPECT_EQ(policy.phaseLongestInCycleTicks(P::kMarkSlice), 6 * kMillis);
    EXPECT_EQ(policy.phaseTotalTicks(P::kFinalizeAndSweep), 5 * kMillis);
    EXPECT_EQ(policy.cycleCollectorTicks(), 18 * kMillis);  // reaping is not collection
    // The cycle is timed from the start of marking to the end of the sweep, with everything in
    // between: 18 ms of collection, 3 of reaping and 20 of the program.
    EXPECT_EQ(policy.lastCycleTicks(), 41 * kMillis);
    EXPECT_EQ(policy.cycleReapTicks(), 3 * kMillis);

    // A reap after the cycle's end belongs to the next cycle.
    phase(P::kStartReap, 2, P::kEndReap);
    // The earlier 3 ms reap has left the per-cycle figures, while the longest time and the count
    // over the policy's life keep it.
    EXPECT_EQ(policy.cycleReapTicks(), 2 * kMillis);
    EXPECT_EQ(policy.phaseLongestInCycleTicks(P::kReap), 2 * kMillis);
    EXPECT_EQ(policy.phaseLongestTicks(P::kReap), 3 * kMillis);
    EXPECT_EQ(policy.phaseCount(P::kReap), 2u);

    rig.signal(P::kStartIncrementalMark);
    // Starting the next marking resets the collector's time and the longest slice of the cycle,
    // but must not drop the reap that was already credited to this cycle.
    EXPECT_EQ(policy.cycleReapTicks(), 2 * kMillis);
    EXPECT_EQ(policy.cycleCollectorTicks(), 0u);
    EXPECT_EQ(policy.phaseLongestInCycleTicks(P::kMarkSlice), 0u);
    EXPECT_EQ(policy.phaseLongestTicks(P::kMarkSlice), 6 * kMillis);

    // An aborted collection leaves no phase running.
    policy.clearCurrentEvent();
    EXPECT_EQ(policy.currentEvent(), 0u);
}

// A sweep in slices: its first part and every slice are runs of the sweep phase, timed
// and counted apiece, and only the last one ends the cycle and sets the budgets.
TEST(GCPolicyManager, TimesEachSliceOfASweepAsARunOfTheSweepPhase) {
    using P = GCPolicyManager;
    PolicyRig rig;
    GCPolicyManager& policy = rig.policy;
    rig.signal(P::kStartIncrementalMark);
    rig.advanceMillis(1);
    rig.signal(P::kEndStartIncrementalMark);
    const double budgetBefore = policy.majorBudget();
    // The heap size changes after the budget was saved, so a slice that set the budgets too early
    // would show up as a different major budget.
    rig.bytesInUse = 40 * MiB;
    const uint32_t sweepsBefore = policy.phaseCount(P::kFinalizeAndSweep);
    const struct Run {
        PolicyEvent start;
        uint64_t millis;
        PolicyEvent end;
    } runs[] = {{P::kStartFinalizeAndSweep, 2, P::kEndSweepSlice},
                {P::kStartSweepSlice, 3, P::kEndSweepSlice},
                {P::kStartSweepSlice, 1, P::kEndFinalizeAndSweepCycleEnd}};
    for (const Run& run : runs) {
        rig.advanceMillis(10);  // the program runs between the slices
        rig.signal(run.start);
        EXPECT_EQ(policy.currentEvent(), uint32_t(run.start));
        rig.advanceMillis(run.millis);
        rig.signal(run.end);
        EXPECT_EQ(policy.currentEvent(), 0u);
        if (run.end == P::kEndSweepSlice) {
            EXPECT_EQ(policy.majorBudget(), budgetBefore) << "only the sweep's end sets the next budget";
        }
    }
    // The three runs take 2, 3 and 1 ms, which makes a total of 6 and a longest of 3. With the 1
    // ms that started the marking, the collector's time is 7; the 30 ms between the runs belong to
    // the program.
    EXPECT_EQ(policy.phaseCount(P::kFinalizeAndSweep) - sweepsBefore, 3u);
    EXPECT_EQ(policy.phaseTotalTicks(P::kFinalizeAndSweep), 6 * kMillis);
    EXPECT_EQ(policy.phaseLongestInCycleTicks(P::kFinalizeAndSweep), 3 * kMillis);
    EXPECT_EQ(policy.cycleCollectorTicks(), 7 * kMillis);
    EXPECT_NE(policy.majorBudget(), budgetBefore) << "the sweep's end sets the next cycle's budget";
}

// The count goes 10, 15, 3, 5. The maximum keeps the 15 reached before the release, and growing
// again from 3 does not add to it.
TEST(GCPolicyManager, TracksTheLargestPageCount) {
    PolicyRig rig;
    rig.policy.signalBlockAllocation(10);
    rig.policy.signalBlockAllocation(5);
    rig.policy.signalBlockDeallocation(12);
    rig.policy.signalBlockAllocation(2);
    EXPECT_EQ(rig.policy.pagesOwned(), 5u);
    EXPECT_EQ(rig.policy.maxPagesOwned(), 15u);
}

}  // namespace
}  // namespace Zunder
