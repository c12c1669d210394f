#pragma once
// Several instances of the peer transport on loopback sockets, each with a group
// manager, on clocks that move together; a listener that records what a membership
// hears; and the pump that moves datagrams, events and timers until all are quiet.

#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {

// Routing, object replication and posting, and a tag of its own.
constexpr char kOpenGroupSpecifier[] = "G:010001020103050e6162636400";
// The same with multicast streams (publishing open to all) and a tag of its own.
constexpr char kMulticastGroupSpecifier[] = "G:0100010101020103050e6d63737400";

struct HeardMessage {
    std::string sender;
    bool fromLocal;
    std::vector<uint8_t> bytes;
};

struct RecordingGroupListener : GroupListener {
    void onNeighbourConnect(GroupHandle*, void*, const char* address, const char* peerId) override {
        connected.push_back(address);
        connectedPeers.push_back(peerId);
    }
    void onNeighbourDisconnect(GroupHandle*, void*, const char* address, const char*) override {
        disconnected.push_back(address);
    }
    void onLocalCoverage(GroupHandle*, void*) override { ++coverageChanges; }
    void onPosting(GroupHandle*, void*, const uint8_t* bytes, uint32_t length) override {
        postings.emplace_back(bytes, bytes + length);
    }
    void onRoutedMessage(GroupHandle*, void*, const char* sender, bool fromLocal, const uint8_t* bytes,
                         uint32_t length) override {
        routed.push_back({sender, fromLocal, std::vector<uint8_t>(bytes, bytes + length)});
    }
    void onFetchSendNotify(GroupHandle*, void*, uint64_t index) override { fetching.push_back(index); }
    void onFetchFailed(GroupHandle*, void*, uint64_t index) override { failed.push_back(index); }
    void onObjectRequested(GroupHandle* handle, void*, uint64_t index, int32_t requestId) override {
        requested.push_back(index);
        if (!answer) return;
        if (denyAll) {
            handle->denyRequestedObject(requestId);
            return;
        }
        std::vector<uint8_t> object = objectFor(index);
        handle->writeRequestedObject(requestId, object.data(), uint32_t(object.size()));
    }
    void onObjectFetched(GroupHandle*, void*, uint64_t index, const uint8_t* bytes,
                         uint32_t length) override {
        fetched.push_back({index, std::vector<uint8_t>(bytes, bytes + length)});
    }
    void onStreamPublished(GroupHandle*, void*, const char* name) override { published.push_back(name); }
    void onStreamUnpublished(GroupHandle*, void*, const char* name) override { unpublished.push_back(name); }
    void onStreamMessage(GroupHandle*, void*, const uint8_t* bytes, uint32_t length, uint64_t first,
                         uint32_t count) override {
        streamEvents.push_back('m');
        streamMessages.emplace_back(bytes, bytes + length);
        streamFragments.push_back({first, count});
        messageTimes.push_back(clock ? *clock : 0);
    }
    void onStreamReset(GroupHandle*, void*, uint32_t, uint64_t, uint32_t) override {
        streamEvents.push_back('r');
    }
    void onStreamNotice(GroupHandle*, void*, uint64_t) override { ++notices; }
    static std::vector<uint8_t> objectFor(uint64_t index) {
        return std::vector<uint8_t>(40 + index, uint8_t(index * 3 + 1));
    }

    std::vector<std::string> connected, connectedPeers, disconnected;
    int coverageChanges = 0;
    std::vector<std::vector<uint8_t>> postings;
    std::vector<HeardMessage> routed;
    std::vector<uint64_t> fetching, failed, requested;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> fetched;
    bool answer = true;
    bool denyAll = false;
    std::vector<std::string> published, unpublished;
    // 'm' a stream message, 'r' a stream reset.
    std::string streamEvents;
    std::vector<std::vector<uint8_t>> streamMessages;
    std::vector<std::pair<uint64_t, uint32_t>> streamFragments;
    std::vector<uint32_t> messageTimes;
    int notices = 0;
    const uint32_t* clock = nullptr;
};

