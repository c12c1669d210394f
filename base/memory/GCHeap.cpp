#include "base/memory/GCHeap.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

alignas(GCHeap) unsigned char s_heapStorage[sizeof(GCHeap)];
std::atomic<GCHeap*> s_heap{nullptr};
uint64_t s_leakedBytes = 0;

// Serialises the tear-down with the last leave of an aborted heap.
SpinLock s_initLock;

constexpr size_t kCommitGranularity = 32;    // pages
constexpr size_t kRegionReservation = 4096;  // pages (16 MiB)
constexpr size_t kDirectLargeThreshold = 256;

size_t roundUpToGranularity(size_t pages) {
    return (pages + kCommitGranularity - 1) / kCommitGranularity * kCommitGranularity;
}

size_t pagesForBytes(size_t bytes) {
    return (bytes + kPageSize - 1) / kPageSize;
}

size_t pagesBetween(const char* from, const char* to) {
    return size_t(to - from) / kPageSize;
}

// The pages from `base` to the next address aligned to `alignment` pages.
size_t pagesToAlignment(const char* base, size_t alignment) {
    if (alignment <= 1) return 0;
    const uintptr_t alignBytes = alignment * kPageSize;
    return size_t((alignBytes - reinterpret_cast<uintptr_t>(base) % alignBytes) % alignBytes) / kPageSize;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Life cycle

void GCHeap::init(const GCHeapConfig& config) {
    SpinLockGuard guard(s_initLock);
    auto* heap = new (s_heapStorage) GCHeap(config);
    s_heap.store(heap, std::memory_order_release);
}

GCHeap::GCHeap(const GCHeapConfig& config)
    : m_pageSize(vmpiPageSize()), m_fixedMalloc(this), m_config(config) {
    for (PageRecord& sentinel : m_partition.freeLists) {
        sentinel = PageRecord{nullptr, 0, 0, &sentinel, &sentinel, true, true};
    }
    m_entryFrameKeyCreated = vmpiTlsCreate(&m_entryFrameKey);
    m_quarantineKeyCreated = vmpiTlsCreate(&m_quarantineKey);
    if (!m_entryFrameKeyCreated || !m_quarantineKeyCreated) fatalAbort();
    vmpiTlsSet(m_entryFrameKey, nullptr);
    vmpiTlsSet(m_quarantineKey, nullptr);

    SpinLockGuard guard(m_lock);
    if (const ExpansionFailure failure = expandHeap(m_config.initialPages)) {
        gcLog("error: failed to create initial heap: %u %u\n", unsigned(failure), 0u);
        abortOutOfMemory();
    }
}

GCHeap* GCHeap::instance() {
    return s_heap.load(std::memory_order_acquire);
}

uint64_t GCHeap::leakedBytes() {
    return s_leakedBytes;
}

uint64_t GCHeap::destroy() {
    SpinLockGuard guard(s_initLock);
    GCHeap* heap = instance();
    if (!heap) return 0;
    heap->tearDown();
    return s_leakedBytes;
}

// Ends the heap: the collectors and listeners are dropped, FixedMalloc's leak is
// recorded, runs still allocated are reported when verbose, and every region goes back
// to the system; then the heap destroys itself in its static storage.
void GCHeap::tearDown() {
    m_gcs.destroy();
    m_listeners.destroy();

    size_t asked = 0, allocated = 0;
    m_fixedMalloc.getUsage(asked, allocated);
    if (allocated && m_config.verbose) gcLog("Leaked %d bytes in FixedMalloc slice %d\n", int(allocated), 0);
    s_leakedBytes = allocated;
    m_fixedMalloc.destroy();

    HeapPartition& partition = m_partition;
    const uint64_t bookkeepingPages =
        (partition.records ? recordOf(partition.records)->size : 0) + partition.regionRecordPages;
    if (m_status != MemoryStatus::kAbort && m_allocatedPages > bookkeepingPages && m_config.verbose) {
        for (size_t i = 0; i < partition.recordCount;) {
            PageRecord& record = partition.records[i];
            if (record.baseAddr && !record.isFree() &&
                record.baseAddr != reinterpret_cast<char*>(partition.records))
                gcLog("[%d] Block 0x%x not freed\n", int(partition.index),
                      unsigned(reinterpret_cast<uintptr_t>(record.baseAddr)));
            i += record.size ? record.size : 1;
        }
    }

    // Region records and the page-record table live in the regions' own pages, so the
    // ranges are copied out before any region is released.
    std::vector<HeapRegion> regions;
    for (HeapRegion* region = partition.lastRegion; region; region = region->prev) regions.push_back(*region);
    for (HeapRegion& region : regions) releaseRegion(&region);
    s_heap.store(nullptr, std::memory_order_release);
    m_lock.lock();
    m_lock.unlock();
    m_lock.clear();
    if (auto* frame = threadEntryFrame()) frame->m_heap = nullptr;
    if (m_entryFrameKeyCreated) vmpiTlsDelete(m_entryFrameKey);
    if (m_quarantineKeyCreated) vmpiTlsDelete(m_quarantineKey);
    this->~GCHeap();
}

void GCHeap::releaseRegion(HeapRegion* region) {
    if (m_config.useVirtualMemory)
        vmpiReleaseMemory(region->baseAddr, size_t(region->reserveTop - region->baseAddr));
    else
        vmpiFreeAligned(region->baseAddr);
}

// ---------------------------------------------------------------------------------
// Free lists

void GCHeap::unlink(PageRecord* run) {
    run->prev->next = run->next;
    run->next->prev = run->prev;
    run->prev = run->next = nullptr;
}

// Files a run on the list of its size; on the shared lists of large runs it goes
// before the first run at least as large, so each list stays ordered by size.
void GCHeap::insertIntoFreeList(PageRecord* run) {
    PageRecord* sentinel = &m_partition.freeLists[freeListIndexFor(run->size)];
    PageRecord* before = sentinel->next;
    if (run->size >= 16) {
        while (before != sentinel && before->size < run->size) before = before->next;
    }
    run->next = before;
    run->prev = before->prev;
    before->prev->next = run;
    before->prev = run;
}

// Frees a run, coalescing it with a free committed neighbour on either side, so two
// committed free runs are never adjacent.
void GCHeap::addToFreeList(PageRecord* run, bool makeDirty) {
    run->dirty = run->dirty || makeDirty;
    if (run->sizePrevious) {
        PageRecord* preceding = run - run->sizePrevious;
        if (preceding->isFree() && preceding->committed && run->committed) {
            unlink(preceding);
            preceding->size += run->size;
            preceding->dirty = preceding->dirty || run->dirty;
            *run = PageRecord{};
            run = preceding;
        }
    }
    PageRecord* following = run + run->size;
    if (!following->isTerminator() && following->isFree() && following->committed && run->committed) {
        unlink(following);
        run->size += following->size;
        run->dirty = run->dirty || following->dirty;
        *following = PageRecord{};
    }
    (run + run->size)->sizePrevious = run->size;
    insertIntoFreeList(run);
}

// Splits `pages` off the front of an unlinked run; answers the remainder, which keeps
// the run's state and is not on any list.
PageRecord* GCHeap::splitRun(PageRecord* run, size_t pages) {
    PageRecord* rest = run + pages;
    *rest = PageRecord{run->baseAddr + pages * kPageSize,
                       run->size - pages,
                       pages,
                       nullptr,
                       nullptr,
                       run->committed,
                       run->dirty};
    (rest + rest->size)->sizePrevious = rest->size;
    run->size = pages;
    return rest;
}

// Takes `pages` from a run that has room for them at the alignment: the pages skipped to
// align and the pages left over go back on the free lists.
PageRecord* GCHeap::takeRun(PageRecord* run, size_t pages, size_t alignment) {
    if (run->isFree()) unlink(run);
    if (const size_t skip = pagesToAlignment(run->baseAddr, alignment)) {
        PageRecord* aligned = splitRun(run, skip);
        addToFreeList(run, false);
        run = aligned;
    }
    if (run->size > pages) addToFreeList(splitRun(run, pages), false);
    return run;
}

// ---------------------------------------------------------------------------------
// Allocation

// The first committed free run large enough, searched from the list of `pages` up.
// Failing one, an uncommitted run that together with its free neighbours covers the
// request is committed and taken. `zero` is cleared when the run is known clean.
PageRecord* GCHeap::allocRun(size_t pages, bool& zero, size_t alignment) {
    const size_t need = pages + alignment - 1;
    PageRecord* candidate = nullptr;
    for (int index = freeListIndexFor(pages); index < HeapPartition::kFreeListCount; ++index) {
        PageRecord* sentinel = &m_partition.freeLists[index];
        for (PageRecord* run = sentinel->next; run != sentinel; run = run->next) {
            if (run->committed) {
                if (run->size < pages) continue;
                if (run->size < pages + pagesToAlignment(run->baseAddr, alignment)) continue;
                PageRecord* taken = takeRun(run, pages, alignment);
                if (!taken->dirty) zero = false;
                return taken;
            }
            if (candidate || !m_config.useVirtualMemory) continue;
            // An uncommitted run, completed with its free neighbours.
            PageRecord* start = run;
            size_t total = run->size;
            while (total < need && start->sizePrevious && (start - start->sizePrevious)->isFree()) {
                start -= start->sizePrevious;
                total += start->size;
            }
            for (PageRecord* end = run; total < need;) {
                PageRecord* following = end + end->size;
                if (following->isTerminator() || !following->isFree()) break;
                total += following->size;
                end = following;
            }
            if (total >= need) candidate = start;
        }
    }
    if (!candidate) return nullptr;
    PageRecord* committed = commitRun(candidate, need);
    PageRecord* taken = takeRun(committed, pages, alignment);
    if (!taken->dirty) zero = false;
    return taken;
}

// Commits one uncommitted free run; it reads as new pages do.
void GCHeap::commitPiece(PageRecord* run) {
    vmpiCommitMemory(run->baseAddr, run->size * kPageSize);
    m_decommittedPages -= run->size;
    run->committed = true;
    run->dirty = kPlatformNewPagesAreDirty;
    if (m_config.verbose) gcLog("recommitted %d pages\n", int(run->size));
}

// Makes a committed run of at least `pages` from an uncommitted candidate and the free
// runs that follow it. Answers the run, unlinked.
PageRecord* GCHeap::commitRun(PageRecord* candidate, size_t pages) {
    unlink(candidate);
    auto splitUncommittedExcess = [&](PageRecord* run, size_t needed) {
        if (run->size > needed && run->size > kCommitGranularity) addToFreeList(splitRun(run, needed), false);
    };
    if (candidate->size >= pages) {
        if (!candidate->committed) {
            splitUncommittedExcess(candidate, pages);
            commitPiece(candidate);
        }
        return candidate;
    }

    const bool commitOnce = m_config.commitAcrossBlocks;
    size_t uncommittedPages = 0;
    bool dirty = candidate->committed && candidate->dirty;
    if (!candidate->committed) {
        if (commitOnce)
            uncommittedPages += candidate->size;
        else
            commitPiece(candidate);
    }
    while (candidate->size < pages) {
        PageRecord* piece = candidate + candidate->size;
        unlink(piece);
        if (!piece->committed) {
            splitUncommittedExcess(piece, pages - candidate->size);
            if (commitOnce)
                uncommittedPages += piece->size;
            else
                commitPiece(piece);
        }
        dirty = dirty || (piece->committed && piece->dirty);
        candidate->size += piece->size;
        *piece = PageRecord{};
        (candidate + candidate->size)->sizePrevious = candidate->size;
    }
    if (commitOnce) {
        vmpiCommitMemory(candidate->baseAddr, candidate->size * kPageSize);
        m_decommittedPages -= uncommittedPages;
        if (m_config.verbose) gcLog("recommitted %d pages\n", int(uncommittedPages));
    }
    candidate->committed = true;
    candidate->dirty = dirty;
    return candidate;
}

// One search, expanding the heap when allowed and the limits leave room.
void* GCHeap::searchOrExpand(size_t pages, int flags, bool& zero, size_t alignment) {
    if (PageRecord* run = allocRun(pages, zero, alignment)) return run->baseAddr;
    if (!(flags & kExpand)) return nullptr;

    auto overLimit = [&](uint64_t limit) { return totalWithExternalPages() + pages > limit; };
    if (overLimit(m_config.hardLimit) || (m_config.softLimit && overLimit(m_config.softLimit))) {
        sendFreeMemorySignal(pages);
        if (overLimit(m_config.hardLimit)) return nullptr;
    }
    if (pages >= kDirectLargeThreshold && m_config.useVirtualMemory) {
        zero = false;  // fresh pages read as zeros
        return allocDirectLarge(pages, alignment);
    }
    if (expandHeap(pages) != kExpansionOK) return nullptr;
    PageRecord* run = allocRun(pages, zero, alignment);
    return run ? run->baseAddr : nullptr;
}

// Allocates a run of pages: a search (expanding when allowed), and after a failure a
// request to the listeners and a second search; a failure that may not fail is the
// out-of-memory abort. A may-fail allocation also fails when it leaves the heap over a
// limit or in soft-limit status.
void* GCHeap::allocPages(int /*partition*/, size_t pages, int flags, size_t alignment, bool* clean) {
    bool dirty = true;  // cleared by the search when the run is known clean
    void* result = nullptr;
    bool fitsLimits = true;
    {
        SpinLockGuard guard(m_lock);
        const bool savedOOMHandling = m_oomHandling;
        if (flags & kNoOOMHandling) m_oomHandling = false;

        result = searchOrExpand(pages, flags, dirty, alignment);
        if (!result) {
            sendFreeMemorySignal(pages);
            result = searchOrExpand(pages, flags, dirty, alignment);
        }
        if (!result) {
            if (!(flags & kCanFail)) abortOutOfMemory();
            m_oomHandling = savedOOMHandling;
            return nullptr;
        }
        m_allocatedPages += pages;
        m_peakAllocatedPages = std::max(m_peakAllocatedPages, m_allocatedPages.get());
        if (m_oomHandling) checkLimits();
        m_oomHandling = savedOOMHandling;

        const uint64_t total = totalWithExternalPages();
        fitsLimits = m_status != MemoryStatus::kSoftLimit &&
                     (!m_config.softLimit || total <= m_config.softLimit) && total <= m_config.hardLimit;
    }
    const bool clear = dirty && (flags & kZero);
    if (clear) std::memset(result, 0, pages * kPageSize);
    if (clean) *clean = clear || !dirty;

    // A may-fail allocation fails while the heap is in soft-limit status or over a limit.
    if ((flags & kCanFail) && !fitsLimits) {
        // The flag is read again under the lock: other threads may have set it meanwhile.
        freePages(0, result, flags & kProfile);
        return nullptr;
    }
    return result;
}

// A large allocation gets a region of its own, without page records. An unaligned
// reservation is made again with room to align inside it.
void* GCHeap::allocDirectLarge(size_t pages, size_t alignment) {
    if (!ensureRegionRecord(true)) return nullptr;
    const size_t bytes = pages * kPageSize;
    const uintptr_t alignBytes = alignment * kPageSize;
    size_t reserved = bytes;
    char* base = static_cast<char*>(vmpiReserveMemory(nullptr, reserved));
    if (!base) return nullptr;
    char* aligned = base;
    if (reinterpret_cast<uintptr_t>(base) % alignBytes) {
        vmpiReleaseMemory(base, reserved);
        reserved = bytes + (alignment - 1) * kPageSize;
        base = static_cast<char*>(vmpiReserveMemory(nullptr, reserved));
        if (!base) return nullptr;
        aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + alignBytes - 1) / alignBytes *
                                          alignBytes);
    }
    if (!vmpiCommitMemory(aligned, bytes)) {
        vmpiReleaseMemory(base, reserved);
        return nullptr;
    }
    HeapRegion* region = newRegionRecord();
    *region =
        HeapRegion{m_partition.lastRegion, base, base + reserved, aligned + bytes, HeapRegion::kDirectLarge};
    m_partition.lastRegion = region;
    m_directLargePages += pages;
    raiseMaxTotalHeapSize();
    return aligned;
}

