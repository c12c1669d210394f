// Members of one group on loopback: joining through the group manager, neighbours
// found directly and through the address messages of others, join proofs, contexts
// shared by memberships, and the records a group keeps of its members.

#include <gtest/gtest.h>

#include <algorithm>

#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupMembership = PeerHeap;

// Nothing here finds members by itself: B is given A's address, and A learns of B from the join
// that arrives. Both sides must then report the other exactly once, whichever of them opened the
// session.
TEST_F(PeerGroupMembership, TwoMembersBecomeNeighboursAndEachHearsOfTheOtherOnce) {
    GroupWorld world(2);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    world.advance(100);
    ASSERT_TRUE(world[1].add(world[0]));
    world.advance(2000);
    for (size_t i = 0; i < 2; ++i) {
        GroupMember& self = world[i];
        GroupMember& other = world[1 - i];
        ASSERT_EQ(self.listener.connected.size(), 1u) << i;
        EXPECT_EQ(self.listener.connected[0], other.ringAddressText());
        EXPECT_EQ(self.listener.connectedPeers[0], other.peer.world.adapter->peerIdText());
        EXPECT_EQ(self.group()->neighbourCount(), 1u);
        EXPECT_DOUBLE_EQ(self.group()->estimatedMemberCount(), 2.0);
    }
    // Joined groups receive exactly: the coverage is the member's own address.
    EXPECT_EQ(std::string(world[0].handle->coverageFrom()), world[0].ringAddressText());
    EXPECT_EQ(std::string(world[0].handle->coverageTo()), world[0].ringAddressText());
}

TEST_F(PeerGroupMembership, AMemberLearnsOfAnotherThroughTheAddressMessagesOfItsNeighbour) {
    GroupWorld world(3);
    // B and C know only A.
    ASSERT_TRUE(world.joinAroundFirst());
    // Maintenance (every 15 to 30 s) connects B and C to each other.
    world.advance(40000, 500);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(world[i].group()->neighbourCount(), 2u) << i;
        // A copy is sorted because std::unique compares only adjacent entries; with no duplicates
        // it returns the end and leaves the vector as it was.
        std::vector<std::string> heard = world[i].listener.connected;
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(std::unique(heard.begin(), heard.end()), heard.end()) << "a neighbour reported twice";
        EXPECT_EQ(heard.size(), 2u) << i;
    }
}

TEST_F(PeerGroupMembership, AHandleJoinedLaterHearsOfEveryCurrentNeighbourOnce) {
    GroupWorld world(3);
    ASSERT_TRUE(world.joinAroundFirst());
    // A second membership of A's, by another specifier with the same identity prefix.
    RecordingGroupListener late;
    const std::string other = std::string(kOpenGroupSpecifier) + "03176162";
    GroupHandle* second = world[0].manager->join(other.c_str(), nullptr, &late);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->context(), world[0].handle->context());
    // join() reports nothing itself; the neighbours already there follow once the clock runs, when
    // the caller has the handle.
    EXPECT_TRUE(late.connected.empty());
    world.advance(100);
    EXPECT_EQ(late.connected.size(), 2u);
    world.advance(1000);
    EXPECT_EQ(late.connected.size(), 2u);
    // Closing one membership keeps the context; closing both leaves the group.
    second->close();
    release(second);
    EXPECT_EQ(world[0].manager->contextCount(), 1u);
    PeerGroupRegistry* registry = world[0].instance().groupRegistry();
    const DataBuffer& id = world[0].group()->groupId();
    EXPECT_NE(registry->group(id.bytes(), id.length()), nullptr);
    // id refers into the group, which goes with its last membership, so the lookup after the close
    // uses this one instead.
    DataBuffer kept(id.bytes(), id.length());
    world[0].handle->close();
    release(world[0].handle);
    // The handle has been released and must not be used again, so the member forgets it.
    world[0].handle = nullptr;
    EXPECT_EQ(world[0].manager->contextCount(), 0u);
    EXPECT_EQ(registry->group(kept.bytes(), kept.length()), nullptr);
    world.advance(2000);
    EXPECT_EQ(world[1].listener.disconnected.size(), 1u);
}

