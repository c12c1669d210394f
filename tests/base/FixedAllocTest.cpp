#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/memory/FixedAlloc.h"
#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

char* pageOf(const void* address) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(kPageSize - 1));
}

size_t offsetInPage(const void* address) {
    return size_t(static_cast<const char*>(address) - pageOf(address));
}

bool allZero(const void* memory, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(memory);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i]) return false;
    return true;
}

size_t fixedMallocBytes() {
    size_t asked = 0, allocated = 0;
    FixedMalloc::instance()->getUsage(asked, allocated);
    EXPECT_EQ(asked, 0u);
    return allocated;
}

class FixedAllocTest : public HeapTest {
protected:
    void SetUp() override { heap = &initHeap(); }
    GCHeap* heap = nullptr;
};

// Takes every page the heap can give without growing, so the next page request fails.
std::vector<void*> exhaustPageHeap(GCHeap& heap) {
    heap.config().hardLimit = heap.totalHeapPages();
    std::vector<void*> pages;
    while (void* page = heap.allocPages(0, 1, GCHeap::kExpand | GCHeap::kCanFail)) pages.push_back(page);
    return pages;
}

// ---------------------------------------------------------------------------------
// FixedAlloc

TEST_F(FixedAllocTest, BlockHoldsItemAreaDividedByItemSizeAfterItsHeader) {
    struct Case {
        uint32_t itemSize;
        size_t itemsPerBlock;
    };
    for (auto [itemSize, itemsPerBlock] : {Case{8, 504}, {40, 100}, {1344, 3}, {2016, 2}, {4032, 1}}) {
        SCOPED_TRACE(itemSize);
        FixedAlloc allocator(itemSize, heap);
        EXPECT_EQ(allocator.itemsPerBlock(), itemsPerBlock);
        const uint64_t pagesBefore = heap->usedPages();

        std::vector<void*> items;
        std::set<size_t> offsets;
        for (size_t i = 0; i < itemsPerBlock; ++i) {
            items.push_back(allocator.alloc(itemSize));
            EXPECT_EQ(pageOf(items.back()), pageOf(items.front()));
            offsets.insert(offsetInPage(items.back()));
        }
        EXPECT_EQ(heap->usedPages(), pagesBefore + 1);
        std::set<size_t> expected;
        for (size_t i = 0; i < itemsPerBlock; ++i) expected.insert(FixedBlock::kHeaderSize + i * itemSize);
        EXPECT_EQ(offsets, expected);

        items.push_back(allocator.alloc(itemSize));
        EXPECT_NE(pageOf(items.back()), pageOf(items.front()));
        EXPECT_EQ(heap->usedPages(), pagesBefore + 2);

        for (void* item : items) FixedAlloc::free(item);
        EXPECT_EQ(heap->usedPages(), pagesBefore);
        EXPECT_EQ(allocator.blockCount(), 0u);
    }
}

TEST_F(FixedAllocTest, FullBlockLeavesAndReentersTheFreeItemsList) {
    FixedAlloc allocator(1344, heap);  // three items per block
    void* first[3];
    for (void*& item : first) item = allocator.alloc(1344);
    const uint64_t pagesWithOneBlock = heap->usedPages();

    // The full block is off the list: the next item needs a new block.
    void* second = allocator.alloc(1344);
    EXPECT_NE(pageOf(second), pageOf(first[0]));
    EXPECT_EQ(heap->usedPages(), pagesWithOneBlock + 1);

    // Freeing into the full block puts it back at the head of the list.
    FixedAlloc::free(first[1]);
    EXPECT_EQ(allocator.alloc(1344), first[1]);
    // Full again, so it leaves the list again and the second block serves.
    void* next = allocator.alloc(1344);
    EXPECT_EQ(pageOf(next), pageOf(second));
    void* last = allocator.alloc(1344);
    EXPECT_EQ(pageOf(last), pageOf(second));
    EXPECT_EQ(heap->usedPages(), pagesWithOneBlock + 1);
    EXPECT_EQ(allocator.blockCount(), 2u);

    for (void* item : {first[0], first[1], first[2], second, next, last}) FixedAlloc::free(item);
    EXPECT_EQ(allocator.blockCount(), 0u);
}

