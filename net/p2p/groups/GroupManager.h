#pragma once
// Between the engine's NetGroups and the peer groups of the instance: one manager per
// connection keeps a context per group name (what every local member of a group
// shares: the peer group, its keys, the neighbours seen), and a handle per local
// membership with its own listener and permissions. Peer-group events go from the
// manager to the context, which hands them to the listeners of its open handles;
// requests go from a handle to the peer group. Every specifier with one identity
// prefix reaches one context; the context closes with its last handle.
//
// A context also listens to the IP multicast addresses its specifiers name, through the
// manager's multicast socket host (MulticastAnnouncer.h), and, when a specifier enables
// it, keeps a channel to the connection's server (GroupServerChannel.h).
//
// Everything runs on the connection's network thread; listeners are called there.

#include <cstdint>

#include "net/p2p/RawSignatureCodec.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class CallbackTimer;
class GroupContext;
class GroupHandle;
class GroupManager;
class GroupServerChannel;
class MulticastAddressOption;
class MulticastAnnouncer;
class MulticastSocketHost;
class PeerAddress;
class MulticastPublisher;
class MulticastStream;
class RecvFlow;
class RtmfpInstance;

// What a membership hears. Every call passes the handle and the listener context first;
// every default does nothing.
class GroupListener {
public:
    virtual ~GroupListener() = default;
    virtual void onNeighbourConnect(GroupHandle*, void*, const char* /*groupAddress*/,
                                    const char* /*peerId*/) {}
    virtual void onNeighbourDisconnect(GroupHandle*, void*, const char* /*groupAddress*/,
                                       const char* /*peerId*/) {}
    virtual void onLocalCoverage(GroupHandle*, void*) {}
    virtual void onStreamPublished(GroupHandle*, void*, const char* /*name*/) {}
    virtual void onStreamUnpublished(GroupHandle*, void*, const char* /*name*/) {}
    virtual void onStreamMessage(GroupHandle*, void*, const uint8_t* /*bytes*/, uint32_t /*length*/,
                                 uint64_t /*firstFragment*/, uint32_t /*fragmentCount*/) {}
    // The stream a membership plays from changed: what follows is another stream's.
    virtual void onStreamReset(GroupHandle*, void*, uint32_t /*length*/, uint64_t /*firstFragment*/,
                               uint32_t /*fragmentCount*/) {}
    // An active stream took a new fragment.
    virtual void onStreamNotice(GroupHandle*, void*, uint64_t /*fragment*/) {}
    virtual void onPosting(GroupHandle*, void*, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
    virtual void onRoutedMessage(GroupHandle*, void*, const char* /*sender*/, bool /*fromLocal*/,
                                 const uint8_t* /*bytes*/, uint32_t /*length*/) {}
    virtual void onFetchSendNotify(GroupHandle*, void*, uint64_t /*index*/) {}
    virtual void onFetchFailed(GroupHandle*, void*, uint64_t /*index*/) {}
    virtual void onObjectRequested(GroupHandle*, void*, uint64_t /*index*/, int32_t /*requestId*/) {}
    virtual void onObjectFetched(GroupHandle*, void*, uint64_t /*index*/, const uint8_t* /*bytes*/,
                                 uint32_t /*length*/) {}
};

class GroupManager final : public RefCounted {
public:
    // Without a socket host the groups' multicast addresses are listed but never opened.
    explicit GroupManager(RtmfpInstance& instance, MulticastSocketHost* socketHost = nullptr);
    ~GroupManager() override;

    RtmfpInstance& instance() const { return m_instance; }
    // A new membership of the group `specifier` names, which the caller holds; null when
    // the text does not parse or the group cannot be joined.
    GroupHandle* join(const char* specifier, void* listenerContext, GroupListener* listener);
    // The connection's control flow from its server, or null; retained.
    void setServerFlow(RecvFlow* flow);
    RecvFlow* serverFlow() const { return m_serverFlow; }
    void closeAll();
    void removeContext(const DataBuffer& name, GroupContext* context);
    GroupContext* context(const DataBuffer& name) const;
    uint32_t contextCount() const { return m_groups.count(); }
    const DataBuffer& localPeerId() const { return m_localPeerId; }
    const RawSignatureCodec& streamSignatureCodec() const { return m_streamCodec; }

