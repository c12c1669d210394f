// The peer transport's crypto adapter: certificates and discriminators, two adapters
// keying each other in each mode, and packet bodies under the agreed keys.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerCryptoAdapter = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Both sides' contexts after a complete keying.
struct Keyed {
    // Null from the start, so the destructor can hand both to release whatever point the keying
    // reached: release accepts null, and a keying that failed halfway has set only some of them.
    SessionCrypto* initiator = nullptr;
    SessionCrypto* responder = nullptr;
    ~Keyed() {
        release(initiator);
        release(responder);
    }
};

// Runs the three-step exchange: the initiator makes its component and context, the responder
// answers with its own component and finished keys, and the initiator then completes its context
// from that answer. On failure it returns false at once and leaves any context already made in
// keyed, whose destructor drops it.
bool key(CryptoAdapter& initiator, CryptoAdapter& responder, Keyed& keyed) {
    // Each side parses the other's certificate from raw bytes, as it would arrive from the
    // network, so no parsed object is shared between the two adapters.
    Adopted<Certificate> responderCertificate(initiator.decodeCertificate(
        responder.certificate()->raw().bytes(), responder.certificate()->raw().length()));
    Adopted<Certificate> initiatorCertificate(responder.decodeCertificate(
        initiator.certificate()->raw().bytes(), initiator.certificate()->raw().length()));
    DataBuffer initiatorComponent;
    DataBuffer responderComponent;
    if (!initiator.createInitiatorComponent(*responderCertificate.get(), keyed.initiator, initiatorComponent))
        return false;
    if (!responder.createResponderComponent(*initiatorCertificate.get(), initiatorComponent.bytes(),
                                            initiatorComponent.length(), keyed.responder, responderComponent))
        return false;
    // This must be the context from the first step, because it carries the initiator's half of the
    // exchange; the responder's answer alone does not give the keys.
    return initiator.computeInitiatorKeys(keyed.initiator, responderComponent.bytes(),
                                          responderComponent.length(), *responderCertificate.get());
}

// Encodes with one side's context and decodes with the other's. The result may be longer than
// plain, since decodePacket returns the padding too, so callers compare only the leading bytes.
Bytes roundTrip(CryptoAdapter& from, SessionCrypto* sending, CryptoAdapter& to, SessionCrypto* receiving,
                const Bytes& plain) {
    uint8_t wire[256];
    uint32_t length = from.encodePacket(sending, plain.data(), uint32_t(plain.size()), wire, sizeof wire);
    // A failed encode gives two marker bytes and a failed decode gives none. Both are shorter than
    // the 3- and 17-byte messages used here, so the callers' size checks catch either failure.
    if (!length) return {0xde, 0xad};
    uint8_t out[256];
    uint32_t got = to.decodePacket(receiving, wire, length, out);
    return Bytes(out, out + got);
}

