// Sessions between two instances on loopback: the handshake opens both sides, keepalive
// pings go both ways and measure the round trip, a lost ping is sent again, silence and
// an orderly close end the sessions, all on virtual time.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpSession.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p {
namespace {

using PeerSession = PeerHeap;

TEST_F(PeerSession, TheHandshakeOpensAKeyedSessionOnEachSide) {
    for (int family : {AF_INET, AF_INET6}) {
        PeerPair pair(family);
        if (family == AF_INET6 && !pair.ready()) continue;  // no ::1 here
        ASSERT_TRUE(pair.ready());
        Adopted<RtmfpSession> initiator(pair.open());
        ASSERT_NE(initiator.get(), nullptr);
        ASSERT_EQ(initiator->state(), RtmfpSession::kOpen) << family;
        RtmfpSession* responder = pair.firstSessionOfB();
        ASSERT_NE(responder, nullptr);
        EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
        EXPECT_TRUE(initiator->isInitiator());
        EXPECT_FALSE(responder->isInitiator());
        EXPECT_TRUE(initiator->isKeyed() && responder->isKeyed());
        EXPECT_EQ(initiator->peerSessionId(), responder->sessionId());
        EXPECT_EQ(responder->peerSessionId(), initiator->sessionId());
        EXPECT_TRUE(PeerAddress::equal(&initiator->peerAddress(), pair.b.address.get()));
        EXPECT_TRUE(PeerAddress::equal(&responder->peerAddress(), pair.a.address.get()));
        // Each side is bound to the other's certificate.
        EXPECT_TRUE(CryptoAdapter::sameCertificate(initiator->peerCertificate(),
                                                   pair.b.world.adapter->certificate()));
        EXPECT_TRUE(CryptoAdapter::sameCertificate(responder->peerCertificate(),
                                                   pair.a.world.adapter->certificate()));
        // HMACs and sequence numbers were asked for by both and agreed.
        for (RtmfpSession* session : {initiator.get(), responder}) {
            EXPECT_TRUE(session->crypto()->sendsHmac());
            EXPECT_TRUE(session->crypto()->expectsHmac());
            EXPECT_TRUE(session->crypto()->expectsSequenceNumbers());
        }
        EXPECT_EQ(pair.a.world.instance->sessionCount(), 1u);
        EXPECT_EQ(pair.b.world.instance->sessionCount(), 1u);
    }
}

TEST_F(PeerSession, KeepalivePingsGoBothWaysAndMeasureTheRoundTrip) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    ASSERT_NE(responder, nullptr);
    EXPECT_EQ(initiator->smoothedRoundTrip(), RtmfpSession::kInitialSmoothedRoundTrip);
    EXPECT_EQ(initiator->retransmissionTimeout(), RtmfpSession::kInitialRetransmissionTimeout);
    size_t sentByA = pair.a.world.host.sent.size(), sentByB = pair.b.world.host.sent.size();

    pair.advance(9900);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA);
    pair.advance(100);
    // A ping and the answer to the other's ping from each side.
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    EXPECT_EQ(pair.b.world.host.sent.size(), sentByB + 2);
    // Answered within the same tick: the shortest round trip, and the floor of the timeout.
    for (RtmfpSession* session : {initiator.get(), responder}) {
        EXPECT_EQ(session->smoothedRoundTrip(), 1u);
        EXPECT_EQ(session->roundTripVariance(), 0u);
        EXPECT_EQ(session->retransmissionTimeout(), RtmfpSession::kMinimumRetransmissionTimeout);
    }
    // Answered pings are not sent again; the next goes a keepalive interval later.
    pair.advance(9900);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    pair.advance(100);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 4);
    EXPECT_EQ(initiator->state(), RtmfpSession::kOpen);
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
}

