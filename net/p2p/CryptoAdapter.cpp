/*
 * Sets up encrypted sessions between two endpoints and codes their packets. An adapter builds its
 * own certificate once; the initiator then makes a component, the responder answers with its own
 * and derives keys at once, and the initiator derives the matching keys from that answer. Both
 * sides feed the exact component bytes into the derivation, so each context keeps its copies until
 * the keys exist. Afterwards the context alone decides how packets are encoded and decoded: with a
 * MAC or a checksum, with or without sequence numbers. Packets without a session use a context
 * made from the default key.
 */
#include "net/p2p/CryptoAdapter.h"

#include <openssl/bn.h>

#include <cstring>
#include <initializer_list>

#include "net/p2p/support/Random.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

// Each row holds a group's id, prime length and private key length in bytes; an id of -1 ends the
// table. The row number is also the shift for the certificate's group flags and the index of its
// key arrays, so the order of rows matters.
const DiffieHellmanGroup kDiffieHellmanGroups[] = {{2, 128, 16}, {5, 192, 32}, {14, 256, 48}, {-1, 0, 0}};

namespace {
namespace crypto_options {

// Gives 0, 1 and 2 for groups 2, 5 and 14, and -1 for others. A negative id never matches, because
// the loop stops at the end row first.
int groupIndex(int32_t group) {
    for (int i = 0; kDiffieHellmanGroups[i].id >= 0; ++i)
        if (kDiffieHellmanGroups[i].id == group) return i;
    return -1;
}

// One option of a list: its type and value, or a marker (length 0).
struct Option {
    // When set, type, value and length are left unset, so callers must test this first.
    bool marker;
    uint64_t type;
    // Points into the bytes being parsed and is not owned.
    const uint8_t* value;
    uint32_t length;
    uint32_t offset;  // of the option's first byte
};

// Reads the option at `cursor`; false for a malformed one.
bool nextOption(const uint8_t* start, const uint8_t*& cursor, const uint8_t* end, Option& option) {
    uint64_t length = 0;
    uint32_t used = readOptionLength(cursor, length, end);
    if (!used) return false;
    // Taken before the cursor moves past the length, so that Certificate::parse can cut its signed
    // part exactly where a marker begins.
    option.offset = static_cast<uint32_t>(cursor - start);
    cursor += used;
    option.marker = length == 0;
    if (option.marker) return true;
    // The length covers type and value together: a length of 3 with a one-byte type leaves a
    // two-byte value.
    const uint8_t* valueEnd = cursor + length;
    uint32_t typeLength = readVLU(cursor, option.type, valueEnd);
    if (!typeLength) return false;
    option.value = cursor + typeLength;
    option.length = static_cast<uint32_t>(valueEnd - option.value);
    // The cursor reaches the next option only on success; after a failure it may stand inside the
    // bad one.
    cursor = valueEnd;
    return true;
}

// The value is the flag byte, followed by the number when `vlu` is given; without it the value is
// one byte long.
bool appendByteOption(uint64_t type, uint8_t flags, const uint64_t* vlu, DataBuffer& out) {
    uint8_t value[1 + kMaxVluLength];
    value[0] = flags;
    uint32_t length = 1 + (vlu ? writeVLU(*vlu, value + 1) : 0);
    return appendOption(type, value, length, &out);
}

// What a key component says.
struct Component {
    // Stays -1 when the component carries no key option, which the responder refuses.
    int32_t group = -1;
    // The sender's public key is then in its certificate, not in the component.
    bool staticKey = false;
    // Points into the parsed component, which must outlive this struct.
    const uint8_t* publicKey = nullptr;
    uint32_t publicKeyLength = 0;
    uint8_t hmacFlags = 0;
    uint64_t hmacLength = 0;
    uint8_t sequenceFlags = 0;
};

bool parseComponent(const uint8_t* bytes, uint32_t length, Component& component) {
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    bool haveKey = false;
    while (cursor < end) {
        Option option;
        if (!nextOption(bytes, cursor, end, option)) return false;
        // Markers are skipped here, while in a certificate the first one ends the parse.
        if (option.marker) continue;
        const uint8_t* valueEnd = option.value + option.length;
        if (option.type == kOptionEphemeralKey || option.type == kOptionStaticKey) {
            // One key option per component, whether ephemeral or static; a second one fails the
            // parse.
            if (haveKey) return false;
            haveKey = true;
            uint64_t group = 0;
            uint32_t used = readVLU(option.value, group, valueEnd);
            // The 64-bit value is bounded before the cast, so a large number cannot turn into a
            // known group.
            if (!used || group > INT32_MAX || groupIndex(static_cast<int32_t>(group)) < 0) return false;
            component.group = static_cast<int32_t>(group);
            component.staticKey = option.type == kOptionStaticKey;
            // For a static key option only the group is used; whatever follows it is ignored.
            if (!component.staticKey) {
                component.publicKey = option.value + used;
                component.publicKeyLength = option.length - used;
            }
        } else if (option.type == kOptionHmacNegotiation) {
            if (!option.length) return false;
            component.hmacFlags = option.value[0];
            if (!readVLU(option.value + 1, component.hmacLength, valueEnd)) return false;
            // The bits 0x02 (willing) and 0x04 (always) are offers to send an HMAC. An offer must
            // name 4 to 32 bytes, 32 being a whole SHA-256 digest; without an offer the length
            // must be 0.
            bool offers = component.hmacFlags & 0x06;
            if (offers ? component.hmacLength < 4 || component.hmacLength > 32 : component.hmacLength != 0)
                return false;
        } else if (option.type == kOptionSequenceNegotiation) {
            if (!option.length) return false;
            component.sequenceFlags = option.value[0];
        }
    }
    // Option types not handled above, such as the nonce, are passed over; they still count in the
    // key derivation, which takes the component's raw bytes.
    return true;
}

}  // namespace crypto_options
}  // namespace

