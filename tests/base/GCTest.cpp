#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

// Weak references held from a root, so a test can ask whether objects survived
// without keeping them alive itself.
class Watch {
public:
    explicit Watch(GC* gc) : m_root(gc, m_refs, sizeof m_refs) {}
    void watch(int slot, void* object) { m_refs[slot] = GC::gcOf(object)->getWeakRef(object); }
    bool alive(int slot) const { return m_refs[slot]->peek() != nullptr; }
    GCWeakRef* ref(int slot) const { return m_refs[slot]; }

private:
    GCWeakRef* m_refs[16] = {};
    GCRoot m_root;
};

// Allocation happens in frames that are gone before the test goes on, so no stack
// word of the test refers to the objects.
__attribute__((noinline)) void allocateWatched(GC* gc, Watch& watch, int slot, void** keepIn = nullptr) {
    Node* node = new (gc) Node;
    watch.watch(slot, node);
    if (keepIn) *keepIn = node;
}

TEST_F(GCTest, SizeClassesAcrossTheBoundaries) {
    struct Case {
        size_t request;
        size_t granted;
    };
    for (auto [request, granted] : {Case{1, 8},
                                    {8, 8},
                                    {9, 16},
                                    {128, 128},
                                    {129, 144},
                                    {1312, 1312},
                                    {1313, 1968},
                                    {1968, 1968},
                                    {1969, 4048},
                                    {4048, 4048},
                                    {4049, 8144}}) {
        void* object = gc->alloc(request, kGCContainsPointers);
        EXPECT_EQ(GC::sizeOf(object), granted) << request;
        EXPECT_EQ(gc->findObjectStart(static_cast<char*>(object) + request - 1), object) << request;
        gc->free(object);
    }
}

// A lazy sweep, in every size class and kind without a finalizer, frees exactly the dead
// and keeps the survivors whole, however many state bytes its block has (from four to
// five hundred) and wherever the survivors fall among them; blocks around it are left
// alone. A dead item's state is exactly free and every byte of it past its link is
// cleared, none of its neighbours' bytes.
TEST_F(GCTest, ALazySweepFreesExactlyTheDeadOfEverySizeClass) {
    workOnlyWhenAsked();
    for (uint32_t flags : {0u, uint32_t(kGCContainsPointers)}) {
        for (const uint16_t size : GCAlloc::kSizeClasses) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", flags " << flags);
            const size_t perBlock = (kPageSize - GCAlloc::kHeaderSize) / size;
            const size_t count = 3 * perBlock;
            std::vector<void*> objects(count);
            // Every third object survives, the first and last of a block among them.
            std::vector<void*> kept(count);
            GCRoot root(gc, kept.data(), kept.size() * sizeof(void*));
            for (size_t i = 0; i < count; ++i) {
                objects[i] = gc->alloc(size, flags);
                std::memset(objects[i], uint8_t(i | 1), size);
                if (i % 3 == 0 || i % perBlock == perBlock - 1) kept[i] = objects[i];
            }
            clobberStack();
            gc->collect(false, true);
            for (size_t i = 0; i < count; ++i) {
                const bool survives = kept[i] != nullptr;
                if (survives) {
                    EXPECT_EQ(gc->findObjectStart(objects[i], false), objects[i]) << i;
                    EXPECT_TRUE(isWhite(GC::stateOf(objects[i]))) << i;
                    const auto* bytes = static_cast<const uint8_t*>(objects[i]);
                    EXPECT_EQ(std::count(bytes, bytes + size, uint8_t(i | 1)), ptrdiff_t(size)) << i;
                } else if (gc->findObjectStart(objects[i], false) == objects[i]) {
                    EXPECT_EQ(GC::stateOf(objects[i]), kGCFreeItem) << i;
                    // The first word of a free item links its free list.
                    const auto* bytes = static_cast<const uint8_t*>(objects[i]);
                    const uint8_t cleared = gc->poisonsFreedMemory() ? 0xDE : 0;
                    EXPECT_EQ(std::count(bytes + 8, bytes + size, cleared), ptrdiff_t(size) - 8) << i;
                }
            }
            std::fill(kept.begin(), kept.end(), nullptr);
            gc->collect(false, true);
        }
    }
}

// Marking follows a chain of small conservatively scanned objects through the last
// pointer of each in place, and takes the budget's nested calls for the other
// pointers. Whatever the shape (a chain far longer than the links followed at once or
// the recursion budget, the link in the first or the last word or followed by another
// pointer, a tree, the chain ending in an exactly traced object), every object reached
// keeps its memory and everything left unreached is freed.
TEST_F(GCTest, MarkingKeepsEveryObjectOfLongChainsAndTreesOfSmallObjects) {
    workOnlyWhenAsked();
    struct Shape {
        const char* name;
        uint32_t size;      // bytes of each object
        uint32_t linkWord;  // the word that names the next object of the chain
        int32_t sideWord;   // a word naming a leaf of its own, or -1
        bool endsInTraced;  // the last object names an exactly traced object
    };
    const Shape shapes[] = {
        {"link last", 16, 1, -1, false},
        {"link first, a number after it", 24, 0, -1, false},
        {"a leaf before the link", 64, 7, 3, true},
        {"a leaf after the link", 32, 1, 2, false},
    };
    // A whole collection keeps every object of `live` and frees every one of `dead`.
    auto collectKeepingOnly = [&](const std::vector<void*>& live, const std::vector<void*>& dead) {
        clobberStack();
        gc->collect(false, true);
        for (void* object : live) {
            ASSERT_EQ(gc->findObjectStart(object, false), object);
            ASSERT_FALSE(isFreeItem(GC::stateOf(object)));
        }
        for (void* object : dead) {
            if (gc->findObjectStart(object, false) == object) {
                ASSERT_TRUE(isFreeItem(GC::stateOf(object)));
            }
        }
    };
    constexpr int kLength = 3000;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto build = [&](std::vector<void*>& made) {
            void* next = nullptr;
            if (shape.endsInTraced) {
                next = new (gc) Traced;
                made.push_back(next);
            }
            for (int i = 0; i < kLength; ++i) {
                auto* words = static_cast<uintptr_t*>(gc->alloc(shape.size, kGCContainsPointers));
                for (uint32_t w = 0; w < shape.size / 8; ++w) words[w] = uintptr_t(i) * 8 + w + 1;
                words[shape.linkWord] = reinterpret_cast<uintptr_t>(next);
                if (shape.sideWord >= 0) {
                    void* leaf = gc->alloc(24, 0);
                    *static_cast<uintptr_t*>(leaf) = uintptr_t(i);
                    words[shape.sideWord] = reinterpret_cast<uintptr_t>(leaf);
                    made.push_back(leaf);
                }
                made.push_back(words);
                next = words;
            }
            return next;
        };
        std::vector<void*> live;
        std::vector<void*> dead;
        void* head = nullptr;
        GCRoot root(gc, &head, sizeof head);
        head = build(live);
        build(dead);
        collectKeepingOnly(live, dead);
        // The chain still reads as built.
        int length = 0;
        for (auto* words = static_cast<uintptr_t*>(head); words && length <= kLength;
             words = reinterpret_cast<uintptr_t*>(words[shape.linkWord])) {
            if (shape.endsInTraced && length == kLength) break;
            const int i = kLength - 1 - length;
            for (uint32_t w = 0; w < shape.size / 8; ++w) {
                if (w != shape.linkWord && int32_t(w) != shape.sideWord) {
                    ASSERT_EQ(words[w], uintptr_t(i) * 8 + w + 1);
                }
            }
            if (shape.sideWord >= 0) {
                ASSERT_EQ(*reinterpret_cast<uintptr_t*>(words[shape.sideWord]), uintptr_t(i));
            }
            ++length;
        }
        EXPECT_EQ(length, kLength);
        head = nullptr;
        gc->collect(false, true);
    }

    // A binary tree, its left child in the first word and its right one in the second.
    struct Tree {
        static void* make(GC* gc, int depth, std::vector<void*>& made) {
            auto* node = static_cast<void**>(gc->alloc(16, kGCContainsPointers));
            made.push_back(node);
            if (depth > 0) {
                node[0] = make(gc, depth - 1, made);
                node[1] = make(gc, depth - 1, made);
            }
            return node;
        }
    };
    std::vector<void*> live;
    std::vector<void*> dead;
    void* tree = nullptr;
    GCRoot root(gc, &tree, sizeof tree);
    tree = Tree::make(gc, 16, live);
    Tree::make(gc, 12, dead);
    collectKeepingOnly(live, dead);
    tree = nullptr;
}

// Every address of a small block's page, in every size class and with the state bytes
// in the page or beside it, finds the item that holds it as a plain division by the item
// size would; the header finds none.
TEST_F(GCTest, EveryAddressOfASmallBlockFindsTheItemThatHoldsIt) {
    for (uint32_t flags : {0u, uint32_t(kGCContainsPointers)}) {
        for (const uint16_t size : GCAlloc::kSizeClasses) {
            void* object = gc->alloc(size, flags);
            const auto* block = static_cast<const GCBlock*>(headerOfPage(object));
            const char* page = reinterpret_cast<const char*>(block);
            for (const char* at = page; at < page + kPageSize; ++at) {
                const char* expected =
                    at < block->items ? nullptr : block->items + size_t(at - block->items) / size * size;
                ASSERT_EQ(block->itemContaining(at), expected)
                    << "size " << size << ", flags " << flags << ", page offset " << (at - page);
            }
            gc->free(object);
        }
    }
}

TEST_F(GCTest, ObjectsComeBackZeroWithOrWithoutTheZeroFlag) {
    void* objects[200] = {};
    GCRoot root(gc, objects, sizeof objects);
    for (int i = 0; i < 200; ++i) {
        auto* object = static_cast<unsigned char*>(gc->alloc(48, kGCContainsPointers));
        for (int k = 0; k < 48; ++k) ASSERT_EQ(object[k], 0) << i;
        std::memset(object, 0xEE, 48);
        objects[i] = object;
    }
    for (void* object : objects) gc->free(object);
    for (int i = 0; i < 200; ++i) {
        auto* object = static_cast<unsigned char*>(gc->alloc(48, kGCContainsPointers));
        for (int k = 0; k < 48; ++k) ASSERT_EQ(object[k], 0) << i;
    }
}

// A new block's items are handed out from its untouched part; when its allocator gives
// them back part-way (a collection flushes every allocator), the untouched rest goes back
// to the block, and later allocations take each of the block's items once, zero.
TEST_F(GCTest, ANewBlocksItemsComeOutOnceEachAcrossAFlush) {
    constexpr size_t kSize = 432;  // nine items to a block
    const uint32_t perBlock = uint32_t((kPageSize - GCAlloc::kHeaderSize) / kSize);
    std::vector<char*> objects;
    objects.reserve(2 * perBlock);
    GCRoot root(gc, objects.data(), 2 * perBlock * sizeof(char*));
    auto allocate = [&] {
        auto* object = static_cast<char*>(gc->alloc(kSize, kGCContainsPointers));
        objects.push_back(object);
        return object;
    };
    char* const first = allocate();
    allocate();
    gc->collect(false, true);
    for (uint32_t i = 2; i < perBlock; ++i) {
        char* object = allocate();
        for (size_t k = 0; k < kSize; ++k) ASSERT_EQ(object[k], 0) << i << " byte " << k;
    }
    EXPECT_NE(headerOfPage(allocate()), headerOfPage(first)) << "the block has no item left";
    // The stress configuration flushes after every block it takes, which returns the
    // items in reverse order: the set is what holds in every configuration.
    std::vector<char*> fromTheBlock(objects.begin(), objects.begin() + perBlock);
    std::sort(fromTheBlock.begin(), fromTheBlock.end());
    for (uint32_t i = 0; i < perBlock; ++i) EXPECT_EQ(fromTheBlock[i], first + i * kSize) << i;
}

