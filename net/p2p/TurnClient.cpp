#include "net/p2p/TurnClient.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/socket.h>

#include <cstring>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {
namespace stun {

constexpr uint16_t kFamilyCodeIPv4 = 1;
constexpr uint16_t kFamilyCodeIPv6 = 2;
constexpr uint32_t kMaxMessageLength = 0x10010;
constexpr uint16_t kMethodBits = 0xc000;
// An error response is its request's method with these class bits.
constexpr uint16_t kErrorClass = 0x0110;

void put16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

void put32(uint8_t* out, uint32_t value) {
    put16(out, value >> 16);
    put16(out + 2, value);
}

uint16_t get16(const uint8_t* in) {
    return uint16_t(in[0] << 8 | in[1]);
}

uint32_t get32(const uint8_t* in) {
    return uint32_t(get16(in)) << 16 | get16(in + 2);
}

// A STUN message by the first bytes: the two top bits of the type clear, a length that
// is a multiple of 4, the fixed cookie.
bool looksLikeStun(const uint8_t* bytes, uint32_t length) {
    return length >= TurnClient::kHeaderLength && bytes[0] <= 63 && get16(bytes + 2) % 4 == 0 &&
           get32(bytes + 4) == TurnClient::kMagicCookie;
}

// An XOR address: port XOR the cookie's top half, address bytes XOR the header from the
// cookie on. Gives false for another family or a value of the wrong size.
bool readXorAddress(const uint8_t* value, uint32_t length, const uint8_t* header, PeerAddress& address) {
    if (length < 4) return false;
    uint16_t code = get16(value) & 0xff;
    uint32_t addressLength = code == kFamilyCodeIPv4 ? 4 : code == kFamilyCodeIPv6 ? 16 : 0;
    if (!addressLength || length < 4 + addressLength) return false;
    uint16_t port = uint16_t(get16(value + 2) ^ get16(header + 4));
    uint8_t bytes[16];
    for (uint32_t i = 0; i < addressLength; ++i) bytes[i] = value[4 + i] ^ header[4 + i];
    sockaddr_storage storage{};
    if (code == kFamilyCodeIPv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        std::memcpy(&v4->sin_addr, bytes, 4);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, bytes, 16);
    }
    return address.setFromSocketAddress(reinterpret_cast<sockaddr*>(&storage));
}

}  // namespace stun
}  // namespace

// One outgoing STUN message: the header with the next transaction ID, then attributes,
// each padded with zero bytes to a multiple of 4; the length is filled in last.
class TurnClient::Message {
public:
    Message(uint16_t type, uint64_t transaction) : m_transaction(transaction) {
        uint8_t header[kHeaderLength];
        stun::put16(header, type);
        stun::put16(header + 2, 0);
        stun::put32(header + 4, kMagicCookie);
        stun::put32(header + 8, uint32_t(transaction >> 32));
        stun::put32(header + 12, uint32_t(transaction >> 32));
        stun::put32(header + 16, uint32_t(transaction));
        m_valid = !(type & stun::kMethodBits) && m_bytes.append(header, sizeof header);
    }

    bool addAttribute(uint16_t type, const void* value, uint32_t length) {
        uint8_t head[4];
        stun::put16(head, type);
        stun::put16(head + 2, length);
        uint32_t padding = (4 - length % 4) % 4;
        m_valid = m_valid && length <= 0xffff && m_bytes.append(head, 4) && m_bytes.append(value, length) &&
                  m_bytes.append(nullptr, padding);
        return m_valid;
    }

    bool addXorAddress(uint16_t type, const PeerAddress& address) {
        int family = address.family();
        if (family != AF_INET && family != AF_INET6) return m_valid = false;
        uint32_t addressLength = family == AF_INET ? 4 : 16;
        uint8_t value[20] = {0, uint8_t(family == AF_INET ? stun::kFamilyCodeIPv4 : stun::kFamilyCodeIPv6)};
        const uint8_t* header = m_bytes.bytes();
        stun::put16(value + 2, address.port() ^ stun::get16(header + 4));
        for (uint32_t i = 0; i < addressLength; ++i) value[4 + i] = address.addressBytes()[i] ^ header[4 + i];
        return addAttribute(type, value, 4 + addressLength);
    }

