// Sessions between two instances on loopback: the handshake opens both sides, keepalive
// pings go both ways and measure the round trip, a lost ping is sent again, silence and
// an orderly close end the sessions, all on virtual time.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <utility>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpSession.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p {
namespace {

using PeerSession = PeerHeap;

// Each address family gets a fresh pair. open() returns only after settle() has run the whole
// handshake with both clocks at rest, so the states can be checked at once, with no advance().
TEST_F(PeerSession, TheHandshakeOpensAKeyedSessionOnEachSide) {
    for (int family : {AF_INET, AF_INET6}) {
        PeerPair pair(family);
        // Only a host without IPv6 loopback is let off; a missing IPv4 loopback fails at the
        // assertion that follows.
        if (family == AF_INET6 && !pair.ready()) continue;  // no ::1 here
        ASSERT_TRUE(pair.ready());
        Adopted<RtmfpSession> initiator(pair.open());
        ASSERT_NE(initiator.get(), nullptr);
        ASSERT_EQ(initiator->state(), RtmfpSession::kOpen) << family;
        // This pointer is borrowed from B's instance and takes no reference, which is enough while
        // the session stays registered there. Tests that look at B's session after the instance
        // has dropped it retain it first.
        RtmfpSession* responder = pair.firstSessionOfB();
        ASSERT_NE(responder, nullptr);
        EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
        EXPECT_TRUE(initiator->isInitiator());
        EXPECT_FALSE(responder->isInitiator());
        EXPECT_TRUE(initiator->isKeyed() && responder->isKeyed());
        // The ids are crossed: what one side calls the peer's id is the id the other side uses for
        // itself, and outgoing packets are addressed with it.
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

TEST_F(PeerSession, APeerThatDeclinesMacsAndSequenceNumbersGetsTheChecksum) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    CryptoAdapter& declining = *pair.b.world.adapter;
    // The modes have to be set before open(), because they are negotiated during the handshake.
    // Only B is changed, yet the loop further down expects neither side to send or expect an HMAC.
    declining.setHmacModes(CryptoAdapter::kNever, CryptoAdapter::kAccept, CryptoAdapter::kDefaultHmacLength);
    declining.setSequenceModes(CryptoAdapter::kNever, CryptoAdapter::kAccept);
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    for (RtmfpSession* session : {initiator.get(), responder}) {
        EXPECT_FALSE(session->crypto()->sendsHmac());
        EXPECT_FALSE(session->crypto()->expectsHmac());
        EXPECT_FALSE(session->crypto()->sendsSequenceNumbers());
    }
    // Packets still go both ways.
    pair.advance(10000);
    // The smoothed value leaves its initial setting only when a ping has been answered. A value of
    // 1 on both sides therefore shows that packets pass in each direction without HMACs.
    EXPECT_EQ(initiator->smoothedRoundTrip(), 1u);
    EXPECT_EQ(responder->smoothedRoundTrip(), 1u);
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
    // The handshake's datagrams are already in these lists, so every later count is an offset from
    // this point.
    size_t sentByA = pair.a.world.host.sent.size(), sentByB = pair.b.world.host.sent.size();

    // advance() moves in steps of 100 ms, so this stops one step short of the 10000 ms keepalive,
    // and the next call lands exactly on it.
    pair.advance(9900);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA);
    pair.advance(100);
    // A ping and the answer to the other's ping from each side.
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    EXPECT_EQ(pair.b.world.host.sent.size(), sentByB + 2);
    // Answered within the same tick: the shortest round trip, and the floor of the timeout.
    for (RtmfpSession* session : {initiator.get(), responder}) {
        // settle() delivers without moving the clocks, so 0 ms pass between ping and answer, yet
        // the smallest smoothed value expected is 1.
        EXPECT_EQ(session->smoothedRoundTrip(), 1u);
        EXPECT_EQ(session->roundTripVariance(), 0u);
        EXPECT_EQ(session->retransmissionTimeout(), RtmfpSession::kMinimumRetransmissionTimeout);
    }
    // Answered pings are not sent again; the next goes a keepalive interval later.
    pair.advance(9900);
    // The clocks are now at 19900 ms. A retransmission of the first ping would have shown up in
    // this count; the second ping is due at 20000 ms and again brings two datagrams from each
    // side, making 4.
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 2);
    pair.advance(100);
    EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + 4);
    EXPECT_EQ(initiator->state(), RtmfpSession::kOpen);
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
}