// A block whose every item went back, untouched or freed, is given back to the page heap
// by the flush that returns the last of them.
TEST_F(GCTest, ANewBlockWhoseOnlyObjectWasFreedIsGivenBackAtTheNextFlush) {
    const uint64_t pagesBefore = GCHeap::instance()->usedPages();
    void* object = gc->alloc(1312, kGCContainsPointers);
    EXPECT_EQ(GCHeap::instance()->usedPages(), pagesBefore + 1);
    gc->free(object);
    gc->collect(false, true);
    EXPECT_EQ(GCHeap::instance()->usedPages(), pagesBefore);
}

class GCPoisonTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = GCConfig::kIncremental;
        config.poisonFreedMemory = true;
        return config;
    }
};

TEST_F(GCPoisonTest, FreedItemsShowThePatternAndComeBackZero) {
    auto* object = static_cast<unsigned char*>(gc->alloc(64, kGCContainsPointers));
    std::memset(object, 0x11, 64);
    gc->free(object);
    for (int k = 8; k < 64; ++k) ASSERT_EQ(object[k], 0xDE) << k;  // the first word links the free item
    auto* again = static_cast<unsigned char*>(gc->alloc(64, kGCContainsPointers));
    ASSERT_EQ(again, object) << "the freed item is the next one handed out";
    for (int k = 0; k < 64; ++k) ASSERT_EQ(again[k], 0) << k;
}

TEST_F(GCTest, LargeObjectsSpanPagesAndInteriorAddressesFindThem) {
    auto* large = static_cast<char*>(gc->alloc(20000, kGCContainsPointers | kGCZero));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 4096, 48u);
    EXPECT_EQ(gc->findObjectStart(large + 15000), large);
    EXPECT_EQ(gc->findObjectStart(large + 15000, false), nullptr);
    EXPECT_EQ(gc->findObjectStart(large - 8), nullptr) << "the header is not part of the object";
    int local;
    EXPECT_EQ(gc->findObjectStart(&local), nullptr);
    gc->free(large);
}

// A dead large object of a region of its own (256 pages and more) goes back to the
// system as the sweep frees it, and the sweep reads nothing of it after that.
TEST_F(GCTest, SweepFreesADeadLargeObjectOfItsOwnRegion) {
    GCHeap* heap = GCHeap::instance();
    const uint64_t directBefore = heap->directLargePages();
    gc->alloc(size_t(4096) * kPageSize, 0);  // more than the heap holds free
    ASSERT_GT(heap->directLargePages(), directBefore);
    gc->collect(false, true);
    EXPECT_EQ(heap->directLargePages(), directBefore);
}

TEST_F(GCTest, StackReferenceKeepsAnObjectOnlyWhenTheStackIsScanned) {
    Watch watch(gc);
    void* volatile held = nullptr;
    allocateWatched(gc, watch, 0, const_cast<void**>(&held));
    gc->collect(true, true);
    EXPECT_TRUE(watch.alive(0));
    gc->collect(false, true);
    EXPECT_FALSE(watch.alive(0));
    held = nullptr;
}

TEST_F(GCTest, InteriorPointerOnTheStackKeepsItsObject) {
    Watch watch(gc);
    void* object = nullptr;
    allocateWatched(gc, watch, 0, &object);
    char* volatile interior = static_cast<char*>(object) + 20;
    object = nullptr;
    clobberStack();
    gc->collect(true, true);
    EXPECT_TRUE(watch.alive(0));
    EXPECT_NE(interior, nullptr);
}

TEST_F(GCTest, InsideObjectsOnlyTheStartOrStartPlusEightCounts) {
    Watch watch(gc);
    auto* holder = new (gc) Node;
    GCRoot root(gc, &holder, sizeof holder);
    void* targets[3];
    for (int i = 0; i < 3; ++i) allocateWatched(gc, watch, i, &targets[i]);
    holder->next = static_cast<Node*>(targets[0]);
    holder->other = reinterpret_cast<Node*>(static_cast<char*>(targets[1]) + 8);
    holder->payload = reinterpret_cast<uintptr_t>(targets[2]) + 16;
    for (void*& target : targets) target = nullptr;
    clobberStack();
    gc->collect(false, true);
    EXPECT_TRUE(watch.alive(0));
    EXPECT_TRUE(watch.alive(1));
    EXPECT_FALSE(watch.alive(2));
}

__attribute__((noinline)) void allocateIntoUnscannedMemory(GC* gc, Watch& watch, void** unscanned) {
    allocateWatched(gc, watch, 0, unscanned);
}

TEST_F(GCTest, ObjectHeldOnlyFromUnscannedMemoryIsCollected) {
    Watch watch(gc);
    auto* unscanned = static_cast<void**>(std::malloc(sizeof(void*)));
    allocateIntoUnscannedMemory(gc, watch, unscanned);
    clobberStack();
    // Without the stack scan, so that no stale stack word can keep the object.
    gc->collect(false, true);
    EXPECT_FALSE(watch.alive(0));
    std::free(unscanned);
}

TEST_F(GCTest, FinalizersRunOnceWhenTheObjectDies) {
    static int destroyed;
    destroyed = 0;
    [&]() __attribute__((noinline)) {
        new (gc) Finalized(&destroyed);
    }
    ();
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 1);
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 1);

    auto* deleted = new (gc) Finalized(&destroyed);
    delete deleted;
    EXPECT_EQ(destroyed, 2);
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 2);
}

// An exactly traced root whose next trace throws when asked to.
struct ThrowingRoot : GCRoot {
    explicit ThrowingRoot(GC* gc) : GCRoot(gc, nullptr, 0, false, true) {}
    bool gcTrace(GC* /*gc*/, size_t /*cursor*/) override {
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("a trace that throws");
        }
        return false;
    }
    bool throwNext = false;
};

// The collecting flag is lowered on the way out of a root pass that an exception leaves:
// a flag left raised would make every later collection do nothing.
TEST_F(GCTest, AnExceptionOutOfARootPassLowersTheCollectingFlag) {
    workOnlyWhenAsked();
    ThrowingRoot root(gc);
    static int destroyed;
    destroyed = 0;
    [&]() __attribute__((noinline)) {
        new (gc) Finalized(&destroyed);
    }
    ();
    clobberStack();
    root.throwNext = true;
    EXPECT_THROW(gc->collectionWork(), std::runtime_error);  // the cycle's first root pass
    ASSERT_TRUE(gc->isMarking());
    EXPECT_FALSE(gc->isCollecting());
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 1) << "the collection after the exception collected";
}

// Objects of the largest size class, two to a block, so a test can say which item of a
// block each one takes.
struct LargestClassObject : GCFinalizedObject {
    char payload[1900] = {};
};

// Its destructor makes a new object of its own size class and keeps it in `made`.
struct MakerInItsDestructor : LargestClassObject {
    static inline LargestClassObject* made[1] = {};
    ~MakerInItsDestructor() override { made[0] = new (GC::gcOf(this)) LargestClassObject; }
};

TEST_F(GCTest, AnObjectAFinalizerMakesInItsOwnBlockSurvivesThatBlocksSweep) {
    workOnlyWhenAsked();
    GCRoot root(gc, MakerInItsDestructor::made, sizeof MakerInItsDestructor::made);
    MakerInItsDestructor::made[0] = nullptr;
    // A block of two items: the first freed again, the second the dying maker. The
    // finalizer's allocation takes the first item, before the maker in the block.
    void* firstItem = nullptr;
    [&]() __attribute__((noinline)) {
        auto* first = new (gc) LargestClassObject;
        auto* maker = new (gc) MakerInItsDestructor;
        ASSERT_EQ(headerOfPage(first), headerOfPage(maker));
        firstItem = first;
        delete first;
    }
    ();
    clobberStack();
    gc->collect(false, true);

    LargestClassObject* made = MakerInItsDestructor::made[0];
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<void*>(made), firstItem);
    EXPECT_EQ(gc->findObjectStart(made), made) << "the block was freed with the new object in it";
    EXPECT_FALSE(isFreeItem(GC::stateOf(made)));
    gc->collect(false, true);
    EXPECT_EQ(gc->findObjectStart(made), made);
    MakerInItsDestructor::made[0] = nullptr;
}

// How many blocks of the allocator that serves `object` wait for their lazy sweep.
size_t blocksWaitingForSweep(const void* object) {
    auto* allocator = static_cast<GCAlloc*>(headerOfPage(object)->allocator);
    size_t waiting = 0;
    for (GCBlock* block = allocator->firstBlock(); block; block = block->next)
        waiting += (block->flags & GCBlock::kNeedsSweep) != 0;
    return waiting;
}

// A 16 MB heap of leaf objects of which one in eight survives, churned until a cycle has
// ended by itself: every block is left partly live after the sweep, and more free items
// wait in blocks not yet swept than the mutator allocates before the next cycle starts.
struct PartlyLiveHeap {
    static constexpr size_t kObjects = 62 * 4000;
    static constexpr size_t kObjectSize = 64;

    explicit PartlyLiveHeap(GC* gc)
        : kept(new void*[kObjects]()), root(gc, kept.get(), kObjects * sizeof(void*)) {
        for (size_t i = 0; i < kObjects; ++i) kept[i] = gc->alloc(kObjectSize, 0);
        gc->collect(false, true);
        for (size_t i = 0; i < kObjects; ++i)
            if (i % 8) kept[i] = nullptr;
        const uint32_t sweeps = gc->sweepCount();
        while (gc->sweepCount() == sweeps) gc->alloc(kObjectSize, 0);
    }

    std::unique_ptr<void*[]> kept;
    GCRoot root;
};

// Allocation sweeps the blocks of a partly live heap as it goes, so the next cycle's
// start (which must finish every lazy sweep) finds few left.
TEST_F(GCTest, TheLazySweepKeepsPaceWithAllocationUntilTheNextCycleStarts) {
    if (GCHeap::instance()->config().eagerSweep) GTEST_SKIP() << "every sweep finishes the lazy sweep";
    const PartlyLiveHeap heap(gc);
    const void* probe = heap.kept[0];
    ASSERT_FALSE(gc->isMarking());
    const size_t waitingAfterSweep = blocksWaitingForSweep(probe);
    ASSERT_GT(waitingAfterSweep, 3000u);

    // Until the next cycle starts, the blocks still waiting are read every 256
    // allocations; the last reading before the start is what the start had left.
    size_t waitingBeforeStart = waitingAfterSweep;
    while (!gc->isMarking()) {
        waitingBeforeStart = blocksWaitingForSweep(probe);
        for (int i = 0; i < 256 && !gc->isMarking(); ++i) gc->alloc(PartlyLiveHeap::kObjectSize, 0);
    }
    EXPECT_LT(waitingBeforeStart, waitingAfterSweep / 10) << "of " << waitingAfterSweep;
}

