#pragma once
// The collection policy of one collector: when collection work happens, and how much.
//
// A cycle may allocate its major budget, H × (L − 1) bytes for a heap of H bytes (the
// collector's allocated bytes plus its dependent memory) under load factor L, or more
// when that is needed to bring the heap up to the lower limit. The major budget is handed
// out in minor budgets. What the cycle may still allocate is always
// remaining major + remaining minor: every new minor budget is taken out of the remaining
// major budget, and an overshoot of the minor budget is charged back to it. The
// allocation path touches only `remainingMinorBudget`; when that goes negative the
// collector works (a mark slice, or the end of marking once the remaining major budget is
// used up), and all the floating-point work happens here, at slice and cycle boundaries.
// Greedy mode pins the remaining minor budget far below zero, so every allocation works.
//
// Fields, in order; times are performance-counter ticks. The five phases are the start
// of marking (events 1-2), mark slices (3-4), the final root and stack scan (5-6),
// finalize and sweep (7-8 or 7-9, or in slices: 7-13, 12-13 ..., 12-8 or 12-9) and the
// zero-count table reap (10-11).
//   m_phaseTotal            time spent in each phase, ever
//   m_cycleCollectorTicks   time spent in the first four phases during this cycle
//   m_lastCycleTicks        duration of the last cycle, from event 1 to its sweep's end
//   m_cycleReapTicks        reaping time of this cycle; reaps after a cycle's end belong
//                           to the next one
//   m_phaseLongest          the longest run of each phase, ever
//   m_phaseLongestInCycle   the longest run of each phase in this cycle
//   m_phaseCount            how often each phase ran
//   m_lastSliceEnd, m_cycleStart, m_lastCycleEnd    end of the last mark slice, start of
//                           this cycle, end of the last one
//   m_pagesOwned, m_maxPagesOwned   pages the collector holds, and the most it held
//   m_dependentMemory       bytes allocated outside the heap on behalf of collected objects
//   m_cycle*Objects/Bytes   this cycle's marking counters: traced exactly, scanned
//                           conservatively, marked as leaves; folded into m_total* when
//                           the next marking starts
//   m_phaseStart, m_currentEvent    the running phase (event 0 outside a phase)
//   m_lowerLimitPages       a cycle may always let the heap grow to this size
//   collectionRequested     asked for by others; every full collection clears it
//   m_cycleEnded            a cycle ended and the next event 1 or 10 starts the next
//                           cycle's reap statistics
//   P                       target slice time, 5 ms (a constant)
//   m_markingRate (R)       bytes marked per second of marking in this cycle, never below
//                           10 MiB/s; until the cycle has measured marking time, the
//                           last cycle's rate
//   m_loadFactors, m_loadCutoffs    the heap size (MB) up to which each L applies
//   m_loadFactor (L)        current load factor
//   m_T                     1 − 1 / (first load factor): the share of a cycle's budget
//                           allocated before marking starts
//   m_workRatio (G)         share of a cycle collection may take before L is raised
//   m_loadCeiling (X)       a raised L stays within X × the table's factor (0: no cap)
//   m_heapSizeAtCycleEnd    H at the last event 8
//   m_majorBudget, m_remainingMajorBudget, m_minorBudget, remainingMinorBudget
//   m_rateIntervalStart, m_markingTicks    the time R is measured over: this cycle's
//                           start of marking, mark slices and final scan
// In place of its collector the policy holds the collector's incremental and greedy
// switches and a query for its allocated bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/memory/GCHeapConfig.h"

namespace Zunder {

class GCPolicyManager {
public:
    enum Event : uint32_t {
        kStartIncrementalMark = 1,
        kEndStartIncrementalMark = 2,
        kStartMarkSlice = 3,
        kEndMarkSlice = 4,
        kStartFinalRootAndStackScan = 5,
        kEndFinalRootAndStackScan = 6,
        kStartFinalizeAndSweep = 7,
        kEndFinalizeAndSweepCycleEnd = 8,
        kEndFinalizeAndSweep = 9,
        kStartReap = 10,
        kEndReap = 11,
        // A sweep that runs in slices: its first part (from event 7) and each later slice
        // but the last end here; the last ends with event 8 or 9.
        kStartSweepSlice = 12,
        kEndSweepSlice = 13,
    };

