#pragma once
// The memory manager's general allocator of non-collected memory: 41 size classes of
// up to 2016 bytes, each a locked fixed allocator, and page-granular large blocks from
// the page heap above that. A large block is page aligned and a class item never is
// (items follow a block header), which is how a free tells them apart. The process
// has one, embedded in the page heap.

#include <cstddef>
#include <cstdint>

#include "base/memory/FixedAlloc.h"
#include "base/vmpi/SpinLock.h"

namespace Zunder {

class GCHeap;

class FixedMalloc {
public:
    static constexpr int kClassCount = 41;
    static constexpr size_t kLargestClassSize = 2016;
    static constexpr uint16_t kClassSizes[kClassCount] = {
        8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,   96,   104, 112,
        120, 128, 136, 144, 152, 160, 168, 176, 192, 208, 224,  232,  248, 264,
        288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016};

    explicit FixedMalloc(GCHeap* heap);
    FixedMalloc(const FixedMalloc&) = delete;
    FixedMalloc& operator=(const FixedMalloc&) = delete;

    // The process-wide instance, or null.
    static FixedMalloc* instance();
    static void* globalAlloc(size_t size);
    static void globalFree(void* block);

    // Flags as for FixedAlloc: kZero, kCanFail.
    void* alloc(size_t size, int flags = 0);
    // Queued on the thread's free quarantine when one is active.
    void free(void* block);
    // Frees at once, bypassing any quarantine.
    void freeNow(void* block);

    void* largeAlloc(size_t size, int flags);
    void largeFree(void* block);
    size_t largeSize(const void* block) const;
    // The usable size of a block of this allocator.
    size_t sizeOf(const void* block) const;

    void getUsage(size_t& asked, size_t& allocated) const;
    // The start and size of the block containing `address`, if this allocator owns it.
    bool findBeginningAndSize(const void* address, const void*& start, size_t& size);
    // The root object allocated most recently, consulted first by findBeginningAndSize.
    void setRootObject(const void* start, size_t size);
    void clearRootObject(const void* start);

    void destroy();

    // Size class of a request of at most kLargestClassSize bytes.
    static int classIndexFor(size_t size);
    const FixedAllocSafe& sizeClass(int index) const { return m_classes[index]; }
    uint64_t largePages() const { return m_largePages; }

private:
    GCHeap* m_heap;
    int32_t m_partition = 0;
    mutable FixedAllocSafe m_classes[kClassCount];
    SpinLock m_rootObjectLock;
    const void* m_rootObjectStart = nullptr;
    size_t m_rootObjectSize = 0;
    mutable SpinLock m_largeLock;
    uint64_t m_largePages = 0;
};

// The process-wide allocator as plain functions. A size of 0 counts as 1; none fails:
// an exhausted heap takes the out-of-memory abort.
void* fixedMalloc(size_t size);
// Zero-filled; a count and size whose product overflows is too large an object.
void* fixedCalloc(size_t count, size_t size);
void* fixedRealloc(void* block, size_t size);
void fixedFree(void* block);

}  // namespace Zunder