// ---------------------------------------------------------------------------------
// Freeing and lookup

void GCHeap::freePages(int /*partition*/, void* address, bool /*profile*/, bool allowOOMHandling) {
    releasePages(address, allowOOMHandling, false);
}

void GCHeap::freeZeroedPages(int /*partition*/, void* address) {
    releasePages(address, true, true);
}

// A direct large region goes straight back to the system; a run of the block store is
// cleared, unless `zeroed` says its caller did, and returns to the free lists.
void GCHeap::releasePages(void* address, bool allowOOMHandling, bool zeroed) {
    SpinLockGuard guard(m_lock);
    const bool savedOOMHandling = m_oomHandling;
    m_oomHandling = m_oomHandling && allowOOMHandling;

    HeapRegion* region = regionContaining(address);
    if (region && region->blockId == HeapRegion::kDirectLarge) {
        // The pages go back to the system, so there is nothing to clear.
        const size_t pages = pagesBetween(static_cast<char*>(address), region->commitTop);
        m_allocatedPages -= pages;
        m_directLargePages -= pages;
        unlinkRegion(region);
        vmpiReleaseMemory(region->baseAddr, size_t(region->reserveTop - region->baseAddr));
        recycleRegionRecord(region);
    } else {
        PageRecord* run = recordOf(address);
        assert(run && run->baseAddr == address && !run->isFree() &&
               "freePages needs the start of an allocated run");
        if (run) freeRunLocked(run, zeroed);
    }
    m_oomHandling = savedOOMHandling;
}

