/*
 * Checks, by a garbage collector's external byte count and by a reference count, that two kinds of
 * holder give back what they hold when deleted.
 */
#include <gtest/gtest.h>

#include "base/containers/CountedRefHolder.h"
#include "base/containers/PointerListHolder.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

TEST_F(GCTest, PointerListHolderStartsWithRoomForTwoAndGivesItBack) {
    const uint64_t before = gc->externalMemory(1);
    auto* holder = new (gc) PointerListHolder(gc);
    EXPECT_GE(holder->list.capacity(), 2u);
    int a, b, c;
    for (int* p : {&a, &b, &c}) holder->list.add(p);
    EXPECT_EQ(holder->list.length(), 3u);
    EXPECT_GT(gc->externalMemory(1), before);
    delete holder;
    EXPECT_EQ(gc->externalMemory(1), before);
}

TEST_F(GCTest, CountedRefHolderKeepsTheCountOfItsReference) {
    static int destroyed;
    // The static outlives the test body, so a repeated run needs this reset.
    destroyed = 0;
    auto* held = new (gc) Counted(&destroyed);
    auto* holder = new (gc) CountedRefHolder(this);
    EXPECT_EQ(holder->owner, this);
    holder->reference = held;
    EXPECT_EQ(held->refCount(), 1u);
    delete holder;
    EXPECT_EQ(held->refCount(), 0u);
    // A count of zero puts the object in the ZCT, so it can still be asked here.
    EXPECT_TRUE(held->isInZCT());
}

}  // namespace
}  // namespace Zunder
