#pragma once
// Allocators of collected objects. A small-object allocator serves one size class of
// one kind (leaf, pointer, finalized leaf, finalized pointer, reference counted) from
// one-page blocks; the large allocator serves objects above 1968 bytes from page runs.
//
// A small block holds a header, its items packed at the end of the page, and one state
// byte per item (in the header area when it fits, else in an array kept by the
// collector). A block is on at most one of the allocator's list of blocks with free
// items and its needs-sweep list. Free items are linked through their first word and
// are always zero apart from that link: items are zeroed when freed or swept, so a
// small object comes back entirely zero.
//
// A new block's items are all free from the start, and all go to the allocator at
// once, as a taken free list would. They are not linked: the allocator hands them out
// in address order from a cursor over the block's untouched items (its fresh items),
// so a page is not written item by item before its objects are. The fresh items count
// as quick-list items (budget, flush); a flush links those still untouched into their
// block's free list in address order, which is the list the block would have had.

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/memory/GCObject.h"
#include "base/memory/PageSize.h"

namespace Zunder {

class GC;
class GCAlloc;
class MemorySampler;
class GCLargeAlloc;

// What the collector frees an object through: the allocator recorded in its page.
class GCAllocBase {
public:
    virtual ~GCAllocBase() = default;
    virtual void free(void* object) = 0;
};

// The start of every collector page that begins an object area: the same prefix for
// small and large blocks, so an object's state byte and allocator are found from its
// address alone.
struct GCBlockHeader {
    uint8_t bitsShift;  // state byte of page offset o is bits[o >> bitsShift]; 12 for a large block
    uint8_t containsPointers;
    uint8_t referenceCounted;
    uint32_t size;  // item size, or the object size of a large block
    GC* gc;
    uint8_t* bits;
    GCAllocBase* allocator;

    uint8_t& stateOf(const void* object) {
        return bits[(reinterpret_cast<uintptr_t>(object) & (kPageSize - 1)) >> bitsShift];
    }
};

struct GCBlock : GCBlockHeader {
    // kAwaitsFree: finalize found no survivor; the block waits, off every free list, for
    // the sweep to give its page back.
    enum Flags : uint8_t { kNeedsSweep = 1, kHasWeakRefs = 2, kAwaitsFree = 4 };

    // What marking reads, the division and the first item, shares the header's first
    // cache line with the shared prefix, so a conservative word costs one line of it.
    char* items;
    // The item of page offset o is (o - items) × divideMultiplier >> divideShift: the
    // allocator's division by the item size, kept in the block so that a conservative
    // word finds its item from the page alone.
    uint16_t divideMultiplier;
    uint8_t divideShift;
    uint8_t flags;
    uint8_t epochBit;
    uint16_t numFree;
    GCBlock* next;
    GCBlock* prev;
    void* firstFree;
    GCBlock* prevFree;
    GCBlock* nextFree;

    // The item that holds `address`, an address of this block's page; null in the header.
    void* itemContaining(const void* address) const {
        const char* at = static_cast<const char*>(address);
        if (at < items) return nullptr;
        const uint64_t index = (uint64_t(at - items) * divideMultiplier) >> divideShift;
        return items + index * size;
    }
};
static_assert(sizeof(GCBlock) == 88);

struct GCLargeBlock : GCBlockHeader {
    // kCardsPending: grey through a barrier, and only its dirty cards need tracing
    // (memory/GCCardTables.h).
    enum MarkFlags : uint8_t { kBeingScanned = 1, kCardsPending = 2 };
    static constexpr size_t kHeaderSize = 48;

    GCLargeBlock* next;
    uint8_t state;
    uint8_t markFlags;
    uint32_t cardTable;  // index + 1 of its card table while marking, or 0

    void* object() { return reinterpret_cast<char*>(this) + kHeaderSize; }
    size_t pages() const { return (size + kHeaderSize) / kPageSize; }
};
static_assert(sizeof(GCLargeBlock) <= GCLargeBlock::kHeaderSize);

inline GCBlockHeader* headerOfPage(const void* address) {
    return reinterpret_cast<GCBlockHeader*>(pageStartOf(reinterpret_cast<uintptr_t>(address)));
}
inline bool isLargeBlock(const GCBlockHeader* header) {
    return header->bitsShift == 12;
}

class GCAlloc : public GCAllocBase {
public:
    static constexpr int kSizeClassCount = 40;
    static constexpr uint32_t kLargestSize = 1968;
    static constexpr size_t kHeaderSize = sizeof(GCBlock);
    static constexpr uint16_t kSizeClasses[kSizeClassCount] = {
        8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 144, 160, 168,  176,
        184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968};
    // The size class of requests of 8 × i + 1 to 8 × (i + 1) bytes, at index i.
    static constexpr std::array<uint8_t, kLargestSize / 8> kSizeClassOfEighths = [] {
        std::array<uint8_t, kLargestSize / 8> table{};
        size_t sizeClass = 0;
        for (size_t index = 0; index < table.size(); ++index) {
            while (kSizeClasses[sizeClass] < (index + 1) * 8) ++sizeClass;
            table[index] = uint8_t(sizeClass);
        }
        return table;
    }();
    // The size class of a request of 1 to 1968 bytes.
    static int sizeClassFor(size_t size) { return kSizeClassOfEighths[(size - 1) >> 3]; }

