// The TURN relay client against hand-made server answers on virtual time: the requests
// it writes, the allocation and its refresh, the permissions it installs before data
// goes through the relay, what it takes from the server and what it passes on.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/TurnClient.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Random.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {
namespace {

using PeerTurn = PeerHeap;
using Bytes = std::vector<uint8_t>;

// What the client handed on through onDatagram. The bytes are a copy and the source is text, so a
// test can compare them long after the call that delivered them has returned.
struct Received {
    Bytes bytes;
    std::string source;
    int32_t interfaceId;
};

std::string textOf(const PeerAddress& address) {
    char text[PeerAddress::kTextCapacity];
    address.toText(text);
    return text;
}

// Stands in for the owner of the client on both sides: it counts the outcomes, keeps what the
// client passes on, and keeps what the client writes for the server. Nothing reaches a socket.
// Tests read a request from `sent`, build the answer from its transaction ID and feed that back
// in.
struct RecordingDelegate : TurnClientDelegate {
    void onAllocated(TurnClient*, void*) override { ++allocated; }
    void onFailed(TurnClient*, void*) override { ++failed; }
    void onDatagram(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const PeerAddress& source,
                    int32_t interfaceId) override {
        received.push_back({Bytes(bytes, bytes + length), textOf(source), interfaceId});
    }
    // The destination is not recorded, so tests see what was written and in which order, but not
    // the address it was meant for.
    void sendToServer(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                      const PeerAddress&) override {
        sent.emplace_back(bytes, bytes + length);
    }
    int allocated = 0, failed = 0;
    std::vector<Received> received;
    std::vector<Bytes> sent;
};

// The caller owns the returned address and must release it or put it in an Adopted. `text` must be
// a valid dotted IPv4 address: the result of inet_pton is not checked, and on failure the address
// from loopback4 would stay in place.
PeerAddress* address4(const char* text, uint16_t port) {
    sockaddr_in socketAddress = loopback4(port);
    inet_pton(AF_INET, text, &socketAddress.sin_addr);
    PeerAddress* address = new PeerAddress;
    address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&socketAddress));
    return address;
}

// The message type is the first two bytes, high byte first. The message must hold at least two
// bytes.
uint16_t typeOf(const Bytes& message) {
    return uint16_t(message[0] << 8 | message[1]);
}

// The attributes of a message the client wrote, by type, with their padded values.
struct Attribute {
    uint16_t type;
    Bytes value;
    uint32_t paddedLength;
};
// Walks the attributes behind the 20-byte header. Each has a 4-byte head and a value padded to a
// multiple of 4, while its length field counts the unpadded value: a length of 10 gives
// paddedLength 12 and a step of 16. `value` leaves the padding out. Lengths are taken at their
// word, so the message must be well formed.
std::vector<Attribute> attributesOf(const Bytes& message) {
    std::vector<Attribute> attributes;
    for (size_t at = 20; at + 4 <= message.size();) {
        uint16_t type = uint16_t(message[at] << 8 | message[at + 1]);
        uint32_t length = uint32_t(message[at + 2] << 8 | message[at + 3]);
        uint32_t padded = (length + 3) & ~3u;
        attributes.push_back(
            {type, Bytes(message.begin() + at + 4, message.begin() + at + 4 + length), padded});
        at += 4 + padded;
    }
    return attributes;
}