    // MESSAGE-INTEGRITY: HMAC-SHA1 under `key` of the message so far, its length field
    // already counting the integrity attribute itself.
    bool addIntegrity(const uint8_t key[16]) {
        uint32_t covered = m_bytes.length();
        m_valid = m_valid && covered + 4 + kIntegrityLength <= stun::kMaxMessageLength;
        if (!m_valid) return false;
        stun::put16(m_bytes.bytes() + 2, covered + 4 + kIntegrityLength - kHeaderLength);
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        m_valid = HMAC(EVP_sha1(), key, 16, m_bytes.bytes(), covered, digest, &digestLength) &&
                  digestLength == kIntegrityLength;
        return m_valid && addAttribute(kMessageIntegrity, digest, kIntegrityLength);
    }

    bool finish() {
        uint32_t total = m_bytes.length();
        m_valid = m_valid && total >= kHeaderLength && total <= stun::kMaxMessageLength && total % 4 == 0;
        if (m_valid) stun::put16(m_bytes.bytes() + 2, total - kHeaderLength);
        return m_valid;
    }

    const uint8_t* bytes() const { return m_bytes.bytes(); }
    uint32_t length() const { return m_bytes.length(); }
    uint64_t transaction() const { return m_transaction; }
    bool isValid() const { return m_valid; }

private:
    DataBuffer m_bytes;
    uint64_t m_transaction;
    bool m_valid;
};

// A permission the server holds for one peer address (the port takes no part): when it
// was last asked for, with which transaction, whether the server granted it, and when
// the client last sent through it.
class TurnClient::Permission final : public RefCounted {
public:
    Permission() : address(new PeerAddress) {}
    ~Permission() override { release(address); }
    PeerAddress* address;
    uint32_t requested = 0;
    uint32_t lastUse = 0;
    uint64_t transaction = 0;
    bool granted = false;
};

TurnClient* TurnClient::create(RtmfpInstance& instance, TurnClientDelegate* delegate, void* context) {
    uint8_t random[8];
    if (!instance.adapter().randomBytes(random, sizeof random)) return nullptr;
    TurnClient* client = new TurnClient(instance, delegate, context);
    uint64_t counter = 0;
    for (uint8_t byte : random) counter = counter << 8 | byte;
    client->m_transactionCounter = client->m_firstTransaction = counter;
    return client;
}

TurnClient::TurnClient(RtmfpInstance& instance, TurnClientDelegate* delegate, void* context)
    : m_instance(retain(&instance)),
      m_delegate(delegate),
      m_context(context),
      m_family(AF_INET),
      m_serverAddress(new PeerAddress),
      m_permissions(retainCounted, releaseCounted) {}

TurnClient::~TurnClient() {
    forgetCredentials();
    dropTimer(m_refreshTimer);
    dropTimer(m_timeoutTimer);
    dropTimer(m_permissionTimer);
    m_permissions.clear();
    release(m_relayedAddress);
    release(m_serverAddress);
    release(m_instance);
}

bool TurnClient::setSoftware(const uint8_t* text, uint32_t length) {
    m_software.setLength(0);
    if (length > kMaxSoftwareLength || (!text && length)) return false;
    return !length || m_software.append(text, length);
}

bool TurnClient::setCredentials(const uint8_t* username, uint32_t usernameLength, const uint8_t* password,
                                uint32_t passwordLength) {
    forgetCredentials();
    if (usernameLength > kMaxUsernameLength || passwordLength > kMaxPasswordLength ||
        (!username && usernameLength) || (!password && passwordLength))
        return false;
    if (!usernameLength) return true;
    if (m_username.append(username, usernameLength) &&
        (!passwordLength || m_password.append(password, passwordLength)))
        return true;
    forgetCredentials();
    return false;
}

