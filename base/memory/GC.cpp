#include "base/memory/GC.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/RCObject.h"
#include "base/memory/SystemAlloc.h"
#include "base/memory/VMPIMemory.h"
#include "base/telemetry/TelemetrySpan.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

// Allocator kinds in the order of the round-robin budget index.
enum AllocatorKind {
    kPointerKind,
    kFinalizedPointerKind,
    kRCKind,
    kLeafKind,
    kFinalizedLeafKind,
    kKindCount
};

}  // namespace

GCConfig::GCConfig() {
    if (const char* stress = vmpiGetenv("ZUNDER_GC_STRESS")) {
        mode = kGreedy;
        poisonFreedMemory = true;
        reapAtEveryAllocation = std::strcmp(stress, "reap") == 0;
    }
    if (vmpiGetenv("ZUNDER_GC_VERIFY")) verifyMarking = true;
}

GC::GC(GCHeap* heap, const GCConfig& config)
    : m_greedy(config.mode == GCConfig::kGreedy),
      m_reapAtEveryAllocation(config.reapAtEveryAllocation),
      m_disabled(config.mode == GCConfig::kDisabled),
      m_incremental(config.mode == GCConfig::kIncremental || config.mode == GCConfig::kGreedy),
      m_referenceCounting(config.mode != GCConfig::kDisabled && config.referenceCounting),
      m_fixedMarkSlices(config.fixedMarkSlices),
      m_poisonFreedMemory(config.poisonFreedMemory),
      m_verifyMarking(config.verifyMarking),
      m_heap(heap),
      m_policy(heap->config(), config.collectionThreshold, m_incremental, m_greedy,
               [this] { return getBytesInUse(); }),
      m_creationTime(vmpiPerformanceCounter()),
      m_weakRefs(16) {
    if (m_fixedMarkSlices) m_policy.setFixedSliceMilliseconds(GCConfig::kFixedSliceMilliseconds);
    m_markStack.init();
    m_barrierStack.init();
    m_zct.init(this);

    for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; ++sizeClass) {
        const uint32_t size = GCAlloc::kSizeClasses[sizeClass];
        GCAlloc** slot = &m_allocators[sizeClass * kKindCount];
        slot[kPointerKind] = new GCAlloc(this, size, true, false, false, sizeClass);
        slot[kFinalizedPointerKind] = new GCAlloc(this, size, true, false, true, sizeClass);
        slot[kRCKind] = new GCAlloc(this, size, true, true, true, sizeClass);
        slot[kLeafKind] = new GCAlloc(this, size, false, false, false, sizeClass);
        slot[kFinalizedLeafKind] = new GCAlloc(this, size, false, false, true, sizeClass);
        // Indexed by the allocation flags 2, 4 and 8 (shifted down by one).
        m_allocatorsByKind[0][sizeClass] = slot[kLeafKind];
        m_allocatorsByKind[1][sizeClass] = slot[kPointerKind];
        m_allocatorsByKind[2][sizeClass] = slot[kFinalizedLeafKind];
        m_allocatorsByKind[3][sizeClass] = slot[kFinalizedPointerKind];
        for (int withRC = 4; withRC < 8; ++withRC) m_allocatorsByKind[withRC][sizeClass] = slot[kRCKind];
    }
    m_largeAlloc = new GCLargeAlloc(this);
    pushScratchSegment(1000);

    {
        HeapEntryFrame frame;
        GCEnterScope scope(this);
        m_emptyWeakRef = static_cast<GCWeakRef*>(alloc(sizeof(GCWeakRef), kGCZero));
        m_emptyWeakRef->m_referent = nullptr;
    }
    m_markStack.setDeadItem(reinterpret_cast<uintptr_t>(m_emptyWeakRef));
    m_barrierStack.setDeadItem(reinterpret_cast<uintptr_t>(m_emptyWeakRef));
    m_heap->addGC(this);
    m_heap->addOOMListener(this);
}

void GC::setGreedy(bool greedy) {
    assert(m_incremental && "only an incremental collector works at every allocation");
    m_greedy = greedy;
    m_policy.setGreedy(greedy);
}

