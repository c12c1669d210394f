#include "base/memory/GCPolicyManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/memory/PageSize.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

constexpr double kTargetSliceSeconds = 0.005;  // P
constexpr double kInitialMarkingRate = 104'857'600.0;
constexpr double kLowestMarkingRate = 10'485'760.0;
constexpr int32_t kGreedyMinorBudget = -0x3FFFFFFF;
constexpr double kPageBytes = double(kPageSize);
constexpr double kBytesPerMB = 1'048'576.0;

GCPolicyManager::Phase phaseOf(GCPolicyManager::Event event) {
    switch (event) {
        case GCPolicyManager::kStartIncrementalMark:
        case GCPolicyManager::kEndStartIncrementalMark:
            return GCPolicyManager::kMarkStart;
        case GCPolicyManager::kStartMarkSlice:
        case GCPolicyManager::kEndMarkSlice:
            return GCPolicyManager::kMarkSlice;
        case GCPolicyManager::kStartFinalRootAndStackScan:
        case GCPolicyManager::kEndFinalRootAndStackScan:
            return GCPolicyManager::kFinalScan;
        case GCPolicyManager::kStartFinalizeAndSweep:
        case GCPolicyManager::kEndFinalizeAndSweepCycleEnd:
        case GCPolicyManager::kEndFinalizeAndSweep:
        case GCPolicyManager::kStartSweepSlice:
        case GCPolicyManager::kEndSweepSlice:
            return GCPolicyManager::kFinalizeAndSweep;
        case GCPolicyManager::kStartReap:
        case GCPolicyManager::kEndReap:
            break;
    }
    return GCPolicyManager::kReap;
}

// Budgets are byte counts the allocation path subtracts from, so they must fit an i32.
int32_t budgetBytes(double bytes, double lowest) {
    return int32_t(std::clamp(std::trunc(bytes), lowest, double(INT32_MAX)));
}

double seconds(uint64_t ticks) {
    return double(ticks) / double(vmpiPerformanceFrequency());
}

}  // namespace

GCPolicyManager::GCPolicyManager(const GCHeapConfig& heapConfig, uint32_t lowerLimitPages, bool incremental,
                                 bool greedy, std::function<uint64_t()> bytesInUse)
    : m_bytesInUse(std::move(bytesInUse)),
      m_incremental(incremental),
      m_greedy(greedy),
      m_lowerLimitPages(lowerLimitPages),
      m_sliceSeconds(kTargetSliceSeconds),
      m_markingRate(kInitialMarkingRate),
      m_loadFactor(heapConfig.loadFactors[0]),
      m_T(1.0 - 1.0 / heapConfig.loadFactors[0]),
      m_workRatio(heapConfig.workRatio),
      m_loadCeiling(heapConfig.loadCeiling),
      m_majorBudget(double(lowerLimitPages) * kPageBytes),
      m_remainingMajorBudget(m_majorBudget) {
    std::copy(std::begin(heapConfig.loadFactors), std::end(heapConfig.loadFactors), m_loadFactors.begin());
    std::copy(std::begin(heapConfig.loadCutoffs), std::end(heapConfig.loadCutoffs), m_loadCutoffs.begin());
    startMinorBudget();
}

