#pragma once
// All cryptography of the peer transport: this endpoint's certificate and discriminator,
// the key components of the initial keying, the session keys agreed by Diffie-Hellman,
// and packet bodies under AES-128-CBC with a checksum or a truncated HMAC, optionally
// with session sequence numbers.
//
// Authenticity rests on the binding of a peer ID to a certificate: the peer ID is the
// SHA-256 of the certificate's signed part, and a certificate that carries a static key
// is keyed with that key only. Signatures are the one byte "X" and every check of them
// passes, which is what peers speak. Sessions with servers and with peers whose
// certificates carry no static key are therefore not authenticated.

#include <cstdint>

#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/DiffieHellman.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Uint256.h"

namespace net::p2p {

class RandomFill;

// Option numbers of certificates, key components and discriminators.
enum CryptoOption : uint8_t {
    kOptionHostName = 0,
    kOptionFlag = 10,
    kOptionEphemeralKey = 13,
    kOptionNonce = 14,
    kOptionPeerId = 15,
    kOptionSupportedGroup = 21,
    kOptionHmacNegotiation = 26,
    kOptionStaticKey = 29,
    kOptionSequenceNegotiation = 30,
};

struct DiffieHellmanGroup {
    int32_t id;
    uint32_t primeLength;
    uint32_t privateKeyLength;
};
// Groups 2, 5 and 14, ended by id -1.
extern const DiffieHellmanGroup kDiffieHellmanGroups[];
// The prime of a group of the table, big-endian, into `out`; false for another id.
bool diffieHellmanPrime(int32_t group, uint8_t* out, uint32_t capacity);

class Certificate : public RefCounted {
public:
    static constexpr uint8_t kHasFlagOption = 0x01;
    static constexpr uint8_t kHasStaticKeys = 0x02;
    static constexpr uint8_t kGroup2 = 0x04;
    static constexpr uint8_t kGroup5 = 0x08;
    static constexpr uint8_t kGroup14 = 0x10;

    // Null for a malformed option list.
    static Certificate* parse(const uint8_t* bytes, uint32_t length);

    const DataBuffer& raw() const { return m_raw; }
    uint32_t signedLength() const { return m_signedLength; }
    // With its terminating 0; null when there is none.
    const DataBuffer* hostName() const { return m_hasHostName ? &m_hostName : nullptr; }
    uint8_t flags() const { return m_flags; }
    bool supportsGroup(int32_t group) const;
    // The static public key of a group, or null.
    const uint8_t* staticKey(int32_t group, uint32_t* length) const;

private:
    DataBuffer m_raw;
    uint32_t m_signedLength = 0;
    DataBuffer m_hostName;
    bool m_hasHostName = false;
    uint32_t m_keyOffsets[3] = {};
    uint32_t m_keyLengths[3] = {};
    uint8_t m_flags = 0;
};

class EndpointDiscriminator : public RefCounted {
public:
    // Null for a malformed option list.
    static EndpointDiscriminator* parse(const uint8_t* bytes, uint32_t length);
    static EndpointDiscriminator* fromCertificate(const Certificate& certificate);

    bool hasPeerId() const { return m_hasPeerId; }
    const uint8_t* peerId() const { return m_peerId; }
    // Lower-case hexadecimal, 64 digits and a terminating 0.
    const char* peerIdText();
    bool hasHostName() const { return m_hasHostName; }
    // With its terminating 0.
    const DataBuffer& hostName() const { return m_hostName; }
    bool hasFlagOption() const { return m_hasFlag; }
    bool serialize(DataBuffer& out) const;

private:
    uint8_t m_peerId[kSha256DigestLength] = {};
    bool m_hasPeerId = false;
    char m_peerIdText[2 * kSha256DigestLength + 1] = {};
    DataBuffer m_hostName;
    bool m_hasHostName = false;
    DataBuffer m_flagValue;
    bool m_hasFlag = false;
};

class SessionCrypto : public RefCounted {
public:
    SessionCrypto() = default;
    ~SessionCrypto() override;

    int32_t group() const { return m_group; }
    bool sendsHmac() const { return m_sendHmacLength != 0; }
    bool expectsHmac() const { return m_receiveHmacLength != 0; }
    bool sendsSequenceNumbers() const { return m_sendSequenceMode == 1; }
    bool expectsSequenceNumbers() const { return m_receivedSequences != nullptr; }
    uint32_t sendHmacLength() const { return m_sendHmacLength; }
    uint32_t receiveHmacLength() const { return m_receiveHmacLength; }

protected:
    virtual AesCipher* newCipher() { return new AesCipher(); }

private:
    friend class CryptoAdapter;

    AesCipher* m_encrypt = nullptr;
    AesCipher* m_decrypt = nullptr;
    DiffieHellman* m_diffieHellman = nullptr;
    int32_t m_group = -1;
    HmacSha256* m_sendHmac = nullptr;
    uint32_t m_sendHmacMode = 0;
    uint32_t m_sendHmacLength = 0;
    HmacSha256* m_receiveHmac = nullptr;
    uint32_t m_receiveHmacMode = 0;
    uint32_t m_receiveHmacLength = 0;
    uint32_t m_sendSequenceMode = 0;
    uint64_t m_nextSendSequence = 0;
    uint32_t m_receiveSequenceMode = 0;
    RangeSet* m_receivedSequences = nullptr;
    DataBuffer* m_ownComponent = nullptr;
    DataBuffer* m_peerComponent = nullptr;
    uint8_t m_nearNonce[kSha256DigestLength] = {};
    uint8_t m_farNonce[kSha256DigestLength] = {};
};

class CryptoAdapter : public RefCounted {
public:
    static constexpr char kDefaultKey[] = "Lunar Kestrel 91";
    static constexpr uint32_t kDefaultHmacLength = 10;
    // Modes of HMACs and sequence numbers. Sending: willing, always, never. Receiving:
    // accept, request, require.
    static constexpr uint32_t kWilling = 0, kAlways = 1, kNever = 2;
    static constexpr uint32_t kAccept = 0, kRequest = 1, kRequire = 2;