GC::~GC() {
    popScratchTo(nullptr);
    m_heap->removeOOMListener(this);
    m_heap->removeGC(this);
    m_destroying = true;
    {
        HeapEntryFrame frame;
        GCEnterScope scope(this);
        if (sweepUnderWay()) sweepSlice(true);
        // Every object is unreachable now: finalizers run and every page goes back.
        for (GCRoot* root = m_roots; root; root = root->m_next) root->m_pendingItem = nullptr;
        freeRootCopies();
        retireRootSnapshots();
        m_markStack.clear();
        m_barrierStack.clear();
        clearAllMarks();
        sweep();
        finishLazySweep();
    }
    for (GCAlloc*& allocator : m_allocators) {
        delete allocator;
        allocator = nullptr;
    }
    delete m_largeAlloc;
    m_largeAlloc = nullptr;
    while (void* page = m_bitsPages) {
        m_bitsPages = *static_cast<void**>(page);
        m_heap->freePages(0, page);
    }
    m_pageMap.destroy(m_heap);
    while (m_roots) m_roots->destroy();
    systemFree(m_freedPages);
    while (m_callbacks) m_callbacks->destroy();
    m_zct.destroy();
    m_barrierStack.destroy();
    m_markStack.destroy();
    setMemorySampler(nullptr);
}

// ---------------------------------------------------------------------------------
// Allocation

void* GC::allocLarge(size_t size, uint32_t flags) {
    if (size >= 0xFFFFFFF9) GCHeap::signalObjectTooLarge();
    return m_largeAlloc->alloc((size + 7) & ~size_t(7), flags);
}

void* GC::allocExtra(size_t size, size_t extra, uint32_t flags, int partition) {
    size_t total;
    if (__builtin_add_overflow(size, extra, &total) || total > 0xFFFFFFFF) GCHeap::signalObjectTooLarge();
    return alloc(total, flags, partition);
}

void GC::free(void* object) {
    if (object) headerOfPage(object)->allocator->free(object);
}

// Resolves an address through the page map: a small block's item is found by the
// block's division, a large object from the first page of its block. Without
// `allowInterior` only the object's own address answers.
void* GC::findObjectStart(const void* address, bool allowInterior) {
    if (!m_pageMap.inRange(address)) return nullptr;
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    switch (m_pageMap.kindOf(address)) {
        case PageKind::kNone:
            return nullptr;
        case PageKind::kSmallBlock: {
            void* item = static_cast<const GCBlock*>(headerOfPage(address))->itemContaining(address);
            if (!item) return nullptr;
            if (!allowInterior && value != reinterpret_cast<uintptr_t>(item)) return nullptr;
            return item;
        }
        case PageKind::kLargeFirst: {
            auto* block = static_cast<GCLargeBlock*>(headerOfPage(address));
            if (address < block->object()) return nullptr;
            if (!allowInterior && address != block->object()) return nullptr;
            return block->object();
        }
        case PageKind::kLargeContinuation: {
            if (!allowInterior) return nullptr;
            return static_cast<GCLargeBlock*>(m_pageMap.firstPageOfLarge(address))->object();
        }
    }
    return nullptr;
}

void GC::getUsage(size_t& asked, size_t& allocated) const {
    asked = 0;
    allocated = size_t(getBytesInUse());
}

uint64_t GC::getBytesInUse() const {
    uint64_t bytes = m_largeAlloc ? m_largeAlloc->totalBytes() : 0;
    for (const GCAlloc* allocator : m_allocators)
        if (allocator) bytes += allocator->bytesAllocated();
    return bytes;
}

// Takes pages for an allocator from the page heap and enters them in the page map: a
// large block's first page and its continuation pages are told apart, so an interior
// address finds its block.
void* GC::allocBlock(size_t pages, PageKind kind, bool zero, bool canFail) {
    int flags = GCHeap::kExpand;
    if (zero) flags |= GCHeap::kZero;
    if (canFail) flags |= GCHeap::kCanFail;
    void* block = m_heap->allocPages(0, pages, flags);
    if (!block) return nullptr;
    m_pageMap.setPages(m_heap, block, 1, kind);
    if (kind == PageKind::kLargeFirst && pages > 1)
        m_pageMap.setPages(m_heap, static_cast<char*>(block) + kPageSize, pages - 1,
                           PageKind::kLargeContinuation);
    m_policy.signalBlockAllocation(pages);
    return block;
}

