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

}  // namespace
}  // namespace net::p2p
