// Members of a group that names an IP multicast address, on the in-process multicast
// hub: announcements that make members of one another, the schedule of requests and
// replies, and the datagrams that are dropped for their length, MAC or key.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/p2p/groups/GroupDatagram.h"
#include "net/p2p/groups/MulticastAnnouncer.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/MulticastHub.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerGroupIpMulticast = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Routing, IP multicast member updates, 239.1.2.3:5000 and a tag of its own.
constexpr char kAnnouncedGroup[] = "G:01000101011b070aef0102031388050e6970746d00";
// The same options but another tag: another group, other keys.
constexpr char kOtherGroup[] = "G:01000101011b070aef0102031388060e6f7468657200";
// Member updates, 239.1.2.3:5000, and 239.1.2.4:5000 heard only from 10.0.0.1.
constexpr char kSourcedGroup[] = "G:011b070aef01020313880b0aef01020413880a000001040e73726300";
// 239.1.2.3:5000 without member updates.
constexpr char kSilentGroup[] = "G:0100070aef0102031388050e736c6e7400";
const std::string kGroupAddress = "239.1.2.3:5000";

// Ties the hub to a GroupWorld: each member's manager is attached to the hub under its peer's
// address, and the hub's pump joins those of the world, so that world.advance() delivers multicast
// too. Members are attached before any of them joins.
struct MulticastWorld {
    explicit MulticastWorld(size_t count) : world(count, &hub) {
        for (auto& member : world.members) hub.attach(member->manager, member->peer.address.get());
        // The lambda holds this, so a MulticastWorld stays where it was built; the pump of a moved
        // one would still refer to the old place.
        world.pumps.push_back([this] { return hub.pump(); });
    }
    GroupMember& add() {
        world.members.push_back(std::make_unique<GroupMember>(&hub));
        GroupMember& member = *world.members.back();
        hub.attach(member.manager, member.peer.address.get());
        return member;
    }
    static MulticastAnnouncer& announcer(GroupMember& member) {
        return *member.handle->context()->announcer();
    }
    // A datagram of `member`'s group holding `plain`.
    static Bytes sealed(GroupMember& member, const Bytes& plain) {
        // The keys come from the context of the member passed, which must have joined; the choice
        // of member decides which group can open the result.
        return sealedFor(*member.handle->context(), plain);
    }
    // Builds the option alone, without a request. Its 34 bytes are a length of 33, the type and
    // the 32-byte ID; the length counts the type, which matters to a case below that shortens the
    // ID.
    static Bytes announcement(const GroupMember& member) {
        DataBuffer id;
        id.appendHexString(member.peer.world.adapter->peerIdText());
        DataBuffer plain;
        appendOption(MulticastAnnouncer::kOptionAnnouncement, id.bytes(), id.length(), &plain);
        return Bytes(plain.bytes(), plain.bytes() + plain.length());
    }

    MulticastHub hub;  // outlives the members, which close their sockets
    GroupWorld world;
};

TEST_F(PeerGroupIpMulticast, TwoMembersFindEachOtherThroughTheirAnnouncements) {
    MulticastWorld net(2);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kAnnouncedGroup));
    EXPECT_EQ(net.hub.openSockets(), 2u);
    net.world.advance(2000);
    for (size_t i = 0; i < 2; ++i) {
        GroupMember& self = net.world[i];
        ASSERT_EQ(self.listener.connected.size(), 1u) << i;
        EXPECT_EQ(self.listener.connected[0], net.world[1 - i].ringAddressText());
        EXPECT_EQ(self.group()->neighbourCount(), 1u);
        EXPECT_EQ(MulticastWorld::announcer(self).requestsLeft(), 0u);
    }
    // The first announcement: option 26 with the peer ID (34 bytes) and the request (2),
    // padded to 48 bytes, and the MAC; sent 20 to 80 ms after the join.
    ASSERT_FALSE(net.hub.sent.empty());
    const MulticastHub::Sent& first = net.hub.sent[0];
    EXPECT_EQ(first.bytes.size(), 56u);
    EXPECT_EQ(first.destination, kGroupAddress);
    EXPECT_GE(first.at, 1000u + 20);
    // The window is 1020 up to but not including 1180: the shortest wait is held exactly, while
    // the longest gets 100 ms of slack on top of its 80.
    EXPECT_LT(first.at, 1000u + 100 + 80);
}

