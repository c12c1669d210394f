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
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {
namespace {

using PeerTurnRelay = PeerHeap;

uint16_t read16(const uint8_t* bytes) {
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

void append16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// The server side of the relay: one allocation, its relayed socket, and the permitted
// peer addresses (IPv4 on loopback only).
struct LoopbackRelay {
    LoopbackRelay() : server(AF_INET), relayed(AF_INET) {}

    static bool waiting(int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }

    // An answer or indication: header with the given transaction ID, then attributes.
    static Bytes message(uint16_t type, const uint8_t* transaction,
                         const std::vector<std::pair<uint16_t, Bytes>>& attributes) {
        Bytes out;
        append16(out, type);
        append16(out, 0);
        for (uint8_t byte : {0x21, 0x12, 0xa4, 0x42}) out.push_back(byte);
        out.insert(out.end(), transaction, transaction + 12);
        for (const auto& [attribute, value] : attributes) {
            append16(out, attribute);
            append16(out, uint32_t(value.size()));
            out.insert(out.end(), value.begin(), value.end());
            while (out.size() % 4) out.push_back(0);
        }
        out[2] = uint8_t((out.size() - 20) >> 8);
        out[3] = uint8_t(out.size() - 20);
        return out;
    }
    static Bytes xorAddress(const sockaddr_in& address) {
        Bytes value = {0, 1};
        append16(value, ntohs(address.sin_port) ^ 0x2112);
        uint32_t host = ntohl(address.sin_addr.s_addr) ^ 0x2112a442;
        for (int shift = 24; shift >= 0; shift -= 8) value.push_back(uint8_t(host >> shift));
        return value;
    }
    static bool readXorAddress(const Bytes& value, sockaddr_in& address) {
        if (value.size() != 8 || value[1] != 1) return false;
        address = sockaddr_in{};
        address.sin_family = AF_INET;
        address.sin_port = htons(read16(&value[2]) ^ 0x2112);
        uint32_t host = 0;
        for (int i = 0; i < 4; ++i) host = host << 8 | value[4 + i];
        address.sin_addr.s_addr = htonl(host ^ 0x2112a442);
        return true;
    }
    bool permitted(const sockaddr_in& peer) const {
        for (uint32_t address : permissions)
            if (address == peer.sin_addr.s_addr) return true;
        return false;
    }

    void onClientMessage(const Bytes& request, const sockaddr_in& from) {
        client = from;
        std::vector<std::pair<uint16_t, Bytes>> attributes;
        for (size_t at = 20; at + 4 <= request.size();) {
            uint16_t length = read16(&request[at + 2]);
            attributes.push_back(
                {read16(&request[at]), Bytes(request.begin() + at + 4, request.begin() + at + 4 + length)});
            at += 4 + ((length + 3) & ~3u);
        }
        const uint8_t* transaction = &request[8];
        Bytes answer;
        sockaddr_in peer{};
        switch (read16(&request[0])) {
            case TurnClient::kAllocateRequest:
                ++allocations;
                answer = message(TurnClient::kAllocateSuccess, transaction,
                                 {{TurnClient::kXorRelayedAddress,
                                   xorAddress(*reinterpret_cast<sockaddr_in*>(&relayed.bound))},
                                  {TurnClient::kLifetime, {0, 0, 2, 0x58}}});
                break;
            case TurnClient::kRefreshRequest:
                answer = message(TurnClient::kRefreshSuccess, transaction,
                                 {{TurnClient::kLifetime, {0, 0, 2, 0x58}}});
                break;
            case TurnClient::kCreatePermissionRequest:
                for (const auto& [type, value] : attributes)
                    if (type == TurnClient::kXorPeerAddress && readXorAddress(value, peer) &&
                        !permitted(peer))
                        permissions.push_back(peer.sin_addr.s_addr);
                answer = message(TurnClient::kCreatePermissionSuccess, transaction, {});
                break;
            case TurnClient::kSendIndication: {
                const Bytes* data = nullptr;
                bool hasPeer = false;
                for (const auto& [type, value] : attributes) {
                    if (type == TurnClient::kXorPeerAddress) hasPeer = readXorAddress(value, peer);
                    if (type == TurnClient::kData) data = &value;
                }
                if (!hasPeer || !data) return;
                if (!permitted(peer)) {
                    ++droppedWithoutPermission;
                    return;
                }
                ++relayedOut;
                ::sendto(relayed.fd, data->data(), data->size(), 0, reinterpret_cast<sockaddr*>(&peer),
                         sizeof peer);
                return;
            }
            default:
                return;
        }
        ::sendto(server.fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 sizeof from);
    }

    void onPeerDatagram(const Bytes& data, const sockaddr_in& from) {
        if (!permitted(from)) {
            ++droppedWithoutPermission;
            return;
        }
        ++relayedIn;
        uint8_t transaction[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        Bytes indication =
            message(TurnClient::kDataIndication, transaction,
                    {{TurnClient::kXorPeerAddress, xorAddress(from)}, {TurnClient::kData, data}});
        ::sendto(server.fd, indication.data(), indication.size(), 0, reinterpret_cast<sockaddr*>(&client),
                 sizeof client);
    }

    // Handles what waits on either socket; true when something was there.
    bool pump() {
        bool moved = false;
        for (LoopbackSocket* socket : {&server, &relayed}) {
            while (waiting(socket->fd)) {
                uint8_t buffer[70000];
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                ssize_t got = ::recvfrom(socket->fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0) break;
                moved = true;
                Bytes bytes(buffer, buffer + got);
                if (socket == &server && got >= 20)
                    onClientMessage(bytes, from);
                else if (socket == &relayed)
                    onPeerDatagram(bytes, from);
            }
        }
        return moved;
    }

    LoopbackSocket server, relayed;
    sockaddr_in client{};
    std::vector<uint32_t> permissions;
    int allocations = 0, relayedOut = 0, relayedIn = 0, droppedWithoutPermission = 0;
};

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
    EXPECT_EQ(world.relay.droppedWithoutPermission, 0);
    EXPECT_GT(world.relay.relayedOut, 10);
    EXPECT_GT(world.relay.relayedIn, 2);
    reply->close();
    flow->close();
}

}  // namespace
}  // namespace net::p2p