TEST_F(FixedAllocTest, FreeingLastItemReturnsBlockPage) {
    FixedAlloc allocator(2016, heap);  // two items per block
    const uint64_t pagesBefore = heap->usedPages();
    void* a1 = allocator.alloc(2016);
    void* a2 = allocator.alloc(2016);
    void* b1 = allocator.alloc(2016);
    void* b2 = allocator.alloc(2016);
    void* c1 = allocator.alloc(2016);
    ASSERT_EQ(heap->usedPages(), pagesBefore + 3);

    // Free-items list: b's block, then a's, then c's; a's block empties from the middle.
    FixedAlloc::free(a1);
    FixedAlloc::free(b1);
    FixedAlloc::free(a2);
    EXPECT_EQ(heap->usedPages(), pagesBefore + 2);
    EXPECT_EQ(allocator.blockCount(), 2u);

    // The list is still whole: b's block, then c's, then a new one.
    EXPECT_EQ(allocator.alloc(2016), b1);
    void* c2 = allocator.alloc(2016);
    EXPECT_EQ(pageOf(c2), pageOf(c1));
    void* d1 = allocator.alloc(2016);
    EXPECT_EQ(heap->usedPages(), pagesBefore + 3);

    for (void* item : {b1, b2, c1, c2, d1}) FixedAlloc::free(item);
    EXPECT_EQ(heap->usedPages(), pagesBefore);
}

TEST_F(FixedAllocTest, FreedItemsAreZeroedApartFromTheFreeLink) {
    FixedAlloc allocator(64, heap);
    void* keeper = allocator.alloc(64);
    auto* a = static_cast<char*>(allocator.alloc(64));
    auto* b = static_cast<char*>(allocator.alloc(64));
    std::memset(a, 0xAB, 64);
    std::memset(b, 0xAB, 64);

    FixedAlloc::free(a);
    EXPECT_TRUE(allZero(a, 64));  // first free item of the block: its link is null
    FixedAlloc::free(b);
    void* link;
    std::memcpy(&link, b, sizeof link);
    EXPECT_EQ(link, a);
    EXPECT_TRUE(allZero(b + sizeof(void*), 64 - sizeof(void*)));
    FixedAlloc::free(keeper);
}

// An emptied block's page goes back reading zero, written bytes and free links alike,
// and the page heap hands it out again as it is. Item sizes cleared by span (below a
// cache line) and by links, with many, two and one item per block (a full block empties
// at once), the block carved part of the way or to its end, and items freed in order or
// reversed (the free list then runs through the block in the other direction).
TEST_F(FixedAllocTest, PageOfAnEmptiedBlockComesBackClean) {
    const uint32_t itemSizes[] = {8, 16, 48, 64, 72, 256, 1008, 2016, uint32_t(FixedAlloc::kItemArea)};
    for (uint32_t itemSize : itemSizes) {
        for (bool toTheEnd : {false, true}) {
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << itemSize << (toTheEnd ? " carved to the end" : " carved in part")
                             << (reversed ? " freed last first" : ""));
                FixedAlloc allocator(itemSize, heap);
                const uint32_t count =
                    toTheEnd ? allocator.itemsPerBlock() : std::min(allocator.itemsPerBlock(), 3u);
                std::vector<char*> items;
                for (uint32_t i = 0; i < count; ++i) {
                    items.push_back(static_cast<char*>(allocator.alloc(itemSize)));
                    std::memset(items.back(), 0xAB, itemSize);
                }
                char* const page = pageOf(items.front());
                ASSERT_EQ(pageOf(items.back()), page);
                if (reversed) std::reverse(items.begin(), items.end());
                // One item freed and taken again first, so a reused item is among them.
                FixedAlloc::free(items.back());
                ASSERT_EQ(allocator.alloc(itemSize), items.back());
                std::memset(items.back(), 0xCD, itemSize);
                for (char* item : items) FixedAlloc::free(item);
                ASSERT_EQ(allocator.blockCount(), 0u);

                void* again = heap->allocPages(0, 1, GCHeap::kExpand);
                ASSERT_EQ(again, page);
                EXPECT_TRUE(allZero(again, kPageSize));
                heap->freePages(0, again);

                // The allocator's lists survived the block's going: it carves a new block.
                void* item = allocator.alloc(itemSize);
                EXPECT_EQ(allocator.blockCount(), 1u);
                FixedAlloc::free(item);
            }
        }
    }
}

// A block made on a page the heap did not know to be clean (fresh system memory) may
// hold stale bytes where no item was carved yet: its page is cleared whole as it goes.
TEST_F(FixedAllocTest, BlockOnAPageNotKnownCleanIsClearedWhole) {
    GCHeapConfig config;
    config.useVirtualMemory = false;
    heap = &initHeap(config);
    FixedAlloc allocator(256, heap);
    auto* item = static_cast<char*>(allocator.alloc(256));
    char* const page = pageOf(item);
    // Stale bytes past the carved item, as fresh system memory may hold.
    std::memset(item + 256, 0xEE, size_t(page + kPageSize - (item + 256)));
    FixedAlloc::free(item);

    void* again = heap->allocPages(0, 1, GCHeap::kExpand);
    ASSERT_EQ(again, page);
    EXPECT_TRUE(allZero(again, kPageSize));
    heap->freePages(0, again);
}

