// The handshake chunk by chunk: the initiator's hellos and keying on their schedules with
// hand-worked bytes, cookie changes, redirects, the timeout, and the responder's keying
// with the chunks it refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {
namespace {

using PeerHandshake = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Every random byte is 0x5a, so tags and nonces are known.
class ConstantRandom final : public RandomFill {
public:
    // Overwrites exactly `length` bytes and reports success, even for a length of zero. The tag an
    // initiator draws from it is sixteen bytes of 0x5a, so tests can write that tag into replies
    // without first reading it out of a hello.
    bool fill(void* buffer, size_t length) override {
        std::memset(buffer, 0x5a, length);
        return true;
    }
    bool isValid() const override { return true; }
};

// The local holder gives up its reference when the function ends, so `retain` makes a second one
// for the returned holder. Without it the address would be gone before the caller could use it.
Adopted<PeerAddress> loopbackAddress(uint16_t port) {
    Adopted<PeerAddress> address(new PeerAddress);
    sockaddr_in socketAddress = loopback4(port);
    address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&socketAddress));
    return Adopted<PeerAddress>(retain(address.get()));
}

// Puts the length in front as a variable-length number: a 16-byte tag becomes 17 bytes, the byte
// 16 and then the tag. Empty input gives the single byte 0.
Bytes countedBytes(const Bytes& bytes) {
    uint8_t length[kMaxVluLength];
    Bytes out(length, length + writeVLU(bytes.size(), length));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Takes the left side by value, so a chain of additions grows temporaries and leaves the named
// operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An initiator with fixed random bytes, towards a responder whose certificate it knows,
// at 127.0.0.1:7001.
struct HelloInitiator {
    // Members are initialized in the order they are declared, and this list depends on it: `host`
    // and `adapter` must exist before `create` is given them. `target` gets no instance; it only
    // supplies the responder's identity.
    HelloInitiator()
        : adapter(new CryptoAdapter(true, nullptr, new ConstantRandom)),
          instance(RtmfpInstance::create(&host, adapter)),
          target(new CryptoAdapter(true)),
          responder(loopbackAddress(7001)) {
        face = instance->addInterface(0);
        session = RtmfpSession::create(*instance);
        // A use is counted apart from the reference that the destructor releases. Giving up this
        // one use during the handshake aborts the session, while the object itself stays readable.
        session->addUse();
    }
    ~HelloInitiator() {
        // The releases run in the reverse order of creation, session, instance, adapter. `host` is
        // still alive here, because members are destroyed only after this body has run.
        release(session);
        release(instance);
        release(adapter);
        release(target);
    }
    // The discriminator comes from the target's certificate, so only a hello with that certificate
    // will be accepted later. A failed ASSERT leaves this helper alone; the calling test carries
    // on after it.
    void connect() {
        DataBuffer discriminator;
        target->peerIdDiscriminator(*target->certificate(), discriminator);
        ASSERT_TRUE(session->startConnect(discriminator.bytes(), discriminator.length()));
        ASSERT_TRUE(session->addDestination(*responder.get(), 0));
        tick(0);
    }
    // Runs timers and events, then sends what is queued.
    void tick(uint32_t ms) {
        // The clock has to move before the timers run, since the instance learns the time from the
        // host. Events follow, because a timer may post one, and sending comes last to catch what
        // both have queued.
        host.time += ms;
        instance->runTimers();
        host.dispatchAll(*instance);
        // One call sends at most one datagram and tells whether senders still wait, so the empty
        // loop drains the queue.
        while (instance->onWritable(face)) {
        }
    }
    void receive(const Bytes& datagram, uint16_t fromPort = 7001) {
        sockaddr_in from = loopback4(fromPort);
        instance->receivePacket(datagram.data(), uint32_t(datagram.size()),
                                reinterpret_cast<sockaddr*>(&from), sizeof from, face);
        // Handles the events and answers that the packet caused without moving the clock, so a
        // retransmission schedule started by the packet counts from this very moment.
        tick(0);
    }
    Bytes certificateOf(CryptoAdapter& of) const {
        DataBuffer raw;
        of.ownCertificate(raw);
        return bytesOf(raw);
    }
    // The packet is addressed to session ID 0, so the echoed tag is what ties it to a connecting
    // session. The certificate comes last and carries no length, as it runs to the end of the
    // chunk.
    Bytes responderHello(CryptoAdapter& from, const Bytes& cookie, const Bytes& tag = Bytes(16, 0x5a)) {
        return startupPacket(*adapter, kChunkResponderHello,
                             countedBytes(tag) + countedBytes(cookie) + certificateOf(from));
    }
    // The chunk types of the datagrams sent since `from`.
    std::vector<uint8_t> sentTypes(size_t from) {
        std::vector<uint8_t> types;
        for (size_t i = from; i < host.sent.size(); ++i) {
            uint8_t flags, type;
            Bytes body;
            // A datagram that does not open under the default key is listed as 0, not skipped, so
            // the list keeps one entry for each datagram.
            types.push_back(sentChunk(*adapter, host.sent[i], flags, type, body) ? type : 0);
        }
        return types;
    }
    // Puts the type byte in front of the body, so parsers must be given the data from index 1. At
    // least one datagram must have been sent, because `back()` needs an element.
    Bytes lastBody(uint8_t& flags) {
        uint8_t type;
        Bytes body;
        EXPECT_TRUE(sentChunk(*adapter, host.sent.back(), flags, type, body));
        return Bytes{type} + body;
    }

    // Declared first so that it is built before the instance receives its address and destroyed
    // after the instance has been released.
    TestHost host;
    CryptoAdapter* adapter;
    RtmfpInstance* instance;
    CryptoAdapter* target;
    Adopted<PeerAddress> responder;
    int32_t face;
    RtmfpSession* session;
};

TEST_F(PeerHandshake, HellosFollowTheirScheduleWithHandWorkedBytes) {
    HelloInitiator initiator;
    initiator.connect();
    ASSERT_EQ(initiator.host.sent.size(), 1u);
    uint8_t flags;
    Bytes chunk = initiator.lastBody(flags);
    EXPECT_EQ(flags, kModeStartup | kHasTimestamp);
    // The responder has not chosen a session ID yet, so the hello is addressed to 0.
    EXPECT_EQ(sessionIdOf(initiator.host.sent[0].data(), uint32_t(initiator.host.sent[0].size())), 0u);
    const uint8_t* peerId = initiator.target->discriminator()->peerId();
    // Type, then a 34-byte discriminator (an option of 33 bytes: type 15 and the peer ID)
    // and the 16-byte tag.
    Bytes expected =
        Bytes{kChunkInitiatorHello, 34, 33, kOptionPeerId} + Bytes(peerId, peerId + 32) + Bytes(16, 0x5a);
    // The whole chunk is 52 bytes: 4 for the type, the two lengths and the option type, 32 for the
    // peer ID and 16 for the tag.
    EXPECT_EQ(chunk, expected);
    EXPECT_EQ(initiator.session->state(), RtmfpSession::kHelloSent);

    std::vector<uint32_t> sentAt;
    // Time is counted from the first hello, which `connect` sent without moving the clock. The 100
    // ms steps divide all the expected times evenly, so each is recorded exactly.
    for (uint32_t t = 100; t <= 16000; t += 100) {
        size_t before = initiator.host.sent.size();
        initiator.tick(100);
        if (initiator.host.sent.size() != before) sentAt.push_back(t);
    }
    // The gaps grow by 1500 ms each time: 1500, 3000, 4500, 6000. Their running sums are the four
    // times listed.
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{1500, 4500, 9000, 15000}));
}

