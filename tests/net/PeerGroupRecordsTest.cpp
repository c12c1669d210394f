// What the group manager keeps that needs no group on the network: the records of a
// group's neighbours and the barrier that holds receiving flows until every flow of one
// synchronisation has arrived.

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <string>
#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/groups/FlowSyncBarrier.h"
#include "net/p2p/groups/NeighbourRecord.h"
#include "net/p2p/support/SortedSet.h"
#include "net/p2p/support/Uint256.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p::grouprecordstest {
namespace {

using PeerNeighbourRecord = PeerHeap;
using PeerFlowSyncBarrier = PeerHeap;

// The 30 bytes between first and last stay zero, so two positions can share their leading byte and
// still differ in the last one.
Uint256 ringPosition(uint8_t first, uint8_t last) {
    uint8_t bytes[32] = {};
    bytes[0] = first;
    bytes[31] = last;
    Uint256 position;
    position.fromBytes(bytes);
    return position;
}

TEST_F(PeerNeighbourRecord, KeepsTheRingAddressAsHexadecimalAndOneRecordPerAddress) {
    Adopted<NeighbourRecord> record(NeighbourRecord::create(ringPosition(0xab, 0x01), "peer-1"));
    ASSERT_NE(record.get(), nullptr);
    // All 32 bytes are written as two lowercase digits each, zeros included: 2 + 60 + 2 = 64
    // characters.
    EXPECT_EQ(std::string(record->groupAddressText()), "ab" + std::string(60, '0') + "01");
    EXPECT_STREQ(record->peerIdText(), "peer-1");
    EXPECT_EQ(NeighbourRecord::create(ringPosition(0, 0), nullptr), nullptr);

    Adopted<NeighbourRecord> sameAddress(NeighbourRecord::create(ringPosition(0xab, 0x01), "peer-2"));
    Adopted<NeighbourRecord> other(NeighbourRecord::create(ringPosition(0xab, 0x02), "peer-1"));
    // Equality rests on the ring address alone: peer-1 and peer-2 at one address are equal, while
    // peer-1 at two addresses is not.
    EXPECT_TRUE(NeighbourRecord::equal(record.get(), sameAddress.get()));
    EXPECT_FALSE(NeighbourRecord::equal(record.get(), other.get()));
    UniqueSet neighbours(NeighbourRecord::less, NeighbourRecord::equal, retainCounted, releaseCounted);
    // Inserting an equal record also answers true, so only the count shows that three inserts left
    // two entries.
    for (NeighbourRecord* each : {record.get(), sameAddress.get(), other.get()})
        EXPECT_TRUE(neighbours.insert(each));
    EXPECT_EQ(neighbours.count(), 2u);
    EXPECT_TRUE(neighbours.contains(record.get()));
}

// Receiving flows of one open session, each accepted in the mode asked for.
struct SessionFlows {
    SessionFlows() : pair(AF_INET), session(pair.open()) {}
    // The flows were built on the session, so they are released before it; the pair, being a
    // member, is destroyed after this body has run.
    ~SessionFlows() {
        for (RecvFlow* flow : flows) release(flow);
        release(session);
    }
    // The caller borrows the flow, since the destructor releases it. The second constructor
    // argument grows with the list (5, 6, 7 and so on), so no two flows of a session share it.
    RecvFlow* flow(uint32_t mode = RecvFlow::kInOrder) {
        auto* made = new RecvFlow(*session, 5 + flows.size(), nullptr, nullptr);
        made->accept(1 << 16, nullptr, nullptr, mode);
        flows.push_back(made);
        return made;
    }
    // Must stay declared before the session: members are initialised in declaration order, and the
    // session comes from opening this pair.
    PeerPair pair;
    RtmfpSession* session;
    std::vector<RecvFlow*> flows;
};

TEST_F(PeerFlowSyncBarrier, FlowsWaitPausedUntilTheExpectedNumberHasArrived) {
    SessionFlows world;
    // flow() dereferences the session unchecked, so a failed open has to stop the test here.
    ASSERT_NE(world.session, nullptr);
    // Declared after the world, so it is destroyed first, while the flows it was given have not
    // yet been released by the world.
    Adopted<FlowSyncBarrier> barrier(new FlowSyncBarrier);
    RecvFlow* first = world.flow();
    RecvFlow* second = world.flow();
    RecvFlow* third = world.flow();
    // The arguments after the flow are the synchronisation's id, 7, and the number of flows it
    // expects, 3.
    ASSERT_TRUE(barrier->hold(first, 7, 3));
    ASSERT_TRUE(barrier->hold(second, 7, 3));
    EXPECT_EQ(first->deliveryMode(), RecvFlow::kPaused);
    EXPECT_EQ(second->deliveryMode(), RecvFlow::kPaused);
    // This counts synchronisations, not flows: two flows are held, but both under id 7.
    EXPECT_EQ(barrier->waitingCount(), 1u);
    ASSERT_TRUE(barrier->hold(third, 7, 3));
    for (RecvFlow* flow : {first, second, third}) EXPECT_EQ(flow->deliveryMode(), RecvFlow::kInOrder);
    EXPECT_EQ(barrier->waitingCount(), 0u);

    // The sync is forgotten: a fourth flow with its id starts a new one.
    RecvFlow* fourth = world.flow();
    ASSERT_TRUE(barrier->hold(fourth, 7, 3));
    EXPECT_EQ(fourth->deliveryMode(), RecvFlow::kPaused);
    EXPECT_EQ(barrier->waitingCount(), 1u);
}

TEST_F(PeerFlowSyncBarrier, OnlyInOrderFlowsArePausedAndEachGetsItsOwnModeBack) {
    SessionFlows world;
    Adopted<FlowSyncBarrier> barrier(new FlowSyncBarrier);
    RecvFlow* asComplete = world.flow(RecvFlow::kAsComplete);
    RecvFlow* paused = world.flow(RecvFlow::kPaused);
    RecvFlow* inOrder = world.flow(RecvFlow::kInOrder);
    // A flow that is never paused still counts as arrived: this is the first of three, and without
    // it the in-order flow below would stay paused.
    ASSERT_TRUE(barrier->hold(asComplete, 1, 3));
    EXPECT_EQ(asComplete->deliveryMode(), RecvFlow::kAsComplete);
    ASSERT_TRUE(barrier->hold(paused, 1, 3));
    ASSERT_TRUE(barrier->hold(inOrder, 1, 3));
    EXPECT_EQ(asComplete->deliveryMode(), RecvFlow::kAsComplete);
    EXPECT_EQ(paused->deliveryMode(), RecvFlow::kPaused) << "a flow paused before stays paused";
    EXPECT_EQ(inOrder->deliveryMode(), RecvFlow::kInOrder);
}

TEST_F(PeerFlowSyncBarrier, TheFirstCountStandsAndAFlowHeldTwiceCountsOnce) {
    SessionFlows world;
    Adopted<FlowSyncBarrier> barrier(new FlowSyncBarrier);
    RecvFlow* first = world.flow();
    RecvFlow* second = world.flow();
    ASSERT_TRUE(barrier->hold(first, 2, 2));
    ASSERT_TRUE(barrier->hold(first, 2, 2));
    EXPECT_EQ(first->deliveryMode(), RecvFlow::kPaused) << "one flow, held twice, is not two";
    // The 5 is ignored because the first hold under id 2 set the count to 2. Had it replaced that
    // count, both flows would still be paused, waiting for three more.
    ASSERT_TRUE(barrier->hold(second, 2, 5));
    EXPECT_EQ(first->deliveryMode(), RecvFlow::kInOrder);
    EXPECT_EQ(second->deliveryMode(), RecvFlow::kInOrder);
    EXPECT_EQ(barrier->waitingCount(), 0u);

    // Separate ids wait separately.
    ASSERT_TRUE(barrier->hold(first, 3, 2));
    // Both flows were let go by id 2 and can be held again; ids 3 and 4 now have one flow of two
    // each.
    ASSERT_TRUE(barrier->hold(second, 4, 2));
    EXPECT_EQ(barrier->waitingCount(), 2u);
    EXPECT_FALSE(barrier->hold(nullptr, 3, 2));
}

}  // namespace
}  // namespace net::p2p::grouprecordstest