using crypto_options::Component;
using crypto_options::Option;

// Writes the prime big-endian, padded to the group's full length; false for a group outside the
// table or a buffer that is too small.
bool diffieHellmanPrime(int32_t group, uint8_t* out, uint32_t capacity) {
    BIGNUM* prime = nullptr;
    switch (group) {
        case 2:
            // With a null argument OpenSSL allocates the number, so it has to be freed below
            // whether or not the copy succeeds.
            prime = BN_get_rfc2409_prime_1024(nullptr);
            break;
        case 5:
            prime = BN_get_rfc3526_prime_1536(nullptr);
            break;
        case 14:
            prime = BN_get_rfc3526_prime_2048(nullptr);
            break;
        default:
            return false;
    }
    if (!prime) return false;
    // Cannot be -1 here: the switch lets through only groups that are in the table.
    int index = crypto_options::groupIndex(group);
    bool ok = capacity >= kDiffieHellmanGroups[index].primeLength &&
              BN_bn2binpad(prime, out, static_cast<int>(kDiffieHellmanGroups[index].primeLength)) > 0;
    BN_free(prime);
    return ok;
}

// Gives a new certificate that the caller must release, or fails as a whole on a malformed option.
Certificate* Certificate::parse(const uint8_t* bytes, uint32_t length) {
    if (!bytes && length) return nullptr;
    Certificate* certificate = new Certificate();
    // The bytes are copied first and the parse runs over the copy, so the recorded offsets fit
    // `m_raw` and the caller's buffer may go afterwards.
    if (!certificate->m_raw.append(bytes, length)) return release(certificate);
    const uint8_t* start = certificate->m_raw.bytes();
    const uint8_t* cursor = start;
    const uint8_t* end = start + length;
    // Without a marker the whole certificate counts as signed.
    certificate->m_signedLength = length;
    while (cursor < end) {
        Option option;
        if (!crypto_options::nextOption(start, cursor, end, option)) return release(certificate);
        if (option.marker) {
            // With a marker at offset 90 of 120 bytes the signed part is the first 90. The later
            // bytes stay in `m_raw`, but their options are not read and do not enter the peer id.
            certificate->m_signedLength = option.offset;
            break;
        }
        const uint8_t* valueEnd = option.value + option.length;
        uint64_t group = 0;
        uint32_t used = 0;
        int index = -1;
        switch (option.type) {
            case kOptionHostName:
                // A repeated host name replaces the earlier one. The stored length includes the
                // appended NUL, which serialize subtracts again.
                certificate->m_hostName.setLength(0);
                if (!certificate->m_hostName.append(option.value, option.length) ||
                    !certificate->m_hostName.append("", 1))
                    return release(certificate);
                certificate->m_hasHostName = true;
                break;
            case kOptionFlag:
                // Only the option's presence is kept; its value is ignored.
                certificate->m_flags |= kHasFlagOption;
                break;
            case kOptionSupportedGroup:
            case kOptionStaticKey:
                used = readVLU(option.value, group, valueEnd);
                if (!used) return release(certificate);
                // The comparison is made on the 64-bit value, so the cast is reached only by small
                // numbers. An unknown group is skipped and does not fail the certificate.
                index = group <= 14 ? crypto_options::groupIndex(static_cast<int32_t>(group)) : -1;
                if (index < 0) break;
                // Relies on the group flags being consecutive bits in table order: group 14 has
                // index 2 and sets `kGroup2 << 2`.
                certificate->m_flags |= kGroup2 << index;
                if (option.type == kOptionStaticKey) {
                    certificate->m_flags |= kHasStaticKeys;
                    // The key starts after the group number, and its length leaves that number
                    // out.
                    certificate->m_keyOffsets[index] = static_cast<uint32_t>(option.value + used - start);
                    certificate->m_keyLengths[index] = option.length - used;
                }
                break;
            default:
                break;
        }
    }
    return certificate;
}

// Once a certificate has any static key, only groups with a non-empty key count, even if other
// groups are listed as supported.
bool Certificate::supportsGroup(int32_t group) const {
    int index = crypto_options::groupIndex(group);
    if (index < 0) return false;
    if (m_flags & kHasStaticKeys) return m_keyLengths[index] != 0;
    return m_flags & (kGroup2 << index);
}

// The result points into the certificate and lives as long as it does. When there is no key,
// `length` is left unchanged.
const uint8_t* Certificate::staticKey(int32_t group, uint32_t* length) const {
    int index = crypto_options::groupIndex(group);
    if (index < 0 || !m_keyLengths[index]) return nullptr;
    if (length) *length = m_keyLengths[index];
    return m_raw.bytes() + m_keyOffsets[index];
}

// Markers and unknown options are skipped. Empty input gives a discriminator with no fields, which
// discriminatorMatches treats as matching nothing.
EndpointDiscriminator* EndpointDiscriminator::parse(const uint8_t* bytes, uint32_t length) {
    if (!bytes && length) return nullptr;
    EndpointDiscriminator* discriminator = new EndpointDiscriminator();
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    while (cursor < end) {
        Option option;
        if (!crypto_options::nextOption(bytes, cursor, end, option)) return release(discriminator);
        if (option.marker) continue;
        if (option.type == kOptionPeerId) {
            // A peer id is a SHA-256 digest, so any other length fails the parse and cannot leave
            // it half filled.
            if (option.length != kSha256DigestLength) return release(discriminator);
            std::memcpy(discriminator->m_peerId, option.value, kSha256DigestLength);
            discriminator->m_hasPeerId = true;
        } else if (option.type == kOptionHostName) {
            discriminator->m_hostName.setLength(0);
            if (!discriminator->m_hostName.append(option.value, option.length) ||
                !discriminator->m_hostName.append("", 1))
                return release(discriminator);
            discriminator->m_hasHostName = true;
        } else if (option.type == kOptionFlag) {
            discriminator->m_flagValue.setLength(0);
            if (!discriminator->m_flagValue.append(option.value, option.length))
                return release(discriminator);
            discriminator->m_hasFlag = true;
        }
    }
    return discriminator;
}