TEST_F(PeerGroupIpMulticast, ThreeMembersBecomeNeighboursWithoutAServer) {
    MulticastWorld net(3);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kAnnouncedGroup));
    net.world.advance(3000);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(net.world[i].group()->neighbourCount(), 2u) << i;
        EXPECT_EQ(net.world[i].listener.connected.size(), 2u) << i;
    }
}

TEST_F(PeerGroupIpMulticast, AMemberAloneHearsItsOwnAnnouncementsAndAnswersNone) {
    MulticastWorld net(1);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kAnnouncedGroup));
    GroupManager* manager = net.world[0].manager;
    // Two requests a second apart; its own requests come back and are not answered.
    net.world.advance(2000);
    EXPECT_EQ(net.hub.sentBy(manager), 2u);
    EXPECT_EQ(net.world[0].group()->recordCount(), 0u);
    EXPECT_EQ(MulticastWorld::announcer(net.world[0]).repliesLeft(), 0u);
    // Then every 25 to 30 s.
    net.world.advance(24000, 500);
    // The second request went out a little over 1 s after the join, so the next announcement is
    // due between about 26 and 31 s. At 26 s there is still none; at 32 s, after the next advance,
    // there is one.
    EXPECT_EQ(net.hub.sentBy(manager), 2u);
    net.world.advance(6000, 500);
    EXPECT_EQ(net.hub.sentBy(manager), 3u);
    EXPECT_EQ(net.hub.sent.back().bytes.size(), 56u) << "an announcement without a request";
}

// Each announcement of another member puts the next one of its own 15 to 30 s off.
TEST_F(PeerGroupIpMulticast, AMemberThatKeepsHearingOthersHoldsItsOwnAnnouncementsBack) {
    MulticastWorld net(1);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kAnnouncedGroup));
    GroupMember& self = net.world[0];
    net.world.advance(2000);
    ASSERT_EQ(net.hub.sentBy(self.manager), 2u);
    DataBuffer plain;
    const Bytes other(32, 0x42);
    appendOption(MulticastAnnouncer::kOptionAnnouncement, other.data(), uint32_t(other.size()), &plain);
    const Bytes heard = MulticastWorld::sealed(self, Bytes(plain.bytes(), plain.bytes() + plain.length()));
    Adopted<PeerAddress> from(new PeerAddress);
    sockaddr_in elsewhere{};
    elsewhere.sin_family = AF_INET;
    elsewhere.sin_port = htons(40000);
    elsewhere.sin_addr.s_addr = htonl(0xc0000209);
    ASSERT_TRUE(from->setFromSocketAddress(reinterpret_cast<sockaddr*>(&elsewhere)));
    // Six datagrams 10 s apart. Each moves the next announcement at least 15 s away, so it is not
    // reached: the last one, heard at 50 s, allows nothing before 65 s.
    for (int i = 0; i < 6; ++i) {
        net.hub.queue(from.get(), heard, kGroupAddress);
        net.world.advance(10000, 500);
    }
    EXPECT_EQ(net.hub.sentBy(self.manager), 2u) << "60 s without an announcement of its own";
    // The loop ended at 60 s and this goes on to 90 s. The announcement put off last falls between
    // 65 and 80 s, and the one after it at least 25 s later, so exactly one is added.
    net.world.advance(30000, 500);
    EXPECT_EQ(net.hub.sentBy(self.manager), 3u);
    // Every announcement heard counts towards the ten connected to, the same peer's too.
    EXPECT_EQ(MulticastWorld::announcer(self).peersAdded(), 6u);
}