// The run is zeroed as it goes back, so it is clean: an allocation that asks for zero
// pages need not clear it again (a neighbour it merges with may still make it dirty).
void GCHeap::freeRunLocked(PageRecord* run, bool zeroed) {
    if (!zeroed) std::memset(run->baseAddr, 0, run->size * kPageSize);
    m_allocatedPages -= run->size;
    run->dirty = false;
    addToFreeList(run, false);
}

size_t GCHeap::pageCountOf(int /*partition*/, const void* address) {
    SpinLockGuard guard(m_lock);
    HeapRegion* region = regionContaining(address);
    if (!region) return 0;
    if (region->blockId == HeapRegion::kDirectLarge)
        return pagesBetween(static_cast<const char*>(address), region->commitTop);
    PageRecord* record = recordOf(address);
    return record && record->baseAddr == address ? record->size : 0;
}

// Inner pages have zero records, so the run's record is the nearest one below with a
// base.
PageRecord* GCHeap::findRun(int /*partition*/, const void* address) {
    HeapRegion* region = regionContaining(address);
    if (!region || region->blockId == HeapRegion::kDirectLarge) return nullptr;
    PageRecord* record =
        &m_partition
             .records[region->blockId + pagesBetween(region->baseAddr, static_cast<const char*>(address))];
    while (!record->baseAddr) --record;
    return record;
}

