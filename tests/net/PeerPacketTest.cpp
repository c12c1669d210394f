// The peer transport's datagrams: the scrambled session ID, the packet header, the
// chunk walk, the handshake chunks and cookies, and a four-way handshake between two
// endpoints whose datagrams the test hands across.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Packet.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerPacket = PeerHeap;
using Bytes = std::vector<uint8_t>;

// The scrambling depends on the eight bytes after the four of the ID, so the ID goes in once those
// bytes are final. Reading and writing are checked on the same rows, which shows that they are
// inverses.
TEST_F(PeerPacket, SessionIdsScrambleWithTheBytesThatFollow) {
    struct Case {
        Bytes datagram;  // the four header bytes as sent
        uint32_t sessionId;
    };
    // The ID goes low byte first, then each of its bytes is XORed with the bytes four and eight
    // places on. In the first row byte 0 is 0x04 ^ 0x11 ^ 0x55 = 0x40. Where the datagram ends
    // early the missing bytes count as zero: with nine bytes only byte 0 gets a second XOR, and
    // with four the ID stands plain. In the last row the two following words are equal and cancel
    // out.
    const Case cases[] = {
        // 0x01020304 as 04 03 02 01; E = 11 22 33 44 55 66 77 88.
        {{0x04 ^ 0x11 ^ 0x55, 0x03 ^ 0x22 ^ 0x66, 0x02 ^ 0x33 ^ 0x77, 0x01 ^ 0x44 ^ 0x88, 0x11, 0x22, 0x33,
          0x44, 0x55, 0x66, 0x77, 0x88},
         0x01020304},
        {{0x04 ^ 0x11 ^ 0x55, 0x03 ^ 0x22, 0x02 ^ 0x33, 0x01 ^ 0x44, 0x11, 0x22, 0x33, 0x44, 0x55},
         0x01020304},
        {{0x04, 0x03, 0x02, 0x01}, 0x01020304},
        {{0x04 ^ 0x11, 0x03, 0x02, 0x01, 0x11}, 0x01020304},
        {{0x00, 0x00, 0x00, 0x00, 0xaa, 0xbb, 0xcc, 0xdd, 0xaa, 0xbb, 0xcc, 0xdd}, 0},
    };
    for (const Case& c : cases) {
        uint32_t length = uint32_t(c.datagram.size());
        EXPECT_EQ(sessionIdOf(c.datagram.data(), length), c.sessionId) << length << " bytes";
        // The copy already has the scrambled ID in front, so equality shows both that the old four
        // bytes are overwritten, not mixed in, and that the bytes after them stay as they were.
        Bytes written = c.datagram;
        writeSessionId(written.data(), length, c.sessionId);
        EXPECT_EQ(written, c.datagram) << length << " bytes";
    }
    uint8_t shortDatagram[3] = {1, 2, 3};
    // Too few bytes for an ID reads as 0, the same value a startup packet carries, so a caller
    // can't tell the two apart without looking at the length.
    EXPECT_EQ(sessionIdOf(shortDatagram, 3), 0u);
}