TEST_F(PeerGroupIpMulticast, ANewMembersRequestMakesEveryMemberAnswerWithinHalfASecond) {
    MulticastWorld net(4);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kAnnouncedGroup));
    // By the end of this the first requests are spent and the sessions are up. The periodic
    // announcements are still many seconds away, so what these members send right after the
    // newcomer's request can only be replies.
    net.world.advance(5000);
    for (size_t i = 0; i < 4; ++i) ASSERT_EQ(net.world[i].group()->neighbourCount(), 3u) << i;
    GroupMember& late = net.add();
    ASSERT_TRUE(late.peer.ready);
    // The new member's clock is set to that of the others before it joins, because its send time
    // is compared with theirs below.
    for (auto& member : net.world.members) member->peer.world.host.time = net.world[0].peer.world.host.time;
    ASSERT_TRUE(late.join(kAnnouncedGroup));
    const size_t before = net.hub.sent.size();
    // Steps of 10 ms keep the send times fine enough for the bounds below. 100 ms covers the first
    // request, due at 20 to 80 ms, and ends well before the second, a second later.
    net.world.advance(100, 10);
    ASSERT_EQ(net.hub.sentBy(late.manager), 1u);
    uint32_t asked = 0;
    for (size_t i = before; i < net.hub.sent.size(); ++i)
        if (net.hub.sent[i].from == late.manager) asked = net.hub.sent[i].at;
    net.world.advance(600, 10);
    for (size_t m = 0; m < 4; ++m) {
        uint32_t answered = 0;
        for (size_t i = before; i < net.hub.sent.size(); ++i)
            if (net.hub.sent[i].from == net.world[m].manager)
                answered = answered ? answered : net.hub.sent[i].at;
        ASSERT_NE(answered, 0u) << m;
        EXPECT_GE(answered, asked + 125) << m;
        EXPECT_LE(answered, asked + 500 + 10) << m;
    }
    net.world.advance(2000);
    EXPECT_EQ(late.group()->neighbourCount(), 4u);
}

TEST_F(PeerGroupIpMulticast, AnAddressWithASourceIsListenedToButNeverSentTo) {
    MulticastWorld net(1);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kSourcedGroup));
    EXPECT_EQ(net.hub.openSockets(), 2u);
    EXPECT_EQ(net.world[0].manager->listedMulticastAddresses(), 2u);
    net.world.advance(3000);
    ASSERT_EQ(net.hub.sent.size(), 2u);
    for (const auto& sent : net.hub.sent) EXPECT_EQ(sent.destination, kGroupAddress);
}

TEST_F(PeerGroupIpMulticast, SocketsCloseWithTheGroupAndOnesThatFailedToOpenStayListed) {
    MulticastWorld net(1);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kSourcedGroup));
    // A second membership naming the same addresses opens nothing more.
    RecordingGroupListener second;
    net.hub.failOpen = true;
    GroupHandle* again = net.world[0].manager->join(kSourcedGroup, nullptr, &second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(net.world[0].manager->listedMulticastAddresses(), 2u);
    // Another group whose socket cannot be opened keeps its record listed.
    GroupHandle* failed = net.world[0].manager->join(kAnnouncedGroup, nullptr, &second);
    ASSERT_NE(failed, nullptr);
    // The other group names an address that is already listed, yet gets a record of its own: 2 +
    // 1. Records belong to a group, not to the address alone.
    EXPECT_EQ(net.world[0].manager->listedMulticastAddresses(), 3u);
    EXPECT_EQ(net.hub.openSockets(), 2u);
    failed->close();
    release(failed);
    EXPECT_TRUE(net.hub.closed.empty()) << "no socket to close";
    EXPECT_EQ(net.world[0].manager->listedMulticastAddresses(), 2u);
    again->close();
    release(again);
    net.world[0].handle->close();
    EXPECT_EQ(net.hub.closed.size(), 2u);
    EXPECT_EQ(net.hub.openSockets(), 0u);
    EXPECT_EQ(net.world[0].manager->listedMulticastAddresses(), 0u);
}