TEST_F(FixedAllocTest, ZeroFlagClearsBytesWrittenAfterTheFree) {
    FixedAlloc allocator(96, heap);
    void* keeper = allocator.alloc(96);
    auto* item = static_cast<char*>(allocator.alloc(96));
    FixedAlloc::free(item);
    std::memset(item + sizeof(void*), 0xCD, 96 - sizeof(void*));  // a stale write through a dangling pointer

    ASSERT_EQ(allocator.alloc(96, FixedAlloc::kZero), item);
    EXPECT_TRUE(allZero(item, 96));
    FixedAlloc::free(item);
    FixedAlloc::free(keeper);
}

// Random allocs and frees checked against a model: live items never share bytes, and
// a block exists exactly while it holds a live item.
TEST_F(FixedAllocTest, ItemsNeverOverlapAndBlocksLiveExactlyWhileTheyHoldItems) {
    constexpr uint32_t kItemSize = 200;  // twenty per block
    FixedAlloc allocator(kItemSize, heap);
    const uint64_t pagesBefore = heap->usedPages();
    std::mt19937 random(1102);
    std::map<char*, uint64_t> live;  // item -> tag written into it
    uint64_t nextTag = 1;

    auto checkModel = [&] {
        std::set<char*> pages;
        for (auto& [item, tag] : live) pages.insert(pageOf(item));
        ASSERT_EQ(allocator.blockCount(), pages.size());
        ASSERT_EQ(heap->usedPages(), pagesBefore + pages.size());
        size_t asked, allocated;
        allocator.getUsage(asked, allocated);
        ASSERT_EQ(asked, 0u);
        ASSERT_EQ(allocated, live.size() * kItemSize);
    };

    for (int step = 0; step < 4000; ++step) {
        const bool grow = live.size() < 20 || (live.size() < 400 && random() % 100 < 55);
        if (grow) {
            auto* item = static_cast<char*>(allocator.alloc(kItemSize));
            ASSERT_TRUE(allocator.ownsItem(item));
            ASSERT_EQ(FixedAlloc::blockOf(item)->alloc, &allocator);
            ASSERT_EQ((offsetInPage(item) - FixedBlock::kHeaderSize) % kItemSize, 0u);
            auto following = live.lower_bound(item);
            ASSERT_TRUE(following == live.end() || following->first >= item + kItemSize)
                << "overlaps a live item";
            if (following != live.begin()) {
                ASSERT_LE(std::prev(following)->first + kItemSize, item) << "overlaps a live item";
            }
            const uint64_t tag = nextTag++;
            std::memcpy(item + kItemSize - sizeof tag, &tag, sizeof tag);
            live.emplace(item, tag);
        } else {
            auto victim = std::next(live.begin(), long(random() % live.size()));
            uint64_t tag;
            std::memcpy(&tag, victim->first + kItemSize - sizeof tag, sizeof tag);
            ASSERT_EQ(tag, victim->second) << "item overwritten while live";
            FixedAlloc::free(victim->first);
            live.erase(victim);
        }
        if (step % 50 == 0) checkModel();
    }
    checkModel();
    for (auto& [item, tag] : live) FixedAlloc::free(item);
    EXPECT_EQ(allocator.blockCount(), 0u);
    EXPECT_EQ(heap->usedPages(), pagesBefore);
}

TEST_F(FixedAllocTest, OwnsItemAndFindBeginningCoverOnlyTheItemArea) {
    FixedAlloc allocator(40, heap);  // 100 items end at offset 4064, 32 bytes short of the page end
    FixedAlloc other(40, heap);
    void* item = allocator.alloc(40);
    void* foreign = other.alloc(40);
    char* page = pageOf(item);

    struct Case {
        size_t offset;
        long beginning;  // offset of the item start, or -1 outside the item area
    };
    for (auto [offset, beginning] :
         {Case{0, -1}, {63, -1}, {64, 64}, {103, 64}, {104, 104}, {4063, 4024}, {4064, -1}, {4095, -1}}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(allocator.ownsItem(page + offset), beginning >= 0);
        EXPECT_EQ(allocator.findBeginning(page + offset), beginning >= 0 ? page + beginning : nullptr);
    }
    EXPECT_FALSE(allocator.ownsItem(foreign));
    EXPECT_EQ(allocator.findBeginning(static_cast<char*>(foreign) + 8), nullptr);
    EXPECT_TRUE(other.ownsItem(foreign));

    FixedAlloc::free(item);
    FixedAlloc::free(foreign);
    EXPECT_FALSE(allocator.ownsItem(page + 64));  // the block went back with its last item
}

