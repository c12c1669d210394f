#include "base/memory/GCAlloc.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"

namespace Zunder {

namespace {

constexpr size_t kUsableBytes = kPageSize - GCAlloc::kHeaderSize;

void** link(void* item) {
    return static_cast<void**>(item);
}

// How many state bytes of a block are black and how many are not free, read eight at
// a time. The bytes of a bits array that stand for no item hold the free state from the
// block's creation on, so whole words can be counted.
struct ColourCounts {
    uint32_t black = 0;
    uint32_t allocated = 0;
};

// The number of bytes whose low bit is set, in a word that has no other bit set: the
// multiply sums the eight bytes into the top one (a sum of at most 8 cannot carry).
uint32_t countLowBits(uint64_t lowBits) {
    return uint32_t((lowBits * 0x0101010101010101) >> 56);
}

ColourCounts countColours(const uint8_t* bits, size_t size) {
    constexpr uint64_t kLowBits = 0x0101010101010101;
    ColourCounts counts;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bits + at, 8);
        const uint64_t high = word >> 1;  // each byte's queued bit over its mark bit
        counts.black += countLowBits(word & ~high & kLowBits);
        counts.allocated += countLowBits(~(word & high) & kLowBits);
    }
    for (; at < size; ++at) {
        counts.black += isBlack(bits[at]);
        counts.allocated += !isFreeItem(bits[at]);
    }
    return counts;
}

// Runs the destructor of every dead (white) finalizable item of the block, in address
// order, and reports the dead to the sampler.
void runFinalizersReportingTheDead(GCBlock* block, uint32_t items, uint32_t itemSize,
                                   MemorySampler* sampler) {
    char* item = block->items;
    for (uint32_t i = 0; i < items; ++i, item += itemSize) {
        uint8_t& state = block->stateOf(item);
        if (isFreeItem(state) || isBlack(state)) continue;
        if (state & kGCFinalizable) {
            state &= uint8_t(~kGCFinalizable);
            reinterpret_cast<GCFinalizedObject*>(item)->~GCFinalizedObject();
        }
        sampler->recordDeallocation(item, itemSize);
    }
}

// Runs the destructor of every dead (not black, not free) finalizable item of the
// block, in address order. Each destructor first reads its object, a miss in the cache
// where deaths are spread over the block. So the dead finalizable items are picked out
// of the state bytes first, eight bytes at a time without a branch on each item's
// colour, and their objects asked for all at once; then the destructors run, their
// misses overlapping. A picked item's state is read again when its turn comes: an
// earlier destructor may have freed it. No item becomes dead and finalizable meanwhile
// (what a finalizer allocates in a block not yet finalized is born black).
void runFinalizers(GCBlock* block, uint32_t bitsArraySize) {
    constexpr uint64_t kLowBits = 0x0101010101010101;
    uint8_t* bits = block->bits;
    const char* page = reinterpret_cast<const char*>(block);
    const uint32_t shift = block->bitsShift;
    // A state byte stands for the item, if any, that starts in its 2^shift bytes of the
    // page; an item is at least 2^shift bytes long, so it is the item holding the
    // range's last byte.
    const size_t rangeLast = (size_t(1) << shift) - 1;
    const auto itemOf = [&](size_t at) {
        return static_cast<GCFinalizedObject*>(block->itemContaining(page + (at << shift) + rangeLast));
    };
    std::array<uint16_t, kPageSize / 8> picked;
    uint32_t pickedCount = 0;
    for (size_t at = 0; at < bitsArraySize; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bits + at, std::min<size_t>(8, bitsArraySize - at));
        // The colour's low bit is set for black and free items; bit 2 is finalizable.
        for (uint64_t dead = ~word & (word >> 2) & kLowBits; dead; dead &= dead - 1) {
            const size_t byte = at + (size_t(__builtin_ctzll(dead)) >> 3);
            __builtin_prefetch(itemOf(byte));
            picked[pickedCount++] = uint16_t(byte);
        }
    }
    for (uint32_t i = 0; i < pickedCount; ++i) {
        uint8_t& state = bits[picked[i]];
        if ((state & kGCMark) || !(state & kGCFinalizable)) continue;
        state &= uint8_t(~kGCFinalizable);
        itemOf(picked[i])->~GCFinalizedObject();
    }
}

}  // namespace