// Groups of one id joined directly through the instances, with the keys given.
TEST_F(PeerGroupMembership, AJoinWhoseProofDoesNotMatchTheGroupKeyIsRefused) {
    struct Case {
        const char* keyOfA;
        const char* keyOfB;
        bool joined;
    };
    const Case cases[] = {
        {"secret", "secret", true},
        {"secret", "other", false},
        {nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        // Declared before the world and so destroyed after it, as the groups are given a pointer
        // to the callbacks.
        PeerGroupCallbacks callbacks;
        GroupWorld world(2);
        ASSERT_TRUE(world.ready());
        // Joins through the instance, not the manager, which lets the two members give one id with
        // different keys.
        PeerGroup* a = world[0].instance().joinGroup("group-id", c.keyOfA, &callbacks, nullptr);
        PeerGroup* b = world[1].instance().joinGroup("group-id", c.keyOfB, &callbacks, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(world[0].instance().joinGroup("group-id", c.keyOfA, &callbacks, nullptr), nullptr)
            << "a group id is joined once";
        DataBuffer id;
        world[0].discriminator(id);
        const PeerAddress* addresses[] = {world[0].peer.address.get()};
        // Only B is told of the other; A has to accept or refuse the join that comes in. The last
        // argument 0 asks for a real connection, where other tests pass 2 for a mere hint.
        ASSERT_TRUE(b->addPeer(id.bytes(), id.length(), addresses, 1, 0));
        world.advance(3000);
        // A refusal must show on both sides: the joining member keeps no neighbour either.
        EXPECT_EQ(a->neighbourCount(), c.joined ? 1u : 0u) << c.keyOfB;
        EXPECT_EQ(b->neighbourCount(), c.joined ? 1u : 0u) << c.keyOfB;
        a->close();
        b->close();
    }
}

// A bare control flow from an instance that joined nothing, carrying one first message.
TEST_F(PeerGroupMembership, OnlyAJoinRequestForAJoinedGroupTakesANewControlFlow) {
    auto join = [](const std::string& groupId) {
        DataBuffer message;
        message.init(nullptr, 0, DataBuffer::kGrowable);
        const uint8_t type = GroupNeighbor::kJoin;
        message.append(&type, 1);
        appendOption(0, groupId.data(), uint32_t(groupId.size()), &message);
        return Bytes(message.bytes(), message.bytes() + message.length());
    };
    struct Case {
        const char* what;
        Bytes message;
        bool taken;
    };
    // The malformed row claims an option of 9 bytes with only 2 behind the length. Only the last
    // row has the type, a whole option and a group id that the receiver has joined.
    const Case cases[] = {
        {"empty", {}, false},
        {"the type alone", {GroupNeighbor::kJoin}, false},
        {"another type", {GroupNeighbor::kGreeting, 2, 0, 0}, false},
        {"a group not joined", join("other-id"), false},
        {"a malformed option", {GroupNeighbor::kJoin, 9, 0, 1}, false},
        {"the joined group", join("group-id"), true},
    };
    for (const Case& c : cases) {
        // The flow's owner outlives the instances.
        RecordingListener sender;
        PeerGroupCallbacks callbacks;
        GroupWorld world(2);
        ASSERT_TRUE(world.ready());
        PeerGroup* group = world[1].instance().joinGroup("group-id", nullptr, &callbacks, nullptr);
        ASSERT_NE(group, nullptr);
        FlowSignatureCodec& codec = world[0].instance().signatureCodec();
        // The signature is needed only until it is written into the metadata, and is then given
        // back to the codec that made it. The metadata marks the flow as a group's control flow,
        // which is what gets its first message examined as a join.
        RefCounted* signature = codec.makeGroupSignature(GroupNeighbor::kControlKind);
        DataBuffer metadata;
        ASSERT_TRUE(codec.encodeSignature(signature, metadata));
        codec.releaseSignature(signature);
        Adopted<SendFlow> flow(world[0].flowTo(world[1], &sender, metadata));
        ASSERT_NE(flow.get(), nullptr);
        world.advance(500);
        // The session has to stand before the message is written, so that a refusal below is that
        // of the message and not of a failed handshake.
        ASSERT_NE(flow->session(), nullptr) << c.what;
        flow->writeMessage(c.message.data(), uint32_t(c.message.size()));
        world.advance(1000);
        // The sender's own identity, under which the group would list it; the sender has joined
        // nothing, so only this message can put it there.
        DataBuffer joiner;
        world[0].discriminator(joiner);
        EXPECT_EQ(group->neighbour(joiner) != nullptr, c.taken) << c.what;
        // A refused flow is released at the sender while the test still holds it open; one that is
        // taken stays.
        EXPECT_EQ(sender.released.empty(), c.taken) << c.what;
        flow->close();
        group->close();
    }
}

TEST_F(PeerGroupMembership, ANeighbourThatNeverJoinsGoesAndItsPeerWaitsLongerBeforeTheNextTry) {
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    // A socket that answers nothing stands for a peer that is gone.
    LoopbackSocket silent(AF_INET);
    ASSERT_GE(silent.fd, 0);
    Adopted<PeerAddress> address(new PeerAddress);
    ASSERT_TRUE(address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&silent.bound)));
    uint8_t peerId[32] = {9, 9, 9};
    DataBuffer id;
    appendOption(15, peerId, sizeof peerId, &id);
    const PeerAddress* addresses[] = {address.get()};
    ASSERT_TRUE(world[0].group()->addPeer(id.bytes(), id.length(), addresses, 1, 0));
    // Present at once, before the handshake has finished: neighbour() also finds those still
    // trying to join.
    EXPECT_NE(world[0].group()->neighbour(id), nullptr);
    // The handshake gives up after 95 s, the membership after 120 s at the latest.
    world.advance(90000, 1000);
    EXPECT_NE(world[0].group()->neighbour(id), nullptr);
    world.advance(31000, 1000);
    EXPECT_EQ(world[0].group()->neighbour(id), nullptr);
    // The record outlives the neighbour, for it holds the delay before the next try, doubled here
    // from its first value after one failure.
    PeerRecord* record = world[0].group()->record(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->retryDelay, 2 * PeerRecord::kFirstRetryDelay);
    EXPECT_FALSE(record->retryDue(int64_t(world[0].instance().seconds())));
    // The peer was never a full member, so neither its coming nor its going is reported.
    EXPECT_TRUE(world[0].listener.connected.empty());
    EXPECT_TRUE(world[0].listener.disconnected.empty());
}