// A server message answering `request` (same transaction ID) or, without one, with a
// transaction ID of the server's choosing.
struct ServerMessage {
    // Writes the 20-byte header: type, a length of zero, the magic cookie and the transaction ID.
    // The ID is bytes 8 to 19 of the request, which is how the client matches an answer to what it
    // asked; without a request it is 0x70 to 0x7b. The length stays zero until an attribute is
    // added.
    ServerMessage(uint16_t type, const Bytes* request) {
        bytes = {uint8_t(type >> 8), uint8_t(type), 0, 0, 0x21, 0x12, 0xa4, 0x42};
        for (int i = 0; i < 12; ++i) bytes.push_back(request ? (*request)[8 + i] : uint8_t(0x70 + i));
    }
    // Appends one attribute and brings the header length up to date, so the message is complete
    // after any link of a chain of calls. A five-byte value takes 4 + 5 bytes and three zeros of
    // padding: its own length says 5, the header length grows by 12.
    ServerMessage& attribute(uint16_t type, const Bytes& value) {
        bytes.push_back(uint8_t(type >> 8));
        bytes.push_back(uint8_t(type));
        bytes.push_back(uint8_t(value.size() >> 8));
        bytes.push_back(uint8_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        while (bytes.size() % 4) bytes.push_back(0);
        // The header length leaves out the header itself but counts the padding. Padding by the
        // total size works because the header's 20 bytes are already a multiple of 4.
        uint32_t length = uint32_t(bytes.size() - 20);
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
        return *this;
    }
    // Seconds as four bytes, high byte first: 600 becomes 00 00 02 58.
    ServerMessage& lifetime(uint32_t seconds) {
        return attribute(TurnClient::kLifetime, {uint8_t(seconds >> 24), uint8_t(seconds >> 16),
                                                 uint8_t(seconds >> 8), uint8_t(seconds)});
    }
    // MESSAGE-INTEGRITY under `key`, the length counting it.
    ServerMessage& integrity(const Bytes& key) {
        // The digest covers the header, so the length has to include the coming attribute before
        // hashing: 4 bytes of head and 20 of SHA-1 make 24. attribute() then writes the same
        // length again. Call this last, since a later attribute would change the length that was
        // signed.
        const uint32_t length = uint32_t(bytes.size() + 24 - 20);
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
        return attribute(TurnClient::kMessageIntegrity, hmacSha1(key, bytes));
    }
    // The buffer starts at the largest digest size OpenSSL may write and is then cut to the 20
    // bytes of SHA-1. integrityChecks uses it too, to verify what the client signed.
    static Bytes hmacSha1(const Bytes& key, const Bytes& data) {
        Bytes digest(EVP_MAX_MD_SIZE);
        unsigned int length = 0;
        HMAC(EVP_sha1(), key.data(), int(key.size()), data.data(), data.size(), digest.data(), &length);
        digest.resize(length);
        return digest;
    }
    // 192.0.2.1 port 32853 XORed with the cookie.
    ServerMessage& xorAddress(uint16_t type) {
        // The second byte, 1, means IPv4. The port is XORed with the cookie's first half, 0xa147 ^
        // 0x2112 = 0x8055 = 32853, and the address with the whole cookie: e1 12 a6 43 ^ 21 12 a4
        // 42 = c0 00 02 01. The same bytes serve as relayed address and as peer address.
        return attribute(type, {0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43});
    }
    Bytes bytes;
};

// One client with its instance, its recording delegate and the server address it talks to. The
// member order matters: the client is created from `world` and `delegate`, so both must be
// declared before it. The destructor body releases the client while they still exist.
struct TurnWorld {
    TurnWorld() : client(TurnClient::create(*world.instance, &delegate, nullptr)) {
        server = address4("198.51.100.7", 3478);
    }
    ~TurnWorld() {
        release(client);
        release(server);
    }
    // Moves virtual time in steps and runs the timers after each one, so a timer fires at the
    // first step at or past its due time. The step should divide `ms`, otherwise time overshoots:
    // 250 ms in steps of 100 advances 300.
    void advance(uint32_t ms, uint32_t step = 100) {
        for (uint32_t passed = 0; passed < ms; passed += step) {
            world.host.time += step;
            world.instance->runTimers();
        }
    }
    // Delivers bytes as if they came from the server's own address on interface 3, the number
    // tests later look for in what is passed on.
    void fromServer(const Bytes& bytes) {
        client->onDatagram(bytes.data(), uint32_t(bytes.size()), *server, 3);
    }
    // Starts the client and answers its Allocate.
    void allocate(uint32_t lifetime = 600) {
        // The assertions in this helper end the helper but not the calling test. No time has to
        // pass before the timers run, because the first request is due at once.
        ASSERT_TRUE(client->start(*server, AF_INET));
        world.instance->runTimers();
        ASSERT_FALSE(delegate.sent.empty());
        // Answers the latest request under its own transaction ID; any other ID would be ignored.
        fromServer(ServerMessage(TurnClient::kAllocateSuccess, &delegate.sent.back())
                       .xorAddress(TurnClient::kXorRelayedAddress)
                       .lifetime(lifetime)
                       .bytes);
        ASSERT_TRUE(client->isAllocated());
        // Tests that follow count messages from zero, without the Allocate.
        delegate.sent.clear();
    }
    World world;
    RecordingDelegate delegate;
    TurnClient* client;
    PeerAddress* server;
};

TEST_F(PeerTurn, AllocateRequestsGoAtOnceAndEveryFiveSecondsWithTheirAttributes) {
    TurnWorld turn;
    const char software[] = "relay test";
    // sizeof counts the terminating zero, so one is taken off: ten characters go out, padded to
    // 12.
    ASSERT_TRUE(turn.client->setSoftware(reinterpret_cast<const uint8_t*>(software), sizeof software - 1));
    ASSERT_TRUE(turn.client->start(*turn.server, AF_INET6));
    turn.world.instance->runTimers();
    ASSERT_EQ(turn.delegate.sent.size(), 1u);
    // A copy, because `sent` grows later in the test and a reference into it could dangle.
    const Bytes request = turn.delegate.sent[0];
    EXPECT_EQ(typeOf(request), TurnClient::kAllocateRequest);
    EXPECT_EQ(request.size() % 4, 0u);
    EXPECT_EQ(uint32_t(request[2] << 8 | request[3]), request.size() - 20);
    EXPECT_EQ(Bytes(request.begin() + 4, request.begin() + 8), (Bytes{0x21, 0x12, 0xa4, 0x42}));
    // The transaction ID: the counter's high word twice, then its low word.
    EXPECT_EQ(Bytes(request.begin() + 8, request.begin() + 12),
              Bytes(request.begin() + 12, request.begin() + 16));
    std::vector<Attribute> attributes = attributesOf(request);
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].type, TurnClient::kRequestedTransport);
    // 0x11 is 17, the IP protocol number of UDP; the other three bytes are reserved.
    EXPECT_EQ(attributes[0].value, (Bytes{0x11, 0, 0, 0}));
    EXPECT_EQ(attributes[1].type, TurnClient::kRequestedAddressFamily);
    // Family 2 is IPv6, matching the AF_INET6 given to start.
    EXPECT_EQ(attributes[1].value, (Bytes{0x02, 0, 0, 0}));
    EXPECT_EQ(attributes[2].type, TurnClient::kSoftware);
    EXPECT_EQ(attributes[2].value, Bytes(software, software + sizeof software - 1));
    EXPECT_EQ(attributes[2].paddedLength, 12u);
    // Stops one step short of five seconds to show that the second request is not early; the next
    // step brings it.
    turn.advance(4900);
    EXPECT_EQ(turn.delegate.sent.size(), 1u);
    turn.advance(100);
    ASSERT_EQ(turn.delegate.sent.size(), 2u);
    // The next request has the next transaction.
    EXPECT_EQ(turn.delegate.sent[1][19], uint8_t(request[19] + 1));
    // An IPv4 relay asks for no family.
    turn.client->start(*turn.server, AF_INET);
    turn.world.instance->runTimers();
    // Left are the transport and the software text, which a second start keeps.
    EXPECT_EQ(attributesOf(turn.delegate.sent.back()).size(), 2u);
}

