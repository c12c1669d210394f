// Stream fragments over a group's IP multicast address, on the in-process hub: a stream
// learned from a datagram's description, its fragments delivered to a player and
// counted as received from IP multicast, the datagrams whose fragments are dropped, and
// the server's statistics report with what IP multicast brought.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/groups/MulticastAnnouncer.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/ServerStreamRecord.h"
#include "tests/net/GroupServerWorld.h"
#include "tests/net/GroupStreamBytes.h"
#include "tests/net/MulticastHub.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupIpMulticastStream = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Routing, multicast (publishing open to all), 239.1.2.3:5000 and a tag of its own.
constexpr char kIpStreamGroup[] = "G:0100010101020103070aef0102031388050e69706d7300";
// The same without multicast streams.
constexpr char kNoStreamsGroup[] = "G:0100070aef0102031388050e6e6f737400";
// Routing, multicast, the server channel, 239.1.2.3:5000 and a tag of its own.
constexpr char kFedIpGroup[] = "G:0100010101020103010c070aef0102031388050e6664697000";
const std::string kStreamGroupAddress = "239.1.2.3:5000";
constexpr uint8_t kIpStreamId = 0x61;

// Option records of a datagram's plaintext.
struct Plain {
    Plain& option(uint64_t type, const Bytes& value) {
        DataBuffer out;
        appendOption(type, value.data(), uint32_t(value.size()), &out);
        bytes.insert(bytes.end(), out.bytes(), out.bytes() + out.length());
        return *this;
    }
    Plain& streamId(uint8_t seed) { return option(MulticastAnnouncer::kOptionStreamId, Bytes(32, seed)); }
    Plain& fragment(uint8_t sequence) {
        return option(MulticastAnnouncer::kOptionFragment, streambytes::fragment(sequence));
    }
    Plain& description(uint8_t seed) {
        return option(MulticastAnnouncer::kOptionStreamDescription, streambytes::description(seed));
    }
    Bytes bytes;
};

// The members of `world`, whose sockets are `hub`'s, and a host elsewhere on their
// network.
struct IpWorld {
    IpWorld(MulticastHub& hub, GroupWorld& world) : hub(hub), world(world) {
        for (auto& member : world.members) hub.attach(member->manager, member->peer.address.get());
        world.pumps.push_back([&hub] { return hub.pump(); });
        Adopted<PeerAddress> made(new PeerAddress);
        sockaddr_in elsewhere{};
        elsewhere.sin_family = AF_INET;
        elsewhere.sin_port = htons(40000);
        elsewhere.sin_addr.s_addr = htonl(0xc0000209);
        made->setFromSocketAddress(reinterpret_cast<sockaddr*>(&elsewhere));
        sender = retain(made.get());
    }
    ~IpWorld() { release(sender); }
    // `plain` sealed with `member`'s group keys, from another host on the network.
    void send(GroupMember& member, const Plain& plain, size_t cut = 0) {
        Bytes datagram = sealedFor(*member.handle->context(), plain.bytes);
        if (cut) datagram[datagram.size() - cut] ^= 0x01;
        hub.queue(sender, datagram, kStreamGroupAddress);
        world.advance(200);
    }
    static const IpMulticastReception* reception(GroupMember& member) {
        MulticastStream* stream = member.group()->findStream(Bytes(32, kIpStreamId).data(), 32);
        return stream ? member.handle->context()->announcer()->receptionOf(stream) : nullptr;
    }

    MulticastHub& hub;
    GroupWorld& world;
    PeerAddress* sender = nullptr;
};

TEST_F(PeerGroupIpMulticastStream, AStreamLearnedFromADatagramPlaysItsMulticastFragments) {
    MulticastHub hub;
    GroupWorld world(1, &hub);
    IpWorld net(hub, world);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world[0].join(kIpStreamGroup));
    ASSERT_TRUE(world[0].handle->play(streambytes::kStreamName));
    world.advance(200);
    GroupMember& member = world[0];
    auto deliver = [&](const Plain& plain) { net.send(member, plain); };
    deliver(Plain().description(kIpStreamId));
    EXPECT_EQ(member.listener.published, std::vector<std::string>{streambytes::kStreamName});
    EXPECT_EQ(member.handle->context()->learnedStreamCount(), 1u);
    EXPECT_EQ(IpWorld::reception(member), nullptr) << "no record before a fragment";
    // The stream id may follow the fragments; two fragments in one datagram.
    deliver(Plain().fragment(1).fragment(2).streamId(kIpStreamId));
    deliver(Plain().streamId(kIpStreamId).fragment(3));
    ASSERT_EQ(member.listener.streamMessages.size(), 3u);
    for (uint8_t n = 1; n <= 3; ++n)
        EXPECT_EQ(member.listener.streamMessages[n - 1], streambytes::payload(n));
    const IpMulticastReception* reception = IpWorld::reception(member);
    ASSERT_NE(reception, nullptr);
    EXPECT_EQ(reception->fragments(), 3u);
    EXPECT_EQ(reception->bytes(), 3u * 6);
    double info[GroupHandle::kMulticastInfoCount];
    ASSERT_TRUE(member.handle->multicastInfo(info));
    EXPECT_EQ(info[GroupHandle::kFragmentsFromIpMulticast], 3);
    EXPECT_EQ(info[GroupHandle::kBytesFromIpMulticast], 18);
    EXPECT_GT(info[GroupHandle::kReceiveDataFromIpMulticast], 0);
    EXPECT_EQ(info[GroupHandle::kReceiveDataRate], info[GroupHandle::kReceiveDataFromIpMulticast]);
    EXPECT_EQ(info[GroupHandle::kFragmentsFromServer], 0);
}