HeapRegion* GCHeap::regionContaining(const void* address) const {
    for (HeapRegion* region = m_partition.lastRegion; region; region = region->prev) {
        if (region->contains(address)) return region;
    }
    return nullptr;
}

PageRecord* GCHeap::recordOf(const void* address) const {
    HeapRegion* region = regionContaining(address);
    if (!region || region->blockId == HeapRegion::kDirectLarge) return nullptr;
    return &m_partition
                .records[region->blockId + pagesBetween(region->baseAddr, static_cast<const char*>(address))];
}

HeapRegion* GCHeap::newestBlockStoreRegion() const {
    for (HeapRegion* region = m_partition.lastRegion; region; region = region->prev) {
        if (region->blockId != HeapRegion::kDirectLarge) return region;
    }
    return nullptr;
}

void GCHeap::raiseMaxTotalHeapSize() {
    m_maxTotalHeapSize = std::max<uint64_t>(m_maxTotalHeapSize, totalHeapPages() * kPageSize);
}

// ---------------------------------------------------------------------------------
// Region records

// Makes sure a region record can be had: a recycled one, one left on the record page,
// or a new record page from the free lists or, with `mayExpand`, from an expansion.
bool GCHeap::ensureRegionRecord(bool mayExpand) {
    HeapPartition& partition = m_partition;
    if (partition.freeRegionRecords || partition.nextRegionRecord) return true;
    bool zero = false;
    PageRecord* page = allocRun(1, zero, 1);
    if (!page) {
        // A fresh expansion takes a record page from its new memory.
        if (!mayExpand || expandHeap(1) != kExpansionOK) return false;
        return partition.freeRegionRecords || partition.nextRegionRecord;
    }
    m_allocatedPages += 1;
    partition.regionRecordPages += 1;
    partition.nextRegionRecord = reinterpret_cast<HeapRegion*>(page->baseAddr);
    return true;
}

// Takes a region record that ensureRegionRecord made available.
HeapRegion* GCHeap::newRegionRecord() {
    HeapPartition& partition = m_partition;
    if (HeapRegion* recycled = partition.freeRegionRecords) {
        partition.freeRegionRecords = recycled->prev;
        return recycled;
    }
    HeapRegion* record = partition.nextRegionRecord;
    char* following = reinterpret_cast<char*>(record + 1);
    const uintptr_t pageEnd = (reinterpret_cast<uintptr_t>(record) | (kPageSize - 1)) + 1;
    partition.nextRegionRecord =
        reinterpret_cast<uintptr_t>(following) + sizeof(HeapRegion) <= pageEnd ? record + 1 : nullptr;
    return record;
}

void GCHeap::recycleRegionRecord(HeapRegion* region) {
    region->prev = m_partition.freeRegionRecords;
    m_partition.freeRegionRecords = region;
}

void GCHeap::unlinkRegion(HeapRegion* region) {
    HeapRegion** link = &m_partition.lastRegion;
    while (*link != region) link = &(*link)->prev;
    *link = region->prev;
}

// ---------------------------------------------------------------------------------
// Expansion

// Copies the record table to `to` and moves every free-list link into it, the lists'
// sentinels included.
void GCHeap::relocateRecords(PageRecord* to) {
    HeapPartition& partition = m_partition;
    PageRecord* from = partition.records;
    const size_t count = partition.recordCount;
    if (count) std::memcpy(to, from, count * sizeof(PageRecord));
    auto moved = [&](PageRecord* link) {
        return link >= from && link < from + count ? to + (link - from) : link;
    };
    for (size_t i = 0; i < count; ++i) {
        if (to[i].prev) {
            to[i].prev = moved(to[i].prev);
            to[i].next = moved(to[i].next);
        }
    }
    for (PageRecord& sentinel : partition.freeLists) {
        sentinel.prev = moved(sentinel.prev);
        sentinel.next = moved(sentinel.next);
    }
    partition.records = to;
}

// One expansion of the block store while it is under way: its size, the memory it got
// and where that memory's records go.
struct GCHeap::Expansion {
    size_t pages = 0;               // the new run, the table and the record page included
    size_t tablePages = 0;          // a new record table, 0 while the old one has room
    bool needRecordPage = false;    // no region record is left for a new region
    char* memory = nullptr;         // the first new page
    bool contiguous = false;        // the new pages follow the last run of the table
    char* newRegionBase = nullptr;  // set when the expansion reserved a new region
    char* newRegionReserveTop = nullptr;
    size_t firstRecord = 0;  // the record of the new run
};