TEST_F(PeerPacket, HeadersAndTheChunkWalk) {
    struct HeaderCase {
        Bytes body;
        bool ok;
        uint16_t timestamp, echo;
        uint32_t chunksOffset;
    };
    // Bit 0x08 announces a timestamp and bit 0x04 an echo, each two bytes, high byte first, in
    // that order. The chunks start after the flags byte and whichever fields are present: 0x0d has
    // both, so 1 + 2 + 2 = 5. A flagged field that is cut short fails the header, as in 0x0c with
    // four bytes where five are needed.
    const HeaderCase headers[] = {
        {{0x0b, 0x12, 0x34}, true, 0x1234, 0, 3},
        {{0x0d, 0x12, 0x34, 0x56, 0x78}, true, 0x1234, 0x5678, 5},
        {{0x05, 0x56, 0x78}, true, 0, 0x5678, 3},
        {{0x03}, true, 0, 0, 1},
        {{0x0b, 0x12}, false, 0, 0, 0},
        {{0x0c, 0x12, 0x34, 0x56}, false, 0, 0, 0},
        {{}, false, 0, 0, 0},
    };
    for (const HeaderCase& c : headers) {
        PacketHeader header;
        ASSERT_EQ(readPacketHeader(c.body.data(), uint32_t(c.body.size()), header), c.ok) << c.body.size();
        // After a refusal the header's fields carry no promise, so they are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(header.timestamp, c.timestamp);
        EXPECT_EQ(header.timestampEcho, c.echo);
        EXPECT_EQ(header.chunksOffset, c.chunksOffset);
    }

    struct WalkCase {
        const char* what;
        Bytes chunks;
        std::vector<std::pair<uint8_t, uint32_t>> seen;
    };
    // A chunk is a type byte, a two-byte length with the high byte first, and the body. One or two
    // bytes left over can't hold that three-byte head and end the walk quietly. Three bytes of
    // 0xff do form a head, but its length of 65535 runs past the end. In the fourth row 8 bytes
    // are claimed and 7 remain; the walk doesn't resume at the 0x0c inside them.
    const WalkCase walks[] = {
        {"two chunks, then two padding bytes",
         {0x01, 0x00, 0x01, 0xaa, 0x0c, 0x00, 0x00, 0xff, 0xff},
         {{0x01, 1}, {0x0c, 0}}},
        {"one padding byte", {0x0c, 0x00, 0x00, 0xff}, {{0x0c, 0}}},
        {"three padding bytes read as a chunk too long", {0x0c, 0x00, 0x00, 0xff, 0xff, 0xff}, {{0x0c, 0}}},
        {"a length past the end stops the walk", {0x01, 0x00, 0x08, 1, 2, 3, 4, 0x0c, 0x00, 0x00}, {}},
        {"exactly to the end", {0x10, 0x00, 0x02, 7, 8}, {{0x10, 2}}},
    };
    for (const WalkCase& c : walks) {
        // An exact copy, so a read past the end shows under the address sanitizer.
        std::vector<uint8_t> exact(c.chunks);
        ChunkReader reader(exact.data(), uint32_t(exact.size()));
        std::vector<std::pair<uint8_t, uint32_t>> seen;
        uint8_t type;
        const uint8_t* body;
        uint32_t length;
        while (reader.next(type, body, length)) seen.push_back({type, length});
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_FALSE(reader.next(type, body, length)) << c.what << ": a stopped walk stays stopped";
    }
}

