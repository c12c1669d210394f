#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

__attribute__((noinline)) Counted* newCounted(GC* gc, int* destroyed) {
    return new (gc) Counted(destroyed);
}

__attribute__((noinline)) Finalized* newFinalized(GC* gc, int* destroyed) {
    return new (gc) Finalized(destroyed);
}

TEST_F(GCTest, ReferenceCountingRootBlockPinsWhatItHolds) {
    static int destroyed;
    destroyed = 0;
    auto** block = static_cast<Counted**>(gc->allocRCRoot(2 * sizeof(Counted*)));
    block[0] = newCounted(gc, &destroyed);
    newCounted(gc, &destroyed);
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1) << "the object in the root block was pinned";
    block[0] = nullptr;
    gc->freeRCRoot(block);
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(GCTest, ScratchMemoryIsGivenBackInStackOrder) {
    GC::ScratchMarker outer;
    auto* small = static_cast<char*>(gc->pushScratch(100, outer));
    std::memset(small, 1, 100);
    char* big;
    {
        GC::ScratchMarker inner;
        big = static_cast<char*>(gc->pushScratch(5000, inner));  // needs a segment of its own
        std::memset(big, 2, 5000);
        EXPECT_TRUE(big < small || big > small + 1000);
    }
    GC::ScratchMarker again;
    EXPECT_EQ(gc->pushScratch(8, again), small + 104) << "the big segment was popped, the first one reused";
}

TEST_F(GCTest, ScratchMemoryIsScannedAsARoot) {
    static int destroyed;
    destroyed = 0;
    GC::ScratchMarker marker;
    auto** slots = static_cast<Counted**>(gc->pushScratch(sizeof(Counted*), marker));
    *slots = newCounted(gc, &destroyed);
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 0);
    *slots = nullptr;
    marker.release();
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(GCTest, CallbacksHearSweepsAndReapsInOrder) {
    struct Recorder : GCCallback {
        using GCCallback::GCCallback;
        void presweep() override { events.push_back("presweep"); }
        void postsweep() override { events.push_back("postsweep"); }
        void prereap() override { events.push_back("prereap"); }
        void postreap() override { events.push_back("postreap"); }
        void prereapObject(void*) override { events.push_back("object"); }
        std::vector<std::string> events;
    } recorder(gc);
    newCounted(gc, nullptr);
    // Under stress the allocation itself ran a cycle, whose sweep may still be under way in
    // slices: the collection ends that sweep first.
    const bool sweepUnderWay = gc->sweepUnderWay();
    recorder.events.clear();
    gc->collect(false, true);
    std::vector<std::string> expected = {"prereap", "object", "postreap", "presweep", "postsweep"};
    if (sweepUnderWay) expected.insert(expected.begin(), "postsweep");
    EXPECT_EQ(recorder.events, expected);
}

TEST_F(GCTest, ReplacingARootRangeCancelsItsQueuedRest) {
    // A root too large to scan in one slice leaves the rest of its range on the mark
    // stack; this one is big enough to be given back to the system when freed, so a
    // read of the old range after the replacement would fault.
    constexpr size_t kWords = 4 * 1024 * 1024;
    auto* first = static_cast<void**>(std::calloc(kWords, sizeof(void*)));
    GCRoot root(gc, first, kWords * sizeof(void*));
    gc->collectionWork();
    std::free(first);
    void* replacement[4] = {};
    root.set(replacement, sizeof replacement);
    gc->collect(false, true);
    SUCCEED();
}