// The blocks of one allocator by list, each list from its top: those waiting for their
// lazy sweep, and those with free items (every block with free items that does not wait
// is on that list). A block is on a list's top when nothing links to it.
struct AllocatorLists {
    std::vector<GCBlock*> waiting;
    std::vector<GCBlock*> withFreeItems;
    std::vector<GCBlock*> all;
};

AllocatorLists allocatorLists(const GCAlloc* allocator) {
    AllocatorLists lists;
    GCBlock* waitingTop = nullptr;
    GCBlock* freeTop = nullptr;
    size_t withFreeItems = 0;
    for (GCBlock* block = allocator->firstBlock(); block; block = block->next) {
        lists.all.push_back(block);
        const bool waits = block->flags & GCBlock::kNeedsSweep;
        if (!waits && block->numFree) ++withFreeItems;
        if (block->prevFree) continue;
        if (waits) {
            EXPECT_EQ(waitingTop, nullptr) << "one top of the waiting list";
            waitingTop = block;
        } else if (block->numFree) {
            EXPECT_EQ(freeTop, nullptr) << "one top of the list of blocks with free items";
            freeTop = block;
        }
    }
    for (GCBlock* block = waitingTop; block; block = block->nextFree) lists.waiting.push_back(block);
    for (GCBlock* block = freeTop; block; block = block->nextFree) lists.withFreeItems.push_back(block);
    EXPECT_EQ(lists.withFreeItems.size(), withFreeItems) << "every block with free items is listed";
    return lists;
}

// Allocation sweeps the waiting blocks ahead of need, several in one slow allocation at
// times. The block it then takes is the last one swept that has free items, and the
// others swept with free items go onto the list of blocks with free items in the order
// they were swept, above the blocks already there, as if each had been put on the list
// and the top one taken; when none has free items, the list's top is taken. Checked at
// every slow allocation until the next cycle starts, on a partly live heap.
TEST_F(GCTest, ASlowAllocationTakesTheLastBlockItSweptAndListsTheOthersAboveTheRest) {
    if (GCHeap::instance()->config().eagerSweep) GTEST_SKIP() << "every sweep finishes the lazy sweep";
    const PartlyLiveHeap heap(gc);
    ASSERT_FALSE(gc->isMarking());

    const auto* allocator = static_cast<const GCAlloc*>(headerOfPage(heap.kept[0])->allocator);
    AllocatorLists before = allocatorLists(allocator);
    const GCBlockHeader* current = nullptr;
    uint32_t slowAllocations = 0;
    uint32_t severalSwept = 0;
    while (true) {
        void* item = gc->alloc(PartlyLiveHeap::kObjectSize, 0);
        if (gc->isMarking()) break;
        const GCBlockHeader* taken = headerOfPage(item);
        // Items come from the block taken until it has none left: only a slow
        // allocation changes the lists, and it takes a block other than the last.
        if (taken == current) continue;
        current = taken;
        ++slowAllocations;
        const AllocatorLists after = allocatorLists(allocator);
        ASSERT_LE(after.waiting.size(), before.waiting.size());
        const size_t sweptCount = before.waiting.size() - after.waiting.size();
        ASSERT_TRUE(
            std::equal(after.waiting.begin(), after.waiting.end(), before.waiting.begin() + sweptCount))
            << "sweeps go down the waiting list from its top";
        // The blocks swept with free items: those still there that are listed or taken.
        std::vector<GCBlock*> sweptWithFreeItems;
        for (size_t i = 0; i < sweptCount; ++i) {
            GCBlock* block = before.waiting[i];
            if (std::find(after.all.begin(), after.all.end(), block) == after.all.end()) continue;
            if (block->numFree || block == taken) sweptWithFreeItems.push_back(block);
        }
        std::vector<GCBlock*> expected;
        if (!sweptWithFreeItems.empty()) {
            EXPECT_EQ(taken, sweptWithFreeItems.back()) << "at slow allocation " << slowAllocations;
            expected.assign(sweptWithFreeItems.rbegin() + 1, sweptWithFreeItems.rend());
            expected.insert(expected.end(), before.withFreeItems.begin(), before.withFreeItems.end());
            severalSwept += sweptWithFreeItems.size() > 1;
        } else if (!before.withFreeItems.empty()) {
            EXPECT_EQ(taken, before.withFreeItems.front()) << "at slow allocation " << slowAllocations;
            expected.assign(before.withFreeItems.begin() + 1, before.withFreeItems.end());
        } else {
            expected = before.withFreeItems;  // a new block
        }
        ASSERT_EQ(after.withFreeItems, expected) << "at slow allocation " << slowAllocations;
        before = after;
    }
    EXPECT_GT(slowAllocations, 100u);
    EXPECT_GT(severalSwept, 0u) << "some slow allocation swept several blocks with free items";
}

// A finalizer that finds no free item of its size class makes a new block while the
// sweep walks the blocks; what it makes there was made after the marking and lives.
TEST_F(GCTest, AnObjectAFinalizerMakesInANewBlockSurvivesTheSweep) {
    workOnlyWhenAsked();
    GCRoot root(gc, MakerInItsDestructor::made, sizeof MakerInItsDestructor::made);
    MakerInItsDestructor::made[0] = nullptr;
    // Two full blocks: the dying maker and a kept object, then two kept objects.
    LargestClassObject* kept[3] = {};
    GCRoot keptRoot(gc, kept, sizeof kept);
    [&]() __attribute__((noinline)) {
        auto* maker = new (gc) MakerInItsDestructor;
        for (LargestClassObject*& object : kept) object = new (gc) LargestClassObject;
        ASSERT_EQ(headerOfPage(maker), headerOfPage(kept[0]));
        ASSERT_EQ(headerOfPage(kept[1]), headerOfPage(kept[2]));
    }
    ();
    clobberStack();
    gc->collect(false, true);

    LargestClassObject* made = MakerInItsDestructor::made[0];
    ASSERT_NE(made, nullptr);
    EXPECT_NE(headerOfPage(made), headerOfPage(kept[0]));
    EXPECT_NE(headerOfPage(made), headerOfPage(kept[1]));
    EXPECT_EQ(gc->findObjectStart(made), made) << "the new block was swept with the new object in it";
    gc->collect(false, true);
    EXPECT_EQ(gc->findObjectStart(made), made);
    MakerInItsDestructor::made[0] = nullptr;
}

// A before-sweep callback that finds no free item of its size class makes a new block
// before that class's finalize has passed: what it makes there was made after the
// marking and lives, though the sweep goes on to finalize the block.
TEST_F(GCTest, AnObjectABeforeSweepCallbackMakesInANewBlockSurvivesTheSweep) {
    struct Maker : GCCallback {
        explicit Maker(GC* gc) : GCCallback(gc), collector(gc) {}
        void presweep() override {
            if (!armed) return;
            made[0] = new (collector) LargestClassObject;
            firstOfItsBlock =
                static_cast<void*>(made[0]) == static_cast<const GCBlock*>(headerOfPage(made[0]))->items;
        }
        GC* collector;
        bool armed = false;
        bool firstOfItsBlock = false;
        LargestClassObject* made[1] = {};
    } maker(gc);
    GCRoot root(gc, maker.made, sizeof maker.made);
    workOnlyWhenAsked();
    maker.armed = true;
    gc->collect(false, true);
    maker.armed = false;

    LargestClassObject* made = maker.made[0];
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(maker.firstOfItsBlock) << "made as the first item of a new block";
    EXPECT_EQ(gc->findObjectStart(made), made) << "the new block was finalized with the new object in it";
    gc->collect(false, true);
    EXPECT_EQ(gc->findObjectStart(made), made);
    maker.made[0] = nullptr;
}

// A finalized object of `kSize` bytes that notes, when it is destroyed, its address in
// `destroyed`.
template <size_t kSize>
struct DestructionRecorder : GCFinalizedObject {
    static inline std::vector<const void*> destroyed;
    ~DestructionRecorder() override { destroyed.push_back(this); }
    std::array<char, kSize - sizeof(GCFinalizedObject)> payload{};
};