// Adds at least `askPages` free pages to the block store, in steps of the commit
// granularity: from the newest region's reserve, from a reservation adjacent to it, or
// from a new region. The record table grows into the front of the new memory when it
// lacks room, and a page of region records is carved beside it when none is left.
GCHeap::ExpansionFailure GCHeap::expandHeap(size_t askPages) {
    Expansion expansion;
    expansion.needRecordPage = !m_partition.freeRegionRecords && !m_partition.nextRegionRecord;
    sizeExpansion(askPages, expansion);
    if (totalWithExternalPages() + expansion.pages > m_config.hardLimit) return kHardLimitReached;
    if (const ExpansionFailure failure = obtainExpansionMemory(expansion)) return failure;
    addExpansionRun(expansion);
    HeapRegion* newRegion = expansion.newRegionBase ? recordExpansionRegion(expansion) : nullptr;
    raiseMaxTotalHeapSize();
    if (m_config.verbose) {
        if (newRegion)
            gcLog("reserved new region, %p - %p %s\n", newRegion->baseAddr, newRegion->reserveTop,
                  expansion.contiguous ? "contiguous" : "non-contiguous");
        gcLog("heap expanded by %d pages\n", int(expansion.pages));
        dumpHeap();
    }
    return kExpansionOK;
}

// The table needs a record per new page, a terminator and room for the record page;
// a table that must grow takes its pages from the expansion, which grows in turn.
void GCHeap::sizeExpansion(size_t askPages, Expansion& expansion) const {
    const HeapPartition& partition = m_partition;
    const size_t extra = expansion.needRecordPage ? 1 : 0;
    const size_t currentTablePages = partition.records ? recordOf(partition.records)->size : 0;
    size_t pages = roundUpToGranularity(askPages + extra);
    size_t tablePages = 0;
    for (;;) {
        const size_t recordsNeeded = partition.recordCount + pages + 1 + extra;
        const size_t needed = pagesForBytes(recordsNeeded * sizeof(PageRecord));
        if (needed <= currentTablePages) break;
        // A table that moves takes twice the room its records need, so that a heap
        // growing by commit steps moves it a few times, not after every few steps.
        tablePages = partition.records ? 2 * needed : needed;
        const size_t enlarged = roundUpToGranularity(askPages + extra + tablePages);
        if (enlarged <= pages) break;
        pages = enlarged;
    }
    expansion.pages = pages;
    expansion.tablePages = tablePages;
}

// True when the last run of the table ends at `top`, so that memory from `top` on
// continues it.
bool GCHeap::lastRunEndsAt(const char* top) const {
    const HeapPartition& partition = m_partition;
    if (!partition.recordCount) return false;
    const PageRecord* terminator = &partition.records[partition.recordCount - 1];
    return terminator->sizePrevious && (terminator - terminator->sizePrevious)->end() == top;
}

// Gets the expansion's pages from the system, committed, and notes where they lie.
GCHeap::ExpansionFailure GCHeap::obtainExpansionMemory(Expansion& expansion) {
    const size_t bytes = expansion.pages * kPageSize;
    if (!m_config.useVirtualMemory) {
        expansion.memory = static_cast<char*>(vmpiAllocAligned(bytes));
        if (!expansion.memory) return kAlignedAllocFailed;
        expansion.newRegionBase = expansion.memory;
        expansion.newRegionReserveTop = expansion.memory + bytes;
        return kExpansionOK;
    }
    HeapRegion* newest = newestBlockStoreRegion();
    if (newest && pagesBetween(newest->commitTop, newest->reserveTop) >= expansion.pages) {
        if (!vmpiCommitMemory(newest->commitTop, bytes)) return kCommitInLastRegionFailed;
        expansion.memory = newest->commitTop;
        expansion.contiguous = lastRunEndsAt(newest->commitTop);
        newest->commitTop += bytes;
        return kExpansionOK;
    }
    if (newest) {
        const size_t missing = expansion.pages - pagesBetween(newest->commitTop, newest->reserveTop);
        size_t adjacentPages = missing < kRegionReservation ? kRegionReservation : missing;
        char* adjacent = static_cast<char*>(vmpiReserveMemory(newest->reserveTop, adjacentPages * kPageSize));
        if (!adjacent && adjacentPages != missing) {
            adjacentPages = missing;
            adjacent = static_cast<char*>(vmpiReserveMemory(newest->reserveTop, adjacentPages * kPageSize));
        }
        if (adjacent) return growIntoAdjacentReservation(newest, adjacent, adjacentPages, missing, expansion);
    }
    return reserveExpansionRegion(expansion);
}

// Commits the rest of the newest region and the `missing` pages of the reservation
// that follows it; the expansion's run spans both, and the reservation becomes a new
// region. On failure the reservation is released and the rest decommitted again.
GCHeap::ExpansionFailure GCHeap::growIntoAdjacentReservation(HeapRegion* newest, char* adjacent,
                                                             size_t adjacentPages, size_t missing,
                                                             Expansion& expansion) {
    char* restOfOld = newest->commitTop;
    const size_t restBytes = size_t(newest->reserveTop - restOfOld);
    if (restBytes && !vmpiCommitMemory(restOfOld, restBytes)) {
        vmpiReleaseMemory(adjacent, adjacentPages * kPageSize);
        return kCommitRestOfRegionFailed;
    }
    if (!vmpiCommitMemory(adjacent, missing * kPageSize)) {
        if (restBytes) vmpiDecommitMemory(restOfOld, restBytes);
        vmpiReleaseMemory(adjacent, adjacentPages * kPageSize);
        return kCommitAdjacentFailed;
    }
    expansion.memory = restOfOld;
    expansion.contiguous = lastRunEndsAt(restOfOld);
    newest->commitTop = newest->reserveTop;
    expansion.newRegionBase = adjacent;
    expansion.newRegionReserveTop = adjacent + adjacentPages * kPageSize;
    return kExpansionOK;
}

// Reserves a region of its own for the expansion, at least a region reservation large,
// and commits the expansion's pages at its start.
GCHeap::ExpansionFailure GCHeap::reserveExpansionRegion(Expansion& expansion) {
    const size_t reservePages = std::max(expansion.pages, kRegionReservation);
    char* memory = static_cast<char*>(vmpiReserveMemory(nullptr, reservePages * kPageSize));
    if (!memory) return kReserveNewRegionFailed;
    if (!vmpiCommitMemory(memory, expansion.pages * kPageSize)) {
        vmpiReleaseMemory(memory, reservePages * kPageSize);
        return kCommitNewRegionFailed;
    }
    expansion.memory = memory;
    expansion.newRegionBase = memory;
    expansion.newRegionReserveTop = memory + reservePages * kPageSize;
    return kExpansionOK;
}

