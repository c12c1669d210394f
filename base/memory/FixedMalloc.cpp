#include "base/memory/FixedMalloc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "base/memory/FreeQuarantine.h"
#include "base/memory/GCHeap.h"
#include "base/memory/MemorySampler.h"

namespace Zunder {

namespace {

std::atomic<FixedMalloc*> s_instance{nullptr};

// Indexed by (size + 7) / 8: the smallest class whose items hold 8 × index bytes.
constexpr size_t kIndexTableSize = 253;
constexpr std::array<uint8_t, kIndexTableSize> makeClassIndexTable() {
    std::array<uint8_t, kIndexTableSize> table{};
    constexpr const uint16_t* sizes = FixedMalloc::kClassSizes;
    size_t sizeClass = 0;
    for (size_t index = 0; index < kIndexTableSize; ++index) {
        while (sizes[sizeClass] < index * 8) ++sizeClass;
        table[index] = uint8_t(sizeClass);
    }
    return table;
}
constexpr std::array<uint8_t, kIndexTableSize> kClassIndexTable = makeClassIndexTable();

bool isPageAligned(const void* block) {
    return (reinterpret_cast<uintptr_t>(block) & (kPageSize - 1)) == 0;
}

}  // namespace

FixedMalloc::FixedMalloc(GCHeap* heap) : m_heap(heap) {
    for (int i = 0; i < kClassCount; ++i) m_classes[i].init(kClassSizes[i], heap, m_partition);
    s_instance.store(this, std::memory_order_release);
}

FixedMalloc* FixedMalloc::instance() {
    return s_instance.load(std::memory_order_acquire);
}

void* FixedMalloc::globalAlloc(size_t size) {
    return instance()->alloc(size);
}

void FixedMalloc::globalFree(void* block) {
    instance()->free(block);
}

int FixedMalloc::classIndexFor(size_t size) {
    return kClassIndexTable[(size + 7) >> 3];
}

void* FixedMalloc::alloc(size_t size, int flags) {
    if (size > kLargestClassSize) return largeAlloc(size, flags);
    return m_classes[classIndexFor(size)].alloc(size, flags & (FixedAlloc::kZero | FixedAlloc::kCanFail));
}

void FixedMalloc::free(void* block) {
    if (!block) return;
    if (FreeQuarantine* quarantine = FreeQuarantine::current()) {
        quarantine->add(block, this);
        return;
    }
    freeNow(block);
}

void FixedMalloc::freeNow(void* block) {
    if (isPageAligned(block)) {
        largeFree(block);
        return;
    }
    FixedBlock* fixedBlock = FixedAlloc::blockOf(block);
    static_cast<FixedAllocSafe*>(fixedBlock->alloc)->free(block);
}

void* FixedMalloc::largeAlloc(size_t size, int flags) {
    if (size >= 0xFFFFF000) GCHeap::signalObjectTooLarge();
    const size_t pages = (size + kPageSize - 1) / kPageSize;
    int heapFlags = GCHeap::kExpand;
    if (flags & FixedAlloc::kZero) heapFlags |= GCHeap::kZero;
    if (flags & FixedAlloc::kCanFail) heapFlags |= GCHeap::kCanFail;
    // Looked up first, as for the size classes.
    MemorySampler* sampler = threadMemorySampler();
    void* block = m_heap->allocPages(m_partition, pages, heapFlags);
    if (block) {
        if (sampler) sampler->recordAllocation(block, int64_t(pages * kPageSize));
        SpinLockGuard guard(m_largeLock);
        m_largePages += pages;
    }
    return block;
}

void FixedMalloc::largeFree(void* block) {
    const size_t pages = m_heap->pageCountOf(m_partition, block);
    {
        SpinLockGuard guard(m_largeLock);
        m_largePages -= pages;
    }
    sampleDeallocation(block, int64_t(pages * kPageSize));
    m_heap->freePages(m_partition, block);
}

size_t FixedMalloc::largeSize(const void* block) const {
    return m_heap->pageCountOf(m_partition, block) * kPageSize;
}

size_t FixedMalloc::sizeOf(const void* block) const {
    return isPageAligned(block) ? largeSize(block) : FixedAlloc::blockOf(block)->size;
}

void FixedMalloc::getUsage(size_t& asked, size_t& allocated) const {
    asked = 0;
    allocated = 0;
    for (const FixedAllocSafe& sizeClass : m_classes) {
        size_t classAsked, classAllocated;
        sizeClass.getUsage(classAsked, classAllocated);
        allocated += classAllocated;
    }
    SpinLockGuard guard(m_largeLock);
    allocated += m_largePages * kPageSize;
}

bool FixedMalloc::findBeginningAndSize(const void* address, const void*& start, size_t& size) {
    {
        SpinLockGuard guard(m_rootObjectLock);
        const char* root = static_cast<const char*>(m_rootObjectStart);
        if (root && address >= root && static_cast<const char*>(address) < root + m_rootObjectSize) {
            start = root;
            size = m_rootObjectSize;
            return true;
        }
    }
    for (FixedAllocSafe& sizeClass : m_classes) {
        SpinLockGuard guard(sizeClass.lock());
        if (sizeClass.ownsItem(address)) {
            start = sizeClass.findBeginning(address);
            size = sizeClass.itemSize();
            return true;
        }
    }
    PageRecord* run = m_heap->findRun(m_partition, address);
    if (run && !run->isFree()) {
        // A page of one of the size classes is not a large block, even where its header lies.
        const FixedAlloc* owner = FixedAlloc::blockOf(address)->alloc;
        for (const FixedAllocSafe& sizeClass : m_classes)
            if (owner == &sizeClass) return false;
        start = run->baseAddr;
        size = largeSize(run->baseAddr);
        return true;
    }
    return false;
}

void FixedMalloc::setRootObject(const void* start, size_t size) {
    SpinLockGuard guard(m_rootObjectLock);
    m_rootObjectStart = start;
    m_rootObjectSize = size;
}

void FixedMalloc::clearRootObject(const void* start) {
    SpinLockGuard guard(m_rootObjectLock);
    if (m_rootObjectStart == start) {
        m_rootObjectStart = nullptr;
        m_rootObjectSize = 0;
    }
}

void FixedMalloc::destroy() {
    for (FixedAllocSafe& sizeClass : m_classes) sizeClass.destroy();
    FixedMalloc* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

void* fixedMalloc(size_t size) {
    return FixedMalloc::instance()->alloc(size ? size : 1);
}

void* fixedCalloc(size_t count, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) GCHeap::signalObjectTooLarge();
    return FixedMalloc::instance()->alloc(bytes ? bytes : 1, FixedAlloc::kZero);
}

void* fixedRealloc(void* block, size_t size) {
    FixedMalloc* allocator = FixedMalloc::instance();
    void* resized = allocator->alloc(size ? size : 1);
    if (block) {
        std::memcpy(resized, block, std::min(allocator->sizeOf(block), size));
        allocator->free(block);
    }
    return resized;
}

void fixedFree(void* block) {
    if (block) FixedMalloc::instance()->free(block);
}

}  // namespace Zunder