TEST_F(PeerTurn, NoClientWithoutRandomBytesForItsTransactions) {
    TestHost host;
    // The plain pointer is kept so the test can turn the random source off while the adapter is
    // using it.
    SwitchableRandom* random = new SwitchableRandom;
    Adopted<CryptoAdapter> adapter(new CryptoAdapter(true, nullptr, random));
    Adopted<RtmfpInstance> instance(RtmfpInstance::create(&host, adapter.get()));
    ASSERT_NE(instance.get(), nullptr);
    RecordingDelegate delegate;
    Adopted<TurnClient> working(TurnClient::create(*instance.get(), &delegate, nullptr));
    EXPECT_NE(working.get(), nullptr);
    // Switched off after the instance and one client were made with the same arguments, so the
    // null below can come from nothing but the missing random bytes.
    random->working = false;
    EXPECT_EQ(TurnClient::create(*instance.get(), &delegate, nullptr), nullptr);
}

TEST_F(PeerTurn, SoftwareTextAndStartArgumentsAreChecked) {
    TurnWorld turn;
    std::vector<uint8_t> longText(1025, 'a');
    // 1024 bytes is the longest text accepted; one more is refused.
    EXPECT_TRUE(turn.client->setSoftware(longText.data(), 1024));
    EXPECT_FALSE(turn.client->setSoftware(longText.data(), 1025));
    // Relays are asked for as IPv4 or IPv6, so another address family is refused.
    EXPECT_FALSE(turn.client->start(*turn.server, AF_UNIX));
    turn.client->close();
    EXPECT_FALSE(turn.client->start(*turn.server, AF_INET));
    turn.world.instance->runTimers();
    // The refused starts left no timer behind that would send a request.
    EXPECT_TRUE(turn.delegate.sent.empty());
}

