// The collector's work stacks: segments handed from the barrier stack to the mark stack
// keep their items and order, and the mark stack does not pile up emptied segments.

#include <gtest/gtest.h>

#include <vector>

#include "base/memory/GCMarkStack.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

class GCMarkStackTest : public HeapTest {};

// The mark stack runs dry between the barrier segments it is given, as it does in mark
// slices: each drained segment goes before the next is taken, so over a whole cycle of
// them the stack holds no more than its first segment and the one it works on.
TEST_F(GCMarkStackTest, SegmentsTakenOntoADrainedStackDoNotPileUp) {
    initHeap();
    {
        GCMarkStack marks;
        GCMarkStack barriers;
        marks.init();
        barriers.init();
        uintptr_t next = 8;
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            std::vector<uintptr_t> pushed;
            // A full segment below the top one, and one item on the top.
            for (uint32_t i = 0; i <= GCMarkStack::kItemsPerSegment; ++i, next += 8) {
                ASSERT_TRUE(barriers.push(next));
                pushed.push_back(next);
            }
            ASSERT_TRUE(marks.takeFullSegment(barriers));
            EXPECT_EQ(marks.count(), GCMarkStack::kItemsPerSegment);
            EXPECT_EQ(barriers.count(), 1u);
            for (uint32_t i = GCMarkStack::kItemsPerSegment; i-- > 0;) ASSERT_EQ(marks.pop(), pushed[i]);
            EXPECT_TRUE(marks.isEmpty());
            EXPECT_LE(marks.segmentCount(), 2u);
            EXPECT_EQ(barriers.pop(), pushed.back());
            EXPECT_TRUE(barriers.isEmpty());
        }
        // Work still on the top segment stays where it is, under the taken segment.
        ASSERT_TRUE(marks.push(4000));
        for (uint32_t i = 0; i <= GCMarkStack::kItemsPerSegment; ++i)
            ASSERT_TRUE(barriers.push(8000 + 8 * i));
        ASSERT_TRUE(marks.takeFullSegment(barriers));
        EXPECT_EQ(marks.count(), GCMarkStack::kItemsPerSegment + 1);
        for (uint32_t i = GCMarkStack::kItemsPerSegment; i-- > 0;) ASSERT_EQ(marks.pop(), 8000 + 8 * i);
        EXPECT_EQ(marks.pop(), 4000u);
        EXPECT_TRUE(marks.isEmpty());
        marks.destroy();
        barriers.destroy();
    }
}

}  // namespace
}  // namespace Zunder