    MulticastSocketHost* socketHost() const { return m_socketHost; }
    // Lists the record for `owner` and opens its socket when there is a host.
    void listMulticastAddress(MulticastAddressOption* record, GroupContext* owner);
    // Closes the record's socket and takes it off the list.
    void removeMulticastAddress(MulticastAddressOption* record);
    uint32_t listedMulticastAddresses() const { return m_sockets.count(); }
    // What the socket opened for the record under `recordHandle` received.
    void onMulticastDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& sender,
                             int32_t recordHandle);

private:
    class EventAdapter;

    RtmfpInstance& m_instance;
    EventAdapter* m_adapter;
    RawSignatureCodec m_streamCodec;
    RecvFlow* m_serverFlow = nullptr;
    SortedMap m_groups;
    DataBuffer m_localPeerId;
    MulticastSocketHost* m_socketHost;
    // The multicast address records of every context (retained).
    HandleList m_sockets;
};

class GroupContext final : public RefCounted {
public:
    static constexpr uint8_t kClosing = 0x01;
    static constexpr uint8_t kRouting = 0x02;
    static constexpr uint8_t kMulticast = 0x04;
    static constexpr uint8_t kObjectReplication = 0x08;
    static constexpr uint8_t kPosting = 0x10;
    static constexpr uint8_t kIpMulticastUpdates = 0x20;

    GroupContext(const DataBuffer& name, const DataBuffer& identityPrefix, PeerGroup* group,
                 GroupManager* manager, uint64_t version, uint8_t flags);
    ~GroupContext() override;

    const DataBuffer& name() const { return m_name; }
    PeerGroup* peerGroup() const { return m_group; }
    GroupManager* manager() const { return m_manager; }
    uint64_t version() const { return m_version; }
    uint8_t flags() const { return m_flags; }
    bool isClosing() const { return m_flags & kClosing; }
    uint32_t handleCount() const { return m_handles.count(); }
    uint32_t neighbourCount() const { return m_neighbours.count(); }
    const char* coverageFrom() const { return reinterpret_cast<const char*>(m_coverageFrom.bytes()); }
    const char* coverageTo() const { return reinterpret_cast<const char*>(m_coverageTo.bytes()); }
    HmacSha256& mac() { return m_mac; }
    AesCipher& encryptCipher() { return m_encrypt; }
    AesCipher& decryptCipher() { return m_decrypt; }

    bool addHandle(GroupHandle* handle);
    void removeHandle(GroupHandle* handle);
    // Through the server's address, with add-peer mode 0, 1 or 2.
    bool addPeer(const uint8_t* peerId, uint32_t length, uint32_t mode);
    // The MulticastAddressOptions of a specifier.
    void addMulticastAddresses(const HandleList& records);
    UniqueSet& multicastAddresses() { return m_multicastAddresses; }
    MulticastAnnouncer* announcer() const { return m_announcer; }
    void onMulticastDatagram(const uint8_t* bytes, uint32_t length, const PeerAddress& sender);
    // The server channel with the group ID, on the session of the manager's server flow.
    bool openServerChannel(const uint8_t* groupId, uint32_t length);
    GroupServerChannel* serverChannel() const { return m_serverChannel; }
    void close();

    // The peer group's events.
    void onNeighbourConnected(const Uint256& ringAddress, const char* peerIdText);
    void onNeighbourDisconnected(const Uint256& ringAddress, const char* peerIdText);
    void onCoverageChanged();
    void onRoutedMessage(const Uint256& sender, bool fromLocal, const uint8_t* bytes, uint32_t length);
    bool onPosting(const uint8_t* bytes, uint32_t length);
    void onFetchRequesting(uint64_t index);
    void onFetchFailed(uint64_t index);
    void onObjectRequested(uint64_t index, int32_t requestId);
    void onObjectFetched(uint64_t index, const uint8_t* bytes, uint32_t length);