void TurnClient::forgetCredentials() {
    if (m_password.bytes()) wipe(m_password.bytes(), m_password.length());
    wipe(m_key, sizeof m_key);
    m_hasKey = false;
    m_password.setLength(0);
    m_username.setLength(0);
    m_realm.setLength(0);
    m_nonce.setLength(0);
}

// Once challenged, a request names the user, the realm and the nonce, and ends with its
// integrity under the long-term key.
void TurnClient::addCredentials(Message& request) const {
    if (!m_hasKey) return;
    request.addAttribute(kUsername, m_username.bytes(), m_username.length());
    request.addAttribute(kRealm, m_realm.bytes(), m_realm.length());
    request.addAttribute(kNonce, m_nonce.bytes(), m_nonce.length());
    request.addIntegrity(m_key);
}

// The answer's MESSAGE-INTEGRITY at `integrityOffset` against the HMAC of what precedes
// it, with the length field as the server wrote it for that attribute's end.
bool TurnClient::integrityHolds(const uint8_t* message, uint32_t integrityOffset) const {
    DataBuffer covered;
    if (!covered.append(message, integrityOffset)) return false;
    stun::put16(covered.bytes() + 2, integrityOffset + 4 + kIntegrityLength - kHeaderLength);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!HMAC(EVP_sha1(), m_key, sizeof m_key, covered.bytes(), covered.length(), digest, &digestLength) ||
        digestLength != kIntegrityLength)
        return false;
    return equalInConstantTime(digest, message + integrityOffset + 4, kIntegrityLength);
}

// The realm and the long-term key for it, MD5(user ":" realm ":" password); the text it
// is made from is wiped at once.
bool TurnClient::takeRealm(const uint8_t* realm, uint32_t length) {
    m_hasKey = false;
    m_realm.setLength(0);
    if (!m_realm.append(realm, length)) return false;
    DataBuffer secret;
    const uint8_t colon = ':';
    bool made = secret.append(m_username.bytes(), m_username.length()) && secret.append(&colon, 1) &&
                secret.append(realm, length) && secret.append(&colon, 1) &&
                (!m_password.length() || secret.append(m_password.bytes(), m_password.length()));
    unsigned int keyLength = 0;
    made = made && EVP_Digest(secret.bytes(), secret.length(), m_key, &keyLength, EVP_md5(), nullptr) == 1 &&
           keyLength == sizeof m_key;
    if (secret.bytes()) wipe(secret.bytes(), secret.length());
    m_hasKey = made;
    return made;
}

// A request goes again at once for the first challenge of a realm and for a stale nonce,
// at most once a second (a server that keeps challenging is not answered faster); a 401
// under the key already in use means the credentials were refused, and nothing goes
// again before the request timer's next turn.
void TurnClient::onChallenge(uint16_t type, const uint8_t* header, uint32_t errorCode, const uint8_t* realm,
                             uint32_t realmLength, const uint8_t* nonce, uint32_t nonceLength) {
    if (!m_username.length() || !realm || !nonce || !realmLength || !nonceLength ||
        realmLength > kMaxRealmLength || nonceLength > kMaxNonceLength)
        return;
    const bool sameRealm = m_hasKey && m_realm.equals(realm, realmLength);
    const bool newNonce = !m_nonce.equals(nonce, nonceLength);
    if (newNonce) {
        m_nonce.setLength(0);
        if (!m_nonce.append(nonce, nonceLength)) return;
    }
    if (sameRealm && (errorCode == kUnauthorized || !newNonce)) return;
    if (!sameRealm && !takeRealm(realm, realmLength)) return;
    const uint32_t now = m_instance->now();
    if (m_challengeAnswered && now - m_challengeAnswerTime < kChallengeAnswerSpacing) return;
    m_challengeAnswered = true;
    m_challengeAnswerTime = now;
    const uint16_t method = type & ~stun::kErrorClass;
    if (method == kAllocateRequest || method == kRefreshRequest) {
        // The deallocating Refresh of an ended allocation is not sent again.
        if (m_refreshTimer) sendRequest();
        return;
    }
    const uint64_t transaction = uint64_t(stun::get32(header + 8)) << 32 | stun::get32(header + 16);
    for (int32_t h = m_permissions.next(0); h > 0; h = m_permissions.next(h)) {
        Permission* permission = static_cast<Permission*>(m_permissions.objectAt(h));
        if (permission->transaction == transaction) {
            sendCreatePermission(*permission);
            return;
        }
    }
}