void GC::freeBlock(void* block, size_t pages) {
    m_pageMap.clearPages(block, pages);
    m_policy.signalBlockDeallocation(pages);
    m_heap->freePages(0, block);
}

// Mark-bits arrays for blocks whose bits do not fit in their page.
uint8_t* GC::allocBits(int sizeClass) {
    if (uint8_t* bits = m_bitsFreeLists[sizeClass]) {
        m_bitsFreeLists[sizeClass] = *reinterpret_cast<uint8_t**>(bits);
        *reinterpret_cast<uint8_t**>(bits) = nullptr;
        return bits;
    }
    const size_t size =
        std::max<size_t>(8, kPageSize >> (31 - __builtin_clz(GCAlloc::kSizeClasses[sizeClass])));
    if (!m_bitsPage || m_bitsPage + size > m_bitsPageEnd) {
        // Whatever is left of the page goes to the first leaf class whose arrays fit it.
        const size_t rest = m_bitsPage ? size_t(m_bitsPageEnd - m_bitsPage) : 0;
        if (rest >= 8) {
            for (int c = 0; c < GCAlloc::kSizeClassCount; ++c) {
                GCAlloc* leaf = m_allocators[c * kKindCount + kLeafKind];
                const size_t arraySize =
                    std::max<size_t>(8, kPageSize >> (31 - __builtin_clz(GCAlloc::kSizeClasses[c])));
                if (!leaf->m_bitsInBlock && arraySize <= rest) {
                    *reinterpret_cast<uint8_t**>(m_bitsPage) = m_bitsFreeLists[c];
                    m_bitsFreeLists[c] = reinterpret_cast<uint8_t*>(m_bitsPage);
                    break;
                }
            }
        }
        void* page = m_heap->allocPages(0, 1, GCHeap::kExpand | GCHeap::kZero | GCHeap::kCanFail);
        if (!page) return nullptr;
        // The page's first word links the carved pages; arrays start after it.
        *static_cast<void**>(page) = m_bitsPages;
        m_bitsPages = page;
        m_bitsPage = static_cast<char*>(page) + 8;
        m_bitsPageEnd = static_cast<char*>(page) + kPageSize;
    }
    uint8_t* bits = reinterpret_cast<uint8_t*>(m_bitsPage);
    m_bitsPage += size;
    return bits;
}

void GC::freeBits(uint8_t* bits, int sizeClass) {
    std::memset(bits, 0, 8);
    *reinterpret_cast<uint8_t**>(bits) = m_bitsFreeLists[sizeClass];
    m_bitsFreeLists[sizeClass] = bits;
}

// Quick lists may together hold only so many free bytes; a new charge that does not fit
// flushes quick lists round the allocators until it does.
void GC::chargeQuickListBudget(size_t bytes) {
    // Flushing gives back what quick lists hold beyond one block's worth; after a full
    // round nothing more can come back.
    for (uint32_t flushed = 0; m_quickListBudget <= bytes && flushed < kAllocatorCount; ++flushed) {
        if (GCAlloc* allocator = m_allocators[m_quickListIndex]) allocator->flushQuickList();
        m_quickListIndex = (m_quickListIndex + 1) % kAllocatorCount;
    }
    m_quickListBudget -= uint32_t(std::min<size_t>(bytes, m_quickListBudget));
}

void GC::addEmptyBlock(GCBlock* block) {
    block->nextFree = m_emptyBlocks;
    m_emptyBlocks = block;
}

void GC::addDeadLargeBlock(GCLargeBlock* block) {
    block->next = m_deadLargeBlocks;
    m_deadLargeBlocks = block;
}

// An object freed while the marker may still hold it: its first word becomes zero too,
// so the marker finds nothing to trace in it.
void GC::clearObject(void* object) {
    uint8_t& state = stateOf(object);
    std::memset(object, 0, sizeOf(object));
    state &= uint8_t(~kGCFinalizable);
    if (state & kGCHasWeakRef) clearWeakRef(object);
}

// ---------------------------------------------------------------------------------
// Weak references