TEST_F(PeerHandshake, AResponderHelloIsAnsweredWithASignedKeyingOnItsSchedule) {
    HelloInitiator initiator;
    initiator.connect();
    size_t before = initiator.host.sent.size();
    // The clock has not moved since the hello went out, so the one datagram counted below is the
    // answer to this packet and not a scheduled repeat.
    initiator.receive(initiator.responderHello(*initiator.target, Bytes(64, 0xc0)));
    ASSERT_EQ(initiator.session->state(), RtmfpSession::kInitiatorKeying);
    ASSERT_EQ(initiator.host.sent.size(), before + 1);
    uint8_t flags;
    Bytes chunk = initiator.lastBody(flags);
    EXPECT_EQ(flags, kModeStartup | kHasTimestamp);
    InitiatorKeying keying;
    ASSERT_TRUE(parseInitiatorKeying(chunk.data() + 1, uint32_t(chunk.size() - 1), keying));
    // The key component cannot be predicted, so it is copied out of the chunk under test. The
    // comparison below therefore checks its place and its length prefix, not its content.
    Bytes component(keying.component.bytes, keying.component.bytes + keying.component.length);
    uint32_t id = initiator.session->sessionId();
    // Own session ID least significant byte first, the cookie, the own certificate, the
    // key component, each counted, then the signature.
    Bytes expected =
        Bytes{kChunkInitiatorKeying, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)} +
        countedBytes(Bytes(64, 0xc0)) + countedBytes(initiator.certificateOf(*initiator.adapter)) +
        countedBytes(component) + Bytes{'X'};
    // The signature is the single byte 'X' at the end, without a length. The comparison covers the
    // full chunk, so an extra or missing byte anywhere fails it.
    EXPECT_EQ(chunk, expected);
    EXPECT_TRUE(PeerAddress::equal(&initiator.session->peerAddress(), initiator.responder.get()));

    // Hellos stop; the keying goes again at 1.5, 4.5 and 9 s.
    std::vector<uint32_t> sentAt;
    // The keying has a schedule of its own, counted from its first sending and not from the hello.
    // Ten seconds take in three repeats.
    for (uint32_t t = 100; t <= 10000; t += 100) {
        size_t count = initiator.host.sent.size();
        initiator.tick(100);
        if (initiator.host.sent.size() != count) sentAt.push_back(t);
    }
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{1500, 4500, 9000}));
    std::vector<uint8_t> types = initiator.sentTypes(before);
    // Four entries are the first keying and its three repeats. The list starts at `before`, so a
    // hello sent in between would show up as a different type.
    EXPECT_EQ(types, std::vector<uint8_t>(4, kChunkInitiatorKeying));
}