bool TurnClient::start(const PeerAddress& server, int family) {
    if (isClosed() || (family != AF_INET && family != AF_INET6) ||
        (server.family() != AF_INET && server.family() != AF_INET6))
        return false;
    deallocate();
    if (!m_serverAddress->copyFrom(&server)) return false;
    m_family = family;
    m_flags |= kStarted;
    m_refreshTimer = m_instance->setTimer(0, kRequestInterval, onRequestDue, this, false);
    return m_refreshTimer != nullptr;
}

void TurnClient::send(const Message& message) {
    if (message.isValid() && m_delegate)
        m_delegate->sendToServer(this, m_context, message.bytes(), message.length(), *m_serverAddress);
}

// Allocate until allocated, then Refresh; the allocation timeout runs from the first
// request that goes unanswered.
void TurnClient::sendRequest() {
    if (!m_timeoutTimer)
        m_timeoutTimer = m_instance->setTimer(kAllocationTimeout, 0, onAllocationTimeout, this, false);
    if (isAllocated()) {
        Message refresh(kRefreshRequest, m_transactionCounter++);
        addCredentials(refresh);
        refresh.finish();
        send(refresh);
        return;
    }
    Message allocate(kAllocateRequest, m_transactionCounter++);
    static const uint8_t udp[4] = {0x11, 0, 0, 0};
    static const uint8_t ipv6[4] = {0x02, 0, 0, 0};
    allocate.addAttribute(kRequestedTransport, udp, sizeof udp);
    if (m_family == AF_INET6) allocate.addAttribute(kRequestedAddressFamily, ipv6, sizeof ipv6);
    if (m_software.length()) allocate.addAttribute(kSoftware, m_software.bytes(), m_software.length());
    addCredentials(allocate);
    allocate.finish();
    send(allocate);
}

void TurnClient::onRequestDue(CallbackTimer*, uint64_t, void* context) {
    static_cast<TurnClient*>(context)->sendRequest();
}

void TurnClient::onAllocationTimeout(CallbackTimer*, uint64_t, void* context) {
    TurnClient* client = static_cast<TurnClient*>(context);
    Adopted<TurnClient> keep(retain(client));
    client->m_flags &= ~kAllocated;
    client->deallocate();
    if (client->m_delegate) client->m_delegate->onFailed(client, client->m_context);
}

bool TurnClient::sendTo(const uint8_t* bytes, uint32_t length, const PeerAddress& peer) {
    if (!isAllocated() || isClosed() || length >= kSendLimit || (!bytes && length)) return false;
    Permission* permission = permissionFor(peer);
    if (!permission) return false;
    permission->lastUse = m_instance->now();
    Message indication(kSendIndication, m_transactionCounter++);
    indication.addXorAddress(kXorPeerAddress, peer);
    indication.addAttribute(kData, bytes, length);
    if (!indication.finish()) return false;
    send(indication);
    return true;
}

// The permission for the peer's address, asked for now when there is none yet; a full
// table gives up the permission used longest ago.
TurnClient::Permission* TurnClient::permissionFor(const PeerAddress& peer) {
    int32_t oldest = 0;
    uint32_t now = m_instance->now();
    for (int32_t h = m_permissions.next(0); h > 0; h = m_permissions.next(h)) {
        Permission* permission = static_cast<Permission*>(m_permissions.objectAt(h));
        if (permission->address->family() == peer.family() &&
            !std::memcmp(permission->address->addressBytes(), peer.addressBytes(), peer.addressLength()))
            return permission;
        if (!oldest || now - permission->lastUse >
                           now - static_cast<Permission*>(m_permissions.objectAt(oldest))->lastUse)
            oldest = h;
    }
    if (m_permissions.count() >= kMaxPermissions) m_permissions.remove(oldest);
    Adopted<Permission> added(new Permission);
    if (!added->address->copyFrom(&peer) || !added->address->setPort(0) ||
        m_permissions.append(added.get()) <= 0)
        return nullptr;
    if (!m_permissionTimer)
        m_permissionTimer =
            m_instance->setTimer(kRequestInterval, kRequestInterval, onPermissionsDue, this, false);
    sendCreatePermission(*added.get());
    return added.get();
}

