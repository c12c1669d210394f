/*
 * Writes one slot from two threads and checks that each keeps its own value.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/platform/GCThreadLocal.h"

namespace Zunder {
namespace {

TEST(GCThreadLocal, EachThreadSeesOnlyItsOwnValue) {
    GCThreadLocal<long> slot;
    ASSERT_TRUE(slot.created());
    EXPECT_EQ(slot.get(), 0);
    slot.set(-42);
    // Nonzero, so a later 0 must come from slot.get().
    long seenByOther = 1;
    std::thread other([&] {
        seenByOther = slot.get();
        slot.set(7);
    });
    // Joining first makes reading seenByOther race-free.
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(slot.get(), -42);
}

}  // namespace
}  // namespace Zunder