TEST_F(PeerSession, ALostPingIsSentAgainAfterTheRetransmissionTimeout) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    // B goes back to the default interval so that it sends no pings of its own during the test.
    // What B sends is then only its answers, and the counts can be exact.
    pair.b.world.instance->setKeepaliveInterval(RtmfpInstance::kDefaultKeepalive);
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    size_t sentByA = pair.a.world.host.sent.size(), sentByB = pair.b.world.host.sent.size();
    int dropped = 0;
    // Only the first datagram A sends from here on is lost, since the counter is past 0
    // afterwards. A dropped datagram still enters the sent list, which is why A's count rises by
    // one below while B's stays put.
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
    // The round trip is taken from the repeated ping, not from the lost one: measured from the
    // first ping it would be 3000 ms instead of 1.
    EXPECT_EQ(initiator->smoothedRoundTrip(), 1u);
    // Answered: nothing more goes out until the next keepalive.
    pair.advance(9000);
    // The clocks stand at 22000 ms. The next keepalive runs from the exchange at 13000 ms and so
    // falls due at 23000; counted from the first ping it would have gone out at 20000 and broken
    // this count.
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
    // Set after open(), so the handshake is complete. B still hears A's pings and answers them,
    // but nothing from B gets through, and A sees pure silence.
    pair.b.world.host.drop = [](const std::vector<uint8_t>&) { return true; };
    size_t sentByA = pair.a.world.host.sent.size();

    // Ping at 10 s, again at 13, 17.2 and 23.2 s: the timeout goes 3000, 4243, 6000, 8485 ms
    // (times 1.414, plus 1).
    struct Step {
        uint32_t advance;
        size_t pings;
    };
    // Timers run only on the 100 ms steps, so a deadline takes effect at the first step past it.
    // The second ping goes at 13000 and the next is due at 13000 + 4243 = 17243: at 17200 there
    // are still 2, at 17300 there are 3. Then 6000 ms more leads to 23300, with 3 pings still
    // counted at 23200.
    for (Step step : {Step{10000, 1}, {3000, 2}, {4200, 2}, {100, 3}, {5900, 3}, {100, 4}}) {
        pair.advance(step.advance);
        EXPECT_EQ(pair.a.world.host.sent.size(), sentByA + step.pings) << step.advance;
    }
    // The timeout has already been raised for the wait after the fourth ping: 6000 * 1.414 + 1 =
    // 8485.
    EXPECT_EQ(initiator->retransmissionTimeout(), 8485u);
    // The next timeout comes after the 20 s of silence: the session starts its close.
    pair.advance(8500);
    // The fourth ping went at 23300 and its timeout ends at 23300 + 8485 = 31785, so the step to
    // 31800 is the one that starts the close.
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosing);
    // It lingers, repeating its close, and is torn down after the close linger.
    pair.advance(RtmfpInstance::kDefaultCloseLinger, 1000);
    // B's datagrams are still dropped, so no acknowledgement of the close can arrive and only the
    // end of the linger finishes the session. The coarser step of 1000 ms just saves rounds.
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(pair.a.world.instance->sessionCount(), 0u);
    // The 4 are the pings counted above, and the division asks for one close for every 5 s of
    // linger. It is a lower bound, so the exact number of repeats is left open.
    EXPECT_GE(pair.a.world.host.sent.size(), sentByA + 4 + RtmfpInstance::kDefaultCloseLinger / 5000);
}

TEST_F(PeerSession, AnOrderlyCloseIsAcknowledgedAndBothSidesLetGo) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    // B's instance lets go of the session before the test ends, and its state is read after that,
    // so the test needs a reference of its own.
    Adopted<RtmfpSession> responder(retain(pair.firstSessionOfB()));
    ASSERT_NE(responder.get(), nullptr);
    initiator->close(RtmfpSession::kCloseLocal);
    // close() by itself only starts the close. The datagram to B and its acknowledgement travel in
    // settle(), which takes the initiator on to closed without any time passing.
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosing);
    pair.settle();
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(pair.a.world.instance->sessionCount(), 0u);
    EXPECT_EQ(responder->state(), RtmfpSession::kRemoteClosed);
    // The side that was closed stays registered with its instance for the whole linger, while the
    // side that asked is already gone from its own.
    EXPECT_EQ(pair.b.world.instance->sessionCount(), 1u);
    // Stopping one 1000 ms step before the limit and then taking that step checks the linger from
    // both sides: still there just before, gone at the limit.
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
    // retain() adds a reference, not a use. The limit goes by uses, so holding the session here
    // does not keep it open, whereas open() gave the initiator a use of its own.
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
    // settle() and advance() dereference this pointer, so neither may be called on the pair from
    // here on.
    pair.a.world.instance = nullptr;
    // The session outlives its instance only through the test's own reference, which keeps these
    // reads valid.
    EXPECT_TRUE(initiator->isTornDown());
    EXPECT_EQ(initiator->state(), RtmfpSession::kClosed);
}

