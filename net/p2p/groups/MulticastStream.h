#pragma once
// A multicast stream: numbered fragments spread from one publisher through the
// neighbours of a peer group. Every member that takes part keeps a window of recent
// fragments, tells its neighbours which it has, asks them to push fragments of some
// sequence-number slots to it, fetches the ones not pushed, serves what it has, and
// (when subscribed) joins fragments into messages and delivers them in order.
//
// Fragment bytes (one message on a fragment flow):
//   type        0x20 first fragment of a message, 0x00 a following one, 0x10 a count
//               follows, 0x01 end of stream, 0x02 not to be delivered
//   VLU         sequence number
//   VLU         fragments of the message after this one (with 0x10 only)
//   the rest    data
//
// Metadata record: "!" and an option list: 0 the publisher's name (through the group's
// stream signature codec), 1 the stream id, 2 (empty) push to 4 neighbours, 3 window
// duration, 4 idle timeout, 5 availability period, 6 (empty) availability to every
// neighbour, 7 fetch period; times in milliseconds as VLUs.
//
// Window rules, with ages counted from the time a fragment became known: a fragment is
// waited for at most the window duration, after which delivery skips past it; a
// delivered fragment stays for relaying for the window duration plus the relay margin;
// at most 32768 records are kept. Sequence numbers are 64-bit and never wrap.

#include <cstdint>
#include <map>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class CallbackTimer;
class FragmentRecord;
class GroupNeighbor;
class MulticastPublisher;
class MulticastSubscriber;
class PeerGroup;
class StreamNeighborState;

// Counters of what a stream moved, for multicast statistics.
struct MulticastStreamCounters {
    uint64_t bytesPushedToPeers = 0, fragmentsPushedToPeers = 0;
    uint64_t bytesRequestedByPeers = 0, fragmentsRequestedByPeers = 0;
    uint64_t bytesPushedFromPeers = 0, fragmentsPushedFromPeers = 0;
    uint64_t bytesRequestedFromPeers = 0, fragmentsRequestedFromPeers = 0;
    uint64_t duplicates = 0;
    uint64_t messagesDelivered = 0, fragmentsDelivered = 0;
};

class MulticastStream : public RefCounted {
public:
    static constexpr uint32_t kDefaultWindowDuration = 8000;
    static constexpr uint32_t kMinimumWindowDuration = 40;
    static constexpr uint32_t kDefaultRelayMargin = 2000;
    static constexpr uint32_t kDefaultIdleTimeout = 120000;
    static constexpr uint32_t kLongestIdleTimeoutFromMetadata = 450000;
    static constexpr uint32_t kDefaultAvailabilityPeriod = 100;
    static constexpr uint32_t kDefaultFetchPeriod = 2500;
    static constexpr uint32_t kPublisherPushLimit = 4;
    static constexpr uint32_t kCleanupDelay = 900000;
    static constexpr uint32_t kRotationPeriod = 1950;
    static constexpr uint32_t kRotationJitter = 100;
    static constexpr uint32_t kIdleCheckPeriod = 1000;
    static constexpr uint32_t kFetchEarliness = 20;
    static constexpr uint32_t kMaxFragmentRecords = 32768;
    static constexpr uint32_t kFragmentSize = 1024;
    static constexpr uint32_t kStreamIdLength = 32;

    // Fragment types.
    static constexpr uint8_t kFirstFragment = 0x20;
    static constexpr uint8_t kCountFollows = 0x10;
    static constexpr uint8_t kEndOfStream = 0x01;
    static constexpr uint8_t kNotDelivered = 0x02;
    static constexpr uint8_t kEndFragment = 0x21;
    static constexpr uint8_t kHeartbeatFragment = 0x22;

    // Metadata options.
    static constexpr uint64_t kOptionName = 0, kOptionStreamId = 1, kOptionPushToFour = 2;
    static constexpr uint64_t kOptionWindow = 3, kOptionIdleTimeout = 4, kOptionAvailabilityPeriod = 5;
    static constexpr uint64_t kOptionSendToAll = 6, kOptionFetchPeriod = 7;
    static constexpr uint8_t kMetadataMark = '!';

