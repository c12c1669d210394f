// Sending flows between two instances on loopback: messages given up at their deadlines
// and the peer told by the forward sequence number, a shut receive window probed until
// it opens, time-critical data marked, the priority a session is asked for, and the
// congestion window under time-critical sending.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "net/p2p/Packet.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerSendFlow = PeerHeap;

TEST_F(PeerSendFlow, AMessageNotSentWithinItsStartTimeIsGivenUpAndThePeerSkipsIt) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    // Nothing reaches B for now: the first message fills the congestion window and the
    // second waits behind it, never sent.
    world.pair.a.world.host.drop = [](const Bytes&) { return true; };
    Bytes first = pattern(3000, 1), late = pattern(500, 2), after = pattern(20, 3);
    ASSERT_TRUE(world.flow->writeMessage(first.data(), uint32_t(first.size())));
    ASSERT_TRUE(world.flow->writeMessage(late.data(), uint32_t(late.size()), 5000));
    world.pair.settle();
    EXPECT_EQ(world.flow->abandonedFragments(), 0u);
    world.pair.advance(4000);
    EXPECT_EQ(world.flow->abandonedFragments(), 0u);
    world.pair.a.world.host.drop = nullptr;
    world.pair.advance(6000);
    ASSERT_TRUE(world.flow->writeMessage(after.data(), uint32_t(after.size())));
    world.pair.advance(2000);
    EXPECT_EQ(world.flow->abandonedFragments(), 1u);
    ASSERT_EQ(world.receiver.messages.size(), 2u);
    EXPECT_EQ(world.receiver.messages[0].bytes, first);
    EXPECT_EQ(world.receiver.messages[1].bytes, after);
    // The peer learnt of the gap from one abandoned fragment and counts it as skipped.
    EXPECT_EQ(world.receiver.flows[0]->skippedFragments(), 1u);
    EXPECT_EQ(world.receiver.flows[0]->cumulative(), 5u);
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
}

TEST_F(PeerSendFlow, AMessageNotDeliveredWithinItsFinishTimeIsGivenUpWhole) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes opening = pattern(10, 4);
    world.flow->writeMessage(opening.data(), uint32_t(opening.size()));
    world.pair.advance(500);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    // Sent at once, but every copy is lost for longer than it may take.
    world.pair.a.world.host.drop = [](const Bytes&) { return true; };
    Bytes message = pattern(2000, 5);
    ASSERT_TRUE(
        world.flow->writeMessage(message.data(), uint32_t(message.size()), MessageDeadline::kNoLimit, 3000));
    world.pair.advance(8000);
    world.pair.a.world.host.drop = nullptr;
    world.pair.advance(8000);
    // Both fragments given up: nothing of the message arrives, and the flow is clear.
    EXPECT_EQ(world.flow->abandonedFragments(), 2u);
    EXPECT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
    EXPECT_EQ(world.receiver.flows[0]->cumulative(), 3u);
}

TEST_F(PeerSendFlow, AbandoningOlderMessagesGivesUpOnlyThoseQueuedLongEnoughAgo) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    world.pair.a.world.host.drop = [](const Bytes&) { return true; };
    Bytes old = pattern(100, 6), fresh = pattern(100, 7);
    world.flow->writeMessage(old.data(), uint32_t(old.size()));
    world.pair.advance(3000);
    world.flow->writeMessage(fresh.data(), uint32_t(fresh.size()));
    world.pair.advance(500);
    world.flow->abandonOlderThan(2000);
    EXPECT_EQ(world.flow->abandonedFragments(), 1u);
    world.pair.a.world.host.drop = nullptr;
    world.pair.advance(10000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].bytes, fresh);
    // 0 gives up everything still queued.
    world.pair.a.world.host.drop = [](const Bytes&) { return true; };
    world.flow->writeMessage(old.data(), uint32_t(old.size()));
    world.flow->writeMessage(fresh.data(), uint32_t(fresh.size()));
    world.flow->abandonOlderThan(0);
    EXPECT_EQ(world.flow->abandonedFragments(), 3u);
    world.pair.a.world.host.drop = nullptr;
    world.pair.advance(10000);
    EXPECT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
}