TEST_F(PeerHandshake, ACookieChangeIsTakenOnceAndOnlyForTheCookieInUse) {
    HelloInitiator initiator;
    initiator.connect();
    initiator.receive(initiator.responderHello(*initiator.target, Bytes(64, 0xc0)));
    // A cookie change is addressed to the initiator's own session ID, unlike the responder hello,
    // which goes to ID 0.
    uint32_t id = initiator.session->sessionId();
    struct Case {
        const char* what;
        Bytes oldCookie;
        uint16_t fromPort;
        bool taken;
    };
    // The order of the cases matters, as they share one session. The third replaces the cookie
    // with 0xd0 bytes, so the fourth names the cookie then in use and is still refused, because
    // one change has already been taken.
    const Case cases[] = {
        {"another cookie", Bytes(64, 0xc1), 7001, false},
        {"from another address", Bytes(64, 0xc0), 7002, false},
        {"the cookie in use", Bytes(64, 0xc0), 7001, true},
        {"a second change", Bytes(64, 0xd0), 7001, false},
    };
    for (const Case& c : cases) {
        size_t before = initiator.host.sent.size();
        // The accepted change must bring 0xd0, the old cookie that the last case names. Refused
        // cases offer 0xe0, which should never be seen in a keying.
        Bytes fresh(64, c.taken ? 0xd0 : 0xe0);
        initiator.receive(
            startupPacket(*initiator.adapter, kChunkCookieChange, countedBytes(c.oldCookie) + fresh, id),
            c.fromPort);
        if (!c.taken) {
            // `receive` leaves the clock alone, so no scheduled repeat can fall due here; any new
            // datagram would mean that the change was taken.
            EXPECT_EQ(initiator.host.sent.size(), before) << c.what;
            continue;
        }
        // An accepted change sends a new keying at once instead of waiting for the next repeat,
        // and that keying carries the fresh cookie.
        ASSERT_EQ(initiator.host.sent.size(), before + 1) << c.what;
        uint8_t flags;
        Bytes chunk = initiator.lastBody(flags);
        InitiatorKeying keying;
        ASSERT_TRUE(parseInitiatorKeying(chunk.data() + 1, uint32_t(chunk.size() - 1), keying));
        EXPECT_EQ(Bytes(keying.cookie.bytes, keying.cookie.bytes + keying.cookie.length), fresh) << c.what;
    }
}

