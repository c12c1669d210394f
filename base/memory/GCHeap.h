#pragma once
// The process-wide page heap. Every allocator of the memory manager draws its pages
// (kPageSize bytes) from it.
//
// The heap reserves address space in regions and keeps one PageRecord per page of its
// regions, in one table. A run of pages is described by the record of its first page;
// the records of its inner pages are zero. After the last run of each stretch of
// contiguous memory the table holds a terminator record (no base, size 0). A run is on
// a free list exactly when its record has free-list links; allocated runs have none.
// "committed" promises that the run is readable and writable; "dirty" that its contents
// may be non-zero (a clean run reads as zeros).
//
// Free runs sit on 30 lists by size: runs of 1 to 15 pages on the list of their size,
// larger runs on shared lists ordered by size. Two committed free runs are never
// adjacent: freeing coalesces them. Uncommitted free runs (decommitted pages) are only
// merged with each other. Direct large regions (one allocation of 256 pages or more)
// have no page records.
//
// All sizes are in pages unless bytes are named. One spin lock guards the block store,
// the counters, the memory status and both listener lists; listener calls run with it
// released. The counters and the status are written only under the lock but read by
// any thread without it (collectors of other threads read the page counts as they
// sweep), so they are `LockWritten`: such a reader sees a recent value, never a torn
// one.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/OOMListener.h"
#include "base/memory/PageSize.h"
#include "base/memory/SafeIterableList.h"
#include "base/vmpi/SpinLock.h"

namespace Zunder {

class GC;
class HeapEntryFrame;

// A value that only holders of a lock write and that any thread may read without it.
// The writes are serialized by the lock, so an update is a load and a store, not a
// locked read-modify-write.
template <typename T>
class LockWritten {
public:
    constexpr LockWritten(T value = T{}) : m_value(value) {}
    LockWritten(const LockWritten&) = delete;
    LockWritten& operator=(const LockWritten&) = delete;

    operator T() const { return m_value.load(std::memory_order_relaxed); }
    T get() const { return *this; }
    LockWritten& operator=(T value) {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    LockWritten& operator+=(T delta) { return *this = T(get() + delta); }
    LockWritten& operator-=(T delta) { return *this = T(get() - delta); }

private:
    std::atomic<T> m_value;
};

struct PageRecord {
    char* baseAddr;       // start of the run; null for inner pages and terminators
    size_t size;          // pages of the run; 0 for inner pages and terminators
    size_t sizePrevious;  // pages of the preceding run of the same stretch, 0 at its start
    PageRecord* prev;     // free-list links, both null while the run is allocated
    PageRecord* next;
    bool committed;
    bool dirty;

    bool isFree() const { return prev != nullptr; }
    bool isTerminator() const { return baseAddr == nullptr; }
    char* end() const { return baseAddr + size * kPageSize; }
};

struct HeapRegion {
    static constexpr uint32_t kDirectLarge = 0xFFFFFFFF;

    HeapRegion* prev;  // the next older region
    char* baseAddr;
    char* reserveTop;
    char* commitTop;
    uint32_t blockId;  // index of the region's first page record; kDirectLarge for none

    bool contains(const void* address) const {
        return address >= baseAddr && address < static_cast<const void*>(commitTop);
    }
};

// The block store. The heap holds exactly one, with index 0.
struct HeapPartition {
    static constexpr int kFreeListCount = 30;

    int32_t index = 0;
    HeapRegion* freeRegionRecords = nullptr;  // recycled records
    HeapRegion* nextRegionRecord = nullptr;   // next unused record of the current record page
    HeapRegion* lastRegion = nullptr;         // newest region
    PageRecord* records = nullptr;            // the table, kept in the heap's own pages
    size_t recordCount = 0;
    uint64_t regionRecordPages = 0;
    PageRecord freeLists[kFreeListCount];  // sentinels of circular lists
};

// Free-list index of a run of `pages` pages.
inline int freeListIndexFor(size_t pages) {
    if (pages <= 16) return int(pages) - 1;
    if (pages < 128) return int((pages - 16) >> 3) + 15;
    return HeapPartition::kFreeListCount - 1;
}

class GCHeap {
public:
    enum AllocFlags : int {
        kExpand = 1,
        kZero = 2,
        kProfile = 4,
        kCanFail = 8,
        kNoOOMHandling = 16,
    };

    // Expansion failure codes.
    enum ExpansionFailure : uint32_t {
        kExpansionOK = 0,
        kReserveNewRegionFailed = 1,
        kAlignedAllocFailed = 2,
        kCommitInLastRegionFailed = 3,
        kCommitRestOfRegionFailed = 4,
        kCommitAdjacentFailed = 5,
        kCommitNewRegionFailed = 6,
        kHardLimitReached = 7,
    };