TEST_F(FixedAllocTest, UsageCountsAllocatedItemsTimesItemSize) {
    FixedAlloc allocator(24, heap);  // 168 per block, so 200 items span two blocks
    std::vector<void*> items;
    for (int i = 0; i < 200; ++i) items.push_back(allocator.alloc(24));
    size_t asked = 1, allocated = 0;
    allocator.getUsage(asked, allocated);
    EXPECT_EQ(asked, 0u);
    EXPECT_EQ(allocated, 200u * 24);

    for (int i = 0; i < 150; ++i) FixedAlloc::free(items[i]);
    allocator.getUsage(asked, allocated);
    EXPECT_EQ(allocated, 50u * 24);
    for (int i = 150; i < 200; ++i) FixedAlloc::free(items[i]);
    allocator.getUsage(asked, allocated);
    EXPECT_EQ(allocated, 0u);
}

TEST_F(FixedAllocTest, DestroyReturnsEveryBlock) {
    const uint64_t pagesBefore = heap->usedPages();
    FixedAllocSafe allocator(504, heap);
    for (int i = 0; i < 20; ++i) allocator.alloc(504);  // eight per block: three blocks
    EXPECT_EQ(heap->usedPages(), pagesBefore + 3);
    allocator.destroy();
    EXPECT_EQ(heap->usedPages(), pagesBefore);
    EXPECT_EQ(allocator.blockCount(), 0u);
    EXPECT_TRUE(allocator.lock().tryLock());
    allocator.lock().unlock();
}

// ---------------------------------------------------------------------------------
// An exhausted page heap

TEST_F(FixedAllocTest, MayFailRequestsAnswerNullWhenThePageHeapIsExhausted) {
    FixedAlloc allocator(64, heap);
    std::vector<void*> taken = exhaustPageHeap(*heap);
    const uint64_t pagesBefore = heap->usedPages();
    const size_t bytesBefore = fixedMallocBytes();

    EXPECT_EQ(allocator.alloc(64, FixedAlloc::kCanFail), nullptr);
    EXPECT_EQ(allocator.blockCount(), 0u);
    EXPECT_EQ(heap->fixedMalloc().alloc(64, FixedAlloc::kCanFail), nullptr);
    EXPECT_EQ(heap->fixedMalloc().alloc(5000, FixedAlloc::kCanFail | FixedAlloc::kZero), nullptr);
    EXPECT_EQ(heap->usedPages(), pagesBefore);
    EXPECT_EQ(fixedMallocBytes(), bytesBefore);

    for (void* page : taken) heap->freePages(0, page);
    void* item = allocator.alloc(64, FixedAlloc::kCanFail);
    EXPECT_NE(item, nullptr);
    FixedAlloc::free(item);
}