    // Flags.
    static constexpr uint8_t kActive = 0x01, kEnded = 0x02, kClosed = 0x04, kAnnounced = 0x08;
    static constexpr uint8_t kEndSeen = 0x10, kWindowStartFixed = 0x20, kPublisher = 0x40;
    static constexpr uint8_t kAvailabilityChanged = 0x80;

    ~MulticastStream() override;

    virtual MulticastPublisher* asPublisher() { return nullptr; }
    virtual MulticastSubscriber* asSubscriber() { return nullptr; }

    PeerGroup* group() const { return m_group; }
    void* context() const { return m_context; }
    void setContext(void* context) { m_context = context; }
    const DataBuffer& streamId() const { return m_streamId; }
    const DataBuffer& name() const { return m_name; }
    bool hasName() const { return m_hasName; }
    // The name this stream goes by in the group layer.
    void setNameValue(const DataBuffer& value) {
        m_name.setLength(0);
        m_hasName = m_name.appendBuffer(&value);
    }
    // Every joined neighbour gets a state, whose request flow tells it of the stream.
    void announce() { ensureAllStates(); }
    uint8_t flags() const { return m_flags; }
    bool isActive() const { return m_flags & kActive; }
    bool isClosed() const { return m_flags & kClosed; }
    bool isPublisher() const { return m_flags & kPublisher; }
    uint64_t nextToDeliver() const { return m_nextToDeliver; }
    uint64_t highestSeen() const { return m_highestSeen; }
    uint64_t fragmentsReceived() const { return m_fragmentsReceived; }
    const RangeSet& available() const { return m_available; }
    uint32_t recordCount() const { return uint32_t(m_fragments.size()); }
    FragmentRecord* fragment(uint64_t sequence) const;
    uint32_t stateCount() const { return m_states.count(); }
    StreamNeighborState* stateOf(const GroupNeighbor* neighbour) const;
    const MulticastStreamCounters& counters() const { return m_counters; }
    // Bytes per second over the neighbour states: data sent, control sent, data received,
    // control received.
    void rates(double out[4]) const;

    // Settings; a changed timing re-arms its timer.
    uint32_t windowDuration() const { return m_windowDuration; }
    void setWindowDuration(uint32_t ms);
    uint32_t relayMargin() const { return m_relayMargin; }
    void setRelayMargin(uint32_t ms);
    uint32_t idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(uint32_t ms);
    uint32_t availabilityPeriod() const { return m_availabilityPeriod; }
    void setAvailabilityPeriod(uint32_t ms);
    uint32_t fetchPeriod() const { return m_fetchPeriod; }
    void setFetchPeriod(uint32_t ms);
    uint32_t fetchMargin() const { return m_fetchMargin; }
    void setFetchMargin(uint32_t ms);
    uint32_t pushLimit() const { return m_pushLimit; }
    void setPushLimit(uint32_t count) { m_pushLimit = count; }
    bool availabilityToAll() const { return m_sendToAll; }
    void setAvailabilityToAll(bool on) { m_sendToAll = on; }

    bool setStreamId(const uint8_t* bytes, uint32_t length);
    // The name option, as the group's signature codec wrote it.
    bool addAuthorization(const uint8_t* bytes, uint32_t length);
    // Built once, on first use.
    const DataBuffer* metadata();

    // What became of fragment bytes handed to the stream.
    enum FragmentIntake : int32_t {
        kFragmentTaken = 0,
        // Well formed, but held already, below the window, or not for this stream to take.
        kFragmentTurnedDown = 1,
        kFragmentMalformed = 2,
    };
    // Fragment bytes from a neighbour's state, or from elsewhere (null).
    FragmentIntake onFragment(StreamNeighborState* from, const uint8_t* bytes, uint32_t length);
    // From a neighbour's state, or from elsewhere (null: the numbers are made known
    // without a holder, so that what no neighbour has is fetched elsewhere).
    virtual void onAvailability(StreamNeighborState* from, const RangeSet& announced);
    void onNeighbourAdded(GroupNeighbor* neighbour);
    void onNeighbourRemoved(GroupNeighbor* neighbour);
    // The state a neighbour's stream request flow asks for, made when missing.
    StreamNeighborState* ensureState(GroupNeighbor* neighbour);
    void close();

