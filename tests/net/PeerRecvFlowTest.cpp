// Receiving flows between two instances on loopback: who owns a new flow by its
// signature, how many a peer may open, the refusal reported until the peer has it, the
// numbers the peer skipped, and when acknowledgements go.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerRecvFlow = PeerHeap;

TEST_F(PeerRecvFlow, ANewFlowGoesToTheOwnerItsSignatureNames) {
    struct Case {
        const char* what;
        Bytes metadata;
        bool withGroupOwner;
        bool toReceiver;
        bool toGroup;
    };
    const Case cases[] = {
        {"a stream flow goes to the default owner", {'T', 'C', 0x04, 3}, false, true, false},
        {"a group flow goes to the group layer", {'G', 'R', 28}, true, false, true},
        {"a group flow without a group layer is refused", {'G', 'R', 28}, false, false, false},
        {"metadata that names no signature is refused", {'X', 'Y', 1}, true, false, false},
        {"a stream flow without its flags byte is refused", {'T', 'C'}, true, false, false},
    };
    for (const Case& c : cases) {
        // The group owner outlives the world whose flows it may own.
        RecordingListener group;
        FlowWorld world;
        if (c.withGroupOwner) world.pair.b.world.instance->setGroupListener(&group);
        Adopted<SendFlow> flow(world.attachedFlow(2, c.metadata));
        Bytes message = pattern(50, 1);
        flow->writeMessage(message.data(), uint32_t(message.size()));
        world.pair.advance(1000);
        EXPECT_EQ(world.receiver.flows.size(), c.toReceiver ? 1u : 0u) << c.what;
        EXPECT_EQ(group.flows.size(), c.toGroup ? 1u : 0u) << c.what;
        bool taken = c.toReceiver || c.toGroup;
        EXPECT_EQ((c.toReceiver ? world.receiver : group).messages.size(), taken ? 1u : 0u) << c.what;
        // A refused flow's sender hears of it from the acknowledgements.
        EXPECT_EQ(world.sender.released, taken ? std::vector<uint32_t>{} : std::vector<uint32_t>{0})
            << c.what;
        world.pair.b.world.instance->setGroupListener(nullptr);
    }
}

TEST_F(PeerRecvFlow, APeerOpensAtMostSoManyFlowsInOneSession) {
    FlowWorld world;
    std::vector<SendFlow*> flows;
    Bytes message = pattern(20, 2);
    for (uint32_t i = 0; i < RtmfpSession::kMaxRecvFlows + 4; ++i) {
        flows.push_back(world.attachedFlow(2));
        flows.back()->writeMessage(message.data(), uint32_t(message.size()));
        if (i % 16 == 15) world.pair.advance(100);
    }
    world.pair.advance(2000);
    EXPECT_EQ(world.receiver.flows.size(), RtmfpSession::kMaxRecvFlows);
    EXPECT_EQ(world.receiver.messages.size(), RtmfpSession::kMaxRecvFlows);
    // The flows beyond the limit are refused on the spot.
    EXPECT_EQ(world.sender.released, std::vector<uint32_t>(4, 0));
    for (SendFlow* flow : flows) release(flow);
}

TEST_F(PeerRecvFlow, AFlowRefusedAfterItWasTakenTellsThePeerUntilItHears) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes message = pattern(30, 3);
    world.flow->writeMessage(message.data(), uint32_t(message.size()));
    world.pair.advance(500);
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    // The first report is lost; the next one, two retransmission timeouts later, arrives.
    int dropped = 0;
    world.pair.b.world.host.drop = [&](const Bytes&) { return dropped++ == 0; };
    world.receiver.flows[0]->reject();
    world.pair.advance(100);
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(world.sender.released.empty());
    world.pair.advance(2000);
    EXPECT_EQ(world.sender.released, std::vector<uint32_t>{0});
    // The sender's closing fragment ends the reports.
    size_t sent = world.pair.b.world.host.sent.size();
    world.pair.advance(20000, 500);
    EXPECT_LE(world.pair.b.world.host.sent.size(), sent + 2);
    EXPECT_TRUE(world.receiver.flows[0]->isComplete());
}

TEST_F(PeerRecvFlow, NumbersTheForwardSequenceNumberPassesBeforeTheyArrivedAreCountedAsSkipped) {
    HandFedFlow fed;
    for (uint64_t sequence : {1, 4, 6}) fed.feed(sequence, SendFragment::kWhole);
    EXPECT_EQ(fed.flow->skippedFragments(), 0u);
    // 2 to 10 are done: 4 and 6 had arrived, the other seven had not.
    fed.feed(11, SendFragment::kWhole, 10, 10);
    EXPECT_EQ(fed.flow->skippedFragments(), 7u);
    EXPECT_EQ(fed.flow->cumulative(), 11u);
    // A forward number at or below the cumulative one skips nothing.
    fed.feed(12, SendFragment::kWhole, 10, 11);
    EXPECT_EQ(fed.flow->skippedFragments(), 7u);
}