TEST_F(PeerCryptoAdapter, AdaptersKeyEachOtherInEveryMode) {
    struct Case {
        const char* what;
        bool initiatorPeerMode, responderPeerMode;
        int32_t preferred;
        // The group the two must settle on. With a static key on either side it is 2, even where
        // 14 is preferred. Between two peers a preference for 5 gives 5, while a preference for 3
        // ends at 14.
        int32_t group;
    };
    const Case cases[] = {
        {"both with static keys, group 14 preferred", false, false, 14, 2},
        {"both in peer mode, the preferred group", true, true, 5, 5},
        {"both in peer mode, the largest common group", true, true, 3, 14},
        {"a peer towards a static key", true, false, 2, 2},
        {"a static key towards a peer", false, true, 2, 2},
    };
    for (const Case& c : cases) {
        CryptoAdapter initiator(c.initiatorPeerMode, "initiator.example");
        CryptoAdapter responder(c.responderPeerMode);
        ASSERT_TRUE(initiator.isValid() && responder.isValid());
        initiator.setPreferredGroup(c.preferred);
        responder.setPreferredGroup(c.preferred);
        // Declared after the adapters, so it is destroyed before them and the contexts are
        // released while their adapters still exist.
        Keyed keyed;
        ASSERT_TRUE(key(initiator, responder, keyed)) << c.what;
        EXPECT_EQ(keyed.initiator->group(), c.group) << c.what;
        // No modes were set on either adapter, so this and the next check pin what the defaults
        // negotiate: the initiator sends both HMACs and sequence numbers, and the responder knows
        // to expect them.
        EXPECT_TRUE(keyed.initiator->sendsHmac() && keyed.responder->expectsHmac())
            << c.what << ": asked for";
        EXPECT_TRUE(keyed.initiator->sendsSequenceNumbers() && keyed.responder->expectsSequenceNumbers())
            << c.what;
        // 17 bytes is one more than a cipher block, so the body has to span blocks whatever check
        // is added to it.
        Bytes message = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
        Bytes got = roundTrip(initiator, keyed.initiator, responder, keyed.responder, message);
        // Has to stop the test here, because the next line builds a range of message.size() bytes
        // from got and would run past the end of a shorter result.
        ASSERT_GE(got.size(), message.size()) << c.what;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + message.size()), message) << c.what;
        got = roundTrip(responder, keyed.responder, initiator, keyed.initiator, message);
        ASSERT_GE(got.size(), message.size()) << c.what;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + message.size()), message) << c.what << ": the other way";
        // What one side calls near the other calls far, so the nonces are compared crosswise. Both
        // pairs are checked, as a swap on just one side would break the match.
        uint8_t near[32], far[32], theirNear[32], theirFar[32];
        initiator.nearNonce(keyed.initiator, near);
        initiator.farNonce(keyed.initiator, far);
        responder.nearNonce(keyed.responder, theirNear);
        responder.farNonce(keyed.responder, theirFar);
        EXPECT_EQ(Bytes(near, near + 32), Bytes(theirFar, theirFar + 32)) << c.what;
        EXPECT_EQ(Bytes(far, far + 32), Bytes(theirNear, theirNear + 32)) << c.what;
    }
}

TEST_F(PeerCryptoAdapter, NegotiationFallsBackToTheChecksumOrFails) {
    struct Case {
        const char* what;
        // A sender's mode is settled against the other side's receive mode, separately for each
        // direction. Willing against accept gives no HMAC, willing against request gives one,
        // never against request goes without, and never against require fails the keying.
        uint32_t initiatorHmacSend, initiatorHmacReceive, responderHmacSend, responderHmacReceive;
        uint32_t initiatorSequenceSend, responderSequenceReceive;
        // When false, the expected flags after it are placeholders, because the loop moves on
        // before reading them.
        bool keys;
        bool initiatorSendsHmac, responderSendsHmac, initiatorSendsSequence;
    };
    using A = CryptoAdapter;
    const Case cases[] = {
        {"nobody asks", A::kWilling, A::kAccept, A::kWilling, A::kAccept, A::kWilling, A::kAccept, true,
         false, false, false},
        {"the responder declines to send", A::kWilling, A::kRequest, A::kNever, A::kRequest, A::kWilling,
         A::kRequest, true, true, false, true},
        {"required but refused", A::kNever, A::kAccept, A::kWilling, A::kRequire, A::kWilling, A::kAccept,
         false, false, false, false},
        {"sequence numbers required but refused", A::kWilling, A::kRequest, A::kWilling, A::kRequest,
         A::kNever, A::kRequire, false, false, false, false},
    };
    for (const Case& c : cases) {
        CryptoAdapter initiator(true);
        CryptoAdapter responder(true);
        initiator.setHmacModes(c.initiatorHmacSend, c.initiatorHmacReceive, 10);
        responder.setHmacModes(c.responderHmacSend, c.responderHmacReceive, 10);
        // The responder-to-initiator direction stays at willing against request in every row, so
        // only the initiator's sending of sequence numbers can change the outcome.
        initiator.setSequenceModes(c.initiatorSequenceSend, CryptoAdapter::kRequest);
        responder.setSequenceModes(CryptoAdapter::kWilling, c.responderSequenceReceive);
        Keyed keyed;
        ASSERT_EQ(key(initiator, responder, keyed), c.keys) << c.what;
        // After a refused keying the contexts may be null, and the checks below dereference both.
        if (!c.keys) continue;
        EXPECT_EQ(keyed.initiator->sendsHmac(), c.initiatorSendsHmac) << c.what;
        // The receiver has to reach the same verdict as the sender. If they differed, one side
        // would look for an HMAC where the other had written a checksum.
        EXPECT_EQ(keyed.responder->expectsHmac(), c.initiatorSendsHmac) << c.what;
        EXPECT_EQ(keyed.responder->sendsHmac(), c.responderSendsHmac) << c.what;
        EXPECT_EQ(keyed.initiator->expectsHmac(), c.responderSendsHmac) << c.what;
        EXPECT_EQ(keyed.initiator->sendsSequenceNumbers(), c.initiatorSendsSequence) << c.what;
        // Packets must still pass in both directions when the check differs by direction: in the
        // second row the initiator sends an HMAC and the responder does not.
        Bytes message = {9, 8, 7};
        Bytes got = roundTrip(initiator, keyed.initiator, responder, keyed.responder, message);
        ASSERT_GE(got.size(), 3u) << c.what;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), message) << c.what;
        got = roundTrip(responder, keyed.responder, initiator, keyed.initiator, message);
        ASSERT_GE(got.size(), 3u) << c.what;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), message) << c.what;
    }
}