void TurnClient::sendCreatePermission(Permission& permission) {
    Message request(kCreatePermissionRequest, m_transactionCounter++);
    request.addXorAddress(kXorPeerAddress, *permission.address);
    addCredentials(request);
    request.finish();
    permission.transaction = request.transaction();
    permission.requested = m_instance->now();
    send(request);
}

// Every request interval: a permission unused for its lifetime goes; one not granted
// yet is asked for again, a granted one before the server's lifetime runs out.
void TurnClient::maintainPermissions() {
    uint32_t now = m_instance->now();
    for (int32_t h = m_permissions.next(0); h > 0;) {
        int32_t following = m_permissions.next(h);
        Permission* permission = static_cast<Permission*>(m_permissions.objectAt(h));
        if (now - permission->lastUse >= kPermissionLifetime)
            m_permissions.remove(h);
        else if (!permission->granted || now - permission->requested >= kPermissionRefresh)
            sendCreatePermission(*permission);
        h = following;
    }
    if (!m_permissions.count()) dropTimer(m_permissionTimer);
}

void TurnClient::onPermissionsDue(CallbackTimer*, uint64_t, void* context) {
    static_cast<TurnClient*>(context)->maintainPermissions();
}

// A response answers a request of this client when its transaction ID has the form the
// client writes (the counter's high word twice, then its low word) with a counter value
// already used.
bool TurnClient::issuedTransaction(const uint8_t* header) const {
    if (stun::get32(header + 8) != stun::get32(header + 12)) return false;
    uint64_t transaction = uint64_t(stun::get32(header + 8)) << 32 | stun::get32(header + 16);
    return transaction - m_firstTransaction < m_transactionCounter - m_firstTransaction;
}

void TurnClient::onDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& source,
                            int32_t interfaceId) {
    if (!bytes) return;
    if (!stun::looksLikeStun(bytes, length)) {
        if (m_delegate) m_delegate->onDatagram(this, m_context, bytes, length, source, interfaceId);
        return;
    }
    uint32_t bodyLength = stun::get16(bytes + 2);
    if (isClosed() || !(m_flags & kStarted) || bodyLength > length - kHeaderLength ||
        !PeerAddress::equal(&source, m_serverAddress))
        return;
    Adopted<TurnClient> keep(retain(this));
    uint16_t type = stun::get16(bytes);
    const uint8_t* cursor = bytes + kHeaderLength;
    const uint8_t* end = cursor + bodyLength;
    uint32_t lifetime = kDefaultLifetime;
    Adopted<PeerAddress> peer(new PeerAddress), relayed(new PeerAddress);
    bool hasPeer = false, hasRelayed = false;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint32_t errorCode = 0;
    const uint8_t *realm = nullptr, *nonce = nullptr;
    uint32_t realmLength = 0, nonceLength = 0;
    uint32_t integrityOffset = 0;
    // What follows MESSAGE-INTEGRITY is not covered by it and is not read.
    while (end - cursor >= 4 && !integrityOffset) {
        uint16_t attribute = stun::get16(cursor);
        uint32_t valueLength = stun::get16(cursor + 2);
        const uint8_t* value = cursor + 4;
        if (valueLength > uint32_t(end - value)) return;
        switch (attribute) {
            case kErrorCode:
                // Class in the low 3 bits of the third byte, number in the fourth.
                errorCode = valueLength >= 4 ? (value[2] & 7) * 100 + value[3] : 1;
                break;
            case kRealm:
                realm = value;
                realmLength = valueLength;
                break;
            case kNonce:
                nonce = value;
                nonceLength = valueLength;
                break;
            case kMessageIntegrity:
                if (valueLength != kIntegrityLength) return;
                integrityOffset = uint32_t(cursor - bytes);
                break;
            case kLifetime:
                if (valueLength < 4) return;
                lifetime = stun::get32(value);
                break;
            case kXorPeerAddress:
                if (!stun::readXorAddress(value, valueLength, bytes, *peer.get())) return;
                hasPeer = true;
                break;
            case kXorRelayedAddress:
                if (!stun::readXorAddress(value, valueLength, bytes, *relayed.get())) return;
                hasRelayed = true;
                break;
            case kData:
                data = value;
                dataLength = valueLength;
                break;
            default:
                break;
        }
        uint32_t padded = (valueLength + 3) & ~3u;
        cursor = padded <= uint32_t(end - value) ? value + padded : end;
    }
    if (type == kDataIndication) {
        if (!errorCode && hasPeer && data && m_delegate)
            m_delegate->onDatagram(this, m_context, data, dataLength, *peer.get(), interfaceId);
        return;
    }
    if (!issuedTransaction(bytes)) return;
    // Any other error is ignored, as is every answer while no challenge can be answered.
    if (errorCode) {
        if ((errorCode == kUnauthorized || errorCode == kStaleNonce) &&
            (type & stun::kErrorClass) == stun::kErrorClass)
            onChallenge(type, bytes, errorCode, realm, realmLength, nonce, nonceLength);
        return;
    }
    if (m_hasKey && (!integrityOffset || !integrityHolds(bytes, integrityOffset))) return;
    onSuccess(type, bytes, hasRelayed ? relayed.get() : nullptr, lifetime);
}

