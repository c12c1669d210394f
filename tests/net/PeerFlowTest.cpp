// Flows between two instances on loopback: messages cut into fragments and delivered
// whole and in order, a lost fragment sent again, the end of a flow, and a flow the
// receiver refuses.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p {
namespace {

using PeerFlow = PeerHeap;
using Bytes = std::vector<uint8_t>;

// The three messages are written back to back before anything is acknowledged, so they are all cut
// at the smaller fragment size that leaves room for the option list. Fragments are numbered one
// after another across messages: the 5000 bytes take 1 to 5 (four of 1158 and one of 368), the 10
// bytes take 6, and the 1164 bytes take 7 and 8.
TEST_F(PeerFlow, AMessageLargerThanAPacketArrivesWholeAndInOrderWithTheOthers) {
    FlowWorld world;
    ASSERT_EQ(world.session->state(), RtmfpSession::kOpen);
    ASSERT_TRUE(world.flow->attach(*world.session));
    EXPECT_NE(world.flow->flowId(), 0u);
    Bytes large = pattern(5000, 1), small = pattern(10, 2), last = pattern(1164, 3);
    ASSERT_TRUE(world.flow->writeMessage(large.data(), uint32_t(large.size())));
    ASSERT_TRUE(world.flow->writeMessage(small.data(), uint32_t(small.size())));
    ASSERT_TRUE(world.flow->writeMessage(last.data(), uint32_t(last.size())));
    // The queue and in-flight checks at the end need the acknowledgements to have come back as
    // well as the messages to have gone out, so the clock is moved after the packets have settled.
    world.pair.settle();
    world.pair.advance(1000);
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    // The three metadata bytes that FlowWorld put on the flow ('T', 'C', 0) are what B reads as
    // this signature: a stream flow without a value.
    auto* signature = dynamic_cast<const FlowSignature*>(world.receiver.flows[0]->signature());
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->kind(), FlowSignature::kStreamFlow);
    EXPECT_FALSE(signature->hasValue());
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
    // 5 + 1 + 2 fragments, with no gap left, make the cumulative number 8.
    EXPECT_EQ(world.receiver.flows[0]->cumulative(), 8u);
}

// Finds the exact lengths at which one more fragment is needed. The first message gets the option
// list acknowledged, and from then on a fragment holds 1164 bytes instead of 1158.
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
    // Each limit is tried on both sides: 1164 bytes fill one fragment and 1165 spill a byte into a
    // second; 2328 is twice 1164 and fills two, and 2329 needs a third.
    for (Case c : {Case{1164, 1}, {1165, 2}, {2328, 2}, {2329, 3}}) {
        Bytes message = pattern(c.length, 5);
        world.flow->writeMessage(message.data(), c.length);
        // Each message is delivered before the next is written, so the last one recorded is the
        // one just sent.
        world.pair.settle();
        world.pair.advance(500);
        ASSERT_FALSE(world.receiver.messages.empty());
        EXPECT_EQ(world.receiver.messages.back().bytes, message) << c.length;
        EXPECT_EQ(world.receiver.messages.back().fragments, c.fragments) << c.length;
    }
    // The opening message of 1158 bytes just fits beside the option list. One byte more would have
    // made it two fragments.
    EXPECT_EQ(world.receiver.messages.front().fragments, 1u);
}

// With the option list still unacknowledged, 12000 bytes make ten fragments of 1158 bytes and one
// of 420, eleven in all.
TEST_F(PeerFlow, ALostFragmentIsSentAgainAndTheMessageStillArrivesWhole) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    int sent = 0;
    // The hook is set once the session is open, so handshake packets are not counted. It counts
    // every datagram it is shown, the dropped one included, and loses just the second. A datagram
    // sent again has a higher count and gets through.
    world.pair.a.world.host.drop = [&](const Bytes&) { return ++sent == 2; };
    Bytes large = pattern(12000, 6);
    ASSERT_TRUE(world.flow->writeMessage(large.data(), uint32_t(large.size())));
    world.pair.settle();
    // The clock runs longer here than in the tests without loss, to leave time for the missing
    // fragment to be noticed and sent again.
    world.pair.advance(5000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].bytes, large);
    EXPECT_EQ(world.receiver.messages[0].fragments, 11u);
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
    // Eleven fragments and at least one sent again.
    EXPECT_GE(sent, 12);
}