TEST_F(PeerTurn, TheRefreshFollowsSevenEighthsOfTheGrantedLifetimePlusASecond) {
    struct Case {
        uint32_t lifetime;
        // In milliseconds, while `lifetime` is in seconds.
        uint32_t refreshAfter;
    };
    // For 600 s: 600 * 7 / 8 + 1 = 526 s. For 7 s the division is in whole seconds: 49 / 8 = 6,
    // plus 1 is 7. A day gives the same 3151 s as an hour, so longer lifetimes count as 3600 s.
    // Zero leaves just the added second.
    for (Case c : {Case{600, 526000}, {7, 7000}, {3600, 3151000}, {86400, 3151000}, {0, 1000}}) {
        TurnWorld turn;
        turn.allocate(c.lifetime);
        EXPECT_EQ(turn.delegate.allocated, 1) << c.lifetime;
        ASSERT_NE(turn.client->relayedAddress(), nullptr);
        EXPECT_EQ(textOf(*turn.client->relayedAddress()), "192.0.2.1:32853");
        // Whole seconds up to one second before the refresh, to save timer rounds; the rest goes
        // in steps of 100 ms. For 526000 this is 525000, then 900, then the last 100 that must
        // bring the request.
        uint32_t coarse = c.refreshAfter / 1000 * 1000 - 1000;
        turn.advance(coarse, 1000);
        turn.advance(c.refreshAfter - coarse - 100);
        EXPECT_TRUE(turn.delegate.sent.empty()) << c.lifetime;
        turn.advance(100);
        ASSERT_EQ(turn.delegate.sent.size(), 1u) << c.lifetime;
        EXPECT_EQ(typeOf(turn.delegate.sent[0]), TurnClient::kRefreshRequest);
        EXPECT_TRUE(attributesOf(turn.delegate.sent[0]).empty());
        // Answered: nothing more until the next refresh is due.
        turn.fromServer(
            ServerMessage(TurnClient::kRefreshSuccess, &turn.delegate.sent[0]).lifetime(600).bytes);
        // Longer than the five-second request interval, so a refresh still counted as unanswered
        // would show up, yet far short of the next one due after 526 s.
        turn.advance(60000, 1000);
        EXPECT_EQ(turn.delegate.sent.size(), 1u) << c.lifetime;
        EXPECT_EQ(turn.delegate.failed, 0);
    }
}

TEST_F(PeerTurn, AnUnansweredAllocationFailsOnceAfterThirtyNineSeconds) {
    TurnWorld turn;
    ASSERT_TRUE(turn.client->start(*turn.server, AF_INET));
    turn.world.instance->runTimers();
    turn.advance(38900);
    EXPECT_EQ(turn.delegate.failed, 0);
    // Requests at 0, 5, ... 35 s.
    EXPECT_EQ(turn.delegate.sent.size(), 8u);
    // Now at 39 s, one second before a ninth request would have been due.
    turn.advance(100);
    EXPECT_EQ(turn.delegate.failed, 1);
    // A further minute brings neither a second failure report nor another request.
    turn.advance(60000, 1000);
    EXPECT_EQ(turn.delegate.failed, 1);
    EXPECT_EQ(turn.delegate.sent.size(), 8u);
}

// Most of the bad messages differ from a good answer in one respect. The good answer at the end is
// still accepted, which shows that none of them used up or cancelled the open transaction.
TEST_F(PeerTurn, ErrorsStrangersAndUnknownTransactionsAreIgnored) {
    TurnWorld turn;
    ASSERT_TRUE(turn.client->start(*turn.server, AF_INET));
    turn.world.instance->runTimers();
    Bytes request = turn.delegate.sent.back();
    // An error response.
    turn.fromServer(ServerMessage(TurnClient::kAllocateSuccess, &request)
                        .attribute(TurnClient::kErrorCode, {0, 0, 4, 1})
                        .xorAddress(TurnClient::kXorRelayedAddress)
                        .bytes);
    // An answer to a request never made.
    Bytes forged = request;
    // Changes the last byte of the transaction ID.
    forged[19] ^= 0x55;
    turn.fromServer(ServerMessage(TurnClient::kAllocateSuccess, &forged)
                        .xorAddress(TurnClient::kXorRelayedAddress)
                        .bytes);
    // The right answer from somewhere else.
    Adopted<PeerAddress> stranger(address4("198.51.100.8", 3478));
    // Carries no lifetime, and is accepted below all the same.
    Bytes answer = ServerMessage(TurnClient::kAllocateSuccess, &request)
                       .xorAddress(TurnClient::kXorRelayedAddress)
                       .bytes;
    // Goes to the client directly because fromServer would give the server's address. The stranger
    // differs in the last octet alone.
    turn.client->onDatagram(answer.data(), uint32_t(answer.size()), *stranger.get(), 3);
    // An attribute running past the message.
    Bytes truncated = answer;
    // Byte 23 is the low byte of the first attribute's length. It now claims 64 bytes where 8
    // follow.
    truncated[23] = 0x40;
    turn.fromServer(truncated);
    // A header length beyond the datagram.
    Bytes cut(answer.begin(), answer.end() - 4);
    // The header still announces 12 bytes of attributes, but 8 are left.
    turn.fromServer(cut);
    EXPECT_FALSE(turn.client->isAllocated());
    EXPECT_EQ(turn.delegate.allocated, 0);
    // Malformed or unexpected STUN is dropped, not passed on as if it were peer data.
    EXPECT_TRUE(turn.delegate.received.empty());
    turn.fromServer(answer);
    EXPECT_TRUE(turn.client->isAllocated());
}