void TurnClient::onSuccess(uint16_t type, const uint8_t* header, const PeerAddress* relayed,
                           uint32_t lifetime) {
    if (type == kCreatePermissionSuccess) {
        uint64_t transaction = uint64_t(stun::get32(header + 8)) << 32 | stun::get32(header + 16);
        for (int32_t h = m_permissions.next(0); h > 0; h = m_permissions.next(h)) {
            Permission* permission = static_cast<Permission*>(m_permissions.objectAt(h));
            if (permission->transaction == transaction) permission->granted = true;
        }
        return;
    }
    if (type != kAllocateSuccess && type != kRefreshSuccess) return;
    if (!isAllocated()) {
        if (type != kAllocateSuccess || !relayed) return;
        m_flags |= kAllocated;
        m_relayedAddress = new PeerAddress;
        m_relayedAddress->copyFrom(relayed);
        dropTimer(m_timeoutTimer);
        rearmRefresh(lifetime);
        if (m_delegate) m_delegate->onAllocated(this, m_context);
        return;
    }
    rearmRefresh(lifetime);
}

// The next Refresh goes at seven eighths of the lifetime in whole seconds, plus one
// second; the request interval takes over again after it.
void TurnClient::rearmRefresh(uint32_t lifetime) {
    dropTimer(m_timeoutTimer);
    uint32_t seconds = lifetime < kLifetimeCap ? lifetime : kLifetimeCap;
    uint32_t delay = seconds * 7 / 8 * 1000 + 1000;
    if (m_refreshTimer) m_refreshTimer->setDeadline(uint32_t(m_instance->now() + delay));
}

void TurnClient::deallocate() {
    dropTimer(m_refreshTimer);
    dropTimer(m_timeoutTimer);
    dropTimer(m_permissionTimer);
    m_permissions.clear();
    release(m_relayedAddress);
    m_relayedAddress = nullptr;
    if (isAllocated()) {
        Message refresh(kRefreshRequest, m_transactionCounter++);
        uint8_t zero[4] = {};
        refresh.addAttribute(kLifetime, zero, sizeof zero);
        addCredentials(refresh);
        refresh.finish();
        send(refresh);
    }
    m_flags &= ~kAllocated;
}

void TurnClient::close() {
    deallocate();
    m_flags |= kClosed;
}

}  // namespace net::p2p