// Fills two blocks of the size class of `kSize` bytes with finalized objects and keeps
// those the pattern picks; after a collection exactly the others have been destroyed,
// once each and in address order within each block, and after the next one, with
// nothing kept, all of them.
template <size_t kSize>
void expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder(GC* gc, bool (*kept)(uint32_t)) {
    using Object = DestructionRecorder<kSize>;
    SCOPED_TRACE(testing::Message() << kSize << "-byte objects");
    Object::destroyed.clear();
    std::vector<Object*> dead;
    std::vector<Object*> live;
    constexpr size_t kMostKept = 1024;
    Object* keptObjects[kMostKept] = {};
    GCRoot root(gc, keptObjects, sizeof keptObjects);
    [&]() __attribute__((noinline)) {
        auto* first = new (gc) Object;
        const uint32_t items = static_cast<GCAlloc*>(headerOfPage(first)->allocator)->itemsPerBlock();
        ASSERT_LE(2 * items, kMostKept);
        for (uint32_t i = 0; i < 2 * items; ++i) {
            Object* object = i == 0 ? first : new (gc) Object;
            if (!kept(i)) {
                dead.push_back(object);
                continue;
            }
            keptObjects[live.size()] = object;
            live.push_back(object);
        }
    }
    ();
    clobberStack();
    gc->collect(false, true);

    std::vector<const void*> expected(dead.begin(), dead.end());
    std::vector<const void*> destroyed = Object::destroyed;
    for (size_t i = 1; i < destroyed.size(); ++i) {
        if (headerOfPage(destroyed[i - 1]) == headerOfPage(destroyed[i])) {
            EXPECT_LT(destroyed[i - 1], destroyed[i]) << "destroyed out of address order at " << i;
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, expected);
    for (Object* object : live) EXPECT_EQ(gc->findObjectStart(object), object);

    std::fill(std::begin(keptObjects), std::end(keptObjects), nullptr);
    gc->collect(false, true);
    EXPECT_EQ(Object::destroyed.size(), dead.size() + live.size())
        << "a kept object outlived its last reference";
}

// Item sizes whose state bytes are one per item (8, 24), sparser than the items (40),
// in the block's own page (112, 1312, 1968), and shorter than a word (1312, 1968);
// deaths spread, in runs, none and all.
TEST_F(GCTest, ASweepDestroysExactlyTheDeadFinalizedObjectsOnceEachInAddressOrder) {
    workOnlyWhenAsked();
    struct Pattern {
        const char* name;
        bool (*kept)(uint32_t);
    };
    const Pattern patterns[] = {
        {"every third kept", [](uint32_t i) { return i % 3 == 0; }},
        {"runs of seven dead", [](uint32_t i) { return i % 10 >= 7; }},
        {"none kept", [](uint32_t) { return false; }},
        {"all kept", [](uint32_t) { return true; }},
        {"the first eight and every 64th kept", [](uint32_t i) { return i < 8 || i % 64 == 63; }},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<8>(gc, pattern.kept);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<24>(gc, pattern.kept);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<40>(gc, pattern.kept);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<112>(gc, pattern.kept);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<1312>(gc, pattern.kept);
        expectEveryDeadFinalizableItemDestroyedOnceInAddressOrder<1968>(gc, pattern.kept);
    }
}

// Its destructor deletes `victim`, a dead object later in its own block.
struct DeleterOfALaterObject : GCFinalizedObject {
    ~DeleterOfALaterObject() override { delete victim.get(); }
    GCMember<Finalized> victim;
};

TEST_F(GCTest, AnObjectAFinalizerDeletesLaterInItsBlockIsDestroyedOnlyOnce) {
    workOnlyWhenAsked();
    int victimDestroyed = 0;
    [&]() __attribute__((noinline)) {
        auto* deleter = new (gc) DeleterOfALaterObject;
        auto* victim = new (gc) Finalized(&victimDestroyed);
        ASSERT_EQ(headerOfPage(deleter), headerOfPage(victim));
        ASSERT_LT(static_cast<void*>(deleter), static_cast<void*>(victim));
        deleter->victim = victim;
    }
    ();
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(victimDestroyed, 1);
    gc->collect(false, true);
    EXPECT_EQ(victimDestroyed, 1);
}

// Each trace moves the virtual clock on by 100 microseconds.
struct ClockTracedLink : GCTraceableObject {
    static inline VirtualClock* clock = nullptr;
    GCMember<ClockTracedLink> next;
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        clock->advance(100'000);
        gc->traceObjectPointer(next);
        return false;
    }
};

// Without the marking verifier, whose own reading of gcTrace would move the clock too.
class GCUnverifiedTest : public GCWithoutVerifierTest {};

TEST_F(GCUnverifiedTest, TheFinalScanTimesTheTracingTheSlicesLeftOver) {
    workOnlyWhenAsked();
    ClockTracedLink* chain[1] = {nullptr};
    GCRoot root(gc, chain, sizeof chain);
    for (int i = 0; i < 300; ++i) {
        auto* link = new (gc) ClockTracedLink;
        link->next = chain[0];
        chain[0] = link;
    }
    VirtualClock clock;
    ClockTracedLink::clock = &clock;
    {
        ScopedClockSource scope(clock);
        const GCPolicyManager& policy = gc->policy();
        auto markingTicks = [&] {
            return policy.phaseTotalTicks(GCPolicyManager::kMarkStart) +
                   policy.phaseTotalTicks(GCPolicyManager::kMarkSlice) +
                   policy.phaseTotalTicks(GCPolicyManager::kFinalScan);
        };
        const uint64_t markingBefore = markingTicks();
        const uint64_t finalScanBefore = policy.phaseTotalTicks(GCPolicyManager::kFinalScan);
        gc->collectionWork();  // starts marking and runs a first slice
        ASSERT_TRUE(gc->isMarking());
        ASSERT_LT(markingTicks() - markingBefore, 300 * 100'000u) << "the chain must outlast the first slice";
        gc->collect(false, true);
        // Every trace is timed by a marking phase: the rest of the chain by the final scan.
        EXPECT_EQ(markingTicks() - markingBefore, 300 * 100'000u);
        EXPECT_GT(policy.phaseTotalTicks(GCPolicyManager::kFinalScan) - finalScanBefore, 100 * 100'000u);
    }
    ClockTracedLink::clock = nullptr;
}

TEST_F(GCTest, WeakReferenceIsSharedAndClearsWhenItsObjectDies) {
    Watch watch(gc);
    void* object = nullptr;
    allocateWatched(gc, watch, 0, &object);
    EXPECT_EQ(gc->getWeakRef(object), gc->getWeakRef(object));
    EXPECT_EQ(gc->getWeakRef(object)->get(), object);
    object = nullptr;
    clobberStack();
    gc->collect(false, true);
    EXPECT_FALSE(watch.alive(0));
}

TEST_F(GCTest, AWeakReadInABeforeSweepCallbackKeepsItsReferentThroughThatCollection) {
    struct Reader : GCCallback {
        using GCCallback::GCCallback;
        void presweep() override {
            countedInCallback = GCWeakRef::anyCollectorRunsBeforeSweepCallbacks();
            if (ref) sawReferent = ref->get() != nullptr;
        }
        GCWeakRef* ref = nullptr;
        bool countedInCallback = false;
        bool sawReferent = false;
    } reader(gc);
    workOnlyWhenAsked();
    Watch watch(gc);
    allocateWatched(gc, watch, 0);
    allocateWatched(gc, watch, 1);
    clobberStack();
    reader.ref = watch.ref(0);
    gc->collect(false, true);
    EXPECT_TRUE(reader.countedInCallback);
    EXPECT_TRUE(reader.sawReferent);
    EXPECT_TRUE(watch.alive(0)) << "read while the callbacks ran";
    EXPECT_FALSE(watch.alive(1)) << "never read";
    EXPECT_FALSE(GCWeakRef::anyCollectorRunsBeforeSweepCallbacks())
        << "reads outside the callbacks take the short path";

    reader.ref = nullptr;
    EXPECT_NE(watch.ref(0)->get(), nullptr);
    clobberStack();
    gc->collect(false, true);
    EXPECT_FALSE(watch.alive(0)) << "a read outside the callbacks keeps nothing";
}

// A weak read keeps its referent only while the referent's own collector runs its
// before-sweep callbacks: read while another collector of the thread runs them, an
// object still dies at its own collector's next collection.
TEST_F(GCTest, AWeakReadInAnotherCollectorsBeforeSweepCallbacksKeepsNothing) {
    struct Reader : GCCallback {
        using GCCallback::GCCallback;
        void presweep() override {
            if (ref) sawReferent = ref->get() != nullptr;
        }
        GCWeakRef* ref = nullptr;
        bool sawReferent = false;
    } reader(gc);
    workOnlyWhenAsked();
    GC* other = new GC(GCHeap::instance(), GCConfig());
    {
        Watch watch(other);
        {
            GCEnterScope enter(other);
            if (other->isGreedy()) other->setGreedy(false);
            allocateWatched(other, watch, 0);
        }
        reader.ref = watch.ref(0);
        clobberStack();
        gc->collect(false, true);
        EXPECT_TRUE(reader.sawReferent);
        reader.ref = nullptr;
        {
            GCEnterScope enter(other);
            clobberStack();
            other->collect(false, true);
            EXPECT_FALSE(watch.alive(0)) << "kept by a read during the other collector's callbacks";
        }
    }
    delete other;
}

TEST_F(GCTest, ExactlyTracedObjectsKeepWhatTheyName) {
    Watch watch(gc);
    auto* traced = new (gc) Traced;
    GCRoot root(gc, &traced, sizeof traced);
    void* named = nullptr;
    void* unnamed = nullptr;
    allocateWatched(gc, watch, 0, &named);
    allocateWatched(gc, watch, 1, &unnamed);
    traced->first = static_cast<Node*>(named);
    // A pointer outside the named fields is not seen by the collector.
    *reinterpret_cast<void**>(reinterpret_cast<char*>(traced) + sizeof(Traced) - sizeof(void*)) = nullptr;
    named = unnamed = nullptr;
    clobberStack();
    gc->collect(false, true);
    EXPECT_TRUE(watch.alive(0));
    EXPECT_FALSE(watch.alive(1));
}

TEST_F(GCTest, ExactObjectFoundBeforeItsConstructorRunsIsLeftAlone) {
    // `new (gc) T(f())` may allocate T's memory before f runs; a collection in f then
    // finds memory flagged exact that holds no object yet.
    void* volatile unconstructed = Traced::operator new(sizeof(Traced), gc);
    gc->collect(true, true);
    auto* traced = ::new (const_cast<void*>(unconstructed)) Traced;
    GCRoot root(gc, &traced, sizeof traced);
    Watch watch(gc);
    void* named = nullptr;
    allocateWatched(gc, watch, 0, &named);
    traced->first = static_cast<Node*>(named);
    named = nullptr;
    clobberStack();
    gc->collect(false, true);
    EXPECT_TRUE(watch.alive(0));
}

// ---------------------------------------------------------------------------------
// Incremental marking

__attribute__((noinline)) void storeNewNode(GC* gc, Watch& watch, Node* container, bool withBarrier) {
    Node* fresh = new (gc) Node;
    watch.watch(0, fresh);
    if (withBarrier)
        container->next = fresh;
    else
        *reinterpret_cast<Node**>(&container->next) = fresh;
}

class GCIncrementalTest : public GCTest, public ::testing::WithParamInterface<bool> {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = incrementalConfig();
        config.verifyMarking = false;  // one case misses its barrier on purpose
        return config;
    }
};

TEST_P(GCIncrementalTest, OnlyBarrieredStoresBetweenSlicesKeepEveryLiveObject) {
    const bool withBarrier = GetParam();
    Watch watch(gc);
    Node* container = new (gc) Node;
    GCRoot root(gc, &container, sizeof container);

    gc->collectionWork();  // starts marking and traces the roots
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(GC::stateOf(container) & kGCFreeItem, kGCMark) << "the container was traced in the first slice";

    storeNewNode(gc, watch, container, withBarrier);
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(watch.alive(0), withBarrier);
}

INSTANTIATE_TEST_SUITE_P(Barriers, GCIncrementalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithBarrier" : "WithoutBarrier";
                         });

TEST_F(GCTest, BarrierQueuesAMarkedContainerOnce) {
    workOnlyWhenAsked();
    Node* container = new (gc) Node;
    Node* unmarked = new (gc) Node;
    GCRoot root(gc, &container, sizeof container);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(GC::stateOf(container) & kGCFreeItem, kGCMark);
    unmarked->next = container;  // an unmarked container is not queued
    EXPECT_EQ(GC::stateOf(unmarked) & kGCFreeItem, 0);
    container->next = unmarked;
    EXPECT_EQ(GC::stateOf(container) & kGCFreeItem, kGCQueued);
    container->other = unmarked;  // already queued: nothing more
    EXPECT_EQ(GC::stateOf(container) & kGCFreeItem, kGCQueued);
    gc->collect(false, true);
}

// The barrier's rules stop the process where a caller breaks them: a container queued
// again that is not black would have its colour flipped into a wrong one (white into
// free, grey into black with its trace still to come), and the marking barrier reached
// outside marking would queue work no cycle takes up.
using GCBarrierDeathTest = GCTest;

TEST_F(GCBarrierDeathTest, ABarrierUsedAgainstItsRulesStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    workOnlyWhenAsked();
    Node* container = new (gc) Node;
    Node* unmarked = new (gc) Node;
    GCRoot root(gc, &container, sizeof container);
    ASSERT_EQ(gc->phase(), GCPhase::Idle);
    EXPECT_DEATH(GC::markingSlotBarrier(&container->next, unmarked),
                 "the marking barrier acts only while marking");
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_TRUE(isBlack(GC::stateOf(container)));
    ASSERT_TRUE(isWhite(GC::stateOf(unmarked)));
    EXPECT_DEATH(gc->barrierRequeue(unmarked), "only a black container is queued again");
    container->next = unmarked;
    ASSERT_TRUE(isGrey(GC::stateOf(container)));
    EXPECT_DEATH(gc->barrierRequeue(container), "only a black container is queued again");
    gc->collect(false, true);
}

// A large exactly traced object that names its pointers 250 at a time.
struct WideTraced : GCTraceableObject {
    static constexpr size_t kCount = 10000;
    bool gcTrace(GC* gc, size_t cursor) override {
        const size_t from = cursor * 250;
        for (size_t i = from; i < std::min(kCount, from + 250); ++i) gc->traceObjectPointer(slots[i]);
        return from + 250 < kCount;
    }
    GCMember<Node> slots[kCount];
};

TEST_F(GCTest, LargeObjectTracedInPartsKeepsAWriteMadeBetweenSlices) {
    Watch watch(gc);
    auto* wide = new (gc) WideTraced;
    GCRoot root(gc, &wide, sizeof wide);
    for (size_t i = 0; i < WideTraced::kCount; ++i) wide->slots[i] = new (gc) Node;
    gc->collectionWork();
    // Marking may be part-way through the object; a store lands behind the cursor.
    storeNewNode(gc, watch, wide->slots[0], true);
    clobberStack();
    gc->collect(false, true);
    EXPECT_TRUE(watch.alive(0));
    for (size_t i = 0; i < WideTraced::kCount; i += 997) EXPECT_EQ(wide->slots[i]->payload, 0u);
}

TEST_F(GCTest, MarkStackOverflowStillMarksEveryReachableObject) {
    Watch watch(gc);
    auto* wide = new (gc) WideTraced;
    GCRoot root(gc, &wide, sizeof wide);
    for (size_t i = 0; i < WideTraced::kCount; ++i) wide->slots[i] = new (gc) Node;
    watch.watch(0, wide->slots[0]);
    watch.watch(1, wide->slots[WideTraced::kCount / 2]);
    watch.watch(2, wide->slots[WideTraced::kCount - 1]);

    // No page is left for the mark stack to grow into.
    GCHeap* heap = GCHeap::instance();
    std::vector<void*> taken;
    while (void* page = heap->allocPages(0, 1, GCHeap::kCanFail | GCHeap::kNoOOMHandling))
        taken.push_back(page);
    heap->config().hardLimit = heap->totalHeapPages();
    gc->collect(false, true);
    heap->config().hardLimit = UINT64_MAX;
    for (void* page : taken) heap->freePages(0, page);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(watch.alive(i)) << i;
}

TEST_F(GCTest, ObjectFreedWhileQueuedKeepsItsMemoryUntilTheSweep) {
    workOnlyWhenAsked();
    Node* container = new (gc) Node;
    GCRoot root(gc, &container, sizeof container);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    Node* queued = new (gc) Node;
    queued->payload = 77;
    container->next = queued;  // queues the container, not the new node
    ASSERT_TRUE(gc->isMarking());
    uint8_t& state = GC::stateOf(queued);
    state = uint8_t((state & ~kGCFreeItem) | kGCQueued);
    gc->free(queued);
    EXPECT_TRUE(state & kGCFreedExplicitly);
    EXPECT_EQ(queued->payload, 0u) << "cleared at once";
    EXPECT_NE(state & kGCFreeItem, kGCFreeItem) << "not reusable before the sweep";
    container->next = nullptr;
    gc->collect(false, true);
}

// Runs `body` with an entered collector of `mode` on a fresh page heap.
template <class Body>
void withCollector(const GCConfig& config, Body&& body) {
    GCHeap::init(GCHeapConfig());
    {
        HeapEntryFrame frame;
        GC* gc = new GC(GCHeap::instance(), config);
        {
            GCEnterScope scope(gc);
            body(gc);
        }
        delete gc;
    }
    GCHeap::destroy();
}

template <class Body>
void withCollector(GCConfig::Mode mode, Body&& body) {
    GCConfig config;
    config.mode = mode;
    withCollector(config, body);
}

// How many sweeps ten small allocations cause.
uint32_t sweepsOverTenAllocations(GC* gc) {
    const uint32_t sweeps = gc->sweepCount();
    for (int i = 0; i < 10; ++i) gc->alloc(16, kGCContainsPointers);
    return gc->sweepCount() - sweeps;
}

TEST(GCGreedy, EveryAllocationDoesCollectionWork) {
    withCollector(GCConfig::kGreedy, [](GC* gc) {
        EXPECT_LT(gc->policy().remainingMinorBudget, 0);
        EXPECT_GE(sweepsOverTenAllocations(gc), 3u) << "cycles run back to back";
    });
}

TEST(GCGreedy, AnIncrementalCollectorTurnedGreedyWorksFromTheNextAllocationUntilTurnedBack) {
    withCollector(GCConfig::kIncremental, [](GC* gc) {
        EXPECT_EQ(sweepsOverTenAllocations(gc), 0u) << "a fresh collector has a budget to spend";
        gc->setGreedy(true);
        EXPECT_TRUE(gc->isGreedy());
        EXPECT_GE(sweepsOverTenAllocations(gc), 3u) << "cycles run back to back";
        gc->setGreedy(false);
        gc->alloc(16, kGCContainsPointers);  // the overdrawn budget is settled once
        EXPECT_EQ(sweepsOverTenAllocations(gc), 0u) << "the budgets hold again";
    });
}

// A list of nodes long enough that marking it takes many greedy slices.
__attribute__((noinline)) Node* makeList(GC* gc, int length) {
    Node* head = nullptr;
    for (int i = 0; i < length; ++i) {
        Node* node = new (gc) Node;
        node->next = head;
        node->payload = uintptr_t(i);
        head = node;
    }
    return head;
}

TEST(GCGreedy, MarkingRunsInSlicesWithTheProgramRunningBetweenThem) {
    withCollector(GCConfig::kGreedy, [](GC* gc) {
        Node* head = nullptr;
        GCRoot root(gc, &head, sizeof head);
        head = makeList(gc, 4000);
        gc->collect(false, true);
        while (!gc->isMarking()) gc->alloc(16, kGCContainsPointers);
        const uint32_t sweeps = gc->sweepCount();
        auto whiteNodes = [&] {
            int white = 0;
            for (Node* node = head; node; node = node->next) white += (GC::stateOf(node) & kGCMark) == 0;
            return white;
        };
        const int whiteAfterFirstSlice = whiteNodes();
        EXPECT_GT(whiteAfterFirstSlice, 0) << "the first slice leaves work for later ones";
        int allocations = 0;
        int fewestWhite = whiteAfterFirstSlice;
        while (gc->sweepCount() == sweeps && allocations < 1000) {
            // The program changes the graph between slices: while a slice runs, the
            // moved node is held only by the head, which is marked early.
            Node* moved = head->next->next;
            head->next->next = moved->next;
            head->other = moved;
            gc->alloc(16, kGCContainsPointers);
            ++allocations;
            if (gc->sweepCount() == sweeps) fewestWhite = std::min(fewestWhite, whiteNodes());
            head->next->next = moved;
            head->other = nullptr;
        }
        EXPECT_GT(allocations, 8) << "marking stays in progress across allocations";
        EXPECT_LT(allocations, 200) << "and a cycle still ends soon";
        EXPECT_LT(fewestWhite, whiteAfterFirstSlice / 2) << "each slice takes its share";
        int length = 0;
        for (Node* node = head; node; node = node->next) ++length;
        EXPECT_EQ(length, 4000);
    });
}

TEST(GCGreedy, TheReapStressModeReapsAtEveryAllocation) {
    for (bool reapAtEveryAllocation : {false, true}) {
        SCOPED_TRACE(reapAtEveryAllocation);
        GCConfig config;
        config.mode = GCConfig::kGreedy;
        config.reapAtEveryAllocation = reapAtEveryAllocation;
        withCollector(config, [&](GC* gc) {
            EXPECT_EQ(gc->reapsAtEveryAllocation(), reapAtEveryAllocation);
            static int destroyed;
            destroyed = 0;
            const uint32_t reaps = gc->policy().phaseCount(GCPolicyManager::kReap);
            for (int i = 0; i < 20; ++i) {
                [&]() __attribute__((noinline)) {
                    new (gc) Counted(&destroyed);
                }
                ();
                gc->alloc(16, kGCContainsPointers);
            }
            const uint32_t reaped = gc->policy().phaseCount(GCPolicyManager::kReap) - reaps;
            if (reapAtEveryAllocation) {
                EXPECT_GE(reaped, 19u);
                EXPECT_GE(destroyed, 10) << "an object nothing counts dies at the allocation after it";
            } else {
                EXPECT_EQ(reaped, 0u) << "only sweeps end them";
            }
        });
    }
}

// Memory noted outside the heap moves the allocation budget by at most INT32_MAX bytes
// a note, and a budget near either end of its range stops there instead of
// overflowing. A disabled collector does no collection work at a negative budget, so
// the budget shows what the note left.
TEST(GCExternalMemory, ANoteNearEitherEndOfTheBudgetSaturates) {
    const struct Case {
        const char* what;
        int32_t budget;
        bool allocation;
        size_t bytes;
        int32_t expected;
    } cases[] = {
        {"a positive budget given back the most", 1, false, size_t(INT32_MAX), INT32_MAX},
        {"a full budget given back everything", INT32_MAX - 10, false, SIZE_MAX, INT32_MAX},
        {"a budget near the bottom charged", INT32_MIN + 10, true, 1000, INT32_MIN},
        {"a negative budget charged everything", -1, true, SIZE_MAX, INT32_MIN},
        {"a small charge", 5000, true, 1000, 4000},
        {"a small return", -5000, false, 1000, -4000},
    };
    withCollector(GCConfig::kDisabled, [&](GC* gc) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            gc->policy().remainingMinorBudget = c.budget;
            if (c.allocation)
                gc->noteExternalAllocation(c.bytes, 2);
            else
                gc->noteExternalDeallocation(c.bytes, 2);
            EXPECT_EQ(gc->policy().remainingMinorBudget, c.expected);
        }
    });
}

