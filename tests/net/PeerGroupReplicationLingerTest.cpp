// A neighbour closed while objects asked of it are still due: its replication flow
// lingers for them in 30 s periods while it brings at least 128 bytes a second, so an
// object already on its way still arrives; a neighbour that has gone silent has its
// requests failed at the end of the first period, not at once and not never.

#include <gtest/gtest.h>

#include <vector>

#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/PeerGroup.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupReplicationLinger = PeerHeap;

// The holder keeps the requests it hears for the test to answer.
struct HeldRequests : RecordingGroupListener {
    void onObjectRequested(GroupHandle*, void*, uint64_t index, int32_t requestId) override {
        requested.push_back(index);
        requestIds.push_back(requestId);
    }
    std::vector<int32_t> requestIds;
};

// Member 0 holds object 7, member 1 wants it and has asked member 0 for it.
struct LingerWorld {
    LingerWorld() : world(2) {
        ready = world.ready() && world.joinAll();
        if (!ready) return;
        // The holder's membership answers through the test's listener.
        world[0].handle->close();
        release(world[0].handle);
        world[0].handle = world[0].manager->join(kOpenGroupSpecifier, nullptr, &holder);
        world.advance(100);
        ready = world[0].handle && world[1].add(world[0]);
        world.advance(2000);
        ready = ready && world[0].handle->addHaveObjects(7, 7, false) &&
                world[1].handle->addHaveObjects(7, 7, true);
        world.advance(12000);
        ready = ready && holder.requestIds.size() == 1;
    }
    GroupNeighbor* holderAtFetcher() {
        DataBuffer id;
        world[0].discriminator(id);
        return world[1].group()->neighbour(id);
    }
    // The holder answers with the object; at once, before any of it is sent, the fetcher
    // closes its neighbour.
    bool answerAndClose(const std::vector<uint8_t>& object) {
        GroupNeighbor* neighbour = holderAtFetcher();
        if (!neighbour || neighbour->pendingCount() != 1) return false;
        if (!world[0].handle->writeRequestedObject(holder.requestIds[0], object.data(),
                                                   uint32_t(object.size())))
            return false;
        Adopted<GroupNeighbor> keep(retain(neighbour));
        neighbour->close();
        return true;
    }
    RecordingGroupListener& fetcher() { return world[1].listener; }

    HeldRequests holder;
    GroupWorld world;
    bool ready = false;
};

TEST_F(PeerGroupReplicationLinger, AnObjectOnItsWayWhenTheNeighbourClosesStillArrives) {
    LingerWorld linger;
    ASSERT_TRUE(linger.ready);
    const std::vector<uint8_t> object(200000, 0x5a);
    ASSERT_TRUE(linger.answerAndClose(object));
    EXPECT_EQ(linger.world[1].group()->lingeringCount(), 1u);
    EXPECT_TRUE(linger.fetcher().failed.empty()) << "nothing fails while the flow lingers";
    linger.world.advance(3000);
    ASSERT_EQ(linger.fetcher().fetched.size(), 1u);
    EXPECT_EQ(linger.fetcher().fetched[0].first, 7u);
    EXPECT_EQ(linger.fetcher().fetched[0].second, object);
    EXPECT_TRUE(linger.fetcher().failed.empty());
    // Nothing more was owed: the linger ended with the answer.
    EXPECT_EQ(linger.world[1].group()->lingeringCount(), 0u);
}

TEST_F(PeerGroupReplicationLinger, ASilentNeighboursRequestsFailAtTheEndOfThePeriod) {
    LingerWorld linger;
    ASSERT_TRUE(linger.ready);
    // From now on nothing the holder sends arrives.
    linger.world[0].peer.world.host.drop = [](const std::vector<uint8_t>&) { return true; };
    ASSERT_TRUE(linger.answerAndClose(std::vector<uint8_t>(200000, 0x5a)));
    linger.world.advance(GroupNeighbor::kLingerPeriod - 1000, 500);
    EXPECT_TRUE(linger.fetcher().failed.empty());
    EXPECT_EQ(linger.world[1].group()->lingeringCount(), 1u);
    linger.world.advance(2000, 500);
    EXPECT_EQ(linger.fetcher().failed, (std::vector<uint64_t>{7}));
    EXPECT_TRUE(linger.fetcher().fetched.empty());
    EXPECT_EQ(linger.world[1].group()->lingeringCount(), 0u);
    // The object is wanted again, from whoever has it.
    EXPECT_TRUE(linger.world[1].group()->fetchingSet().isEmpty());
}

TEST_F(PeerGroupReplicationLinger, TheGroupsCloseEndsALingerAndFailsWhatWasOwed) {
    LingerWorld linger;
    ASSERT_TRUE(linger.ready);
    linger.world[0].peer.world.host.drop = [](const std::vector<uint8_t>&) { return true; };
    ASSERT_TRUE(linger.answerAndClose(std::vector<uint8_t>(5000, 1)));
    ASSERT_EQ(linger.world[1].group()->lingeringCount(), 1u);
    PeerGroup* group = linger.world[1].group();
    Adopted<PeerGroup> keep(retain(group));
    group->close();
    EXPECT_EQ(group->lingeringCount(), 0u);
    EXPECT_EQ(linger.fetcher().failed, (std::vector<uint64_t>{7}));
    linger.world.advance(GroupNeighbor::kLingerPeriod + 1000, 1000);
    EXPECT_EQ(linger.fetcher().failed.size(), 1u) << "the period's end adds nothing";
}

}  // namespace
}  // namespace net::p2p