// The locked allocator takes the common steps in line and finishes the others out of
// line; every one of them ends with the lock free and the lists kept as the unlocked
// allocator keeps them (three items a block here).
TEST_F(FixedAllocTest, LockedAllocatorReleasesItsLockOnEveryPath) {
    FixedAllocSafe allocator(1344, heap);
    const uint64_t pagesBefore = heap->usedPages();
    void* items[4] = {};
    auto takeAndCheckPage = [&](int index, int samePageAs) {
        items[index] = allocator.alloc(1344);
        if (samePageAs >= 0) {
            EXPECT_EQ(pageOf(items[index]), pageOf(items[samePageAs]));
        }
    };
    struct Step {
        const char* name;
        std::function<void()> work;
        uint64_t pagesAfter;
    };
    const Step steps[] = {
        {"first item, on a new block", [&] { takeAndCheckPage(0, -1); }, 1},
        {"untouched item of a block with room", [&] { takeAndCheckPage(1, 0); }, 1},
        {"the block's last item, so it leaves the list", [&] { takeAndCheckPage(2, 0); }, 1},
        {"a second block for the next item",
         [&] {
             takeAndCheckPage(3, -1);
             EXPECT_NE(pageOf(items[3]), pageOf(items[0]));
         },
         2},
        {"a free into the full block, which rejoins at the head", [&] { allocator.free(items[1]); }, 2},
        {"the freed item again, cleared on request over stale bytes",
         [&] {
             std::memset(items[1], 0x5A, 1344);
             void* again = allocator.alloc(1344, FixedAlloc::kZero);
             EXPECT_EQ(again, items[1]);
             EXPECT_TRUE(allZero(again, 1344));
         },
         2},
        {"a free of the second block's only item gives its page back", [&] { allocator.free(items[3]); }, 1},
        {"frees of the rest",
         [&] {
             for (int index : {0, 1, 2}) allocator.free(items[index]);
         },
         0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.work();
        EXPECT_FALSE(allocator.lock().heldByCurrentThread());
        ASSERT_TRUE(allocator.lock().tryLock());
        allocator.lock().unlock();
        EXPECT_EQ(heap->usedPages(), pagesBefore + step.pagesAfter);
    }
}

// A thread's lock token is assigned on its first full lock; until then the in-line try
// fails without claiming the lock, and the allocator takes it the full way.
TEST_F(FixedAllocTest, AThreadsFirstLockedAllocationTakesTheLockTheFullWay) {
    FixedAllocSafe allocator(64, heap);
    std::thread([&] {
        EXPECT_FALSE(allocator.lock().tryLockInLine());
        EXPECT_FALSE(allocator.lock().heldByCurrentThread());
        void* item = allocator.alloc(64);
        EXPECT_NE(item, nullptr);
        EXPECT_FALSE(allocator.lock().heldByCurrentThread());
        ASSERT_TRUE(allocator.lock().tryLockInLine());
        EXPECT_TRUE(allocator.lock().heldByCurrentThread());
        allocator.lock().unlock();
        allocator.free(item);
    }).join();
    EXPECT_EQ(allocator.blockCount(), 0u);
}

// Records whether the size class's lock was held while the abort unwound.
class LockProbe : public AbortUnwindObject {
public:
    explicit LockProbe(SpinLock& lock) : m_lock(lock) {}
    void unwind() override {
        unwound = true;
        heldDuringUnwind = m_lock.heldByCurrentThread();
    }
    bool unwound = false;
    bool heldDuringUnwind = true;

private:
    SpinLock& m_lock;
};

TEST_F(FixedAllocTest, RequestThatMayNotFailTakesTheAbortWithTheClassLockReleased) {
    FixedAllocSafe allocator(64, heap);
    std::vector<void*> items;
    for (size_t i = 0; i < allocator.itemsPerBlock(); ++i) items.push_back(allocator.alloc(64));
    exhaustPageHeap(*heap);  // the heap's teardown takes these pages back

    LogCapture log;
    HeapEntryFrame frame;
    LockProbe probe(allocator.lock());
    frame.addAbortUnwindObject(&probe);
    EXPECT_FALSE(frame.run([&] { allocator.alloc(64); }));
    EXPECT_TRUE(probe.unwound);
    EXPECT_FALSE(probe.heldDuringUnwind);  // page-heap work never runs under the class lock
    EXPECT_FALSE(allocator.lock().heldByCurrentThread());
    ASSERT_TRUE(allocator.lock().tryLock());
    allocator.lock().unlock();
    // The heap goes away when the aborted frame ends; give its pages back before that.
    allocator.destroy();
}

TEST_F(FixedAllocTest, PlainFunctionsNeverAnswerNullButTakeTheAbort) {
    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"class item", [] { fixedMalloc(64); }},
        {"large block", [] { fixedMalloc(5000); }},
        {"calloc", [] { fixedCalloc(4, 16); }},
        {"realloc", [] { fixedRealloc(nullptr, 300); }},
    };
    GCHeap::destroy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCHeap& fresh = initHeap();
        exhaustPageHeap(fresh);
        LogCapture log;
        {
            HeapEntryFrame frame;
            EXPECT_FALSE(frame.run(c.work));
        }
        EXPECT_EQ(GCHeap::instance(), nullptr);  // the last frame of an aborted heap tears it down
        EXPECT_NE(log.text().find("error: out of memory\n"), std::string::npos) << log.text();
    }
}

// ---------------------------------------------------------------------------------
// FixedMalloc

using FixedMallocTest = FixedAllocTest;

constexpr size_t kSpecClassSizes[FixedMalloc::kClassCount] = {
    8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112, 120, 128, 136, 144,  152,  160, 168,
    176, 192, 208, 224, 232, 248, 264, 288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016};

TEST_F(FixedMallocTest, RequestUsesSmallestClassThatHoldsIt) {
    struct Case {
        size_t request;
        int classIndex;    // -1 for a large block
        size_t blockSize;  // item size, or the large block's pages in bytes
    };
    std::vector<Case> cases = {{0, 0, 8},        {1, 0, 8},        {9, 1, 16},       {200, 23, 208},
                               {2016, 40, 2016}, {2017, -1, 4096}, {4096, -1, 4096}, {4097, -1, 8192}};
    // Both ends of every class.
    for (int index = 0; index < FixedMalloc::kClassCount; ++index) {
        const size_t smallest = index == 0 ? 0 : kSpecClassSizes[index - 1] + 1;
        cases.push_back({smallest, index, kSpecClassSizes[index]});
        cases.push_back({kSpecClassSizes[index], index, kSpecClassSizes[index]});
    }

    FixedMalloc& allocator = heap->fixedMalloc();
    for (auto [request, classIndex, blockSize] : cases) {
        SCOPED_TRACE(request);
        if (classIndex >= 0) {
            EXPECT_EQ(FixedMalloc::classIndexFor(request), classIndex);
            EXPECT_EQ(allocator.sizeClass(classIndex).itemsPerBlock(), FixedAlloc::kItemArea / blockSize);
        }
        void* block = allocator.alloc(request);
        EXPECT_EQ(allocator.sizeOf(block), blockSize);
        EXPECT_EQ(offsetInPage(block) == 0, classIndex < 0);
        std::memset(block, 0x11, blockSize);
        allocator.free(block);
    }
    EXPECT_EQ(fixedMallocBytes(), 0u);
}