GCAlloc::GCAlloc(GC* gc, uint32_t itemSize, bool containsPointers, bool referenceCounted, bool finalized,
                 int sizeClass)
    : m_itemSize((itemSize + 7) & ~7u),
      m_itemsPerBlock(uint32_t(kUsableBytes / m_itemSize)),
      m_sizeClass(uint32_t(sizeClass)),
      m_containsPointers(containsPointers),
      m_referenceCounted(referenceCounted),
      m_finalized(finalized),
      m_gc(gc) {
    m_quickListBudget = m_quickListBudgetSize = m_itemsPerBlock;
    m_bitsShift = 31 - uint32_t(__builtin_clz(m_itemSize));
    m_bitsArraySize = kPageSize >> m_bitsShift;
    m_bitsInBlock =
        containsPointers && kUsableBytes - size_t(m_itemsPerBlock) * m_itemSize >= m_bitsArraySize;
    // The largest k for which 2^k / size + 1 stays below 8192.
    uint32_t shift = 0;
    for (uint32_t k = 0; k < 32; ++k) {
        if ((uint64_t(1) << k) / m_itemSize + 1 < 8192) shift = k;
    }
    m_divideShift = uint16_t(shift);
    m_divideMultiplier = uint16_t((uint64_t(1) << shift) / m_itemSize + 1);
    gc->chargeQuickListBudget(size_t(m_itemsPerBlock) * m_itemSize);
}

GCAlloc::~GCAlloc() {
    while (m_firstBlock) freeBlock(m_firstBlock);
}

// ---------------------------------------------------------------------------------
// Allocation

// The quick list and the fresh items are empty: blocks waiting for their lazy sweep are
// swept until one has free items, whose list becomes the quick list; when none has, a
// new block's items become the fresh items. Outside a sweep the waiting blocks are swept
// at the pace of allocation first. The block taken is the one that would head the
// free-block list, and the last block swept here with free items would: it is held off
// the list and taken at once, so that neither going on the list nor coming off it
// touches the header of the block below it, a block long out of the cache.
void* GCAlloc::allocSlow(uint32_t flags) {
    GCBlock* held = nullptr;
    if (m_needsSweep && !m_gc->sweepUnderWay()) paceLazySweep(&held);
    while (!held && !m_firstFree && m_needsSweep && !m_gc->sweepUnderWay())
        lazySweepBlock(m_needsSweep, &held);
    GCBlock* block = held ? held : m_firstFree;
    void* item;
    if (block) {
        takeBlockFreeList(block);
        setNewObjectColour(block);
        item = popQuickList(flags);
    } else if ((block = createBlock(flags & kGCCanFail))) {
        setNewObjectColour(block);
        item = takeFreshItem(flags);
    } else {
        m_bytesAllocated -= m_itemSize;
        return nullptr;
    }
    // While the sweep's work runs its walks must find every free item on its block's own
    // list. Between its slices the quick list stays: each slice flushes the quick lists
    // before it walks.
    if (m_gc->isSweeping() || m_gc->isGreedy()) flushQuickList();
    assert((!m_gc->isSweeping() || (!m_quickList && m_freshItems == m_freshEnd)) &&
           "while the sweep's work runs an allocator holds no quick list and no fresh items");
    return item;
}

// A block whose finalize is still to come would take what it hands out for dead: while
// a sweep is under way its items are born black, until the quick list is next flushed
// (each slice of the sweep begins so). A block made since the walks began carries the
// cycle's epoch already and is passed over by them.
void GCAlloc::setNewObjectColour(const GCBlock* block) {
    m_newObjectColour =
        m_gc->sweepUnderWay() && block->epochBit != m_gc->epochBit() ? uint8_t(kGCMark) : uint8_t(0);
}

// Keeps the lazy sweep ahead of allocation, so that the next cycle's start, which
// must finish it, finds little left. The first slow allocation after a sweep notes the
// blocks waiting and the allocation budget left before the next cycle starts; from
// then on the share of the noted blocks still waiting is at most the share of the noted
// budget still left. The same blocks are swept as by the cycle's start, only earlier.
void GCAlloc::paceLazySweep(GCBlock** held) {
    const int64_t budget = m_gc->m_policy.remainingMinorBudget;
    if (m_pacedAfterSweep != m_gc->sweepCount()) {
        // Until the policy has set the next cycle's budget (a callback allocating at the
        // end of the sweep) the pace is not known.
        if (budget <= 0) return;
        m_pacedAfterSweep = m_gc->sweepCount();
        m_waitingAtPaceStart = m_needsSweepCount;
        m_budgetAtPaceStart = std::max<int64_t>(budget, 1);
    }
    const uint64_t stillWaiting =
        budget <= 0 ? 0 : uint64_t(m_waitingAtPaceStart) * uint64_t(budget) / uint64_t(m_budgetAtPaceStart);
    while (m_needsSweep && m_needsSweepCount > stillWaiting) lazySweepBlock(m_needsSweep, held);
}

