// Flows between two instances on loopback: messages cut into fragments and delivered
// whole and in order, a lost fragment sent again, the end of a flow, and a flow the
// receiver refuses.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p {
namespace {

using PeerFlow = PeerHeap;
using Bytes = std::vector<uint8_t>;

struct Delivered {
    Bytes bytes;
    uint64_t sequenceNumber;
    uint32_t fragments;
};

// Takes every incoming flow (unless told not to) and records what it hears.
struct RecordingListener : SessionListener {
    void onIncomingFlow(RecvFlow* flow) override {
        flows.push_back(flow);
        if (accepting) flow->accept(capacity, this, nullptr, RecvFlow::kInOrder);
    }
    void onFlowMessage(RecvFlow*, void*, const uint8_t* bytes, uint32_t length, uint64_t sequenceNumber,
                       uint32_t fragments) override {
        messages.push_back({Bytes(bytes, bytes + length), sequenceNumber, fragments});
    }
    void onFlowClosed(RecvFlow*, void*, uint32_t how) override { closed.push_back(how); }
    void onFlowReleased(RtmfpFlow*, void*, uint32_t code) override { released.push_back(code); }
    bool accepting = true;
    uint32_t capacity = 1 << 20;
    std::vector<RecvFlow*> flows;
    std::vector<Delivered> messages;
    std::vector<uint32_t> closed, released;
};

Bytes pattern(uint32_t length, uint8_t seed) {
    Bytes bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// An open session from A to B, B's instance owned by a recording listener, and a flow
// from A with a metadata option.
struct FlowWorld {
    explicit FlowWorld(bool withMetadata = true) : pair(AF_INET) {
        pair.b.world.instance->setListener(&receiver);
        session = pair.open();
        flow = new SendFlow(*pair.a.world.instance, &sender, nullptr, 1 << 20, 2);
        if (withMetadata) {
            const uint8_t metadata[] = {'T', 'C', 0};
            flow->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata);
        }
    }
    ~FlowWorld() {
        release(flow);
        release(session);
    }
    RecordingListener receiver, sender;
    PeerPair pair;
    RtmfpSession* session;
    SendFlow* flow;
};

TEST_F(PeerFlow, AMessageLargerThanAPacketArrivesWholeAndInOrderWithTheOthers) {
    FlowWorld world;
    ASSERT_EQ(world.session->state(), RtmfpSession::kOpen);
    ASSERT_TRUE(world.flow->attach(*world.session));
    EXPECT_NE(world.flow->flowId(), 0u);
    Bytes large = pattern(5000, 1), small = pattern(10, 2), last = pattern(1164, 3);
    ASSERT_TRUE(world.flow->writeMessage(large.data(), uint32_t(large.size())));
    ASSERT_TRUE(world.flow->writeMessage(small.data(), uint32_t(small.size())));
    ASSERT_TRUE(world.flow->writeMessage(last.data(), uint32_t(last.size())));
    world.pair.settle();
    world.pair.advance(1000);
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    EXPECT_EQ(world.receiver.flows[0]->metadata().length(), 3u);
    ASSERT_EQ(world.receiver.messages.size(), 3u);
    // 5000 bytes after a 5-byte option list: fragments of 1158 bytes.
    EXPECT_EQ(world.receiver.messages[0].bytes, large);
    EXPECT_EQ(world.receiver.messages[0].fragments, 5u);
    EXPECT_EQ(world.receiver.messages[0].sequenceNumber, 1u);
    EXPECT_EQ(world.receiver.messages[1].bytes, small);
    EXPECT_EQ(world.receiver.messages[1].sequenceNumber, 6u);
    // Still written while the option list was pending: 1158 + 6.
    EXPECT_EQ(world.receiver.messages[2].bytes, last);
    EXPECT_EQ(world.receiver.messages[2].fragments, 2u);
    // All acknowledged.
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
    EXPECT_EQ(world.flow->bytesInFlight(), 0u);
    EXPECT_EQ(world.session->bytesInFlight(), 0u);
    EXPECT_EQ(world.receiver.flows[0]->cumulative(), 8u);
}

TEST_F(PeerFlow, MessagesAreCutAtTheFragmentSize) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    // The option list goes along until the first acknowledgement.
    Bytes first = pattern(1158, 4);
    world.flow->writeMessage(first.data(), uint32_t(first.size()));
    world.pair.settle();
    world.pair.advance(500);
    struct Case {
        uint32_t length;
        uint32_t fragments;
    };
    for (Case c : {Case{1164, 1}, {1165, 2}, {2328, 2}, {2329, 3}}) {
        Bytes message = pattern(c.length, 5);
        world.flow->writeMessage(message.data(), c.length);
        world.pair.settle();
        world.pair.advance(500);
        ASSERT_FALSE(world.receiver.messages.empty());
        EXPECT_EQ(world.receiver.messages.back().bytes, message) << c.length;
        EXPECT_EQ(world.receiver.messages.back().fragments, c.fragments) << c.length;
    }
    EXPECT_EQ(world.receiver.messages.front().fragments, 1u);
}