TEST_F(PeerPacket, HandshakeChunksRejectWhatRunsPastTheirBody) {
    struct Case {
        const char* what;
        uint8_t type;
        Bytes body;
        bool ok;
    };
    // A counted field has its length in front, while the last field of a chunk takes whatever is
    // left. In the first hello, 0x02 covers 01 0a and the tag is the remaining three bytes. The
    // lone 0x81 says that another length byte follows, and none does.
    const Case cases[] = {
        {"hello", kChunkInitiatorHello, {0x02, 0x01, 0x0a, 't', 'a', 'g'}, true},
        {"hello, discriminator past the end", kChunkInitiatorHello, {0x05, 0x01, 0x0a}, false},
        {"hello, truncated length", kChunkInitiatorHello, {0x81}, false},
        {"responder hello", kChunkResponderHello, {0x01, 't', 0x02, 'c', 'c', 'C'}, true},
        {"responder hello, cookie past the end", kChunkResponderHello, {0x01, 't', 0x09, 'c'}, false},
        {"keying", kChunkInitiatorKeying, {1, 0, 0, 0, 0x01, 'c', 0x01, 'C', 0x01, 'k', 'X'}, true},
        {"keying, session ID 0",
         kChunkInitiatorKeying,
         {0, 0, 0, 0, 0x01, 'c', 0x01, 'C', 0x01, 'k', 'X'},
         false},
        {"keying, component missing", kChunkInitiatorKeying, {1, 0, 0, 0, 0x01, 'c', 0x01, 'C'}, false},
        {"keying, three bytes", kChunkInitiatorKeying, {1, 0, 0}, false},
        {"responder keying", kChunkResponderKeying, {2, 0, 0, 0, 0x01, 'k', 'X'}, true},
        {"responder keying, component past the end", kChunkResponderKeying, {2, 0, 0, 0, 0x03, 'k'}, false},
        {"cookie change", kChunkCookieChange, {0x01, 'o', 'n', 'n'}, true},
        {"cookie change, old cookie past the end", kChunkCookieChange, {0x04, 'o'}, false},
        {"redirect", kChunkRedirect, {0x01, 't', 0x02, 10, 0, 0, 1, 0x07, 0x8f}, true},
        {"redirect, tag past the end", kChunkRedirect, {0x02, 't'}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body(c.body);
        const uint8_t* bytes = body.data();
        uint32_t length = uint32_t(body.size());
        // Starting from false means that a row expected to parse fails if its type has no branch
        // below.
        bool ok = false;
        if (c.type == kChunkInitiatorHello) {
            InitiatorHello hello;
            ok = parseInitiatorHello(bytes, length, hello);
            if (ok) {
                EXPECT_EQ(hello.tag.length, 3u);
            }
        } else if (c.type == kChunkResponderHello) {
            ResponderHello hello;
            ok = parseResponderHello(bytes, length, hello);
            if (ok) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello.certificate.bytes), 1), "C");
            }
        } else if (c.type == kChunkInitiatorKeying) {
            InitiatorKeying keying;
            ok = parseInitiatorKeying(bytes, length, keying);
            if (ok) {
                // The signature is the uncounted rest of the body, here the one byte 'X', and it
                // covers what stands before it: 10 of the 11 bytes, session ID included.
                EXPECT_EQ(keying.signedLength, length - 1);
            }
        } else if (c.type == kChunkResponderKeying) {
            ResponderKeying keying;
            ok = parseResponderKeying(bytes, length, keying);
            if (ok) {
                EXPECT_EQ(keying.sessionId, 2u);
            }
        } else if (c.type == kChunkCookieChange) {
            CookieChange change;
            ok = parseCookieChange(bytes, length, change);
            if (ok) {
                EXPECT_EQ(change.newCookie.length, 2u);
            }
        } else if (c.type == kChunkRedirect) {
            Redirect redirect;
            ok = parseRedirect(bytes, length, redirect);
            if (ok) {
                // The offset is the cursor through the address list, starting at 0 and moved on by
                // the calls. The entry here is 0x02 for the origin, four address bytes and the
                // port: 0x07 * 256 + 0x8f = 1935. With the list used up, the next call returns
                // false.
                uint32_t offset = 0;
                PeerAddress address;
                ASSERT_TRUE(nextRedirectAddress(redirect, offset, address));
                EXPECT_EQ(address.port(), 1935);
                EXPECT_EQ(address.origin(), 2u);
                EXPECT_FALSE(nextRedirectAddress(redirect, offset, address));
            }
        }
        EXPECT_EQ(ok, c.ok) << c.what;
    }
    // A redirect whose last address is cut short ends the list there.
    Bytes cut = {0x00, 0x00, 10, 0, 0, 1, 0x07, 0x8f, 0x80, 1, 2};
    Redirect redirect;
    // Parsing accepts the redirect although its list is damaged, because the addresses are only
    // examined as they are walked. The first takes seven bytes; three remain, too few for even
    // another of that size.
    ASSERT_TRUE(parseRedirect(cut.data(), uint32_t(cut.size()), redirect));
    uint32_t offset = 0;
    PeerAddress address;
    EXPECT_TRUE(nextRedirectAddress(redirect, offset, address));
    EXPECT_FALSE(nextRedirectAddress(redirect, offset, address));
}

PeerAddress* loopback(uint16_t port) {
    sockaddr_in socketAddress = {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    PeerAddress* address = new PeerAddress();
    address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&socketAddress));
    return address;
}