    enum Phase : uint32_t { kMarkStart, kMarkSlice, kFinalScan, kFinalizeAndSweep, kReap, kPhaseCount };

    // `bytesInUse` answers the collector's allocated bytes; it is read at the end of
    // every sweep.
    GCPolicyManager(const GCHeapConfig& heapConfig, uint32_t lowerLimitPages, bool incremental, bool greedy,
                    std::function<uint64_t()> bytesInUse);

    void signal(Event event);

    // How long the mark slice about to run may last: 5 ms, longer in proportion to how far
    // the allocation overshot the minor budget.
    uint32_t sliceMilliseconds() const;
    bool majorBudgetExhausted() const { return m_remainingMajorBudget <= 0; }
    // The share of this cycle's major budget already allocated, within [0, 1].
    double usedFraction() const;

    void signalBlockAllocation(size_t pages);
    void signalBlockDeallocation(size_t pages) { m_pagesOwned -= pages; }
    void signalDependentAllocation(size_t bytes) { m_dependentMemory += bytes; }
    void signalDependentDeallocation(size_t bytes) { m_dependentMemory -= bytes; }
    // Collection work at every allocation, or the budgets again; when turned on, the
    // next allocation already does work.
    void setGreedy(bool greedy);
    // After the slice that ends marking's incremental part: the program allocates only
    // `1 / share` of the minor budget before the final scan.
    void shortenMinorBudget(int32_t share) {
        remainingMinorBudget = std::min(remainingMinorBudget, std::max<int32_t>(1, m_minorBudget / share));
    }
    // Takes effect at the next cycle's budget.
    void setLowerLimit(uint32_t pages) { m_lowerLimitPages = pages; }
    // A collector whose slices last a fixed time: the minor budget after a slice is what
    // the program may allocate while marking keeps pace with slices of that length,
    // not of P, so that marking ends in slices and not in the final scan.
    void setFixedSliceMilliseconds(uint32_t milliseconds) { m_sliceSeconds = double(milliseconds) / 1000.0; }
    // How long a slice of a sweep that runs in slices may last: the fixed slice time, or P.
    uint32_t sweepSliceMilliseconds() const { return uint32_t(m_sliceSeconds * 1000.0 + 0.5); }

    // The marker counts every object it marks, by how it was marked (inline: once per
    // marked object).
    void countExact(size_t bytes) {
        ++m_cycleExactObjects;
        m_cycleExactBytes += uint32_t(bytes);
    }
    void countConservative(size_t bytes) {
        ++m_cycleConservativeObjects;
        m_cycleConservativeBytes += uint32_t(bytes);
    }
    void countLeaf(size_t bytes) {
        ++m_cycleLeafObjects;
        m_cycleLeafBytes += uint32_t(bytes);
    }

    // After an aborted collection.
    void clearCurrentEvent() { m_currentEvent = 0; }
    uint32_t currentEvent() const { return m_currentEvent; }

    uint64_t pagesOwned() const { return m_pagesOwned; }
    uint64_t maxPagesOwned() const { return m_maxPagesOwned; }
    uint64_t dependentMemory() const { return m_dependentMemory; }
    // Everything marked since the collector was made, of the three kinds together.
    uint64_t objectsMarked() const;
    uint64_t bytesMarked() const;
    double loadFactor() const { return m_loadFactor; }
    double markingRate() const { return m_markingRate; }
    double majorBudget() const { return m_majorBudget; }
    double remainingMajorBudget() const { return m_remainingMajorBudget; }
    int32_t minorBudget() const { return m_minorBudget; }