TEST_F(PeerFlow, ALostFragmentIsSentAgainAndTheMessageStillArrivesWhole) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    int sent = 0;
    world.pair.a.world.host.drop = [&](const Bytes&) { return ++sent == 2; };
    Bytes large = pattern(12000, 6);
    ASSERT_TRUE(world.flow->writeMessage(large.data(), uint32_t(large.size())));
    world.pair.settle();
    world.pair.advance(5000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].bytes, large);
    EXPECT_EQ(world.receiver.messages[0].fragments, 11u);
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
    // Eleven fragments and at least one sent again.
    EXPECT_GE(sent, 12);
}

TEST_F(PeerFlow, AClosedFlowEndsWithAFinalFragmentAndCompletes) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes message = pattern(100, 7);
    world.flow->writeMessage(message.data(), uint32_t(message.size()));
    world.flow->close();
    EXPECT_FALSE(world.flow->isOpen());
    world.pair.settle();
    world.pair.advance(1000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.closed, std::vector<uint32_t>{0});
    EXPECT_TRUE(world.flow->isComplete());
    EXPECT_TRUE(world.receiver.flows[0]->isComplete());
}

TEST_F(PeerFlow, AFlowTheReceiverRefusesIsReleasedAtTheSender) {
    struct Case {
        const char* what;
        bool metadata;
        bool accepting;
    };
    for (Case c : {Case{"without metadata", false, true}, {"not taken by its owner", true, false}}) {
        FlowWorld world(c.metadata);
        world.receiver.accepting = c.accepting;
        ASSERT_TRUE(world.flow->attach(*world.session));
        Bytes message = pattern(50, 8);
        world.flow->writeMessage(message.data(), uint32_t(message.size()));
        world.pair.settle();
        world.pair.advance(500);
        EXPECT_TRUE(world.receiver.messages.empty()) << c.what;
        EXPECT_EQ(world.sender.released, std::vector<uint32_t>{0}) << c.what;
        EXPECT_FALSE(world.flow->isOpen()) << c.what;
    }
}

TEST_F(PeerFlow, ClosingTheSessionEndsItsFlowsOnBothSides) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes message = pattern(10, 9);
    world.flow->writeMessage(message.data(), uint32_t(message.size()));
    world.pair.settle();
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    world.session->close(RtmfpSession::kCloseLocal);
    world.pair.settle();
    EXPECT_EQ(world.sender.released, std::vector<uint32_t>{0});
    EXPECT_EQ(world.receiver.closed, std::vector<uint32_t>{1});
    EXPECT_FALSE(world.flow->writeMessage(message.data(), uint32_t(message.size())));
}

}  // namespace
}  // namespace net::p2p
