#pragma once
// A page heap for one test, and a look inside it: the consistency check walks the
// page-record table and the free lists and fails the test at the first broken rule.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

struct GCHeapInspector {
    static GCHeap::ExpansionFailure expand(GCHeap& heap, size_t pages) {
        SpinLockGuard guard(heap.m_lock);
        return heap.expandHeap(pages);
    }

    static size_t regionCount(GCHeap& heap) {
        size_t count = 0;
        for (HeapRegion* region = heap.m_partition.lastRegion; region; region = region->prev) ++count;
        return count;
    }

    static char* newestReserveTop(GCHeap& heap) { return heap.newestBlockStoreRegion()->reserveTop; }

    // No collector, listener or entry frame still uses the heap.
    static bool isIdle(GCHeap& heap) {
        SpinLockGuard guard(heap.m_lock);
        return heap.m_gcs.count() == 0 && heap.m_listeners.count() == 0 && heap.m_liveEntryFrames == 0;
    }

    static bool isDirectLarge(GCHeap& heap, const void* address) {
        HeapRegion* region = heap.regionContaining(address);
        return region && region->blockId == HeapRegion::kDirectLarge;
    }

    // Walks every stretch of the table and every free list, checking the invariants
    // the heap promises, and the counters against what the table holds.
    static void checkConsistency(GCHeap& heap) {
        SpinLockGuard guard(heap.m_lock);
        const HeapPartition& partition = heap.m_partition;
        uint64_t pages = 0, uncommitted = 0, allocated = 0;
        std::set<const PageRecord*> freeRuns;
        for (size_t i = 0; i < partition.recordCount;) {
            const PageRecord& record = partition.records[i];
            if (record.isTerminator()) {
                ASSERT_EQ(record.size, 0u) << "terminator at " << i;
                ++i;
                continue;
            }
            ASSERT_GT(record.size, 0u) << "run at " << i;
            ASSERT_LE(i + record.size, partition.recordCount) << "run at " << i;
            for (size_t inner = 1; inner < record.size; ++inner) {
                const PageRecord& innerRecord = partition.records[i + inner];
                ASSERT_TRUE(innerRecord.baseAddr == nullptr && innerRecord.size == 0)
                    << "inner page " << i + inner;
            }
            const PageRecord& following = partition.records[i + record.size];
            ASSERT_EQ(following.sizePrevious, record.size) << "size of preceding run after " << i;
            if (!following.isTerminator()) {
                ASSERT_EQ(following.baseAddr, record.end()) << "stretch not contiguous after " << i;
                ASSERT_FALSE(record.isFree() && following.isFree() && record.committed && following.committed)
                    << "adjacent committed free runs at " << i;
            }
            pages += record.size;
            if (!record.committed) uncommitted += record.size;
            if (record.isFree())
                freeRuns.insert(&record);
            else
                allocated += record.size;
            if (!record.committed) {
                ASSERT_TRUE(record.isFree()) << "allocated run not committed at " << i;
            }
            i += record.size;
        }
        size_t listed = 0;
        for (int index = 0; index < HeapPartition::kFreeListCount; ++index) {
            const PageRecord* sentinel = &partition.freeLists[index];
            for (const PageRecord* run = sentinel->next; run != sentinel; run = run->next) {
                ASSERT_EQ(run->next->prev, run);
                ASSERT_TRUE(freeRuns.count(run)) << "listed run is not a free run of the table";
                if (run->committed) {
                    ASSERT_EQ(freeListIndexFor(run->size), index) << "run of " << run->size;
                }
                ++listed;
            }
        }
        ASSERT_EQ(listed, freeRuns.size()) << "free runs missing from the lists";
        ASSERT_EQ(pages, heap.m_blocksLen);
        ASSERT_EQ(uncommitted, heap.m_decommittedPages);
        uint64_t directLarge = 0;
        for (HeapRegion* region = partition.lastRegion; region; region = region->prev) {
            if (region->blockId == HeapRegion::kDirectLarge)
                directLarge += size_t(region->commitTop - region->baseAddr) / kPageSize;
        }
        ASSERT_EQ(directLarge, heap.m_directLargePages);
        // Direct large regions may hold slack pages past the allocation; all are in use.
        ASSERT_EQ(allocated + directLarge, heap.m_allocatedPages);
    }
};

// Collects what the heap writes to the platform log.
class LogCapture {
public:
    LogCapture() {
        text().clear();
        vmpiSetLogCallback([](const char* message) { text() += message; });
    }
    ~LogCapture() { vmpiSetLogCallback(nullptr); }
    static std::string& text() {
        static std::string captured;
        return captured;
    }
};

// Routes the platform log to standard error, where death tests look for messages.
inline void logToStandardError() {
    vmpiSetLogCallback([](const char* message) { std::fputs(message, stderr); });
}

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override {
        if (GCHeap::instance()) {
            GCHeapInspector::checkConsistency(*GCHeap::instance());
            GCHeap::destroy();
        }
    }

    // A binary run as one process (the stress runs) also holds tests that share the
    // process-wide heap and leave it standing; building over it would lose its lists and
    // regions, so it is ended first. It must be idle: anything still on it was leaked.
    GCHeap& initHeap(const GCHeapConfig& config) {
        if (GCHeap* left = GCHeap::instance()) {
            EXPECT_TRUE(GCHeapInspector::isIdle(*left)) << "an earlier test left users on the heap";
            GCHeap::destroy();
        }
        GCHeap::init(config);
        return *GCHeap::instance();
    }
    GCHeap& initHeap() { return initHeap(GCHeapConfig()); }
};

}  // namespace Zunder