// FlowWorld sets a listener on B's instance but not on A's; `sender` is merely the owner of A's
// flow. That the answering flow turns up at `sender` therefore shows that the return association,
// and not an instance listener, chose who hears it.
TEST_F(PeerFlow, AnAnswerNamingItsReturnAssociationReachesTheOwnerOfTheFlowItAnswers) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    Bytes question = pattern(20, 10), answer = pattern(30, 11);
    world.flow->writeMessage(question.data(), uint32_t(question.size()));
    world.pair.settle();
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    RecvFlow* incoming = world.receiver.flows[0];
    Adopted<SendFlow> reply(new SendFlow(*world.pair.b.world.instance, &world.receiver, nullptr, 1 << 20, 2));
    ASSERT_TRUE(reply->attach(*world.pair.firstSessionOfB()));
    // The metadata and the return association go on before the first write, because options travel
    // with the first fragments. B's flow needs both: metadata to be taken at all, and the
    // association to be matched with A's flow.
    const uint8_t metadata[] = {'T', 'C', 0};
    ASSERT_TRUE(reply->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata));
    ASSERT_TRUE(reply->setReturnAssociation(*incoming));
    reply->writeMessage(answer.data(), uint32_t(answer.size()));
    world.pair.settle();
    world.pair.advance(500);
    ASSERT_EQ(world.sender.flows.size(), 1u);
    // Seen from A, the incoming flow points back to the very flow object that carried the
    // question.
    EXPECT_EQ(world.sender.flows[0]->association(), world.flow);
    ASSERT_EQ(world.sender.messages.size(), 1u);
    EXPECT_EQ(world.sender.messages[0].bytes, answer);
    reply->close();
}

// Feeds acknowledgements to the sending flow by hand. Four messages of 100 bytes make four
// fragments, numbered 1 to 4, and each acknowledgement must take out exactly the numbers it
// covers.
TEST_F(PeerFlow, BitmapAndRangeAcknowledgementsRemoveWhatTheyName) {
    FlowWorld world;
    ASSERT_TRUE(world.flow->attach(*world.session));
    // With everything from A lost, B has nothing to acknowledge, so the queue changes through the
    // calls below and nothing else.
    world.pair.a.world.host.drop = [](const Bytes&) { return true; };
    Bytes message = pattern(100, 13);
    for (int i = 0; i < 4; ++i) world.flow->writeMessage(message.data(), uint32_t(message.size()));
    world.pair.settle();
    // A fragment stays queued until it is acknowledged; having been sent is not enough.
    ASSERT_EQ(world.flow->queuedFragments(), 4u);
    const uint8_t never[] = {0};
    // A cumulative number of 10 lies beyond the 4 that were sent, so the whole acknowledgement is
    // ignored: it returns 0 and removes nothing. The length is 0, so the array is there just to
    // give a valid pointer.
    EXPECT_EQ(world.flow->onAcknowledgement(kChunkRangeAck, 65536, 10, never, 0), 0u);
    EXPECT_EQ(world.flow->queuedFragments(), 4u);
    // Cumulative 0, bitmap from 2: 0x05 names 2 and 4.
    const uint8_t bitmap[] = {0x05};
    EXPECT_NE(world.flow->onAcknowledgement(kChunkBitmapAck, 65536, 0, bitmap, 1), 0u);
    // The bitmap starts at the cumulative number plus 2, since plus 1 is missing by definition.
    // Bits 0 and 2 of 0x05 give 2 and 4, which leaves 1 and 3.
    EXPECT_EQ(world.flow->queuedFragments(), 2u);
    // Cumulative 1, then no holes less one and one received less one: 3.
    const uint8_t ranges[] = {0, 0};
    world.flow->onAcknowledgement(kChunkRangeAck, 65536, 1, ranges, 2);
    // The cumulative number takes out 1. The range starts at 1 + 2 + 0 = 3 and is one number long,
    // so it takes out 3 and the queue is empty.
    EXPECT_EQ(world.flow->queuedFragments(), 0u);
    EXPECT_EQ(world.flow->bytesInFlight(), 0u);
    EXPECT_EQ(world.flow->forwardSequenceNumber(), 1u);
}