// The peer id is the hash of the certificate's signed part, so bytes from the marker on do not
// change an endpoint's identity.
EndpointDiscriminator* EndpointDiscriminator::fromCertificate(const Certificate& certificate) {
    EndpointDiscriminator* discriminator = new EndpointDiscriminator();
    if (!sha256(certificate.raw().bytes(), certificate.signedLength(), discriminator->m_peerId))
        return release(discriminator);
    discriminator->m_hasPeerId = true;
    // Only the presence carries over; the flag's value stays empty and is written as an empty
    // option.
    discriminator->m_hasFlag = certificate.flags() & Certificate::kHasFlagOption;
    if (const DataBuffer* host = certificate.hostName()) {
        if (!discriminator->m_hostName.appendBuffer(host)) return release(discriminator);
        discriminator->m_hasHostName = true;
    }
    return discriminator;
}

// The text is 64 hex digits and a NUL, high half of each byte first: 0xa7 becomes "a7". It lives
// in the object and is written anew by each call.
const char* EndpointDiscriminator::peerIdText() {
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < kSha256DigestLength; ++i) {
        m_peerIdText[2 * i] = kDigits[m_peerId[i] >> 4];
        m_peerIdText[2 * i + 1] = kDigits[m_peerId[i] & 0xf];
    }
    m_peerIdText[2 * kSha256DigestLength] = 0;
    return m_peerIdText;
}

bool EndpointDiscriminator::serialize(DataBuffer& out) const {
    uint32_t before = out.length();
    // Fields that are not set are left out. The host name goes without its NUL, so parsing the
    // result adds exactly one again.
    bool ok = (!m_hasPeerId || appendOption(kOptionPeerId, m_peerId, kSha256DigestLength, &out)) &&
              (!m_hasHostName ||
               appendOption(kOptionHostName, m_hostName.bytes(), m_hostName.length() - 1, &out)) &&
              (!m_hasFlag || appendOption(kOptionFlag, m_flagValue.bytes(), m_flagValue.length(), &out));
    // Cuts off options already appended, so a failed call leaves `out` at its former length.
    if (!ok) out.setLength(before);
    return ok;
}

SessionCrypto::~SessionCrypto() {
    release(m_encrypt);
    release(m_decrypt);
    release(m_diffieHellman);
    release(m_sendHmac);
    release(m_receiveHmac);
    release(m_receivedSequences);
    release(m_ownComponent);
    release(m_peerComponent);
    // The nonces are derived from the shared secret and sit in the object itself, so they are
    // cleared before its memory goes.
    wipe(m_nearNonce, sizeof m_nearNonce);
    wipe(m_farNonce, sizeof m_farNonce);
}

// Peer mode lists groups in the certificate and makes a new key pair for each session. The other
// mode puts one group 2 public key in the certificate and keeps its private key for the adapter's
// lifetime. The adapter owns `random` and releases it in the destructor.
CryptoAdapter::CryptoAdapter(bool peerMode, const char* hostName, RandomFill* random)
    : m_random(random ? random : new RandomSource()) {
    std::memcpy(m_defaultKey, kDefaultKey, sizeof m_defaultKey);
    m_staticMode = !peerMode;
    DataBuffer certificateBytes;
    bool ok = m_random->isValid();
    if (ok && peerMode) {
        uint8_t nonce[64];
        uint64_t groups[] = {2, 5, 14};
        // The random nonce lies in the signed part, so it enters the peer id and gives separate
        // adapters different ids.
        ok = randomBytes(nonce, sizeof nonce) && appendOption(kOptionFlag, nullptr, 0, &certificateBytes) &&
             appendOption(kOptionNonce, nonce, sizeof nonce, &certificateBytes);
        for (uint64_t group : groups) {
            uint8_t value[kMaxVluLength];
            ok = ok && appendOption(kOptionSupportedGroup, value, writeVLU(group, value), &certificateBytes);
        }
    } else if (ok) {
        DiffieHellman diffieHellman;
        uint8_t prime[128];
        uint32_t keyLength = 0;
        const uint8_t* publicKey = nullptr;
        // The private key is kept in the adapter because newDiffieHellman loads it again for each
        // static session. The 128-byte prime buffer fits group 2 only.
        ok = randomBytes(m_staticPrivateKey, sizeof m_staticPrivateKey) &&
             diffieHellmanPrime(2, prime, sizeof prime) && diffieHellman.setGenerator(2) &&
             diffieHellman.setPrime(prime, sizeof prime) &&
             diffieHellman.setPrivateKey(m_staticPrivateKey, sizeof m_staticPrivateKey) &&
             (publicKey = diffieHellman.publicKey(&keyLength)) != nullptr;
        if (ok) {
            DataBuffer value;
            // The group number and then the key, the layout Certificate::parse splits again.
            ok = appendVLU(2, &value) && value.append(publicKey, keyLength) &&
                 appendOption(kOptionStaticKey, value.bytes(), value.length(), &certificateBytes);
        }
    }
    if (ok && hostName)
        ok = appendOption(kOptionHostName, hostName, static_cast<uint32_t>(std::strlen(hostName)),
                          &certificateBytes);
    // The adapter's own certificate goes through the same parser as a peer's, so its flags, key
    // offsets and signed length follow the same rules.
    if (ok) m_certificate = Certificate::parse(certificateBytes.bytes(), certificateBytes.length());
    if (m_certificate) m_discriminator = EndpointDiscriminator::fromCertificate(*m_certificate);
    // Failures in the constructor show only here. Other methods use `m_certificate` without a
    // test, so an adapter that is not valid must not be used for sessions.
    m_valid = ok && m_discriminator;
}