// The collector's phase events. Starts and ends time the phases; the start of marking
// folds the last cycle's counters into the totals, a slice's end sets the next minor
// budget, and a sweep's end sets the next cycle's budgets.
void GCPolicyManager::signal(Event event) {
    const uint64_t now = vmpiPerformanceCounter();
    switch (event) {
        case kStartIncrementalMark:
            startPhase(event, now);
            startCycleReapStatisticsIfCycleEnded();
            m_cycleStart = now;
            m_totalExactObjects += std::exchange(m_cycleExactObjects, 0);
            m_totalExactBytes += std::exchange(m_cycleExactBytes, 0);
            m_totalConservativeObjects += std::exchange(m_cycleConservativeObjects, 0);
            m_totalConservativeBytes += std::exchange(m_cycleConservativeBytes, 0);
            m_totalLeafObjects += std::exchange(m_cycleLeafObjects, 0);
            m_totalLeafBytes += std::exchange(m_cycleLeafBytes, 0);
            m_cycleCollectorTicks = 0;
            for (Phase phase : {kMarkStart, kMarkSlice, kFinalScan, kFinalizeAndSweep})
                m_phaseLongestInCycle[phase] = 0;
            m_rateIntervalStart = now;
            m_markingTicks = 0;
            break;
        case kStartMarkSlice:
        case kStartFinalRootAndStackScan:
            startPhase(event, now);
            m_rateIntervalStart = now;
            break;
        case kStartFinalizeAndSweep:
        case kStartSweepSlice:
            startPhase(event, now);
            break;
        case kStartReap:
            startPhase(event, now);
            startCycleReapStatisticsIfCycleEnded();
            break;
        case kEndStartIncrementalMark:
        case kEndFinalRootAndStackScan:
            m_cycleCollectorTicks += endPhase(event, now);
            updateMarkingRate(now);
            break;
        case kEndMarkSlice:
            m_cycleCollectorTicks += endPhase(event, now);
            m_lastSliceEnd = now;
            updateMarkingRate(now);
            adjustAfterMarkSlice();
            break;
        case kEndFinalizeAndSweepCycleEnd:
        case kEndFinalizeAndSweep:
            m_cycleCollectorTicks += endPhase(event, now);
            m_lastCycleEnd = now;
            m_lastCycleTicks = now - m_cycleStart;
            m_cycleEnded = true;
            adjustForNextCycle(event == kEndFinalizeAndSweepCycleEnd);
            break;
        case kEndReap:
            m_cycleReapTicks += endPhase(event, now);
            break;
        case kEndSweepSlice:
            m_cycleCollectorTicks += endPhase(event, now);
            break;
    }
}

void GCPolicyManager::startPhase(Event event, uint64_t now) {
    m_phaseStart = now;
    m_currentEvent = event;
}

uint64_t GCPolicyManager::endPhase(Event event, uint64_t now) {
    const Phase phase = phaseOf(event);
    const uint64_t ticks = now - m_phaseStart;
    ++m_phaseCount[phase];
    m_phaseTotal[phase] += ticks;
    m_phaseLongest[phase] = std::max(m_phaseLongest[phase], ticks);
    m_phaseLongestInCycle[phase] = std::max(m_phaseLongestInCycle[phase], ticks);
    m_currentEvent = 0;
    return ticks;
}

void GCPolicyManager::startCycleReapStatisticsIfCycleEnded() {
    if (!m_cycleEnded) return;
    m_cycleReapTicks = 0;
    m_phaseLongestInCycle[kReap] = 0;
    m_cycleEnded = false;
}

// R is the bytes this cycle marked over this cycle's marking time, measured from the
// start of the running interval. Earlier cycles do not count: a heap just built in
// allocation order marks several times faster than the same heap once the program has
// rewired it, and a rate that remembered the build would hand out minor budgets that
// marking cannot keep pace with, leaving the rest of the heap to the final scan.
void GCPolicyManager::updateMarkingRate(uint64_t now) {
    m_markingTicks += now - m_rateIntervalStart;
    // No time measured yet says nothing about the rate: the last one stands.
    if (m_markingTicks == 0) return;
    m_markingRate = std::max(kLowestMarkingRate, double(cycleBytesMarked()) / seconds(m_markingTicks));
}

// L for the next cycle: the table's factor for the heap's size, averaged with the last
// L, unless collection took more than its share of the last cycle's time; then L grows,
// by at most 1 and up to the ceiling.
void GCPolicyManager::computeL(double heapBytes) {
    const double heapMB = heapBytes / kBytesPerMB;
    int entry = 0;
    while (entry < GCHeapConfig::kLoadTableSize - 1 && !(m_loadCutoffs[entry] > heapMB)) ++entry;
    const double tableFactor = m_loadFactors[entry];

    if (double(m_cycleCollectorTicks) > m_workRatio * double(m_lastCycleTicks)) {
        // Collection takes too much of the program's time: let the heap grow faster.
        const uint64_t quotient = m_lastCycleTicks ? m_cycleCollectorTicks / m_lastCycleTicks : 0;
        m_loadFactor += std::min(1.0, (m_loadFactor - 1.0) * double(quotient + 1));
        if (m_loadCeiling != 0) m_loadFactor = std::min(m_loadFactor, m_loadCeiling * tableFactor);
    } else {
        m_loadFactor = (tableFactor + m_loadFactor) / 2;
    }
}

