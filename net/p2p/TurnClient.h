#pragma once
// Reaches peers through a TURN relay: the client allocates a relayed address on the
// server, keeps it refreshed, wraps outgoing datagrams in Send indications and unwraps
// Data indications. Anything the relay socket receives that is not a STUN message goes
// to the instance unchanged.
//
// Requests go every 5000 ms until the server answers: Allocate until allocated, then
// Refresh at seven eighths of the granted lifetime (at most 3600 s) plus a second. No
// success within 39000 ms deallocates and reports failure. A server relays a peer's
// datagrams only for a permission installed for that peer's address, so the client
// installs one for every address it sends to and refreshes it while it is in use; one
// unused for the permission lifetime is dropped, and at most 64 are kept (the least
// recently used goes first).
//
// Only the server's own answers count: a STUN message from any other source is
// dropped, and a response must carry the transaction ID of a request this client made.
// Without credentials none are sent, and a server that demands them never allocates.
//
// With credentials (a user name and password given as settings) the client answers a
// server's challenge with the long-term credential mechanism: an error response 401
// (unauthorized) or 438 (stale nonce) to one of its requests names the realm and a
// nonce, and the request goes again at once, as do all later requests, with the user
// name, realm, nonce and a MESSAGE-INTEGRITY keyed with MD5(user ":" realm ":"
// password). A 401 under the key already in use means the credentials were refused:
// nothing is sent again at once, and the allocation times out as without them; a 438
// with a fresh nonce sends the request again at once (at most once a second). From then on only success
// responses whose MESSAGE-INTEGRITY checks under the same key count. Indications carry no integrity. The
// password and the key live only in memory, wiped when they are replaced or the client goes.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class CallbackTimer;
class PeerAddress;
class RtmfpInstance;
class TurnClient;

// The relay socket's side; every default does nothing.
class TurnClientDelegate {
public:
    virtual ~TurnClientDelegate() = default;
    virtual void onAllocated(TurnClient* /*client*/, void* /*context*/) {}
    virtual void onFailed(TurnClient* /*client*/, void* /*context*/) {}
    // A datagram for the instance: one the socket received that is not STUN, or the data
    // of a Data indication with the peer it came from.
    virtual void onDatagram(TurnClient* /*client*/, void* /*context*/, const uint8_t* /*bytes*/,
                            uint32_t /*length*/, const PeerAddress& /*source*/, int32_t /*interfaceId*/) {}
    virtual void sendToServer(TurnClient* /*client*/, void* /*context*/, const uint8_t* /*bytes*/,
                              uint32_t /*length*/, const PeerAddress& /*server*/) {}
};

class TurnClient final : public RefCounted {
public:
    static constexpr uint32_t kMagicCookie = 0x2112A442;
    static constexpr uint32_t kHeaderLength = 20;
    static constexpr uint32_t kRequestInterval = 5000;
    static constexpr uint32_t kAllocationTimeout = 39000;
    static constexpr uint32_t kLifetimeCap = 3600;
    // The lifetime a server grants when its answer names none.
    static constexpr uint32_t kDefaultLifetime = 600;
    static constexpr uint32_t kMaxSoftwareLength = 1024;
    static constexpr uint32_t kSendLimit = 65533;
    static constexpr uint32_t kPermissionLifetime = 300000;
    static constexpr uint32_t kPermissionRefresh = 240000;
    static constexpr uint32_t kMaxPermissions = 64;
    // Longest user name, realm and nonce taken; longer ones are refused.
    static constexpr uint32_t kMaxUsernameLength = 512;
    static constexpr uint32_t kMaxRealmLength = 763;
    static constexpr uint32_t kMaxNonceLength = 763;
    static constexpr uint32_t kMaxPasswordLength = 1024;
    static constexpr uint32_t kIntegrityLength = 20;
    // The error codes of a challenge.
    static constexpr uint32_t kUnauthorized = 401;
    static constexpr uint32_t kStaleNonce = 438;
    static constexpr uint32_t kChallengeAnswerSpacing = 1000;