TEST_F(PeerCryptoAdapter, DefaultContextPacketsAndTheirChecks) {
    // One adapter has a static key and the other is in peer mode, which shows that the default key
    // does not depend on the mode.
    CryptoAdapter one(false);
    CryptoAdapter other(true);
    uint8_t wire[64];
    // A null context selects the adapter's default key, so packets can be exchanged before any
    // keying. An empty body still fills a 16-byte block: 2 bytes of checksum and 14 of padding,
    // and those 14 are what decodePacket returns below.
    uint32_t length = one.encodePacket(nullptr, nullptr, 0, wire, sizeof wire);
    ASSERT_EQ(length, 16u) << "an empty body is one block";
    uint8_t out[64];
    ASSERT_EQ(other.decodePacket(nullptr, wire, length, out), 14u) << "both know the default key";
    EXPECT_EQ(Bytes(out, out + 14), Bytes(14, 0xff)) << "checksum, then padding";

    // The checksum covers the body: a flipped bit anywhere fails the packet.
    Bytes plain = {0x0b, 0x12, 0x34, 0x30, 0x00, 0x01, 0x00};
    // 2 bytes of checksum and 7 of body make 9, which padding brings up to one block of 16.
    length = one.encodePacket(nullptr, plain.data(), uint32_t(plain.size()), wire, sizeof wire);
    ASSERT_EQ(length, 16u);
    for (uint32_t at : {0u, 7u, 15u}) {
        uint8_t tampered[64];
        // Starts again from the intact packet on each pass, so exactly one bit differs and flips
        // do not add up.
        std::memcpy(tampered, wire, length);
        tampered[at] ^= 0x01;
        EXPECT_EQ(other.decodePacket(nullptr, tampered, length, out), 0u) << "byte " << at;
    }
    EXPECT_EQ(other.decodePacket(nullptr, wire, 15, out), 0u) << "not a whole block";
    // Zero is free to mean failure, because even an empty body decodes to 14 bytes of padding.
    EXPECT_EQ(other.decodePacket(nullptr, wire, 0, out), 0u);
    EXPECT_EQ(one.encodePacket(nullptr, plain.data(), uint32_t(plain.size()), wire, 15), 0u) << "no room";

    // The key is set per adapter: third encrypts with the new one while one keeps the built-in
    // key, so the packet must fail its checksum there.
    uint8_t otherKey[16] = {1};
    other.setDefaultKey(otherKey);
    CryptoAdapter third(true);
    third.setDefaultKey(otherKey);
    length = third.encodePacket(nullptr, plain.data(), uint32_t(plain.size()), wire, sizeof wire);
    EXPECT_EQ(one.decodePacket(nullptr, wire, length, out), 0u) << "another default key";
}

