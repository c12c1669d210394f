#pragma once
// A peer group: the members of an instance's overlay that share a group id. Every member
// sits on the 256-bit ring at the SHA-256 of its peer discriminator; a member keeps
// sessions to a few chosen neighbours (its nearest successors and predecessors on the
// ring, fingers across it and a few picked by round trip or at random), and every piece
// of group traffic travels between neighbours: postings that reach every member once,
// messages routed towards the member nearest an address, and numbered objects fetched
// from the neighbours that have them.
//
// The registry is the instance's one owner of group flows: it answers the join requests
// on new control flows and hands every other flow event to the neighbour that owns the
// flow. Everything runs on the instance's network thread and reports through plain
// results; nothing throws.

#include <cstdint>

#include "net/p2p/SessionListener.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/SortedSet.h"
#include "net/p2p/support/Uint256.h"

namespace net::p2p {

class CallbackTimer;
class FlowSignatureCodec;
class GroupNeighbor;
class MulticastPublisher;
class MulticastStream;
class MulticastSubscriber;
class ObjectRequest;
class PeerAddress;
class PeerGroup;
class PeerGroupRegistry;
class RtmfpInstance;

// What a group tells its owner. Every default is the group's own rule.
class PeerGroupCallbacks {
public:
    virtual ~PeerGroupCallbacks() = default;
    virtual void onClosed(PeerGroup* /*group*/, void* /*context*/) {}
    virtual void onNeighbourJoined(PeerGroup* /*group*/, void* /*context*/, const Uint256& /*ringAddress*/,
                                   const char* /*peerIdText*/) {}
    virtual void onNeighbourLeft(PeerGroup* /*group*/, void* /*context*/, const Uint256& /*ringAddress*/,
                                 const char* /*peerIdText*/) {}
    virtual void onCoverageChanged(PeerGroup* /*group*/, void* /*context*/) {}
    virtual void onRoutedMessage(PeerGroup* /*group*/, void* /*context*/, const Uint256& /*sender*/,
                                 bool /*fromLocal*/, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
    virtual bool onFetchRequesting(PeerGroup* /*group*/, void* /*context*/, uint64_t /*index*/) {
        return true;
    }
    virtual void onFetchFailed(PeerGroup* /*group*/, void* /*context*/, uint64_t /*index*/) {}
    // The default denies the request.
    virtual void onObjectRequested(PeerGroup* group, void* context, uint64_t index, int32_t requestId);
    virtual bool onObjectFetched(PeerGroup* /*group*/, void* /*context*/, uint64_t /*index*/,
                                 const uint8_t* /*bytes*/, uint32_t /*length*/) {
        return true;
    }
    virtual bool onPostingReceived(PeerGroup* /*group*/, void* /*context*/, const uint8_t* /*bytes*/,
                                   uint32_t length) {
        return length < kMaxDefaultPosting;
    }
    // A stream made from a metadata record; the default closes it.
    virtual void onStreamAnnounced(PeerGroup* group, void* context, MulticastStream* stream);
    // Stream events carry the stream and the context it was started with.
    virtual void onStreamMessage(PeerGroup* /*group*/, void* /*context*/, MulticastStream* /*stream*/,
                                 void* /*streamContext*/, const uint8_t* /*bytes*/, uint32_t /*length*/,
                                 uint64_t /*firstFragment*/, uint32_t /*fragmentCount*/) {}
    // `idle`: the idle timeout ended the stream, rather than its end-of-stream fragment.
    virtual void onStreamEnded(PeerGroup* /*group*/, void* /*context*/, MulticastStream* /*stream*/,
                               void* /*streamContext*/, bool /*idle*/) {}
    virtual void onFragmentAccepted(PeerGroup* /*group*/, void* /*context*/, MulticastStream* /*stream*/,
                                    void* /*streamContext*/, uint64_t /*sequence*/) {}
    virtual void onFragmentUnobtainable(PeerGroup* /*group*/, void* /*context*/, MulticastStream* /*stream*/,
                                        void* /*streamContext*/, uint64_t /*sequence*/) {}

    static constexpr uint32_t kMaxDefaultPosting = 16385;
};

// One known member of a group.
class PeerRecord final : public RefCounted {
public:
    static constexpr uint8_t kJoinedNeighbour = 0x01;
    static constexpr uint8_t kHeardDirectly = 0x02;
    static constexpr uint8_t kKept = 0x04;
    static constexpr uint8_t kHintOnly = 0x08;
    static constexpr int64_t kFirstRetryDelay = 64;
    static constexpr int64_t kLongestRetryDelay = 900;
    // Addresses a record keeps at most.
    static constexpr uint32_t kMaxAddresses = 8;

    PeerRecord();
    ~PeerRecord() override;