    // Takes over the reference to `random`; without one the system's random device is
    // used. A certificate needs random bytes: `isValid` is false when they could not be
    // had, and such an adapter must not be used.
    CryptoAdapter(bool peerMode, const char* hostName = nullptr, RandomFill* random = nullptr);
    ~CryptoAdapter() override;
    bool isValid() const { return m_valid; }

    // Settings, before any handshake.
    void setPreferredGroup(int32_t group) { m_preferredGroup = group; }
    void setLongKeys(bool on) { m_longKeys = on; }
    void setHmacModes(uint32_t send, uint32_t receive, uint32_t length) {
        m_hmacSendMode = send;
        m_hmacReceiveMode = receive;
        m_hmacLength = length;
    }
    void setSequenceModes(uint32_t send, uint32_t receive) {
        m_sequenceSendMode = send;
        m_sequenceReceiveMode = receive;
    }
    // 16 bytes; peers that talk to each other must use the same key.
    void setDefaultKey(const uint8_t key[16]);

    const Certificate* certificate() const { return m_certificate; }
    const EndpointDiscriminator* discriminator() const { return m_discriminator; }
    const char* peerIdText() { return m_discriminator->peerIdText(); }

    // The initiator's context and key component, towards a peer of that certificate.
    bool createInitiatorComponent(const Certificate& peer, SessionCrypto*& context, DataBuffer& component);
    // The responder's context, key component and keys, for that initiator.
    bool createResponderComponent(const Certificate& initiator, const uint8_t* initiatorComponent,
                                  uint32_t componentLength, SessionCrypto*& context, DataBuffer& component);
    // The initiator's keys, from the responder's answer.
    bool computeInitiatorKeys(SessionCrypto* context, const uint8_t* responderComponent,
                              uint32_t componentLength, const Certificate& responder);
    uint32_t nearNonce(const SessionCrypto* context, uint8_t* out) const;
    uint32_t farNonce(const SessionCrypto* context, uint8_t* out) const;

    Certificate* decodeCertificate(const uint8_t* bytes, uint32_t length) const {
        return Certificate::parse(bytes, length);
    }
    void releaseCertificate(Certificate* certificate) const {
        if (certificate != m_certificate) release(certificate);
    }
    bool ownCertificate(DataBuffer& out) const { return out.appendBuffer(&m_certificate->raw()); }
    bool sign(const uint8_t* bytes, uint32_t length, DataBuffer& signature) const;
    bool verifySignature(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const Certificate&) const {
        return true;
    }
    bool validateCertificate(const Certificate&) const { return true; }
    SessionCrypto* defaultContext();
    void releaseContext(SessionCrypto* context) {
        if (context != m_defaultContext) release(context);
    }

    // The packet body for `context` (the default context when null) into `out`, which
    // must hold `capacity` bytes; 0 when it does not fit or the context is not keyed.
    uint32_t encodePacket(SessionCrypto* context, const uint8_t* plain, uint32_t length, uint8_t* out,
                          uint32_t capacity);
    // The plaintext (padding included) into `out`, which must hold `length` bytes; 0 for
    // a datagram that is malformed, tampered with or replayed.
    uint32_t decodePacket(SessionCrypto* context, const uint8_t* cipher, uint32_t length, uint8_t* out);

    int compareWithOwn(const Certificate* certificate) const;
    static bool sameCertificate(const Certificate* a, const Certificate* b);
    bool randomBytes(void* buffer, uint32_t length);
    bool encodeDiscriminator(const EndpointDiscriminator* discriminator, DataBuffer& out) const;
    bool peerIdDiscriminator(const Certificate& certificate, DataBuffer& out) const;
    bool discriminatorNamesMe(const uint8_t* bytes, uint32_t length) const {
        return discriminatorMatches(bytes, length, *m_certificate);
    }
    bool discriminatorMatches(const uint8_t* bytes, uint32_t length, const Certificate& certificate) const;
    static void ringAddress(const uint8_t* bytes, uint32_t length, Uint256& out);
    void ownRingAddress(Uint256& out) const;
    static SessionCrypto* newSessionCrypto() { return new SessionCrypto(); }

private:
    SessionCrypto* newNegotiatingContext() const;
    bool deriveKeys(SessionCrypto* context, const uint8_t* peerKey, uint32_t peerKeyLength);
    bool newDiffieHellman(SessionCrypto* context, int32_t group, bool staticKey);
    bool appendNegotiation(const SessionCrypto* context, DataBuffer& out) const;

    uint8_t m_staticPrivateKey[16] = {};
    bool m_staticMode = false;
    RandomFill* m_random = nullptr;
    SessionCrypto* m_defaultContext = nullptr;
    EndpointDiscriminator* m_discriminator = nullptr;
    Certificate* m_certificate = nullptr;
    int32_t m_preferredGroup = 2;
    bool m_longKeys = false;
    uint32_t m_hmacSendMode = kWilling;
    uint32_t m_hmacLength = kDefaultHmacLength;
    // HMACs and sequence numbers are asked for; a peer that declines gets the checksum.
    uint32_t m_hmacReceiveMode = kRequest;
    uint32_t m_sequenceSendMode = kWilling;
    uint32_t m_sequenceReceiveMode = kRequest;
    uint8_t m_defaultKey[16];
    bool m_valid = false;
};

}  // namespace net::p2p