// Open sessions of an instance.
std::vector<RtmfpSession*> openSessions(RtmfpInstance& instance) {
    std::vector<RtmfpSession*> open;
    // Handles are positive, and asking for the one after 0 gives the first; a result of 0 or less
    // ends the walk. The pointers collected are borrowed and hold only as long as the instance
    // keeps the sessions.
    for (int32_t h = instance.nextSession(0); h > 0; h = instance.nextSession(h)) {
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(h));
        // Sessions that are closing or lingering are still registered, so the session count would
        // include them; the state has to be looked at.
        if (session->state() == RtmfpSession::kOpen) open.push_back(session);
    }
    return open;
}

TEST_F(PeerSession, PacketsThatAreNotTheSessionsOwnAreRefused) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    pair.b.world.instance->setKeepaliveInterval(RtmfpInstance::kDefaultKeepalive);
    Adopted<RtmfpSession> initiator(pair.open());
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    // A's keepalive ping, kept from the wire.
    std::vector<std::vector<uint8_t>> captured;
    // The ping is kept and dropped, so B has not seen its sequence number when the test hands it
    // over below.
    pair.a.world.host.drop = [&](const std::vector<uint8_t>& datagram) {
        captured.push_back(datagram);
        return true;
    };
    pair.advance(10000);
    // Just one is expected, because the unanswered ping would be repeated only 3000 ms later.
    ASSERT_EQ(captured.size(), 1u);
    pair.a.world.host.drop = nullptr;
    const std::vector<uint8_t> ping = captured[0];

    std::vector<uint8_t> noise(64, 0x6b);
    // Addressing the noise to the responder gets it as far as that session, rather than being
    // discarded for an unknown id.
    writeSessionId(noise.data(), uint32_t(noise.size()), responder->sessionId());
    std::vector<uint8_t> defaultKey(kMaxDatagram);
    PacketBuilder builder;
    builder.beginPacket(kSessionChunkArea, false);
    // The packet is otherwise well formed and flagged as coming from the initiator, as A's own
    // packets are. A null crypto makes finishPacket() seal it under the default key, so the key is
    // what sets it apart.
    builder.flags() |= kModeInitiator;
    ASSERT_TRUE(builder.beginChunk(kChunkPing) && builder.appendToChunk("x", 1));
    defaultKey.resize(
        builder.finishPacket(*pair.a.world.adapter, nullptr, responder->sessionId(), defaultKey.data()));
    std::vector<uint8_t> badMac = ping, badBody = ping;
    // The HMAC sits at the end of the packet, so the last byte belongs to it.
    badMac.back() ^= 1;
    badBody[8] ^= 1;
    struct Case {
        const char* what;
        const std::vector<uint8_t>& datagram;
        bool answered;
    };
    // The order matters. The altered copies carry the same sequence number as the genuine ping and
    // come first, so a refused packet that still marked its number as used would make the genuine
    // one fail. The replay has to follow the genuine ping to count as one.
    const Case cases[] = {
        {"noise for the session", noise, false},
        {"a ping under the default key", defaultKey, false},
        {"a ping with a flipped MAC byte", badMac, false},
        {"a ping with a flipped body byte", badBody, false},
        {"the genuine ping", ping, true},
        {"the genuine ping replayed", ping, false},
    };
    for (const Case& c : cases) {
        size_t before = pair.b.world.host.sent.size();
        // The datagram is handed straight to B's instance under A's real address, so the source
        // address cannot be the reason for a refusal.
        pair.b.world.instance->receivePacket(c.datagram.data(), uint32_t(c.datagram.size()),
                                             reinterpret_cast<sockaddr*>(&pair.a.socket.bound),
                                             sizeof(sockaddr_in), pair.b.face);
        pair.settle();
        // A refusal is silent: B sends nothing back and the session stays open. Only the genuine
        // ping earns a datagram, its answer.
        EXPECT_EQ(pair.b.world.host.sent.size(), before + (c.answered ? 1 : 0)) << c.what;
        EXPECT_EQ(responder->state(), RtmfpSession::kOpen) << c.what;
    }
}

