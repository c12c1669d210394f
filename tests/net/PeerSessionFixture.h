#pragma once
// Two instances of the peer transport on loopback sockets, each on its own virtual clock,
// and a pump that moves their datagrams and events until both are quiet.

#include <poll.h>

#include "net/p2p/RtmfpSession.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {

struct PeerPair {
    explicit PeerPair(int family, uint32_t keepalive = 0) : a(family), b(family) {
        for (LoopbackPeer* peer : {&a, &b}) peer->world.instance->setKeepaliveInterval(keepalive);
    }
    bool ready() const { return a.ready && b.ready; }

    static bool deliverWaiting(LoopbackPeer& peer) {
        pollfd waiting{peer.socket.fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1 && peer.deliverOne();
    }
    // Sends, dispatches and delivers until nothing moves any more.
    void settle() {
        for (int round = 0; round < 500; ++round) {
            bool moved = false;
            for (LoopbackPeer* peer : {&a, &b}) {
                RtmfpInstance& instance = *peer->world.instance;
                size_t before = peer->world.host.sent.size();
                while (instance.onWritable(peer->face)) {
                }
                if (!peer->world.host.posted.empty()) {
                    peer->world.host.dispatchAll(instance);
                    moved = true;
                }
                moved |= peer->world.host.sent.size() != before;
            }
            for (LoopbackPeer* peer : {&a, &b})
                while (deliverWaiting(*peer)) moved = true;
            if (!moved) return;
        }
        ADD_FAILURE() << "the peers never went quiet";
    }
    // Both clocks move on by `ms`, in steps, with timers run and traffic settled.
    void advance(uint32_t ms, uint32_t step = 100) {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            for (LoopbackPeer* peer : {&a, &b}) {
                peer->world.host.time += step;
                peer->world.instance->runTimers();
            }
            settle();
        }
    }
    // A's session towards B, held by the caller and used as a flow would.
    RtmfpSession* open(bool useDiscriminator = true) {
        RtmfpSession* session = RtmfpSession::create(*a.world.instance);
        if (!session) return nullptr;
        session->addUse();
        DataBuffer discriminator;
        if (useDiscriminator)
            a.world.adapter->peerIdDiscriminator(*b.world.adapter->certificate(), discriminator);
        session->startConnect(discriminator.bytes(), discriminator.length());
        session->addDestination(*b.address.get(), 0);
        a.world.instance->runTimers();
        settle();
        return session;
    }
    // The first session of B's instance, or null.
    RtmfpSession* firstSessionOfB() const {
        RtmfpInstance& instance = *b.world.instance;
        int32_t handle = instance.nextSession(0);
        return handle > 0 ? static_cast<RtmfpSession*>(instance.session(handle)) : nullptr;
    }

    LoopbackPeer a, b;
};

}  // namespace net::p2p