// The client shares its datagrams with other traffic, so whatever fails the header test is handed
// on with its source and interface. It is not started here, which shows that passing on does not
// depend on an allocation.
TEST_F(PeerTurn, DatagramsThatAreNotStunGoToTheInstanceUnchanged) {
    TurnWorld turn;
    ServerMessage stun(TurnClient::kDataIndication, nullptr);
    struct Case {
        Bytes bytes;
        const char* why;
    };
    Bytes highFirstByte = stun.bytes;
    // STUN messages have the top two bits of the first byte clear; 0x40 sets one of them.
    highFirstByte[0] = 0x40;
    Bytes otherCookie = stun.bytes;
    otherCookie[4] = 0x22;
    Bytes oddLength = stun.bytes;
    // Attributes are padded to 4 bytes, so a STUN length is a multiple of 4 and 2 cannot be one.
    oddLength[3] = 2;
    const Case cases[] = {
        {highFirstByte, "first byte 0x40"},
        {otherCookie, "another cookie"},
        {oddLength, "length not a multiple of 4"},
        {Bytes(19, 0), "shorter than a header"},
    };
    for (const Case& c : cases) turn.fromServer(c.bytes);
    ASSERT_EQ(turn.delegate.received.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(turn.delegate.received[i].bytes, cases[i].bytes) << cases[i].why;
        EXPECT_EQ(turn.delegate.received[i].source, "198.51.100.7:3478");
        EXPECT_EQ(turn.delegate.received[i].interfaceId, 3);
    }
    // A STUN message of a client never started is dropped.
    turn.fromServer(stun.bytes);
    // Still four: a valid header keeps the message from being passed on, even with nothing to
    // handle it.
    EXPECT_EQ(turn.delegate.received.size(), 4u);
}

TEST_F(PeerTurn, DataGoesOutThroughAPermissionForThePeersAddress) {
    TurnWorld turn;
    Adopted<PeerAddress> peer(address4("192.0.2.1", 32853));
    const uint8_t data[] = {1, 2, 3};
    // Without an allocation there is no relay to send through, so the send is refused.
    EXPECT_FALSE(turn.client->sendTo(data, sizeof data, *peer.get()));
    turn.allocate();
    ASSERT_TRUE(turn.client->sendTo(data, sizeof data, *peer.get()));
    // Both messages leave within the one call; the data does not wait for the permission to be
    // granted.
    ASSERT_EQ(turn.delegate.sent.size(), 2u);
    const Bytes xorPeer = {0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43};
    // First the permission, for the address alone.
    EXPECT_EQ(typeOf(turn.delegate.sent[0]), TurnClient::kCreatePermissionRequest);
    std::vector<Attribute> permission = attributesOf(turn.delegate.sent[0]);
    ASSERT_EQ(permission.size(), 1u);
    EXPECT_EQ(permission[0].type, TurnClient::kXorPeerAddress);
    // Skips the first four bytes, which hold the family and port, because a permission covers an
    // address and not a port.
    EXPECT_EQ(Bytes(permission[0].value.begin() + 4, permission[0].value.end()),
              Bytes(xorPeer.begin() + 4, xorPeer.end()));
    // Then the data: three bytes padded by one.
    const Bytes& indication = turn.delegate.sent[1];
    EXPECT_EQ(typeOf(indication), TurnClient::kSendIndication);
    std::vector<Attribute> attributes = attributesOf(indication);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].type, TurnClient::kXorPeerAddress);
    EXPECT_EQ(attributes[0].value, xorPeer);
    EXPECT_EQ(attributes[1].type, TurnClient::kData);
    EXPECT_EQ(attributes[1].value, (Bytes{1, 2, 3}));
    // Header 20, peer address 4 + 8, data 4 + 3 and one byte of padding.
    EXPECT_EQ(indication.size(), 20u + 12 + 8);
    EXPECT_EQ(indication.back(), 0);
    // Another port of the same address uses the same permission.
    Adopted<PeerAddress> samePeer(address4("192.0.2.1", 40000));
    ASSERT_TRUE(turn.client->sendTo(data, sizeof data, *samePeer.get()));
    // One message more, the data itself, although the permission has not been answered yet.
    EXPECT_EQ(turn.delegate.sent.size(), 3u);
    EXPECT_EQ(turn.client->permissionCount(), 1u);
    // Padded to a multiple of 4 this would be 65536 bytes, more than a 16-bit length can state.
    std::vector<uint8_t> tooLong(65533);
    EXPECT_FALSE(turn.client->sendTo(tooLong.data(), uint32_t(tooLong.size()), *peer.get()));
}

