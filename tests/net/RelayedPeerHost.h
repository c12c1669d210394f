#pragma once
// The host of an instance whose one interface is a TURN relay: every datagram the
// instance sends goes out through its TURN client, the client's socket talks to the
// relay server, and what the server relays comes back to the instance. The test pumps
// the socket. `RelayedPair` is such an instance A with a plain loopback peer B, on
// virtual clocks that move together.

#include <poll.h>
#include <sys/socket.h>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/TurnClient.h"
#include "net/p2p/support/PeerAddress.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerInstanceFixture.h"

#include <functional>

namespace net::p2p {

struct RelayedPeerHost : TestHost, TurnClientDelegate {
    RelayedPeerHost() : socket(AF_INET) {}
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
    void onFailed(TurnClient*, void*) override { ++failed; }
    static bool waiting(int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }
    // Hands what the server sent to the client; true when something was there.
    bool pump() {
        bool moved = false;
        while (waiting(socket.fd)) {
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
    int failed = 0;
};

struct RelayedPair {
    explicit RelayedPair(const sockaddr_in& server) : adapter(new CryptoAdapter(true)), b(AF_INET) {
        a.instance = RtmfpInstance::create(&a, adapter);
        a.face = a.instance->addInterface(3);
        a.client = TurnClient::create(*a.instance, &a, nullptr);
        b.world.instance->setListener(&receiver);
        serverAddress->setFromSocketAddress(reinterpret_cast<const sockaddr*>(&server));
    }
    ~RelayedPair() {
        a.client->close();
        release(a.client);
        release(a.instance);
        release(adapter);
    }
    bool start() { return a.client->start(*serverAddress.get(), AF_INET); }
    // A's flow (held by the caller) to B by B's peer ID at B's own address, so that its
    // hellos and everything after them go through the relay; null when it cannot start.
    SendFlow* flowToB() {
        auto* flow = new SendFlow(*a.instance, &sender, nullptr, 1 << 20, 2);
        DataBuffer target;
        adapter->peerIdDiscriminator(*b.world.adapter->certificate(), target);
        const PeerAddress* addresses[] = {b.address.get()};
        if (!flow->addOption(RecvFlow::kOptionMetadata, kStreamSignature, sizeof kStreamSignature) ||
            !flow->setTarget(target.bytes(), target.length()) || !flow->addAddresses(addresses, 1, 0, 0)) {
            release(flow);
            return nullptr;
        }
        return flow;
    }
    // B's answer on its session with A, to A's flow `answered`.
    SendFlow* replyFromB(RtmfpSession& session, RecvFlow& answered) {
        auto* flow = new SendFlow(*b.world.instance, &receiver, nullptr, 1 << 20, 2);
        if (!flow->attach(session) ||
            !flow->addOption(RecvFlow::kOptionMetadata, kStreamSignature, sizeof kStreamSignature) ||
            !flow->setReturnAssociation(answered)) {
            release(flow);
            return nullptr;
        }
        return flow;
    }
    static constexpr uint8_t kStreamSignature[3] = {'T', 'C', 0};

    // Moves everything that waits, with `pumpServer` moving the server's side when the
    // test runs it; a server of its own answers in real time, so with `quietWaitMs` a
    // quiet round waits that long for it before it counts as quiet.
    void settle() {
        for (int round = 0; round < 5000; ++round) {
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
            if (pumpServer) moved |= pumpServer();
            moved |= a.pump();
            while (RelayedPeerHost::waiting(b.socket.fd) && b.deliverOne()) moved = true;
            if (moved) continue;
            pollfd ready[2] = {{a.socket.fd, POLLIN, 0}, {b.socket.fd, POLLIN, 0}};
            if (!quietWaitMs || ::poll(ready, 2, quietWaitMs) <= 0) return;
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
    // Advances until `done` holds, at most `ms`.
    template <typename Done>
    bool advanceUntil(Done done, uint32_t ms, uint32_t step = 100) {
        for (uint32_t passed = 0; passed < ms && !done(); passed += step) advance(step, step);
        return done();
    }

    // The owners outlive the instances whose flows they own.
    RecordingListener receiver, sender;
    CryptoAdapter* adapter;
    RelayedPeerHost a;
    LoopbackPeer b;
    Adopted<PeerAddress> serverAddress{new PeerAddress};
    std::function<bool()> pumpServer;
    int quietWaitMs = 0;
};

}  // namespace net::p2p