void GCAlloc::chargeBlockToQuickListBudget() {
    m_gc->chargeQuickListBudget(size_t(m_itemsPerBlock) * m_itemSize);
    m_quickListBudget += m_itemsPerBlock;
    m_quickListBudgetSize += m_itemsPerBlock;
}

// Charges a block's worth of quick-list budget only when the collector's budget has it
// without flushing any quick list.
bool GCAlloc::tryChargeBlockToQuickListBudget() {
    if (!m_gc->tryChargeQuickListBudget(size_t(m_itemsPerBlock) * m_itemSize)) return false;
    m_quickListBudget += m_itemsPerBlock;
    m_quickListBudgetSize += m_itemsPerBlock;
    return true;
}

// Charges the quick-list budget for `count` items a block hands to the allocator.
void GCAlloc::takeItemsIntoQuickList(uint32_t count) {
    if (count > m_quickListBudget) chargeBlockToQuickListBudget();
    m_quickListBudget -= count;
}

// Moves a block's free items to the quick list and the block off the free-block list (a
// block allocSlow held off it is on no list), charging the quick-list budget for them.
void GCAlloc::takeBlockFreeList(GCBlock* block) {
    takeItemsIntoQuickList(block->numFree);
    // The quick list is empty whenever a block's list is taken.
    m_quickList = block->firstFree;
    block->firstFree = nullptr;
    block->numFree = 0;
    removeFromFreeList(block);
    // The next take may be of the block now on top, whose second header line the unlink
    // has just brought in: its first line and the links of the block below it are asked
    // for now.
    if (GCBlock* next = m_firstFree) {
        __builtin_prefetch(next);
        if (next->nextFree) __builtin_prefetch(&next->nextFree->prevFree, 1);
    }
}

// A new block: its header, its state bytes (in the page when they fit beside the items,
// else from the collector's bits pages), and every item free and handed to the allocator
// as its fresh items, the block on neither list, as after its free list was taken. Its
// epoch says whether this cycle's finalize has passed it already. Only called when the
// quick list and the fresh items are empty.
GCBlock* GCAlloc::createBlock(bool canFail) {
    uint8_t* bits = nullptr;
    if (!m_bitsInBlock && !(bits = m_gc->allocBits(int(m_sizeClass)))) return nullptr;
    auto* block = static_cast<GCBlock*>(m_gc->allocBlock(1, PageKind::kSmallBlock, true, canFail));
    if (!block) {
        if (bits) m_gc->freeBits(bits, int(m_sizeClass));
        return nullptr;
    }
    block->bitsShift = uint8_t(m_bitsShift);
    block->containsPointers = m_containsPointers;
    block->referenceCounted = m_referenceCounted;
    block->size = m_itemSize;
    block->gc = m_gc;
    block->bits = m_bitsInBlock ? reinterpret_cast<uint8_t*>(block) + kHeaderSize : bits;
    block->allocator = this;
    block->items = reinterpret_cast<char*>(block) + kPageSize - size_t(m_itemsPerBlock) * m_itemSize;
    block->divideMultiplier = m_divideMultiplier;
    block->divideShift = uint8_t(m_divideShift);
    block->flags = 0;
    const bool sweptAlready = m_gc->sweepUnderWay() && m_finalizedInThisCycle;
    block->epochBit = uint8_t(sweptAlready ? m_gc->epochBit() : m_gc->epochBit() ^ 1);

    block->next = nullptr;
    block->prev = m_lastBlock;
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_firstBlock = block;
    m_lastBlock = block;

    block->firstFree = nullptr;
    block->numFree = 0;
    block->prevFree = block->nextFree = nullptr;
    char* const end = reinterpret_cast<char*>(block) + kPageSize;
    // The sampler forgets whatever it still tracks at the new block's addresses.
    if (MemorySampler* sampler = m_gc->memorySampler()) {
        for (char* item = block->items; item < end; item += m_itemSize)
            sampler->recordDeallocation(item, m_itemSize);
    }
    std::memset(block->bits, kGCFreeItem, m_bitsArraySize);
    // Charging the budget may flush this allocator; the block's items become fresh only
    // after it, so that flush cannot give the new block back.
    takeItemsIntoQuickList(m_itemsPerBlock);
    m_freshItems = block->items;
    m_freshEnd = end;
    return block;
}

