// The touch-point map keeps one state per touch id in id order, found by bisection,
// replaced in place and removed by id; it holds its states for the collector.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "player/input/TouchPointMap.h"
#include "tests/player/TestPlayer.h"

using coreplayer::TouchPointMap;
using coreplayer::TouchPointState;

namespace {

class TouchPointMapTest : public ::testing::Test {
protected:
    // Reads the ids by index, so one comparison checks their order and their number together.
    std::vector<int32_t> ids(const TouchPointMap& map) const {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < map.count(); ++i) out.push_back(map.idAt(i));
        return out;
    }
    // Writes the id into the state as well, which lets a test check that an entry's key and its
    // state still belong together.
    TouchPointState* state(int32_t id) {
        TouchPointState* made = TouchPointState::create(player.heap());
        made->data.id = id;
        return made;
    }

    // Declared before the player, which is constructed with it: members are built in this order
    // and destroyed in reverse.
    Zunder::VirtualClock clock;
    playertest::TestPlayer player{clock};
};

}  // namespace

TEST_F(TouchPointMapTest, IdsStayInOrderAndEachIdHasOneStateThatAPutReplaces) {
    TouchPointMap& map = *TouchPointMap::create(player.heap(), TouchPointMap::kPlayerCapacity);
    // Seven puts with 7 and -2 repeated leave five entries, sorted as signed numbers, so -2 comes
    // before 0.
    for (int32_t id : {7, -2, 40, 0, 7, 3, -2}) map.put(id, state(id));
    EXPECT_EQ(ids(map), (std::vector<int32_t>{-2, 0, 3, 7, 40}));
    TouchPointState* replacement = state(3);
    map.put(3, replacement);
    // Compares pointers, since the old and the new state carry the same id.
    EXPECT_EQ(map.find(3), replacement);
    EXPECT_EQ(map.count(), 5u);
    for (uint32_t i = 0; i < map.count(); ++i) EXPECT_EQ(map.stateAt(i)->data.id, map.idAt(i)) << i;

    struct Case {
        int32_t id;
        uint32_t index;
        bool found;
    };
    for (auto [id, index, found] : {Case{-5, 0, false},
                                    {-2, 0, true},
                                    {-1, 1, false},
                                    {0, 1, true},
                                    {5, 3, false},
                                    {7, 3, true},
                                    {40, 4, true},
                                    {41, 5, false}}) {
        // For an absent id the index is where it would be inserted: 5 falls between 3 at index 2
        // and 7 at index 3, giving 3. For 41 it equals count(), one past the last entry, so an
        // index names an entry only when `found` is true.
        const TouchPointMap::Position at = map.positionOf(id);
        EXPECT_EQ(at.index, index) << id;
        EXPECT_EQ(at.found, found) << id;
        EXPECT_EQ(map.find(id) != nullptr, found) << id;
    }
}

TEST_F(TouchPointMapTest, RemovalTakesOnlyTheIdAndAnAbsentIdIsReported) {
    TouchPointMap& map = *TouchPointMap::create(player.heap(), 2);
    for (int32_t id : {1, 2, 3, 4, 5}) map.put(id, state(id));  // past the reserved room
    // The removals take a middle entry, then the first, then the last, so closing the gap is tried
    // at each position.
    EXPECT_TRUE(map.remove(3));
    EXPECT_FALSE(map.remove(3));
    EXPECT_FALSE(map.remove(99));
    EXPECT_TRUE(map.remove(1));
    EXPECT_TRUE(map.remove(5));
    EXPECT_EQ(ids(map), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(map.find(4)->data.id, 4);
    map.clear();
    EXPECT_EQ(map.count(), 0u);
    EXPECT_EQ(map.find(2), nullptr);
}

TEST_F(TouchPointMapTest, StoredStatesSurviveACollectionAndRemovedOnesAreFreed) {
    Zunder::GC* gc = player.heap();
    TouchPointMap* map = TouchPointMap::create(gc, TouchPointMap::kPlayerCapacity);
    TouchPointState* kept = state(1);
    TouchPointState* removed = state(2);
    TouchPointState* third = state(3);
    map->put(1, kept);
    map->put(2, removed);
    map->put(3, third);
    map->remove(2);
    // Only the map is rooted here, so the states can stay alive only through the map's own
    // references to them.
    const void* rooted[1] = {map};
    Zunder::GCRoot holdMap(gc, rooted, sizeof rooted);
    Zunder::GCWeakRef* refs[3] = {gc->getWeakRef(kept), gc->getWeakRef(removed), gc->getWeakRef(map)};
    // The weak references are collected objects too and need a root of their own to be readable
    // after the collection.
    Zunder::GCRoot holdRefs(gc, refs, sizeof refs);
    // Drops the test's own pointers to the states before collecting, leaving the map as their
    // holder.
    kept = removed = third = nullptr;
    gc->collect(false, true);
    EXPECT_NE(refs[0]->peek(), nullptr);
    // A weak reference to a freed object peeks as null; this state lost its only holder when it
    // was removed from the map.
    EXPECT_EQ(refs[1]->peek(), nullptr);
    EXPECT_NE(refs[2]->peek(), nullptr);
    EXPECT_EQ(map->find(1)->data.id, 1);
    EXPECT_EQ(map->find(3)->data.id, 3);
}