// The final scan reads a large root in the order of the pages its words name, in
// pieces. Objects only the root names and that marking has not reached yet must survive,
// wherever in the heap, in the root and in its pieces they lie, and words that name no
// object's start (or the word after it) must keep nothing.
TEST_F(GCTest, ALargeRootReadInTheFinalScanKeepsEveryObjectItNamesWhereverItLies) {
    struct Wide : Finalized {
        using Finalized::Finalized;
        uintptr_t padding[6] = {};
    };
    workOnlyWhenAsked();
    constexpr size_t kWords = 160 * 1024;  // more than one piece of the page-ordered reading
    auto* words = static_cast<uintptr_t*>(std::calloc(kWords, sizeof(uintptr_t)));
    GCRoot root(gc, words, kWords * sizeof(uintptr_t));
    uint32_t random = 7;
    const auto nextSlot = [&] {
        random = random * 1103515245 + 12345;
        return size_t(random >> 8) % kWords;
    };
    struct Kept {
        size_t slot;
        uintptr_t word;
        Node* node;
        uintptr_t payload;
    };
    std::vector<Kept> kept;
    // Nodes among leaf objects of many sizes, so that they lie on pages all over the
    // heap, each named by its start or the word after it.
    const auto makeNodes = [&](int count, size_t firstSlot, bool amongLeaves) {
        for (int i = 0; i < count; ++i) {
            if (amongLeaves) gc->alloc(16 + size_t(i % 50) * 24, 0);
            auto* node = new (gc) Node;
            node->payload = 0x5EED0000 + kept.size();
            const size_t slot = i == 0 ? firstSlot : nextSlot();
            words[slot] = reinterpret_cast<uintptr_t>(node) + (i % 7 == 3 ? 8 : 0);
            kept.push_back({slot, words[slot], node, node->payload});
        }
    };
    makeNodes(20'000, 0, true);
    makeNodes(1, kWords - 1, true);
    int destroyed = 0;
    for (int i = 0; i < 100; ++i) {
        auto* dead = new (gc) Wide(&destroyed);
        words[nextSlot()] = reinterpret_cast<uintptr_t>(dead) + 32;  // inside, past the second word
    }
    for (uintptr_t i = 1; i <= 1000; ++i) words[nextSlot()] = i;  // small numbers, no addresses

    gc->collect(false, true);
    // Marking starts with the root empty, so that every node is white when the final
    // scan reads the root again: then the root names them all, and new nodes made while
    // marking replace some of its words.
    std::vector<uintptr_t> saved(words, words + kWords);
    std::fill(words, words + kWords, 0);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    std::copy(saved.begin(), saved.end(), words);
    makeNodes(5'000, kWords - 2, false);
    ASSERT_TRUE(gc->isMarking());
    gc->collect(false, true);

    // Only the last node put in a word may still be named by it. An earlier one was let go
    // when a later one took its word, and its memory may since hold a node put in that same
    // word again, which then reads as the earlier word: so the nodes are checked from the
    // last made, each word once.
    size_t checked = 0;
    std::vector<char> slotSeen(kWords, 0);
    for (auto record = kept.rbegin(); record != kept.rend(); ++record) {
        if (std::exchange(slotSeen[record->slot], 1)) continue;
        if (words[record->slot] != record->word) continue;  // replaced by a dead object or a number
        ASSERT_EQ(record->node->payload, record->payload) << "the node named by word " << record->slot;
        ++checked;
    }
    EXPECT_GT(checked, 15'000u);
    EXPECT_EQ(destroyed, 100);
    std::free(words);
}

// The start of marking takes a root of up to a megabyte as its words are then, in page
// order, and the slices mark from that copy; the final scan reads the root as it is at
// the end. What the root named at the start is marked in the slices even when the root
// is cleared meanwhile, and dies in this cycle since the final scan finds it unnamed.
// Letting the root go while its copy is being read, or dropping the marking, must leave
// no read of the copy behind (the address checker watches).
class GCRootCopyTest : public GCSlicedMarkingTest {};

TEST_F(GCRootCopyTest, ARootCopiedAtTheStartOfMarkingIsMarkedInTheSlicesAndLetGoAtTheEnd) {
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    enum class End { kFinalScan, kRootGoneFirst, kMarkingDropped };
    for (End ending : {End::kFinalScan, End::kRootGoneFirst, End::kMarkingDropped}) {
        SCOPED_TRACE(int(ending));
        workOnlyWhenAsked();
        constexpr size_t kWords = 32 * 1024;
        std::vector<uintptr_t> words(kWords);
        auto root = std::make_unique<GCRoot>(gc, words.data(), kWords * sizeof(uintptr_t));
        std::vector<Node*> nodes;
        int destroyed = 0;
        for (size_t i = 0; i < kWords; i += 3) {
            gc->alloc(16 + (i % 40) * 24, 0);  // spreads the nodes over pages
            nodes.push_back(new (gc) Node);
            words[kWords - 1 - i] = reinterpret_cast<uintptr_t>(nodes.back());
        }
        auto* dies = new (gc) Finalized(&destroyed);
        words[2] = reinterpret_cast<uintptr_t>(dies);  // a word no node's
        gc->collect(false, true);
        ASSERT_EQ(destroyed, 0);

        gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        std::fill(words.begin(), words.end(), 0);
        if (ending == End::kRootGoneFirst) root.reset();
        if (ending == End::kMarkingDropped) {
            gc->abortCollection();
            EXPECT_FALSE(gc->isMarking());
            root.reset();
            // The next full collection finds it dead, while its counter still lives:
            // left to the collector's end it counted into a stack the case had left.
            gc->collect(false, true);
            gc->collect(false, true);
            EXPECT_EQ(destroyed, 1);
            continue;
        }
        // Slices run until the copy's every object is marked (a root gone takes the rest
        // of its copy's reading with it), or the marking gives up.
        const auto allBlack = [&] {
            return std::all_of(nodes.begin(), nodes.end(),
                               [](Node* node) { return isBlack(GC::stateOf(node)); });
        };
        for (int slice = 0; slice < 5000 && gc->isMarking() && !allBlack(); ++slice) gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        if (ending == End::kFinalScan) {
            EXPECT_TRUE(allBlack());
        }
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(destroyed, 1);
        root.reset();
    }
}

TEST_F(GCTest, ARootScanReadsWordsOtherThreadsStoreAtomically) {
    // A VM core is a root over its whole block, and other threads raise its interrupt
    // word while its collector marks; the scan must not make that a data race.
    // The root names an object beside the raced word: the scan must still keep it.
    static int destroyed;
    destroyed = 0;
    struct Shared {
        void* pointer = nullptr;
        std::atomic<uintptr_t> word{0};
    } shared;
    GCRoot root(gc, &shared, sizeof shared);
    shared.pointer = newFinalized(gc, &destroyed);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uintptr_t value = 1; !done.load(); ++value) shared.word.store(value);
    });
    // The collections go on until the writer has stored while they ran, so at least one
    // scan read the word as it was being written.
    while (shared.word.load() == 0) std::this_thread::yield();
    const uintptr_t before = shared.word.load();
    int collections = 0;
    for (; collections < 20 || shared.word.load() == before; ++collections) gc->collect(false, true);
    done = true;
    writer.join();
    EXPECT_EQ(destroyed, 0) << "the object the root names beside the raced word was kept";
    shared.pointer = nullptr;
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 1) << "only the root kept it";
}