// Links the fresh items still untouched into their block's free list, in address order
// ahead of what the list holds, as a flush returns quick-list items.
void GCAlloc::returnFreshItems() {
    if (m_freshItems == m_freshEnd) return;
    auto* block = static_cast<GCBlock*>(headerOfPage(m_freshItems));
    const uint32_t count = uint32_t((m_freshEnd - m_freshItems) / m_itemSize);
    char* last = m_freshEnd - m_itemSize;
    for (char* item = m_freshItems; item < last; item += m_itemSize) *link(item) = item + m_itemSize;
    *link(last) = block->firstFree;
    block->firstFree = m_freshItems;
    m_freshItems = m_freshEnd = nullptr;
    countReturnedItems(block, count);
}

// Counts `count` items just linked into the block's free list: a block waiting for its
// sweep only counts them; any other block that had none free goes on the free-block list,
// and one whose items are all free again is given back.
void GCAlloc::countReturnedItems(GCBlock* block, uint32_t count) {
    const bool hadNoneFree = block->numFree == 0;
    block->numFree = uint16_t(block->numFree + count);
    if (block->flags & GCBlock::kNeedsSweep) return;
    if (hadNoneFree) addToFreeList(block);
    if (block->numFree == m_itemsPerBlock) freeBlock(block, 0);
}

// ---------------------------------------------------------------------------------
// Block lists. The free-items list and the needs-sweep list share the links: a block
// is on at most one of them.

void GCAlloc::addToFreeList(GCBlock* block) {
    block->prevFree = nullptr;
    block->nextFree = m_firstFree;
    if (m_firstFree) m_firstFree->prevFree = block;
    m_firstFree = block;
}

void GCAlloc::removeFromFreeList(GCBlock* block) {
    if ((block->nextFree && block->nextFree->prevFree != block) ||
        (block->prevFree && block->prevFree->nextFree != block))
        std::abort();
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else if (m_firstFree == block)
        m_firstFree = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
}

void GCAlloc::addToSweepList(GCBlock* block) {
    block->flags |= GCBlock::kNeedsSweep;
    ++m_needsSweepCount;
    block->prevFree = nullptr;
    block->nextFree = m_needsSweep;
    if (m_needsSweep) m_needsSweep->prevFree = block;
    m_needsSweep = block;
}

void GCAlloc::removeFromSweepList(GCBlock* block) {
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        m_needsSweep = block->nextFree;
    if (block->nextFree) block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
    block->flags &= uint8_t(~GCBlock::kNeedsSweep);
    --m_needsSweepCount;
}

static bool onFreeList(const GCBlock* block, const GCBlock* first) {
    return !(block->flags & GCBlock::kNeedsSweep) && (block->prevFree || first == block);
}

void GCAlloc::freeBlock(GCBlock* block) {
    freeBlock(block, countColours(block->bits, m_bitsArraySize).allocated);
}

// Unlinks a block from every list, counts its `live` items (those whose state is not
// free) off the bytes allocated and gives its page (and its state bytes) back.
void GCAlloc::freeBlock(GCBlock* block, uint32_t live) {
#ifdef ZUNDER_ASSERT_HEAVY
    assert(live == countColours(block->bits, m_bitsArraySize).allocated &&
           "a block given back counts its items in use off the bytes allocated");
#endif
    if (m_freshItems != m_freshEnd && headerOfPage(m_freshItems) == block)
        m_freshItems = m_freshEnd = nullptr;
    // The walk's blocks still to come stay the run between its two ends.
    if (m_finalizeNext == block && m_finalizeBack == block)
        m_finalizeNext = m_finalizeBack = nullptr;
    else if (m_finalizeNext == block)
        m_finalizeNext = block->next;
    else if (m_finalizeBack == block)
        m_finalizeBack = block->prev;
    if (block->flags & GCBlock::kNeedsSweep)
        removeFromSweepList(block);
    else if (onFreeList(block, m_firstFree))
        removeFromFreeList(block);
    if ((block->next && block->next->prev != block) || (block->prev && block->prev->next != block))
        std::abort();
    if (block->prev)
        block->prev->next = block->next;
    else
        m_firstBlock = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        m_lastBlock = block->prev;

    m_bytesAllocated -= uint64_t(live) * m_itemSize;
    if (!m_bitsInBlock) {
        std::memset(block->bits, 0, m_bitsArraySize);
        m_gc->freeBits(block->bits, int(m_sizeClass));
    }
    m_gc->freeBlock(block, 1);
}

// ---------------------------------------------------------------------------------
// Freeing

