// A group's channel to the server, with member A in the server's place: the channel's
// first message as bytes, and the server's group control flow introducing peers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/support/Sha256.h"
#include "tests/net/GroupServerWorld.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupServerChannel = PeerHeap;

// Routing and the server channel, and a tag of its own; the identity prefix is all of it.
constexpr char kChannelGroup[] = "G:0100010c050e7365727600";

Bytes peerIdOf(const GroupMember& member) {
    DataBuffer id;
    id.appendHexString(member.peer.world.adapter->peerIdText());
    return Bytes(id.bytes(), id.bytes() + id.length());
}

TEST_F(PeerGroupServerChannel, TheChannelNamesTheGroupToTheServer) {
    ServerWorld server;
    ASSERT_TRUE(server.connect());
    ASSERT_TRUE(server.world[1].join(kChannelGroup));
    ASSERT_NE(server.channel().channel(), nullptr);
    server.world.advance(500);
    ASSERT_EQ(server.atServer.flows.size(), 1u);
    const auto* signature = dynamic_cast<const FlowSignature*>(server.atServer.flows[0]->signature());
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->kind(), FlowSignature::kTaggedGC);
    // 0x01, then option 21 (length 33, type 0x15) with the group ID: a version-1 group's
    // ID is the SHA-256 of its identity prefix.
    Bytes expected = {0x01, 0x21, 0x15};
    uint8_t digest[32];
    ASSERT_TRUE(sha256(reinterpret_cast<const uint8_t*>(kChannelGroup), sizeof kChannelGroup - 1, digest));
    expected.insert(expected.end(), digest, digest + 32);
    ASSERT_EQ(server.atServer.messages.size(), 1u);
    EXPECT_EQ(server.atServer.messages[0].bytes, expected);
    // The channel goes with the group.
    server.world[1].handle->close();
    server.world.advance(500);
    EXPECT_FALSE(server.atServer.closed.empty());
}

TEST_F(PeerGroupServerChannel, TheServersGroupControlFlowIntroducesPeersAndHints) {
    ServerWorld server;
    ASSERT_TRUE(server.connect());
    ASSERT_TRUE(server.world[0].join(kChannelGroup)) << "the server is also a member, reached at its address";
    ASSERT_TRUE(server.world[1].join(kChannelGroup));
    server.world.advance(500);
    ASSERT_EQ(server.atServer.flows.size(), 1u);
    RecvFlow* channel = server.atServer.flows[0];
    SendFlow* control = server.answer(channel, "GC");
    const Bytes hinted(32, 0x5a);
    struct Message {
        Bytes bytes;
    } messages[] = {
        {[&] {
            Bytes bytes = {11};
            Bytes id = peerIdOf(server.world[0]);
            bytes.insert(bytes.end(), id.begin(), id.end());
            return bytes;
        }()},
        {[&] {
            Bytes bytes = {27};
            bytes.insert(bytes.end(), hinted.begin(), hinted.end());
            return bytes;
        }()},
        // Ignored: another type, a peer ID cut short, no type at all.
        {[&] {
            Bytes bytes = {12};
            bytes.insert(bytes.end(), hinted.begin(), hinted.end());
            return bytes;
        }()},
        {Bytes{11, 1, 2, 3}},
        {Bytes{0x80}},
    };
    for (const Message& message : messages)
        ASSERT_TRUE(control->writeMessage(message.bytes.data(), uint32_t(message.bytes.size())));
    server.world.advance(2000);
    ASSERT_NE(server.channel().controlFlow(), nullptr);
    GroupMember& client = server.world[1];
    ASSERT_EQ(client.listener.connected.size(), 1u);
    EXPECT_EQ(client.listener.connected[0], server.world[0].ringAddressText());
    DataBuffer hint;
    appendOption(15, hinted.data(), uint32_t(hinted.size()), &hint);
    ASSERT_NE(client.group()->record(hint), nullptr);
    EXPECT_TRUE(client.group()->record(hint)->flags & PeerRecord::kHintOnly);
    EXPECT_EQ(client.group()->recordCount(), 2u);
}

// A stream flow whose first message names no stream is closed (PeerGroupServerStreamTest.cpp).
TEST_F(PeerGroupServerChannel, FurtherControlFlowsAndStreamFlowsNamingNoStreamAreRefused) {
    ServerWorld server;
    ASSERT_TRUE(server.connect());
    ASSERT_TRUE(server.world[1].join(kChannelGroup));
    server.world.advance(500);
    ASSERT_EQ(server.atServer.flows.size(), 1u);
    RecvFlow* channel = server.atServer.flows[0];
    const Bytes hint = [] {
        Bytes bytes = {27};
        bytes.insert(bytes.end(), 32, 0x33);
        return bytes;
    }();
    SendFlow* first = server.answer(channel, "GC");
    ASSERT_TRUE(first->writeMessage(hint.data(), uint32_t(hint.size())));
    server.world.advance(1000);
    RecvFlow* kept = server.channel().controlFlow();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(server.world[1].group()->recordCount(), 1u);
    for (const char* tag : {"GC", "FD"}) {
        Bytes other = hint;
        other[1] = uint8_t(tag[1]);
        SendFlow* refused = server.answer(channel, tag);
        ASSERT_TRUE(refused->writeMessage(other.data(), uint32_t(other.size())));
        server.world.advance(1000);
        EXPECT_EQ(server.channel().controlFlow(), kept) << tag;
        EXPECT_EQ(server.world[1].group()->recordCount(), 1u) << tag;
        EXPECT_FALSE(refused->isOpen()) << tag;
    }
}

TEST_F(PeerGroupServerChannel, WithoutAServerNoChannelOpens) {
    GroupWorld world(1);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world[0].join(kChannelGroup));
    EXPECT_EQ(world[0].handle->context()->serverChannel()->channel(), nullptr);
    // Nor does a group that does not ask for it, with a server.
    ServerWorld server;
    ASSERT_TRUE(server.connect());
    ASSERT_TRUE(server.world[1].join());
    server.world.advance(500);
    EXPECT_EQ(server.channel().channel(), nullptr);
    EXPECT_TRUE(server.atServer.flows.empty());
}

}  // namespace
}  // namespace net::p2p