TEST_F(PeerRecvFlow, AnExceptionReportGoesOnlyWithItsAcknowledgement) {
    HandFedFlow fed;
    fed.feed(1, SendFragment::kWhole);
    fed.flow->reject();
    // Report: 0x5E, length 2, flow 5, code 0. Acknowledgement: 0x51, length 3, flow 5,
    // blocks, cumulative 1.
    struct Case {
        uint32_t limit;
        bool fits;
    };
    for (Case c : {Case{4, false}, {8, false}, {10, false}, {11, true}}) {
        PacketBuilder builder;
        builder.beginPacket(c.limit, false);
        EXPECT_EQ(fed.flow->writeAcknowledgement(builder), c.fits) << c.limit;
        EXPECT_EQ(builder.mark(), c.fits ? 11u : 0u) << c.limit;
    }
}

// A user-data chunk as a peer writes it: flags, flow ID, sequence number, forward offset,
// then the options when flagged and the data.
void appendUserData(PacketBuilder& builder, uint64_t flowId, uint64_t sequence, const Bytes& options) {
    uint8_t flags = options.empty() ? 0 : 0x80;
    ASSERT_TRUE(builder.beginChunk(kChunkUserData));
    ASSERT_TRUE(builder.appendToChunk(&flags, 1) && builder.appendVluToChunk(flowId) &&
                builder.appendVluToChunk(sequence) && builder.appendVluToChunk(sequence));
    if (!options.empty()) {
        ASSERT_TRUE(builder.appendToChunk(options.data(), uint32_t(options.size())));
    }
    ASSERT_TRUE(builder.appendToChunk("data", 4));
}

TEST_F(PeerRecvFlow, APacketOfManyFragmentsAsksForOneSendOpportunity) {
    FlowWorld world;
    RtmfpSession* receiving = world.pair.firstSessionOfB();
    ASSERT_NE(receiving, nullptr);
    DataBuffer options;
    const uint8_t metadata[] = {'T', 'C', 0};
    ASSERT_TRUE(appendOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata, &options));
    ASSERT_TRUE(appendVLU(0, &options));
    PacketBuilder builder;
    builder.beginPacket(kSessionChunkArea, false);
    world.session->fillHeader(builder, true);
    // A new flow, and numbers with gaps between them: every fragment is a reason to
    // acknowledge at once.
    appendUserData(builder, 9, 1, Bytes(options.bytes(), options.bytes() + options.length()));
    for (uint64_t sequence = 3; sequence < 40; sequence += 2) appendUserData(builder, 9, sequence, {});
    Bytes datagram(kMaxDatagram);
    datagram.resize(builder.finishPacket(*world.pair.a.world.adapter, world.session->crypto(),
                                         world.session->peerSessionId(), datagram.data()));
    ASSERT_FALSE(datagram.empty());
    size_t asked = world.pair.b.world.host.writableAsked.size();
    world.pair.b.world.instance->receivePacket(datagram.data(), uint32_t(datagram.size()),
                                               reinterpret_cast<sockaddr*>(&world.pair.a.socket.bound),
                                               sizeof(sockaddr_in), world.pair.b.face);
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    EXPECT_EQ(world.receiver.flows[0]->cumulative(), 1u);
    EXPECT_EQ(world.pair.b.world.host.writableAsked.size(), asked + 1);
}

TEST_F(PeerRecvFlow, DataInOnePacketIsAcknowledgedAfterTwoHundredMillisecondsAndInTwoAtOnce) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes small = pattern(20, 4);
    world.flow->writeMessage(small.data(), uint32_t(small.size()));
    world.pair.advance(1000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    std::vector<Bytes>& fromB = world.pair.b.world.host.sent;
    size_t before = fromB.size();
    world.flow->writeMessage(small.data(), uint32_t(small.size()));
    world.pair.settle();
    EXPECT_EQ(world.receiver.messages.size(), 2u);
    EXPECT_EQ(fromB.size(), before);
    world.pair.advance(100);
    EXPECT_EQ(fromB.size(), before);
    world.pair.advance(100);
    EXPECT_EQ(fromB.size(), before + 1);
    // Two packets in a row: the acknowledgement goes with the second.
    world.pair.advance(1000);
    before = fromB.size();
    Bytes large = pattern(2000, 5);
    world.flow->writeMessage(large.data(), uint32_t(large.size()));
    world.pair.settle();
    EXPECT_EQ(world.receiver.messages.size(), 4u - 1);
    EXPECT_EQ(fromB.size(), before + 1);
}

}  // namespace
}  // namespace net::p2p