// An explicit free. An object the marker may still hold (grey, or anything while
// sweeping) is only cleared and marked freed; the sweep reclaims it. Otherwise the item
// goes to the quick list while the quick lists' budget has room for it, else back to its
// block at once, as when that waits for a lazy sweep: its line is in the cache from the
// clearing, where a flush would have to read each item of a long quick list again.
void GCAlloc::free(void* item) {
    auto* block = static_cast<GCBlock*>(headerOfPage(item));
    uint8_t& state = block->stateOf(item);
    // Between a sweep's slices no finalizer runs and the program's frees take effect as
    // usual, only never into the quick list, whose items take the colour of the block it
    // was taken from.
    const bool sweeping = m_gc->sweepUnderWay();
    if (m_gc->isSweeping() || (m_gc->isMarking() && isGrey(state))) {
        // The marker may still hold the object; the sweep reclaims it.
        state |= kGCFreedExplicitly;
        m_gc->clearObject(item);
        return;
    }
    if (m_gc->isMarking() && isBlack(state)) m_gc->noteMarkedObjectFreed(item);
    if (MemorySampler* sampler = m_gc->memorySampler()) sampler->recordDeallocation(item, m_itemSize);
    const bool hadWeakRef = state & kGCHasWeakRef;
    state = kGCFreedExplicitly | kGCFreeItem;
    m_bytesAllocated -= m_itemSize;
    if (block->flags) {
        if (hadWeakRef) m_gc->clearWeakRef(item);
    } else {
        m_gc->m_policy.returnToMinorBudget(m_itemSize);
    }
    clearFreedItem(item);
    const bool needsSweep = block->flags & GCBlock::kNeedsSweep;
    if (!needsSweep && !sweeping && (m_quickListBudget >= 2 || tryChargeBlockToQuickListBudget())) {
        *link(item) = m_quickList;
        m_quickList = item;
        --m_quickListBudget;
        return;
    }
    *link(item) = block->firstFree;
    block->firstFree = item;
    if (needsSweep) {
        ++block->numFree;
        // While sweeping, a finalizer still to run may read the block's dead: it waits.
        if (!sweeping) lazySweepBlock(block);
    } else {
        countReturnedItems(block, 1);
    }
}

// ---------------------------------------------------------------------------------
// Sweeping

// Freed items are zero, or, in the stress configuration, filled with a pattern that makes
// a use after free visible (allocation then clears them).
void GCAlloc::clearFreedItem(void* item) {
    std::memset(item, m_gc->poisonsFreedMemory() ? 0xDE : 0, m_itemSize);
}

// Frees every white item of the block and makes the survivors white for the next cycle;
// answers how many were freed. The state bytes are read eight at a time: the survivors'
// marks are cleared a word at a time, and only the white items are visited one by one,
// in address order, so that a block whose items all survived costs a few words. The bytes
// that stand for no item hold the free state, which the rule leaves as it is.
uint32_t GCAlloc::sweepBlock(GCBlock* block) {
    if (MemorySampler* sampler = m_gc->memorySampler()) return sweepBlockReporting(block, sampler);
    constexpr uint64_t kLowBits = 0x0101010101010101;
    constexpr uint64_t kColourBits = kLowBits * kGCFreeItem;
    uint8_t* bits = block->bits;
    const char* page = reinterpret_cast<const char*>(block);
    const uint32_t shift = block->bitsShift;
    const size_t rangeLast = (size_t(1) << shift) - 1;
    uint32_t freed = 0;
    for (size_t at = 0; at < m_bitsArraySize; at += 8) {
        const size_t size = std::min<size_t>(8, m_bitsArraySize - at);
        // Bytes past the end of a short array read as free.
        uint64_t word = ~uint64_t(0);
        std::memcpy(&word, bits + at, size);
        const uint64_t freeBytes = word & (word >> 1) & kLowBits;
        uint64_t white = ~(word | (word >> 1)) & kLowBits;
        // Every item's colour is cleared; the free keep theirs.
        word &= ~(kColourBits & ~(freeBytes * kGCFreeItem));
        std::memcpy(bits + at, &word, size);
        for (; white; white &= white - 1) {
            const size_t byte = at + (size_t(__builtin_ctzll(white)) >> 3);
            void* item = block->itemContaining(page + (byte << shift) + rangeLast);
            bits[byte] = kGCFreeItem;
            clearFreedItem(item);
            *link(item) = block->firstFree;
            block->firstFree = item;
            ++freed;
        }
    }
    block->numFree = uint16_t(block->numFree + freed);
    return freed;
}

