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
    // The two halves of allocItem and freeItem that touch no list but the block's own: an
    // item taken from a block with room, and an item cleared and linked into its block
    // (which rejoins the list with room if it was full), its count not yet lowered.
    void* takeItem(FixedBlock* block);
    void returnItem(FixedBlock* block, void* item);
    FixedBlock* firstBlockWithRoom() const { return m_firstFree; }
    void unlinkFromFreeList(FixedBlock* block);
    // An emptied block out of the allocator's lists, and then, with any lock released,
    // back to the page heap; freeChunk does both.
    void freeChunk(FixedBlock* block);
    void detachChunk(FixedBlock* block);
    void giveBackChunk(FixedBlock* block);

    // The lock released around page-heap calls; null for an allocator without one.
    SpinLock* m_lock = nullptr;

private:
    bool createBlock(bool canFail);
    static void* noBlockFor(int flags);
    void clearEmptiedBlock(FixedBlock* block) const;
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
    if (block->numAlloc + 1u == m_itemsPerBlock) unlinkFromFreeList(block);
    void* item = takeItem(block);
    if (flags & kZero) std::memset(item, 0, m_itemSize);
    return item;
}

inline void* FixedAlloc::takeItem(FixedBlock* block) {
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
    return item;
}

// Clears the item and links it into its block (found from the address alone); a block
// that was full rejoins the list with room, an empty one goes back to the page heap.
inline void FixedAlloc::freeItem(void* item) {
    FixedBlock* block = blockOf(item);
    FixedAlloc* owner = block->alloc;
    owner->returnItem(block, item);
    if (--block->numAlloc == 0) owner->freeChunk(block);
}

inline void FixedAlloc::returnItem(FixedBlock* block, void* item) {
    std::memset(item, 0, block->size);
    *static_cast<void**>(item) = block->firstFree;
    block->firstFree = item;
    if (block->numAlloc == m_itemsPerBlock) {
        block->prevFree = nullptr;
        block->nextFree = m_firstFree;
        if (m_firstFree) m_firstFree->prevFree = block;
        m_firstFree = block;
    }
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
    // released. The common case, no sampler attached, the lock free at the first try and
    // a block with room, takes no call: the rest are finished out of line.
    void* alloc(size_t /*size*/, int flags = 0) {
        if (memorySamplersAttached() || !m_spinLock.tryLockInLine()) return lockAllocAndReport(flags);
        FixedBlock* block = firstBlockWithRoom();
        if (!block || (flags & kZero)) return allocAndUnlock(flags);
        if (block->numAlloc + 1u == itemsPerBlock()) return takeLastItemAndUnlock(block);
        void* item = takeItem(block);
        m_spinLock.unlock();
        return item;
    }
    void free(void* item) {
        if (memorySamplersAttached() || !m_spinLock.tryLockInLine()) return reportLockAndFree(item);
        FixedBlock* block = blockOf(item);
        returnItem(block, item);
        if (--block->numAlloc == 0) return freeChunkAndUnlock(block);
        m_spinLock.unlock();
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
    // The rest of alloc and free out of line, entered with the lock held (or, for the first
    // two, not yet taken) and leaving with it released, an exception included.
    [[gnu::noinline]] void* lockAllocAndReport(int flags);
    [[gnu::noinline]] void reportLockAndFree(void* item);
    [[gnu::noinline]] void* allocAndUnlock(int flags);
    [[gnu::noinline]] void* takeLastItemAndUnlock(FixedBlock* block);
    [[gnu::noinline]] void freeChunkAndUnlock(FixedBlock* block);

    mutable SpinLock m_spinLock;
};

}  // namespace Zunder