// A free clears all of its item, whatever the class, and nothing of the items around it.
TEST_F(FixedMallocTest, FreeClearsTheWholeItemOfEveryClassAndNoMore) {
    FixedMalloc& allocator = heap->fixedMalloc();
    for (size_t itemSize : kSpecClassSizes) {
        SCOPED_TRACE(itemSize);
        char* items[3];
        for (char*& item : items) {
            item = static_cast<char*>(allocator.alloc(itemSize));
            std::memset(item, 0xAB, itemSize);
        }
        allocator.free(items[1]);
        // The first free item of its block: the free link is null too.
        EXPECT_TRUE(allZero(items[1], itemSize));
        for (char* neighbour : {items[0], items[2]})
            EXPECT_TRUE(
                std::all_of(neighbour, neighbour + itemSize, [](char byte) { return byte == char(0xAB); }));
        allocator.free(items[0]);
        allocator.free(items[2]);
    }
    EXPECT_EQ(fixedMallocBytes(), 0u);
}

TEST_F(FixedMallocTest, LargeBlocksArePageRunsGivenBackOnFree) {
    FixedMalloc& allocator = heap->fixedMalloc();
    struct Case {
        size_t request;
        size_t pages;
    };
    // 2 MiB is beyond the heap's direct-region threshold.
    for (auto [request, pages] : {Case{2017, 1}, {8192, 2}, {8193, 3}, {100000, 25}, {2u << 20, 512}}) {
        SCOPED_TRACE(request);
        const uint64_t pagesBefore = heap->usedPages();
        auto* block = static_cast<char*>(allocator.alloc(request, FixedAlloc::kZero));
        EXPECT_EQ(offsetInPage(block), 0u);
        EXPECT_EQ(allocator.largeSize(block), pages * kPageSize);
        EXPECT_EQ(heap->usedPages(), pagesBefore + pages);
        EXPECT_EQ(allocator.largePages(), pages);
        EXPECT_EQ(fixedMallocBytes(), pages * kPageSize);
        EXPECT_TRUE(allZero(block, pages * kPageSize));
        block[pages * kPageSize - 1] = 1;
        allocator.free(block);
        EXPECT_EQ(heap->usedPages(), pagesBefore);
        EXPECT_EQ(allocator.largePages(), 0u);
    }
}

TEST_F(FixedMallocTest, UsageSumsClassItemsAndLargePages) {
    FixedMalloc& allocator = heap->fixedMalloc();
    EXPECT_EQ(fixedMallocBytes(), 0u);
    std::vector<void*> blocks;
    for (size_t request : {9, 9, 9, 2016, 2017, 10000}) blocks.push_back(allocator.alloc(request));
    EXPECT_EQ(fixedMallocBytes(), 3 * 16 + 2016 + 4096 + 3 * 4096u);
    allocator.free(blocks[0]);
    allocator.free(blocks[5]);
    EXPECT_EQ(fixedMallocBytes(), 2 * 16 + 2016 + 4096u);
    for (void* block : blocks)
        if (block != blocks[0] && block != blocks[5]) allocator.free(block);
    EXPECT_EQ(fixedMallocBytes(), 0u);
}

TEST_F(FixedMallocTest, FindBeginningAndSizeLocatesItemsLargeBlocksAndTheRootObject) {
    FixedMalloc& allocator = heap->fixedMalloc();
    auto* item = static_cast<char*>(allocator.alloc(100));     // 104-byte class
    auto* large = static_cast<char*>(allocator.alloc(10000));  // three pages
    auto* gone = static_cast<char*>(allocator.alloc(3 * kPageSize));
    allocator.free(gone);
    int onTheStack = 0;

    struct Case {
        const char* name;
        const void* address;
        const void* start;  // null: not found
        size_t size;
    };
    auto expectLookups = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const void* start = nullptr;
            size_t size = 0;
            ASSERT_EQ(allocator.findBeginningAndSize(c.address, start, size), c.start != nullptr);
            if (!c.start) continue;
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(size, c.size);
        }
    };
    expectLookups({
        {"item start", item, item, 104},
        {"item inside", item + 50, item, 104},
        {"item last byte", item + 103, item, 104},
        {"large start", large, large, 3 * kPageSize},
        {"large inside", large + 5000, large, 3 * kPageSize},
        {"large last byte", large + 3 * kPageSize - 1, large, 3 * kPageSize},
        {"freed large block", gone + 100, nullptr, 0},
        {"outside the heap", &onTheStack, nullptr, 0},
        {"header of the item's page", FixedAlloc::blockOf(item), nullptr, 0},
    });

    // The recorded root object wins over the block that holds it.
    allocator.setRootObject(large + 100, 50);
    expectLookups({
        {"in the root", large + 120, large + 100, 50},
        {"past the root", large + 150, large, 3 * kPageSize},
    });
    allocator.clearRootObject(item);  // not the recorded one: no effect
    expectLookups({{"root kept", large + 149, large + 100, 50}});
    allocator.clearRootObject(large + 100);
    expectLookups({{"root cleared", large + 120, large, 3 * kPageSize}});

    allocator.free(item);
    allocator.free(large);
}

