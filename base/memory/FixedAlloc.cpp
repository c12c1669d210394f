#include "base/memory/FixedAlloc.h"

#include <cstdlib>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/MemorySampler.h"

namespace Zunder {

FixedAlloc::FixedAlloc(uint32_t itemSize, GCHeap* heap, int partition) {
    init(itemSize, heap, partition);
}

void FixedAlloc::init(uint32_t itemSize, GCHeap* heap, int partition) {
    m_heap = heap;
    m_partition = partition;
    m_itemSize = itemSize;
    m_itemsPerBlock = uint32_t(kItemArea / itemSize);
}

// A new page for the allocator. A locked allocator releases its lock while the page
// heap works, so the page heap's listeners may free into it meanwhile.
bool FixedAlloc::createBlock(bool canFail) {
    ++m_numBlocks;
    void* page;
    bool clean = false;
    {
        const int flags = GCHeap::kExpand | (canFail ? GCHeap::kCanFail : 0);
        if (m_lock) {
            SpinLockReleaser released(*m_lock);
            page = m_heap->allocPages(m_partition, 1, flags, 1, &clean);
        } else {
            page = m_heap->allocPages(m_partition, 1, flags, 1, &clean);
        }
    }
    if (!page) {
        --m_numBlocks;
        return false;
    }
    auto* block = static_cast<FixedBlock*>(page);
    // Field by field: a header built on the stack and copied would leave the first item's
    // address in a dead stack slot, where the free quarantine's scan could find it later.
    block->firstFree = nullptr;
    block->nextItem = block->items();
    block->next = nullptr;
    block->prev = m_lastBlock;
    block->numAlloc = 0;
    block->size = uint16_t(m_itemSize);
    block->cleanPage = clean;
    block->nextFree = nullptr;
    block->prevFree = nullptr;
    block->alloc = this;
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_firstBlock = block;
    m_lastBlock = block;
    // The list of blocks with free items was empty, or allocation would not ask for a block;
    // but another thread may have added one while the lock was released.
    block->nextFree = m_firstFree;
    if (m_firstFree) m_firstFree->prevFree = block;
    m_firstFree = block;
    return true;
}

void FixedAlloc::checkFreeLinks(const FixedBlock* block) {
    if ((block->nextFree && block->nextFree->prevFree != block) ||
        (block->prevFree && block->prevFree->nextFree != block))
        std::abort();
}

void FixedAlloc::unlinkFromFreeList(FixedBlock* block) {
    checkFreeLinks(block);
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        m_firstFree = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->nextFree = block->prevFree = nullptr;
}

// The sampler is looked up before the item exists, so that without one no call runs
// once the item's address is known: such a call would leave the address in the dead
// stack below, where the free quarantine's conservative scan could find it later.
void* FixedAlloc::alloc(size_t /*size*/, int flags) {
    MemorySampler* sampler = threadMemorySampler();
    void* item = allocItem(flags);
    if (sampler && item) sampler->recordAllocation(item, m_itemSize);
    return item;
}

void FixedAlloc::free(void* item) {
    sampleDeallocation(item, blockOf(item)->size);
    freeItem(item);
}

// No block with room and none to be had: a request that may not fail should have taken
// the out-of-memory abort in the page heap already.
void* FixedAlloc::noBlockFor(int flags) {
    if (!(flags & kCanFail)) GCHeap::signalInconsistentHeapState("Failed to abort");
    return nullptr;
}

void FixedAlloc::freeChunk(FixedBlock* block) {
    detachChunk(block);
    if (m_lock) {
        SpinLockReleaser released(*m_lock);
        giveBackChunk(block);
    } else {
        giveBackChunk(block);
    }
}

void FixedAlloc::detachChunk(FixedBlock* block) {
    --m_numBlocks;
    unlinkFromFreeList(block);
    if (block->prev)
        block->prev->next = block->next;
    else
        m_firstBlock = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        m_lastBlock = block->prev;
}

// The block is out of every list, so it is cleared with the lock released.
void FixedAlloc::giveBackChunk(FixedBlock* block) {
    if (block->cleanPage) {
        clearEmptiedBlock(block);
        m_heap->freeZeroedPages(m_partition, block);
    } else {
        m_heap->freePages(m_partition, block);
    }
}

// Every item of an emptied block was cleared when it was freed, all but its free link,
// and the items never carved still read as zeros, as the page did when the block was
// made: clearing the links and the header leaves the whole page zero. Items smaller than
// a cache line are cleared with the carved span at once, larger ones by their links.
void FixedAlloc::clearEmptiedBlock(FixedBlock* block) const {
    constexpr uint32_t kLinksOnlyFrom = 64;
    char* const items = block->items();
    char* const end = block->nextItem ? block->nextItem : items + size_t(m_itemsPerBlock) * m_itemSize;
    if (m_itemSize < kLinksOnlyFrom) {
        std::memset(items, 0, size_t(end - items));
    } else {
        for (char* item = items; item < end; item += m_itemSize) *reinterpret_cast<void**>(item) = nullptr;
    }
    std::memset(static_cast<void*>(block), 0, FixedBlock::kHeaderSize);
}

void FixedAlloc::destroy() {
    for (FixedBlock* block = m_firstBlock; block;) {
        FixedBlock* next = block->next;
        m_heap->freePages(m_partition, block);
        block = next;
    }
    m_firstBlock = m_lastBlock = m_firstFree = nullptr;
    m_numBlocks = 0;
}

void FixedAlloc::getUsage(size_t& asked, size_t& allocated) const {
    asked = 0;
    allocated = 0;
    for (const FixedBlock* block = m_firstBlock; block; block = block->next)
        allocated += size_t(block->numAlloc) * m_itemSize;
}

// True when the address lies in the item area of one of this allocator's blocks.
bool FixedAlloc::ownsItem(const void* address) const {
    const FixedBlock* block = blockOf(address);
    for (const FixedBlock* mine = m_firstBlock; mine; mine = mine->next) {
        if (mine != block) continue;
        const char* items = reinterpret_cast<const char*>(block) + FixedBlock::kHeaderSize;
        return address >= items &&
               static_cast<const char*>(address) < items + size_t(m_itemsPerBlock) * m_itemSize;
    }
    return false;
}

void* FixedAlloc::findBeginning(const void* address) const {
    if (!ownsItem(address)) return nullptr;
    FixedBlock* block = blockOf(address);
    const size_t offset = size_t(static_cast<const char*>(address) - block->items());
    return block->items() + offset / m_itemSize * m_itemSize;
}

// The locked allocator's ways out of its in-line paths. The first two are the whole
// allocation and free as a sampler needs them, also taken when the lock is busy or the
// thread has no lock token yet; the others finish a step whose lock is already held
// and release it on the way out, an exception from the page heap included.
void* FixedAllocSafe::lockAllocAndReport(int flags) {
    MemorySampler* sampler = threadMemorySampler();
    void* item;
    {
        SpinLockGuard guard(m_spinLock);
        item = allocItem(flags);
    }
    if (sampler && item) sampler->recordAllocation(item, itemSize());
    return item;
}

void FixedAllocSafe::reportLockAndFree(void* item) {
    sampleDeallocation(item, blockOf(item)->size);
    SpinLockGuard guard(m_spinLock);
    freeItem(item);
}

void* FixedAllocSafe::allocAndUnlock(int flags) {
    SpinLockGuard guard(m_spinLock, SpinLockGuard::Adopt{});
    return allocItem(flags);
}

void* FixedAllocSafe::takeLastItemAndUnlock(FixedBlock* block) {
    SpinLockGuard guard(m_spinLock, SpinLockGuard::Adopt{});
    unlinkFromFreeList(block);
    return takeItem(block);
}

// The lock is released for good once the block is out of the lists: nothing after the
// page heap's work needs it again.
void FixedAllocSafe::freeChunkAndUnlock(FixedBlock* block) {
    detachChunk(block);
    m_spinLock.unlock();
    giveBackChunk(block);
}

}  // namespace Zunder