TEST_F(GCTest, AReapsStackScanReadsWordsOtherThreadsStore) {
    // A reap pins what this thread's stack names, word by word, while other threads may
    // write into this frame: atomically, or plainly under a lock this thread does not
    // take while it scans (a waiter on a shared clock edits a list kept here). The scan
    // must not make either a data race.
    static int destroyed;
    destroyed = 0;
    struct Shared {
        std::atomic<uintptr_t> word{0};
        std::mutex lock;
        uintptr_t locked = 0;
    } shared;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uintptr_t value = 1; !done.load(); ++value) {
            shared.word.store(value);
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.locked = value;
        }
    });
    for (int reap = 0; reap < 200; ++reap) {
        newCounted(gc, &destroyed);
        gc->zct().reap(true);
    }
    done = true;
    writer.join();
    EXPECT_GT(destroyed, 0);
}

TEST(GCEnter, NestedScopeOfTheCurrentCollectorNeitherLocksNorCounts) {
    GCHeap::init(GCHeapConfig());
    {
        HeapEntryFrame frame;
        GC* gc = new GC(GCHeap::instance(), GCConfig());
        {
            GCEnterScope outer(gc);
            EXPECT_TRUE(outer.isActive());
            EXPECT_EQ(frame.currentGC(), gc);
            GCEnterScope nested(gc);
            EXPECT_FALSE(nested.isActive());
        }
        EXPECT_EQ(frame.currentGC(), nullptr);
        EXPECT_FALSE(gc->ownedByCurrentThread());
        delete gc;
    }
    GCHeap::destroy();
}