    // Multicast streams of the group (GroupStreams.cpp). A stream is known by its name;
    // the handles attached to it are its audience, waiting handles asked for a name no
    // stream of which has reached them yet.
    static constexpr uint32_t kResetSlack = 5000;
    void onStreamPublished(MulticastStream* stream);
    void onStreamMessage(MulticastStream* stream, const uint8_t* bytes, uint32_t length, uint64_t first,
                         uint32_t count);
    void onFragmentAccepted(MulticastStream* stream, uint64_t fragment);
    // Asked of the server, for a stream it feeds.
    void onFragmentWanted(MulticastStream* stream, uint64_t fragment);
    void onStreamGone(MulticastStream* stream, bool idle);
    void addWaiting(GroupHandle* handle);
    void detachHandle(GroupHandle* handle, bool backToWaiting);
    uint32_t learnedStreamCount() const { return m_learnedStreams; }
    uint32_t waitingCount() const { return m_waiting.count(); }

    // Marks the handle connected and replays the neighbours and stream names known; false
    // when it was connected already.
    bool markConnected(GroupHandle* handle);

private:
    template <class Visit>
    void forEachOpenHandle(Visit&& visit);
    void closeStreams();
    void replayStreamNames(GroupHandle* handle);

    DataBuffer m_name;
    PeerGroup* m_group;
    GroupManager* m_manager;
    uint64_t m_version;
    DataBuffer m_identityPrefix;
    SortedSet m_handles;
    UniqueSet m_multicastAddresses;
    UniqueSet m_neighbours;
    // Stream name (DataBuffer) to the streams of that name (a HandleList, retained); each
    // known stream to its audience (a HandleList of handles, retained); waiting handles.
    SortedMap m_streamsByName;
    SortedMap m_audiences;
    HandleList m_waiting;
    uint32_t m_learnedStreams = 0;
    DataBuffer m_coverageFrom;
    DataBuffer m_coverageTo;
    HmacSha256 m_mac;
    AesCipher m_encrypt;
    AesCipher m_decrypt;
    MulticastAnnouncer* m_announcer;
    GroupServerChannel* m_serverChannel;
    uint8_t m_flags;
};

class GroupHandle final : public RefCounted {
public:
    static constexpr uint8_t kOpen = 0x01;
    static constexpr uint8_t kConnected = 0x02;
    static constexpr uint8_t kStreamChanged = 0x04;
    static constexpr uint8_t kPublishingAllowed = 0x08;
    static constexpr uint8_t kPostingAllowed = 0x10;
    static constexpr uint8_t kRouting = 0x20;
    static constexpr uint8_t kObjectReplication = 0x40;
    // Results of the sends that fail here, before the peer group is asked.
    static constexpr int32_t kRefused = -2;
    // The multicast stream settings, by number.
    enum Setting : uint32_t {
        kPushNeighborLimit = 0,
        kWindowDuration = 1,
        kRelayMarginDuration = 2,
        kAvailabilityUpdatePeriod = 3,
        kFetchPeriod = 4,
        kAvailabilitySendToAll = 5,
        kSettingCount = 6,
    };

    GroupHandle(GroupContext* context, void* listenerContext, GroupListener* listener, uint8_t flags);
    ~GroupHandle() override;

    GroupContext* context() const { return m_context; }
    PeerGroup* peerGroup() const { return m_context->peerGroup(); }
    GroupManager* manager() const { return m_context->manager(); }
    GroupListener* listener() const { return m_listener; }
    void* listenerContext() const { return m_listenerContext; }
    uint8_t flags() const { return m_flags; }
    bool isOpen() const { return m_flags & kOpen; }
    bool isConnected() const { return m_flags & kConnected; }
    const char* coverageFrom() const { return m_context->coverageFrom(); }
    const char* coverageTo() const { return m_context->coverageTo(); }