// As sweepBlock, item by item, telling the sampler of every item freed.
uint32_t GCAlloc::sweepBlockReporting(GCBlock* block, MemorySampler* sampler) {
    uint32_t freed = 0;
    char* item = block->items;
    for (uint32_t i = 0; i < m_itemsPerBlock; ++i, item += m_itemSize) {
        uint8_t& state = block->stateOf(item);
        if (isFreeItem(state)) continue;
        if (!isWhite(state)) {
            state &= uint8_t(~(kGCMark | kGCQueued));
            continue;
        }
        sampler->recordDeallocation(item, m_itemSize);
        state = kGCFreeItem;
        clearFreedItem(item);
        *link(item) = block->firstFree;
        block->firstFree = item;
        ++block->numFree;
        ++freed;
    }
    return freed;
}

// Sweeps a block that finalize left on the sweep list; an empty block goes back to the
// collector, one with free items onto the free-block list. With `held`, a block with
// free items is held there instead, and the one held before goes onto the list: the
// list with the held block on top is the list there would have been.
void GCAlloc::lazySweepBlock(GCBlock* block, GCBlock** held) {
    // Sweeps come in runs down the list: the blocks ahead are asked for as in finalize,
    // the one after the next by both lines of its header, since its list links lie in
    // the second, which the next call reads first.
    if (GCBlock* following = block->nextFree) {
        if (GCBlock* afterThat = following->nextFree) {
            __builtin_prefetch(afterThat);
            __builtin_prefetch(&afterThat->nextFree);
        }
        __builtin_prefetch(following->bits);
    }
    removeFromSweepList(block);
    const uint32_t freed = sweepBlock(block);
    m_bytesAllocated -= uint64_t(freed) * m_itemSize;
    if (block->numFree == m_itemsPerBlock) {
        freeBlock(block, 0);
    } else if (block->numFree) {
        if (!held) {
            addToFreeList(block);
            return;
        }
        if (*held) addToFreeList(*held);
        *held = block;
    }
}

void GCAlloc::finishLazySweep() {
    while (m_needsSweep) lazySweepBlock(m_needsSweep);
}

// Makes every item white again and every free item's state exactly free, eight state
// bytes at a time. The bytes that stand for no item hold exactly the free state, so the
// rule leaves them as they are.
void GCAlloc::clearBlockMarks(GCBlock* block) {
    constexpr uint64_t kLowBits = 0x0101010101010101;
    constexpr uint64_t kColourBits = kLowBits * kGCFreeItem;
    uint8_t* bits = block->bits;
    for (size_t at = 0; at < m_bitsArraySize; at += 8) {
        const size_t size = std::min<size_t>(8, m_bitsArraySize - at);
        uint64_t word = 0;
        std::memcpy(&word, bits + at, size);
        const uint64_t freeBytes = (word & (word >> 1) & kLowBits) * 0xFF;
        word = (freeBytes & kColourBits) | (~freeBytes & word & ~kColourBits);
        std::memcpy(bits + at, &word, size);
    }
}

void GCAlloc::clearMarks() {
    finishLazySweep();
    for (GCBlock* block = m_firstBlock; block; block = block->next) clearBlockMarks(block);
}

// Returns the fresh items and the quick list's items to their blocks, gives back the
// budget held beyond one block's worth, and frees blocks that became empty. A block on
// the free-items list is entirely free only when a flush has just given it its last item
// (a lazy sweep frees an empty block at once, and a new block's items all go to the
// allocator when it is made), so the block is freed the moment its last item comes back,
// not found by walking the list.
void GCAlloc::flushQuickList() {
    returnFreshItems();
    while (void* item = m_quickList) {
        m_quickList = *link(item);
        auto* block = static_cast<GCBlock*>(headerOfPage(item));
        *link(item) = block->firstFree;
        block->firstFree = item;
        countReturnedItems(block, 1);
    }
    if (m_quickListBudgetSize > m_itemsPerBlock) {
        m_gc->giveBackQuickListBudget(size_t(m_quickListBudgetSize - m_itemsPerBlock) * m_itemSize);
        m_quickListBudgetSize = m_itemsPerBlock;
    }
    m_quickListBudget = m_quickListBudgetSize;
    m_newObjectColour = 0;
}