    DataBuffer peerId;
    Uint256 ringAddress;
    GroupNeighbor* neighbour = nullptr;
    // Owns its addresses (`PeerAddress`).
    HandleList addresses;
    int64_t lastHeard = 0;
    int64_t neighbourSince = 0;
    int64_t lastFailure = 0;
    int64_t retryDelay = kFirstRetryDelay;
    uint8_t flags = 0;

    // Replaces (or with `merge` adds to) the addresses, up to the limit.
    void takeAddresses(const PeerAddress* const* list, uint32_t count, bool merge);
    bool retryDue(int64_t now) const { return !lastFailure || now >= lastFailure + retryDelay; }
};

// A posting as the group knows it: its id, its data once known, who announced it.
class GroupPost final : public RefCounted {
public:
    static constexpr uint8_t kHasData = 0x01;
    static constexpr uint8_t kQueuedForRequest = 0x02;
    static constexpr uint32_t kIdLength = 8;

    GroupPost();
    ~GroupPost() override;

    PeerGroup* group = nullptr;
    DataBuffer id;
    DataBuffer data;
    uint32_t created = 0;
    GroupNeighbor* requester = nullptr;
    CallbackTimer* requestTimer = nullptr;
    // Neighbours that announced the post (not retained: a closing neighbour leaves).
    HandleList announcers;
    uint8_t flags = 0;
};

class PeerGroup final : public RefCounted {
public:
    static constexpr uint32_t kMaintenancePeriod = 15000;
    static constexpr uint32_t kExpiryPeriod = 16381;
    static constexpr uint32_t kDefaultRecordLifetime = 3600000;
    // What the neighbours' messages may make a group keep: member records and posts.
    static constexpr uint32_t kMaxRecords = 1024;
    static constexpr uint32_t kMaxPosts = 8192;
    static constexpr uint32_t kRandomSlots = 6;
    static constexpr uint32_t kPostLifetime = 300000;
    static constexpr uint32_t kPostRequestWindow = 120000;
    static constexpr uint32_t kRequestDelay = 350;
    static constexpr uint32_t kMaxPendingObjects = 4;
    static constexpr uint32_t kAvailabilityRecount = 10000;
    static constexpr int64_t kStaleCandidate = 300;
    static constexpr int64_t kKeepaliveInterval = 90;
    static constexpr int64_t kMinimumMembership = 45;
    // Results of routed and neighbour sends.
    static constexpr uint32_t kSent = 0;
    static constexpr uint32_t kDeliveredLocally = 1;
    static constexpr uint32_t kNoRoute = 0xFFFFFFFF;
    static constexpr uint32_t kSendError = 0xFFFFFFFE;
    // Receive modes.
    static constexpr uint32_t kExactMode = 0;
    static constexpr uint32_t kNearestMode = 1;
    // Replication strategies.
    static constexpr uint32_t kLowestFirst = 0;
    static constexpr uint32_t kHighestFirst = 1;
    static constexpr uint32_t kRarestFirst = 2;

    PeerGroup(RtmfpInstance& instance, PeerGroupRegistry& registry, const uint8_t* groupId,
              uint32_t groupIdLength, const uint8_t* key, uint32_t keyLength, PeerGroupCallbacks* callbacks,
              void* context);
    ~PeerGroup() override;

    RtmfpInstance& instance() const { return m_instance; }
    PeerGroupRegistry& registry() const { return m_registry; }
    const DataBuffer& groupId() const { return m_groupId; }
    const DataBuffer& key() const { return m_key; }
    bool hasKey() const { return m_key.length() != 0; }
    bool isClosed() const { return m_closed; }
    bool isOverloaded() const { return m_overloaded; }
    void* userContext() const { return m_context; }
    void setUserContext(void* context) { m_context = context; }
    const Uint256& ownAddress() const;

    // Membership. Mode 0 adds the peer and connects, 1 adds it as a kept neighbour and
    // connects, 2 records it as a member hint only.
    bool addPeer(const uint8_t* discriminator, uint32_t length, const PeerAddress* const* addresses,
                 uint32_t count, uint32_t mode);
    PeerRecord* record(const DataBuffer& discriminator) const;
    PeerRecord* findOrCreateRecord(const uint8_t* discriminator, uint32_t length);
    uint32_t recordCount() const { return m_records.count(); }
    GroupNeighbor* neighbour(const DataBuffer& discriminator) const;
    // The neighbour of that peer, made (and its control flow opened) when missing.
    GroupNeighbor* ensureNeighbour(const uint8_t* discriminator, uint32_t length, RecvFlow* controlFlow);
    void onNeighbourJoined(GroupNeighbor* neighbour);
    void onNeighbourLost(GroupNeighbor* neighbour, bool hadJoined);
    // A closing neighbour announces and serves no post any more.
    void onNeighbourClosing(GroupNeighbor* neighbour);
    // A closed neighbour whose replication flow still brings the objects asked of it
    // stays here (held) until its linger ends; the group's close ends it.
    void addLingering(GroupNeighbor* neighbour);
    void removeLingering(GroupNeighbor* neighbour);
    uint32_t lingeringCount() const { return m_lingering.count(); }
    uint32_t neighbourCount() const { return m_ring.count(); }
    const HandleList& ring() const { return m_ring; }
    double estimatedMemberCount() const;
    // Bytes per second summed over the neighbours: posting data and control sent, posting
    // data and control received, routing sent and received, replication sent and received.
    void statistics(double rates[8]) const;