    // Builds the heap in static storage and publishes it. Called once at start-up.
    static void init(const GCHeapConfig& config);
    // Tears the heap down; answers the bytes FixedMalloc still held.
    static uint64_t destroy();
    // The current heap, or null before init and after destroy.
    static GCHeap* instance();
    // Bytes reported as leaked by the last destroy.
    static uint64_t leakedBytes();

    // With `clean` given, it is told whether the run handed out reads as zeros.
    void* allocPages(int partition, size_t pages, int flags = kExpand, size_t alignment = 1,
                     bool* clean = nullptr);
    void freePages(int partition, void* address, bool profile = false, bool allowOOMHandling = true);
    // freePages for a run its caller has already cleared to zero throughout: it goes back
    // as freePages leaves it, without being cleared again.
    void freeZeroedPages(int partition, void* address);
    // Pages of the allocation that starts at `address`, or 0.
    size_t pageCountOf(int partition, const void* address);
    // The record of the run containing `address`, or null outside the block store.
    PageRecord* findRun(int partition, const void* address);

    void addGC(GC* gc);
    void removeGC(GC* gc);
    void addOOMListener(OOMListener* listener);
    void removeOOMListener(OOMListener* listener);

    void signalExternalAllocation(size_t bytes);
    void signalExternalDeallocation(size_t bytes);
    // The platform's low-memory warning; 0xFFFFFFFF asks every listener once.
    void signalMemoryWarning(size_t bytes);
    // A failed system allocation: the first attempt asks the listeners to free memory,
    // a later one takes the out-of-memory abort. Works without a heap.
    static void signalSystemAllocFailure(size_t bytes, int attempt);

    // The fatal paths; none returns.
    [[noreturn]] void abortOutOfMemory();
    [[noreturn]] static void abortOutOfMemoryStatic();
    [[noreturn]] static void signalObjectTooLarge();
    [[noreturn]] static void signalInconsistentHeapState(const char* reason);

    // True when there is no heap, or when the heap has aborted and the calling thread
    // has no entry frame (or a suspended one).
    static bool mustNotEnter();

    // The calling thread's entry frame and free quarantine slots.
    HeapEntryFrame* threadEntryFrame() const;
    void* threadFreeQuarantine() const;
    void setThreadFreeQuarantine(void* quarantine);

    const GCHeapConfig& config() const { return m_config; }
    GCHeapConfig& config() { return m_config; }
    FixedMalloc& fixedMalloc() { return m_fixedMalloc; }
    MemoryStatus status() const { return m_status; }

    // Sizes in pages.
    uint64_t totalHeapPages() const { return m_blocksLen - m_decommittedPages + m_directLargePages; }
    uint64_t usedPages() const { return m_allocatedPages; }
    uint64_t freePageCount() const {
        return m_blocksLen - m_decommittedPages - (m_allocatedPages - m_directLargePages);
    }
    uint64_t decommittedPages() const { return m_decommittedPages; }
    uint64_t directLargePages() const { return m_directLargePages; }
    uint64_t externalBytes() const { return m_externalBytes; }
    uint64_t maxTotalHeapSize() const { return m_maxTotalHeapSize; }

    // Gives free pages back to the system, above the configured floor.
    void decommit();
    // The decommit that follows a collector's sweep. The quarter-free rule counts as in
    // use the most pages that were in use over the last kSweepsKeepingPages intervals
    // between such decommits, so a heap that fills up again within every few cycles keeps
    // its pages instead of faulting them in anew (a cycle's peak swings with where the
    // program stood when the budget ran out); pages unused for that many intervals go
    // back at the next sweep. A heap over a limit gives back what the limit asks for at
    // once, as decommit does.
    static constexpr size_t kSweepsKeepingPages = 4;
    void decommitAfterSweep();
    // The pages that decommitAfterSweep gives back from a heap of `total` pages with
    // `used` in use now and at most `peakUsed` in use over the intervals it counts.
    static uint64_t pagesToDecommitAfterSweep(uint64_t total, uint64_t used, uint64_t peakUsed,
                                              const GCHeapConfig& config);
    // The most pages in use since the last sweep's decommit.
    uint64_t peakUsedPagesSinceSweep() const { return m_peakAllocatedPages; }
    // The most pages in use over the intervals the next sweep's decommit counts: this
    // one and the kSweepsKeepingPages - 1 before it.
    uint64_t recentPeakUsedPages() const;
    // How many pages a decommit gives back from a heap of `total` pages with `used` in use.
    static uint64_t pagesToDecommit(uint64_t total, uint64_t used, const GCHeapConfig& config);

private:
    friend class HeapEntryFrame;
    friend struct GCHeapInspector;