TEST_F(PeerTurn, PermissionsAreAskedAgainUntilGrantedRefreshedWhileUsedAndDroppedWhenIdle) {
    TurnWorld turn;
    // With an hour's lifetime the allocation's refresh is due after 3151 s, well past this test,
    // so the last message sent is a permission request wherever sent.back() is answered.
    turn.allocate(3600);
    Adopted<PeerAddress> peer(address4("192.0.2.1", 32853));
    const uint8_t data[] = {7};
    // Counts over the whole test, as `sent` is not cleared after the allocation.
    auto permissionRequests = [&] {
        int count = 0;
        for (const Bytes& message : turn.delegate.sent)
            count += typeOf(message) == TurnClient::kCreatePermissionRequest;
        return count;
    };
    turn.client->sendTo(data, 1, *peer.get());
    Bytes request = turn.delegate.sent[0];
    // Unanswered: asked again with the request interval.
    turn.advance(5000);
    EXPECT_EQ(permissionRequests(), 2);
    // Answers the second request, made at 5 s; the 240 s until the refresh run from there.
    turn.fromServer(ServerMessage(TurnClient::kCreatePermissionSuccess, &turn.delegate.sent.back()).bytes);
    turn.advance(200000, 1000);
    EXPECT_EQ(permissionRequests(), 2);
    // Used now and then: refreshed 240 s after it was last asked for.
    turn.client->sendTo(data, 1, *peer.get());
    // Reaches 245 s, 240 after the request at 5 s. The send at 205 s kept the permission in use.
    turn.advance(40000, 1000);
    EXPECT_EQ(permissionRequests(), 3);
    // Unused for 300 s: dropped, and a later send asks for it anew.
    turn.fromServer(ServerMessage(TurnClient::kCreatePermissionSuccess, &turn.delegate.sent.back()).bytes);
    // Last used at 205 s, the permission has been idle for 300 s at 505; this runs to 545.
    turn.advance(300000, 1000);
    EXPECT_EQ(turn.client->permissionCount(), 0u);
    // Taken only now, because requests may have gone out before the permission was dropped.
    int before = permissionRequests();
    turn.client->sendTo(data, 1, *peer.get());
    EXPECT_EQ(permissionRequests(), before + 1);
}

TEST_F(PeerTurn, AtMostSixtyFourPermissionsAreKept) {
    TurnWorld turn;
    turn.allocate();
    const uint8_t data[] = {7};
    for (int i = 0; i < 70; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "10.0.%d.%d", i / 200, i % 200 + 1);
        Adopted<PeerAddress> peer(address4(text, 1000));
        // Gives each send its own time without running the timers, so no two permissions were last
        // used at the same moment.
        turn.world.host.time += 10;
        EXPECT_TRUE(turn.client->sendTo(data, 1, *peer.get()));
    }
    EXPECT_EQ(turn.client->permissionCount(), TurnClient::kMaxPermissions);
}

