#pragma once
// An allocator of items of one size, carved from pages of the page heap.
// Each page (a FixedBlock) starts with a 64-byte header; its items follow. A block is
// on the allocator's list of blocks with free items exactly when it is not full, so
// allocation never searches. Freed items are zeroed, so a freed item never shows a
// stale pointer to a later conservative scan. A block whose last item is freed goes
// back to the page heap, reading zero throughout. Every item handed out or taken back
// is reported to the calling thread's memory sampler, outside any allocator lock.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory/MemorySampler.h"
#include "base/memory/PageSize.h"
#include "base/vmpi/SpinLock.h"

namespace Zunder {

class FixedAlloc;
class GCHeap;

struct FixedBlock {
    void* firstFree;   // free items, linked through their first word
    char* nextItem;    // next never-used item; null once the block is carved to its end
    FixedBlock* next;  // all blocks of the allocator
    FixedBlock* prev;
    uint16_t numAlloc;
    uint16_t size;         // item size
    bool cleanPage;        // the page read as zeros when the block was made
    FixedBlock* nextFree;  // blocks with free items
    FixedBlock* prevFree;
    FixedAlloc* alloc;

    static constexpr size_t kHeaderSize = 64;
    char* items() { return reinterpret_cast<char*>(this) + kHeaderSize; }
};
static_assert(sizeof(FixedBlock) <= FixedBlock::kHeaderSize);

class FixedAlloc {
public:
    enum Flags : int {
        kZero = 1,
        kCanFail = 2,
    };

    static constexpr size_t kItemArea = kPageSize - FixedBlock::kHeaderSize;

    FixedAlloc() = default;
    FixedAlloc(uint32_t itemSize, GCHeap* heap, int partition = 0);
    ~FixedAlloc() { destroy(); }
    FixedAlloc(const FixedAlloc&) = delete;
    FixedAlloc& operator=(const FixedAlloc&) = delete;

    void init(uint32_t itemSize, GCHeap* heap, int partition = 0);

    void* alloc(size_t size, int flags = 0);
    static void free(void* item);
    // Returns every block to the page heap.
    void destroy();

    void getUsage(size_t& asked, size_t& allocated) const;
    bool ownsItem(const void* address) const;
    void* findBeginning(const void* address) const;

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    uint64_t blockCount() const { return m_numBlocks; }

    static FixedBlock* blockOf(const void* item) {
        return reinterpret_cast<FixedBlock*>(pageStartOf(reinterpret_cast<uintptr_t>(item)));
    }

protected:
    // The allocation and free without the sampler report, for callers that report once
    // their lock is released. In line: they are the whole of an allocation or free but
    // for a block coming or going.
    void* allocItem(int flags);
    static void freeItem(void* item);

    // The lock released around page-heap calls; null for an allocator without one.
    SpinLock* m_lock = nullptr;

private:
    bool createBlock(bool canFail);
    static void* noBlockFor(int flags);
    void freeChunk(FixedBlock* block);
    void clearEmptiedBlock(FixedBlock* block) const;
    void unlinkFromFreeList(FixedBlock* block);
    static void checkFreeLinks(const FixedBlock* block);

    GCHeap* m_heap = nullptr;
    int32_t m_partition = 0;
    uint32_t m_itemsPerBlock = 0;
    uint32_t m_itemSize = 0;
    FixedBlock* m_firstBlock = nullptr;
    FixedBlock* m_lastBlock = nullptr;
    FixedBlock* m_firstFree = nullptr;
    uint64_t m_numBlocks = 0;
};

// An item from the first block with room: a freed item first, else the block's next
// untouched one. A full block leaves the list of blocks with room.
inline void* FixedAlloc::allocItem(int flags) {
    if (!m_firstFree && !createBlock(flags & kCanFail)) return noBlockFor(flags);
    FixedBlock* block = m_firstFree;
    ++block->numAlloc;
    void* item;
    if (block->firstFree) {
        item = block->firstFree;
        block->firstFree = *static_cast<void**>(item);
        *static_cast<void**>(item) = nullptr;
    } else {
        item = block->nextItem;
        block->nextItem = block->numAlloc == m_itemsPerBlock ? nullptr : block->nextItem + m_itemSize;
    }
    if (block->numAlloc == m_itemsPerBlock) unlinkFromFreeList(block);
    if (flags & kZero) std::memset(item, 0, m_itemSize);
    return item;
}

// Clears the item and links it into its block (found from the address alone); a block
// that was full rejoins the list with room, an empty one goes back to the page heap.
inline void FixedAlloc::freeItem(void* item) {
    FixedBlock* block = blockOf(item);
    FixedAlloc* owner = block->alloc;
    std::memset(item, 0, block->size);
    *static_cast<void**>(item) = block->firstFree;
    block->firstFree = item;

    if (block->numAlloc == owner->m_itemsPerBlock) {
        block->prevFree = nullptr;
        block->nextFree = owner->m_firstFree;
        if (owner->m_firstFree) owner->m_firstFree->prevFree = block;
        owner->m_firstFree = block;
    }
    if (--block->numAlloc == 0) owner->freeChunk(block);
}

// A fixed allocator with its own spin lock, taken for every alloc and free and released
// while the page heap is called.
class FixedAllocSafe : public FixedAlloc {
public:
    FixedAllocSafe() { m_lock = &m_spinLock; }
    FixedAllocSafe(uint32_t itemSize, GCHeap* heap, int partition = 0)
        : FixedAlloc(itemSize, heap, partition) {
        m_lock = &m_spinLock;
    }

    // The sampler is looked up first, as in FixedAlloc::alloc, and told after the lock is
    // released.
    void* alloc(size_t /*size*/, int flags = 0) {
        MemorySampler* sampler = threadMemorySampler();
        void* item;
        {
            SpinLockGuard guard(m_spinLock);
            item = allocItem(flags);
        }
        if (sampler && item) sampler->recordAllocation(item, itemSize());
        return item;
    }
    void free(void* item) {
        sampleDeallocation(item, blockOf(item)->size);
        SpinLockGuard guard(m_spinLock);
        freeItem(item);
    }
    void destroy() {
        FixedAlloc::destroy();
        m_spinLock.clear();
    }
    // Walks the block list, which other threads change while they allocate and free.
    void getUsage(size_t& asked, size_t& allocated) const {
        SpinLockGuard guard(m_spinLock);
        FixedAlloc::getUsage(asked, allocated);
    }
    SpinLock& lock() { return m_spinLock; }

private:
    mutable SpinLock m_spinLock;
};

}  // namespace Zunder