// B's "server" is A: the flow A opened to B gives B the address its added neighbours
// are tried at.
TEST_F(PeerGroupMembership, ANeighbourAddedByPeerIdIsReachedThroughTheServersAddress) {
    // The listeners come before the world so that they outlive the instances and flows that point
    // to them.
    RecordingListener sender, receiver;
    GroupWorld world(2);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    world[1].instance().setListener(&receiver);
    GroupHandle& handle = *world[1].handle;
    // A peer ID alone does not say where to send; without a server flow there is no address to
    // try, and the call fails at once.
    EXPECT_FALSE(handle.addNeighbour(world[0].peer.world.adapter->peerIdText(), false)) << "no server yet";
    const uint8_t streamMetadata[] = {'T', 'C', 0};
    Adopted<SendFlow> flow(
        world[0].flowTo(world[1], &sender, DataBuffer(streamMetadata, sizeof streamMetadata)));
    ASSERT_NE(flow.get(), nullptr);
    world.advance(500);
    const uint8_t hello = 1;
    // The receiver's listener sees a flow once data arrives on it, so one byte is sent before the
    // flow is looked up.
    ASSERT_TRUE(flow->writeMessage(&hello, 1));
    world.advance(500);
    ASSERT_EQ(receiver.flows.size(), 1u);
    world[1].manager->setServerFlow(receiver.flows[0]);
    EXPECT_FALSE(handle.addNeighbour("not hexadecimal", false));
    ASSERT_TRUE(handle.addNeighbour(world[0].peer.world.adapter->peerIdText(), true));
    world.advance(2000);
    ASSERT_EQ(world[1].listener.connected.size(), 1u);
    EXPECT_EQ(world[1].listener.connected[0], world[0].ringAddressText());
    // The peer ID's ring address is the one the neighbour reports.
    uint8_t address[32];
    ASSERT_TRUE(handle.peerIdToGroupAddress(world[0].peer.world.adapter->peerIdText(), address));
    Uint256 ring;
    ring.fromBytes(address);
    EXPECT_TRUE(ring.equalTo(world[0].ringAddress()));
    DataBuffer id;
    world[0].discriminator(id);
    EXPECT_TRUE(world[1].group()->record(id)->flags & PeerRecord::kKept);
    // The manager drops its pointer before the flow is closed.
    world[1].manager->setServerFlow(nullptr);
    flow->close();
}