TEST_F(PeerGroupIpMulticast, WithoutMemberUpdatesTheAddressIsOpenedButNothingIsAnnounced) {
    MulticastWorld net(2);
    ASSERT_TRUE(net.world.ready());
    ASSERT_TRUE(net.world.joinAll(kSilentGroup));
    EXPECT_EQ(net.hub.openSockets(), 2u);
    // An announcement that reaches it is not taken either.
    net.hub.queue(net.world[1].peer.address.get(),
                  MulticastWorld::sealed(net.world[0], MulticastWorld::announcement(net.world[1])),
                  kGroupAddress);
    net.world.advance(3000);
    EXPECT_TRUE(net.hub.sent.empty());
    EXPECT_EQ(net.world[0].group()->recordCount(), 0u);
}

// Datagrams from member B's address to member A, each holding B's announcement unless
// said otherwise: A adds B only for the good ones.
TEST_F(PeerGroupIpMulticast, DatagramsThatFailTheChecksAreDropped) {
    using Make = Bytes (*)(GroupMember & a, GroupMember & b);
    // Static, so that the lambdas in the table can use it without a capture; only a lambda without
    // captures converts to the function pointer Make.
    static const auto plainOf = [](GroupMember& b) { return MulticastWorld::announcement(b); };
    static const auto good = [](GroupMember& a, GroupMember& b) {
        return MulticastWorld::sealed(a, plainOf(b));
    };
    struct Case {
        const char* name;
        Make make;
        bool added;
    } cases[] = {
        {"good", [](GroupMember& a, GroupMember& b) { return good(a, b); }, true},
        {"MAC flipped",
         [](GroupMember& a, GroupMember& b) {
             Bytes bytes = good(a, b);
             bytes.back() ^= 0x01;
             return bytes;
         },
         false},
        {"ciphertext flipped",
         [](GroupMember& a, GroupMember& b) {
             Bytes bytes = good(a, b);
             // Byte 3 lies in the first ciphertext block. The MAC is taken over the ciphertext, so
             // one changed bit fails the check whatever it would decrypt to.
             bytes[3] ^= 0x80;
             return bytes;
         },
         false},
        {"another group's keys",
         [](GroupMember&, GroupMember& b) { return MulticastWorld::sealed(b, plainOf(b)); }, false},
        {"truncated by a block",
         [](GroupMember& a, GroupMember& b) {
             Bytes bytes = good(a, b);
             // The 56 bytes become 40, which is again whole blocks and a MAC, 32 + 8. The length
             // check lets that pass; the 8 bytes now read as the MAC are ciphertext, and the
             // comparison fails.
             bytes.erase(bytes.end() - 16, bytes.end());
             return bytes;
         },
         false},
        {"peer ID of 31 bytes",
         [](GroupMember& a, GroupMember& b) {
             Bytes plain = plainOf(b);
             plain.pop_back();
             // The length is lowered from 33 to 32 along with the ID, so the option is well formed
             // and the MAC good; only the size of the ID is left to refuse.
             plain[0] = 32;
             return MulticastWorld::sealed(a, plain);
         },
         false},
        {"option running past the end after it",
         [](GroupMember& a, GroupMember& b) {
             Bytes plain = plainOf(b);
             // Declares an option of 64 bytes where, after padding to 48, only 13 follow. The
             // announcement in front of it is complete and still counts, so B is added all the
             // same.
             plain.insert(plain.end(), {0x40, 0x01});
             return MulticastWorld::sealed(a, plain);
         },
         true},
        {"30 bytes", [](GroupMember&, GroupMember&) { return Bytes(30, 0); }, false},
        {"8200 bytes", [](GroupMember&, GroupMember&) { return Bytes(8200, 0); }, false},
        {"7 bytes",
         [](GroupMember& a, GroupMember& b) {
             Bytes bytes = good(a, b);
             return Bytes(bytes.end() - 7, bytes.end());
         },
         false},
        {"its MAC alone",
         [](GroupMember& a, GroupMember& b) {
             Bytes bytes = good(a, b);
             // 8 bytes is a valid length, that of a datagram without plaintext, but this MAC was
             // made over 48 bytes of ciphertext and does not fit an empty message.
             return Bytes(bytes.end() - 8, bytes.end());
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, since a record left by an accepted datagram would answer
        // for the cases after it.
        MulticastWorld net(2);
        ASSERT_TRUE(net.world.ready());
        GroupMember& a = net.world[0];
        GroupMember& b = net.world[1];
        ASSERT_TRUE(a.join(kAnnouncedGroup));
        // B joins another group so that nothing it announces itself can be opened by A, and so
        // that its context holds the other keys one case needs.
        ASSERT_TRUE(b.join(kOtherGroup));
        net.hub.queue(b.peer.address.get(), c.make(a, b), kGroupAddress);
        // Pumped directly, without moving the clock, so neither member's own announcement comes
        // due and the queued datagram is the one delivered.
        net.hub.pump();
        DataBuffer id;
        b.discriminator(id);
        EXPECT_EQ(a.group()->record(id) != nullptr, c.added) << c.name;
    }
}

TEST(GroupDatagram, SealsAndOpensWithTheGroupKeysOnly) {
    AesCipher encrypt, decrypt, otherDecrypt;
    HmacSha256 mac, otherMac;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t otherKey[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    ASSERT_TRUE(encrypt.setKey(key, 0, false));
    ASSERT_TRUE(decrypt.setKey(key, 0, true));
    ASSERT_TRUE(otherDecrypt.setKey(otherKey, 0, true));
    ASSERT_TRUE(mac.setKey("G:0100", 6));
    ASSERT_TRUE(otherMac.setKey("G:0101", 6));
    Bytes work(groupdatagram::kMaxLength), out(groupdatagram::kMaxPlaintext);
    // No plaintext: 8 bytes, the MAC of an empty message.
    uint32_t length = groupdatagram::seal(work.data(), 0, encrypt, mac);
    ASSERT_EQ(length, 8u);
    uint8_t empty[32];
    ASSERT_TRUE(hmacSha256("G:0100", 6, nullptr, 0, empty));
    EXPECT_EQ(Bytes(work.begin(), work.begin() + 8), Bytes(empty, empty + 8));
    // 0 is a success with no plaintext and -1 the failure, so a caller must not treat 0 as an
    // error.
    EXPECT_EQ(groupdatagram::open(work.data(), length, decrypt, mac, out.data()), 0);
    EXPECT_EQ(groupdatagram::open(work.data(), length, decrypt, otherMac, out.data()), -1);
    // 17 bytes of plaintext are padded with zeros to 32.
    const Bytes plain = {2, 42, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::copy(plain.begin(), plain.end(), work.begin());
    length = groupdatagram::seal(work.data(), uint32_t(plain.size()), encrypt, mac);
    ASSERT_EQ(length, 40u);
    // The result is the padded length, 32, not 17: the sender's length is not carried, so the
    // contents must show by themselves where they end.
    ASSERT_EQ(groupdatagram::open(work.data(), length, decrypt, mac, out.data()), 32);
    Bytes expected = plain;
    expected.resize(32, 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), expected);
    // The MAC is checked, not the decryption: other keys behind a good MAC decrypt to noise.
    EXPECT_EQ(groupdatagram::open(work.data(), length, otherDecrypt, mac, out.data()), 32);
    EXPECT_NE(Bytes(out.begin(), out.begin() + 32), expected);
    // Lengths: not a whole number of blocks before the MAC, too short, too long.
    for (uint32_t wrong : {0u, 7u, 30u, 39u, 41u, 8200u}) {
        // At least one byte is allocated, so data() gives a usable pointer even for length 0.
        // Without the 8 bytes of MAC, 30, 39 and 41 leave 22, 31 and 33, no multiple of 16; 8200
        // leaves 8192, which is one, so only the upper limit refuses it.
        Bytes bytes(std::max<uint32_t>(wrong, 1), 0);
        EXPECT_EQ(groupdatagram::open(bytes.data(), wrong, decrypt, mac, out.data()), -1) << wrong;
    }
    // A plaintext that would not fit is refused.
    EXPECT_EQ(groupdatagram::seal(work.data(), groupdatagram::kMaxPlaintext + 1, encrypt, mac), 0u);
}

}  // namespace
}  // namespace net::p2p