TEST_F(PeerTurn, DataIndicationsReachTheInstanceFromTheirPeer) {
    TurnWorld turn;
    turn.allocate();
    turn.fromServer(ServerMessage(TurnClient::kDataIndication, nullptr)
                        .xorAddress(TurnClient::kXorPeerAddress)
                        .attribute(TurnClient::kData, {9, 8, 7, 6, 5})
                        .bytes);
    ASSERT_EQ(turn.delegate.received.size(), 1u);
    // The three bytes of padding behind the data are not delivered.
    EXPECT_EQ(turn.delegate.received[0].bytes, (Bytes{9, 8, 7, 6, 5}));
    // The source is the peer named in the indication, not the server that sent the datagram.
    EXPECT_EQ(turn.delegate.received[0].source, "192.0.2.1:32853");
    // The interface is the one on which the server's datagram arrived.
    EXPECT_EQ(turn.delegate.received[0].interfaceId, 3);
    // Without data, or with a peer address of the wrong size, nothing arrives.
    turn.fromServer(
        ServerMessage(TurnClient::kDataIndication, nullptr).xorAddress(TurnClient::kXorPeerAddress).bytes);
    turn.fromServer(ServerMessage(TurnClient::kDataIndication, nullptr)
                        .attribute(TurnClient::kXorPeerAddress, {0, 1, 0xa1, 0x47})
                        .attribute(TurnClient::kData, {1})
                        .bytes);
    // An IPv4 peer address takes 8 bytes, so the 4-byte one is refused although data came with it.
    EXPECT_EQ(turn.delegate.received.size(), 1u);
}

TEST_F(PeerTurn, DeallocatingGivesTheAllocationBackWithLifetimeZero) {
    TurnWorld turn;
    turn.allocate();
    turn.client->deallocate();
    // The request goes out within the call, without waiting for a timer.
    ASSERT_EQ(turn.delegate.sent.size(), 1u);
    EXPECT_EQ(typeOf(turn.delegate.sent[0]), TurnClient::kRefreshRequest);
    std::vector<Attribute> attributes = attributesOf(turn.delegate.sent[0]);
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0].type, TurnClient::kLifetime);
    EXPECT_EQ(attributes[0].value, (Bytes{0, 0, 0, 0}));
    // The allocation counts as gone at once, before the server has answered.
    EXPECT_FALSE(turn.client->isAllocated());
    EXPECT_EQ(turn.client->relayedAddress(), nullptr);
    // Nothing more is sent, and a closed client sends nothing at all.
    turn.advance(60000, 1000);
    // Unlike other refreshes this one is not repeated when unanswered: a minute would have held a
    // dozen tries.
    EXPECT_EQ(turn.delegate.sent.size(), 1u);
    turn.client->close();
    EXPECT_EQ(turn.delegate.sent.size(), 1u);
    EXPECT_TRUE(turn.client->isClosed());
}

// The characters without the terminating zero, as attribute values carry none.
Bytes textBytes(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// MD5 of "user:realm:password".
Bytes longTermKey(const char* user, const char* realm, const char* password) {
    // Built here apart from the client's own code, so the signature checks compare two separate
    // derivations of the key.
    const std::string text = std::string(user) + ":" + realm + ":" + password;
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr);
    digest.resize(length);
    return digest;
}

// The request's MESSAGE-INTEGRITY, its last attribute, checks under `key`.
bool integrityChecks(const Bytes& request, const Bytes& key) {
    // 44 bytes are a header of 20 and the integrity attribute of 24. The digest is the last 20
    // bytes and covers all before the attribute; the header length already counts the attribute,
    // so it needs no change before hashing.
    if (request.size() < 44) return false;
    Bytes covered(request.begin(), request.end() - 24);
    return ServerMessage::hmacSha1(key, covered) == Bytes(request.end() - 20, request.end()) &&
           uint16_t(request[request.size() - 24] << 8 | request[request.size() - 23]) ==
               TurnClient::kMessageIntegrity;
}

// Gives the first attribute of that type. "(none)" tells a missing attribute from one with an
// empty value.
std::string valueOf(const Bytes& message, uint16_t type) {
    for (const Attribute& attribute : attributesOf(message))
        if (attribute.type == type) return std::string(attribute.value.begin(), attribute.value.end());
    return "(none)";
}

