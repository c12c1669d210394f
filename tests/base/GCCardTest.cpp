// A large exactly traced object stored into while marking is traced again only on the
// cards stored into, and whole whenever a store may have left its cards.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

// A large array of slots that can trace a byte range of itself, and says what it was
// asked to trace.
struct CardArray : GCTraceableObject {
    static constexpr size_t kSlots = 2048;
    static constexpr size_t kPart = 256;
    bool gcTrace(GC* gc, size_t cursor) override {
        if (cursor == 0) ++wholeTraces;
        const size_t from = cursor * kPart;
        for (size_t i = from; i < std::min(kSlots, from + kPart); ++i) gc->traceObjectPointer(slots[i]);
        return from + kPart < kSlots;
    }
    bool gcTraceBytes(GC* gc, size_t begin, size_t end) override {
        if (!byBytes) return false;
        for (size_t i = 0; i < kSlots; ++i) {
            const size_t at = size_t(reinterpret_cast<char*>(&slots[i]) - reinterpret_cast<char*>(this));
            if (at < begin || at >= end) continue;
            ++slotsTracedByBytes;
            gc->traceObjectPointer(slots[i]);
        }
        return true;
    }
    size_t offsetOf(size_t slot) const {
        return size_t(reinterpret_cast<const char*>(&slots[slot]) - reinterpret_cast<const char*>(this));
    }

    bool byBytes = true;
    uint32_t wholeTraces = 0;
    uint32_t slotsTracedByBytes = 0;
    GCMember<Node> slots[kSlots];
};

// Fresh nodes are made in frames that are gone before the test goes on.
__attribute__((noinline)) Node* freshNode(GC* gc, uintptr_t payload) {
    Node* node = new (gc) Node;
    node->payload = payload;
    return node;
}

__attribute__((noinline)) void fillArray(GC* gc, CardArray* array) {
    for (size_t i = 0; i < CardArray::kSlots; ++i) array->slots[i] = freshNode(gc, i + 1);
}

class GCCardTest : public GCWithoutVerifierTest {};

using Stored = std::vector<std::pair<size_t, uintptr_t>>;  // (slot, payload)

// Every slot still names the node it was given: a node the marker missed would have
// been swept (and zeroed) by the collection.
void expectEveryNodeKept(const CardArray* array, const Stored& stored) {
    std::vector<uintptr_t> expected(CardArray::kSlots);
    for (size_t i = 0; i < CardArray::kSlots; ++i) expected[i] = i + 1;
    for (auto [slot, payload] : stored) expected[slot] = payload;
    for (size_t i = 0; i < CardArray::kSlots; ++i) {
        ASSERT_NE(array->slots[i].get(), nullptr) << i;
        EXPECT_EQ(array->slots[i]->payload, expected[i]) << "slot " << i;
    }
}

// Nodes made before marking starts, held by nothing the collector reads, so that the
// stores of a case allocate nothing (an allocation may do collection work) and the
// nodes live only if the array's tracing finds them.
struct FreshNodes {
    std::vector<Node*> nodes;
    size_t used = 0;
    Node* take() { return nodes.at(used++); }
};

struct StoreCase {
    const char* name;
    bool byBytes;
    // Stores made after the array was traced black; returns (slot, payload) of each node
    // the array now holds in place of the first one.
    std::function<Stored(GC*, CardArray*, FreshNodes&)> stores;
    bool tracedWholeAgain;
};

Stored storeFresh(CardArray* array, FreshNodes& fresh, std::initializer_list<size_t> slots) {
    Stored stored;
    for (size_t slot : slots) {
        Node* node = fresh.take();
        array->slots[slot] = node;
        stored.emplace_back(slot, node->payload);
    }
    return stored;
}

