#pragma once
// This endpoint's link to one neighbour of a peer group: over one session a control
// flow that joins the group and trades addresses and keepalives, a routing flow, an
// object-replication flow and two posting flows (announcements, and the posts' data),
// each sent with a group flow signature of its kind, and the neighbour's flows of the
// same roles coming back. Messages start with a type byte; their integers are VLUs.
//
//   control      0x01 join (options: 0 group id, 1 proof, 3 the peer we think we reach)
//                0x02 greeting, 0x0A addresses, 0x0C keepalive, 0x0E/0x0F receive mode
//   replication  0x10/0x11 have/have-not, 0x14/0x15 want/no longer want objects,
//                0x16/0x17 stop/start accepting requests, 0x18 object, 0x19 denied,
//                0x1A request
//   posting      "0" ids announced, ":" id asked for, ">" id not available; the data
//                flow carries posts whole
//   routing      destination, range start and end, sender (32 bytes each), then data

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/Uint256.h"

namespace net::p2p {

class CallbackTimer;
class GroupNeighbor;
class GroupPost;
class PeerAddress;
class PeerGroup;
class RecvFlow;
class RtmfpFlow;
class SendFlow;
class SessionListener;

// One object a neighbour asked us for.
class ObjectRequest final : public RefCounted {
public:
    ObjectRequest(GroupNeighbor* neighbour, uint64_t index);
    ~ObjectRequest() override;
    GroupNeighbor* neighbour;
    uint64_t index;
    bool answered = false;
};

class GroupNeighbor final : public RefCounted {
public:
    // Group flow kinds.
    static constexpr uint64_t kControlKind = 28;
    static constexpr uint64_t kRoutingKind = 29;
    static constexpr uint64_t kReplicationKind = 21;
    static constexpr uint64_t kAnnouncementKind = 24;
    static constexpr uint64_t kPostDataKind = 25;
    static constexpr uint64_t kStreamRequestKind = 17;
    static constexpr uint32_t kSendCapacity = 0x10000;
    static constexpr uint32_t kDataWindow = 0xFFFC00;
    static constexpr uint32_t kMembershipTimeout = 120000;
    // What one neighbour may make this side keep: the ranges of objects it has, and the
    // requests of its waiting to be served.
    static constexpr uint32_t kMaxHaveRanges = 1024;
    static constexpr uint32_t kMaxQueuedRequests = 64;
    static constexpr uint32_t kMaxPendingStreamRequests = 16;
    static constexpr uint32_t kStreamRequestWindow = 0x1FC00;
    // The replication receiving flow's rate is measured over 30 s. A closing neighbour
    // with objects still asked of it keeps that flow for 30 s periods while it brings at
    // least 128 bytes a second; then the flow goes and what is still asked fails.
    static constexpr uint32_t kReplicationRateWindow = 30000;
    static constexpr uint32_t kLingerPeriod = 30000;
    static constexpr double kLingerRate = 128;

    // Message types.
    static constexpr uint8_t kJoin = 0x01, kGreeting = 0x02, kAddresses = 0x0A, kKeepalive = 0x0C;
    static constexpr uint8_t kExactMode = 0x0E, kNearestMode = 0x0F;
    static constexpr uint8_t kHave = 0x10, kHaveNot = 0x11, kWant = 0x14, kWantNot = 0x15;
    static constexpr uint8_t kStopAccepting = 0x16, kStartAccepting = 0x17;
    static constexpr uint8_t kObject = 0x18, kDenied = 0x19, kRequest = 0x1A;
    static constexpr uint8_t kPostIds = '0', kPostAsk = ':', kPostMissing = '>', kPostGone = '9';

    // Flags.
    static constexpr uint16_t kMember = 0x0001, kClosed = 0x0002, kJoinSent = 0x0004, kGreetingSent = 0x0008;
    static constexpr uint16_t kOverloaded = 0x0010, kRingNeighbour = 0x0020, kWeWant = 0x0040;
    static constexpr uint16_t kTheyWant = 0x0080, kWeAccept = 0x0100, kTheyAccept = 0x0200;
    static constexpr uint16_t kServing = 0x0400;

    GroupNeighbor(PeerGroup& group, const uint8_t* discriminator, uint32_t length);

    // Object indexes on the wire: a body of one VLU names one index; a range list is the
    // first low bound and its span, then for each further range its gap after the
    // previous high bound (less 2) and its span. Reading fails for a malformed body or
    // one of more than `maxRanges` ranges.
    static void writeRangeList(const RangeSet& set, DataBuffer& out);
    static bool readIndexes(const uint8_t* bytes, uint32_t length, RangeSet& out, uint32_t maxRanges);
    ~GroupNeighbor() override;