TEST_F(PeerCryptoAdapter, ReplaysAndTamperingAreRejected) {
    CryptoAdapter initiator(false);
    CryptoAdapter responder(false);
    Keyed keyed;
    ASSERT_TRUE(key(initiator, responder, keyed));
    // Packets are encoded in order before any is delivered, so an index here stands for a sequence
    // number relative to the first, and the test is free to choose the delivery order.
    std::vector<Bytes> sent;
    for (int i = 0; i < 60; ++i) {
        uint8_t wire[64];
        uint8_t body[1] = {uint8_t(i)};
        uint32_t length = initiator.encodePacket(keyed.initiator, body, 1, wire, sizeof wire);
        ASSERT_GT(length, 0u);
        sent.emplace_back(wire, wire + length);
    }
    uint8_t out[64];
    // Each accepted packet changes the replay state in the responder's context, so the order of
    // the calls below is part of the test.
    auto accept = [&](int number) {
        Bytes& packet = sent[number];
        return responder.decodePacket(keyed.responder, packet.data(), uint32_t(packet.size()), out) != 0;
    };
    EXPECT_TRUE(accept(0));
    EXPECT_FALSE(accept(0)) << "a verbatim replay";
    EXPECT_TRUE(accept(2)) << "out of order, leaving a gap";
    // Moves the newest number to 50. Number 30 is then 20 behind and still accepted, while 10 is
    // 40 behind and refused although it was not delivered before.
    EXPECT_TRUE(accept(50));
    EXPECT_FALSE(accept(10)) << "40 numbers older than the newest, after a gap";
    EXPECT_TRUE(accept(30)) << "within the window";
    // Works on a copy, because the untouched packet 51 is delivered at the end.
    Bytes tampered = sent[51];
    tampered[3] ^= 0x80;
    EXPECT_EQ(responder.decodePacket(keyed.responder, tampered.data(), uint32_t(tampered.size()), out), 0u);
    tampered = sent[51];
    tampered.back() ^= 0x01;
    EXPECT_EQ(responder.decodePacket(keyed.responder, tampered.data(), uint32_t(tampered.size()), out), 0u)
        << "the MAC itself";
    // Holds only if the number is recorded after the MAC has been verified. Recorded earlier, a
    // forged packet would block the genuine one with the same number.
    EXPECT_TRUE(accept(51)) << "a rejected copy does not use up the number";
}