TEST(GCEnter, TryOnlyEnterOfACollectorHeldElsewhereGivesUpAtOnce) {
    GCHeap::init(GCHeapConfig());
    GC* gc;
    {
        HeapEntryFrame frame;
        gc = new GC(GCHeap::instance(), GCConfig());
    }
    std::atomic<int> step{0};
    std::thread holder([&] {
        HeapEntryFrame frame;
        GCEnterScope scope(gc);
        step = 1;
        while (step != 2) std::this_thread::yield();
    });
    while (step != 1) std::this_thread::yield();
    {
        HeapEntryFrame frame;
        GCEnterScope attempt(gc, GCEnterScope::kTryOnly);
        EXPECT_FALSE(attempt.isActive());
    }
    step = 2;
    holder.join();
    {
        HeapEntryFrame frame;
        GCEnterScope attempt(gc, GCEnterScope::kTryOnly);
        EXPECT_TRUE(attempt.isActive()) << "free again once the other thread left";
    }
    {
        HeapEntryFrame frame;
        delete gc;
    }
    GCHeap::destroy();
}

// A memory-status listener on another thread asks whether anyone is inside the
// collector while its owner enters and leaves; the answer follows the owner's scopes.
TEST(GCEnter, WhetherTheCollectorIsEnteredIsReadSafelyFromAnotherThread) {
    GCHeap::init(GCHeapConfig());
    GC* gc;
    {
        HeapEntryFrame frame;
        gc = new GC(GCHeap::instance(), GCConfig());
    }
    EXPECT_FALSE(gc->isEntered());
    std::atomic<int> step{0};
    std::thread owner([&] {
        HeapEntryFrame frame;
        for (int round = 0; round < 2000; ++round) GCEnterScope scope(gc);
        {
            GCEnterScope scope(gc);
            step = 1;
            while (step != 2) std::this_thread::yield();
        }
    });
    int enteredReads = 0;
    while (step != 1) enteredReads += gc->isEntered();
    EXPECT_GE(enteredReads, 0);
    EXPECT_TRUE(gc->isEntered());
    step = 2;
    owner.join();
    EXPECT_FALSE(gc->isEntered());
    {
        HeapEntryFrame frame;
        delete gc;
    }
    GCHeap::destroy();
}

TEST(GCEnter, RunWithStackRootLetsAnotherThreadInAndKeepsTheStackAlive) {
    GCHeap::init(GCHeapConfig());
    {
        HeapEntryFrame frame;
        GC* gc = new GC(GCHeap::instance(), GCConfig());
        {
            GCEnterScope scope(gc);
            static int destroyed;
            destroyed = 0;
            Counted* volatile onStack = new (gc) Counted(&destroyed);
            struct Context {
                GC* gc;
                bool enteredElsewhere;
            } context{gc, false};
            gc->runWithStackRoot(
                [](void* argument) {
                    auto* context = static_cast<Context*>(argument);
                    std::thread other([&] {
                        HeapEntryFrame otherFrame;
                        GCEnterScope otherScope(context->gc);
                        context->enteredElsewhere = otherScope.isActive();
                        context->gc->zct().reap(false);  // the stack root pins what our stack holds
                    });
                    other.join();
                },
                &context);
            EXPECT_TRUE(context.enteredElsewhere);
            EXPECT_EQ(destroyed, 0);
            EXPECT_TRUE(gc->ownedByCurrentThread()) << "entered again afterwards";
            EXPECT_TRUE(onStack->isInZCT());
            onStack = nullptr;
        }
        delete gc;
    }
    GCHeap::destroy();
}

}  // namespace
}  // namespace Zunder