TEST_F(PeerPacket, CookiesLastTheirWindowAndTheNext) {
    uint8_t secret[64];
    uint8_t tag[32];
    for (int i = 0; i < 64; ++i) secret[i] = uint8_t(i * 7);
    for (int i = 0; i < 32; ++i) tag[i] = uint8_t(0xa0 + i);
    Adopted<PeerAddress> requester(loopback(5000));
    Adopted<PeerAddress> other(loopback(5001));
    uint8_t cookie[kCookieLength];
    // 75010 seconds is 10 seconds into window 1000, which began at 75000.
    const uint64_t issued = 75 * 1000 + 10;  // window 1000
    // makeCookie takes the number of a window, hence the division, while cookieIsValid takes plain
    // seconds and works out the window itself. Mixing up the two units compiles without complaint.
    ASSERT_TRUE(makeCookie(issued / 75, *requester.get(), secret, tag, cookie));
    EXPECT_EQ(Bytes(cookie + 32, cookie + 64), Bytes(tag, tag + 32)) << "the tag follows the digest";
    struct Case {
        const char* what;
        uint64_t seconds;
        const PeerAddress* from;
        bool valid;
    };
    // With windows of 75 seconds the rows fall at 75070 (window 1000), 75085 (1001), 75160 (1002)
    // and 74935 (999); only the cookie's own window and the one after it pass. How long a cookie
    // lasts thus depends on when in its window it was made: this one is good until 75149, another
    // 139 seconds. The last row changes nothing but the port, so the port is part of what the
    // digest covers.
    const Case cases[] = {
        {"the same window", issued + 60, requester.get(), true},
        {"the next window", issued + 75, requester.get(), true},
        {"two windows on", issued + 150, requester.get(), false},
        {"before it was made", issued - 75, requester.get(), false},
        {"another port", issued, other.get(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cookieIsValid(cookie, kCookieLength, c.seconds, *c.from, secret, tag), c.valid) << c.what;
    // This check takes neither a time nor an address; it looks at the tag alone and says nothing
    // about whether the cookie is still valid.
    EXPECT_TRUE(cookieCarriesTag(cookie, kCookieLength, tag)) << "an expired cookie still shows whose it is";
    uint8_t otherTag[32] = {};
    EXPECT_FALSE(cookieCarriesTag(cookie, kCookieLength, otherTag));
    EXPECT_FALSE(cookieIsValid(cookie, kCookieLength - 1, issued, *requester.get(), secret, tag));
    // Second 75 lies in window 1 and second 150 in window 2, so a cookie of window 0 may pass the
    // first check but not the second. makeCookie overwrites the cookie used above, so this has to
    // stay after the checks on that one.
    EXPECT_FALSE(makeCookie(0, *requester.get(), secret, tag, cookie) &&
                 cookieIsValid(cookie, kCookieLength, 75, *requester.get(), secret, tag) &&
                 cookieIsValid(cookie, kCookieLength, 150, *requester.get(), secret, tag))
        << "window 0 does not reach window 2";
}

// One endpoint of the handshake: its adapter, its session ID and what it learnt.
struct Endpoint {
    explicit Endpoint(uint32_t sessionId) : adapter(false), sessionId(sessionId) {}
    // The endpoint owns both references, so they are released even when a failed ASSERT leaves the
    // test midway. The adapter is a member and is destroyed after this body, so it outlives the
    // context it set up.
    ~Endpoint() {
        release(context);
        release(peerCertificate);
    }
    CryptoAdapter adapter;
    uint32_t sessionId;
    uint32_t peerSessionId = 0;
    // Null until the endpoint has made its key component. A null context given to the packet
    // functions selects the default key.
    SessionCrypto* context = nullptr;
    Certificate* peerCertificate = nullptr;
    DataBuffer ownComponent;
};

// Builds a one-chunk packet; the datagram in `out`.
Bytes onePacket(Endpoint& from, bool startup, SessionCrypto* context, uint32_t receiver, uint8_t type,
                const DataBuffer& body) {
    PacketBuilder builder;
    builder.beginPacket(kControlChunkArea, startup);
    builder.setTimestamp(0x1234);
    // EXPECT is used here because the ASSERT macros return without a value, which a function
    // returning Bytes does not allow.
    EXPECT_TRUE(builder.beginChunk(type));
    EXPECT_TRUE(builder.appendToChunk(body.bytes(), body.length()));
    std::vector<uint8_t> out(kMaxDatagram);
    // The packet is finished into a buffer of the largest size, as its final length is known only
    // afterwards; 0 means failure and leaves an empty datagram after the resize.
    uint32_t length = builder.finishPacket(from.adapter, context, receiver, out.data());
    EXPECT_GT(length, 0u);
    out.resize(length);
    return out;
}

// Opens a datagram and gives its single chunk.
bool onlyChunk(Endpoint& at, SessionCrypto* context, const Bytes& datagram, uint8_t& flags, uint8_t& type,
               Bytes& body) {
    // The scratch space receives the opened packet and is gone when this function returns, so the
    // chunk is copied into the caller's body below. On a false return body is left as it was,
    // which the encrypted exchange further down makes use of.
    std::vector<uint8_t> scratch(kMaxDatagram);
    PacketHeader header;
    const uint8_t* chunks;
    uint32_t length;
    if (!openPacket(at.adapter, context, datagram.data(), uint32_t(datagram.size()), scratch.data(), header,
                    chunks, length))
        return false;
    flags = header.flags;
    ChunkReader reader(chunks, length);
    const uint8_t* chunk;
    uint32_t chunkLength;
    if (!reader.next(type, chunk, chunkLength)) return false;
    body.assign(chunk, chunk + chunkLength);
    return true;
}

TEST_F(PeerPacket, TwoEndpointsHandshakeAndExchangeEncryptedChunks) {
    // The two IDs differ from each other and from 0, so a datagram's ID shows whether it is meant
    // for one endpoint, the other or the startup exchange.
    Endpoint initiator(0x11223344);
    Endpoint responder(0x55667788);
    uint8_t secret[64] = {1};
    uint8_t cookieTag[32] = {2};
    Adopted<PeerAddress> initiatorAddress(loopback(40000));

    // Hello, to the responder's peer ID.
    DataBuffer target;
    ASSERT_TRUE(initiator.adapter.peerIdDiscriminator(*responder.adapter.certificate(), target));
    // The 13 bytes after the letters are zero and are sent too; the initiator later compares the
    // full 16 with what comes back.
    const uint8_t tag[16] = {'t', 'a', 'g'};
    DataBuffer hello;
    ASSERT_TRUE(buildInitiatorHello({target.bytes(), target.length()}, {tag, 16}, hello));
    Bytes datagram = onePacket(initiator, true, nullptr, 0, kChunkInitiatorHello, hello);
    EXPECT_EQ(sessionIdOf(datagram.data(), uint32_t(datagram.size())), 0u) << "the startup endpoint";

    uint8_t flags, type;
    // This one buffer takes the body of each datagram opened below, and the parsed fields are
    // pointers with lengths into it. Use a parsed field before the next onlyChunk call, which
    // replaces the bytes underneath.
    Bytes body;
    ASSERT_TRUE(onlyChunk(responder, nullptr, datagram, flags, type, body));
    EXPECT_EQ(flags & kModeMask, kModeStartup);
    ASSERT_EQ(type, kChunkInitiatorHello);
    InitiatorHello parsedHello;
    ASSERT_TRUE(parseInitiatorHello(body.data(), uint32_t(body.size()), parsedHello));
    // The discriminator must pick out its target alone: the responder finds itself in it, and the
    // initiator, with a different certificate, does not.
    ASSERT_TRUE(responder.adapter.discriminatorNamesMe(parsedHello.discriminator.bytes,
                                                       parsedHello.discriminator.length));
    EXPECT_FALSE(initiator.adapter.discriminatorNamesMe(parsedHello.discriminator.bytes,
                                                        parsedHello.discriminator.length));

    // Responder hello: the tag, a cookie, the certificate.
    uint8_t cookie[kCookieLength];
    // Second 1000 is in window 13 for windows of 75 seconds. The cookie comes back at 1075, in
    // window 14, so the handshake also covers an answer that arrives one window late.
    ASSERT_TRUE(makeCookie(1000 / kCookieWindowSeconds, *initiatorAddress.get(), secret, cookieTag, cookie));
    DataBuffer certificate;
    ASSERT_TRUE(responder.adapter.ownCertificate(certificate));
    DataBuffer responderHello;
    ASSERT_TRUE(buildResponderHello(parsedHello.tag, {cookie, kCookieLength},
                                    {certificate.bytes(), certificate.length()}, responderHello));
    // The receiver is still 0, because the responder learns the initiator's session ID only from
    // the keying chunk.
    datagram = onePacket(responder, true, nullptr, 0, kChunkResponderHello, responderHello);

    ASSERT_TRUE(onlyChunk(initiator, nullptr, datagram, flags, type, body));
    ASSERT_EQ(type, kChunkResponderHello);
    ResponderHello parsedResponderHello;
    ASSERT_TRUE(parseResponderHello(body.data(), uint32_t(body.size()), parsedResponderHello));
    EXPECT_EQ(Bytes(parsedResponderHello.tag.bytes, parsedResponderHello.tag.bytes + 16),
              Bytes(tag, tag + 16));
    initiator.peerCertificate = initiator.adapter.decodeCertificate(parsedResponderHello.certificate.bytes,
                                                                    parsedResponderHello.certificate.length);
    ASSERT_NE(initiator.peerCertificate, nullptr);
    DataBuffer derived;
    ASSERT_TRUE(initiator.adapter.peerIdDiscriminator(*initiator.peerCertificate, derived));
    // This ties the certificate to the peer that was asked for. Without it the initiator would go
    // on to make keys with whoever answered.
    ASSERT_TRUE(derived.equals(&target)) << "the certificate hashes to the peer ID asked for";

    // Initiator keying.
    ASSERT_TRUE(initiator.adapter.createInitiatorComponent(*initiator.peerCertificate, initiator.context,
                                                           initiator.ownComponent));
    DataBuffer keying;
    DataBuffer ownCertificate;
    ASSERT_TRUE(initiator.adapter.ownCertificate(ownCertificate));
    // The fields are appended in the order in which parseInitiatorKeying reads them. The signature
    // comes last, since sign covers what the buffer holds at that moment and adds its result to
    // the same buffer; a field appended later would be read as part of the signature.
    ASSERT_TRUE(appendSessionId(initiator.sessionId, keying));
    ASSERT_TRUE(appendCounted(parsedResponderHello.cookie, keying));
    ASSERT_TRUE(appendCounted({ownCertificate.bytes(), ownCertificate.length()}, keying));
    ASSERT_TRUE(appendCounted({initiator.ownComponent.bytes(), initiator.ownComponent.length()}, keying));
    ASSERT_TRUE(initiator.adapter.sign(keying.bytes(), keying.length(), keying));
    datagram = onePacket(initiator, true, nullptr, 0, kChunkInitiatorKeying, keying);

    ASSERT_TRUE(onlyChunk(responder, nullptr, datagram, flags, type, body));
    ASSERT_EQ(type, kChunkInitiatorKeying);
    InitiatorKeying parsedKeying;
    ASSERT_TRUE(parseInitiatorKeying(body.data(), uint32_t(body.size()), parsedKeying));
    EXPECT_EQ(parsedKeying.sessionId, initiator.sessionId);
    // Only after this check does the responder take on a certificate and a context for the peer,
    // so until the cookie returns it keeps nothing about the initiator.
    ASSERT_TRUE(cookieIsValid(parsedKeying.cookie.bytes, parsedKeying.cookie.length, 1000 + 75,
                              *initiatorAddress.get(), secret, cookieTag));
    responder.peerCertificate =
        responder.adapter.decodeCertificate(parsedKeying.certificate.bytes, parsedKeying.certificate.length);
    ASSERT_NE(responder.peerCertificate, nullptr);
    EXPECT_NE(responder.adapter.compareWithOwn(responder.peerCertificate), 0);
    responder.peerSessionId = parsedKeying.sessionId;
    // The responder has both components at this point, so its context is ready for session traffic
    // after this one call. The initiator needs a second step, computeInitiatorKeys, once the
    // answer is in.
    ASSERT_TRUE(responder.adapter.createResponderComponent(
        *responder.peerCertificate, parsedKeying.component.bytes, parsedKeying.component.length,
        responder.context, responder.ownComponent));

    // Responder keying, to the initiator's session ID, still under the default key.
    DataBuffer answer;
    ASSERT_TRUE(appendSessionId(responder.sessionId, answer));
    ASSERT_TRUE(appendCounted({responder.ownComponent.bytes(), responder.ownComponent.length()}, answer));
    ASSERT_TRUE(responder.adapter.sign(answer.bytes(), answer.length(), answer));
    // The initiator can't derive the session keys before it has read the component in this very
    // chunk, so the context stays null although the receiver's ID is now known.
    datagram = onePacket(responder, true, nullptr, responder.peerSessionId, kChunkResponderKeying, answer);
    EXPECT_EQ(sessionIdOf(datagram.data(), uint32_t(datagram.size())), initiator.sessionId);

    ASSERT_TRUE(onlyChunk(initiator, nullptr, datagram, flags, type, body));
    ASSERT_EQ(type, kChunkResponderKeying);
    ResponderKeying parsedAnswer;
    ASSERT_TRUE(parseResponderKeying(body.data(), uint32_t(body.size()), parsedAnswer));
    initiator.peerSessionId = parsedAnswer.sessionId;
    ASSERT_TRUE(initiator.adapter.computeInitiatorKeys(initiator.context, parsedAnswer.component.bytes,
                                                       parsedAnswer.component.length,
                                                       *initiator.peerCertificate));

    // Keyed: a ping one way and its reply the other, each under the session keys only.
    DataBuffer ping;
    ping.append("echo", 4);
    datagram = onePacket(initiator, false, initiator.context, initiator.peerSessionId, kChunkPing, ping);
    EXPECT_EQ(sessionIdOf(datagram.data(), uint32_t(datagram.size())), responder.sessionId);
    // The failed attempt passes no context, so it leaves the responder's record of received
    // packets alone and the same datagram can still be accepted next.
    EXPECT_FALSE(onlyChunk(responder, nullptr, datagram, flags, type, body)) << "not under the default key";
    ASSERT_TRUE(onlyChunk(responder, responder.context, datagram, flags, type, body));
    EXPECT_EQ(type, kChunkPing);
    EXPECT_EQ(body, (Bytes{'e', 'c', 'h', 'o'}));
    // The same bytes were accepted just before; the context remembers that and refuses them a
    // second time.
    EXPECT_FALSE(onlyChunk(responder, responder.context, datagram, flags, type, body)) << "a replay";
    DataBuffer reply;
    // The refused replay left body untouched, so it still holds the "echo" of the accepted ping.
    reply.append(body.data(), uint32_t(body.size()));
    datagram =
        onePacket(responder, false, responder.context, responder.peerSessionId, kChunkPingReply, reply);
    ASSERT_TRUE(onlyChunk(initiator, initiator.context, datagram, flags, type, body));
    EXPECT_EQ(type, kChunkPingReply);
    EXPECT_EQ(body, (Bytes{'e', 'c', 'h', 'o'}));
}

TEST_F(PeerPacket, BuilderHoldsTheChunkAreaToItsLimit) {
    PacketBuilder builder;
    // The limit of 10 counts chunk heads and bodies but not the packet header. The ping takes 3 +
    // 4 = 7, and four more bytes would make 11, so that append is refused whole and the length
    // stays 4.
    builder.beginPacket(10, false);
    ASSERT_TRUE(builder.beginChunk(kChunkPing));
    EXPECT_TRUE(builder.appendToChunk("1234", 4));
    EXPECT_FALSE(builder.appendToChunk("1234", 4)) << "past the limit";
    EXPECT_EQ(builder.chunkLength(), 4u);
    // A chunk type is one byte on the wire, so 255 is the highest that fits.
    EXPECT_FALSE(builder.beginChunk(256));
    // Abandoning the ping gives back its 7 bytes. The close chunk needs 5, which would not fit
    // beside it: 7 + 5 = 12.
    builder.abandonChunk();
    ASSERT_TRUE(builder.beginChunk(kChunkClose));
    // 300 is 2 * 128 + 44, so it is written in two bytes: 0x82, with the top bit saying that more
    // follows, and 0x2c.
    EXPECT_TRUE(builder.appendVluToChunk(300));
    EXPECT_EQ(builder.chunkLength(), 2u);
    CryptoAdapter adapter(true);
    std::vector<uint8_t> out(kMaxDatagram);
    uint32_t length = builder.finishPacket(adapter, nullptr, 0, out.data());
    ASSERT_EQ(length, 20u);
    std::vector<uint8_t> scratch(kMaxDatagram);
    PacketHeader header;
    const uint8_t* chunks;
    uint32_t chunksLength;
    ASSERT_TRUE(
        openPacket(adapter, nullptr, out.data(), length, scratch.data(), header, chunks, chunksLength));
    EXPECT_EQ(header.flags, kHasTimestamp) << "a session packet leaves the mode to the session";
    // Only the five bytes of the chunk are compared, since padding may follow it in the opened
    // packet.
    EXPECT_EQ(Bytes(chunks, chunks + 5), (Bytes{kChunkClose, 0x00, 0x02, 0x82, 0x2c}))
        << "the abandoned chunk is gone";
}

}  // namespace
}  // namespace net::p2p