// With credentials, a 401 names the realm and nonce and the Allocate goes again at once,
// signed with the long-term key; from then on only answers under that key count. A 401
// to the signed request means the credentials were refused (nothing goes again at once);
// a 438 later hands a fresh nonce, and the request goes again with it.
TEST_F(PeerTurn, AChallengeIsAnsweredWithLongTermCredentialsAndOnlySignedAnswersCount) {
    TurnWorld turn;
    const Bytes user = textBytes("ann"), password = textBytes("open sesame");
    ASSERT_TRUE(turn.client->setCredentials(user.data(), uint32_t(user.size()), password.data(),
                                            uint32_t(password.size())));
    ASSERT_TRUE(turn.client->start(*turn.server, AF_INET));
    turn.world.instance->runTimers();
    ASSERT_EQ(turn.delegate.sent.size(), 1u);
    // The key needs the server's realm, which is not known before the first challenge.
    EXPECT_EQ(valueOf(turn.delegate.sent[0], TurnClient::kUsername), "(none)") << "no credentials unasked";
    // The error code is a class and a number: {4, 1} is 401 and {4, 38} is 438.
    const auto challenge = [&](uint16_t type, const Bytes& request, uint8_t number, const char* realm,
                               const char* nonce) {
        turn.fromServer(ServerMessage(type, &request)
                            .attribute(TurnClient::kErrorCode, {0, 0, 4, number})
                            .attribute(TurnClient::kRealm, textBytes(realm))
                            .attribute(TurnClient::kNonce, textBytes(nonce))
                            .bytes);
    };
    challenge(TurnClient::kAllocateError, turn.delegate.sent[0], 1, "relay.test", "n-1");
    ASSERT_EQ(turn.delegate.sent.size(), 2u);
    const Bytes signed1 = turn.delegate.sent[1];
    EXPECT_EQ(typeOf(signed1), TurnClient::kAllocateRequest);
    EXPECT_EQ(valueOf(signed1, TurnClient::kUsername), "ann");
    EXPECT_EQ(valueOf(signed1, TurnClient::kRealm), "relay.test");
    EXPECT_EQ(valueOf(signed1, TurnClient::kNonce), "n-1");
    const Bytes key = longTermKey("ann", "relay.test", "open sesame");
    EXPECT_TRUE(integrityChecks(signed1, key));
    EXPECT_TRUE(turn.client->isAuthenticating());

    // Refused under this key: nothing goes at once, the request timer sends it again.
    challenge(TurnClient::kAllocateError, signed1, 1, "relay.test", "n-2");
    // The new nonce is kept all the same; the refresh further down carries "n-2".
    EXPECT_EQ(turn.delegate.sent.size(), 2u);

    // Success answers without integrity, or under another key, are not the server's.
    const auto success = [&](const Bytes& request) {
        // The lambda returns a copy, as its deduced type drops the reference, so the message
        // outlives the temporary and integrity can still be added.
        return ServerMessage(TurnClient::kAllocateSuccess, &request)
            .xorAddress(TurnClient::kXorRelayedAddress)
            .lifetime(600);
    };
    turn.fromServer(success(signed1).bytes);
    turn.fromServer(success(signed1).integrity(longTermKey("ann", "relay.test", "guess")).bytes);
    EXPECT_FALSE(turn.client->isAllocated());
    // The 401 did not end the transaction: an answer to the same request is accepted once its
    // signature fits.
    turn.fromServer(success(signed1).integrity(key).bytes);
    ASSERT_TRUE(turn.client->isAllocated());

    // The refresh carries the latest nonce; a stale one is replaced and sent again at once.
    turn.delegate.sent.clear();
    turn.advance(526000, 1000);
    ASSERT_EQ(turn.delegate.sent.size(), 1u);
    const Bytes refresh = turn.delegate.sent[0];
    EXPECT_EQ(typeOf(refresh), TurnClient::kRefreshRequest);
    EXPECT_EQ(valueOf(refresh, TurnClient::kNonce), "n-2");
    EXPECT_TRUE(integrityChecks(refresh, key));
    challenge(TurnClient::kRefreshError, refresh, 38, "relay.test", "n-3");
    // No timers ran in between, so the second refresh was sent from within the handling of the
    // 438.
    ASSERT_EQ(turn.delegate.sent.size(), 2u);
    EXPECT_EQ(typeOf(turn.delegate.sent[1]), TurnClient::kRefreshRequest);
    EXPECT_EQ(valueOf(turn.delegate.sent[1], TurnClient::kNonce), "n-3");
    EXPECT_TRUE(integrityChecks(turn.delegate.sent[1], key));
    // A server that keeps saying so is answered at most once a second.
    challenge(TurnClient::kRefreshError, turn.delegate.sent[1], 38, "relay.test", "n-4");
    // No virtual time has passed since the last resend, so "n-4" brings no request at once.
    EXPECT_EQ(turn.delegate.sent.size(), 2u);
}

}  // namespace
}  // namespace net::p2p
