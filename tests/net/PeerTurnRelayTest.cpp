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

namespace net::p2p {
namespace {

using PeerTurnRelay = PeerHeap;

// A's host: its one interface is the relay, so every datagram goes out through the TURN
// client, and the client's socket talks to the relay server.
struct RelayedHost : TestHost, TurnClientDelegate {
    RelayedHost() : socket(AF_INET) {}
    void sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address, socklen_t addressLength,
                      uint32_t number) override {
        TestHost::sendDatagram(bytes, length, address, addressLength, number);
        Adopted<PeerAddress> peer(new PeerAddress);
        if (client && peer->setFromSocketAddress(address)) client->sendTo(bytes, length, *peer.get());
    }
    void sendToServer(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                      const PeerAddress& server) override {
        sockaddr_storage to;
        socklen_t toLength = sizeof to;
        if (server.getSocketAddress(reinterpret_cast<sockaddr*>(&to), toLength))
            ::sendto(socket.fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), toLength);
    }
    void onDatagram(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const PeerAddress& source,
                    int32_t interfaceId) override {
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        if (source.getSocketAddress(reinterpret_cast<sockaddr*>(&from), fromLength))
            instance->receivePacket(bytes, length, reinterpret_cast<sockaddr*>(&from), fromLength,
                                    interfaceId);
    }
    void onAllocated(TurnClient*, void*) override { ++allocated; }
    bool pump() {
        bool moved = false;
        while (LoopbackRelay::waiting(socket.fd)) {
            uint8_t buffer[70000];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            ssize_t got = ::recvfrom(socket.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
            if (got < 0) break;
            Adopted<PeerAddress> source(new PeerAddress);
            source->setFromSocketAddress(reinterpret_cast<sockaddr*>(&from));
            client->onDatagram(buffer, uint32_t(got), *source.get(), face);
            moved = true;
        }
        return moved;
    }
    LoopbackSocket socket;
    RtmfpInstance* instance = nullptr;
    TurnClient* client = nullptr;
    int32_t face = -1;
    int allocated = 0;
};

struct RelayWorld {
    RelayWorld() : adapter(new CryptoAdapter(true)), b(AF_INET) {
        a.instance = RtmfpInstance::create(&a, adapter);
        a.face = a.instance->addInterface(3);
        a.client = TurnClient::create(*a.instance, &a, nullptr);
        b.world.instance->setListener(&receiver);
        Adopted<PeerAddress> server(new PeerAddress);
        server->setFromSocketAddress(reinterpret_cast<sockaddr*>(&relay.server.bound));
        a.client->start(*server.get(), AF_INET);
    }
    ~RelayWorld() {
        a.client->close();
        release(a.client);
        release(a.instance);
        release(adapter);
    }
    bool ready() const {
        return relay.server.fd >= 0 && relay.relayed.fd >= 0 && a.socket.fd >= 0 && b.ready;
    }
    void settle() {
        for (int round = 0; round < 500; ++round) {
            bool moved = false;
            while (a.instance->onWritable(a.face)) {
            }
            while (b.world.instance->onWritable(b.face)) {
            }
            for (auto* host : {static_cast<TestHost*>(&a), &b.world.host}) {
                if (host->posted.empty()) continue;
                host->dispatchAll(host == &a ? *a.instance : *b.world.instance);
                moved = true;
            }
            moved |= relay.pump();
            moved |= a.pump();
            while (PeerPair::deliverWaiting(b)) moved = true;
            if (!moved) return;
        }
        ADD_FAILURE() << "the relay never went quiet";
    }
    void advance(uint32_t ms, uint32_t step = 100) {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            a.time += step;
            b.world.host.time += step;
            a.instance->runTimers();
            b.world.instance->runTimers();
            settle();
        }
    }
    // The owners outlive the instances whose flows they own.
    RecordingListener receiver, sender;
    CryptoAdapter* adapter;
    RelayedHost a;
    LoopbackPeer b;
    LoopbackRelay relay;
};

TEST_F(PeerTurnRelay, PeersExchangeFlowsThroughTheRelayOnlyUnderPermissions) {
    RelayWorld world;
    ASSERT_TRUE(world.ready());
    world.advance(100);
    ASSERT_TRUE(world.a.client->isAllocated());
    EXPECT_EQ(world.a.allocated, 1);
    // A's flow to B by B's peer ID, at B's own address: its hellos go through the relay.
    Adopted<SendFlow> flow(new SendFlow(*world.a.instance, &world.sender, nullptr, 1 << 20, 2));
    const uint8_t metadata[] = {'T', 'C', 0};
    flow->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata);
    DataBuffer target;
    world.adapter->peerIdDiscriminator(*world.b.world.adapter->certificate(), target);
    ASSERT_TRUE(flow->setTarget(target.bytes(), target.length()));
    const PeerAddress* addresses[] = {world.b.address.get()};
    ASSERT_TRUE(flow->addAddresses(addresses, 1, 0, 0));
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
    Adopted<SendFlow> reply(new SendFlow(*world.b.world.instance, &world.receiver, nullptr, 1 << 20, 2));
    ASSERT_TRUE(reply->attach(*atB));
    reply->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata);
    ASSERT_TRUE(reply->setReturnAssociation(*world.receiver.flows[0]));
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
