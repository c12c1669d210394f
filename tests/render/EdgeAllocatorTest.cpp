// The player's edge store: records given back are cleared and handed out again, and a
// record of another store goes back to that store rather than being kept here, so no
// store keeps a record whose pages another store frees.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "render/soft/raster/EdgeAllocator.h"

namespace render::testing {
namespace {

using coreplayer::EdgeAllocator;

bool isCleared(const REdge& edge) {
    const REdge fresh{};
    return edge.next == nullptr && edge.bucketNext == nullptr && edge.colour1 == nullptr &&
           edge.colour2 == nullptr && edge.x1 == 0 && edge.y1 == 0 && edge.cx == 0 && edge.cy == 0 &&
           edge.x2 == 0 && edge.y2 == 0 && edge.isLine == fresh.isLine && edge.fillRule == fresh.fillRule &&
           edge.direction == fresh.direction && edge.styleIndex == 0;
}

TEST(EdgeAllocator, RecordsGivenBackAreClearedAndHandedOutAgain) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    EdgeAllocator edges;
    std::set<REdge*> first;
    REdge* chain = nullptr;
    for (int i = 0; i < 300; ++i) {
        REdge* edge = edges.allocate();
        ASSERT_NE(edge, nullptr);
        edge->x1 = edge->y2 = i + 1;
        edge->colour1 = reinterpret_cast<RColor*>(uintptr_t(0x1000));
        edge->isLine = 0;
        edge->direction = -1;
        edge->next = chain;
        chain = edge;
        first.insert(edge);
    }
    edges.freeChain(chain);
    for (int i = 0; i < 300; ++i) {
        REdge* edge = edges.allocate();
        ASSERT_NE(edge, nullptr);
        EXPECT_TRUE(first.count(edge)) << i;
        EXPECT_TRUE(isCleared(*edge)) << i;
    }
}

// Records taken at once are the ones, in the order, that one at a time would give, each
// put at the chain's head with its bucket link undone; no more than are spare.
TEST(EdgeAllocator, SparesTakenAtOnceMatchThoseTakenOneAtATime) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    auto dirtyChain = [](EdgeAllocator& edges, int count) {
        REdge* chain = nullptr;
        for (int i = 0; i < count; ++i) {
            REdge* edge = edges.allocate();
            edge->bucketNext = edge;
            edge->x1 = i + 1;
            edge->next = chain;
            chain = edge;
        }
        return chain;
    };
    EdgeAllocator edges;
    edges.freeChain(dirtyChain(edges, 20));
    std::vector<REdge*> oneByOne;
    for (int i = 0; i < 20; ++i) oneByOne.push_back(edges.allocate());
    REdge* chain = nullptr;
    for (REdge* edge : oneByOne) edge->bucketNext = edge, edge->next = chain, chain = edge;
    edges.freeChain(chain);

    REdge* const before = edges.allocate();  // given back last, so handed out first again
    ASSERT_EQ(before, oneByOne[0]);
    std::vector<REdge*> taken;
    REdge* head = before;
    const size_t count = edges.pushSpares(30, head, [&](REdge& edge, size_t i) {
        EXPECT_EQ(i, taken.size());
        taken.push_back(&edge);
        edge.x1 = int32_t(i);
    });
    ASSERT_EQ(count, 19u);
    std::vector<REdge*> expected(oneByOne.begin() + 1, oneByOne.end());
    EXPECT_EQ(taken, expected);
    size_t i = taken.size();
    for (REdge* edge = head; edge != before; edge = edge->next) {
        ASSERT_GT(i, 0u);
        --i;
        EXPECT_EQ(edge, taken[i]);
        EXPECT_EQ(edge->x1, int32_t(i));
        EXPECT_EQ(edge->bucketNext, nullptr);
    }
    EXPECT_EQ(i, 0u);
    // None are left spare.
    REdge* none = before;
    EXPECT_EQ(edges.pushSpares(5, none, [](REdge&, size_t) { ADD_FAILURE(); }), 0u);
    EXPECT_EQ(none, before);
}

TEST(EdgeAllocator, ARecordOfAnotherStoreGoesBackToIt) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    EdgeAllocator mine, theirs;
    REdge* own = mine.allocate();
    REdge* foreign = theirs.allocate();
    REdge* keptBlock = theirs.allocate();  // keeps the other store's block from emptying
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(keptBlock, nullptr);
    mine.free(foreign);
    mine.free(own);
    EXPECT_EQ(mine.allocate(), own);
    EXPECT_NE(mine.allocate(), foreign);
    // The other store hands its record out again, its freed item first.
    EXPECT_EQ(theirs.allocate(), foreign);
    theirs.free(keptBlock);
}

// Freeing a chain frees its records one at a time from the head: this store's records
// come back last freed first, so in the order they were first taken, and another
// store's records go back to that store.
TEST(EdgeAllocator, AFreedChainKeepsItsOwnRecordsAndReturnsOthers) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    EdgeAllocator mine, theirs;
    REdge* keptBlock = theirs.allocate();  // keeps the other store's block from emptying
    ASSERT_NE(keptBlock, nullptr);
    std::vector<REdge*> own;
    std::set<REdge*> foreign;
    REdge* chain = nullptr;
    for (int i = 0; i < 12; ++i) {
        const bool theirsToo = i % 3 == 1;
        REdge* edge = theirsToo ? theirs.allocate() : mine.allocate();
        ASSERT_NE(edge, nullptr);
        if (theirsToo)
            foreign.insert(edge);
        else
            own.push_back(edge);
        edge->next = chain;
        chain = edge;
    }
    mine.freeChain(chain);
    for (REdge* edge : own) EXPECT_EQ(mine.allocate(), edge);
    EXPECT_FALSE(foreign.count(mine.allocate()));
    std::set<REdge*> returned;
    for (size_t i = 0; i < foreign.size(); ++i) returned.insert(theirs.allocate());
    EXPECT_EQ(returned, foreign);
    theirs.free(keptBlock);
}

}  // namespace
}  // namespace render::testing