    GCAlloc(GC* gc, uint32_t itemSize, bool containsPointers, bool referenceCounted, bool finalized,
            int sizeClass);
    ~GCAlloc() override;
    GCAlloc(const GCAlloc&) = delete;
    GCAlloc& operator=(const GCAlloc&) = delete;

    void* alloc(uint32_t flags);
    // The allocation once the collector has charged its budget.
    void* allocCharged(uint32_t flags);
    void free(void* item) override;

    // This cycle's finalize walks the blocks there are when it begins, from the first one
    // (a kind without finalizers from both ends), in parts: each call of finalizeBlocks
    // takes up to `blocks` blocks (counting them off) and answers whether the walk has
    // ended. The blocks made meanwhile are passed over (their epoch says so), and a block
    // given back meanwhile moves the walk's end on past it.
    void beginFinalize();
    bool finalizeBlocks(uint32_t& blocks);
    void finishLazySweep();
    void flushQuickList();
    void clearMarks();
    // The sweep has ended: nothing is born black any more.
    void sweepEnded() {
        m_finalizedInThisCycle = false;
        m_newObjectColour = 0;
    }
    // Sweeps (for zeroing) and frees a block that finalize found empty.
    void sweepAndFreeEmptyBlock(GCBlock* block);

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    bool containsPointers() const { return m_containsPointers; }
    uint64_t bytesAllocated() const { return m_bytesAllocated; }
    GCBlock* firstBlock() const { return m_firstBlock; }

private:
    friend class GC;

    void* allocSlow(uint32_t flags);
    void setNewObjectColour(const GCBlock* block);
    GCBlock* createBlock(bool canFail);
    void freeBlock(GCBlock* block);
    void freeBlock(GCBlock* block, uint32_t live);
    void takeBlockFreeList(GCBlock* block);
    void finalizeBlock(GCBlock* block);
    void lazySweepBlock(GCBlock* block, GCBlock** held = nullptr);
    uint32_t sweepBlock(GCBlock* block);
    uint32_t sweepBlockReporting(GCBlock* block, MemorySampler* sampler);
    void clearBlockMarks(GCBlock* block);
    void addToFreeList(GCBlock* block);
    void removeFromFreeList(GCBlock* block);
    void addToSweepList(GCBlock* block);
    void removeFromSweepList(GCBlock* block);
    void chargeBlockToQuickListBudget();
    bool tryChargeBlockToQuickListBudget();
    void paceLazySweep(GCBlock** held);
    void* popQuickList(uint32_t flags);
    void* takeFreshItem(uint32_t flags);
    void* handOut(void* item, uint32_t flags);
    void takeItemsIntoQuickList(uint32_t count);
    void returnFreshItems();
    void countReturnedItems(GCBlock* block, uint32_t count);
    void clearFreedItem(void* item);

    GCBlock* m_firstBlock = nullptr;
    GCBlock* m_lastBlock = nullptr;
    GCBlock* m_firstFree = nullptr;
    GCBlock* m_needsSweep = nullptr;
    // This cycle's finalize walk: the first and the last of the blocks it has still to take.
    GCBlock* m_finalizeNext = nullptr;
    GCBlock* m_finalizeBack = nullptr;
    void* m_quickList = nullptr;
    // The untouched items of the newest block, [m_freshItems, m_freshEnd): all zero,
    // free in their state bytes, on no list. Empty when the two are equal.
    char* m_freshItems = nullptr;
    char* m_freshEnd = nullptr;
    uint32_t m_quickListBudget;
    uint32_t m_quickListBudgetSize;
    // The colour of what the quick list hands out: black between the slices of a sweep
    // when its items come from a block whose finalize is still to come, else white.
    uint8_t m_newObjectColour = 0;
    uint32_t m_itemSize;
    uint32_t m_itemsPerBlock;
    uint64_t m_bytesAllocated = 0;
    uint32_t m_bitsShift;
    uint32_t m_bitsArraySize;
    uint32_t m_sizeClass;
    bool m_bitsInBlock;
    uint16_t m_divideMultiplier;
    uint16_t m_divideShift;
    bool m_containsPointers;
    bool m_referenceCounted;
    bool m_finalized;
    bool m_finalizedInThisCycle = false;
    GC* m_gc;
    // The needs-sweep list's length, and what the lazy sweep's pacing noted after the
    // last sweep (GCAlloc::paceLazySweep).
    uint32_t m_needsSweepCount = 0;
    uint32_t m_waitingAtPaceStart = 0;
    uint32_t m_pacedAfterSweep = 0;
    int64_t m_budgetAtPaceStart = 1;
};

class GCLargeAlloc : public GCAllocBase {
public:
    explicit GCLargeAlloc(GC* gc) : m_gc(gc) {}
    ~GCLargeAlloc() override;
    GCLargeAlloc(const GCLargeAlloc&) = delete;
    GCLargeAlloc& operator=(const GCLargeAlloc&) = delete;

    void* alloc(size_t size, uint32_t flags);
    void free(void* object) override;
    void finalize();
    void clearMarks();

    uint64_t totalBytes() const { return m_totalBytes; }
    GCLargeBlock* firstBlock() const { return m_first; }

private:
    void unlink(GCLargeBlock* block);

    GCLargeBlock* m_first = nullptr;
    bool m_finalizing = false;
    uint64_t m_totalBytes = 0;
    GC* m_gc;
};

}  // namespace Zunder
