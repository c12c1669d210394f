#pragma once
// The sending end of a flow: messages cut into fragments with consecutive sequence
// numbers, written into the session's packets when the session gives room, held until
// the peer acknowledges them and written again when the session counts them lost. The
// forward sequence number tells the peer what it need not wait for any more: everything
// acknowledged, and abandoned fragments at the head of the queue. A closed flow ends with
// a final fragment and lingers once all is acknowledged.
//
// Bytes in flight never exceed the window the peer last advertised; an owner gets its
// writable callback while the queued bytes stay below the flow's buffer capacity. A
// peer that advertises no room at all is probed, ever more slowly, until it has some.
//
// A message may carry deadlines: it is given up when it was not sent within its
// start-within time of being queued, or not delivered within its finish-within time of
// its first transmission. Giving up one fragment gives up its whole message; the peer
// learns of it from the forward sequence number.

#include <cstdint>

#include "net/p2p/RtmfpFlow.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"

namespace net::p2p {

class CallbackTimer;
class PacketBuilder;
class PeerAddress;
class RecvFlow;
class SendFlow;

// The deadlines of one message, shared by its fragments. Times are ms; a limit of
// kNoLimit or more (a span the 32-bit serial clock cannot order) is none.
class MessageDeadline final : public RefCounted {
public:
    static constexpr uint32_t kNoLimit = 0x80000000;
    static constexpr uint8_t kGiven = 0x01;
    static constexpr uint8_t kAbandoned = 0x02;

    uint32_t startWithin = kNoLimit;
    uint32_t finishWithin = kNoLimit;
    uint8_t flags = 0;
};

// One fragment of a message, queued until acknowledged.
class SendFragment final : public RefCounted {
public:
    enum Flags : uint8_t {
        kWhole = 0x00,
        kFirst = 0x10,
        kLast = 0x20,
        kMiddle = 0x30,
        kAbandoned = 0x02,
        kFinal = 0x01,
    };

    DataBuffer data;
    uint64_t sequenceNumber = 0;
    SendFlow* flow = nullptr;
    uint64_t packetNumber = 0;
    uint32_t misses = 0;
    uint32_t transmissions = 0;
    uint32_t chunkSize = 0;
    uint32_t bytesInFlight = 0;
    int32_t inFlightHandle = -1;
    MessageDeadline* deadline = nullptr;
    uint32_t queuedAt = 0;
    uint32_t firstSentAt = 0;
    uint8_t flags = 0;

    ~SendFragment() override { release(deadline); }

    bool isInFlight() const { return inFlightHandle > 0; }
    bool isAbandoned() const { return flags & kAbandoned; }
};

class SendFlow final : public RtmfpFlow {
public:
    static constexpr uint32_t kFragmentSize = 1164;
    static constexpr uint64_t kInitialPeerWindow = 65536;
    static constexpr uint32_t kLinger = 130000;
    static constexpr uint32_t kTimeCriticalPriority = 4;
    static constexpr uint32_t kFirstProbeInterval = 1000;
    static constexpr uint32_t kMaxProbeInterval = 60000;
    // The results of `trySend`.
    enum SendAttempt : uint32_t { kNothingToSend = 0, kNothingFits = 1, kSent = 2 };

    // Null listener: the instance's.
    SendFlow(RtmfpInstance& instance, SessionListener* listener, void* context, uint32_t bufferCapacity,
             uint32_t priority);
    ~SendFlow() override;

