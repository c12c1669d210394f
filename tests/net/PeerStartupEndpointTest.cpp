// The endpoint of session ID 0: its control-chunk queue, responder hellos with cookies,
// and the cookie windows of initiator keyings on virtual time.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/StartupEndpoint.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"
#include "tests/net/PeerInstanceFixture.h"

namespace net::p2p {
namespace {

using PeerStartupEndpoint = PeerHeap;
using Bytes = std::vector<uint8_t>;

// One instance with one interface, and a remote initiator that keeps the same address and port
// throughout. The address matters because cookies are computed over it: a datagram from another
// port would not match a cookie made for this initiator.
struct Responder {
    Responder() {
        // The 3 is the host's number for the interface and shows up in sentOn. The returned face
        // is the instance's own handle, which receivePacket and onWritable take.
        face = world.instance->addInterface(3);
        sockaddr_in address = loopback4(5555);
        initiator->setFromSocketAddress(reinterpret_cast<sockaddr*>(&address));
    }
    void receive(const Bytes& datagram) {
        sockaddr_in address = loopback4(5555);
        world.instance->receivePacket(datagram.data(), uint32_t(datagram.size()),
                                      reinterpret_cast<sockaddr*>(&address), sizeof address, face);
    }
    // Sends what is queued; gives the datagrams.
    std::vector<Bytes> flush() {
        // The host's record is cleared first, so the result holds just what this flush sent.
        // onWritable returns true while more is queued for the interface, hence the empty loop
        // body.
        world.host.sent.clear();
        while (world.instance->onWritable(face)) {
        }
        return world.host.sent;
    }
    // Time moves in steps of one second with the timers run at each step, so timers see a steadily
    // running clock and not one long jump. The clock has to move before the timers run.
    void advanceSeconds(uint32_t seconds) {
        for (uint32_t i = 0; i < seconds; ++i) {
            world.host.time += 1000;
            world.instance->runTimers();
        }
    }
    World world;
    int32_t face;
    Adopted<PeerAddress> initiator{new PeerAddress};
};

// The discriminator is computed from the responder's certificate, so the certificate passed in
// decides which peer the hello is meant for. The tag is the part that the responder echoes in its
// answer.
Bytes helloBody(CryptoAdapter& initiator, const Certificate& responder, const Bytes& tag) {
    DataBuffer discriminator, body;
    EXPECT_TRUE(initiator.peerIdDiscriminator(responder, discriminator));
    EXPECT_TRUE(buildInitiatorHello({discriminator.bytes(), discriminator.length()},
                                    {tag.data(), uint32_t(tag.size())}, body));
    return bytesOf(body);
}

TEST_F(PeerStartupEndpoint, AHelloForThisPeerIsAnsweredWithCookieAndCertificate) {
    Responder responder;
    CryptoAdapter initiator(true);
    const Bytes tag(16, 0x5a);
    responder.receive(startupPacket(initiator, kChunkInitiatorHello,
                                    helloBody(initiator, *responder.world.adapter->certificate(), tag)));
    std::vector<Bytes> sent = responder.flush();
    ASSERT_EQ(sent.size(), 1u);
    // The last send must have gone out on host interface 3, the one on which the hello came in.
    EXPECT_EQ(responder.world.host.sentOn.back(), 3u);
    uint8_t flags, type;
    Bytes body;
    ASSERT_TRUE(sentChunk(initiator, sent[0], flags, type, body));
    EXPECT_EQ(flags & kModeMask, kModeStartup);
    // The answer still carries session ID 0, as a hello body holds just a discriminator and a tag
    // and names no session.
    EXPECT_EQ(sessionIdOf(sent[0].data(), uint32_t(sent[0].size())), 0u);
    ASSERT_EQ(type, kChunkResponderHello);

    // 16, the tag, 64, the cookie (hash of window 0, address and port, secret; then the
    // cookie tag), the certificate.
    const RtmfpInstance& instance = *responder.world.instance;
    uint8_t cookie[kCookieLength];
    // The cookie is recomputed from the same inputs the instance uses. Window 0 is right because
    // the clock has not been advanced since the instance was made.
    ASSERT_TRUE(makeCookie(0, *responder.initiator.get(), instance.secret(), instance.tag(), cookie));
    // The second half of the 64 bytes, from offset 32, is the instance's tag in the clear; the
    // first 32 bytes are the hash.
    EXPECT_EQ(std::memcmp(cookie + 32, instance.tag(), 32), 0);
    DataBuffer certificate;
    responder.world.adapter->ownCertificate(certificate);
    // The 16 and the 64 pushed here are length bytes for the tag and the cookie. The certificate
    // has no length and runs to the end of the body.
    Bytes expected{16};
    expected.insert(expected.end(), tag.begin(), tag.end());
    expected.push_back(64);
    expected.insert(expected.end(), cookie, cookie + kCookieLength);
    Bytes own = bytesOf(certificate);
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(body, expected);
}

TEST_F(PeerStartupEndpoint, HellosItDoesNotAnswer) {
    CryptoAdapter initiator(true), stranger(true);
    struct Case {
        const char* what;
        bool toStranger;
        size_t tagLength;
        bool closing;
        bool keepResponderMode;
    };
    // Each row spoils one condition of the hello that is answered above: 15 bytes of tag is one
    // too few, and the last row keeps a valid body but changes the packet mode.
    const Case cases[] = {
        {"another peer's discriminator", true, 16, false, true},
        {"a short tag", false, 15, false, true},
        {"while closing", false, 16, true, true},
        {"a packet not in startup mode", false, 16, false, false},
    };
    for (const Case& c : cases) {
        // A new responder for each case keeps the close of one row from silencing the rows after
        // it.
        Responder responder;
        const Certificate& target =
            c.toStranger ? *stranger.certificate() : *responder.world.adapter->certificate();
        Bytes body = helloBody(initiator, target, Bytes(c.tagLength, 1));
        if (c.closing) responder.world.instance->close(0);
        Bytes datagram;
        if (c.keepResponderMode) {
            datagram = startupPacket(initiator, kChunkInitiatorHello, body);
        } else {
            // The packet is built by hand to leave out startup mode, with the same chunk type and
            // body. The buffer is first grown to the largest datagram and then cut to the length
            // that finishPacket returns.
            PacketBuilder builder;
            builder.beginPacket(kControlChunkArea, false);
            builder.beginChunk(kChunkInitiatorHello);
            builder.appendToChunk(body.data(), uint32_t(body.size()));
            datagram.resize(kMaxDatagram);
            datagram.resize(builder.finishPacket(initiator, nullptr, 0, datagram.data()));
        }
        responder.receive(datagram);
        // The queue is checked before the flush, so that a reply that was queued but failed to go
        // out would still be noticed.
        EXPECT_EQ(responder.world.instance->startupEndpoint().queuedCount(), 0u) << c.what;
        EXPECT_TRUE(responder.flush().empty()) << c.what;
    }
}

TEST_F(PeerStartupEndpoint, KeyingCookiesHoldForTheirWindowAndTheNext) {
    CryptoAdapter initiator(true);
    DataBuffer certificate;
    initiator.ownCertificate(certificate);
    struct Case {
        const char* what;
        uint32_t issuedAt, keyedAt;  // seconds
        bool foreign;
        bool changed;
    };
    // A window's number is the time divided by kCookieWindowSeconds, rounded down. The rows fit
    // windows of 75 seconds: 10 and 70 fall in window 0, 149 in window 1 and 150 in window 2. A
    // cookie from window 0 therefore still holds at 149 and is out of date one second later.
    const Case cases[] = {
        {"same window", 10, 70, false, false},
        {"the next window", 10, 149, false, false},
        {"two windows on", 10, 150, false, true},
        {"a cookie of another responder", 10, 20, true, false},
    };
    for (const Case& c : cases) {
        Responder responder;
        RtmfpInstance& instance = *responder.world.instance;
        // The clock is brought to the issuing time before the cookie is made, and to the keying
        // time afterwards, since validity is judged against the instance's seconds when the keying
        // arrives.
        responder.advanceSeconds(c.issuedAt);
        ASSERT_EQ(instance.seconds(), c.issuedAt);
        uint8_t cookie[kCookieLength];
        ASSERT_TRUE(makeCookie(c.issuedAt / kCookieWindowSeconds, *responder.initiator.get(),
                               instance.secret(), instance.tag(), cookie));
        // Byte 40 lies in the tag half, bytes 32 to 63, so the cookie no longer names this
        // responder. Such a keying gets silence, not a cookie change.
        if (c.foreign) cookie[40] ^= 1;
        responder.advanceSeconds(c.keyedAt - c.issuedAt);

        DataBuffer keying;
        const uint8_t component[] = {1, 2, 3};
        // The body is the initiator's session ID, then cookie, certificate and key component, each
        // with its length in front, then the signature without one. The order has to match what
        // the responder parses.
        appendSessionId(0x0a0b0c0d, keying);
        appendCounted({cookie, kCookieLength}, keying);
        appendCounted({certificate.bytes(), certificate.length()}, keying);
        appendCounted({component, 3}, keying);
        keying.append("sig", 3);
        responder.receive(startupPacket(initiator, kChunkInitiatorKeying, bytesOf(keying)));
        std::vector<Bytes> sent = responder.flush();
        if (!c.changed) {
            // Silence is what is checked for a cookie still in its window: no cookie change may go
            // out, and this test expects no other reply to the three signature bytes.
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.what;
        uint8_t flags, type;
        Bytes body;
        ASSERT_TRUE(sentChunk(initiator, sent[0], flags, type, body)) << c.what;
        EXPECT_EQ(type, kChunkCookieChange);
        // The reply goes to the session ID named in the keying, so the initiator can match it to
        // its pending session, unlike a responder hello, which goes to 0.
        EXPECT_EQ(sessionIdOf(sent[0].data(), uint32_t(sent[0].size())), 0x0a0b0c0du);
        uint8_t fresh[kCookieLength];
        // The fresh cookie belongs to the window of the keying, 150 / 75 = 2 for the one row that
        // gets here.
        makeCookie(c.keyedAt / kCookieWindowSeconds, *responder.initiator.get(), instance.secret(),
                   instance.tag(), fresh);
        // Only the old cookie has a length byte in front; the new one is the rest of the body.
        Bytes expected{64};
        expected.insert(expected.end(), cookie, cookie + kCookieLength);
        expected.insert(expected.end(), fresh, fresh + kCookieLength);
        EXPECT_EQ(body, expected) << c.what;
        CookieChange change;
        ASSERT_TRUE(parseCookieChange(body.data(), uint32_t(body.size()), change));
        // The replacement must pass the validity check at the present time and for the same
        // address, or the initiator would be sent round again.
        EXPECT_TRUE(cookieIsValid(change.newCookie.bytes, change.newCookie.length, instance.seconds(),
                                  *responder.initiator.get(), instance.secret(), instance.tag()));
    }
}

TEST_F(PeerStartupEndpoint, ControlChunksGoOutOnePerPacketOnEveryInterfaceAsked) {
    World world;
    RtmfpInstance& instance = *world.instance;
    int32_t first = instance.addInterface(10), second = instance.addInterface(20);
    Adopted<PeerAddress> to(new PeerAddress);
    sockaddr_in address = loopback4(7000);
    to->setFromSocketAddress(reinterpret_cast<sockaddr*>(&address));
    StartupEndpoint& startup = instance.startupEndpoint();
    const uint8_t body[] = {7, 7};
    // Interface -1 queues a copy for each interface, here two, and the next call adds one for the
    // first, which makes the three counted below. The refused calls must add nothing.
    EXPECT_TRUE(startup.queueChunk(kChunkPing, body, 2, nullptr, 0, -1, *to.get(), true));
    EXPECT_TRUE(startup.queueChunk(kChunkPing, body, 1, nullptr, 0, first, *to.get(), true));
    // A null body is refused when its length is not zero.
    EXPECT_FALSE(startup.queueChunk(kChunkPing, nullptr, 1, nullptr, 0, first, *to.get(), true));
    // A body as large as the whole control area leaves no room for the chunk's own header of type
    // and length.
    Bytes tooBig(kControlChunkArea, 0);
    EXPECT_FALSE(startup.queueChunk(kChunkPing, tooBig.data(), uint32_t(tooBig.size()), nullptr, 0, first,
                                    *to.get(), true));
    EXPECT_FALSE(startup.queueChunk(kChunkPing, body, 1, nullptr, 0, 99, *to.get(), true));
    EXPECT_EQ(startup.queuedCount(), 3u);

    // The first interface has two chunks queued and sends one packet per call, so the first call
    // reports more to come and the second does not. The other interface has a single chunk.
    EXPECT_TRUE(instance.onWritable(first));
    EXPECT_FALSE(instance.onWritable(first));
    EXPECT_FALSE(instance.onWritable(second));
    EXPECT_EQ(world.host.sentOn, (std::vector<uint32_t>{10, 10, 20}));
    Bytes expected[] = {{kChunkPing, 0, 2, 7, 7}, {kChunkPing, 0, 1, 7}, {kChunkPing, 0, 2, 7, 7}};
    for (size_t i = 0; i < 3; ++i) {
        uint8_t flags, type;
        Bytes chunk;
        ASSERT_TRUE(sentChunk(*world.adapter, world.host.sent[i], flags, type, chunk));
        // The chunk header is put back in front for the comparison: the type, then a two-byte
        // length with its high byte first, which is 0 for bodies this short. The size is read
        // before the insert, so it counts the body alone.
        chunk.insert(chunk.begin(), {type, 0, uint8_t(chunk.size())});
        EXPECT_EQ(chunk, expected[i]) << i;
    }
    EXPECT_TRUE(startup.isIdle());

    // A close waits for the queue to drain before it is reported.
    startup.queueChunk(kChunkPing, body, 1, nullptr, 0, first, *to.get(), true);
    instance.close(0);
    // One chunk is still queued, so dispatching the host's events must not yet report the close.
    world.host.dispatchAll(instance);
    EXPECT_EQ(world.host.closedReports, 0);
    // Sending the last chunk empties the queue, and the report then needs another dispatch to
    // reach the host.
    instance.onWritable(first);
    world.host.dispatchAll(instance);
    EXPECT_EQ(world.host.closedReports, 1);
}

TEST_F(PeerStartupEndpoint, TwoInstancesHelloAndAnswerOverLoopback) {
    for (int family : {AF_INET, AF_INET6}) {
        LoopbackPeer a(family), b(family);
        // Only a missing IPv6 loopback is excused; for IPv4 both sockets have to be ready.
        if (family == AF_INET6 && (!a.ready || !b.ready)) continue;  // no ::1 here
        ASSERT_TRUE(a.ready && b.ready);
        CryptoAdapter& adapterA = *a.world.adapter;
        RtmfpInstance& instanceB = *b.world.instance;
        Bytes hello = helloBody(adapterA, *b.world.adapter->certificate(), Bytes(16, 0x33));
        ASSERT_TRUE(a.world.instance->startupEndpoint().queueChunk(kChunkInitiatorHello, hello.data(),
                                                                   uint32_t(hello.size()), nullptr, 0, -1,
                                                                   *b.address.get(), true));
        a.world.instance->onWritable(a.face);
        ASSERT_TRUE(b.deliverOne()) << family;
        instanceB.onWritable(b.face);
        ASSERT_EQ(b.world.host.sent.size(), 1u) << family;
        // The answer is also run through the first instance, which has to take an unmatched tag
        // without trouble. Its content is therefore checked from the second host's record of what
        // it sent.
        ASSERT_TRUE(a.deliverOne()) << family;  // no session waits on that tag
        uint8_t flags, type;
        Bytes body;
        // The first peer's adapter opens the packet, as it was the one to which the answer was
        // addressed.
        ASSERT_TRUE(sentChunk(adapterA, b.world.host.sent[0], flags, type, body));
        ResponderHello answer;
        ASSERT_TRUE(parseResponderHello(body.data(), uint32_t(body.size()), answer));
        EXPECT_EQ(Bytes(answer.tag.bytes, answer.tag.bytes + answer.tag.length), Bytes(16, 0x33));
        // decodeCertificate gives a certificate that the test has to hand back to the same
        // adapter, which it does once the comparison is done.
        Certificate* certificate =
            adapterA.decodeCertificate(answer.certificate.bytes, answer.certificate.length);
        ASSERT_NE(certificate, nullptr);
        EXPECT_TRUE(CryptoAdapter::sameCertificate(certificate, b.world.adapter->certificate()));
        adapterA.releaseCertificate(certificate);
        // The cookie must hold for the first peer's real socket address, so this also shows that
        // the second instance took the sender's address from the datagram.
        EXPECT_TRUE(cookieIsValid(answer.cookie.bytes, answer.cookie.length, instanceB.seconds(),
                                  *a.address.get(), instanceB.secret(), instanceB.tag()));
    }
}

}  // namespace
}  // namespace net::p2p
