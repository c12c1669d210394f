// Once a cycle's major budget runs out, marking ends in finishing slices that take up
// all of the barriers' work, so the final scan traces only what the program stored in
// the short stretch after the last of them; a program that stores faster than a slice
// traces still ends its cycle within a few of them, with every object it holds whole.

#include <gtest/gtest.h>

#include <vector>

#include "base/memory/GCMarkStack.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

// Counts its traces; the clock below moves on with them.
struct StoredCell : GCTraceableObject {
    static constexpr uint64_t kWhole = 0x5eedcafe;
    static inline uint64_t traces = 0;
    GCMember<StoredCell> child;
    uint64_t magic = kWhole;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        ++traces;
        gc->traceObjectPointer(child);
        return false;
    }
};

// Time passes only with the marker's work: `nanosPerTrace` for every cell traced.
struct CellTraceClock final : MarkerClock {
    uint64_t monotonicNanos() override { return StoredCell::traces * nanosPerTrace; }
    uint64_t nanosPerTrace = 200;
};

// Every read moves the clock on, so that a slice traces a few batches at most.
struct EveryReadClock final : MarkerClock {
    uint64_t monotonicNanos() override { return m_now += nanosPerRead; }
    uint64_t nanosPerRead = 400'000;

private:
    uint64_t m_now = 0;
};

class GCFinishingSliceTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = incrementalConfig();
        config.fixedMarkSlices = true;
        config.verifyMarking = verifying;
        return config;
    }
    bool verifying = false;

    // Cells held by a rooted array, all marked by a collection.
    void makeCells(size_t count) {
        cells.assign(count, nullptr);
        root = std::make_unique<GCRoot>(gc, cells.data(), count * sizeof(StoredCell*));
        for (StoredCell*& cell : cells) cell = new (gc) StoredCell;
        gc->collect(false, true);
    }
    // Stores a fresh cell into a random cell (one in eight drops that cell's child
    // instead) until a cycle ends; answers the mark slices run after the major budget
    // ran out.
    uint32_t storeUntilACycleEnds() {
        const GCPolicyManager& policy = gc->policy();
        const uint32_t sweeps = gc->sweepCount();
        uint32_t slicesAtBudgetEnd = UINT32_MAX;
        uint32_t random = 99;
        for (uint64_t step = 0; gc->sweepCount() == sweeps; ++step) {
            if (step > 50'000'000) {
                ADD_FAILURE() << "no cycle ended";
                break;
            }
            if (slicesAtBudgetEnd == UINT32_MAX && gc->isMarking() && policy.majorBudgetExhausted())
                slicesAtBudgetEnd = policy.phaseCount(GCPolicyManager::kMarkSlice);
            random = random * 1103515245 + 12345;
            StoredCell* cell = cells[(random >> 8) % cells.size()];
            if (random % 8 == 0)
                cell->child = nullptr;
            else
                cell->child = new (gc) StoredCell;
        }
        return slicesAtBudgetEnd == UINT32_MAX
                   ? 0
                   : policy.phaseCount(GCPolicyManager::kMarkSlice) - slicesAtBudgetEnd;
    }
    void expectEveryCellWhole() {
        for (StoredCell* cell : cells) {
            ASSERT_EQ(cell->magic, StoredCell::kWhole);
            if (cell->child) {
                ASSERT_EQ(cell->child->magic, StoredCell::kWhole);
            }
        }
    }

    std::vector<StoredCell*> cells;
    std::unique_ptr<GCRoot> root;
};

// Between slices the barrier work grows to nine segments before any of it is traced;
// without finishing slices the final scan would trace all of it. With them it traces
// the cells the program stored into after the last one, and the cells stored.
TEST_F(GCFinishingSliceTest, TheFinalScanTracesOnlyWhatTheStretchAfterTheLastFinishingSliceStored) {
    CellTraceClock clock;
    ScopedClockSource scoped(clock);
    makeCells(200'000);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const uint32_t finishing = storeUntilACycleEnds();
        EXPECT_GE(finishing, 1u);
        EXPECT_LE(finishing, 4u);
        const uint64_t tracedInFinalScan =
            gc->policy().phaseLongestInCycleTicks(GCPolicyManager::kFinalScan) / clock.nanosPerTrace;
        EXPECT_LT(tracedInFinalScan, 2 * GCMarkStack::kItemsPerSegment);
        expectEveryCellWhole();
    }
    cells.assign(cells.size(), nullptr);
}

// Slices that trace only a batch or two never catch up with the stores: the cycle still
// ends after a few finishing slices, and, with the marking verifier checking every
// slice and the final scan, keeps every cell the program holds.
TEST_F(GCFinishingSliceTest, StoresFasterThanTheSlicesTraceStillEndTheCycleWithEveryCellKept) {
    destroyCollector();
    verifying = true;
    createCollector(collectorConfig());
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    makeCells(5000);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_LE(storeUntilACycleEnds(), 4u);
        expectEveryCellWhole();
    }
    cells.assign(cells.size(), nullptr);
}

}  // namespace
}  // namespace Zunder