TEST_F(GCCardTest, AnArrayStoredIntoWhileMarkingKeepsEveryNodeAndIsTracedAgainOnlyWhereStoredInto) {
    const StoreCase cases[] = {
        {"one store", true, [](GC*, CardArray* a, FreshNodes& f) { return storeFresh(a, f, {700}); }, false},
        {"first and last slot", true,
         [](GC*, CardArray* a, FreshNodes& f) {
             return storeFresh(a, f, {0, CardArray::kSlots - 1});
         },
         false},
        // The first store turns the array grey; the later ones land in a grey array and
        // must be remembered as well.
        {"a run across a word of cards", true,
         [](GC*, CardArray* a, FreshNodes& f) {
             return storeFresh(a, f, {62, 63, 64, 65, 127, 128});
         },
         false},
        {"a tracer that cannot trace by bytes", false,
         [](GC*, CardArray* a, FreshNodes& f) {
             return storeFresh(a, f, {5, 900});
         },
         true},
        // A stored node moved off its card by a pointer move.
        {"stored, then moved", true,
         [](GC* gc, CardArray* a, FreshNodes& f) {
             auto stored = storeFresh(a, f, {10});
             Node* displaced = a->slots[1000].get();
             gc->movePointers(a, a->offsetOf(1000), a->offsetOf(10), 1, false);
             a->slots[10] = displaced;
             return Stored{{10, 1001}, {1000, stored[0].second}};
         },
         true},
        // The caller's own store, told to the collector afterwards.
        {"stored, then a store the caller made itself", true,
         [](GC* gc, CardArray* a, FreshNodes& f) {
             auto stored = storeFresh(a, f, {20});
             Node* node = f.take();
             *reinterpret_cast<Node**>(&a->slots[1500]) = node;
             gc->writeBarrierOnContaining(&a->slots[1500]);
             stored.emplace_back(1500, node->payload);
             return stored;
         },
         true},
    };
    workOnlyWhenAsked();
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* array = new (gc) CardArray;
        array->byBytes = c.byBytes;
        GCRoot root(gc, &array, sizeof array);
        fillArray(gc, array);
        gc->collect(false, true);
        FreshNodes fresh;
        for (uintptr_t i = 0; i < 8; ++i) fresh.nodes.push_back(freshNode(gc, 100000 + i));

        gc->collectionWork();  // marks the roots and traces in a first slice
        ASSERT_TRUE(gc->isMarking());
        while (!isBlack(GC::stateOf(array)) && gc->isMarking()) gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        array->wholeTraces = 0;
        const Stored stored = c.stores(gc, array, fresh);
        fresh = FreshNodes();
        clobberStack();
        gc->collect(false, true);
        expectEveryNodeKept(array, stored);
        if (c.tracedWholeAgain) {
            EXPECT_GE(array->wholeTraces, 1u);
        } else {
            EXPECT_EQ(array->wholeTraces, 0u);
            EXPECT_GE(array->slotsTracedByBytes, stored.size());
            EXPECT_LT(array->slotsTracedByBytes, CardArray::kSlots / 8);
        }
    }
}

// An array whose first trace lost work to a full mark stack is traced whole again
// after a store: the recovery from the lost work does not look at grey objects, so
// cards alone would leave the nodes that were lost unmarked.
struct FanOut : CardArray {
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        ++wholeTraces;
        for (auto& slot : slots) gc->traceObjectPointer(slot);
        return false;
    }
};

TEST_F(GCTest, AnArrayStoredIntoAfterLostMarkingWorkKeepsEveryNode) {
    workOnlyWhenAsked();
    auto* array = new (gc) FanOut;
    GCRoot root(gc, &array, sizeof array);
    fillArray(gc, array);
    gc->collect(false, true);
    Node* spare = freshNode(gc, 4242);

    // No page is left for the mark stack to grow into, so tracing the array at once
    // overflows it.
    GCHeap* heap = GCHeap::instance();
    std::vector<void*> taken;
    while (void* page = heap->allocPages(0, 1, GCHeap::kCanFail | GCHeap::kNoOOMHandling))
        taken.push_back(page);
    heap->config().hardLimit = heap->totalHeapPages();
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    while (!isBlack(GC::stateOf(array)) && gc->isMarking()) gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    array->slots[3] = spare;
    spare = nullptr;
    clobberStack();
    gc->collect(false, true);
    heap->config().hardLimit = UINT64_MAX;
    for (void* page : taken) heap->freePages(0, page);
    expectEveryNodeKept(array, {{3, 4242}});
}

}  // namespace
}  // namespace Zunder
