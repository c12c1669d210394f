/*
 * Tests the page heap that hands out runs of whole pages, from allocation and coalescing to giving
 * memory back and surviving failed system calls. Most tests start a heap with their own config,
 * allocate and free runs, then compare the page counters and let GCHeapInspector check that the
 * internal tables still agree. Pure calculations, such as the free-list index and the amount to
 * decommit, are tested as tables without a heap. Failures are injected by a replacement platform
 * layer that must be installed before the heap is created.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/mman.h>

#include "base/memory/GCHeap.h"
#include "tests/base/FailingPlatformMemory.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

using memfail::FailingPlatformMemory;
using memfail::MemoryCall;
using memfail::ScopedPlatformMemory;

// mincore fails with ENOMEM for an unmapped range, so any other outcome counts as mapped. The
// address has to be page aligned, or the call fails with a different error and the page would be
// taken for mapped.
bool isMapped(const void* address) {
    unsigned char resident;
    return mincore(const_cast<void*>(address), kPageSize, &resident) == 0 || errno != ENOMEM;
}

bool pageAllZero(const void* memory, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(memory);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i]) return false;
    return true;
}

TEST(PageHeap, FreeListIndexGroupsLargeRuns) {
    struct Case {
        size_t pages;
        int index;
    };
    // Up to 15 pages, each count has its own list at pages - 1. From 16 on, eight counts share
    // one, at 15 + (pages - 16) / 8: 23 gives 15, 24 gives 16 and 127 gives 28. Runs of 128 pages
    // or more share the last list, 29.
    for (auto [pages, index] : {Case{1, 0},
                                {15, 14},
                                {16, 15},
                                {17, 15},
                                {23, 15},
                                {24, 16},
                                {120, 28},
                                {127, 28},
                                {128, 29},
                                {100000, 29}})
        EXPECT_EQ(freeListIndexFor(pages), index) << pages;
}

TEST_F(HeapTest, InitialHeapCommitsAtLeastInitialPagesInWholeSteps) {
    GCHeap& heap = initHeap();
    EXPECT_GE(heap.totalHeapPages(), 512u);
    // Memory is committed in steps of 32 pages, so the total may exceed what was asked for but
    // stays a multiple of 32.
    EXPECT_EQ(heap.totalHeapPages() % 32, 0u);
    EXPECT_EQ(heap.decommittedPages(), 0u);
    // Only the heap's own bookkeeping (its page-record table and region records) is in use.
    EXPECT_GT(heap.usedPages(), 0u);
    EXPECT_LT(heap.usedPages(), 16u);
}

TEST_F(HeapTest, RunsAreWritableAndZeroWhenAsked) {
    GCHeap& heap = initHeap();
    auto* first = static_cast<char*>(heap.allocPages(0, 3, GCHeap::kExpand | GCHeap::kZero));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kPageSize, 0u);
    EXPECT_TRUE(pageAllZero(first, 3 * kPageSize));
    // Dirtying the whole run makes the zero checks after the free and after the next allocation
    // meaningful.
    std::memset(first, 0xAB, 3 * kPageSize);
    EXPECT_EQ(heap.pageCountOf(0, first), 3u);
    EXPECT_EQ(heap.pageCountOf(0, first + kPageSize), 0u) << "only the start of a run is an allocation";
    // The freed pages stay committed, which is why their content and their record can still be
    // inspected below.
    heap.freePages(0, first);
    EXPECT_TRUE(pageAllZero(first, 3 * kPageSize));
    EXPECT_FALSE(heap.findRun(0, first)->dirty) << "cleared as it went back, so not cleared again";

    auto* again = static_cast<char*>(heap.allocPages(0, 3, GCHeap::kExpand | GCHeap::kZero));
    EXPECT_TRUE(pageAllZero(again, 3 * kPageSize));
    heap.freePages(0, again);
}

// The heap tells whether a run reads as zeros: a fresh one with virtual memory, any run
// cleared as asked or as it went back; fresh system memory without virtual memory is not.
TEST_F(HeapTest, AllocationTellsWhetherTheRunIsClean) {
    struct Case {
        const char* name;
        bool virtualMemory;
        int flags;
        bool clean;
    };
    // clang-format off
    const Case cases[] = {
        {"virtual memory",               true,  GCHeap::kExpand,                  true},
        {"system memory",                false, GCHeap::kExpand,                  false},
        {"system memory, zero asked",    false, GCHeap::kExpand | GCHeap::kZero, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCHeapConfig config;
        config.useVirtualMemory = c.virtualMemory;
        GCHeap& heap = initHeap(config);
        // Starts as the opposite of the expected answer, so the check fails if the call leaves the
        // variable unwritten.
        bool clean = !c.clean;
        auto* run = static_cast<char*>(heap.allocPages(0, 2, c.flags, 1, &clean));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(clean, c.clean);
        std::memset(run, 0xAB, 2 * kPageSize);
        heap.freePages(0, run);

        // Cleared as it went back, but dirty again when it merged with a dirty neighbour:
        // the report follows the run's record.
        clean = !c.clean;
        auto* again = static_cast<char*>(heap.allocPages(0, 2, GCHeap::kExpand, 1, &clean));
        // The same run has to come back, since the checks that follow are about pages this test
        // dirtied and freed itself.
        EXPECT_EQ(again, run);
        EXPECT_EQ(clean, !heap.findRun(0, again)->dirty);
        EXPECT_TRUE(pageAllZero(again, 2 * kPageSize));
        heap.freePages(0, again);
        // The heap is a single instance, so it is destroyed in each round to let the next case
        // start one with its own config.
        GCHeap::destroy();
    }
}

// A run its caller cleared goes back as a cleared one does: on the free lists, clean,
// counted back, coalesced; a direct large region goes back to the system.
TEST_F(HeapTest, ZeroedRunsGoBackLikeClearedOnes) {
    // A small heap, so that no free run can hold the large allocation.
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    const uint64_t usedBefore = heap.usedPages();
    auto* run = static_cast<char*>(heap.allocPages(0, 3));
    auto* next = static_cast<char*>(heap.allocPages(0, 1));
    // The free order below depends on this adjacency. next goes back first, so that freeing run
    // has a free neighbour to merge with.
    ASSERT_EQ(next, run + 3 * kPageSize);
    heap.freePages(0, next);
    // The caller vouches for the content here. These pages were not written to since a
    // virtual-memory heap handed them out, so they still read as zeros.
    heap.freeZeroedPages(0, run);
    EXPECT_EQ(heap.usedPages(), usedBefore);
    // The record still begins at run, so it grew forwards only: its 3 pages plus the 1 after it
    // make at least 4.
    EXPECT_EQ(heap.findRun(0, run)->baseAddr, run);
    EXPECT_GE(heap.findRun(0, run)->size, 4u) << "coalesced with the free run after it";
    EXPECT_FALSE(heap.findRun(0, run)->dirty);
    GCHeapInspector::checkConsistency(heap);

    // 300 pages are too many for the free stretch of this small heap, so they are served by a
    // region of their own and counted in directLargePages.
    void* large = heap.allocPages(0, 300);
    EXPECT_EQ(heap.directLargePages(), 300u);
    heap.freeZeroedPages(0, large);
    EXPECT_EQ(heap.directLargePages(), 0u);
    EXPECT_EQ(heap.usedPages(), usedBefore);
}

TEST_F(HeapTest, OtherThreadsReadTheCountersAndStatusWhileOneAllocates) {
    // Collectors of other threads read the page counts as they sweep, and decommit after
    // it, while this thread's allocations change them under the heap's lock: none of
    // those reads may be a data race. The allocations include may-fail ones over the
    // soft limit, which give their pages back at once.
    GCHeapConfig config;
    config.softLimit = 600;
    GCHeap& heap = initHeap(config);
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        // The sum gives the reads a use, and because the loop body runs at least once with a
        // non-empty heap, it ends above zero.
        uint64_t seen = 0;
        do {
            seen += heap.usedPages() + heap.totalHeapPages() + heap.externalBytes();
            seen += heap.status() == MemoryStatus::kAbort;
            heap.decommitAfterSweep();
            heap.decommit();
            reading = true;
        } while (!done.load());
        EXPECT_GT(seen, 0u);
    });
    // The allocations start once the reader reads, so the two overlap on any machine.
    while (!reading.load()) std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        // The size cycles through 1 to 7 pages, so runs keep being split and merged while the
        // other thread reads.
        void* pages = heap.allocPages(0, 1 + round % 7);
        void* mayFail = heap.allocPages(0, 40, GCHeap::kExpand | GCHeap::kCanFail);
        heap.freePages(0, pages);
        // A may-fail request returns null instead of ending the process, so it is freed only if it
        // succeeded.
        if (mayFail) heap.freePages(0, mayFail);
    }
    done = true;
    // The reader has to be gone before the consistency check, which then sees a heap that no other
    // thread is changing.
    reader.join();
    GCHeapInspector::checkConsistency(heap);
}

TEST_F(HeapTest, FreeingCoalescesNeighbouringRuns) {
    GCHeap& heap = initHeap();
    const uint64_t usedBefore = heap.usedPages();
    char* runs[3];
    for (char*& run : runs) run = static_cast<char*>(heap.allocPages(0, 5));
    ASSERT_EQ(runs[1], runs[0] + 5 * kPageSize) << "runs come from one committed stretch";
    ASSERT_EQ(runs[2], runs[1] + 5 * kPageSize);
    EXPECT_EQ(heap.usedPages(), usedBefore + 15);

    // The outer runs go first and the middle one last, so its release has to merge with a free run
    // on both sides in one step.
    heap.freePages(0, runs[0]);
    heap.freePages(0, runs[2]);
    GCHeapInspector::checkConsistency(heap);
    heap.freePages(0, runs[1]);
    GCHeapInspector::checkConsistency(heap);
    EXPECT_EQ(heap.usedPages(), usedBefore);

    // The three runs and the rest of the stretch are one free run again.
    PageRecord* run = heap.findRun(0, runs[1]);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isFree());
    // The free run may begin before the first of the three and end after the last, since it also
    // takes in whatever was already free around them.
    EXPECT_LE(run->baseAddr, runs[0]);
    EXPECT_GE(run->end(), runs[2] + 5 * kPageSize);
}

TEST_F(HeapTest, FindRunWalksBackToTheRunStart) {
    GCHeap& heap = initHeap();
    auto* run = static_cast<char*>(heap.allocPages(0, 4));
    // An address 17 bytes into the last of the four pages must still lead to the record at the
    // run's start.
    PageRecord* found = heap.findRun(0, run + 3 * kPageSize + 17);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->baseAddr, run);
    EXPECT_EQ(found->size, 4u);
    EXPECT_FALSE(found->isFree());
    // A stack address belongs to no region of the heap, so the lookup gives null instead of a
    // record.
    int local;
    EXPECT_EQ(heap.findRun(0, &local), nullptr);
    heap.freePages(0, run);
}

TEST_F(HeapTest, LargeAllocationGetsItsOwnRegionAndGivesItBack) {
    // A small heap, so that no free run can hold the allocation.
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    const uint64_t totalBefore = heap.totalHeapPages();
    const size_t regionsBefore = GCHeapInspector::regionCount(heap);
    auto* large = static_cast<char*>(heap.allocPages(0, 300));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(GCHeapInspector::isDirectLarge(heap, large));
    EXPECT_EQ(heap.directLargePages(), 300u);
    EXPECT_EQ(heap.totalHeapPages(), totalBefore + 300);
    EXPECT_EQ(heap.pageCountOf(0, large), 300u);
    EXPECT_EQ(GCHeapInspector::regionCount(heap), regionsBefore + 1);
    // Writing to the last page shows that the region is committed to its end, not just at its
    // start.
    large[299 * kPageSize] = 1;
    GCHeapInspector::checkConsistency(heap);

    heap.freePages(0, large);
    EXPECT_EQ(heap.directLargePages(), 0u);
    EXPECT_EQ(heap.totalHeapPages(), totalBefore);
    EXPECT_EQ(GCHeapInspector::regionCount(heap), regionsBefore);
    // Unlike an ordinary run, which stays committed on the free lists, a large region is unmapped
    // as soon as it is freed.
    EXPECT_FALSE(isMapped(large));
    // The maximum records the highest total reached, so it still includes the 300 pages after they
    // are gone.
    EXPECT_GE(heap.maxTotalHeapSize(), (totalBefore + 300) * kPageSize);
}

TEST_F(HeapTest, ExpansionAddsRunsAndKeepsTheTableConsistent) {
    GCHeap& heap = initHeap();
    std::vector<void*> runs;
    // Enough runs of under 256 pages to need several expansions and a larger table.
    for (int i = 0; i < 60; ++i) {
        void* run = heap.allocPages(0, 200);
        ASSERT_NE(run, nullptr);
        // Each run is filled with its own number. If two runs overlapped, a later fill would
        // overwrite the last byte checked for an earlier one.
        std::memset(run, i, 200 * kPageSize);
        runs.push_back(run);
    }
    GCHeapInspector::checkConsistency(heap);
    // 200 pages stay below the size that gets a region of its own, so all 12000 pages had to come
    // from expanding the ordinary heap.
    EXPECT_EQ(heap.directLargePages(), 0u);
    EXPECT_GE(heap.totalHeapPages(), 60u * 200);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(static_cast<unsigned char*>(runs[i])[200 * kPageSize - 1], i);
    for (void* run : runs) heap.freePages(0, run);
    GCHeapInspector::checkConsistency(heap);
}

TEST_F(HeapTest, VerboseHeapLogsExpansionsAndDumpsItsPages) {
    // The capture starts before the heap does, because the messages checked here are written while
    // the heap is being created.
    LogCapture log;
    GCHeapConfig config;
    config.initialPages = 64;
    config.verbose = true;
    GCHeap& heap = initHeap(config);
    const std::string& text = log.text();
    EXPECT_NE(text.find("reserved new region, "), std::string::npos);
    EXPECT_NE(text.find(" non-contiguous\n"), std::string::npos);
    EXPECT_NE(text.find("heap expanded by 96 pages\n"), std::string::npos);
    EXPECT_NE(text.find("Heap representation format: \n"), std::string::npos);
    // The table's pages and the region-record page are in use, the rest is free.
    EXPECT_NE(text.find("\n111" + std::string(93, '0') + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Total heap reservation: 16777216 bytes\n"), std::string::npos);
    // The 64 pages asked for became 96 committed ones, which matches the dump above: three pages
    // in use and 93 free.
    EXPECT_EQ(heap.totalHeapPages(), 96u);
}

TEST_F(HeapTest, DestroyReportsWhatFixedMallocStillHolds) {
    GCHeap& heap = initHeap();
    heap.fixedMalloc().alloc(100);
    heap.fixedMalloc().alloc(5000);
    // The blocks count with the sizes they occupy, not the sizes requested: 100 bytes take a
    // 104-byte item and 5000 bytes take two pages, 8296 bytes together.
    EXPECT_EQ(GCHeap::destroy(), 104u + 2 * kPageSize);
    EXPECT_EQ(GCHeap::instance(), nullptr);
}

// ---------------------------------------------------------------------------------
// Giving memory back

TEST(PageHeapDecommit, AmountFollowsFreeShareLimitsAndFloor) {
    struct Case {
        uint64_t total, used, initialPages, softLimit, hardLimit, expected;
        const char* why;
    };
    // A quarter of the heap may stay free. With 1000 pages and 600 used, 400 are free and 250 may
    // stay, so 150 go back; a floor of 900 cuts that to 100. Over a limit, the heap shrinks to one
    // page below it: 1000 - 900 + 1 = 101. If the used pages alone exceed the limit, giving back
    // free ones cannot help and the limit asks for nothing.
    const Case cases[] = {
        {1000, 800, 512, 0, UINT64_MAX, 0, "20% free, no limit exceeded"},
        {1000, 600, 512, 0, UINT64_MAX, 150, "40% free: the excess over 25%"},
        {1000, 600, 900, 0, UINT64_MAX, 100, "never below initialPages"},
        {1000, 200, 1000, 0, UINT64_MAX, 0, "already at the floor"},
        {1000, 740, 100, 0, UINT64_MAX, 32, "a small excess rounds up to 32 pages"},
        {1000, 990, 100, 0, UINT64_MAX, 0, "a small excess needs more than 32 free pages"},
        {1000, 800, 100, 0, 900, 101, "over the hard limit while used is not"},
        {1000, 800, 100, 950, UINT64_MAX, 51, "over the soft limit while used is not"},
        {1000, 960, 100, 950, UINT64_MAX, 0, "used itself is over the soft limit"},
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        config.initialPages = c.initialPages;
        config.softLimit = c.softLimit;
        config.hardLimit = c.hardLimit;
        EXPECT_EQ(GCHeap::pagesToDecommit(c.total, c.used, config), c.expected) << c.why;
    }
}

TEST(PageHeapDecommit, AfterASweepTheCyclesPeakCountsAsInUse) {
    struct Case {
        uint64_t total, used, peakUsed, softLimit, hardLimit, expected;
        const char* why;
    };
    // The cycle's peak takes the place of the used pages: a peak of 600 leaves 400 free, 250 may
    // stay and 150 go back. A peak below the present use is raised to it. An exceeded limit still
    // looks at the present use, so 800 used of 1000 with a limit of 900 gives 101 at once, however
    // high the peak was.
    const Case cases[] = {
        {1000, 200, 1000, 0, UINT64_MAX, 0, "the cycle filled the heap: nothing goes back"},
        {1000, 200, 800, 0, UINT64_MAX, 0, "the cycle's peak left 20% free"},
        {1000, 200, 600, 0, UINT64_MAX, 150, "the cycle's peak left 40% free: the excess over 25%"},
        {1000, 200, 200, 0, UINT64_MAX, 550, "no use since the last sweep: as an ordinary decommit"},
        {1000, 600, 100, 0, UINT64_MAX, 150, "a peak below the present use counts as the present use"},
        {1000, 800, 1000, 0, 900, 101, "over the hard limit: what the limit asks for, at once"},
        {1000, 800, 1000, 950, UINT64_MAX, 51, "over the soft limit: what the limit asks for, at once"},
        {1000, 200, 1000, 950, UINT64_MAX, 550, "over a limit with much free: the ordinary amount"},
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        config.initialPages = 100;
        config.softLimit = c.softLimit;
        config.hardLimit = c.hardLimit;
        EXPECT_EQ(GCHeap::pagesToDecommitAfterSweep(c.total, c.used, c.peakUsed, config), c.expected)
            << c.why;
    }
}

TEST_F(HeapTest, DecommitAfterSweepKeepsPagesUsedInRecentCyclesAndGivesBackTheRestLater) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    std::vector<void*> runs;
    // Ten runs of 100 pages are held at the same time, which is what lifts the peak to at least
    // 1000 pages before they are all freed.
    for (int i = 0; i < 10; ++i) runs.push_back(heap.allocPages(0, 100));
    for (void* run : runs) heap.freePages(0, run);
    const uint64_t total = heap.totalHeapPages();
    const uint64_t peak = heap.peakUsedPagesSinceSweep();
    EXPECT_GE(peak, 1000u);
    EXPECT_EQ(heap.recentPeakUsedPages(), peak);

    // Only what the cycle's peak left over a quarter free goes back, not the 1000 pages.
    const uint64_t first = GCHeap::pagesToDecommitAfterSweep(total, heap.usedPages(), peak, heap.config());
    // If the peak made no difference to the amount, the rest of the test could not tell the two
    // ways of decommitting apart.
    ASSERT_LT(first, GCHeap::pagesToDecommit(total, heap.usedPages(), heap.config()));
    heap.decommitAfterSweep();
    EXPECT_EQ(heap.decommittedPages(), first);
    // The sweep starts a new cycle, whose peak begins at what is in use now.
    EXPECT_EQ(heap.peakUsedPagesSinceSweep(), heap.usedPages());

    // Cycles that need none of the pages: while the busy cycle is among the recent ones
    // its peak still counts, and nothing more goes back.
    for (size_t sweep = 1; sweep < GCHeap::kSweepsKeepingPages; ++sweep) {
        EXPECT_EQ(heap.recentPeakUsedPages(), peak) << sweep;
        heap.decommitAfterSweep();
        EXPECT_EQ(heap.decommittedPages(), first) << sweep;
    }

    // Once it has left them, the next sweep gives back what decommit would.
    EXPECT_EQ(heap.recentPeakUsedPages(), heap.usedPages());
    // The total no longer includes the pages already given back, so they are taken off before the
    // ordinary amount is calculated.
    const uint64_t expected = GCHeap::pagesToDecommit(total - first, heap.usedPages(), heap.config());
    ASSERT_GT(expected, 0u);
    heap.decommitAfterSweep();
    GCHeapInspector::checkConsistency(heap);
    EXPECT_EQ(heap.decommittedPages(), first + expected);
    EXPECT_EQ(heap.totalHeapPages(), total - first - expected);
}

TEST_F(HeapTest, DecommitGivesFreePagesBackAndRecommitsOnDemand) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    std::vector<void*> runs;
    for (int i = 0; i < 10; ++i) runs.push_back(heap.allocPages(0, 100));
    for (void* run : runs) heap.freePages(0, run);
    const uint64_t total = heap.totalHeapPages();
    // Calculated before the call, since decommit itself lowers the total that the formula starts
    // from.
    const uint64_t expected = GCHeap::pagesToDecommit(total, heap.usedPages(), heap.config());
    ASSERT_GT(expected, 0u);

    heap.decommit();
    GCHeapInspector::checkConsistency(heap);
    EXPECT_EQ(heap.totalHeapPages(), total - expected);
    // Decommitted pages leave the total but stay known to the heap, so the two counters move by
    // the same amount in opposite directions.
    EXPECT_EQ(heap.decommittedPages(), expected);
    EXPECT_GE(heap.totalHeapPages(), config.initialPages);

    // Decommitted pages come back committed and zeroed.
    std::vector<char*> again;
    for (int i = 0; i < 10; ++i) {
        auto* run = static_cast<char*>(heap.allocPages(0, 100, GCHeap::kExpand | GCHeap::kZero));
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(pageAllZero(run, 100 * kPageSize));
        // The write shows that the pages are committed again and not merely reserved.
        run[0] = 1;
        again.push_back(run);
    }
    GCHeapInspector::checkConsistency(heap);
    // The sum is unchanged, so the ten runs were served from pages the heap already had and no
    // expansion took place.
    EXPECT_EQ(heap.totalHeapPages() + heap.decommittedPages(), total)
        << "decommitted pages are used before expanding";
    for (char* run : again) heap.freePages(0, run);
}

TEST_F(HeapTest, FailedDecommitTakesTheRunOutOfTheHeap) {
    FailingPlatformMemory platform;
    // Installed before the heap is created, so that the heap's system calls go through the failing
    // layer from the start.
    ScopedPlatformMemory installed(platform);
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    std::vector<void*> runs;
    for (int i = 0; i < 10; ++i) runs.push_back(heap.allocPages(0, 100));
    // A run that stays in use amid the freed ones. It divides the free pages and must keep its
    // record while the runs around it leave the heap.
    void* kept = runs[5];
    for (void* run : runs)
        if (run != kept) heap.freePages(0, run);
    const uint64_t total = heap.totalHeapPages();

    // The first decommit call and the 99 after it fail, enough to cover every free run the heap
    // tries to give back here.
    platform.failOn(MemoryCall::Decommit, 1, 100);
    heap.decommit();
    GCHeapInspector::checkConsistency(heap);
    EXPECT_LT(heap.totalHeapPages(), total) << "the runs left the heap's tables";
    // The failed runs leave the total without being counted as decommitted, so the heap does not
    // offer those pages again later.
    EXPECT_EQ(heap.decommittedPages(), 0u);
    EXPECT_EQ(heap.pageCountOf(0, kept), 100u);

    platform.clearFailures();
    for (int i = 0; i < 10; ++i) {
        void* run = heap.allocPages(0, 100);
        ASSERT_NE(run, nullptr);
        // Filling each new run shows that none of them uses memory whose state the failed calls
        // left unclear.
        std::memset(run, 1, 100 * kPageSize);
        heap.freePages(0, run);
    }
    GCHeapInspector::checkConsistency(heap);
    heap.freePages(0, kept);
}

TEST_F(HeapTest, WithoutVirtualMemoryWholeRegionsGoBack) {
    GCHeapConfig config;
    config.useVirtualMemory = false;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    std::vector<void*> runs;
    for (int i = 0; i < 8; ++i) {
        void* run = heap.allocPages(0, 150);
        ASSERT_NE(run, nullptr);
        std::memset(run, 0x5A, 150 * kPageSize);
        runs.push_back(run);
    }
    // Runs of 150 pages are served from ordinary regions, which is what the count of regions below
    // needs in order to mean anything.
    EXPECT_EQ(heap.directLargePages(), 0u);
    const size_t regions = GCHeapInspector::regionCount(heap);
    for (void* run : runs) heap.freePages(0, run);
    // Without virtual memory single pages cannot be given back, so a region has to be entirely
    // free first. That is why all the runs are released before this call.
    heap.decommit();
    GCHeapInspector::checkConsistency(heap);
    EXPECT_LT(GCHeapInspector::regionCount(heap), regions);
    // Giving back whole regions must still respect the floor, so a region is kept if the heap
    // would otherwise shrink below initialPages.
    EXPECT_GE(heap.totalHeapPages(), config.initialPages);
    void* run = heap.allocPages(0, 150);
    ASSERT_NE(run, nullptr);
    heap.freePages(0, run);
}

// ---------------------------------------------------------------------------------
// Expansion failures

struct ExpansionFailureCase {
    const char* name;
    bool virtualMemory;
    size_t pages;
    std::vector<std::tuple<MemoryCall, int, int>> failures;  // call, nth, times
    GCHeap::ExpansionFailure expected;

    // GoogleTest finds this by its name and prints the case's name instead of the bytes of the
    // struct.
    friend void PrintTo(const ExpansionFailureCase& c, std::ostream* os) { *os << c.name; }
};

class HeapExpansionFailureTest : public HeapTest,
                                 public ::testing::WithParamInterface<ExpansionFailureCase> {};

TEST_P(HeapExpansionFailureTest, ReportsItsCodeAndLeavesTheHeapUsable) {
    const ExpansionFailureCase& c = GetParam();
    FailingPlatformMemory platform;
    ScopedPlatformMemory installed(platform);
    GCHeapConfig config;
    config.useVirtualMemory = c.virtualMemory;
    GCHeap& heap = initHeap(config);
    // The limit is set after the start, from the size the heap really has. With 10 pages of room
    // the 32-page request must be refused before any system call is needed.
    if (c.expected == GCHeap::kHardLimitReached) heap.config().hardLimit = heap.totalHeapPages() + 10;
    const uint64_t total = heap.totalHeapPages();
    if (c.expected == GCHeap::kCommitRestOfRegionFailed || c.expected == GCHeap::kCommitAdjacentFailed) {
        // These paths need the address range after the heap's region to be free.
        char* top = GCHeapInspector::newestReserveTop(heap);
        // The qualified call goes to the base class directly, bypassing the injected failures. The
        // probe is released at once so that the heap itself can take the range.
        void* probe = platform.PlatformMemory::reserve(top, 4096 * kPageSize, true);
        if (!probe) GTEST_SKIP() << "the address range after the heap's region is taken";
        platform.PlatformMemory::release(probe, 4096 * kPageSize);
    }

    // The failures are armed only now, so the calls made while the heap was created are not among
    // those counted by nth.
    for (auto [call, nth, times] : c.failures) platform.failOn(call, nth, times);
    EXPECT_EQ(GCHeapInspector::expand(heap, c.pages), c.expected);
    // A failed expansion must leave the total as it was, even when an earlier step succeeded: in
    // the "adjacent" case the first commit goes through and the second fails.
    EXPECT_EQ(heap.totalHeapPages(), total);
    GCHeapInspector::checkConsistency(heap);

    platform.clearFailures();
    heap.config().hardLimit = UINT64_MAX;
    // The same request then succeeds on the same heap, which shows that the failure left nothing
    // behind that blocks a later expansion.
    EXPECT_EQ(GCHeapInspector::expand(heap, c.pages), GCHeap::kExpansionOK);
    GCHeapInspector::checkConsistency(heap);
}

// The page counts choose the path. 32 pages fit in the reserved region. 4000 exceed the roughly
// 3552 it has left, so the heap commits the rest and then an adjacent region, and failing the
// first or second commit tells the two codes apart. 8000 pages with both fixed reserves failing
// force a new region elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Codes, HeapExpansionFailureTest,
    ::testing::Values(
        // The initial region has 4096 pages reserved and about 544 committed.
        ExpansionFailureCase{"new region",
                             true,
                             8000,
                             {{MemoryCall::ReserveFixed, 1, 2}, {MemoryCall::Reserve, 1, 1}},
                             GCHeap::kReserveNewRegionFailed},
        ExpansionFailureCase{
            "aligned", false, 64, {{MemoryCall::AllocAligned, 1, 1}}, GCHeap::kAlignedAllocFailed},
        ExpansionFailureCase{
            "last region", true, 32, {{MemoryCall::Commit, 1, 1}}, GCHeap::kCommitInLastRegionFailed},
        ExpansionFailureCase{
            "rest of region", true, 4000, {{MemoryCall::Commit, 1, 1}}, GCHeap::kCommitRestOfRegionFailed},
        ExpansionFailureCase{
            "adjacent", true, 4000, {{MemoryCall::Commit, 2, 1}}, GCHeap::kCommitAdjacentFailed},
        ExpansionFailureCase{"commit new region",
                             true,
                             8000,
                             {{MemoryCall::ReserveFixed, 1, 2}, {MemoryCall::Commit, 1, 1}},
                             GCHeap::kCommitNewRegionFailed},
        ExpansionFailureCase{"hard limit", true, 32, {}, GCHeap::kHardLimitReached}),
    [](const ::testing::TestParamInfo<ExpansionFailureCase>& info) {
        // Spaces are not allowed in GoogleTest names, so they become underscores. The names must
        // also stay unique after that.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// Creating the heap has to end the process when even the first reserve fails, so it runs in a
// child process whose exit code and standard error are compared. The log is sent to standard error
// inside the tested statement because only the child's output is matched.
TEST(PageHeapInitDeathTest, FailedInitialHeapEndsWithTheExitCode) {
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // threads left by other tests cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            logToStandardError();
            FailingPlatformMemory platform;
            ScopedPlatformMemory installed(platform);
            platform.failOn(MemoryCall::Reserve, 1);
            GCHeapConfig config;
            config.oomExitCode = 128;
            GCHeap::init(config);
        },
        ::testing::ExitedWithCode(128), "error: failed to create initial heap: 1 0\nerror: out of memory\n");
}

}  // namespace
}  // namespace Zunder