TEST_F(PeerCryptoAdapter, CertificatesAndDiscriminators) {
    // host "h", flag, an empty option, then a group after the marker.
    Bytes raw = {0x02, 0x00, 'h', 0x01, 0x0a, 0x00, 0x02, 0x15, 0x05};
    // The first byte of an option counts the bytes after it. 02 00 'h' takes three bytes and 01 0a
    // two, so the marker 00 sits at offset 5 and the signed part is 5 bytes long. The group option
    // 02 15 05 lies behind it.
    Adopted<Certificate> certificate(Certificate::parse(raw.data(), uint32_t(raw.size())));
    ASSERT_NE(certificate.get(), nullptr);
    EXPECT_EQ(certificate->signedLength(), 5u) << "the signed part ends at the empty option";
    EXPECT_FALSE(certificate->supportsGroup(5)) << "options after the marker are ignored";
    ASSERT_NE(certificate->hostName(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(certificate->hostName()->bytes())), "h");

    CryptoAdapter adapter(true);
    DataBuffer peerId;
    ASSERT_TRUE(adapter.peerIdDiscriminator(*certificate.get(), peerId));
    uint8_t digest[32];
    ASSERT_TRUE(sha256(raw.data(), 5, digest));
    // 0x21 is 33: one byte for the option type 0x0f and 32 for the digest.
    Bytes expected = {0x21, 0x0f};
    expected.insert(expected.end(), digest, digest + 32);
    EXPECT_EQ(bytesOf(peerId), expected) << "the peer ID covers only the signed part";

    struct Case {
        const char* what;
        Bytes discriminator;
        bool matches;
    };
    Bytes wrongId = expected;
    wrongId.back() ^= 1;
    // The refused rows fail for different reasons. An empty list names nobody, 05 00 announces
    // five bytes but holds one, and the short peer ID is a well-formed option with one digest byte
    // instead of 32.
    const Case cases[] = {
        {"its peer ID", expected, true},
        {"another peer ID", wrongId, false},
        {"its host name", {0x02, 0x00, 'h'}, true},
        {"another host name", {0x02, 0x00, 'g'}, false},
        {"the flag alone", {0x01, 0x0a}, true},
        {"host and flag", {0x02, 0x00, 'h', 0x01, 0x0a}, true},
        {"nothing", {}, false},
        {"a malformed list", {0x05, 0x00}, false},
        {"a short peer ID", {0x02, 0x0f, 0x01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adapter.discriminatorMatches(c.discriminator.data(), uint32_t(c.discriminator.size()),
                                               *certificate.get()),
                  c.matches)
            << c.what;

    DataBuffer own;
    ASSERT_TRUE(adapter.peerIdDiscriminator(*adapter.certificate(), own));
    EXPECT_TRUE(adapter.discriminatorNamesMe(own.bytes(), own.length()));
    // 64 characters is the length of a 32-byte digest written in hex.
    EXPECT_EQ(std::strlen(adapter.peerIdText()), 64u);

    // The first entry announces five bytes and holds one. The others end in 0x81, whose high bit
    // promises a further byte of a variable-length number, at the three places one can stand: the
    // option length, its type and its value.
    const Bytes malformed[] = {{0x05, 0x01}, {0x81}, {0x01, 0x81}, {0x02, 0x1d, 0x81}};
    for (const Bytes& bytes : malformed)
        EXPECT_EQ(Certificate::parse(bytes.data(), uint32_t(bytes.size())), nullptr);
    EXPECT_EQ(adapter.compareWithOwn(nullptr), -1);
    EXPECT_EQ(adapter.compareWithOwn(adapter.certificate()), 0);
    CryptoAdapter other(true);
    EXPECT_FALSE(CryptoAdapter::sameCertificate(adapter.certificate(), other.certificate()));
    // The order has to be antisymmetric, so that two peers comparing the same pair of certificates
    // reach opposite answers.
    EXPECT_EQ(adapter.compareWithOwn(other.certificate()), -other.compareWithOwn(adapter.certificate()));
}

TEST_F(PeerCryptoAdapter, MalformedKeyComponentsFailTheResponder) {
    CryptoAdapter initiator(true);
    CryptoAdapter responder(true);
    SessionCrypto* context = nullptr;
    DataBuffer good;
    Adopted<Certificate> responderCertificate(
        Certificate::parse(responder.certificate()->raw().bytes(), responder.certificate()->raw().length()));
    ASSERT_TRUE(initiator.createInitiatorComponent(*responderCertificate.get(), context, good));
    // Only the bytes in good are needed from here on; the context was made just to obtain them.
    release(context);
    struct Case {
        const char* what;
        Bytes component;
    };
    Bytes twoKeys = bytesOf(good);
    // Copies from good and not from twoKeys itself, since inserting a vector's own range into it
    // is not allowed.
    twoKeys.insert(twoKeys.end(), good.bytes(), good.bytes() + good.length());
    Bytes truncated = bytesOf(good);
    truncated.pop_back();
    // The handwritten rows have correct length bytes, 03 before three bytes and 02 before two, so
    // they must be refused for their content and not for their framing.
    const Case cases[] = {
        {"empty", {}},
        {"two keys", twoKeys},
        {"truncated", truncated},
        {"an unknown group", {0x03, 0x0d, 0x07, 0x05}},
        {"an HMAC offer of 3 bytes", {0x03, 0x1a, 0x02, 0x03}},
        {"an HMAC length without an offer", {0x03, 0x1a, 0x01, 0x0a}},
        {"a static key the certificate lacks", {0x02, 0x1d, 0x02}},
    };
    for (const Case& c : cases) {
        SessionCrypto* made = nullptr;
        DataBuffer answer;
        EXPECT_FALSE(responder.createResponderComponent(*initiator.certificate(), c.component.data(),
                                                        uint32_t(c.component.size()), made, answer))
            << c.what;
        // A refusal must leave neither a context nor a partial answer, so the caller has nothing
        // to release and nothing to send.
        EXPECT_EQ(made, nullptr) << c.what;
        EXPECT_EQ(answer.length(), 0u) << c.what;
    }
}

TEST_F(PeerCryptoAdapter, WithoutRandomBytesTheAdapterIsUnusable) {
    // A source that reports itself invalid and fails its fills. The adapter has to pass that on
    // through isValid instead of carrying on with keys that are not random.
    class NoRandom : public RandomFill {
    public:
        bool fill(void*, size_t) override { return false; }
        bool isValid() const override { return false; }
    };
    for (bool peerMode : {true, false}) {
        CryptoAdapter adapter(peerMode, nullptr, new NoRandom());
        EXPECT_FALSE(adapter.isValid()) << peerMode;
    }
}

}  // namespace
}  // namespace net::p2p