TEST_F(PeerSession, ALostPingIsSentAgainAfterTheRetransmissionTimeout) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    pair.b.world.instance->setKeepaliveInterval(RtmfpInstance::kDefaultKeepalive);
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    size_t sentByA = pair.a.world.host.sent.size(), sentByB = pair.b.world.host.sent.size();
    int dropped = 0;
    pair.a.world.host.drop = [&](const std::vector<uint8_t>&) { return dropped++ == 0; };

    pair.advance(10000);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 1);
    EXPECT_EQ(pair.b.world.host.sent.size(), sentByB);
    // No round trip was measured yet: the first retransmission waits the initial 3 s.
    pair.advance(2900);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 1);
    pair.advance(100);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    EXPECT_EQ(pair.b.world.host.sent.size(), sentByB + 1);
    EXPECT_EQ(initiator->smoothedRoundTrip(), 1u);
    // Answered: nothing more goes out until the next keepalive.
    pair.advance(9000);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    EXPECT_EQ(initiator->state(), RtmfpSession::kOpen);
}

TEST_F(PeerSession, ASilentPeerIsClosedAfterTheSilenceLimitWithBackedOffPings) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    pair.a.world.instance->setSilenceLimit(20000);
    pair.b.world.instance->setKeepaliveInterval(RtmfpInstance::kDefaultKeepalive);
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    pair.b.world.host.drop = [](const std::vector<uint8_t>&) { return true; };
    size_t sentByA = pair.a.world.host.sent.size();

    // Ping at 10 s, again at 13, 17.2 and 23.2 s: the timeout goes 3000, 4243, 6000, 8485 ms
    // (times 1.414, plus 1).
    struct Step {
        uint32_t advance;
        size_t pings;
    };
    for (Step step : {Step{10000, 1}, {3000, 2}, {4200, 2}, {100, 3}, {5900, 3}, {100, 4}}) {
        pair.advance(step.advance);
        EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + step.pings) << step.advance;
    }
    EXPECT_EQ(initiator->retransmissionTimeout(), 8485u);
    // The next timeout comes after the 20 s of silence: the session starts its close.
    pair.advance(8500);
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosing);
    // It lingers, repeating its close, and is torn down after the close linger.
    pair.advance(RtmfpInstance::kDefaultCloseLinger, 1000);
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(pair.a.world.instance->sessionCount(), 0u);
    EXPECT_GE(pair.a.world.host.sent.size(), sentByA + 4 + RtmfpInstance::kDefaultCloseLinger / 5000);
}

TEST_F(PeerSession, AnOrderlyCloseIsAcknowledgedAndBothSidesLetGo) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    Adopted<RtmfpSession> responder(retain(pair.firstSessionOfB()));
    ASSERT_NE(responder.get(), nullptr);
    initiator->close(RtmfpSession::kCloseLocal);
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosing);
    pair.settle();
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(pair.a.world.instance->sessionCount(), 0u);
    EXPECT_EQ(responder->state(), RtmfpSession::kRemoteClosed);
    EXPECT_EQ(pair.b.world.instance->sessionCount(), 1u);
    pair.advance(RtmfpSession::kRemoteCloseLinger - 1000, 1000);
    EXPECT_EQ(responder->state(), RtmfpSession::kRemoteClosed);
    pair.advance(1000);
    EXPECT_EQ(responder->state(), RtmfpSession::kClosed);
    EXPECT_EQ(pair.b.world.instance->sessionCount(), 0u);
    // The whole instance closes once its sessions are gone.
    pair.b.world.instance->close(0);
    pair.b.world.host.dispatchAll(*pair.b.world.instance);
    EXPECT_EQ(pair.b.world.host.closedReports, 1);
}

TEST_F(PeerSession, ASessionWithoutUsersClosesAfterTheFlowlessLimit) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    Adopted<RtmfpSession> responder(retain(pair.firstSessionOfB()));
    ASSERT_NE(responder.get(), nullptr);
    EXPECT_EQ(responder->useCount(), 0u);
    pair.advance(RtmfpInstance::kDefaultFlowlessLimit - 1000, 1000);
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
    pair.advance(1000);
    // The responder's close reached the initiator, which still had a user.
    EXPECT_EQ(responder->state(), RtmfpSession::kClosed);
    EXPECT_EQ(pair.b.world.instance->sessionCount(), 0u);
    EXPECT_EQ(initiator->state(), RtmfpSession::kRemoteClosed);
}

TEST_F(PeerSession, AnInstanceGoingAwayTearsItsSessionsDown) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    release(pair.a.world.instance);
    pair.a.world.instance = nullptr;
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
}

}  // namespace
}  // namespace net::p2p