// Writes the new run's records (where the old terminator stood when the memory
// continues the last run), moves the table into the new memory when it must grow, and
// carves the table and the region-record page from the run's front. The rest of the
// run and the old table's pages go on the free lists.
void GCHeap::addExpansionRun(Expansion& expansion) {
    HeapPartition& partition = m_partition;
    const size_t pages = expansion.pages;
    const size_t first = expansion.contiguous ? partition.recordCount - 1 : partition.recordCount;
    const size_t previousSize =
        expansion.contiguous ? partition.records[partition.recordCount - 1].sizePrevious : 0;
    PageRecord* oldTable = nullptr;
    if (expansion.tablePages) {
        oldTable = partition.records;
        relocateRecords(reinterpret_cast<PageRecord*>(expansion.memory));
    }
    PageRecord* records = partition.records;
    std::memset(static_cast<void*>(records + first), 0, (pages + 1) * sizeof(PageRecord));
    const bool newPagesDirty = m_config.useVirtualMemory ? kPlatformNewPagesAreDirty : true;
    PageRecord* run = &records[first];
    *run = PageRecord{expansion.memory, pages, previousSize, nullptr, nullptr, true, newPagesDirty};
    records[first + pages].sizePrevious = pages;
    partition.recordCount = first + pages + 1;
    m_blocksLen += pages;
    expansion.firstRecord = first;

    auto carve = [&](size_t carvedPages) {
        PageRecord* rest = splitRun(run, carvedPages);
        m_allocatedPages += carvedPages;
        PageRecord* carved = run;
        run = rest;
        return carved;
    };
    if (expansion.tablePages) carve(expansion.tablePages);
    if (expansion.needRecordPage) {
        PageRecord* page = carve(1);
        partition.regionRecordPages += 1;
        partition.nextRegionRecord = reinterpret_cast<HeapRegion*>(page->baseAddr);
    }
    addToFreeList(run, false);

    if (oldTable) {
        PageRecord* oldRun = recordOf(oldTable);
        m_allocatedPages -= oldRun->size;
        addToFreeList(oldRun, true);
    }
}

// Links the region the expansion reserved. An adjacent reservation starts inside the
// new run, after the old region's rest.
HeapRegion* GCHeap::recordExpansionRegion(const Expansion& expansion) {
    HeapPartition& partition = m_partition;
    HeapRegion* region = newRegionRecord();
    *region =
        HeapRegion{partition.lastRegion, expansion.newRegionBase, expansion.newRegionReserveTop,
                   expansion.memory + expansion.pages * kPageSize,
                   uint32_t(expansion.firstRecord + pagesBetween(expansion.memory, expansion.newRegionBase))};
    partition.lastRegion = region;
    return region;
}

// ---------------------------------------------------------------------------------
// Giving memory back

// With more than a quarter of the heap free, the excess over a quarter; otherwise only
// what brings the heap under a limit it exceeds. At least a commit step when there is
// that much free, and never below the initial size.
uint64_t GCHeap::pagesToDecommit(uint64_t total, uint64_t used, const GCHeapConfig& config) {
    const uint64_t free = total - used;
    uint64_t amount = 0;
    if (free * 100 <= total * 25) {
        // Little is free: give back only what a limit asks for.
        if (total > config.hardLimit && used <= config.hardLimit)
            amount = total + 1 - config.hardLimit;
        else if (config.softLimit && total > config.softLimit && used <= config.softLimit)
            amount = total + 1 - config.softLimit;
    } else {
        amount = (free * 100 - total * 25) / 100;  // the excess over a quarter free
    }
    if (amount && amount < kCommitGranularity && free > kCommitGranularity) amount = kCommitGranularity;
    if (total - std::min(total, amount) < config.initialPages)
        amount = total > config.initialPages ? total - config.initialPages : 0;
    return amount;
}

// Gives free pages back as pagesToDecommit says, and then checks whether the memory
// status may return to normal.
void GCHeap::decommit() {
    if (!m_config.returnMemory) return;
    SpinLockGuard guard(m_lock);
    if (!m_oomHandling) return;
    decommitAndCheck(pagesToDecommit(totalHeapPages(), m_allocatedPages, m_config));
}

// Under the lock: gives `amount` pages back (none for 0), then checks whether the
// memory status may return to normal.
void GCHeap::decommitAndCheck(uint64_t amount) {
    if (amount) {
        decommitPages(size_t(amount));
        if (m_config.verbose) dumpHeap();
    }
    checkForReturnToNormal();
}

uint64_t GCHeap::pagesToDecommitAfterSweep(uint64_t total, uint64_t used, uint64_t peakUsed,
                                           const GCHeapConfig& config) {
    const uint64_t amount = pagesToDecommit(total, std::clamp(peakUsed, used, total), config);
    const bool overALimit = total > config.hardLimit || (config.softLimit && total > config.softLimit);
    return overALimit ? std::max(amount, pagesToDecommit(total, used, config)) : amount;
}

uint64_t GCHeap::recentPeakUsedPages() const {
    uint64_t peak = m_peakAllocatedPages;
    for (uint64_t earlier : m_earlierPeaks) peak = std::max(peak, earlier);
    return peak;
}

// Decommits against the recent peak, then starts a new interval: this one's peak joins
// the earlier ones in place of the oldest.
void GCHeap::decommitAfterSweep() {
    if (!m_config.returnMemory) return;
    SpinLockGuard guard(m_lock);
    if (!m_oomHandling) return;
    const uint64_t amount =
        pagesToDecommitAfterSweep(totalHeapPages(), m_allocatedPages, recentPeakUsedPages(), m_config);
    m_earlierPeaks[m_nextEarlierPeak] = m_peakAllocatedPages;
    m_nextEarlierPeak = (m_nextEarlierPeak + 1) % (kSweepsKeepingPages - 1);
    m_peakAllocatedPages = m_allocatedPages;
    decommitAndCheck(amount);
}