TEST_F(PeerSession, ACloseFromAnotherAddressIsIgnored) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    std::vector<std::vector<uint8_t>> captured;
    // A's close is taken off the wire with its keys and contents intact, so that it can be
    // presented under another source address.
    pair.a.world.host.drop = [&](const std::vector<uint8_t>& datagram) {
        captured.push_back(datagram);
        return true;
    };
    initiator->close(RtmfpSession::kCloseLocal);
    pair.settle();
    ASSERT_EQ(captured.size(), 1u);
    // Same host, next port: if A is bound to port 40000, the close seems to come from 40001.
    // Everything else about the datagram is genuine.
    sockaddr_in elsewhere =
        loopback4(ntohs(reinterpret_cast<sockaddr_in*>(&pair.a.socket.bound)->sin_port) + 1);
    pair.b.world.instance->receivePacket(captured[0].data(), uint32_t(captured[0].size()),
                                         reinterpret_cast<sockaddr*>(&elsewhere), sizeof elsewhere,
                                         pair.b.face);
    pair.settle();
    // Had the close been accepted, the responder would be in the remote-closed state by now.
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
}

TEST_F(PeerSession, APeerThatMovesIsFollowedOnlyOnceItEchoesTheCheckFromItsNewAddress) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    pair.b.world.instance->setKeepaliveInterval(RtmfpInstance::kDefaultKeepalive);
    Adopted<RtmfpSession> initiator(pair.open());
    Adopted<RtmfpSession> responder(retain(pair.firstSessionOfB()));
    ASSERT_NE(responder.get(), nullptr);
    // A's traffic now leaves from another port, and the old one hears nothing more.
    LoopbackSocket moved(AF_INET);
    ASSERT_GE(moved.fd, 0);
    Adopted<PeerAddress> movedAddress(new PeerAddress);
    // The new address has to be read before the swap, since afterwards moved.bound holds the old
    // one. The pair's stored address for A is left alone and goes on naming the old port, which
    // the checks below rely on.
    ASSERT_TRUE(movedAddress->setFromSocketAddress(reinterpret_cast<sockaddr*>(&moved.bound)));
    std::swap(pair.a.socket.fd, moved.fd);
    std::swap(pair.a.socket.bound, moved.bound);
    // The host sends through its own copy of the descriptor, so swapping the sockets alone would
    // change where A listens but not where it sends from.
    pair.a.world.host.socket = pair.a.socket.fd;
    // The echo of the first check is lost: B stays where it was.
    int sent = 0;
    // Counting from 0, datagram 0 is A's keepalive ping from the new port and datagram 1 its echo
    // of B's check. Only the echo is lost.
    pair.a.world.host.drop = [&](const std::vector<uint8_t>&) { return sent++ == 1; };
    pair.advance(10000);
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(PeerAddress::equal(&responder->peerAddress(), pair.a.address.get()));
    // A's unanswered ping goes again; the check that follows is echoed and B moves.
    pair.advance(3000);
    // At 13000 ms the ping is repeated, B checks the new address again, and this time the echo
    // arrives.
    EXPECT_TRUE(PeerAddress::equal(&responder->peerAddress(), movedAddress.get()));
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
    // The answer to A's next resend reaches it at its new address.
    EXPECT_EQ(initiator->smoothedRoundTrip(), RtmfpSession::kInitialSmoothedRoundTrip);
    // The second resend is due 4243 ms after the first, at 17243 ms, and these 5000 ms reach
    // 18000. It is the first ping sent with B already at the new address.
    pair.advance(5000);
    EXPECT_EQ(initiator->smoothedRoundTrip(), 1u);
}

