// Two instances through a TURN relay on loopback: A reaches B only through a relay that
// speaks the few STUN and TURN messages the client uses and, as TURN servers do, passes
// data only for peer addresses the client holds a permission for. A opens a session to
// B through it and the two exchange messages on flows both ways.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/TurnClient.h"
#include "tests/net/LoopbackTurnRelay.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"
#include "tests/net/RelayedPeerHost.h"

namespace net::p2p {
namespace {

using PeerTurnRelay = PeerHeap;

// The loopback relay and A with B through it.
struct RelayWorld {
    RelayWorld() : pair(*reinterpret_cast<sockaddr_in*>(&relay.server.bound)), a(pair.a), b(pair.b) {
        pair.pumpServer = [this] { return relay.pump(); };
        pair.start();
    }
    bool ready() const {
        return relay.server.fd >= 0 && relay.relayed.fd >= 0 && a.socket.fd >= 0 && b.ready;
    }
    void advance(uint32_t ms) { pair.advance(ms); }
    LoopbackRelay relay;
    RelayedPair pair;
    RelayedPeerHost& a;
    LoopbackPeer& b;
    CryptoAdapter*& adapter = pair.adapter;
    RecordingListener& receiver = pair.receiver;
    RecordingListener& sender = pair.sender;
};

TEST_F(PeerTurnRelay, PeersExchangeFlowsThroughTheRelayOnlyUnderPermissions) {
    RelayWorld world;
    ASSERT_TRUE(world.ready());
    world.advance(100);
    ASSERT_TRUE(world.a.client->isAllocated());
    EXPECT_EQ(world.a.allocated, 1);
    // A's flow to B by B's peer ID, at B's own address: its hellos go through the relay.
    Adopted<SendFlow> flow(world.pair.flowToB());
    ASSERT_NE(flow.get(), nullptr);
    world.advance(1000);
    ASSERT_NE(flow->session(), nullptr);
    EXPECT_EQ(flow->session()->state(), RtmfpSession::kOpen);
    Bytes message = pattern(20000, 1);
    ASSERT_TRUE(flow->writeMessage(message.data(), uint32_t(message.size())));
    world.advance(3000);
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].bytes, message);
    // B saw A at the relayed address; its answer comes back through the relay.
    ASSERT_EQ(world.receiver.flows.size(), 1u);
    RtmfpInstance& instanceOfB = *world.b.world.instance;
    auto* atB = static_cast<RtmfpSession*>(instanceOfB.session(instanceOfB.nextSession(0)));
    ASSERT_NE(atB, nullptr);
    EXPECT_TRUE(PeerAddress::equal(&atB->peerAddress(), world.a.client->relayedAddress()));
    Adopted<SendFlow> reply(world.pair.replyFromB(*atB, *world.receiver.flows[0]));
    ASSERT_NE(reply.get(), nullptr);
    Bytes answer = pattern(3000, 2);
    reply->writeMessage(answer.data(), uint32_t(answer.size()));
    world.advance(2000);
    ASSERT_EQ(world.sender.messages.size(), 1u);
    EXPECT_EQ(world.sender.messages[0].bytes, answer);
    // One permission, for B's address, carried everything; nothing was dropped.
    EXPECT_EQ(world.relay.permissions.size(), 1u);
    EXPECT_EQ(world.relay.droppedWithoutPermission.load(), 0);
    EXPECT_GT(world.relay.relayedOut.load(), 10);
    EXPECT_GT(world.relay.relayedIn.load(), 2);
    reply->close();
    flow->close();
}

}  // namespace
}  // namespace net::p2p