TEST_F(PeerGroupMembership, AMemberHintOpensNoSession) {
    GroupWorld world(2);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world.joinAll());
    world.advance(100);
    ASSERT_TRUE(world[1].add(world[0], 2));
    world.advance(2000);
    // add() succeeded, yet 2 s later there is still no session: a hint makes a record and nothing
    // else.
    EXPECT_EQ(world[1].instance().sessionCount(), 0u);
    DataBuffer id;
    world[0].discriminator(id);
    PeerRecord* record = world[1].group()->record(id);
    ASSERT_NE(record, nullptr);
    // Masked and compared with the whole of kHintOnly, so it holds however many bits the flag has.
    EXPECT_EQ(record->flags & PeerRecord::kHintOnly, PeerRecord::kHintOnly);
    EXPECT_EQ(record->neighbour, nullptr);
}

TEST_F(PeerGroupMembership, RecordsUnheardForTheirLifetimeGoButKeptOnesStay) {
    PeerGroupCallbacks callbacks;
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    PeerGroup* group = world[0].instance().joinGroup("group-id", nullptr, &callbacks, nullptr);
    ASSERT_NE(group, nullptr);
    // Two members known only by hint; one of them kept.
    uint8_t first[32] = {1}, second[32] = {2};
    DataBuffer idOne, idTwo;
    appendOption(15, first, sizeof first, &idOne);
    appendOption(15, second, sizeof second, &idTwo);
    // A hint needs no address, so null with a count of 0 is accepted.
    ASSERT_TRUE(group->addPeer(idOne.bytes(), idOne.length(), nullptr, 0, 2));
    ASSERT_TRUE(group->addPeer(idTwo.bytes(), idTwo.length(), nullptr, 0, 2));
    group->record(idTwo)->flags |= PeerRecord::kKept;
    // The lifetime ends between 3590 and 3620 s: both records are there at the first time, and the
    // unkept one is gone at the second.
    world.advance(3590 * 1000, 1000);
    EXPECT_EQ(group->recordCount(), 2u);
    world.advance(30 * 1000, 1000);
    EXPECT_EQ(group->record(idOne), nullptr);
    EXPECT_NE(group->record(idTwo), nullptr);
    group->close();
}

TEST_F(PeerGroupMembership, WithoutRingNeighboursInNearestModeTheCoverageIsTheWholeRing) {
    PeerGroupCallbacks callbacks;
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    PeerGroup* group = world[0].instance().joinGroup("group-id", nullptr, &callbacks, nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->receiveMode(), PeerGroup::kNearestMode);
    uint8_t from[32], to[32];
    group->coverage(from, to);
    Uint256 start, end, expected, half, one;
    start.fromBytes(from);
    end.fromBytes(to);
    half.setHalf();
    // The range begins opposite the member and ends one before its start, so it wraps through the
    // whole ring. On a ring of 16 with the member at 3, it would start at 3 + 8 = 11 and end at
    // 10.
    Uint256::add(world[0].ringAddress(), half, expected);
    EXPECT_TRUE(start.equalTo(expected));
    one.setOne();
    Uint256::subtract(start, one, expected);
    EXPECT_TRUE(end.equalTo(expected));
    group->setReceiveMode(PeerGroup::kExactMode);
    group->coverage(from, to);
    start.fromBytes(from);
    EXPECT_TRUE(start.equalTo(world[0].ringAddress()));
    EXPECT_DOUBLE_EQ(group->estimatedMemberCount(), 1.0);
    group->close();
}

TEST_F(PeerGroupMembership, ASpecifierThatDoesNotParseJoinsNothing) {
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    for (const char* text : {"g:0100", "G:01", "G:0x", ""}) {
        EXPECT_EQ(world[0].manager->join(text, nullptr, &world[0].listener), nullptr) << text;
    }
    // A failed join returns null and also leaves no context behind.
    EXPECT_EQ(world[0].manager->contextCount(), 0u);
}

}  // namespace
}  // namespace net::p2p