// An item freed explicitly gives its bytes back to the budget, which may stand at its
// largest after a large external note: it stays there.
TEST(GCExternalMemory, AnItemFreedIntoAFullBudgetLeavesItFull) {
    withCollector(GCConfig::kDisabled, [&](GC* gc) {
        void* item = gc->alloc(64, 0);
        gc->noteExternalDeallocation(SIZE_MAX, 2);
        ASSERT_EQ(gc->policy().remainingMinorBudget, INT32_MAX);
        gc->free(item);
        EXPECT_EQ(gc->policy().remainingMinorBudget, INT32_MAX);
    });
}

// ---------------------------------------------------------------------------------
// Reference counting

TEST_F(GCTest, UnreferencedCountedObjectDiesAtTheNextReap) {
    static int destroyed;
    destroyed = 0;
    [&]() __attribute__((noinline)) {
        new (gc) Counted(&destroyed);
    }
    ();
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(gc->zct().count(), 0u);
}

// The allocation a `new` expression makes before its constructor runs is all zero; a
// reap that pins the stack meanwhile must leave it alone.
TEST_F(GCTest, AReapWhileACountedObjectAwaitsItsConstructorLeavesItsMemoryAlone) {
    Counted* volatile inTheTable = new (gc) Counted;  // so that the reap runs
    void* volatile unconstructed = RCObject::operator new(sizeof(Counted), gc);
    gc->zct().reap(true);
    EXPECT_TRUE(inTheTable->isInZCT()) << "the stack pins it";
    const auto* words = static_cast<const uint64_t*>(unconstructed);
    for (size_t i = 0; i < sizeof(Counted) / 8; ++i) EXPECT_EQ(words[i], 0u) << i;
    RCObject::operator delete(unconstructed, gc, 0);
    inTheTable = nullptr;
}