TEST_F(PeerSession, TimeCriticalDataHeardIsReflectedForEightHundredMilliseconds) {
    PeerPair pair(AF_INET, 10000);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    // A ping from A marked time-critical, under A's keys.
    PacketBuilder builder;
    builder.beginPacket(kSessionChunkArea, false);
    initiator->fillHeader(builder, true);
    // No flow is attached here, so the flag is set by hand on a ping, which also makes B answer.
    builder.flags() |= kTimeCritical;
    ASSERT_TRUE(builder.beginChunk(kChunkPing) && builder.appendToChunk("t", 1));
    std::vector<uint8_t> datagram(kMaxDatagram);
    datagram.resize(builder.finishPacket(*pair.a.world.adapter, initiator->crypto(),
                                         initiator->peerSessionId(), datagram.data()));
    ASSERT_FALSE(datagram.empty());
    pair.b.world.instance->receivePacket(datagram.data(), uint32_t(datagram.size()),
                                         reinterpret_cast<sockaddr*>(&pair.a.socket.bound),
                                         sizeof(sockaddr_in), pair.b.face);
    EXPECT_TRUE(responder->isReceivingTimeCritical());
    EXPECT_EQ(pair.b.world.instance->timeCriticalReceivers(), 1);
    // B's answer carries the reverse flag; it is opened here in A's place.
    std::vector<uint8_t> answer;
    // The answer does not leave before settle(), so a hook set after receivePacket() still catches
    // it.
    pair.b.world.host.drop = [&](const std::vector<uint8_t>& sent) {
        answer = sent;
        return true;
    };
    pair.settle();
    ASSERT_FALSE(answer.empty());
    std::vector<uint8_t> scratch(kMaxDatagram);
    PacketHeader header;
    const uint8_t* chunks;
    uint32_t length;
    // The hook kept the answer from A, so the test opens it with the initiator's keys, the ones
    // that read what B sends.
    ASSERT_TRUE(openPacket(*pair.b.world.adapter, initiator->crypto(), answer.data(), uint32_t(answer.size()),
                           scratch.data(), header, chunks, length));
    EXPECT_TRUE(header.flags & kTimeCriticalReverse);
    EXPECT_EQ(header.flags & kModeMask, kModeResponder);
    // B's clock has not moved since the ping came in, so 700 ms is still inside the 800 ms and the
    // next 100 ms step ends it exactly.
    pair.advance(700);
    EXPECT_TRUE(responder->isReceivingTimeCritical());
    pair.advance(100);
    EXPECT_FALSE(responder->isReceivingTimeCritical());
    EXPECT_EQ(pair.b.world.instance->timeCriticalReceivers(), 0);
}

TEST_F(PeerSession, WhatArrivesBeforeTheInitiatorHasItsKeysIsReadOnceItHasThem) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    // B's packets to A's session (the responder keying, then a close) are held back.
    std::vector<std::vector<uint8_t>> held;
    pair.b.world.host.drop = [&](const std::vector<uint8_t>& datagram) {
        // Handshake packets sent before A's session is addressed carry id 0 and pass, so the
        // exchange gets as far as the keying. Everything addressed to the session is held.
        if (!sessionIdOf(datagram.data(), uint32_t(datagram.size()))) return false;
        held.push_back(datagram);
        return true;
    };
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kInitiatorKeying);
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    responder->close(RtmfpSession::kCloseLocal);
    pair.settle();
    ASSERT_EQ(held.size(), 2u);
    // The close comes first and cannot be read yet; the keying opens the session, and
    // the kept close is read then.
    for (size_t i : {size_t(1), size_t(0)}) {
        pair.a.world.instance->receivePacket(held[i].data(), uint32_t(held[i].size()),
                                             reinterpret_cast<sockaddr*>(&pair.b.socket.bound),
                                             sizeof(sockaddr_in), pair.a.face);
        pair.a.world.host.dispatchAll(*pair.a.world.instance);
        if (i == 1) {
            // The keys come only with the other held packet, so the close changes nothing yet.
            EXPECT_EQ(initiator->state(), RtmfpSession::kInitiatorKeying);
        }
    }
    // If the early close had been thrown away, the session would stop at open here.
    EXPECT_EQ(initiator->state(), RtmfpSession::kRemoteClosed);
}

TEST_F(PeerSession, ALostResponderKeyingIsSentAgainForTheRepeatedInitiatorKeying) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    int keyings = 0;
    pair.b.world.host.drop = [&](const std::vector<uint8_t>& datagram) {
        // The counter moves only for datagrams addressed to A's session, because the left side is
        // tested first. The handshake packet with id 0 is neither counted nor dropped, and exactly
        // the first keying is lost.
        return sessionIdOf(datagram.data(), uint32_t(datagram.size())) != 0 && keyings++ == 0;
    };
    Adopted<RtmfpSession> initiator(pair.open());
    EXPECT_EQ(initiator->state(), RtmfpSession::kInitiatorKeying);
    pair.advance(1500);
    EXPECT_EQ(keyings, 2);
    EXPECT_EQ(initiator->state(), RtmfpSession::kOpen);
    // The repeated initiator keying was matched to the session B already had and did not create a
    // second one.
    EXPECT_EQ(pair.b.world.instance->sessionCount(), 1u);
}