    explicit GCHeap(const GCHeapConfig& config);
    void tearDown();

    // Entry frames.
    void enter(HeapEntryFrame* frame);
    void leave(HeapEntryFrame* frame);

    // Block store; the heap lock is held.
    PageRecord* allocRun(size_t pages, bool& zero, size_t alignment);
    PageRecord* takeRun(PageRecord* run, size_t pages, size_t alignment);
    PageRecord* commitRun(PageRecord* candidate, size_t pages);
    void commitPiece(PageRecord* run);
    PageRecord* splitRun(PageRecord* run, size_t pages);
    void addToFreeList(PageRecord* run, bool makeDirty);
    void insertIntoFreeList(PageRecord* run);
    void insertDecommitted(PageRecord* run);
    static void unlink(PageRecord* run);
    void* searchOrExpand(size_t pages, int flags, bool& zero, size_t alignment);
    void* allocDirectLarge(size_t pages, size_t alignment);
    ExpansionFailure expandHeap(size_t pages);
    struct Expansion;
    void sizeExpansion(size_t askPages, Expansion& expansion) const;
    bool lastRunEndsAt(const char* top) const;
    ExpansionFailure obtainExpansionMemory(Expansion& expansion);
    ExpansionFailure growIntoAdjacentReservation(HeapRegion* newest, char* adjacent, size_t adjacentPages,
                                                 size_t missing, Expansion& expansion);
    ExpansionFailure reserveExpansionRegion(Expansion& expansion);
    void addExpansionRun(Expansion& expansion);
    HeapRegion* recordExpansionRegion(const Expansion& expansion);
    bool ensureRegionRecord(bool mayExpand);
    HeapRegion* newRegionRecord();
    void recycleRegionRecord(HeapRegion* region);
    HeapRegion* regionContaining(const void* address) const;
    HeapRegion* newestBlockStoreRegion() const;
    PageRecord* recordOf(const void* address) const;
    void relocateRecords(PageRecord* to);
    void removeRecords(size_t first, size_t count);
    void cutRunOutOfRegion(PageRecord* run);
    void removeRegionRun(PageRecord* run, HeapRegion* region, bool releaseMemory);
    void unlinkRegion(HeapRegion* region);
    void releaseRegion(HeapRegion* region);
    size_t decommitPages(size_t amount);
    void decommitAndCheck(uint64_t amount);
    void releasePages(void* address, bool allowOOMHandling, bool zeroed);
    void freeRunLocked(PageRecord* run, bool zeroed);
    void raiseMaxTotalHeapSize();
    void dumpHeap();

    // Memory status; the heap lock is held.
    uint64_t totalWithExternalPages() const { return totalHeapPages() + m_externalBytes / kPageSize; }
    void sendFreeMemorySignal(size_t pages);
    void checkLimits();
    void checkForReturnToNormal();
    void statusChange(MemoryStatus newStatus);
    [[noreturn]] static void fatalAbort();

    size_t m_pageSize;
    HeapPartition m_partition;
    LockWritten<uint64_t> m_blocksLen = 0;
    LockWritten<uint64_t> m_decommittedPages = 0;
    LockWritten<uint64_t> m_directLargePages = 0;
    LockWritten<uint64_t> m_allocatedPages = 0;
    uint64_t m_peakAllocatedPages = 0;  // since the last decommit after a sweep
    // The peaks of the intervals before that one, the newest at m_nextEarlierPeak - 1.
    uint64_t m_earlierPeaks[kSweepsKeepingPages - 1] = {};
    size_t m_nextEarlierPeak = 0;
    FixedMalloc m_fixedMalloc;
    LockWritten<uint64_t> m_externalBytes = 0;
    SpinLock m_lock;
    GCHeapConfig m_config;
    SafeIterableList<GC> m_gcs;
    SafeIterableList<OOMListener> m_listeners;
    pthread_key_t m_entryFrameKey{};
    bool m_entryFrameKeyCreated = false;
    pthread_key_t m_quarantineKey{};
    bool m_quarantineKeyCreated = false;
    // Threads whose quarantine slot holds one.
    std::atomic<uint32_t> m_attachedQuarantines{0};
    LockWritten<MemoryStatus> m_status = MemoryStatus::kNormal;
    MemoryStatus m_statusBeforeAbort = MemoryStatus::kNormal;
    uint32_t m_liveEntryFrames = 0;
    bool m_oomHandling = true;
    bool m_notificationInProgress = false;
    LockWritten<uint64_t> m_maxTotalHeapSize = 0;
    bool m_abortAnnounced = false;
};

}  // namespace Zunder