    // The peer this flow is for, by its discriminator; before any address is added.
    bool setTarget(const uint8_t* discriminator, uint32_t length);
    // Finds or opens a session to the target at these addresses (the i-th address gets its
    // hellos after firstDelay + i × delayStep ms) and attaches to the first that opens.
    bool addAddresses(const PeerAddress* const* addresses, uint32_t count, uint32_t firstDelay,
                      uint32_t delayStep);
    // Binds the flow to an open session, which gives it its flow ID; the owner hears it
    // can write.
    bool attach(RtmfpSession& session);
    // Options go in the first fragments until the peer acknowledges one; only before a
    // message was queued.
    bool addOption(uint64_t type, const uint8_t* bytes, uint32_t length);
    // Names `flow` (a flow of the same open session) as the one this flow answers.
    bool setReturnAssociation(const RecvFlow& flow);
    // Only while open and bound to an open session. Without deadlines the message is
    // sent until it is delivered.
    bool writeMessage(const uint8_t* bytes, uint32_t length, uint32_t startWithin = MessageDeadline::kNoLimit,
                      uint32_t finishWithin = MessageDeadline::kNoLimit);
    // Gives up every message queued more than `ms` ago, all of them for 0.
    void abandonOlderThan(uint32_t ms);
    void close();

    bool isOpen() const { return m_flags & kOpen; }
    bool isComplete() const { return m_flags & kComplete; }
    uint32_t flowId() const { return m_flowId; }
    uint32_t priority() const { return m_priority; }
    uint32_t bytesInFlight() const { return m_bytesInFlight; }
    uint32_t queuedFragments() const { return m_queue.count(); }
    uint64_t peerWindow() const { return m_peerWindow; }
    uint64_t forwardSequenceNumber() const { return m_forwardSequence; }
    bool hasRoom() const;
    bool isProbing() const { return m_probeTimer != nullptr; }
    uint32_t probeInterval() const { return m_probeInterval; }

    // What the session calls.
    SendAttempt trySend(PacketBuilder& builder);
    // The highest packet number among the fragments it acknowledged, 0 for none.
    uint64_t onAcknowledgement(uint8_t type, uint64_t window, uint64_t cumulative, const uint8_t* rest,
                               uint32_t restLength);
    void onException(uint32_t code);
    void onFragmentLost(SendFragment* fragment);
    void onSessionClosed();
    void onEvent(uint32_t event) override;
    // What the instance calls while the flow waits for its session.
    void offerSession(RtmfpSession* session, RtmfpSession* alternative, const PeerAddress* address);
    void onCandidateEnded(RtmfpSession* session);

private:
    static constexpr uint8_t kOpen = 0x01;
    static constexpr uint8_t kComplete = 0x04;
    static constexpr uint8_t kExceptionReceived = 0x08;
    static constexpr uint8_t kOwnerWantsToWrite = 0x10;
    static constexpr uint8_t kWritablePending = 0x20;

    bool writeFragment(PacketBuilder& builder, SendFragment& fragment, bool next, bool firstInPacket);
    uint64_t acknowledgeRange(uint64_t low, uint64_t high);
    void removeFragment(int32_t handle, uint64_t& highestPacket);
    void queueFragment(const uint8_t* bytes, uint32_t length, uint8_t flags, MessageDeadline* deadline);
    bool deadlinePassed(const SendFragment& fragment, uint32_t now) const;
    void abandonMessageAt(int32_t handle);
    void startProbe();
    static void onProbeDue(CallbackTimer* timer, uint64_t now, void* context);
    void schedule();
    void postWritable();
    void checkComplete();
    void detach();
    bool wants(const RtmfpSession* session) const;
    void addCandidate(RtmfpSession* session);
    void dropCandidates(const RtmfpSession* except);
    static void onLingerEnd(CallbackTimer* timer, uint64_t now, void* context);

    uint32_t m_flowId = 0;
    DataBuffer m_target;
    HandleList m_candidates;
    HandleList m_tried;
    DataBuffer m_options;
    bool m_optionsPending = false;
    uint32_t m_bufferCapacity;
    uint64_t m_peerWindow = kInitialPeerWindow;
    uint32_t m_bytesInFlight = 0;
    uint32_t m_priority;
    uint64_t m_nextSequence = 1;
    uint64_t m_forwardSequence = 0;
    HandleList m_queue;
    uint32_t m_queuedBytes = 0;
    CallbackTimer* m_lingerTimer = nullptr;
    CallbackTimer* m_probeTimer = nullptr;
    uint32_t m_probeInterval = kFirstProbeInterval;
    uint8_t m_flags = kOpen;
};

}  // namespace net::p2p