    PeerGroup& group() const { return m_group; }
    const DataBuffer& discriminator() const { return m_discriminator; }
    const Uint256& ringAddress() const { return m_ringAddress; }
    const char* peerIdText() const { return m_peerIdText; }
    uint16_t flags() const { return m_flags; }
    bool isMember() const { return m_flags & kMember; }
    bool isClosed() const { return m_flags & kClosed; }
    bool receivesNearest() const { return m_flags & kRingNeighbour; }
    bool wantsFromUs() const { return m_flags & kTheyWant; }
    bool weAccept() const { return m_flags & kWeAccept; }
    int64_t memberSince() const { return m_memberSince; }
    SendFlow* controlFlow() const { return m_controlSend; }
    const RecvFlow* controlReceiveFlow() const { return m_controlRecv; }
    const RangeSet& haveSet() const { return m_has; }
    uint32_t pendingCount() const { return uint32_t(m_pending.valueCount()); }
    double replicationReceiveRate() const;
    double replicationSendRate() const;
    // Bytes per second of each kind of traffic, in the order of `PeerGroup::statistics`.
    void addRates(double rates[8]) const;
    uint32_t smoothedRoundTrip() const;

    // A flow of one of the group's stream kinds, owned by `owner` through `listener`,
    // answering `returnAssociation` on its session; null without an open session.
    SendFlow* openStreamFlow(uint64_t signature, uint32_t capacity, uint32_t priority,
                             SessionListener* listener, void* owner, const RecvFlow* returnAssociation);
    RecvFlow* controlReceiveFlow() { return m_controlRecv; }
    bool openControl(RecvFlow* controlReceive);
    void becomeMember();
    void close();
    // Closed, and still taking the answers to what was asked of it.
    bool isLingering() const { return m_lingerTimer != nullptr; }
    // The linger is over: the replication flow goes, and with `failPending` each object
    // still asked of the neighbour fails.
    void endLinger(bool failPending);

    // Flow events, routed by the registry.
    void onIncomingFlow(RecvFlow* flow, uint64_t kind);
    void onMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    void onRecvFlowClosed(RecvFlow* flow);
    bool onWritable(SendFlow* flow);
    void onSendFlowReleased(RtmfpFlow* flow);
    // The join request flow arrived for this neighbour.
    void takeControlReceive(RecvFlow* flow);

    // What the group sends through the neighbour.
    bool sendAddresses(bool replyWanted);
    bool sendKeepalive();
    bool sendReceiveMode();
    bool sendRouted(const uint8_t* bytes, uint32_t length);
    void sendHave(uint64_t first, uint64_t last, bool add);
    void updateInterest();
    void scheduleRequests();
    bool sendRequest(uint64_t index);
    void serveNextRequest();
    bool sendObject(uint64_t index, const uint8_t* bytes, uint32_t length);
    bool denyRequest(uint64_t index);
    void startAccepting();
    void stopAccepting();
    void offerPost(GroupPost* post);
    // True when the neighbour sent one queued post or more.
    bool flushPosts();
    bool requestPost(GroupPost* post);
    void forgetPost(GroupPost* post);

private:
    static void onMembershipTimeout(CallbackTimer* timer, uint64_t now, void* context);
    static void onPostRequestTimeout(CallbackTimer* timer, uint64_t now, void* context);
    static void onLingerPeriod(CallbackTimer* timer, uint64_t now, void* context);
    SendFlow* openFlow(uint64_t kind, uint32_t priority);
    bool write(SendFlow*& flow, uint64_t kind, uint32_t priority, const DataBuffer& message);
    bool sendJoin();
    void onControlMessage(const uint8_t* bytes, uint32_t length);
    void onAddresses(const uint8_t* bytes, uint32_t length);
    void onReplicationMessage(const uint8_t* bytes, uint32_t length);
    void onPostingMessage(const uint8_t* bytes, uint32_t length);
    // The first message of a stream request flow names the stream it is for.
    void onStreamRequest(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    bool openReplication();
    // Whether the neighbour has objects this side wants.
    bool hasInterest() const;
    void sendInterest(bool wants);
    void refreshRecord();
    void dropFlow(RecvFlow*& flow);
    // Every object still asked of the neighbour fails.
    void failPending();

    PeerGroup& m_group;
    DataBuffer m_discriminator;
    Uint256 m_ringAddress;
    char m_peerIdText[65] = {};
    SendFlow* m_controlSend = nullptr;
    RecvFlow* m_controlRecv = nullptr;
    int64_t m_lastKeepalive = 0;
    int64_t m_memberSince = 0;
    SendFlow* m_routingSend = nullptr;
    HandleList m_routingRecv;
    // This endpoint's addresses as the neighbour sees them (origin 2).
    HandleList m_observed;
    SendFlow* m_replicationSend = nullptr;
    RecvFlow* m_replicationRecv = nullptr;
    uint32_t m_random = 0;
    uint32_t m_denials = 0;
    RangeSet m_has;
    RangeSet m_pending;
    HandleList m_queuedRequests;
    SendFlow* m_announceSend = nullptr;
    RecvFlow* m_announceRecv = nullptr;
    SendFlow* m_postDataSend = nullptr;
    RecvFlow* m_postDataRecv = nullptr;
    HandleList m_postQueue;
    // Stream request flows waiting for their first message (retained).
    HandleList m_streamRequests;
    CallbackTimer* m_membershipTimer = nullptr;
    CallbackTimer* m_lingerTimer = nullptr;
    uint16_t m_flags = 0;

    friend class PeerGroupRegistry;
    friend class PeerGroup;
};

}  // namespace net::p2p
