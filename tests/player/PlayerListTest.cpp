/*
 * Drives a list of player pointers kept in numbered slots, where a removal may leave a hole and a
 * later add either fills the hole or squeezes it out. Which of the two happens depends on whether
 * an iterator is open: while one lives the slots stay put, and when the outermost one ends the
 * holes are closed up. The tests use inner blocks to choose that moment, then read back slots,
 * count and visiting order.
 */
#include <vector>

#include <gtest/gtest.h>

#include "player/core/PlayerList.h"

namespace coreplayer {
namespace {

// The list never reaches through its entries, so distinct addresses stand for players.
struct Players {
    // Each index gives the address of one byte of storage, so the pointers differ but must not be
    // dereferenced, and an index has to stay below 16.
    CorePlayer* operator[](int index) { return reinterpret_cast<CorePlayer*>(&storage[index]); }
    char storage[16];
};

// The iterator ends on return, so calling this with no other iterator open also compacts the list.
std::vector<CorePlayer*> iterate(PlayerList& list) {
    std::vector<CorePlayer*> seen;
    PlayerList::Iterator iterator(list);
    while (CorePlayer* player = iterator.next()) seen.push_back(player);
    return seen;
}

TEST(PlayerList, RemovingTheLastEntryKeepsTheListDense) {
    Players p;
    PlayerList list;
    ASSERT_TRUE(list.add(p[0]));
    list.remove(p[0]);
    EXPECT_FALSE(list.isSparse());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_FALSE(list.contains(p[0]));
}

TEST(PlayerList, RemovingAnEarlierEntryLeavesAHoleThatAnAddOutsideIterationCompacts) {
    Players p;
    PlayerList list;
    list.add(p[0]);
    list.add(p[1]);
    list.remove(p[0]);
    EXPECT_TRUE(list.isSparse());
    EXPECT_EQ(list.playerInSlot(0), nullptr);
    // With no iterator open the add compacts first: p[1] moves from slot 1 to slot 0, and p[2]
    // then takes slot 1.
    list.add(p[2]);
    EXPECT_FALSE(list.isSparse());
    EXPECT_EQ(list.playerInSlot(0), p[1]);
    EXPECT_EQ(list.playerInSlot(1), p[2]);
}

TEST(PlayerList, AnAddDuringIterationFillsTheFirstHole) {
    Players p;
    PlayerList list;
    list.add(p[0]);
    list.add(p[1]);
    list.remove(p[0]);
    {
        PlayerList::Iterator iterator(list);
        list.add(p[2]);
        EXPECT_EQ(list.playerInSlot(0), p[2]);
        EXPECT_EQ(list.playerInSlot(1), p[1]);
        list.remove(p[1]);
        list.add(p[3]);
        EXPECT_EQ(list.playerInSlot(1), p[3]);
        EXPECT_EQ(list.count(), 2u);
    }
    EXPECT_FALSE(list.isSparse());
}

TEST(PlayerList, AddsKeepTheirOrderAcrossGrowth) {
    Players p;
    PlayerList list;
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(list.add(p[i]));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list.playerInSlot(uint32_t(i)), p[i]);
    EXPECT_EQ(iterate(list),
              (std::vector<CorePlayer*>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}));
}

TEST(PlayerList, IterationSkipsHolesAndCompactsWhenItEnds) {
    Players p;
    PlayerList list;
    for (int i = 0; i < 4; ++i) list.add(p[i]);
    std::vector<CorePlayer*> seen;
    {
        PlayerList::Iterator iterator(list);
        seen.push_back(iterator.next());
        // p[1] goes before the iterator reaches it and is never seen, while p[0] was already
        // handed out and stays in the result. Slots 0 and 1 are now holes, which p[2] and p[3]
        // take over when the block ends.
        list.remove(p[1]);
        list.remove(p[0]);
        while (CorePlayer* player = iterator.next()) seen.push_back(player);
        EXPECT_TRUE(list.isSparse());
    }
    EXPECT_EQ(seen, (std::vector<CorePlayer*>{p[0], p[2], p[3]}));
    EXPECT_FALSE(list.isSparse());
    EXPECT_EQ(list.playerInSlot(0), p[2]);
    EXPECT_EQ(list.playerInSlot(1), p[3]);
}

TEST(PlayerList, RemovingTheStartPlayerMovesTheStartAndIterationWraps) {
    Players p;
    PlayerList list;
    for (int i = 0; i < 3; ++i) list.add(p[i]);
    {
        // Held open so the removal below leaves the hole in place.
        PlayerList::Iterator holder(list);
        list.remove(p[0]);
        EXPECT_EQ(iterate(list), (std::vector<CorePlayer*>{p[1], p[2]}));
        list.add(p[3]);
        // The start moved to p[1]'s slot; the wrap reaches the refilled slot 0 last.
        EXPECT_EQ(iterate(list), (std::vector<CorePlayer*>{p[1], p[2], p[3]}));
    }
    // Compaction keeps the start on the same player.
    EXPECT_EQ(iterate(list), (std::vector<CorePlayer*>{p[1], p[2], p[3]}));
}

TEST(PlayerList, UnknownPlayersAreNeitherFoundNorRemoved) {
    Players p;
    PlayerList list;
    list.add(p[0]);
    list.remove(p[1]);
    list.remove(nullptr);
    EXPECT_EQ(list.count(), 1u);
    // A hole reads back as null from playerInSlot, yet null must not count as a member.
    EXPECT_FALSE(list.contains(nullptr));
    EXPECT_TRUE(list.contains(p[0]));
}

}  // namespace
}  // namespace coreplayer