TEST_F(GCTest, StackWordPinsACountedObjectThroughOneReap) {
    static int destroyed;
    destroyed = 0;
    Counted* volatile pinned = new (gc) Counted(&destroyed);
    EXPECT_TRUE(pinned->isInZCT());
    gc->zct().reap(true);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(pinned->isInZCT());
    EXPECT_FALSE(pinned->isPinned()) << "survivors lose their pin";
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1) << "without a pinning scan nothing keeps it";
    pinned = nullptr;
}

TEST_F(GCTest, CountsFollowBarrieredStores) {
    static int destroyed;
    destroyed = 0;
    Counted* parent = new (gc) Counted(&destroyed);
    GCRoot root(gc, &parent, sizeof parent);
    Counted* child = new (gc) Counted(&destroyed);
    parent->child = child;
    EXPECT_EQ(child->refCount(), 1u);
    EXPECT_FALSE(child->isInZCT());
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1) << "only the unreferenced parent died (the root is not counted)";
}

TEST_F(GCTest, ReenteringTheTableTakesANewIndex) {
    Counted* holder = new (gc) Counted;
    Counted* object = new (gc) Counted;
    const uint32_t firstIndex = (object->composite() & RCObject::kIndexMask) >> RCObject::kIndexShift;
    holder->child = object;
    EXPECT_FALSE(object->isInZCT());
    holder->child = nullptr;
    EXPECT_TRUE(object->isInZCT());
    EXPECT_NE((object->composite() & RCObject::kIndexMask) >> RCObject::kIndexShift, firstIndex);
    Counted* volatile keep1 = holder;
    Counted* volatile keep2 = object;
    gc->zct().reap(true);
    EXPECT_TRUE(keep1->isInZCT());
    EXPECT_TRUE(keep2->isInZCT());
}

TEST_F(GCTest, CountBecomesStickyAfter254References) {
    Counted* object = new (gc) Counted;
    for (int i = 0; i < 254; ++i) object->incrementRef();
    EXPECT_TRUE(object->isSticky());
    const uint32_t composite = object->composite();
    object->decrementRef();
    object->incrementRef();
    EXPECT_EQ(object->composite(), composite);
}

TEST_F(GCTest, ReleasingAMarkedObjectDuringTheSweepEntersTheTable) {
    static int destroyed;
    destroyed = 0;
    struct Releaser : GCCallback {
        using GCCallback::GCCallback;
        void presweep() override {
            if (holder) holder->child = nullptr;
        }
        Counted* holder = nullptr;
    } releaser(gc);
    Counted* holder = new (gc) Counted;
    GCRoot root(gc, &holder, sizeof holder);
    holder->child = new (gc) Counted(&destroyed);
    for (int i = 0; i < 3; ++i) holder->incrementRef();
    releaser.holder = holder;
    Counted* child = holder->child;
    // The child is reachable, so it is marked: only the sweep phase matters here.
    gc->collect(false, true);
    EXPECT_TRUE(child->isInZCT()) << "a marked object still enters the table";
    child = nullptr;
}

TEST_F(GCTest, ACountedReferenceBetweenObjectsDyingInOneSweepIsReleasedSafely) {
    static int destroyed;
    destroyed = 0;
    Counted* survivor = new (gc) Counted(&destroyed);
    GCRoot root(gc, &survivor, sizeof survivor);
    // The child sits before its holder, so the sweep finalizes it first; the holder's
    // release then meets an object that is already destroyed.
    [&]() __attribute__((noinline)) {
        Counted* child = new (gc) Counted(&destroyed);
        Counted* holder = new (gc) Counted(&destroyed);
        holder->child = child;
        Counted* holderOfSurvivor = new (gc) Counted(&destroyed);
        holderOfSurvivor->child = survivor;
        for (Counted* object : {child, holder, holderOfSurvivor}) object->incrementRef();
    }
    ();
    EXPECT_EQ(survivor->refCount(), 1u);
    clobberStack();
    gc->collect(false, false);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(survivor->refCount(), 0u) << "a survivor's count drops with its dead holder";
}

// ---------------------------------------------------------------------------------
// Objects destroyed while the marker holds them

// A large object that names its child in many parts, so that a mark slice ends with
// it part-way traced. Its magic word is cleared with the rest of the freed object, so
// a trace of it after its destruction shows.
template <class Base>
struct TracedInParts : Base {
    static constexpr uint64_t kAlive = 0x11A11FE;
    static constexpr size_t kParts = size_t(1) << 22;
    bool gcTrace(GC* gc, size_t cursor) override {
        if (magic != kAlive) ++tracedAfterDestruction;
        gc->traceObjectPointer(child);
        return cursor + 1 < kParts;
    }
    static inline int tracedAfterDestruction = 0;
    uint64_t magic = kAlive;
    GCMember<Node> child;
    char padding[GC::kLargestSmallObject] = {};
};

class GCSliceTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = incrementalConfig();
        config.fixedMarkSlices = true;
        return config;
    }
};

// Fills its block with one other: two to a page.
struct FinalizedPair : Finalized {
    using Finalized::Finalized;
    char padding[GC::kLargestSmallObject - sizeof(Finalized)] = {};
};

// A cycle that allocation ends sweeps in slices: its pause runs no finalizer, and the
// slices that follow, with the program running between them, each run a bounded batch.
// Meanwhile a survivor keeps its weak reference, whether its block's finalize has
// passed or not, a free takes effect at once, and a whole collection ends the sweep
// before its own cycle.
TEST_F(GCTest, ACycleEndedByAllocationRunsItsFinalizersInSlicesAfterItsPause) {
    workOnlyWhenAsked();
    enum class End { kSlices, kCollect };
    for (End end : {End::kSlices, End::kCollect}) {
        SCOPED_TRACE(end == End::kSlices ? "slices" : "collect");
        int dead = 0;
        int kept = 0;
        // Survivors fill their blocks, which their finalize finds all live and clears.
        constexpr int kSurvivors = 32;
        constexpr int kDead = 400;
        void* survivors[kSurvivors] = {};
        GCRoot root(gc, survivors, sizeof survivors);
        [&]() __attribute__((noinline)) {
            for (void*& survivor : survivors) survivor = new (gc) FinalizedPair(&kept);
            for (int i = 0; i < kDead; ++i) new (gc) FinalizedPair(&dead);
        }
        ();
        clobberStack();
        gc->setGreedy(true);
        for (int i = 0; i < 1000 && !gc->sweepUnderWay(); ++i) gc->collectionWork();
        ASSERT_TRUE(gc->sweepUnderWay()) << "a greedy cycle ends by allocation";
        EXPECT_EQ(dead, 0) << "the cycle's pause runs no finalizer";
        if (end == End::kCollect) {
            gc->setGreedy(false);
            gc->collect(false, true);
            EXPECT_FALSE(gc->sweepUnderWay());
            EXPECT_EQ(dead, kDead);
        } else {
            int slices = 0;
            while (gc->sweepUnderWay()) {
                const int before = dead;
                gc->collectionWork();
                // A survivor's first weak reference, asked for before or after its block's
                // finalize; making it runs one more slice.
                void* survivor = survivors[slices % kSurvivors];
                EXPECT_EQ(gc->getWeakRef(survivor)->get(), survivor) << "slice " << slices;
                ++slices;
                EXPECT_LE(dead - before, 2 * 2 * 8) << "a slice finalizes a bounded batch";
            }
            gc->setGreedy(false);
            EXPECT_GT(slices, 4);
            EXPECT_EQ(dead, kDead);

            // Between slices a free gives its item back at once.
            gc->setGreedy(true);
            for (int i = 0; i < 1000 && !gc->sweepUnderWay(); ++i) gc->collectionWork();
            ASSERT_TRUE(gc->sweepUnderWay());
            gc->setGreedy(false);
            void* freed = gc->alloc(GC::kLargestSmallObject, kGCContainsPointers);
            gc->free(freed);
            // The item is free at once; when it was the last of its block, the block went
            // back to the heap with it, and its state bytes are not there to read.
            const bool blockGone = gc->findObjectStart(freed, true) == nullptr;
            EXPECT_TRUE(blockGone || isFreeItem(GC::stateOf(freed)));
        }
        EXPECT_EQ(kept, 0);
        std::fill(std::begin(survivors), std::end(survivors), nullptr);
        gc->collect(false, true);
        EXPECT_EQ(kept, kSurvivors);
    }
}

// Between a sweep's slices an allocator keeps the free list it took from a block whose
// finalize is still to come: everything it hands out from there is born black, not only
// the first, and the next slice gives the rest of that list back to its block before
// it walks.
TEST_F(GCTest, BetweenSweepSlicesEveryObjectFromABlockStillToBeFinalizedSurvivesItsFinalize) {
    workOnlyWhenAsked();
    int dead = 0;
    constexpr int kBlocks = 12;
    static_assert(sizeof(Finalized) == 16);
    constexpr int kPerBlock = int((kPageSize - GCAlloc::kHeaderSize) / sizeof(Finalized));
    constexpr int kKeptEvery = 10;
    std::vector<Finalized*> kept(kBlocks * kPerBlock / kKeptEvery);
    GCRoot keptRoot(gc, kept.data(), kept.size() * sizeof(Finalized*));
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < kBlocks * kPerBlock; ++i) {
            auto* object = new (gc) Finalized(&dead);
            if (i % kKeptEvery == 0) kept[size_t(i / kKeptEvery)] = object;
        }
    }
    ();
    clobberStack();
    // The dead go, and every block is left with free items on its own list.
    gc->collect(false, true);
    ASSERT_EQ(dead, kBlocks * kPerBlock - int(kept.size()));
    dead = 0;

    gc->setGreedy(true);
    for (int i = 0; i < 1000 && !gc->sweepUnderWay(); ++i) gc->collectionWork();
    ASSERT_TRUE(gc->sweepUnderWay()) << "a greedy cycle ends by allocation";
    gc->setGreedy(false);
    // The allocations below run no slice: no slice has walked the blocks yet, and the
    // allocations come from one of them.
    gc->policy().remainingMinorBudget = 1 << 20;
    int bornDead = 0;
    constexpr int kMade = 40;
    Finalized* made[kMade] = {};
    GCRoot madeRoot(gc, made, sizeof made);
    for (Finalized*& object : made) object = new (gc) Finalized(&bornDead);
    EXPECT_NE(static_cast<const GCBlock*>(headerOfPage(made[0]))->epochBit, gc->epochBit())
        << "the first object comes from a block the sweep has still to finalize";
    for (Finalized* object : made) EXPECT_TRUE(isBlack(GC::stateOf(object)));
    while (gc->sweepUnderWay()) gc->finishSweep();
    EXPECT_EQ(bornDead, 0) << "objects made between the slices survive their block's finalize";
    EXPECT_EQ(dead, 0);

    // The rest of the list went back whole: every free item is handed out once.
    std::vector<Finalized*> more(kBlocks * kPerBlock);
    GCRoot moreRoot(gc, more.data(), more.size() * sizeof(Finalized*));
    for (Finalized*& object : more) object = new (gc) Finalized(&bornDead);
    std::vector<Finalized*> all = more;
    all.insert(all.end(), kept.begin(), kept.end());
    all.insert(all.end(), std::begin(made), std::end(made));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an item handed out twice";
    std::fill(more.begin(), more.end(), nullptr);
    std::fill(std::begin(made), std::end(made), nullptr);
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(bornDead, kMade + kBlocks * kPerBlock);
    EXPECT_EQ(dead, 0);
    // The survivors go while their counter is still here.
    std::fill(kept.begin(), kept.end(), nullptr);
    gc->collect(false, true);
    EXPECT_EQ(dead, int(kept.size()));
}