CryptoAdapter::~CryptoAdapter() {
    wipe(m_staticPrivateKey, sizeof m_staticPrivateKey);
    wipe(m_defaultKey, sizeof m_defaultKey);
    release(m_random);
    release(m_defaultContext);
    release(m_discriminator);
    release(m_certificate);
}

// Must come before the first use of the default context, which is built once from this key and
// then kept.
void CryptoAdapter::setDefaultKey(const uint8_t key[16]) {
    std::memcpy(m_defaultKey, key, sizeof m_defaultKey);
}

bool CryptoAdapter::randomBytes(void* buffer, uint32_t length) {
    return m_random->fill(buffer, length);
}

// Starts from the adapter's wishes; negotiate later overwrites them in the context with what was
// agreed, leaving the adapter's settings as they are.
SessionCrypto* CryptoAdapter::newNegotiatingContext() const {
    SessionCrypto* context = new SessionCrypto();
    context->m_sendHmacMode = m_hmacSendMode;
    context->m_sendHmacLength = m_hmacLength ? m_hmacLength : kDefaultHmacLength;
    // A send length of 0 means no HMAC: negotiate will not turn it on, and encodePacket writes a
    // checksum in its place.
    if (m_hmacSendMode == kNever) context->m_sendHmacLength = 0;
    context->m_receiveHmacMode = m_hmacReceiveMode;
    context->m_sendSequenceMode = m_sequenceSendMode;
    context->m_receiveSequenceMode = m_sequenceReceiveMode;
    return context;
}

bool CryptoAdapter::newDiffieHellman(SessionCrypto* context, int32_t group, bool staticKey) {
    int index = crypto_options::groupIndex(group);
    if (index < 0) return false;
    const DiffieHellmanGroup& table = kDiffieHellmanGroups[index];
    // Large enough for group 14, the table's longest prime.
    uint8_t prime[256];
    DiffieHellman* diffieHellman = new DiffieHellman();
    // The three groups share generator 2. An ephemeral private key takes the table's length,
    // doubled with `m_longKeys`: 48 bytes become 96 for group 14.
    bool ok = diffieHellmanPrime(group, prime, sizeof prime) && diffieHellman->setGenerator(2) &&
              diffieHellman->setPrime(prime, table.primeLength) &&
              (staticKey ? diffieHellman->setPrivateKey(m_staticPrivateKey, sizeof m_staticPrivateKey)
                         : diffieHellman->generatePrivateKey(table.privateKeyLength * (m_longKeys ? 2 : 1),
                                                             *m_random));
    if (!ok) {
        release(diffieHellman);
        return false;
    }
    // The old key pair is replaced only now, so a failure leaves the context as it was. The group
    // is kept because computeInitiatorKeys compares the answer with it.
    release(context->m_diffieHellman);
    context->m_diffieHellman = diffieHellman;
    context->m_group = group;
    return true;
}

// In both flag bytes 0x01 asks the peer to send, 0x02 says this side is willing to, and 0x04 says
// it always will. Always sending a 10-byte HMAC and requesting one gives flags 0x05 and length 10.
bool CryptoAdapter::appendNegotiation(const SessionCrypto* context, DataBuffer& out) const {
    uint8_t hmacFlags = 0;
    if (context->m_receiveHmacMode == kRequest || context->m_receiveHmacMode == kRequire) hmacFlags |= 0x01;
    if (context->m_sendHmacMode == kAlways) hmacFlags |= 0x04;
    if (context->m_sendHmacMode == kWilling) hmacFlags |= 0x02;
    // Without an offer the length must be 0, or the peer's parseComponent rejects the component.
    uint64_t hmacLength = (hmacFlags & 0x06) ? context->m_sendHmacLength & 0x7f : 0;
    uint8_t sequenceFlags = 0;
    if (context->m_receiveSequenceMode == kRequest || context->m_receiveSequenceMode == kRequire)
        sequenceFlags |= 0x01;
    if (context->m_sendSequenceMode == kWilling) sequenceFlags |= 0x02;
    if (context->m_sendSequenceMode == kAlways) sequenceFlags |= 0x04;
    return crypto_options::appendByteOption(kOptionHmacNegotiation, hmacFlags, &hmacLength, out) &&
           crypto_options::appendByteOption(kOptionSequenceNegotiation, sequenceFlags, nullptr, out);
}