    uint32_t phaseCount(Phase phase) const { return m_phaseCount[phase]; }
    uint64_t phaseTotalTicks(Phase phase) const { return m_phaseTotal[phase]; }
    uint64_t phaseLongestTicks(Phase phase) const { return m_phaseLongest[phase]; }
    uint64_t phaseLongestInCycleTicks(Phase phase) const { return m_phaseLongestInCycle[phase]; }
    uint64_t cycleCollectorTicks() const { return m_cycleCollectorTicks; }
    uint64_t lastCycleTicks() const { return m_lastCycleTicks; }
    uint64_t cycleReapTicks() const { return m_cycleReapTicks; }

    // The allocation fast path spends this directly:
    // `if ((policy.remainingMinorBudget -= size) < 0) work();`
    int32_t remainingMinorBudget = 0;
    // A freed object's bytes go back to the minor budget, which may stand at its largest
    // already: it stays there.
    void returnToMinorBudget(size_t bytes) {
        const uint64_t room = uint64_t(int64_t(INT32_MAX) - remainingMinorBudget);
        remainingMinorBudget =
            bytes >= room ? INT32_MAX : int32_t(int64_t(remainingMinorBudget) + int64_t(bytes));
    }
    bool collectionRequested = false;

private:
    void startPhase(Event event, uint64_t now);
    // Counts the phase that `event` ends and answers its duration.
    uint64_t endPhase(Event event, uint64_t now);
    void startCycleReapStatisticsIfCycleEnded();
    void updateMarkingRate(uint64_t now);
    uint64_t cycleBytesMarked() const;
    void computeL(double heapBytes);
    void adjustForNextCycle(bool cycleEnd);
    void adjustAfterMarkSlice();
    // Hands out the first minor budget of a cycle from the remaining major budget.
    void startMinorBudget();

    std::array<uint64_t, kPhaseCount> m_phaseTotal{};
    uint64_t m_cycleCollectorTicks = 0;
    uint64_t m_lastCycleTicks = 0;
    uint64_t m_cycleReapTicks = 0;
    std::array<uint64_t, kPhaseCount> m_phaseLongest{};
    std::array<uint64_t, kPhaseCount> m_phaseLongestInCycle{};
    std::array<uint32_t, kPhaseCount> m_phaseCount{};

    std::function<uint64_t()> m_bytesInUse;
    bool m_incremental;
    bool m_greedy;

    uint64_t m_lastSliceEnd = 0;
    uint64_t m_cycleStart = 0;
    uint64_t m_lastCycleEnd = 0;

    uint64_t m_pagesOwned = 0;
    uint64_t m_maxPagesOwned = 0;
    uint64_t m_dependentMemory = 0;

    uint32_t m_cycleExactObjects = 0;
    uint32_t m_cycleExactBytes = 0;
    uint32_t m_cycleConservativeObjects = 0;
    uint32_t m_cycleConservativeBytes = 0;
    uint32_t m_cycleLeafObjects = 0;
    uint32_t m_cycleLeafBytes = 0;
    uint64_t m_totalExactObjects = 0;
    uint64_t m_totalExactBytes = 0;
    uint64_t m_totalConservativeObjects = 0;
    uint64_t m_totalConservativeBytes = 0;
    uint64_t m_totalLeafObjects = 0;
    uint64_t m_totalLeafBytes = 0;

    uint64_t m_phaseStart = 0;
    uint32_t m_currentEvent = 0;
    uint32_t m_lowerLimitPages;
    bool m_cycleEnded = false;

    std::array<double, GCHeapConfig::kLoadTableSize> m_loadFactors;
    std::array<double, GCHeapConfig::kLoadTableSize> m_loadCutoffs;
    double m_sliceSeconds;  // P, or the fixed slice length of the collector
    double m_markingRate;
    double m_loadFactor;
    double m_T;
    double m_workRatio;
    double m_loadCeiling;
    double m_heapSizeAtCycleEnd = 0;

    double m_majorBudget;
    double m_remainingMajorBudget;
    int32_t m_minorBudget = 0;

    uint64_t m_rateIntervalStart = 0;
    uint64_t m_markingTicks = 0;
};

}  // namespace Zunder