TEST_F(GCSliceTest, AnObjectDestroyedWhileQueuedOrPartWayTracedIsNotTracedAgain) {
    enum class Death { kReaped, kDeleted };
    enum class Held { kQueued, kPartWayTraced };
    const struct Case {
        Death death;
        Held held;
    } cases[] = {{Death::kReaped, Held::kQueued},
                 {Death::kReaped, Held::kPartWayTraced},
                 {Death::kDeleted, Held::kQueued},
                 {Death::kDeleted, Held::kPartWayTraced}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "reaped " << (c.death == Death::kReaped) << ", queued " << (c.held == Held::kQueued));
        TracedInParts<RCObject>::tracedAfterDestruction = 0;
        TracedInParts<GCTraceableObject>::tracedAfterDestruction = 0;
        GCTraceableObject* object = c.death == Death::kReaped
                                        ? static_cast<GCTraceableObject*>(new (gc) TracedInParts<RCObject>)
                                        : new (gc) TracedInParts<GCTraceableObject>;
        void* held[1] = {c.held == Held::kPartWayTraced ? object : nullptr};
        GCRoot root(gc, held, sizeof held);
        gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        if (c.held == Held::kQueued) {
            gc->traceObjectPointer(object);
            ASSERT_EQ(GC::stateOf(object) & kGCFreeItem, kGCQueued);
        } else {
            ASSERT_EQ(GC::stateOf(object) & kGCFreeItem, kGCMark) << "the first slice began tracing it";
            held[0] = nullptr;
        }
        if (c.death == Death::kReaped)
            gc->zct().reap(false);
        else
            delete object;
        gc->collect(false, true);
        EXPECT_EQ(TracedInParts<RCObject>::tracedAfterDestruction +
                      TracedInParts<GCTraceableObject>::tracedAfterDestruction,
                  0);
    }
}

// A clock that moves on by two milliseconds at every read: a mark slice ends at its
// first look at the clock.
class SliceOutrunningClock final : public MarkerClock {
public:
    uint64_t monotonicNanos() override { return m_now += 2'000'000; }

private:
    uint64_t m_now = 0;
};

// A large object of two 256-pointer parts; it counts the slots it traces.
struct TwoPartArray : GCTraceableObject {
    static constexpr size_t kSlotsPerPart = 256;
    GCMember<GCObject> slots[2 * kSlotsPerPart];
    bool gcTrace(GC* gc, size_t cursor) override {
        for (size_t i = cursor * kSlotsPerPart; i < (cursor + 1) * kSlotsPerPart; ++i)
            gc->traceObjectPointer(slots[i]);
        slotsTraced += kSlotsPerPart;
        return cursor == 0;
    }
    static inline uint64_t slotsTraced = 0;
};

// Rooted two-part arrays, every slot naming one leaf, all marked by a collection.
struct MarkedArrays {
    MarkedArrays(GC* gc, size_t count)
        : arrays(count),
          root(gc, arrays.data(), count * sizeof(TwoPartArray*)),
          leafRoot(gc, leaf, sizeof leaf) {
        leaf[0] = new (gc) GCObject;
        for (TwoPartArray*& array : arrays) {
            array = new (gc) TwoPartArray;
            for (auto& slot : array->slots) slot = static_cast<GCObject*>(leaf[0]);
        }
        gc->collect(false, true);
    }
    std::vector<TwoPartArray*> arrays;
    void* leaf[1] = {};
    GCRoot root;
    GCRoot leafRoot;
};

// A slice reads its clock between batches of items; an item may be a part of hundreds
// of pointers, so a batch also ends after about a thousand pointers. With 120 such
// objects grey at once, the slice must stop after a few of them, not after a hundred.
TEST_F(GCSliceTest, AMarkSliceOverLargePartsLooksAtItsClockWithinAFewParts) {
    MarkedArrays marked(gc, 120);
    ASSERT_FALSE(gc->isMarking());
    {
        SliceOutrunningClock clock;
        ScopedClockSource scoped(clock);
        gc->collectionWork();  // starts the cycle and runs its first slice
    }
    ASSERT_TRUE(gc->isMarking());
    const auto traced = std::count_if(marked.arrays.begin(), marked.arrays.end(),
                                      [](TwoPartArray* array) { return isBlack(GC::stateOf(array)); });
    EXPECT_GT(traced, 0);
    EXPECT_LE(traced, 16);
    gc->collect(false, true);
}

// A clock that moves on only with the marker's work, 10 ns for each slot a
// `TwoPartArray` traces, and counts how often it is read.
struct WorkClock final : MarkerClock {
    uint64_t monotonicNanos() override {
        ++reads;
        return TwoPartArray::slotsTraced * 10;
    }
    uint64_t reads = 0;
};

// A 1 ms slice over grey work of 10 ns a slot traces about 100,000 slots, about a
// hundred batches. It must end within a batch of its deadline, and need not read its
// clock after every batch: on a clock that takes a microsecond to read, that alone
// would cost a tenth of the slice.
// The verifier's tracing would move the work clock too.
class GCSliceClockTest : public GCSliceTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = GCSliceTest::collectorConfig();
        config.verifyMarking = false;
        return config;
    }
};

TEST_F(GCSliceClockTest,
       AMarkSliceEndsWithinABatchOfItsDeadlineAndReadsItsClockFarFewerTimesThanItHasBatches) {
    MarkedArrays marked(gc, 500);
    ASSERT_FALSE(gc->isMarking());
    WorkClock clock;
    {
        ScopedClockSource scoped(clock);
        gc->collectionWork();  // the start of marking, then its first slice
        ASSERT_TRUE(gc->isMarking());
        const uint64_t readsBefore = clock.reads;
        const uint64_t tracedBefore = TwoPartArray::slotsTraced;
        gc->collectionWork();  // one whole slice
        const uint64_t traced = TwoPartArray::slotsTraced - tracedBefore;
        EXPECT_GE(traced, 100'000u);
        // The last batch, and the few arrays already popped and waiting for their memory.
        EXPECT_LE(traced, 100'000u + 1024 + 9 * TwoPartArray::kSlotsPerPart);
        EXPECT_LE(clock.reads - readsBefore, 40u) << "over about 100 batches";
    }
    gc->collect(false, true);
}

// A clock that moves on only with the marker's work, at a price per slot a
// `TwoPartArray` traces that the test may change between cycles.
struct PricedWorkClock final : MarkerClock {
    uint64_t monotonicNanos() override {
        m_now += (TwoPartArray::slotsTraced - m_slotsSeen) * nanosPerSlot;
        m_slotsSeen = TwoPartArray::slotsTraced;
        return m_now;
    }
    uint64_t nanosPerSlot = 10;

private:
    uint64_t m_now = 0;
    uint64_t m_slotsSeen = TwoPartArray::slotsTraced;
};

// A heap the program has rewired marks several times slower than the same heap in the
// order it was built. The cycle after a fast one must hand out minor budgets at its own
// pace, so that its 1 ms slices mark the heap and its final scan finds little left;
// budgets sized by the fast cycle's rate would end the major budget with most of the
// heap still grey.
TEST_F(GCSliceClockTest, ACycleThatMarksTenTimesSlowerThanTheLastStillMarksItsHeapInSlices) {
    if (gc->isGreedy()) gc->setGreedy(false);
    MarkedArrays marked(gc, 1000);
    PricedWorkClock clock;
    ScopedClockSource scoped(clock);
    gc->collect(false, true);  // marks every array at 10 ns a slot

    clock.nanosPerSlot = 100;
    const uint64_t tracedBefore = TwoPartArray::slotsTraced;
    const uint32_t sweeps = gc->sweepCount();
    while (gc->sweepCount() == sweeps) gc->alloc(64, 0);
    const uint64_t traced = TwoPartArray::slotsTraced - tracedBefore;
    ASSERT_GE(traced, 1000u * 2 * TwoPartArray::kSlotsPerPart);
    const GCPolicyManager& policy = gc->policy();
    const uint64_t tracedInFinalScan = policy.phaseLongestInCycleTicks(GCPolicyManager::kFinalScan) / 100;
    EXPECT_LT(tracedInFinalScan, traced / 20) << "of " << traced << " slots traced in the cycle";
}

// ---------------------------------------------------------------------------------
// Tagged words in roots and scratch memory

// Allocates an object of `size` whose only reference is `word`, the object's address
// with `tag` added, written where `at` says.
__attribute__((noinline)) void holdTagged(GC* gc, Watch& watch, size_t size, uintptr_t tag, uintptr_t* at) {
    void* object = gc->alloc(size, kGCContainsPointers | kGCZero);
    watch.watch(0, object);
    *at = reinterpret_cast<uintptr_t>(object) + tag;
}

TEST_F(GCTest, ATaggedWordInARootOrInScratchMemoryKeepsItsObject) {
    const size_t sizes[] = {64, 3 * 4096};
    const uintptr_t tags[] = {0, 1, 2, 7};
    for (const bool inScratch : {false, true}) {
        for (const size_t size : sizes) {
            for (const uintptr_t tag : tags) {
                SCOPED_TRACE(::testing::Message()
                             << "scratch " << inScratch << ", size " << size << ", tag " << tag);
                Watch watch(gc);
                uintptr_t rooted[1] = {0};
                GCRoot root(gc, rooted, sizeof rooted);
                GC::ScratchMarker marker;
                auto* slot = inScratch ? static_cast<uintptr_t*>(gc->pushScratch(8, marker)) : rooted;
                holdTagged(gc, watch, size, tag, slot);
                clobberStack();
                gc->collect(false, true);
                EXPECT_TRUE(watch.alive(0));
                *slot = 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// Barriered members outside the heap

TEST_F(GCSliceTest, AMemberOutsideTheHeapAssignedWhileMarkingKeepsItsValueAndTheMemoryAroundIt) {
    // A page of system memory, its first words looking like anything but a block header.
    constexpr size_t kPage = 4096;
    void* memory = std::aligned_alloc(kPage, kPage);
    std::memset(memory, 0xA5, kPage);
    auto* member = new (static_cast<char*>(memory) + 256) GCMember<Node>;
    GCRoot root(gc, member, sizeof *member);
    Watch watch(gc);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    [&]() __attribute__((noinline)) {
        Node* node = new (gc) Node;
        watch.watch(0, node);
        *member = node;
    }
    ();
    clobberStack();
    gc->collect(false, true);
    EXPECT_TRUE(watch.alive(0));
    const auto* bytes = static_cast<const unsigned char*>(memory);
    EXPECT_EQ(std::count(bytes, bytes + 256, 0xA5), 256);
    *member = nullptr;
    root.destroy();
    std::free(memory);
}

// ---------------------------------------------------------------------------------
// Weak members of exactly traced objects

struct WeakHolder : GCTraceableObject {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(weak);
        return false;
    }
    WeakMember<Node> weak;
};

TEST_F(GCTest, AWeakMemberOfAnExactlyTracedObjectReadsNullOnceItsReferentDied) {
    auto* holder = new (gc) WeakHolder;
    GCRoot root(gc, &holder, sizeof holder);
    [&]() __attribute__((noinline)) {
        holder->weak = new (gc) Node;
    }
    ();
    ASSERT_NE(holder->weak.get(), nullptr);
    clobberStack();
    for (int cycle = 0; cycle < 3; ++cycle) {
        gc->collect(false, true);
        // Memory of a swept weak reference would be handed out again here.
        for (int i = 0; i < 2000; ++i) *static_cast<uintptr_t*>(gc->alloc(8, kGCZero)) = 0x5EED;
        EXPECT_EQ(holder->weak.get(), nullptr) << "cycle " << cycle;
    }
}

// ---------------------------------------------------------------------------------
// Reference counting switched off, destruction, entering and scratch memory

class GCWithoutCountingTest : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.referenceCounting = false;
        return config;
    }
};

TEST_F(GCWithoutCountingTest, AnUnreferencedCountedObjectWaitsForTheSweep) {
    static int destroyed;
    destroyed = 0;
    [&]() __attribute__((noinline)) {
        new (gc) Counted(&destroyed);
    }
    ();
    EXPECT_EQ(gc->zct().count(), 0u);
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 0);
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 1);
}

// The composite word, read as raw memory: it follows the vtable pointer.
uint32_t compositeWordAt(const void* object) {
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(object) + sizeof(void*), sizeof word);
    return word;
}

