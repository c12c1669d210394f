// The samplers' address map: keys 0 and 1 are refused, removal leaves probe paths
// intact, and the table grows before three quarters and shrinks below a fifth.

#include <gtest/gtest.h>

#include <cstdint>

#include "devtools/sampler/SampleObjectTable.h"

namespace devtools {
namespace {

// Addresses that share their home slot in a 16-slot table, so they collide and probe.
uint64_t collidingAddress(uint32_t n) {
    return uint64_t(n) << 32 | 0x1000;
}

TEST(SampleObjectTable, FilesReplacesAndForgetsEntries) {
    SampleObjectTable table(16);
    EXPECT_FALSE(table.put(SampleObjectTable::kEmptyKey, 5));
    EXPECT_FALSE(table.put(SampleObjectTable::kDeletedKey, 5));
    EXPECT_TRUE(table.put(0x1000, 7));
    EXPECT_TRUE(table.put(0x1000, 8));
    EXPECT_EQ(table.get(0x1000), 8u);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.get(0x2000), 0u);
    table.remove(0x1000, false);
    EXPECT_FALSE(table.contains(0x1000));
    EXPECT_EQ(table.count(), 0u);
}

// A removed entry in the middle of a probe path must not hide the ones after it, and a
// later insertion takes the deleted slot again.
TEST(SampleObjectTable, RemovalKeepsTheProbePathsOfCollidingKeys) {
    SampleObjectTable table(16);
    for (uint32_t n = 1; n <= 5; ++n) ASSERT_TRUE(table.put(collidingAddress(n), n));
    table.remove(collidingAddress(2), false);
    for (uint32_t n : {1u, 3u, 4u, 5u}) EXPECT_EQ(table.get(collidingAddress(n)), n) << n;
    EXPECT_FALSE(table.contains(collidingAddress(2)));
    ASSERT_TRUE(table.put(collidingAddress(6), 6));
    EXPECT_EQ(table.get(collidingAddress(6)), 6u);
    EXPECT_EQ(table.count(), 5u);
    EXPECT_EQ(table.capacity(), 16u);
}

TEST(SampleObjectTable, GrowsBeforeThreeQuartersAndShrinksBelowAFifth) {
    SampleObjectTable table(16);
    for (uint32_t n = 1; n <= 12; ++n) ASSERT_TRUE(table.put(uint64_t(n) * 8, n));
    EXPECT_EQ(table.capacity(), 16u);
    // The thirteenth insertion meets a table whose count has reached three quarters.
    ASSERT_TRUE(table.put(13 * 8, 13));
    EXPECT_EQ(table.capacity(), 32u);
    for (uint32_t n = 1; n <= 13; ++n) EXPECT_EQ(table.get(uint64_t(n) * 8), n) << n;
    // Removals without a rebuild keep the capacity; the one that allows it shrinks.
    for (uint32_t n = 1; n <= 8; ++n) table.remove(uint64_t(n) * 8, false);
    EXPECT_EQ(table.capacity(), 32u);
    table.remove(9 * 8, true);
    EXPECT_EQ(table.capacity(), 16u);
    for (uint32_t n = 10; n <= 13; ++n) EXPECT_EQ(table.get(uint64_t(n) * 8), n) << n;
    EXPECT_EQ(table.count(), 4u);
}

TEST(SampleObjectTable, NeverShrinksBelowSixteenSlots) {
    SampleObjectTable table(16);
    ASSERT_TRUE(table.put(0x40, 1));
    table.remove(0x40, true);
    EXPECT_EQ(table.capacity(), 16u);
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(table.put(0x40, 2));
}

}  // namespace
}  // namespace devtools