// Closing straight after a write must not lose the message: the flow stops being open at once, but
// what is queued still goes out before the end does.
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
    // The owner hears of the end exactly once, with code 0. A flow cut off by its session closing
    // reports 1 instead, as a later test checks.
    EXPECT_EQ(world.receiver.closed, std::vector<uint32_t>{0});
    EXPECT_TRUE(world.flow->isComplete());
    EXPECT_TRUE(world.receiver.flows[0]->isComplete());
}

// There are two ways to be refused: B's listener would accept but the flow carries no metadata, or
// the flow is well formed and the listener does not accept it. The sender sees the same result for
// both, one release with code 0.
TEST_F(PeerFlow, AFlowTheReceiverRefusesIsReleasedAtTheSender) {
    struct Case {
        const char* what;
        bool metadata;
        bool accepting;
    };
    for (Case c : {Case{"without metadata", false, true}, {"not taken by its owner", true, false}}) {
        FlowWorld world(c.metadata);
        // This has to be set before any fragment arrives, because the listener reads it when the
        // incoming flow is announced.
        world.receiver.accepting = c.accepting;
        // Attaching succeeds even for a flow that will be refused, since B learns of the flow from
        // its first fragment.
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

// B must already know the flow when the session closes, or it would have nothing to report; hence
// the message and the first settle. Afterwards the sender's owner gets a release with code 0, the
// receiver's owner a close with code 1, and further writes fail.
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

// Numbers 1, 2 and 4 leave a hole at 3, so the acknowledgement carries one range after the
// cumulative number. The 10 bytes of number 4 wait behind the hole, but they do not fill a block
// of 1024 bytes, so all 64 blocks of the 65536-byte buffer are still offered.
TEST_F(PeerFlow, ReceivedNumbersAreAcknowledgedAsTheCumulativeNumberAndRanges) {
    HandFedFlow fed;
    for (uint64_t sequence : {1, 2, 4}) fed.feed(sequence, SendFragment::kWhole);
    EXPECT_EQ(fed.flow->cumulative(), 2u);
    // Flow 5, 64 blocks of room, cumulative 2, then 4: 4 - 2 - 2 holes less one, one received less one.
    EXPECT_EQ(fed.acknowledgement(), (Bytes{kChunkRangeAck, 5, 64, 2, 0, 0}));
    // Filling the hole moves the cumulative number past 4 as well, which had already arrived.
    fed.feed(3, SendFragment::kWhole);
    EXPECT_EQ(fed.flow->cumulative(), 4u);
    // A forward sequence number passes what the peer gave up; nothing of it is delivered.
    size_t delivered = fed.world.receiver.messages.size();
    // Numbers 5 to 10 never came. The forward number 10 closes that gap, and fragment 11 then
    // follows directly, so the cumulative number goes from 4 to 11 with a single new message.
    fed.feed(11, SendFragment::kWhole, 10, 10);
    EXPECT_EQ(fed.flow->cumulative(), 11u);
    EXPECT_EQ(fed.world.receiver.messages.size(), delivered + 1);
    EXPECT_EQ(fed.world.receiver.messages.back().sequenceNumber, 11u);
}

// A message in two fragments, 2 and 3, arrives whole while number 1 is still missing. In-order
// mode holds it back; as-complete mode hands it over at once.
TEST_F(PeerFlow, InOrderDeliveryWaitsForTheGapAndAsCompleteDoesNot) {
    for (uint32_t mode : {RecvFlow::kInOrder, RecvFlow::kAsComplete}) {
        HandFedFlow fed(mode);
        fed.feed(2, SendFragment::kFirst);
        fed.feed(3, SendFragment::kLast);
        EXPECT_EQ(fed.world.receiver.messages.size(), mode == RecvFlow::kAsComplete ? 1u : 0u) << mode;
        // Number 1 is a message of its own. In in-order mode this one call delivers two messages,
        // 1 and then the one that was waiting.
        fed.feed(1, SendFragment::kWhole);
        ASSERT_EQ(fed.world.receiver.messages.size(), 2u) << mode;
        // A message is known by the number of its first fragment, so the one made of 2 and 3 is
        // reported as 2.
        uint64_t firstDelivered = mode == RecvFlow::kAsComplete ? 2 : 1;
        EXPECT_EQ(fed.world.receiver.messages[0].sequenceNumber, firstDelivered) << mode;
        EXPECT_EQ(fed.flow->queuedBytes(), 0u);
    }
}

// The buffer holds 2048 bytes. Fragments 2 and 3 take 2000 of them, and the 1000 bytes of fragment
// 4 would bring it to 3000, so fragment 4 is turned away.
TEST_F(PeerFlow, ReassemblyNeverHoldsMoreThanTheAdvertisedBuffer) {
    HandFedFlow fed(RecvFlow::kInOrder, 2048);
    // Gap at 1: these wait, until the buffer is full.
    fed.feed(2, SendFragment::kFirst, 1000);
    fed.feed(3, SendFragment::kMiddle, 1000);
    fed.feed(4, SendFragment::kLast, 1000);
    EXPECT_EQ(fed.flow->queuedBytes(), 2000u);
    // One of the two blocks is taken.
    Bytes ack = fed.acknowledgement();
    ASSERT_GE(ack.size(), 4u);
    // Byte 2 follows the chunk type and the flow number and gives the free room in blocks of 1024
    // bytes.
    EXPECT_EQ(ack[2], 1);
    // The fragment that did not fit was not counted as received: the peer sends it again.
    fed.feed(1, SendFragment::kFirst, 40);
    // At least 2000 bytes are still held, so fragment 4 is turned away again. The cumulative
    // number stops at 3, and no message is delivered because none has its last fragment.
    fed.feed(4, SendFragment::kLast, 1000);
    EXPECT_EQ(fed.world.receiver.messages.size(), 0u);
    EXPECT_EQ(fed.flow->cumulative(), 3u);
}

// Flows that find their own session, from A to B.
struct FlowsToPeer {
    FlowsToPeer() : pair(AF_INET) {
        pair.b.world.instance->setListener(&receiver);
        // The peer ID is worked out from B's certificate, so a flow can name B before any session
        // exists.
        pair.a.world.adapter->peerIdDiscriminator(*pair.b.world.adapter->certificate(), target);
    }
    // A flow (the caller holds it) to B's address, with or without B's peer ID.
    SendFlow* flowTo(bool byPeerId, const PeerAddress& address) {
        SendFlow* flow = new SendFlow(*pair.a.world.instance, &sender, nullptr, 1 << 20, 2);
        const uint8_t metadata[] = {'T', 'C', 0};
        flow->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata);
        if (byPeerId) {
            EXPECT_TRUE(flow->setTarget(target.bytes(), target.length()));
        }
        // The call takes an array of pointers and a count, so even a single address is wrapped in
        // an array.
        const PeerAddress* addresses[] = {&address};
        EXPECT_TRUE(flow->addAddresses(addresses, 1, 0, 0));
        return flow;
    }
    // The listeners are declared before the pair so that they are destroyed after it. B's instance
    // has been given a pointer to `receiver`, and would be left with a dangling one in the other
    // order.
    RecordingListener receiver, sender;
    PeerPair pair;
    DataBuffer target;
};

// The first flow has no session until the clock has moved and the handshake is done. The second,
// made for the same peer ID, has the open session as soon as it is created, without the clock
// moving.
TEST_F(PeerFlow, AFlowOpensItsOwnSessionAndLaterFlowsShareIt) {
    FlowsToPeer world;
    Adopted<SendFlow> first(world.flowTo(true, *world.pair.b.address.get()));
    EXPECT_EQ(first->session(), nullptr);
    world.pair.advance(100);
    ASSERT_NE(first->session(), nullptr);
    EXPECT_EQ(first->session()->state(), RtmfpSession::kOpen);
    Bytes message = pattern(3000, 12);
    ASSERT_TRUE(first->writeMessage(message.data(), uint32_t(message.size())));
    Adopted<SendFlow> second(world.flowTo(true, *world.pair.b.address.get()));
    EXPECT_EQ(second->session(), first->session());
    world.pair.advance(500);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].bytes, message);
    // One session on each side shows that the second flow started no handshake of its own.
    EXPECT_EQ(world.pair.a.world.instance->sessionCount(), 1u);
    EXPECT_EQ(world.pair.b.world.instance->sessionCount(), 1u);
}