// One member: an instance on its own socket with its group manager.
struct GroupMember {
    explicit GroupMember(MulticastSocketHost* sockets = nullptr)
        : peer(AF_INET), manager(new GroupManager(*peer.world.instance, sockets)) {
        listener.clock = &peer.world.host.time;
    }
    ~GroupMember() {
        if (handle) {
            handle->close();
            release(handle);
        }
        manager->closeAll();
        release(manager);
    }
    RtmfpInstance& instance() const { return *peer.world.instance; }
    // This member's discriminator as peers name it.
    void discriminator(DataBuffer& out) const {
        peer.world.adapter->peerIdDiscriminator(*peer.world.adapter->certificate(), out);
    }
    Uint256 ringAddress() const {
        Uint256 address;
        peer.world.adapter->ownRingAddress(address);
        return address;
    }
    std::string ringAddressText() const {
        uint8_t bytes[32];
        ringAddress().toBytes(bytes);
        DataBuffer text;
        text.appendHexOf(bytes, sizeof bytes);
        return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
    }
    bool join(const char* specifier = kOpenGroupSpecifier) {
        handle = manager->join(specifier, nullptr, &listener);
        return handle != nullptr;
    }
    PeerGroup* group() const { return handle ? handle->peerGroup() : nullptr; }
    // A flow of this member's (the caller holds it) with `metadata` as its user metadata,
    // on its way to `other` at its loopback address; null when it cannot start.
    SendFlow* flowTo(const GroupMember& other, SessionListener* owner, const DataBuffer& metadata) const {
        auto* flow = new SendFlow(instance(), owner, nullptr, 1 << 16, 2);
        DataBuffer target;
        other.discriminator(target);
        const PeerAddress* addresses[] = {other.peer.address.get()};
        if (!flow->addOption(RecvFlow::kOptionMetadata, metadata.bytes(), metadata.length()) ||
            !flow->setTarget(target.bytes(), target.length()) || !flow->addAddresses(addresses, 1, 0, 0)) {
            release(flow);
            return nullptr;
        }
        return flow;
    }
    // Adds `other` to this member's group at its loopback address.
    bool add(const GroupMember& other, uint32_t mode = 0) {
        DataBuffer id;
        other.discriminator(id);
        const PeerAddress* addresses[] = {other.peer.address.get()};
        return group()->addPeer(id.bytes(), id.length(), addresses, 1, mode);
    }

    LoopbackPeer peer;
    GroupManager* manager;
    RecordingGroupListener listener;
    GroupHandle* handle = nullptr;
};

struct GroupWorld {
    explicit GroupWorld(size_t count, MulticastSocketHost* sockets = nullptr) {
        for (size_t i = 0; i < count; ++i) members.push_back(std::make_unique<GroupMember>(sockets));
    }
    bool ready() const {
        for (const auto& member : members)
            if (!member->peer.ready) return false;
        return true;
    }
    GroupMember& operator[](size_t index) { return *members[index]; }
    bool joinAll(const char* specifier = kOpenGroupSpecifier) {
        for (auto& member : members)
            if (!member->join(specifier)) return false;
        return true;
    }

    // Every member joins; the others know only the first and become its neighbours.
    bool joinAroundFirst(const char* specifier = kOpenGroupSpecifier) {
        if (!ready() || !joinAll(specifier)) return false;
        advance(100);
        for (size_t i = 1; i < members.size(); ++i)
            if (!members[i]->add(*members[0])) return false;
        advance(2000);
        return members[0]->group()->neighbourCount() == members.size() - 1;
    }

    static bool deliverWaiting(LoopbackPeer& peer) {
        pollfd waiting{peer.socket.fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1 && peer.deliverOne();
    }
    void settle() {
        for (int round = 0; round < 2000; ++round) {
            bool moved = false;
            for (auto& member : members) {
                LoopbackPeer& peer = member->peer;
                size_t before = peer.world.host.sent.size();
                while (peer.world.instance->onWritable(peer.face)) {
                }
                if (!peer.world.host.posted.empty()) {
                    peer.world.host.dispatchAll(*peer.world.instance);
                    moved = true;
                }
                moved |= peer.world.host.sent.size() != before;
                peer.world.host.sent.clear();
            }
            for (auto& member : members)
                while (deliverWaiting(member->peer)) moved = true;
            for (auto& pump : pumps) moved |= pump();
            if (!moved) return;
        }
        ADD_FAILURE() << "the members never went quiet";
    }
    // Every clock moves on by `ms`, in steps, with timers run and traffic settled.
    void advance(uint32_t ms, uint32_t step = 100) {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            for (auto& member : members) {
                member->peer.world.host.time += step;
                member->peer.world.instance->runTimers();
            }
            settle();
        }
    }

    std::vector<std::unique_ptr<GroupMember>> members;
    // Further traffic to move while settling; each answers whether it moved any.
    std::vector<std::function<bool()>> pumps;
};

}  // namespace net::p2p