TEST_F(FixedMallocTest, PlainMallocCountsZeroAsOneAndFreeIgnoresNull) {
    void* block = fixedMalloc(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap->fixedMalloc().sizeOf(block), 8u);
    fixedFree(nullptr);
    heap->fixedMalloc().free(nullptr);
    EXPECT_EQ(fixedMallocBytes(), 8u);
    fixedFree(block);
    EXPECT_EQ(fixedMallocBytes(), 0u);
}

TEST_F(FixedMallocTest, CallocZeroFillsEvenOverStaleBytes) {
    struct Case {
        size_t count;
        size_t size;
        size_t blockSize;
    };
    for (auto [count, size, blockSize] :
         {Case{0, 16, 8}, {16, 0, 8}, {10, 100, 1008}, {7, 7, 56}, {3, 2000, 8192}}) {
        SCOPED_TRACE(testing::Message() << count << " x " << size);
        void* keeper = nullptr;
        char* stale = nullptr;
        if (blockSize <= FixedMalloc::kLargestClassSize) {
            // A freed item with bytes written after the free is what calloc gets next.
            keeper = fixedMalloc(blockSize);
            stale = static_cast<char*>(fixedMalloc(blockSize));
            fixedFree(stale);
            std::memset(stale + sizeof(void*), 0xEE, blockSize - sizeof(void*));
        }
        auto* block = static_cast<char*>(fixedCalloc(count, size));
        if (stale) {
            ASSERT_EQ(block, stale);
        }
        EXPECT_EQ(heap->fixedMalloc().sizeOf(block), blockSize);
        EXPECT_TRUE(allZero(block, blockSize));
        fixedFree(block);
        fixedFree(keeper);
    }
    EXPECT_EQ(fixedMallocBytes(), 0u);
}

TEST_F(FixedMallocTest, ReallocCopiesTheSmallerOfOldBlockAndNewSize) {
    struct Case {
        size_t oldRequest;  // 0: start from a null pointer
        size_t newRequest;
        size_t newBlockSize;
    };
    for (auto [oldRequest, newRequest, newBlockSize] : {Case{24, 3000, 4096},
                                                        {20, 100, 104},
                                                        {2 * kPageSize, 100, 104},
                                                        {100, 100, 104},
                                                        {2017, 5000, 8192},
                                                        {5000, 2017, 4096},
                                                        {64, 0, 8},
                                                        {0, 50, 56}}) {
        SCOPED_TRACE(testing::Message() << oldRequest << " -> " << newRequest);
        FixedMalloc& allocator = heap->fixedMalloc();
        char* old = nullptr;
        size_t oldBlockSize = 0;
        if (oldRequest) {
            old = static_cast<char*>(fixedMalloc(oldRequest));
            oldBlockSize = allocator.sizeOf(old);
            for (size_t i = 0; i < oldBlockSize; ++i) old[i] = char(i % 251 + 1);
        }
        auto* resized = static_cast<char*>(fixedRealloc(old, newRequest));
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(allocator.sizeOf(resized), newBlockSize);
        const size_t copied = std::min(oldBlockSize, newRequest);
        for (size_t i = 0; i < newBlockSize; ++i) {
            const char expected = i < copied ? char(i % 251 + 1) : 0;
            if (resized[i] != expected) {
                ADD_FAILURE() << "byte " << i << " is " << int(resized[i]) << ", copied " << copied;
                break;
            }
        }
        EXPECT_EQ(fixedMallocBytes(), newBlockSize);  // the old block is gone
        fixedFree(resized);
    }
}