TEST_F(PeerHandshake, AResponderHelloIsRefusedUnlessItComesFromThePeerAskedFor) {
    CryptoAdapter other(true);
    struct Case {
        const char* what;
        bool otherCertificate;
        Bytes tag;
        bool keyed;
    };
    // Each refused case differs from the accepted one in a single respect. The wrong certificate
    // comes with the right tag, and the wrong tag with the right certificate, so both checks are
    // tested alone.
    const Case cases[] = {
        {"the peer asked for", false, Bytes(16, 0x5a), true},
        {"another peer's certificate", true, Bytes(16, 0x5a), false},
        {"an unknown tag", false, Bytes(16, 0x5b), false},
    };
    for (const Case& c : cases) {
        // A fresh initiator for each case, because an accepted hello moves the session on and
        // would change the outcome of the next.
        HelloInitiator initiator;
        initiator.connect();
        size_t before = initiator.host.sent.size();
        initiator.receive(
            initiator.responderHello(c.otherCertificate ? other : *initiator.target, Bytes(64, 0xc0), c.tag));
        // A refused hello leaves the session in its hello state; it does not abort the attempt.
        EXPECT_EQ(initiator.session->state(),
                  c.keyed ? RtmfpSession::kInitiatorKeying : RtmfpSession::kHelloSent)
            << c.what;
        EXPECT_EQ(initiator.host.sent.size(), before + (c.keyed ? 1 : 0)) << c.what;
    }
}

TEST_F(PeerHandshake, RedirectsAddDestinationsUpToTwentyFour) {
    struct Case {
        const char* what;
        uint32_t had;
        uint32_t listed;
        uint32_t after;
    };
    // In the second case 20 + 30 would be 50, but the set stops at 24, so just four of the listed
    // addresses fit. In the first the empty list makes the sender itself the new destination, 1 +
    // 1 = 2.
    const Case cases[] = {
        {"no addresses: the sender", 1, 0, 2},
        {"30 addresses to 20", 20, 30, 24},
        {"a full set", 24, 3, 24},
    };
    for (const Case& c : cases) {
        HelloInitiator initiator;
        initiator.connect();
        // Starts at 1 because `connect` has already added one destination. For 20 it adds the
        // ports 8001 to 8019.
        for (uint32_t i = 1; i < c.had; ++i)
            initiator.session->addDestination(*loopbackAddress(uint16_t(8000 + i)).get(), 0);
        ASSERT_EQ(initiator.session->destinationCount(), c.had) << c.what;
        Bytes body = countedBytes(Bytes(16, 0x5a));
        for (uint32_t i = 0; i < c.listed; ++i) {
            uint8_t wire[19];
            // `writeWire` returns how many bytes it wrote, and just those are appended. The ports
            // from 9000 up differ from the ones already present, so none of the listed addresses
            // is a duplicate.
            body = body + Bytes(wire, wire + loopbackAddress(uint16_t(9000 + i))->writeWire(wire));
        }
        // Port 7100 is not among the destinations, so the sender counts as a new address in the
        // case with an empty list.
        initiator.receive(startupPacket(*initiator.adapter, kChunkRedirect, body), 7100);
        EXPECT_EQ(initiator.session->destinationCount(), c.after) << c.what;
    }
}

TEST_F(PeerHandshake, AnUnansweredHandshakeIsGivenUpAfterNinetyFiveSeconds) {
    HelloInitiator initiator;
    initiator.connect();
    // With a limit of 95 s the loop makes 94 ticks of one second and stops a second short, so the
    // next tick is the one that reaches the limit.
    for (uint32_t t = 0; t < RtmfpSession::kHandshakeTimeout - 1000; t += 1000) initiator.tick(1000);
    EXPECT_EQ(initiator.session->state(), RtmfpSession::kHelloSent);
    initiator.tick(1000);
    EXPECT_EQ(initiator.session->state(), RtmfpSession::kAborted);
    EXPECT_TRUE(initiator.session->isTornDown());
    // The instance has dropped the session, yet its state can still be read through the reference
    // this fixture holds.
    EXPECT_EQ(initiator.instance->sessionCount(), 0u);
    size_t sent = initiator.host.sent.size();
    initiator.tick(60000);
    EXPECT_EQ(initiator.host.sent.size(), sent);
}