    uint32_t receiveMode() const { return m_receiveMode; }
    void setReceiveMode(uint32_t mode);
    void coverage(uint8_t from[32], uint8_t to[32]) const;
    void computeCoverage();
    void setRecordLifetime(uint32_t ms) { m_recordLifetime = ms; }
    uint32_t recordLifetime() const { return m_recordLifetime; }
    // Addresses of this endpoint sent to neighbours (an address of origin 3 is a server's).
    bool addAdvertisedAddress(const PeerAddress* address, uint32_t origin);
    const HandleList& advertisedAddresses() const { return m_advertised; }

    // The records chosen as neighbours for `target`, appended to `out` (retained).
    void selectNeighbors(const Uint256& target, bool connectedOnly, HandleList& out);
    void maintain();
    void expirePeers();
    void close();

    // Posting. `storeOnly` keeps the post without sending it on.
    bool post(const uint8_t* bytes, uint32_t length, bool storeOnly);
    bool receivePosting(const uint8_t* bytes, uint32_t length, GroupNeighbor* from);
    GroupPost* findPost(const uint8_t* id, bool create);
    void noteAnnouncement(GroupPost* post);
    // Asks the post's next announcer for it.
    void requestPostElsewhere(GroupPost* post);
    uint32_t postCount() const { return m_posts.count(); }

    // Routing.
    uint32_t routeToNearest(const Uint256& destination, const Uint256& from, const Uint256& to,
                            const uint8_t* bytes, uint32_t length);
    void onRoutedMessage(GroupNeighbor* from, const uint8_t* bytes, uint32_t length);
    uint32_t sendToNeighbor(uint32_t mode, const uint8_t* bytes, uint32_t length);

    // Object replication.
    void haveRange(uint64_t first, uint64_t last, bool add);
    void wantRange(uint64_t first, uint64_t last, bool add);
    const RangeSet& haveSet() const { return m_have; }
    const RangeSet& wantSet() const { return m_want; }
    const RangeSet& fetchingSet() const { return m_fetching; }
    // Chooses what to ask `neighbour` for and asks it.
    void scheduleFetches(GroupNeighbor* neighbour);
    void onObjectFetched(uint64_t index, const uint8_t* bytes, uint32_t length);
    void onFetchFailed(uint64_t index, GroupNeighbor* neighbour);
    // False when the request was answered at once.
    bool onObjectRequested(ObjectRequest* request);
    bool writeRequestedObject(int32_t requestId, const uint8_t* bytes, uint32_t length);
    bool denyRequestedObject(int32_t requestId);
    // Forgets the pending requests of a neighbour that goes.
    void dropRequestsOf(GroupNeighbor* neighbour);
    uint32_t replicationStrategy() const { return m_strategy; }
    void setReplicationStrategy(uint32_t strategy);

    // Multicast streams, by stream id. Publishing needs the stream signature codec, which
    // writes the stream's name value into its metadata.
    static constexpr uint32_t kMaxStreams = 256;
    bool setStreamSignatureCodec(const FlowSignatureCodec* codec);
    const FlowSignatureCodec* streamSignatureCodec() const { return m_streamCodec; }
    MulticastPublisher* publishStream(const DataBuffer& nameValue);
    MulticastSubscriber* subscribe(const uint8_t* metadata, uint32_t length);
    // The stream a neighbour's stream request flow names in its first message: a known
    // one, else one subscribed from that record.
    MulticastStream* streamForRequest(const uint8_t* metadata, uint32_t length);
    MulticastSubscriber* findSubscriber(const uint8_t* streamId, uint32_t length) const;
    MulticastStream* findStream(const uint8_t* streamId, uint32_t length) const;
    void removeStream(MulticastStream* stream);
    // Every stream hears of a neighbour that joined or goes.
    void tellStreams(GroupNeighbor* neighbour, bool added);
    uint32_t streamCount() const { return m_streams.count(); }