    // What the neighbour states report back.
    void forgetState(StreamNeighborState* state);
    void onFetchAnswered(FragmentRecord* record, StreamNeighborState* from);
    void onFetchTimedOut(FragmentRecord* record, StreamNeighborState* from);
    void onFloorChanged(StreamNeighborState* from);
    void countFetched(uint32_t bytes);
    void countPushedFrom(uint32_t bytes);
    void countRequestedBy(uint32_t bytes);
    // A fragment message for `record`, in the fragment bytes above.
    bool buildFragmentMessage(const FragmentRecord* record, DataBuffer& out) const;

protected:
    MulticastStream(PeerGroup& group, bool publisher);

    virtual void deliver(FragmentRecord* stored) = 0;
    // Keeps a fragment as if it had been received; the record, or null below the window.
    FragmentRecord* storeFragment(StreamNeighborState* from, uint8_t type, uint64_t sequence,
                                  uint64_t remaining, const uint8_t* bytes, uint32_t length);
    FragmentRecord* findOrCreate(uint64_t sequence);
    // Drops every record numbered below `sequence`.
    void dropBelow(uint64_t sequence);
    FragmentRecord* lowestWithData() const;
    void ensureAllStates();
    void raiseEnded(bool idle);
    void startCleanup();
    void closeStates();
    uint32_t now() const;
    void rearm(CallbackTimer*& timer, uint32_t delay, void (*callback)(CallbackTimer*, uint64_t, void*));
    // Moves delivery on to `sequence`, giving up what is missing on the way.
    virtual void skipTo(uint64_t sequence);

    PeerGroup* m_group;
    void* m_context = nullptr;
    DataBuffer m_streamId;
    DataBuffer m_name;
    bool m_hasName = false;
    DataBuffer m_authorization;
    bool m_hasAuthorization = false;
    DataBuffer m_metadata;
    bool m_metadataBuilt = false;
    // Neighbour states (retained) and the four orders in which they are asked.
    HandleList m_states;
    HandleList m_pushCandidates;
    HandleList m_pushRotation;
    HandleList m_fetchSources;
    HandleList m_availabilityRecipients;
    uint32_t m_windowDuration = kDefaultWindowDuration;
    uint32_t m_relayMargin = kDefaultRelayMargin;
    uint32_t m_idleTimeout = kDefaultIdleTimeout;
    uint32_t m_availabilityPeriod = kDefaultAvailabilityPeriod;
    uint32_t m_fetchPeriod = kDefaultFetchPeriod;
    uint32_t m_pushLimit = 0;
    bool m_sendToAll = false;
    uint32_t m_fetchMargin = 0;
    // Records by sequence number (each retained).
    std::map<uint64_t, FragmentRecord*> m_fragments;
    RangeSet m_available;
    uint64_t m_lowestKept = 0;
    uint64_t m_nextToDeliver = 1;
    uint64_t m_highestSeen = 0;
    uint64_t m_fragmentsReceived = 0;
    uint8_t m_flags = 0;
    uint32_t m_rotation;
    uint32_t m_created;
    uint32_t m_lastData;
    CallbackTimer* m_idleTimer = nullptr;
    CallbackTimer* m_cleanupTimer = nullptr;
    CallbackTimer* m_windowTimer = nullptr;
    CallbackTimer* m_relayTimer = nullptr;
    CallbackTimer* m_rotationTimer = nullptr;
    CallbackTimer* m_fetchTimer = nullptr;
    CallbackTimer* m_availabilityTimer = nullptr;
    MulticastStreamCounters m_counters;

private:
    static void onWindowTimer(CallbackTimer* timer, uint64_t now, void* context);
    static void onRelayTimer(CallbackTimer* timer, uint64_t now, void* context);
    static void onRotationTimer(CallbackTimer* timer, uint64_t now, void* context);
    static void onFetchTimer(CallbackTimer* timer, uint64_t now, void* context);
    static void onAvailabilityTimer(CallbackTimer* timer, uint64_t now, void* context);
    static void onCleanupTimer(CallbackTimer* timer, uint64_t now, void* context);
    void pushFragment(FragmentRecord* record);
    void runWindow();
    void runRelay();
    void runRotation();
    void runFetches();
    void runAvailability();
    void fetch(FragmentRecord* record);
    void dropRecord(std::map<uint64_t, FragmentRecord*>::iterator at);
    void startRotation();
    void startFetchTimer(uint32_t delay);
};

}  // namespace net::p2p