// The second of two to die reads the composite word of the first, destroyed before it.
struct CompositeWitness : Counted {
    ~CompositeWitness() override {
        if (first)
            compositeOfFirst = compositeWordAt(first);
        else
            first = this;
    }
    static inline const void* first = nullptr;
    static inline uint32_t compositeOfFirst = 1;
};

TEST_F(GCTest, ADestroyedCountedObjectCountsNothing) {
    CompositeWitness::first = nullptr;
    CompositeWitness::compositeOfFirst = 1;
    // Holding each other, the two die in one sweep, not in a reap.
    [&]() __attribute__((noinline)) {
        auto* one = new (gc) CompositeWitness;
        auto* other = new (gc) CompositeWitness;
        one->child = other;
        other->child = one;
        ASSERT_EQ(compositeWordAt(one), one->composite());
    }
    ();
    clobberStack();
    gc->collect(false, true);
    ASSERT_NE(CompositeWitness::first, nullptr);
    EXPECT_EQ(CompositeWitness::compositeOfFirst, 0u);
}

TEST_F(GCTest, LeavingAndEnteringAgainPinsWhatTheCallingStackHolds) {
    static int destroyed;
    destroyed = 0;
    Counted* volatile held = new (gc) Counted(&destroyed);
    ASSERT_TRUE(held->isInZCT());
    leaveCollector();
    EXPECT_EQ(destroyed, 0) << "after the last leave";
    enterCollector();
    EXPECT_EQ(destroyed, 0) << "after the first enter";
    EXPECT_TRUE(held->isInZCT());
    held = nullptr;
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(GCTest, ReleasedScratchMemoryKeepsNothingAlive) {
    static int destroyed;
    destroyed = 0;
    Watch watch(gc);
    // A counted object at count zero and a plain one, each last held in scratch memory.
    [&]() __attribute__((noinline)) {
        GC::ScratchMarker marker;
        auto** words = static_cast<void**>(gc->pushScratch(2 * sizeof(void*), marker));
        words[0] = new (gc) Counted(&destroyed);
        words[1] = new (gc) Node;
        watch.watch(0, words[1]);
    }
    ();
    clobberStack();
    gc->zct().reap(true);
    EXPECT_EQ(destroyed, 1) << "the reap's pinning scan";
    gc->collect(false, true);
    EXPECT_FALSE(watch.alive(0)) << "the final scan of the cycle";
}

TEST_F(GCTest, AnObjectLeftOnlyInAFinishedFrameDiesOnceTheStackIsClobbered) {
    Watch watch(gc);
    [&]() __attribute__((noinline)) {
        Node* volatile left = new (gc) Node;
        watch.watch(0, left);
    }
    ();
    clobberStack();
    gc->collect(true, true);
    EXPECT_FALSE(watch.alive(0));
}

// A large holder of a counted reference.
struct LargeCountedHolder : GCTraceableObject {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(child);
        return false;
    }
    RCMember<Counted> child;
    char padding[GC::kLargestSmallObject] = {};
};

TEST_F(GCTest, ALiveCountedObjectReleasedByAHolderDyingInTheSweepDiesAtTheNextReap) {
    static int destroyed;
    destroyed = 0;
    // The sweep finalizes small objects first and clears the marks of their full blocks;
    // the large holder dies after that and releases its child's last count.
    Counted* child = new (gc) Counted(&destroyed);
    GCRoot root(gc, &child, sizeof child);
    [&]() __attribute__((noinline)) {
        (new (gc) LargeCountedHolder)->child = child;
    }
    ();
    ASSERT_EQ(child->refCount(), 1u);
    clobberStack();
    gc->collect(false, true);
    ASSERT_EQ(destroyed, 0);
    EXPECT_EQ(child->refCount(), 0u);
    EXPECT_TRUE(child->isInZCT());
    child = nullptr;
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1);
}

// ---------------------------------------------------------------------------------
// Out-of-memory abort

TEST(GCAbort, AbortWhileEnteredLeavesTheCollectorIdleAndUnlocked) {
    GCHeap::init(GCHeapConfig());
    // A suspended outer frame keeps the aborted heap alive, so the test can clean up.
    HeapEntryFrame outer;
    outer.setSuspended(true);
    GC* gc = new GC(GCHeap::instance(), GCConfig());
    GCHeap* heap = GCHeap::instance();
    heap->config().hardLimit = heap->totalHeapPages() + 64;
    LogCapture log;
    bool completed;
    {
        HeapEntryFrame frame;
        completed = frame.run([&] {
            GCEnterScope scope(gc);
            void* chain[1] = {nullptr};
            GCRoot root(gc, chain, sizeof chain);
            for (;;) {
                auto** object = static_cast<void**>(gc->alloc(3000, kGCContainsPointers));
                *object = chain[0];
                chain[0] = object;
            }
        });
        EXPECT_FALSE(gc->isMarking());
        EXPECT_FALSE(gc->isSweeping());
        EXPECT_FALSE(gc->ownedByCurrentThread());
    }
    EXPECT_FALSE(completed);
    EXPECT_EQ(log.text(), "error: out of memory\n");
    EXPECT_EQ(heap->status(), MemoryStatus::kAbort);
    outer.setSuspended(false);
    delete gc;
    GCHeap::destroy();
}

// A kind without finalizers is walked from both ends of its block list at once, a few
// blocks a slice: whatever the number of blocks, each is sorted once, so that every dead
// object of every block is reclaimed by its lazy sweep; and a block given back between
// the slices, at either end of those the walk has still to take, moves that end on.
TEST_F(GCTest, APointerKindsSlicedSweepSortsEachBlockOnceFromBothEnds) {
    struct Case {
        const char* name;
        int blocks;
        bool giveBackTheEnds;
    };
    const Case cases[] = {
        {"one block", 1, false},
        {"two blocks", 2, false},
        {"an odd number of blocks", 9, false},
        {"an even number, two slices' worth", 16, false},
        {"both ends given back before the first slice", 9, true},
        {"both ends of three blocks given back", 3, true},
    };
    constexpr size_t kSize = 16;
    constexpr int kPerBlock = int((kPageSize - GCAlloc::kHeaderSize) / kSize);
    constexpr int kKeptEvery = 10;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        workOnlyWhenAsked();
        const size_t count = size_t(test.blocks * kPerBlock);
        // Malloc'd, so not a root: the dead are held only here.
        std::vector<void*> objects(count);
        std::vector<void*> kept(count, nullptr);
        GCRoot keptRoot(gc, kept.data(), kept.size() * sizeof(void*));
        [&]() __attribute__((noinline)) {
            for (size_t i = 0; i < count; ++i) objects[i] = gc->alloc(kSize, kGCContainsPointers);
        }
        ();
        auto* allocator = static_cast<GCAlloc*>(headerOfPage(objects[0])->allocator);
        std::vector<const GCBlock*> blocks;
        for (const GCBlock* block = allocator->firstBlock(); block; block = block->next)
            blocks.push_back(block);
        ASSERT_EQ(blocks.size(), size_t(test.blocks)) << "the objects fill blocks of their own";
        const auto blockIndex = [&](const void* object) {
            return size_t(std::find(blocks.begin(), blocks.end(), headerOfPage(object)) - blocks.begin());
        };
        const auto atAnEnd = [&](const void* object) {
            const size_t index = blockIndex(object);
            return test.giveBackTheEnds && (index == 0 || index + 1 == blocks.size());
        };
        for (size_t i = 0; i < count; ++i)
            if (i % kKeptEvery == 0 || atAnEnd(objects[i])) kept[i] = objects[i];
        clobberStack();

        gc->setGreedy(true);
        for (int i = 0; i < 1000 && !gc->sweepUnderWay(); ++i) gc->collectionWork();
        ASSERT_TRUE(gc->sweepUnderWay()) << "a greedy cycle ends by allocation";
        gc->setGreedy(false);
        if (test.giveBackTheEnds) {
            // Every item of the two end blocks goes back before any slice has walked.
            gc->policy().remainingMinorBudget = 1 << 20;
            for (size_t i = 0; i < count; ++i) {
                if (!atAnEnd(objects[i])) continue;
                kept[i] = nullptr;
                gc->free(objects[i]);
            }
            std::vector<const GCBlock*> left;
            for (const GCBlock* block = allocator->firstBlock(); block; block = block->next)
                left.push_back(block);
            ASSERT_EQ(left.size(), blocks.size() - 2)
                << "a block whose items all came back is given back at once";
        }
        gc->setGreedy(true);
        int slices = 0;
        for (; gc->sweepUnderWay() && slices < 1000; ++slices) gc->collectionWork();
        gc->setGreedy(false);
        ASSERT_FALSE(gc->sweepUnderWay());
        allocator->finishLazySweep();

        // Counted over the blocks the walk took: each kept object still in use, each dead
        // one free.
        size_t keptCount = 0, alive = 0, deadCount = 0, reclaimed = 0;
        for (size_t i = 0; i < count; ++i) {
            if (atAnEnd(objects[i])) continue;
            const bool free = isFreeItem(GC::stateOf(objects[i]));
            if (kept[i]) {
                ++keptCount;
                alive += !free;
            } else {
                ++deadCount;
                reclaimed += free;
            }
        }
        EXPECT_EQ(alive, keptCount);
        EXPECT_EQ(reclaimed, deadCount);
        EXPECT_GT(deadCount, 0u);
        std::fill(kept.begin(), kept.end(), nullptr);
        std::fill(objects.begin(), objects.end(), nullptr);
    }
}

}  // namespace
}  // namespace Zunder