// Checks both sides of the time limit: 1000 before it the flow is still open and its owner has
// heard nothing; 1000 later the flow is released with code 0 and the unfinished session is gone
// from the instance.
TEST_F(PeerFlow, AFlowWhosePeerNeverAnswersIsReleasedWithItsHandshake) {
    FlowsToPeer world;
    sockaddr_in nowhere = loopback4(9);
    Adopted<PeerAddress> address(new PeerAddress);
    address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&nowhere));
    Adopted<SendFlow> flow(world.flowTo(true, *address.get()));
    world.pair.advance(RtmfpSession::kHandshakeTimeout - 1000, 1000);
    EXPECT_TRUE(world.sender.released.empty());
    EXPECT_TRUE(flow->isOpen());
    world.pair.advance(1000);
    EXPECT_EQ(world.sender.released, std::vector<uint32_t>{0});
    EXPECT_FALSE(flow->isOpen());
    EXPECT_EQ(world.pair.a.world.instance->sessionCount(), 0u);
}

// Each case makes one update on a new session, which starts with a window of 3072. The session has
// sent nothing, so for an acknowledgement the whole of `before` counts as acknowledged.
TEST_F(PeerFlow, TheCongestionWindowFollowsLossAndAcknowledgement) {
    struct Case {
        const char* what;
        uint64_t before;
        bool lost;
        uint64_t window;
    };
    // Up to 67200 bytes a loss leaves half; above that it leaves seven eighths, rounded down:
    // 67201 * 7 / 8 = 58800. Half of 4000 would be 2000, so the floor of 3072 applies. In slow
    // start 3072 bytes are acknowledged, but one update adds no more than 1500.
    const Case cases[] = {
        {"a loss at 67200 bytes halves", 67200, true, 33600},
        {"a loss at 67201 bytes takes seven eighths", 67201, true, 58800},
        {"a loss never goes below 3072", 4000, true, 3072},
        {"slow start grows by what was acknowledged", 3072, false, 3072 + 1500},
        {"below the window nothing changes", 1000, false, 3072},
    };
    for (const Case& c : cases) {
        World world;
        Adopted<RtmfpSession> session(RtmfpSession::create(*world.instance));
        ASSERT_EQ(session->congestionWindow(), RtmfpSession::kInitialCongestionWindow);
        session->updateCongestion(c.before, c.lost);
        EXPECT_EQ(session->congestionWindow(), c.window) << c.what;
        // A loss also sets the slow start threshold to the new window, so growth after it takes
        // the slower path tested next.
        if (c.lost) {
            EXPECT_EQ(session->slowStartThreshold(), c.window) << c.what;
        }
    }
}