TEST_F(PeerSendFlow, AShutReceiveWindowIsProbedEverMoreSlowlyUntilItOpens) {
    FlowWorld world;
    world.receiver.capacity = 2048;
    world.receiver.mode = RecvFlow::kPaused;
    ASSERT_TRUE(world.flow->attach(*world.session));
    // Two fragments fill B's paused buffer; what follows finds no room.
    Bytes full = pattern(2048, 8), more = pattern(500, 9);
    world.flow->writeMessage(full.data(), uint32_t(full.size()));
    world.pair.advance(500);
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    EXPECT_EQ(world.receiver.flows[0]->queuedBytes(), 2048u);
    world.flow->writeMessage(more.data(), uint32_t(more.size()));
    world.pair.advance(300);
    EXPECT_EQ(world.flow->peerWindow(), 0u);
    ASSERT_TRUE(world.flow->isProbing());
    // Probes at once, then after 1000, 1414, 1999 and 2826 ms.
    std::vector<uint32_t> intervals;
    for (int second = 0; second < 7; ++second) {
        uint32_t seen = world.flow->probeInterval();
        if (intervals.empty() || intervals.back() != seen) intervals.push_back(seen);
        world.pair.advance(1000);
    }
    EXPECT_EQ(intervals, (std::vector<uint32_t>{1000, 1414, 1999, 2826}));
    EXPECT_TRUE(world.flow->isProbing());
    // B takes its messages: the next probe's answer opens the window.
    world.receiver.flows[0]->setDeliveryMode(RecvFlow::kInOrder);
    world.pair.advance(5000);
    EXPECT_FALSE(world.flow->isProbing());
    ASSERT_EQ(world.receiver.messages.size(), 2u);
    EXPECT_EQ(world.receiver.messages[1].bytes, more);
}

TEST_F(PeerSendFlow, DataOfTimeCriticalFlowsIsMarkedAndTheSenderCountsForEightHundredMilliseconds) {
    struct Case {
        uint32_t priority;
        bool critical;
    };
    for (Case c : {Case{3, false}, {4, true}, {7, true}}) {
        FlowWorld world;
        Adopted<SendFlow> flow(world.attachedFlow(c.priority));
        RtmfpSession* receiving = world.pair.firstSessionOfB();
        ASSERT_NE(receiving, nullptr);
        Bytes message = pattern(100, 10);
        flow->writeMessage(message.data(), uint32_t(message.size()));
        world.pair.settle();
        EXPECT_EQ(receiving->isReceivingTimeCritical(), c.critical) << c.priority;
        EXPECT_EQ(world.session->isSendingTimeCritical(), c.critical) << c.priority;
        EXPECT_EQ(world.pair.a.world.instance->timeCriticalSenders(), c.critical ? 1 : 0) << c.priority;
        world.pair.advance(900);
        EXPECT_FALSE(world.session->isSendingTimeCritical()) << c.priority;
        EXPECT_EQ(world.pair.a.world.instance->timeCriticalSenders(), 0) << c.priority;
        EXPECT_EQ(world.receiver.messages.size(), 1u) << c.priority;
    }
}

// The reverse flag tells a peer that this side hears time-critical data; it stays out
// when the only session that hears some is itself sending time-critical data.
TEST_F(PeerSendFlow, TheReverseFlagIsLeftOutWhenTheOnlyTimeCriticalReceiverSendsTimeCriticalData) {
    FlowWorld world;
    Adopted<SendFlow> critical(world.attachedFlow(4));
    Bytes message = pattern(100, 13);
    critical->writeMessage(message.data(), uint32_t(message.size()));
    world.pair.settle();
    RtmfpSession* atB = world.pair.firstSessionOfB();
    ASSERT_NE(atB, nullptr);
    ASSERT_EQ(world.pair.b.world.instance->timeCriticalReceivers(), 1);
    PacketBuilder builder;
    builder.beginPacket(kSessionChunkArea, false);
    atB->fillHeader(builder, false);
    EXPECT_TRUE(builder.flags() & kTimeCriticalReverse);
    builder.beginPacket(kSessionChunkArea, false);
    atB->markTimeCritical(builder);
    atB->fillHeader(builder, false);
    EXPECT_FALSE(builder.flags() & kTimeCriticalReverse);
    EXPECT_TRUE(builder.flags() & kTimeCritical);
}