namespace {
namespace crypto_options {

// HMAC and sequence-number negotiation against the peer's options; `responder` applies
// the tests of the side that answers.
bool negotiate(const Component& peer, bool responder, uint32_t& sendMode, uint32_t& sendLength,
               uint32_t& receiveMode, uint32_t& receiveLength, uint32_t& sequenceSendMode,
               uint32_t& sequenceReceiveMode, bool& sequenceSet) {
    // The mode and length references hold this side's wishes on entry and the agreed values on
    // return. The responder runs this before writing its answer, so the answer states the result;
    // the initiator then applies it to that answer.
    uint8_t flags = peer.hmacFlags;
    uint32_t length = static_cast<uint32_t>(peer.hmacLength);
    if (receiveMode == CryptoAdapter::kRequire && (length == 0 || (responder && !(flags & 0x06))))
        return false;
    // The receiver takes the length the peer announced, not one of its own.
    receiveLength = length;
    // A responder that merely accepts does not take up a merely willing peer. Flags 0x02 with
    // length 10 give 0 under kAccept but 10 under kRequest.
    if (responder && !(flags & 0x04) && receiveMode == CryptoAdapter::kAccept) receiveLength = 0;
    // An HMAC is sent when this side has a length and either the peer asked or this side always
    // sends. Otherwise length and mode are both cleared, so that they agree.
    if (sendLength && ((flags & 0x01) || sendMode == CryptoAdapter::kAlways)) {
        sendMode = CryptoAdapter::kAlways;
    } else {
        sendLength = 0;
        sendMode = CryptoAdapter::kNever;
    }
    // For a responder this also sets bit 0x01 in the answer, which tells the initiator to start
    // sending.
    if (receiveLength) receiveMode = CryptoAdapter::kRequire;

    // The HMAC values are already overwritten here, so a refusal below leaves them changed in the
    // caller's context.
    uint8_t sequence = peer.sequenceFlags;
    bool asking =
        sequenceReceiveMode == CryptoAdapter::kRequest || sequenceReceiveMode == CryptoAdapter::kRequire;
    if (responder) {
        if (sequenceReceiveMode == CryptoAdapter::kRequire && !(sequence & 0x06)) return false;
        // Sequence numbers are expected when the peer always sends them, or when it is willing and
        // this side asks.
        sequenceSet = (sequence & 0x04) || ((sequence & 0x02) && asking);
        sequenceSendMode = sequenceSendMode == CryptoAdapter::kAlways ||
                                   ((sequence & 0x01) && sequenceSendMode != CryptoAdapter::kNever)
                               ? CryptoAdapter::kAlways
                               : CryptoAdapter::kNever;
    } else {
        // The answer is final, so being willing is not enough for an initiator that requires
        // sequence numbers: the responder must say always.
        if (sequenceReceiveMode == CryptoAdapter::kRequire && !(sequence & 0x04)) return false;
        // The responder will expect numbers that this side is set never to send, so the session
        // cannot work.
        if ((sequence & 0x01) && sequenceSendMode == CryptoAdapter::kNever) return false;
        sequenceSet = sequence & 0x04;
        sequenceSendMode = sequenceSendMode == CryptoAdapter::kAlways || (sequence & 0x01)
                               ? CryptoAdapter::kAlways
                               : CryptoAdapter::kNever;
    }
    // A responder's answer shows kRequire as bit 0x01, which makes the initiator send the numbers.
    sequenceReceiveMode = sequenceSet ? CryptoAdapter::kRequire : CryptoAdapter::kAccept;
    return true;
}

}  // namespace crypto_options
}  // namespace

// On success the caller owns `context` and must hand it to computeInitiatorKeys with the
// responder's answer; until then it has no ciphers.
bool CryptoAdapter::createInitiatorComponent(const Certificate& peer, SessionCrypto*& context,
                                             DataBuffer& component) {
    context = nullptr;
    SessionCrypto* made = newNegotiatingContext();
    DataBuffer* own = new DataBuffer();
    bool ok;
    if (m_staticMode) {
        // The key pair is the same for each static session, so this fresh nonce is what makes the
        // component, and with it the derived keys, differ.
        uint8_t nonce[64];
        uint8_t group[1] = {2};
        ok = peer.supportsGroup(2) && newDiffieHellman(made, 2, true) &&
             appendOption(kOptionStaticKey, group, 1, own) && randomBytes(nonce, sizeof nonce) &&
             appendOption(kOptionNonce, nonce, sizeof nonce, own);
    } else {
        int32_t group = -1;
        // The preferred group wins if both certificates support it; otherwise the first common one
        // of 14, 5 and 2 is taken, the largest prime first.
        if (peer.supportsGroup(m_preferredGroup) && m_certificate->supportsGroup(m_preferredGroup)) {
            group = m_preferredGroup;
        } else {
            for (int32_t candidate : {14, 5, 2})
                if (group < 0 && peer.supportsGroup(candidate) && m_certificate->supportsGroup(candidate))
                    group = candidate;
        }
        uint32_t keyLength = 0;
        const uint8_t* key = nullptr;
        DataBuffer value;
        ok = group >= 0 && newDiffieHellman(made, group, false) &&
             (key = made->m_diffieHellman->publicKey(&keyLength)) != nullptr &&
             appendVLU(static_cast<uint64_t>(group), &value) && value.append(key, keyLength) &&
             appendOption(kOptionEphemeralKey, value.bytes(), value.length(), own);
    }
    // What is sent and what is kept must be the same bytes, since both sides derive the keys from
    // them.
    ok = ok && appendNegotiation(made, *own) && component.append(own->bytes(), own->length());
    if (!ok) {
        release(own);
        release(made);
        return false;
    }
    // The context takes the buffer over only on success, which is why the failing path releases
    // the two separately.
    made->m_ownComponent = own;
    context = made;
    return true;
}

// Does the responder's whole part in one call: on success the context already has its keys, and
// `component` has the answer appended for the initiator.
bool CryptoAdapter::createResponderComponent(const Certificate& initiator, const uint8_t* initiatorComponent,
                                             uint32_t componentLength, SessionCrypto*& context,
                                             DataBuffer& component) {
    context = nullptr;
    Component peer;
    if (!initiatorComponent || !crypto_options::parseComponent(initiatorComponent, componentLength, peer))
        return false;
    // The initiator has already picked the group, so it is only checked against both certificates;
    // there is no fallback to another one.
    if (peer.group < 0 || !initiator.supportsGroup(peer.group) || !m_certificate->supportsGroup(peer.group))
        return false;
    const uint8_t* peerKey = peer.publicKey;
    uint32_t peerKeyLength = peer.publicKeyLength;
    // The static key comes from the initiator's certificate, and its length replaces the one from
    // the component.
    if (peer.staticKey) peerKey = initiator.staticKey(peer.group, &peerKeyLength);
    if (!peerKey || !peerKeyLength) return false;

    SessionCrypto* made = newNegotiatingContext();
    bool sequenceSet = false;
    DataBuffer* own = new DataBuffer();
    DataBuffer* far = new DataBuffer();
    // Handed to the context at once, so releasing the context on any later failure frees both
    // buffers as well.
    made->m_ownComponent = own;
    made->m_peerComponent = far;
    bool ok = crypto_options::negotiate(peer, true, made->m_sendHmacMode, made->m_sendHmacLength,
                                        made->m_receiveHmacMode, made->m_receiveHmacLength,
                                        made->m_sendSequenceMode, made->m_receiveSequenceMode, sequenceSet) &&
              far->append(initiatorComponent, componentLength) && appendNegotiation(made, *own);
    // A static responder answers only group 2 and sends no key, since its certificate has it; the
    // nonce keeps the keys of each session different.
    if (ok && m_staticMode) {
        uint8_t nonce[64];
        ok = peer.group == 2 && newDiffieHellman(made, 2, true) && randomBytes(nonce, sizeof nonce) &&
             appendOption(kOptionNonce, nonce, sizeof nonce, own);
    } else if (ok) {
        uint32_t keyLength = 0;
        const uint8_t* key = nullptr;
        DataBuffer value;
        ok = newDiffieHellman(made, peer.group, false) &&
             (key = made->m_diffieHellman->publicKey(&keyLength)) != nullptr &&
             appendVLU(static_cast<uint64_t>(peer.group), &value) && value.append(key, keyLength) &&
             appendOption(kOptionEphemeralKey, value.bytes(), value.length(), own);
    }
    // decodePacket takes the presence of this set as the sign that packets begin with a sequence
    // number, so it exists only when that was agreed.
    if (ok && sequenceSet) made->m_receivedSequences = new RangeSet();
    // The keys come last because they are derived from `m_ownComponent`, which must be complete by
    // then.
    ok = ok && component.append(own->bytes(), own->length()) && deriveKeys(made, peerKey, peerKeyLength);
    if (!ok) {
        release(made);
        return false;
    }
    context = made;
    return true;
}