// Decommits committed free runs from the largest lists down until `amount` pages are
// gone. Without virtual memory only runs that fill their region go back, with the
// region. A run that cannot be decommitted is taken out of the heap, in a region of
// its own. Answers the pages given back.
size_t GCHeap::decommitPages(size_t amount) {
    HeapPartition& partition = m_partition;
    size_t remaining = amount;
    auto lastCommitted = [](PageRecord* sentinel, PageRecord* from) {
        while (from != sentinel && !from->committed) from = from->prev;
        return from;
    };
    for (int index = HeapPartition::kFreeListCount - 1; index >= 0 && remaining; --index) {
        PageRecord* sentinel = &partition.freeLists[index];
        // Every step changes the list, so each one starts again from its tail.
        for (PageRecord* run = lastCommitted(sentinel, sentinel->prev); run != sentinel && remaining;) {
            if (!ensureRegionRecord(false)) return amount - remaining;
            run = lastCommitted(sentinel, sentinel->prev);
            if (run == sentinel) break;

            if (!m_config.useVirtualMemory) {
                // Without virtual memory only a run that fills its region goes back.
                HeapRegion* region = nullptr;
                for (; run != sentinel; run = lastCommitted(sentinel, run->prev)) {
                    region = regionContaining(run->baseAddr);
                    if (run->baseAddr == region->baseAddr && run->end() == region->commitTop) break;
                }
                if (run == sentinel) break;
                unlink(run);
                remaining -= std::min(remaining, run->size);
                removeRegionRun(run, region, true);
                run = lastCommitted(sentinel, sentinel->prev);
                continue;
            }

            unlink(run);
            if (run->size > remaining) addToFreeList(splitRun(run, remaining), false);
            remaining -= std::min(remaining, run->size);
            if (!vmpiDecommitMemory(run->baseAddr, run->size * kPageSize)) {
                if (m_config.verbose) gcLog("Removing block %p %d\n", run->baseAddr, int(run->size));
                cutRunOutOfRegion(run);
            } else {
                if (m_config.verbose)
                    gcLog("decommitted %d page block from %p\n", int(run->size), run->baseAddr);
                m_decommittedPages += run->size;
                run->committed = false;
                run->dirty = false;
                insertDecommitted(run);
            }
            run = lastCommitted(sentinel, sentinel->prev);
        }
    }
    return amount - remaining;
}

// Coalesces an unlinked, freshly decommitted run with uncommitted free neighbours and
// files it on the last list, before the first uncommitted member at least as large.
void GCHeap::insertDecommitted(PageRecord* run) {
    if (run->sizePrevious) {
        PageRecord* preceding = run - run->sizePrevious;
        if (preceding->isFree() && !preceding->committed) {
            unlink(preceding);
            preceding->size += run->size;
            *run = PageRecord{};
            run = preceding;
        }
    }
    PageRecord* following = run + run->size;
    if (!following->isTerminator() && following->isFree() && !following->committed) {
        unlink(following);
        run->size += following->size;
        *following = PageRecord{};
    }
    (run + run->size)->sizePrevious = run->size;

    PageRecord* sentinel = &m_partition.freeLists[HeapPartition::kFreeListCount - 1];
    PageRecord* before = sentinel->next;
    while (before != sentinel && (before->committed || before->size < run->size)) before = before->next;
    run->next = before;
    run->prev = before->prev;
    before->prev->next = run;
    before->prev = run;
}

// Deletes `count` records starting at `first`, moving the later records down and
// fixing every link and region index that pointed past them.
void GCHeap::removeRecords(size_t first, size_t count) {
    HeapPartition& partition = m_partition;
    PageRecord* records = partition.records;
    PageRecord* movedFrom = records + first + count;
    PageRecord* end = records + partition.recordCount;
    auto moved = [&](PageRecord* link) { return link >= movedFrom && link < end ? link - count : link; };
    std::memmove(static_cast<void*>(records + first), movedFrom,
                 size_t(end - movedFrom) * sizeof(PageRecord));
    partition.recordCount -= count;
    for (size_t i = 0; i < partition.recordCount; ++i) {
        if (records[i].prev) {
            records[i].prev = moved(records[i].prev);
            records[i].next = moved(records[i].next);
        }
    }
    for (PageRecord& sentinel : partition.freeLists) {
        sentinel.prev = moved(sentinel.prev);
        sentinel.next = moved(sentinel.next);
    }
    for (HeapRegion* region = partition.lastRegion; region; region = region->prev) {
        if (region->blockId != HeapRegion::kDirectLarge && region->blockId > first)
            region->blockId -= uint32_t(count);
    }
}

// Removes an unlinked run that fills `region` exactly, together with the region.
void GCHeap::removeRegionRun(PageRecord* run, HeapRegion* region, bool releaseMemory) {
    HeapPartition& partition = m_partition;
    const size_t first = size_t(run - partition.records);
    const size_t pages = run->size;
    const bool followsRun = run->sizePrevious != 0;
    const bool precedesRun = !partition.records[first + pages].isTerminator();
    const size_t previousSize = run->sizePrevious;
    if (run->committed)
        m_blocksLen -= pages;
    else {
        m_blocksLen -= pages;
        m_decommittedPages -= pages;
    }

    if (followsRun && precedesRun) {
        // The stretch is cut in two: a terminator ends the first half.
        removeRecords(first + 1, pages - 1);
        partition.records[first] = PageRecord{};
        partition.records[first].sizePrevious = previousSize;
        partition.records[first + 1].sizePrevious = 0;
    } else if (followsRun) {
        removeRecords(first, pages);
        partition.records[first].sizePrevious = previousSize;
    } else if (precedesRun) {
        removeRecords(first, pages);
        partition.records[first].sizePrevious = 0;
    } else {
        removeRecords(first, pages + 1);
    }

    unlinkRegion(region);
    if (releaseMemory) releaseRegion(region);
    if (m_config.verbose) {
        gcLog("unreserved region 0x%p - 0x%p (commitTop: %p)\n", region->baseAddr, region->reserveTop,
              region->commitTop);
        dumpHeap();
    }
    recycleRegionRecord(region);
}