// After a loss has set the threshold, each acknowledgement grows the window by 48 bytes
// for every step (a sixteenth of the window, at most 4800 bytes) acknowledged; what is
// left of a step counts towards the next one, and one acknowledgement adds at most 1500.
TEST_F(PeerFlow, PastTheThresholdTheWindowGrowsInStepsOfAcknowledgedBytes) {
    struct Case {
        const char* what;
        uint64_t lossAt;
        std::vector<uint64_t> windows;
    };
    // First case: 5000 / 16 gives steps of 312, sixteen of them fit with 8 bytes over, and 16 * 48
    // = 768 is added. Next the step is 360, and 5768 + 8 bytes again hold sixteen. Second case:
    // 175000 / 16 is above 4800, so the step is 4800; 36 steps would add 1728, which is cut to
    // 1500.
    const Case cases[] = {
        {"sixteen steps of 312 bytes, then 8 left over count towards the next", 10000, {5000, 5768, 6536}},
        {"steps of 4800 bytes, the growth held to 1500", 200000, {175000, 176500}},
    };
    for (const Case& c : cases) {
        World world;
        Adopted<RtmfpSession> session(RtmfpSession::create(*world.instance));
        session->updateCongestion(c.lossAt, true);
        ASSERT_EQ(session->congestionWindow(), c.windows[0]) << c.what;
        for (size_t i = 1; i < c.windows.size(); ++i) {
            // The window itself is passed as the bytes in flight, because a window that was not
            // full does not grow.
            session->updateCongestion(session->congestionWindow(), false);
            EXPECT_EQ(session->congestionWindow(), c.windows[i]) << c.what << ", acknowledgement " << i;
        }
    }
}

}  // namespace
}  // namespace net::p2p