TEST_F(PeerSession, TwoPeersOpeningTowardsEachOtherAtOnceEndWithOnePairOfSessions) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    // open() cannot be used here: it settles the traffic, so the first handshake would be finished
    // before the second began. Both sessions are set up before any datagram is delivered.
    Adopted<RtmfpSession> fromA(RtmfpSession::create(*pair.a.world.instance));
    Adopted<RtmfpSession> fromB(RtmfpSession::create(*pair.b.world.instance));
    struct Side {
        RtmfpSession* session;
        LoopbackPeer& peer;
        LoopbackPeer& other;
    };
    for (Side side : {Side{fromA.get(), pair.a, pair.b}, Side{fromB.get(), pair.b, pair.a}}) {
        side.session->addUse();
        DataBuffer discriminator;
        side.peer.world.adapter->peerIdDiscriminator(*side.other.world.adapter->certificate(), discriminator);
        ASSERT_TRUE(side.session->startConnect(discriminator.bytes(), discriminator.length()));
        ASSERT_TRUE(side.session->addDestination(*side.other.address.get(), 0));
    }
    pair.a.world.instance->runTimers();
    pair.b.world.instance->runTimers();
    pair.settle();
    pair.advance(3000);
    std::vector<RtmfpSession*> openOnA = openSessions(*pair.a.world.instance);
    std::vector<RtmfpSession*> openOnB = openSessions(*pair.b.world.instance);
    ASSERT_EQ(openOnA.size(), 1u);
    ASSERT_EQ(openOnB.size(), 1u);
    EXPECT_EQ(openOnA[0]->peerSessionId(), openOnB[0]->sessionId());
    EXPECT_EQ(openOnB[0]->peerSessionId(), openOnA[0]->sessionId());
    // With the ids crossed as above, this shows the two survivors to be the two ends of one
    // session, one as initiator and one as responder.
    EXPECT_NE(openOnA[0]->isInitiator(), openOnB[0]->isInitiator());
    // The side whose certificate compares lower kept its initiator session.
    bool aIsLower = pair.a.world.adapter->compareWithOwn(pair.b.world.adapter->certificate()) < 1;
    EXPECT_EQ(openOnA[0]->isInitiator(), aIsLower);
}

// After a network change A's datagrams leave from another port. Probing its open
// sessions pings the peer at once from there: B checks A at the new address and moves
// its session to it, without waiting for A's next keepalive (an hour here). A closed
// session is not probed.
TEST_F(PeerSession, ProbingOpenSessionsPingsEachPeerAtOnceSoThatAMovedPeerIsFollowed) {
    PeerPair pair(AF_INET);
    ASSERT_TRUE(pair.ready());
    Adopted<RtmfpSession> initiator(pair.open());
    ASSERT_EQ(initiator->state(), RtmfpSession::kOpen);
    RtmfpSession* responder = pair.firstSessionOfB();
    ASSERT_NE(responder, nullptr);
    // B checks a new address of its peer at most once a second.
    pair.advance(1000);

    // A's socket is now another one; the old port stays bound, and nobody reads it.
    LoopbackSocket moved(AF_INET);
    ASSERT_GE(moved.fd, 0);
    std::swap(moved.fd, pair.a.socket.fd);
    std::swap(moved.bound, pair.a.socket.bound);
    // The sending descriptor has to follow the swap; otherwise A would go on sending from the old
    // port.
    pair.a.world.host.socket = pair.a.socket.fd;
    const uint16_t newPort = ntohs(reinterpret_cast<sockaddr_in*>(&pair.a.socket.bound)->sin_port);
    // B must still hold the old port at this point, or the check after the probe would prove
    // nothing.
    ASSERT_NE(responder->peerAddress().port(), newPort);

    const size_t sentByA = pair.a.world.host.sent.size();
    // The return value is the number of sessions pinged.
    EXPECT_EQ(pair.a.world.instance->probeOpenSessions(), 1u);
    pair.settle();
    EXPECT_GT(pair.a.world.host.sent.size(), sentByA);
    // The ping, B's check and A's echo all pass within one settle(), so B has moved without either
    // clock advancing.
    EXPECT_EQ(responder->peerAddress().port(), newPort);
    EXPECT_EQ(responder->state(), RtmfpSession::kOpen);
    EXPECT_EQ(initiator->state(), RtmfpSession::kOpen);

    initiator->close(RtmfpSession::kCloseLocal);
    // Nothing has been settled since close(), so the session is still registered and merely
    // closing; that is already enough to leave it out.
    EXPECT_EQ(pair.a.world.instance->probeOpenSessions(), 0u);
}

}  // namespace
}  // namespace net::p2p
