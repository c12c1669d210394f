// The player's edge store: records given back are cleared and handed out again, and a
// record of another store goes back to that store rather than being kept here, so no
// store keeps a record whose pages another store frees.

#include <gtest/gtest.h>

#include <set>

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

}  // namespace
}  // namespace render::testing