TEST_F(PeerSendFlow, ASessionSendsTheDataOfThePriorityItIsAskedFor) {
    FlowWorld world;
    Adopted<SendFlow> low(world.attachedFlow(1)), high(world.attachedFlow(6));
    world.pair.settle();
    Bytes message = pattern(100, 11);
    low->writeMessage(message.data(), uint32_t(message.size()));
    high->writeMessage(message.data(), uint32_t(message.size()));
    EXPECT_EQ(world.session->sendOn(world.pair.a.face, 1), RtmfpSender::kSentMore);
    EXPECT_NE(low->bytesInFlight(), 0u);
    EXPECT_EQ(high->bytesInFlight(), 0u);
    EXPECT_EQ(world.session->sendOn(world.pair.a.face, 6), RtmfpSender::kSentMore);
    EXPECT_NE(high->bytesInFlight(), 0u);
    // Nothing is queued at another priority, and no priority past 7 exists.
    EXPECT_EQ(world.session->sendOn(world.pair.a.face, 3), RtmfpSender::kNothingToSend);
    EXPECT_EQ(world.session->sendOn(world.pair.a.face, 8), RtmfpSender::kNothingToSend);
    world.pair.advance(500);
    EXPECT_EQ(world.receiver.messages.size(), 2u);
}

// A session is time-critical only when the peer flagged its own time-critical data
// within 800 ms, or when this side sends some: never just because it is new, whatever
// the clock says when it is made.
TEST_F(PeerSendFlow, AFreshSessionIsNotTimeCritical) {
    for (uint32_t start : {0u, 300u, 1000u, 0xffffff00u}) {
        World world(start);
        Adopted<RtmfpSession> session(RtmfpSession::create(*world.instance));
        session->updateCongestion(67201, true);
        EXPECT_EQ(session->congestionWindow(), 58800u) << start;
        // A window well above the flight shrinks only under time-critical activity.
        session->updateCongestion(1000, false);
        EXPECT_EQ(session->congestionWindow(), 58800u) << start;
    }
}

TEST_F(PeerSendFlow, SendingTimeCriticalDataKeepsMoreOfTheWindowAndGrowsItMoreSlowly) {
    World world;
    Adopted<RtmfpSession> session(RtmfpSession::create(*world.instance));
    PacketBuilder builder;
    builder.beginPacket(kSessionChunkArea, false);
    session->markTimeCritical(builder);
    EXPECT_TRUE(builder.flags() & kTimeCritical);
    ASSERT_TRUE(session->isSendingTimeCritical());
    struct Step {
        const char* what;
        uint64_t before;
        bool lost;
        uint64_t window;
    };
    const Step steps[] = {
        {"slow start grows by a quarter of what was acknowledged, plus one", 3072, false, 3072 + 769},
        {"a loss keeps seven eighths whatever the flight", 4000, true, 3500},
        {"past the threshold 24 bytes for each step of a sixteenth", 3500, false, 3500 + 16 * 24},
        {"a window well above the flight shrinks by a byte", 100, false, 3883},
        {"a large loss", 50000, true, 43750},
        {"steps of at most 2400 bytes past the threshold", 43750, false, 43750 + 18 * 24},
    };
    for (const Step& step : steps) {
        session->updateCongestion(step.before, step.lost);
        EXPECT_EQ(session->congestionWindow(), step.window) << step.what;
    }
    // 800 ms later the session no longer counts as sending time-critical data.
    world.host.time += 800;
    world.instance->runTimers();
    EXPECT_FALSE(session->isSendingTimeCritical());
    EXPECT_EQ(world.instance->timeCriticalSenders(), 0);
}

}  // namespace
}  // namespace net::p2p