// Each case needs a heap of its own: the abort tears the heap down.
TEST_F(FixedMallocTest, RequestsOfFFFFF000BytesAndMoreAreTooLarge) {
    struct Case {
        const char* name;
        std::function<void*()> work;
        bool tooLarge;
    };
    const Case cases[] = {
        {"malloc 0xFFFFF000", [] { return fixedMalloc(0xFFFFF000); }, true},
        {"malloc SIZE_MAX", [] { return fixedMalloc(SIZE_MAX); }, true},
        {"may fail does not soften it",
         [] { return FixedMalloc::instance()->alloc(0xFFFFFFFF, FixedAlloc::kCanFail); }, true},
        {"realloc", [] { return fixedRealloc(fixedMalloc(16), 0xFFFFF000); }, true},
        {"calloc product overflows", [] { return fixedCalloc(SIZE_MAX / 2 + 1, 2); }, true},
        {"calloc 2^32 x 2^32", [] { return fixedCalloc(size_t(1) << 32, size_t(1) << 32); }, true},
        {"calloc product 0xFFFFF000", [] { return fixedCalloc(0xFFFFF, 0x1000); }, true},
        // Just below the limit the request is an ordinary (here: failing) page request.
        {"0xFFFFEFFF", [] { return FixedMalloc::instance()->alloc(0xFFFFEFFF, FixedAlloc::kCanFail); },
         false},
    };
    GCHeap::destroy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCHeap& fresh = initHeap();
        fresh.config().hardLimit = fresh.totalHeapPages();
        LogCapture log;
        {
            HeapEntryFrame frame;
            void* result = nullptr;
            EXPECT_EQ(frame.run([&] { result = c.work(); }), !c.tooLarge);
            EXPECT_EQ(result, nullptr);
        }
        const bool reported =
            log.text().find("Implementation limit exceeded: attempting to allocate too-large object\n") !=
            std::string::npos;
        EXPECT_EQ(reported, c.tooLarge) << log.text();
        if (GCHeap::instance()) GCHeap::destroy();
    }
}

// ---------------------------------------------------------------------------------
// Threads

// Four threads allocate, fill, check and free blocks of mixed sizes, handing some to
// each other to free, while a fifth reads the usage. A block handed out twice, or a
// list broken by an unlocked update, shows as a foreign fill pattern.
TEST_F(FixedMallocTest, ConcurrentAllocAndFreeOfMixedSizesKeepBlocksApart) {
    constexpr int kThreads = 4;
    constexpr int kSteps = 6000;
    const uint64_t pagesBefore = heap->usedPages();

    struct Block {
        unsigned char* memory;
        size_t size;
        unsigned char fill;
    };
    auto fillOf = [](int thread, int step) {
        return static_cast<unsigned char>(1 + thread * 61 + step % 53);
    };
    auto intact = [](const Block& block) {
        for (size_t i = 0; i < block.size; ++i)
            if (block.memory[i] != block.fill) return false;
        return true;
    };
    std::mutex mailboxLock;
    std::vector<Block> mailbox;  // blocks another thread frees
    std::atomic<int> broken{0};
    std::atomic<bool> running{true};

    auto worker = [&](int thread) {
        std::mt19937 random(unsigned(thread) * 7919u + 1);
        std::vector<Block> live;
        for (int step = 0; step < kSteps; ++step) {
            if (live.size() < 48 && random() % 3 != 0) {
                const size_t size = random() % 20 == 0 ? 2017 + random() % 10000 : 1 + random() % 2016;
                auto* memory = static_cast<unsigned char*>(fixedMalloc(size));
                const Block block{memory, size, fillOf(thread, step)};
                std::memset(memory, block.fill, size);
                live.push_back(block);
            } else if (!live.empty()) {
                const size_t index = random() % live.size();
                Block block = live[index];
                live[index] = live.back();
                live.pop_back();
                if (!intact(block)) ++broken;
                if (random() % 4 == 0) {
                    std::lock_guard<std::mutex> guard(mailboxLock);
                    mailbox.push_back(block);
                } else {
                    fixedFree(block.memory);
                }
            }
            if (step % 16 == 0) {
                std::vector<Block> handed;
                {
                    std::lock_guard<std::mutex> guard(mailboxLock);
                    handed.swap(mailbox);
                }
                for (const Block& block : handed) {
                    if (!intact(block)) ++broken;
                    fixedFree(block.memory);
                }
            }
        }
        for (const Block& block : live) fixedFree(block.memory);
    };

    std::thread observer([&] {
        while (running.load()) {
            size_t asked, allocated;
            FixedMalloc::instance()->getUsage(asked, allocated);
        }
    });
    std::vector<std::thread> workers;
    for (int thread = 0; thread < kThreads; ++thread) workers.emplace_back(worker, thread);
    for (std::thread& thread : workers) thread.join();
    running = false;
    observer.join();
    for (const Block& block : mailbox) fixedFree(block.memory);

    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(fixedMallocBytes(), 0u);
    EXPECT_EQ(heap->usedPages(), pagesBefore);
}

}  // namespace
}  // namespace Zunder