// Needs a context from createInitiatorComponent that still has its component.
bool CryptoAdapter::computeInitiatorKeys(SessionCrypto* context, const uint8_t* responderComponent,
                                         uint32_t componentLength, const Certificate& responder) {
    Component peer;
    if (!context || !context->m_ownComponent || !responderComponent ||
        !crypto_options::parseComponent(responderComponent, componentLength, peer))
        return false;
    bool sequenceSet = false;
    if (!crypto_options::negotiate(peer, false, context->m_sendHmacMode, context->m_sendHmacLength,
                                   context->m_receiveHmacMode, context->m_receiveHmacLength,
                                   context->m_sendSequenceMode, context->m_receiveSequenceMode, sequenceSet))
        return false;
    const uint8_t* peerKey = peer.publicKey;
    uint32_t peerKeyLength = peer.publicKeyLength;
    // A responder with static keys is taken at its certificate's key for the group this side
    // chose. Otherwise the key comes from the answer, and its group must be the one this side has
    // a key pair for.
    if (responder.flags() & Certificate::kHasStaticKeys) {
        peerKey = responder.staticKey(context->m_group, &peerKeyLength);
    } else if (peer.group != context->m_group) {
        return false;
    }
    // Also stops an answer that names a static key when the certificate has none, since its key
    // pointer stayed null.
    if (!peerKey || !peerKeyLength) return false;
    DataBuffer* far = new DataBuffer();
    if (!far->append(responderComponent, componentLength)) {
        release(far);
        return false;
    }
    release(context->m_peerComponent);
    context->m_peerComponent = far;
    if (sequenceSet && !context->m_receivedSequences) context->m_receivedSequences = new RangeSet();
    return deriveKeys(context, peerKey, peerKeyLength);
}

// Turns the shared secret and the two components into ciphers, HMAC keys and nonces. The peer
// key's bytes belong to the caller and need to last only for this call.
bool CryptoAdapter::deriveKeys(SessionCrypto* context, const uint8_t* peerKey, uint32_t peerKeyLength) {
    DiffieHellman* diffieHellman = context->m_diffieHellman;
    DataBuffer* nearComponent = context->m_ownComponent;
    DataBuffer* farComponent = context->m_peerComponent;
    if (!diffieHellman || !nearComponent || !farComponent) return false;
    if (!diffieHellman->computeSharedSecret(peerKey, peerKeyLength)) return false;
    uint32_t secretLength = 0;
    const uint8_t* secret = diffieHellman->sharedSecret(&secretLength);
    if (!secret) return false;
    uint8_t a[kSha256DigestLength];
    uint8_t b[kSha256DigestLength];
    uint8_t encryptBlock[kSha256DigestLength];
    uint8_t decryptBlock[kSha256DigestLength];
    AesCipher* encrypt = context->newCipher();
    AesCipher* decrypt = context->newCipher();
    // `a` takes the far component first and `b` the near one. The peer sees near and far swapped,
    // so its `b` equals this side's `a`, and its decrypting key equals this side's encrypting key.
    // The nonces pair up likewise: one side's near nonce is the other's far nonce.
    bool ok =
        hmacSha256(farComponent->bytes(), farComponent->length(), nearComponent->bytes(),
                   nearComponent->length(), a) &&
        hmacSha256(nearComponent->bytes(), nearComponent->length(), farComponent->bytes(),
                   farComponent->length(), b) &&
        hmacSha256(secret, secretLength, a, sizeof a, encryptBlock) &&
        hmacSha256(secret, secretLength, b, sizeof b, decryptBlock) &&
        encrypt->setKey(encryptBlock, 0, false) && decrypt->setKey(decryptBlock, 0, true) &&
        hmacSha256(secret, secretLength, nearComponent->bytes(), nearComponent->length(),
                   context->m_nearNonce) &&
        hmacSha256(secret, secretLength, farComponent->bytes(), farComponent->length(), context->m_farNonce);
    // The MAC key is derived from the block of the same direction, so the sender's key matches the
    // receiver's. Length 0 means no HMAC was agreed and leaves the object unset.
    if (ok && context->m_sendHmacLength) {
        uint8_t key[kSha256DigestLength];
        context->m_sendHmac = new HmacSha256();
        ok = hmacSha256(secret, secretLength, encryptBlock, sizeof encryptBlock, key) &&
             context->m_sendHmac->setKey(key, sizeof key);
        wipe(key, sizeof key);
    }
    if (ok && context->m_receiveHmacLength) {
        uint8_t key[kSha256DigestLength];
        context->m_receiveHmac = new HmacSha256();
        ok = hmacSha256(secret, secretLength, decryptBlock, sizeof decryptBlock, key) &&
             context->m_receiveHmac->setKey(key, sizeof key);
        wipe(key, sizeof key);
    }
    // Placed before the failure test so that the intermediate keys are cleared on both paths.
    wipe(a, sizeof a);
    wipe(b, sizeof b);
    wipe(encryptBlock, sizeof encryptBlock);
    wipe(decryptBlock, sizeof decryptBlock);
    if (!ok) {
        release(encrypt);
        release(decrypt);
        return false;
    }
    // Ciphers the context already had are replaced only once all the new keys are ready.
    release(context->m_encrypt);
    release(context->m_decrypt);
    context->m_encrypt = encrypt;
    context->m_decrypt = decrypt;
    // The key pair and the components serve only the derivation. Clearing them drops the private
    // key early and makes a second computeInitiatorKeys on this context fail.
    context->m_diffieHellman = release(context->m_diffieHellman);
    context->m_ownComponent = release(context->m_ownComponent);
    context->m_peerComponent = release(context->m_peerComponent);
    return true;
}