// Each row follows a stream learned and fragment 1 delivered; fragment 2 comes as the
// row says. Counted: fragments the reception record holds afterwards.
TEST_F(PeerGroupIpMulticastStream, FragmentsOfDatagramsThatDoNotQualifyAreDropped) {
    struct Case {
        const char* what;
        Plain plain;
        size_t tamper;  // a byte this far from the end flipped
        uint64_t counted;
        size_t heard;
    } cases[] = {
        {"a good datagram", Plain().streamId(kIpStreamId).fragment(2), 0, 2, 2},
        {"the last stream id counts", Plain().streamId(0x99).fragment(2).streamId(kIpStreamId), 0, 2, 2},
        {"another stream id last", Plain().streamId(kIpStreamId).fragment(2).streamId(0x99), 0, 1, 1},
        {"no stream id", Plain().fragment(2), 0, 1, 1},
        {"a stream id of no length", Plain().option(1, {}).fragment(2), 0, 1, 1},
        {"a MAC that does not match", Plain().streamId(kIpStreamId).fragment(2), 1, 1, 1},
        {"a ciphertext changed", Plain().streamId(kIpStreamId).fragment(2), 12, 1, 1},
        {"a fragment it holds already", Plain().streamId(kIpStreamId).fragment(1), 0, 2, 1},
        {"a fragment without a number", Plain().streamId(kIpStreamId).option(13, {0x20}), 0, 2, 1},
    };
    for (const Case& c : cases) {
        MulticastHub hub;
        GroupWorld world(1, &hub);
        IpWorld net(hub, world);
        ASSERT_TRUE(world.ready());
        ASSERT_TRUE(world[0].join(kIpStreamGroup)) << c.what;
        ASSERT_TRUE(world[0].handle->play(streambytes::kStreamName));
        net.send(world[0], Plain().description(kIpStreamId).streamId(kIpStreamId).fragment(1));
        ASSERT_NE(IpWorld::reception(world[0]), nullptr) << c.what;
        net.send(world[0], c.plain, c.tamper);
        EXPECT_EQ(IpWorld::reception(world[0])->fragments(), c.counted) << c.what;
        EXPECT_EQ(world[0].listener.streamMessages.size(), c.heard) << c.what;
    }
}

TEST_F(PeerGroupIpMulticastStream, StreamDescriptionsAreLearnedOnlyWithMulticastAndUpToSixteen) {
    {
        MulticastHub hub;
        GroupWorld world(1, &hub);
        IpWorld net(hub, world);
        ASSERT_TRUE(world.ready());
        ASSERT_TRUE(world[0].join(kNoStreamsGroup));
        net.send(world[0], Plain().description(kIpStreamId).streamId(kIpStreamId).fragment(1));
        EXPECT_EQ(world[0].group()->findStream(Bytes(32, kIpStreamId).data(), 32), nullptr);
        EXPECT_EQ(world[0].handle->context()->learnedStreamCount(), 0u);
    }
    MulticastHub hub;
    GroupWorld world(1, &hub);
    IpWorld net(hub, world);
    ASSERT_TRUE(world.ready());
    ASSERT_TRUE(world[0].join(kIpStreamGroup));
    Plain many;
    for (uint8_t seed = 1; seed <= 20; ++seed) many.description(seed);
    net.send(world[0], many);
    EXPECT_EQ(world[0].handle->context()->learnedStreamCount(), MulticastAnnouncer::kMaxLearnedStreams);
}

// A stream the server feeds also hears fragments over IP multicast; the report then
// starts with what IP multicast brought.
TEST_F(PeerGroupIpMulticastStream, TheServersReportCountsWhatIpMulticastBrought) {
    MulticastHub hub;
    ServerWorld server(&hub);
    IpWorld net(hub, server.world);
    ASSERT_TRUE(server.connect());
    GroupMember& client = server.world[1];
    ASSERT_TRUE(client.join(kFedIpGroup));
    ASSERT_TRUE(client.handle->play(streambytes::kStreamName));
    server.world.advance(500);
    ASSERT_EQ(server.atServer.flows.size(), 1u);
    SendFlow* flow = server.answer(server.atServer.flows[0], "FD");
    const Bytes description = streambytes::description(kIpStreamId);
    ASSERT_TRUE(flow->writeMessage(description.data(), uint32_t(description.size())));
    Bytes first = {0x20};
    const Bytes fragment = streambytes::fragment(1);
    first.insert(first.end(), fragment.begin(), fragment.end());
    ASSERT_TRUE(flow->writeMessage(first.data(), uint32_t(first.size())));
    server.world.advance(500);
    net.send(client, Plain().streamId(kIpStreamId).fragment(2).fragment(3));
    const uint8_t request = 0x25;
    ASSERT_TRUE(flow->writeMessage(&request, 1));
    server.world.advance(500);
    ASSERT_EQ(client.listener.streamMessages.size(), 3u);
    // 13: 2 fragments, 14: 12 bytes; 0: highest 3, 1: 3 delivered, 2: 12 bytes, 3 and 4:
    // one fragment of 6 bytes from the server; nothing from or to peers.
    const Bytes expected = {0x25, 2, 13, 2, 2, 14, 12, 2, 0, 3, 2, 1, 3, 2, 2, 12, 2, 3, 1,  2, 4, 6,  2,
                            5,    0, 2,  6, 0, 2,  7,  0, 2, 8, 0, 2, 9, 0, 2, 10, 0, 2, 11, 0, 2, 12, 0};
    ASSERT_GE(server.atServer.messages.size(), 2u);
    EXPECT_EQ(server.atServer.messages.back().bytes, expected);
    ASSERT_NE(server.channel().recordOf(client.handle->playingStream()), nullptr);
}

}  // namespace
}  // namespace net::p2p
