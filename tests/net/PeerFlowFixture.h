#pragma once
// Flows between two instances on loopback: an owner that records what it hears, test
// messages, and an open session from A to B with a flow of A's ready to attach.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "tests/net/PeerSessionFixture.h"

namespace net::p2p {

using Bytes = std::vector<uint8_t>;

struct Delivered {
    Bytes bytes;
    uint64_t sequenceNumber;
    uint32_t fragments;
};

// Takes every incoming flow (unless told not to) and records what it hears.
struct RecordingListener : SessionListener {
    void onIncomingFlow(RecvFlow* flow) override {
        flows.push_back(flow);
        if (accepting) flow->accept(capacity, this, nullptr, mode);
    }
    void onFlowMessage(RecvFlow*, void*, const uint8_t* bytes, uint32_t length, uint64_t sequenceNumber,
                       uint32_t fragments) override {
        messages.push_back({Bytes(bytes, bytes + length), sequenceNumber, fragments});
    }
    void onFlowClosed(RecvFlow*, void*, uint32_t how) override { closed.push_back(how); }
    void onFlowReleased(RtmfpFlow*, void*, uint32_t code) override { released.push_back(code); }
    bool accepting = true;
    uint32_t capacity = 1 << 20;
    uint32_t mode = RecvFlow::kInOrder;
    std::vector<RecvFlow*> flows;
    std::vector<Delivered> messages;
    std::vector<uint32_t> closed, released;
};

inline Bytes pattern(uint32_t length, uint8_t seed) {
    Bytes bytes(length);
    for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// An open session from A to B, B's instance owned by a recording listener, and a flow
// from A with a metadata option.
struct FlowWorld {
    explicit FlowWorld(bool withMetadata = true) : pair(AF_INET) {
        pair.b.world.instance->setListener(&receiver);
        session = pair.open();
        flow = new SendFlow(*pair.a.world.instance, &sender, nullptr, 1 << 20, 2);
        if (withMetadata) {
            const uint8_t metadata[] = {'T', 'C', 0};
            flow->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata);
        }
    }
    ~FlowWorld() {
        release(flow);
        release(session);
    }
    // Another flow of A's (the caller holds it), attached to the session, with `metadata`
    // as its user-metadata option.
    SendFlow* attachedFlow(uint32_t priority, const Bytes& metadata = {'T', 'C', 0}) {
        SendFlow* made = new SendFlow(*pair.a.world.instance, &sender, nullptr, 1 << 20, priority);
        made->addOption(RecvFlow::kOptionMetadata, metadata.data(), uint32_t(metadata.size()));
        EXPECT_TRUE(made->attach(*session));
        return made;
    }
    RecordingListener receiver, sender;
    PeerPair pair;
    RtmfpSession* session;
    SendFlow* flow;
};

// A receiving flow on A's open session, fed fragments by hand.
struct HandFedFlow {
    explicit HandFedFlow(uint32_t mode = RecvFlow::kInOrder, uint32_t capacity = 1 << 16) {
        flow = new RecvFlow(*world.session, 5, nullptr, FlowSignature::streamFlow(false, 0, false));
        flow->accept(capacity, &world.receiver, nullptr, mode);
    }
    ~HandFedFlow() { release(flow); }
    void feed(uint64_t sequence, uint8_t flags, uint32_t length = 10, uint64_t forward = 0) {
        Bytes data = pattern(length, uint8_t(sequence));
        flow->onFragment(data.data(), length, flags, sequence, forward);
    }
    Bytes acknowledgement() {
        PacketBuilder builder;
        builder.beginPacket(kSessionChunkArea, false);
        EXPECT_TRUE(flow->writeAcknowledgement(builder));
        Bytes out(kMaxDatagram);
        out.resize(builder.finishPacket(*world.pair.a.world.adapter, nullptr, 0, out.data()));
        uint8_t flags, type;
        Bytes body;
        EXPECT_TRUE(sentChunk(*world.pair.a.world.adapter, out, flags, type, body));
        body.insert(body.begin(), type);
        return body;
    }
    FlowWorld world;
    RecvFlow* flow;
};

}  // namespace net::p2p