// Returns the length even when `out` is null, so a caller can ask for the size first; without a
// context nothing is written.
uint32_t CryptoAdapter::nearNonce(const SessionCrypto* context, uint8_t* out) const {
    if (out && context) std::memcpy(out, context->m_nearNonce, kSha256DigestLength);
    return kSha256DigestLength;
}

// Holds the same bytes as the peer's near nonce, because both ends compute it from the same
// component and secret.
uint32_t CryptoAdapter::farNonce(const SessionCrypto* context, uint8_t* out) const {
    if (out && context) std::memcpy(out, context->m_farNonce, kSha256DigestLength);
    return kSha256DigestLength;
}

bool CryptoAdapter::sign(const uint8_t*, uint32_t, DataBuffer& signature) const {
    return signature.append("X", 1);
}

SessionCrypto* CryptoAdapter::defaultContext() {
    // Built on first use, then shared by all packets without a session; the adapter owns it, so
    // callers must not release it.
    if (m_defaultContext) return m_defaultContext;
    SessionCrypto* context = new SessionCrypto();
    // Both directions use the same key, so two adapters with equal default keys can read each
    // other's packets.
    context->m_encrypt = context->newCipher();
    context->m_decrypt = context->newCipher();
    if (!context->m_encrypt->setKey(m_defaultKey, 0, false) ||
        !context->m_decrypt->setKey(m_defaultKey, 0, true)) {
        release(context);
        return nullptr;
    }
    context->m_sendHmacMode = kNever;
    context->m_sendSequenceMode = kNever;
    m_defaultContext = context;
    return context;
}

// The plain layout is the sequence number if sent, a two-byte checksum if there is no HMAC, the
// payload, then 0xff up to a whole block. All of it is encrypted, and the MAC follows in the
// clear. Returns the total size, or 0 on failure.
uint32_t CryptoAdapter::encodePacket(SessionCrypto* context, const uint8_t* plain, uint32_t length,
                                     uint8_t* out, uint32_t capacity) {
    if (!context) context = defaultContext();
    if (!context || !context->m_encrypt || (!plain && length) || !out) return 0;
    uint8_t prefix[kMaxVluLength + 2];
    uint32_t prefixLength = 0;
    if (context->m_sendSequenceMode == kAlways) prefixLength = writeVLU(context->m_nextSendSequence, prefix);
    // The checksum sits right after the sequence number, or at 0 when there is none.
    uint32_t checksumAt = prefixLength;
    if (!context->m_sendHmacLength) prefixLength += 2;
    // The sums are made in 64 bits, so a length near the 32-bit limit cannot wrap and pass the
    // capacity test.
    uint64_t body = static_cast<uint64_t>(prefixLength) + length;
    // Five payload bytes and a checksum make 7, padded to 16; a body of exactly 16 gets no
    // padding.
    uint64_t padded = (body + 15) / 16 * 16;
    if (padded + context->m_sendHmacLength > capacity) return 0;
    // The payload is moved first, and with memmove, so that `plain` may lie in `out`; writing the
    // prefix or padding earlier could overwrite it.
    if (length) std::memmove(out + prefixLength, plain, length);
    std::memset(out + body, 0xff, padded - body);
    std::memcpy(out, prefix, checksumAt);
    if (!context->m_sendHmacLength) {
        // Covers payload and padding but neither the sequence number nor the checksum itself: 14
        // bytes for a five-byte payload without a sequence number. decodePacket must sum the same
        // range.
        uint16_t sum = internetChecksum(out + prefixLength, static_cast<uint32_t>(padded - prefixLength));
        out[checksumAt] = static_cast<uint8_t>(sum >> 8);
        out[checksumAt + 1] = static_cast<uint8_t>(sum);
    }
    // Has to be the same starting block as in decodePacket, since none is sent with the packet.
    uint8_t iv[AesCipher::kBlockSize] = {};
    if (!context->m_encrypt->encryptCbc(iv, out, static_cast<uint32_t>(padded / 16), out)) return 0;
    // Counted up only after encryption has succeeded; a MAC failure after this point still uses up
    // the number.
    if (context->m_sendSequenceMode == kAlways) ++context->m_nextSendSequence;
    if (context->m_sendHmacLength) {
        uint8_t mac[kSha256DigestLength];
        // The MAC object serves all packets of the session, so it starts afresh for each one. The
        // MAC covers the encrypted bytes and is cut to the agreed length.
        context->m_sendHmac->restart();
        if (!context->m_sendHmac->update(out, padded) || !context->m_sendHmac->finish(mac)) return 0;
        std::memcpy(out + padded, mac, context->m_sendHmacLength);
    }
    return static_cast<uint32_t>(padded + context->m_sendHmacLength);
}