    PeerGroupCallbacks& callbacks() const { return *m_callbacks; }
    int64_t seconds() const;
    uint32_t now() const;
    double randomFraction();

private:
    static void onMaintenance(CallbackTimer* timer, uint64_t now, void* context);
    static void onExpiry(CallbackTimer* timer, uint64_t now, void* context);
    static void onPostingRound(CallbackTimer* timer, uint64_t now, void* context);
    static void onPostRequests(CallbackTimer* timer, uint64_t now, void* context);
    static void onPostExpiry(CallbackTimer* timer, uint64_t now, void* context);
    void ensureNeighbours();
    void armPostingRound();
    void recountAvailability();
    bool pickFetch(GroupNeighbor* neighbour, const RangeSet& candidates, uint64_t& index);
    void closeStreams();

    RtmfpInstance& m_instance;
    PeerGroupRegistry& m_registry;
    PeerGroupCallbacks* m_callbacks;
    void* m_context;
    DataBuffer m_groupId;
    DataBuffer m_key;
    SortedMap m_neighbours;
    SortedMap m_records;
    HandleList m_ring;
    HandleList m_advertised;
    uint32_t m_lastMaintenance = 0;
    uint32_t m_neighbourFailures = 0;
    uint32_t m_recordLifetime = kDefaultRecordLifetime;
    bool m_closed = false;
    bool m_overloaded = false;
    uint32_t m_receiveMode = kNearestMode;
    Uint256 m_coverageFrom;
    Uint256 m_coverageTo;
    bool m_coverageKnown = false;
    CallbackTimer* m_maintenanceTimer = nullptr;
    CallbackTimer* m_expiryTimer = nullptr;
    // Postings.
    SortedMap m_posts;
    HandleList m_postOrder;
    HandleList m_postQueue;
    HandleList m_postingList;
    HandleList m_requestList;
    CallbackTimer* m_roundTimer = nullptr;
    CallbackTimer* m_requestTimer = nullptr;
    CallbackTimer* m_postExpiryTimer = nullptr;
    // Replication.
    RangeSet m_want;
    RangeSet m_have;
    RangeSet m_fetching;
    HandleList m_requests;
    HandleList m_lingering;
    uint32_t m_strategy = kLowestFirst;
    CountedRangeList m_availability;
    uint32_t m_availabilityCounted = 0;
    bool m_availabilityKnown = false;
    // Streams.
    const FlowSignatureCodec* m_streamCodec = nullptr;
    SortedMap m_streams;

    friend class PeerGroupRegistry;
};

// The groups of one instance and the owner of all their flows.
class PeerGroupRegistry final : public RefCounted, public SessionListener {
public:
    static constexpr uint32_t kRateBudget = 3;
    static constexpr uint32_t kRandomBudget = 1;
    static constexpr uint32_t kFirstServingChoice = 1000;
    static constexpr uint32_t kServingChoicePeriod = 10000;
    static constexpr uint32_t kControlWindow = 0x1FC00;

    explicit PeerGroupRegistry(RtmfpInstance& instance);
    ~PeerGroupRegistry() override;

    RtmfpInstance& instance() const { return m_instance; }
    const Uint256& ownAddress() const { return m_ownAddress; }
    // Null when a group of that id is joined already or its timers cannot start.
    PeerGroup* join(const uint8_t* groupId, uint32_t groupIdLength, const uint8_t* key, uint32_t keyLength,
                    PeerGroupCallbacks* callbacks, void* context);
    void removeGroup(PeerGroup* group);
    PeerGroup* group(const uint8_t* groupId, uint32_t length) const;
    void registerNeighbour(GroupNeighbor* neighbour);
    void unregisterNeighbour(GroupNeighbor* neighbour);
    uint32_t servedCount() const { return m_served; }
    // The owner of flows whose neighbour has gone: it hears nothing.
    SessionListener& orphanage() { return m_orphanage; }
    void closeAll();
    void chooseServed();

    uint64_t nextRandom() { return m_random.next(); }
    double randomFraction() { return double(m_random.next()) / double(MinStdRandom::max()); }

    void onIncomingFlow(RecvFlow* flow) override;
    void onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                       uint64_t sequenceNumber, uint32_t fragments) override;
    void onFlowClosed(RecvFlow* flow, void* context, uint32_t how) override;
    bool onFlowWritable(SendFlow* flow, void* context) override;
    void onFlowReleased(RtmfpFlow* flow, void* context, uint32_t exceptionCode) override;

private:
    static void onServingChoice(CallbackTimer* timer, uint64_t now, void* context);
    void onJoinRequest(RecvFlow* flow, const uint8_t* bytes, uint32_t length);

    RtmfpInstance& m_instance;
    Uint256 m_ownAddress;
    // Every neighbour of every group (retained), for the choice of whom to serve.
    HandleList m_neighbours;
    SortedMap m_groups;
    MinStdRandom m_random;
    uint32_t m_served = 0;
    CallbackTimer* m_servingTimer = nullptr;
    SessionListener m_orphanage;
};

}  // namespace net::p2p