    enum MessageType : uint16_t {
        kCreatePermissionRequest = 0x0008,
        kAllocateRequest = 0x0003,
        kRefreshRequest = 0x0004,
        kSendIndication = 0x0016,
        kDataIndication = 0x0017,
        kAllocateSuccess = 0x0103,
        kRefreshSuccess = 0x0104,
        kCreatePermissionSuccess = 0x0108,
        kAllocateError = 0x0113,
        kRefreshError = 0x0114,
        kCreatePermissionError = 0x0118,
    };
    enum Attribute : uint16_t {
        kUsername = 0x0006,
        kMessageIntegrity = 0x0008,
        kErrorCode = 0x0009,
        kRealm = 0x0014,
        kNonce = 0x0015,
        kLifetime = 0x000d,
        kXorPeerAddress = 0x0012,
        kData = 0x0013,
        kXorRelayedAddress = 0x0016,
        kRequestedAddressFamily = 0x0017,
        kRequestedTransport = 0x0019,
        kSoftware = 0x8022,
    };

    // Null when the crypto adapter gives no random bytes for the transaction counter.
    static TurnClient* create(RtmfpInstance& instance, TurnClientDelegate* delegate, void* context);
    ~TurnClient() override;

    // Kept when at most 1024 bytes; a longer text clears the software text and fails.
    bool setSoftware(const uint8_t* text, uint32_t length);
    // The long-term credentials answered to a server's challenge; an empty user name
    // sends none. False (and none kept) for a user name or password that is too long.
    bool setCredentials(const uint8_t* username, uint32_t usernameLength, const uint8_t* password,
                        uint32_t passwordLength);
    // Towards `server`, relaying for `family` (AF_INET or AF_INET6); not once closed.
    bool start(const PeerAddress& server, int family);
    // Only while allocated, for fewer than 65533 bytes.
    bool sendTo(const uint8_t* bytes, uint32_t length, const PeerAddress& peer);
    // What the relay socket received, from `source`, on the instance's `interfaceId`.
    void onDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& source, int32_t interfaceId);
    void deallocate();
    void close();

    bool isAllocated() const { return m_flags & kAllocated; }
    bool isClosed() const { return m_flags & kClosed; }
    int family() const { return m_family; }
    // Null until allocated.
    const PeerAddress* relayedAddress() const { return m_relayedAddress; }
    uint32_t permissionCount() const { return m_permissions.count(); }
    // Whether the server challenged and the requests now carry the credentials.
    bool isAuthenticating() const { return m_hasKey; }

private:
    class Message;
    class Permission;
    static constexpr uint8_t kClosed = 0x01;
    static constexpr uint8_t kAllocated = 0x02;
    static constexpr uint8_t kStarted = 0x04;

    TurnClient(RtmfpInstance& instance, TurnClientDelegate* delegate, void* context);
    void send(const Message& message);
    void sendRequest();
    void sendCreatePermission(Permission& permission);
    Permission* permissionFor(const PeerAddress& peer);
    void maintainPermissions();
    bool issuedTransaction(const uint8_t* header) const;
    void onSuccess(uint16_t type, const uint8_t* header, const PeerAddress* relayed, uint32_t lifetime);
    void addCredentials(Message& request) const;
    bool integrityHolds(const uint8_t* message, uint32_t integrityOffset) const;
    // A 401 or 438 answer to the request of `type`: takes its realm and nonce, and sends
    // the request again when they are new to it.
    void onChallenge(uint16_t type, const uint8_t* header, uint32_t errorCode, const uint8_t* realm,
                     uint32_t realmLength, const uint8_t* nonce, uint32_t nonceLength);
    bool takeRealm(const uint8_t* realm, uint32_t length);
    void forgetCredentials();
    void rearmRefresh(uint32_t lifetime);
    static void onRequestDue(CallbackTimer* timer, uint64_t now, void* context);
    static void onAllocationTimeout(CallbackTimer* timer, uint64_t now, void* context);
    static void onPermissionsDue(CallbackTimer* timer, uint64_t now, void* context);

    RtmfpInstance* m_instance;
    TurnClientDelegate* m_delegate;
    void* m_context;
    int m_family;
    PeerAddress* m_serverAddress;
    PeerAddress* m_relayedAddress = nullptr;
    CallbackTimer* m_refreshTimer = nullptr;
    CallbackTimer* m_timeoutTimer = nullptr;
    CallbackTimer* m_permissionTimer = nullptr;
    uint64_t m_transactionCounter = 0;
    uint64_t m_firstTransaction = 0;
    DataBuffer m_software;
    DataBuffer m_username;
    DataBuffer m_password;
    DataBuffer m_realm;
    DataBuffer m_nonce;
    uint8_t m_key[16] = {};
    bool m_hasKey = false;
    bool m_challengeAnswered = false;
    uint32_t m_challengeAnswerTime = 0;
    HandleList m_permissions;
    uint8_t m_flags = 0;
};

}  // namespace net::p2p