// Runs the finalizers of the dead (white) objects and sorts the blocks: one with no
// survivor is handed to the collector to free whole, a finalized kind's block whose items
// all survive has its marks cleared at once, and the rest wait on the sweep list. The walk
// covers the blocks there were when it began, [m_finalizeNext, m_finalizeBack] being those
// still to come; a block made since carries this cycle's epoch already (its objects were
// made after the marking and are live) and lies past the walk's end. The blocks ahead are
// asked for when a block is begun and its link checked only when the block is done, so
// that their misses overlap the block's work.
//
// A kind without finalizers runs nothing whose order shows, so its walk takes the blocks
// from both ends at once: each step follows two links that do not depend on each other,
// and the two headers' misses overlap where one walk would wait for each in turn.
void GCAlloc::beginFinalize() {
    assert(m_gc->isSweeping() && "finalizers run only while sweeping");
    m_finalizedInThisCycle = true;
    m_finalizeNext = m_firstBlock;
    m_finalizeBack = m_lastBlock;
}

bool GCAlloc::finalizeBlocks(uint32_t& blocks) {
    assert(m_gc->isSweeping() && "finalizers run only while sweeping");
    while (m_finalizeNext && blocks) {
        GCBlock* block = m_finalizeNext;
        GCBlock* back = m_finalizeBack;
        const bool fromBothEnds = !m_finalized && blocks >= 2 && block != back;
        GCBlock* next = block->next;
        GCBlock* prev = fromBothEnds ? back->prev : nullptr;
        // Two blocks ahead: the header after the next one, and the next one's state bytes,
        // found from its header, asked for a block ago; the same from the back.
        if (next) {
            __builtin_prefetch(next->next);
            __builtin_prefetch(next->bits);
        }
        if (prev) {
            __builtin_prefetch(prev->prev);
            __builtin_prefetch(prev->bits);
        }
        if (block == back || (fromBothEnds && next == back)) {
            m_finalizeNext = m_finalizeBack = nullptr;
        } else {
            m_finalizeNext = next;
            if (fromBothEnds) m_finalizeBack = prev;
        }
        finalizeBlock(block);
        --blocks;
        // A finalizer may have given the next block back; the walk went on past it then.
        if (m_finalizeNext && m_finalizeNext->prev != block && !fromBothEnds) std::abort();
        if (!fromBothEnds) continue;
        finalizeBlock(back);
        --blocks;
        if ((next != back && next->prev != block) || (prev != block && prev->next != back)) std::abort();
    }
    return !m_finalizeNext;
}

void GCAlloc::finalizeBlock(GCBlock* block) {
    if (block->epochBit == m_gc->epochBit()) return;
    ColourCounts counts = countColours(block->bits, m_bitsArraySize);
    if (m_finalized && counts.allocated > counts.black) {
        if (MemorySampler* sampler = m_gc->memorySampler())
            runFinalizersReportingTheDead(block, m_itemsPerBlock, m_itemSize, sampler);
        else
            runFinalizers(block, m_bitsArraySize);
        // A finalizer may have allocated from this very block: count again.
        counts = countColours(block->bits, m_bitsArraySize);
    }
    const uint32_t live = counts.black;
    const uint32_t allocated = counts.allocated;
    block->epochBit = uint8_t(m_gc->epochBit());
    if (live == 0) {
        if (block->flags & GCBlock::kNeedsSweep)
            removeFromSweepList(block);
        else if (onFreeList(block, m_firstFree))
            removeFromFreeList(block);
        block->flags |= GCBlock::kAwaitsFree;
        m_gc->addEmptyBlock(block);
    } else if (m_finalized && live == allocated) {
        if (!(block->flags & GCBlock::kNeedsSweep)) {
            clearBlockMarks(block);
            if (!onFreeList(block, m_firstFree) && block->numFree) addToFreeList(block);
        }
    } else if (!(block->flags & GCBlock::kNeedsSweep)) {
        if (onFreeList(block, m_firstFree)) removeFromFreeList(block);
        addToSweepList(block);
    }
}

void GCAlloc::sweepAndFreeEmptyBlock(GCBlock* block) {
    if (MemorySampler* sampler = m_gc->memorySampler()) {
        char* item = block->items;
        for (uint32_t i = 0; i < m_itemsPerBlock; ++i, item += m_itemSize)
            if (!isFreeItem(block->stateOf(item))) sampler->recordDeallocation(item, m_itemSize);
    }
    // The page heap clears the page; freeing counts the dead items off the bytes allocated.
    // No allocator holds an item of the block (every slice of the sweep begins by flushing
    // the quick lists, and the block is on no list to take from), so every item not on its
    // own free list is one of the dead.
    freeBlock(block, m_itemsPerBlock - block->numFree);
}

// ---------------------------------------------------------------------------------
// Large objects