TEST_F(PeerHandshake, ASessionNobodyHoldsIsAbandonedWhileItWaitsForTheAnswer) {
    HelloInitiator initiator;
    initiator.connect();
    // The session aborts inside this call; no tick is needed.
    initiator.session->releaseUse();
    EXPECT_EQ(initiator.session->state(), RtmfpSession::kAborted);
    EXPECT_EQ(initiator.instance->sessionCount(), 0u);
}

TEST_F(PeerHandshake, AConnectFailsWhenNoRandomTagCanBeHad) {
    SwitchableRandom* random = new SwitchableRandom;
    // The extra reference belongs to the test, which keeps using the pointer and releases it after
    // the adapter.
    retain(random);
    TestHost host;
    CryptoAdapter* adapter = new CryptoAdapter(true, nullptr, random);
    RtmfpInstance* instance = RtmfpInstance::create(&host, adapter);
    ASSERT_NE(instance, nullptr);
    // Switched off only now, because creating the instance needs random bytes for its secret.
    // Creating a session still works without them; starting the connect does not.
    random->working = false;
    RtmfpSession* session = RtmfpSession::create(*instance);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->startConnect(nullptr, 0));
    // The failed start leaves the session new but still registered with the instance, so it must
    // be closed before the count drops to 0.
    EXPECT_EQ(session->state(), RtmfpSession::kNew);
    session->close(RtmfpSession::kCloseAbort);
    EXPECT_EQ(instance->sessionCount(), 0u);
    release(session);
    release(instance);
    release(adapter);
    release(random);
}

// A responder fed initiator keyings by hand.
struct KeyingResponder {
    // The key component is made against the responder's certificate, so it has to be built anew
    // for each responder. The context is released at once, since the test needs the component's
    // bytes and never completes the initiator's side.
    KeyingResponder() : initiatorAddress(loopbackAddress(5555)), initiator(new CryptoAdapter(true)) {
        face = world.instance->addInterface(0);
        SessionCrypto* context = nullptr;
        DataBuffer made;
        EXPECT_TRUE(initiator->createInitiatorComponent(*world.adapter->certificate(), context, made));
        initiator->releaseContext(context);
        component = bytesOf(made);
    }
    ~KeyingResponder() { release(initiator); }
    // Computes the cookie from the instance's own secret and tag, the current time window and the
    // initiator's address. It is good for this responder and port 5555 only. With the seconds
    // counter at 0 the window number is 0.
    Bytes cookie() {
        uint8_t cookie[kCookieLength];
        makeCookie(world.instance->seconds() / kCookieWindowSeconds, *initiatorAddress.get(),
                   world.instance->secret(), world.instance->tag(), cookie);
        return Bytes(cookie, cookie + kCookieLength);
    }
    // Builds the body without its chunk type, which `startupPacket` adds. The session ID goes
    // least significant byte first: 77 becomes 4d 00 00 00.
    Bytes keying(uint32_t sessionId, const Bytes& cookie, CryptoAdapter& of, const Bytes& component) {
        DataBuffer certificate;
        of.ownCertificate(certificate);
        return Bytes{uint8_t(sessionId), uint8_t(sessionId >> 8), uint8_t(sessionId >> 16),
                     uint8_t(sessionId >> 24)} +
               countedBytes(cookie) + countedBytes(bytesOf(certificate)) + countedBytes(component) +
               Bytes{'X'};
    }
    void receive(const Bytes& body) {
        Bytes datagram = startupPacket(*world.adapter, kChunkInitiatorKeying, body);
        // The port must equal the one in `initiatorAddress`, because the cookie is bound to the
        // sender's address.
        sockaddr_in from = loopback4(5555);
        world.instance->receivePacket(datagram.data(), uint32_t(datagram.size()),
                                      reinterpret_cast<sockaddr*>(&from), sizeof from, face);
        world.host.dispatchAll(*world.instance);
        while (world.instance->onWritable(face)) {
        }
    }
    World world;
    int32_t face;
    Adopted<PeerAddress> initiatorAddress;
    CryptoAdapter* initiator;
    Bytes component;
};