    void close();
    // Needs posting allowed; `storeOnly` keeps the post without sending it.
    bool post(const uint8_t* bytes, uint32_t length, bool storeOnly);
    // Towards the member nearest `target` (up to 64 hexadecimal digits, left-aligned),
    // within [start, end] when both are given; the peer group's result, or kRefused.
    int32_t sendToNearest(const uint8_t* bytes, uint32_t length, const char* target, const char* start,
                          const char* end);
    // Mode 0 the nearest successor, 1 the nearest predecessor, 2 every ring neighbour.
    int32_t sendToNeighbour(const uint8_t* bytes, uint32_t length, uint32_t mode);
    bool peerIdToGroupAddress(const char* peerIdText, uint8_t out[32]) const;
    bool addNeighbour(const char* peerIdText, bool kept);
    // Object ranges: `want` names the wanted ranges, else those held.
    bool addHaveObjects(uint64_t first, uint64_t last, bool want);
    bool removeHaveObjects(uint64_t first, uint64_t last, bool want);
    bool writeRequestedObject(int32_t requestId, const uint8_t* bytes, uint32_t length);
    bool denyRequestedObject(int32_t requestId);

    uint32_t setting(Setting which) const { return which < kSettingCount ? m_settings[which] : 0; }
    void setSetting(Setting which, uint32_t value);

    // Multicast streams (GroupStreams.cpp). Publishing stops playing and the other way
    // round; a played name attaches on the next message of a stream of that name.
    static constexpr uint32_t kPublishedIdleTimeout = 300000;
    static constexpr uint32_t kPublishedHeartbeat = 60000;
    static constexpr uint32_t kMulticastInfoCount = 19;
    // Places in the multicastInfo figures of those not taken from the stream alone.
    enum MulticastInfoField : uint32_t {
        kSendControlRate = 1,
        kReceiveDataRate = 2,
        kSendControlToServer = 12,
        kReceiveDataFromServer = 13,
        kBytesFromServer = 14,
        kFragmentsFromServer = 15,
        kReceiveDataFromIpMulticast = 16,
        kBytesFromIpMulticast = 17,
        kFragmentsFromIpMulticast = 18,
    };
    bool publish(const char* name);
    void stopPublishing();
    bool writeStream(const uint8_t* bytes, uint32_t length);
    bool play(const char* name);
    MulticastPublisher* publishingStream() const { return m_publishing; }
    MulticastStream* playingStream() const { return m_playing; }
    const DataBuffer* requestedName() const { return m_hasRequestedName ? &m_requestedName : nullptr; }
    bool multicastInfo(double out[kMulticastInfoCount]) const;
    // What the context does to a handle's stream state.
    void attachTo(MulticastStream* stream);
    void detachStream();
    void markStreamChanged() { m_flags |= kStreamChanged; }
    bool takeStreamChanged();
    void armStreamReset(uint32_t delay);
    void cancelStreamReset();

    // The 0 ms timer after the join, and the marking it makes.
    bool startConnectReplay();
    bool markConnected();

private:
    static void onConnectReplay(CallbackTimer* timer, uint64_t now, void* context);
    static void onStreamReset(CallbackTimer* timer, uint64_t now, void* context);
    void applySettings(MulticastStream* stream) const;
    void copySettingsFrom(const MulticastStream* stream);

    GroupContext* m_context;
    void* m_listenerContext;
    GroupListener* m_listener;
    CallbackTimer* m_replayTimer = nullptr;
    MulticastPublisher* m_publishing = nullptr;
    MulticastStream* m_playing = nullptr;
    DataBuffer m_requestedName;
    bool m_hasRequestedName = false;
    CallbackTimer* m_resetTimer = nullptr;
    uint32_t m_settings[kSettingCount] = {4, 8000, 2000, 100, 2500, 0};
    uint8_t m_flags;
};

// Up to 64 hexadecimal digits into a ring address, left-aligned: the digits fill bytes
// from the most significant, missing bytes are zero, digits past 64 are ignored; false
// for any other character.
bool parseRingAddressText(const char* text, Uint256& out);

}  // namespace net::p2p