// Takes an unlinked run out of the heap without releasing its address range, splitting
// its region so that the run fills one region of its own.
void GCHeap::cutRunOutOfRegion(PageRecord* run) {
    HeapRegion* region = regionContaining(run->baseAddr);
    auto splitRegionAt = [&](HeapRegion* older, char* at) {
        HeapRegion* newer = newRegionRecord();
        *newer = HeapRegion{older, at, older->reserveTop, older->commitTop,
                            older->blockId + uint32_t(pagesBetween(older->baseAddr, at))};
        older->reserveTop = older->commitTop = at;
        HeapRegion** link = &m_partition.lastRegion;
        while (*link != older) link = &(*link)->prev;
        *link = newer;
        return newer;
    };
    if (run->baseAddr != region->baseAddr) region = splitRegionAt(region, run->baseAddr);
    if (run->end() != region->commitTop) {
        if (!ensureRegionRecord(false)) {
            // No record for the second split: keep the run, committed and free.
            addToFreeList(run, true);
            return;
        }
        splitRegionAt(region, run->end());
    }
    removeRegionRun(run, region, false);
}

// ---------------------------------------------------------------------------------
// Entry frames and thread slots

HeapEntryFrame* GCHeap::threadEntryFrame() const {
    return static_cast<HeapEntryFrame*>(vmpiTlsGet(m_entryFrameKey));
}

// While no thread has a quarantine attached, the answer needs no slot lookup: a thread
// counts its own attachment before it can ask.
void* GCHeap::threadFreeQuarantine() const {
    if (m_attachedQuarantines.load(std::memory_order_relaxed) == 0) return nullptr;
    return vmpiTlsGet(m_quarantineKey);
}

void GCHeap::setThreadFreeQuarantine(void* quarantine) {
    const bool wasAttached = vmpiTlsGet(m_quarantineKey) != nullptr;
    vmpiTlsSet(m_quarantineKey, quarantine);
    if (!wasAttached && quarantine)
        m_attachedQuarantines.fetch_add(1, std::memory_order_relaxed);
    else if (wasAttached && !quarantine)
        m_attachedQuarantines.fetch_sub(1, std::memory_order_relaxed);
}

void GCHeap::enter(HeapEntryFrame* frame) {
    SpinLockGuard guard(s_initLock);
    frame->m_heap = this;
    ++m_liveEntryFrames;
    vmpiTlsSet(m_entryFrameKey, frame);
}

// The first frame to leave after an abort announces it to the listeners; the last one
// to leave tears the aborted heap down.
void GCHeap::leave(HeapEntryFrame* frame) {
    {
        SpinLockGuard guard(m_lock);
        if (m_status == MemoryStatus::kAbort && !m_abortAnnounced) {
            m_abortAnnounced = true;
            statusChange(MemoryStatus::kAbort);
        }
    }
    SpinLockGuard guard(s_initLock);
    vmpiTlsSet(m_entryFrameKey, frame->m_previous);
    if (--m_liveEntryFrames == 0 && m_status == MemoryStatus::kAbort && m_abortAnnounced) tearDown();
}

// After an abort only a thread still inside a live entry frame may use the heap.
bool GCHeap::mustNotEnter() {
    GCHeap* heap = instance();
    if (!heap) return true;
    if (heap->m_status != MemoryStatus::kAbort) return false;
    HeapEntryFrame* frame = heap->threadEntryFrame();
    return !frame || frame->suspended();
}

// ---------------------------------------------------------------------------------
// Heap dump

void GCHeap::dumpHeap() {
    gcLog("Heap representation format: \n");
    gcLog("region base address - commitTop/reserveTop\n");
    gcLog("[0 == free, 1 == committed, - = uncommitted]*\n");
    gcLog("PARTITION %d\n", 0);

    HeapRegion* sorted[256];
    size_t count = 0;
    for (HeapRegion* region = m_partition.lastRegion; region && count < 256; region = region->prev)
        sorted[count++] = region;
    std::sort(sorted, sorted + count, [](HeapRegion* a, HeapRegion* b) { return a->baseAddr < b->baseAddr; });

    uint64_t reserved = 0;
    for (size_t r = 0; r < count; ++r) {
        HeapRegion* region = sorted[r];
        const uint64_t size = uint64_t(region->reserveTop - region->baseAddr);
        reserved += size;
        gcLog("0x%p -  0x%p/0x%p [%llu]\n", region->baseAddr, region->commitTop, region->reserveTop,
              static_cast<unsigned long long>(size));
        char line[1024];
        size_t used = 0;
        auto put = [&](char c) {
            line[used++] = c;
            if (used == sizeof line - 1) {
                line[used] = '\0';
                gcLog("%s", line);
                used = 0;
            }
        };
        const size_t pages = pagesBetween(region->baseAddr, region->commitTop);
        if (region->blockId == HeapRegion::kDirectLarge) {
            for (size_t i = 0; i < pages; ++i) put('1');
        } else {
            for (size_t i = 0; i < pages;) {
                const PageRecord* record = findRun(0, region->baseAddr + i * kPageSize);
                const size_t inRun =
                    std::min(pages - i, pagesBetween(region->baseAddr + i * kPageSize, record->end()));
                const char c = !record->committed ? '-' : record->isFree() ? '0' : '1';
                for (size_t k = 0; k < inRun; ++k) put(c);
                i += inRun ? inRun : 1;
            }
        }
        line[used] = '\0';
        gcLog("%s\n", line);
    }
    gcLog("%llu bytes reserved\n", static_cast<unsigned long long>(reserved));
    gcLog("Total heap reservation: %llu bytes\n", static_cast<unsigned long long>(reserved));
}

}  // namespace Zunder