// One weak reference per object, kept in the weak-reference table. While sweeping, an
// object that is not black is dead already and gets the empty reference.
GCWeakRef* GC::getWeakRef(const void* object) {
    if (const void* existing = m_weakRefs.get(object))
        return static_cast<GCWeakRef*>(const_cast<void*>(existing));
    if (sweepUnderWay() && diedInThisSweep(object)) return m_emptyWeakRef;
    auto* weakRef = static_cast<GCWeakRef*>(alloc(sizeof(GCWeakRef), kGCZero));
    weakRef->m_referent = const_cast<void*>(object);
    m_weakRefs.put(object, weakRef);
    stateOf(object) |= kGCHasWeakRef;
    GCBlockHeader* header = headerOfPage(object);
    if (!isLargeBlock(header)) static_cast<GCBlock*>(header)->flags |= GCBlock::kHasWeakRefs;
    return weakRef;
}

void GC::clearWeakRef(const void* object, bool allowShrink) {
    auto* weakRef = static_cast<GCWeakRef*>(const_cast<void*>(m_weakRefs.remove(object, allowShrink)));
    if (weakRef) weakRef->m_referent = nullptr;
    stateOf(object) &= uint8_t(~kGCHasWeakRef);
}

// Before finalizing: the reference of every object that is not black is cleared, and
// the references of the survivors are blackened so that they survive with them. The
// table shrinks when it has become sparse.
void GC::processWeakRefs() {
    assert(isSweeping() && "weak references to the dead are cleared only while sweeping");
    m_weakRefs.forEachLive([&](const void* key, const void* value) {
        auto* weakRef = static_cast<GCWeakRef*>(const_cast<void*>(value));
        if (weakRef->m_referent && !isBlack(stateOf(key))) {
            clearWeakRef(key, false);
        } else {
            stateOf(weakRef) = withColour(stateOf(weakRef), kGCMark);
        }
    });
    if (m_weakRefs.count() * 5 < m_weakRefs.capacity()) m_weakRefs.resize(true);
}

// ---------------------------------------------------------------------------------
// External memory and the heap's requests

namespace {

// The budget moved by `bytes` (down when charging, up when giving back), held to the
// range of its type: a budget near either end cannot overflow it.
int32_t movedBudget(int32_t budget, size_t bytes, bool charging) {
    const int64_t delta = int64_t(std::min<size_t>(bytes, INT32_MAX));
    return int32_t(std::clamp<int64_t>(int64_t(budget) + (charging ? -delta : delta), INT32_MIN, INT32_MAX));
}

}  // namespace

// Memory held outside the heap counts against the allocation budget, so a program that
// allocates mostly outside still drives collection.
void GC::noteExternalAllocation(size_t bytes, int kind) {
    if (kind == 0 || kind == 1) m_externalMemory[kind] += bytes;
    m_policy.signalDependentAllocation(bytes);
    m_policy.remainingMinorBudget = movedBudget(m_policy.remainingMinorBudget, bytes, true);
    if (m_policy.remainingMinorBudget < 0) collectionWork();
}

void GC::noteExternalDeallocation(size_t bytes, int kind) {
    if (kind == 0 || kind == 1) m_externalMemory[kind] -= std::min<uint64_t>(bytes, m_externalMemory[kind]);
    m_policy.signalDependentDeallocation(bytes);
    m_policy.remainingMinorBudget = movedBudget(m_policy.remainingMinorBudget, bytes, false);
}

// The heap asks for memory back: the owning thread collects at once; another thread
// collects only when it can enter the collector without waiting, and then without a
// stack scan, since the owner's stack is not its own.
void GC::memoryStatusChange(MemoryStatus /*oldStatus*/, MemoryStatus newStatus) {
    if (newStatus != MemoryStatus::kFreeMemoryRequest) return;
    if (ownedByCurrentThread()) {
        collect(true, true);
        return;
    }
    HeapEntryFrame frame;
    GCEnterScope scope(this, GCEnterScope::kTryOnly);
    if (scope.isActive()) collect(false, true);
}

bool GC::ownedByCurrentThread() const {
    return m_owningThread == SpinLock::currentThreadToken();
}

void GC::log(const char* format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    vmpiLog(buffer);
}

}  // namespace Zunder