// `out` must have room for the whole encrypted part, not just the payload. The result still
// includes the sender's 0xff padding, so the payload needs its own way of telling its end.
uint32_t CryptoAdapter::decodePacket(SessionCrypto* context, const uint8_t* cipher, uint32_t length,
                                     uint8_t* out) {
    if (!context) context = defaultContext();
    if (!context || !context->m_decrypt || !cipher || !out) return 0;
    uint32_t macLength = context->m_receiveHmacLength;
    // At least one block plus the MAC, and whole blocks only. With a 10-byte MAC, 42 bytes pass as
    // two blocks and 45 are refused. The first test keeps the subtraction from wrapping.
    if (length < 16 + macLength || (length - macLength) % 16) return 0;
    uint32_t cipherLength = length - macLength;
    // The MAC is checked before anything is decrypted, so a mismatch leaves `out` unwritten. The
    // comparison takes the same time wherever the bytes differ.
    if (macLength) {
        uint8_t mac[kSha256DigestLength];
        context->m_receiveHmac->restart();
        if (!context->m_receiveHmac->update(cipher, cipherLength) || !context->m_receiveHmac->finish(mac) ||
            !equalInConstantTime(mac, cipher + cipherLength, macLength))
            return 0;
    }
    uint8_t iv[AesCipher::kBlockSize] = {};
    if (!context->m_decrypt->decryptCbc(iv, cipher, cipherLength / 16, out)) return 0;
    uint32_t offset = 0;
    uint64_t sequence = 0;
    RangeSet* seen = context->m_receivedSequences;
    if (seen) {
        offset = readVLU(out, sequence, out + cipherLength);
        // A number already seen is a repeat and is dropped; so is one the window below has closed.
        if (!offset || seen->contains(sequence)) return 0;
    }
    // The checksum stands in for the MAC and is read after decryption, past the sequence number.
    if (!macLength) {
        if (cipherLength < offset + 2) return 0;
        uint16_t sum = static_cast<uint16_t>((out[offset] << 8) | out[offset + 1]);
        offset += 2;
        if (internetChecksum(out + offset, cipherLength - offset) != sum) return 0;
    }
    if (seen) {
        // Recorded only after the checksum has passed, so a damaged packet does not use up the
        // number of a good one.
        seen->add(sequence);
        // Once there are gaps, all numbers more than 31 below this one are marked as seen, which
        // keeps the set small. After 100 arrives, 0 to 68 are closed while 69 to 99 may still come
        // late.
        if (seen->rangeCount() >= 2 && sequence >= 33) seen->addRange(0, sequence - 32);
    }
    // Moves the payload to the front of `out`, over the sequence number and checksum; the two
    // ranges may overlap.
    std::memmove(out, out + offset, cipherLength - offset);
    return cipherLength - offset;
}

// Orders by raw bytes with the own certificate on the left; a null certificate gives -1.
int CryptoAdapter::compareWithOwn(const Certificate* certificate) const {
    if (!certificate) return -1;
    return m_certificate->raw().compareTo(&certificate->raw());
}

bool CryptoAdapter::sameCertificate(const Certificate* a, const Certificate* b) {
    // Compares the complete bytes, including any after the signed part. Null equals nothing, not
    // even another null.
    return a && b && a->raw().equals(&b->raw());
}

// A null discriminator counts as success and writes nothing.
bool CryptoAdapter::encodeDiscriminator(const EndpointDiscriminator* discriminator, DataBuffer& out) const {
    return !discriminator || discriminator->serialize(out);
}

// Computes the same id as EndpointDiscriminator::fromCertificate but writes it alone, leaving out
// host name and flag.
bool CryptoAdapter::peerIdDiscriminator(const Certificate& certificate, DataBuffer& out) const {
    uint8_t peerId[kSha256DigestLength];
    return sha256(certificate.raw().bytes(), certificate.signedLength(), peerId) &&
           appendOption(kOptionPeerId, peerId, sizeof peerId, &out);
}

bool CryptoAdapter::discriminatorMatches(const uint8_t* bytes, uint32_t length,
                                         const Certificate& certificate) const {
    // Both objects are temporary, and the holders let them go on each return path.
    Adopted<EndpointDiscriminator> wanted(EndpointDiscriminator::parse(bytes, length));
    Adopted<EndpointDiscriminator> actual(EndpointDiscriminator::fromCertificate(certificate));
    if (!wanted.get() || !actual.get()) return false;
    // A peer id decides alone: host name and flag are not looked at when one is given.
    if (wanted->hasPeerId()) return std::memcmp(wanted->peerId(), actual->peerId(), kSha256DigestLength) == 0;
    if (wanted->hasHostName() && (!actual->hasHostName() || !wanted->hostName().equals(&actual->hostName())))
        return false;
    // Reached with a host name only if it matched, so a flag asked for along with it must be
    // present as well. With neither a host name nor a flag the answer is false.
    if (wanted->hasFlagOption()) return actual->hasFlagOption();
    return wanted->hasHostName();
}

void CryptoAdapter::ringAddress(const uint8_t* bytes, uint32_t length, Uint256& out) {
    // Starts as zeros so that the address is defined even if hashing fails.
    uint8_t digest[kSha256DigestLength] = {};
    sha256(bytes, length, digest);
    out.fromBytes(digest);
}

// The address hashes the encoded peer id option, type and length included, not the bare id. If the
// option cannot be built, `out` stays as it was.
void CryptoAdapter::ownRingAddress(Uint256& out) const {
    DataBuffer discriminator;
    if (peerIdDiscriminator(*m_certificate, discriminator))
        ringAddress(discriminator.bytes(), discriminator.length(), out);
}

}  // namespace net::p2p