TEST_F(PeerHandshake, TheResponderKeysOnlyAValidKeying) {
    struct Case {
        const char* what;
        uint32_t sessionId;
        bool foreignCookie;
        bool ownCertificate;
        bool badComponent;
        bool opens;
    };
    // Each refused case spoils one thing in an otherwise valid keying, so a refusal points to that
    // check alone.
    const Case cases[] = {
        {"a valid keying", 0x01020304, false, false, false, true},
        {"a cookie not of ours", 0x01020304, true, false, false, false},
        {"this responder's own certificate", 0x01020304, false, true, false, false},
        {"session ID 0", 0, false, false, false, false},
        {"a malformed key component", 0x01020304, false, false, true, false},
    };
    for (const Case& c : cases) {
        KeyingResponder responder;
        Bytes cookie = responder.cookie();
        if (c.foreignCookie) cookie[40] ^= 1;  // in the tag: another responder's cookie
        Bytes component = c.badComponent ? Bytes{1, 2, 3} : responder.component;
        responder.receive(responder.keying(c.sessionId, cookie,
                                           c.ownCertificate ? *responder.world.adapter : *responder.initiator,
                                           component));
        RtmfpInstance& instance = *responder.world.instance;
        ASSERT_EQ(instance.sessionCount(), c.opens ? 1u : 0u) << c.what;
        if (!c.opens) {
            // A refused keying is dropped in silence: no session and no reply.
            EXPECT_TRUE(responder.world.host.sent.empty()) << c.what;
            continue;
        }
        // Searching from 0 finds the only session there is. The cast holds because this test adds
        // no other kind of endpoint as a session.
        RtmfpSession* session = static_cast<RtmfpSession*>(instance.session(instance.nextSession(0)));
        EXPECT_EQ(session->state(), RtmfpSession::kOpen);
        EXPECT_EQ(session->peerSessionId(), c.sessionId);
        ASSERT_EQ(responder.world.host.sent.size(), 1u);
        const Bytes& answer = responder.world.host.sent[0];
        // The answer is addressed to the ID the initiator chose, while the keying inside it
        // carries the responder's own ID, checked last.
        EXPECT_EQ(sessionIdOf(answer.data(), uint32_t(answer.size())), c.sessionId);
        uint8_t flags, type;
        Bytes body;
        ASSERT_TRUE(sentChunk(*responder.world.adapter, answer, flags, type, body));
        EXPECT_EQ(type, kChunkResponderKeying);
        // The flags hold more than the mode, so they are masked before the comparison.
        EXPECT_EQ(flags & kModeMask, kModeStartup);
        ResponderKeying keying;
        ASSERT_TRUE(parseResponderKeying(body.data(), uint32_t(body.size()), keying));
        EXPECT_EQ(keying.sessionId, session->sessionId());
    }
}

TEST_F(PeerHandshake, ARepeatedKeyingGetsTheStoredAnswerAgain) {
    KeyingResponder responder;
    Bytes keying = responder.keying(77, responder.cookie(), *responder.initiator, responder.component);
    responder.receive(keying);
    ASSERT_EQ(responder.world.host.sent.size(), 1u);
    // The same bytes from the same address must find the existing session and not open a second
    // one.
    responder.receive(keying);
    EXPECT_EQ(responder.world.instance->sessionCount(), 1u);
    ASSERT_EQ(responder.world.host.sent.size(), 2u);
    uint8_t flags[2], type[2];
    Bytes body[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            sentChunk(*responder.world.adapter, responder.world.host.sent[i], flags[i], type[i], body[i]));
    // Compares the opened chunk bodies and not the raw datagrams, so differences in the packet
    // header play no part.
    EXPECT_EQ(body[0], body[1]);
}

}  // namespace
}  // namespace net::p2p