GCLargeAlloc::~GCLargeAlloc() {
    while (m_first) {
        GCLargeBlock* block = m_first;
        m_first = block->next;
        m_gc->freeBlock(block, block->pages());
    }
}

// A large object has a block of whole pages of its own, its header on the first page.
// Made while a sweep is under way and before the large objects' finalize, it is born
// black, so the sweep keeps it.
void* GCLargeAlloc::alloc(size_t size, uint32_t flags) {
    if (size >= (uint64_t(1) << 32) - 4144) GCHeap::signalObjectTooLarge();
    const size_t pages = (size + GCLargeBlock::kHeaderSize + kPageSize - 1) / kPageSize;
    const uint32_t objectSize = uint32_t(pages * kPageSize - GCLargeBlock::kHeaderSize);
    if ((m_gc->m_policy.remainingMinorBudget -= int32_t(objectSize)) < 0) m_gc->collectionWork();
    auto* block = static_cast<GCLargeBlock*>(m_gc->allocBlock(
        pages, PageKind::kLargeFirst, flags & (kGCZero | kGCContainsPointers), flags & kGCCanFail));
    if (!block) return nullptr;
    block->bitsShift = 12;
    block->containsPointers = (flags & kGCContainsPointers) != 0;
    block->referenceCounted = (flags & kGCReferenceCounted) != 0;
    block->size = objectSize;
    block->gc = m_gc;
    block->bits = &block->state;
    block->allocator = this;
    block->next = m_first;
    block->state = uint8_t(flags & kGCNewObjectStateMask);
    // Once the large objects are finalized nothing clears a mark before the next cycle's
    // marking: a black one then would never be traced.
    if (m_gc->sweepUnderWay() && !m_finalizing && !m_gc->m_largeFinalized) block->state |= kGCMark;
    block->markFlags = 0;
    block->cardTable = 0;
    m_first = block;
    if (MemorySampler* sampler = m_gc->memorySampler())
        sampler->recordAllocation(block->object(), objectSize);
    m_totalBytes += objectSize;
    return block->object();
}

void GCLargeAlloc::unlink(GCLargeBlock* block) {
    GCLargeBlock** at = &m_first;
    while (*at != block) at = &(*at)->next;
    *at = block->next;
}

// As GCAlloc::free: an object the marker may still hold, or one being scanned in parts,
// is only cleared and marked freed; otherwise its pages go back at once.
void GCLargeAlloc::free(void* object) {
    auto* block = static_cast<GCLargeBlock*>(headerOfPage(object));
    if (m_gc->isSweeping() ||
        (m_gc->isMarking() && (isGrey(block->state) || (block->markFlags & GCLargeBlock::kBeingScanned)))) {
        block->state |= kGCFreedExplicitly;
        m_gc->clearObject(object);
        return;
    }
    if (m_gc->isMarking() && isBlack(block->state)) m_gc->noteMarkedObjectFreed(object);
    m_gc->m_policy.returnToMinorBudget(block->size);
    if (MemorySampler* sampler = m_gc->memorySampler()) sampler->recordDeallocation(object, block->size);
    if (block->state & kGCHasWeakRef) m_gc->clearWeakRef(object);
    block->state |= kGCFreedExplicitly;
    m_gc->m_cards.forget(block);
    unlink(block);
    m_totalBytes -= block->size;
    m_gc->freeBlock(block, block->pages());
}

// Finalizes the white large objects and hands their blocks to the collector; the black
// ones turn white for the next cycle.
void GCLargeAlloc::finalize() {
    assert(m_gc->isSweeping() && "finalizers run only while sweeping");
    m_finalizing = true;
    for (GCLargeBlock** at = &m_first; *at;) {
        GCLargeBlock* block = *at;
        if (isBlack(block->state)) {
            block->state &= uint8_t(~(kGCMark | kGCQueued));
            at = &block->next;
            continue;
        }
        *at = block->next;
        if (block->state & kGCFinalizable) {
            block->state &= uint8_t(~kGCFinalizable);
            static_cast<GCFinalizedObject*>(block->object())->~GCFinalizedObject();
        }
        if (MemorySampler* sampler = m_gc->memorySampler())
            sampler->recordDeallocation(block->object(), block->size);
        m_totalBytes -= block->size;
        m_gc->addDeadLargeBlock(block);
    }
    m_finalizing = false;
}

void GCLargeAlloc::clearMarks() {
    for (GCLargeBlock* block = m_first; block; block = block->next)
        block->state &= uint8_t(~(kGCMark | kGCQueued));
}

}  // namespace Zunder