// The next cycle's major budget, H × (L − 1), raised when needed to let the heap reach
// the lower limit, and its first minor budget.
void GCPolicyManager::adjustForNextCycle(bool cycleEnd) {
    double heapBytes = double(m_bytesInUse() + m_dependentMemory);
    // A sweep outside the cycle's own end must not shrink the budget below what the
    // heap had then.
    if (cycleEnd)
        m_heapSizeAtCycleEnd = heapBytes;
    else
        heapBytes = std::max(heapBytes, m_heapSizeAtCycleEnd);
    computeL(heapBytes);
    m_majorBudget = heapBytes * (m_loadFactor - 1.0);
    m_remainingMajorBudget = std::max(m_majorBudget, double(m_lowerLimitPages) * kPageBytes - heapBytes);
    startMinorBudget();
}

// An incremental cycle's first minor budget is its T share of the major budget; a
// non-incremental collector's is the whole of it.
void GCPolicyManager::startMinorBudget() {
    if (m_incremental) {
        m_minorBudget = budgetBytes(m_remainingMajorBudget * m_T, 1);
        remainingMinorBudget = m_minorBudget;
    } else {
        remainingMinorBudget = budgetBytes(m_remainingMajorBudget, 0);
    }
    m_remainingMajorBudget -= remainingMinorBudget;
    if (m_greedy) remainingMinorBudget = kGreedyMinorBudget;
}

// An overshoot of the minor budget is charged to the major one; the next minor budget
// is what the program may allocate while marking keeps pace at the rate R.
void GCPolicyManager::adjustAfterMarkSlice() {
    if (remainingMinorBudget < 0) {
        m_remainingMajorBudget += remainingMinorBudget;
        remainingMinorBudget = 0;
    }
    // Enough allocation for the mutator to run between slices while marking keeps pace.
    m_minorBudget =
        budgetBytes(m_sliceSeconds * m_markingRate * (m_loadFactor - 1.0) * (1.0 - m_T) / m_loadFactor, 1);
    m_remainingMajorBudget -= m_minorBudget;
    remainingMinorBudget = m_greedy ? kGreedyMinorBudget : m_minorBudget;
}

void GCPolicyManager::setGreedy(bool greedy) {
    m_greedy = greedy;
    if (greedy) remainingMinorBudget = kGreedyMinorBudget;
}

// A slice lasts P times the share of the minor budget the program used since the last
// one, so a slice that comes early is short.
uint32_t GCPolicyManager::sliceMilliseconds() const {
    const double targetMilliseconds = kTargetSliceSeconds * 1000;
    if (m_minorBudget <= 0) return uint32_t(targetMilliseconds);
    const double milliseconds = std::floor(
        targetMilliseconds * (double(m_minorBudget) - double(remainingMinorBudget)) / double(m_minorBudget));
    return uint32_t(std::clamp(milliseconds, 0.0, double(UINT32_MAX)));
}

// The share of the cycle's major budget already allocated, in [0, 1].
double GCPolicyManager::usedFraction() const {
    const double remaining = m_remainingMajorBudget + double(remainingMinorBudget);
    if (m_majorBudget == 0) return remaining > 0 ? 0.0 : 1.0;
    return 1.0 - std::clamp(remaining / m_majorBudget, 0.0, 1.0);
}

void GCPolicyManager::signalBlockAllocation(size_t pages) {
    m_pagesOwned += pages;
    m_maxPagesOwned = std::max(m_maxPagesOwned, m_pagesOwned);
}

uint64_t GCPolicyManager::objectsMarked() const {
    return m_totalExactObjects + m_totalConservativeObjects + m_totalLeafObjects + m_cycleExactObjects +
           m_cycleConservativeObjects + m_cycleLeafObjects;
}

uint64_t GCPolicyManager::bytesMarked() const {
    return m_totalExactBytes + m_totalConservativeBytes + m_totalLeafBytes + cycleBytesMarked();
}

uint64_t GCPolicyManager::cycleBytesMarked() const {
    return uint64_t(m_cycleExactBytes) + m_cycleConservativeBytes + m_cycleLeafBytes;
}

}  // namespace Zunder
