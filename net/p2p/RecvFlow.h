#pragma once
// The receiving end of a peer's flow inside one session. It records which sequence
// numbers arrived (all up to the cumulative number, and the received set above it),
// follows the peer's forward sequence number past what the peer gave up, reassembles
// fragments into messages and delivers them in order, as they complete, or not at all
// while paused. Its acknowledgements advertise the room left in its buffer; a peer that
// sends beyond that room has the excess dropped unrecorded, so reassembly never holds
// more than the buffer. The set of numbers received above the cumulative one is held to
// 512 separate ranges and the stored fragments to one per 64 bytes of buffer (and 64
// more): a peer that scatters its numbers has the excess dropped the same way.
//
// A flow refused after it was decided tells the peer by a flow exception report at once
// and again every two retransmission timeouts, until the peer's next fragment shows it
// gets the report with the acknowledgements (which carry it for every refused flow).

#include <cstdint>

#include "net/p2p/RtmfpFlow.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RangeSet.h"

namespace net::p2p {

class CallbackTimer;
class FlowSignatureCodec;
class PacketBuilder;
class SendFlow;

class RecvFlow final : public RtmfpFlow {
public:
    enum DeliveryMode : uint32_t { kInOrder = 0, kAsComplete = 1, kPaused = 2 };
    static constexpr uint32_t kLinger = 120000;
    static constexpr uint32_t kMaxBlocks = 0x3fffff;
    static constexpr uint64_t kOptionMetadata = 0;
    static constexpr uint64_t kOptionReturnAssociation = 10;
    static constexpr uint64_t kFirstIgnoredOption = 8192;
    static constexpr uint32_t kMaxReceivedRanges = 512;
    static constexpr uint32_t kBytesPerStoredFragment = 64;

    // The session keeps the flow in its map and holds a use for it. The flow takes over
    // the reference to `signature` (decoded by the instance's codec, or null) and gives
    // it back to that codec when it goes.
    RecvFlow(RtmfpSession& session, uint64_t flowId, SendFlow* association, RefCounted* signature);
    ~RecvFlow() override;

    // Only while undecided. Null listener: the instance's.
    bool accept(uint32_t bufferCapacity, SessionListener* listener, void* context, uint32_t mode);
    void reject();
    void setDeliveryMode(uint32_t mode);

    bool isOpen() const { return m_flags & kAccepted; }
    bool isUndecided() const { return m_flags & kUndecided; }
    bool isRejected() const { return m_flags & kRejected; }
    bool isComplete() const { return m_flags & kComplete; }
    uint64_t flowId() const { return m_flowId; }
    uint64_t cumulative() const { return m_cumulative; }
    uint32_t deliveryMode() const { return m_mode; }
    // The decoded signature of the flow's metadata, or null.
    const RefCounted* signature() const { return m_signature; }
    // The local flow the peer's return association named, while it is open.
    SendFlow* association() const;
    uint32_t queuedBytes() const { return m_queuedBytes; }
    // Sequence numbers the peer's forward sequence number skipped before they arrived.
    uint64_t skippedFragments() const { return m_skipped; }

    // What the session calls.
    void onFragment(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber,
                    uint64_t forwardSequenceNumber);
    bool writeAcknowledgement(PacketBuilder& builder);
    void onSessionClosed();
    void onEvent(uint32_t event) override;

private:
    class Fragment;
    static constexpr uint16_t kAccepted = 0x01;
    static constexpr uint16_t kRejected = 0x02;
    static constexpr uint16_t kFinalSeen = 0x04;
    static constexpr uint16_t kComplete = 0x08;
    static constexpr uint16_t kUndecided = 0x10;
    static constexpr uint16_t kRejectionReported = 0x20;
    static constexpr uint16_t kHoldsSignature = 0x40;

    void insert(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber);
    void advanceCumulative(uint64_t forwardSequenceNumber);
    uint64_t receivedUpTo(uint64_t last) const;
    void deliver();
    bool deliverRun(int32_t first, int32_t last, uint32_t count, uint32_t total);
    void discard(int32_t first, uint32_t count);
    void finishIfDone();
    uint32_t advertisedBlocks() const;
    void ackNow();
    bool hasRoomFor(uint64_t sequenceNumber, uint32_t length, bool stored) const;
    static void onLingerEnd(CallbackTimer* timer, uint64_t now, void* context);
    static void onExceptionReportDue(CallbackTimer* timer, uint64_t now, void* context);

    RefCounted* m_signature;
    FlowSignatureCodec* m_codec;
    uint64_t m_flowId;
    uint64_t m_cumulative = 0;
    uint64_t m_finalSequence = 0;
    uint64_t m_skipped = 0;
    RangeSet m_received;
    HandleList m_fragments;
    uint32_t m_queuedBytes = 0;
    uint32_t m_bufferCapacity = 0;
    uint32_t m_advertisedBlocks = 0;
    uint32_t m_exceptionCode = 0;
    uint32_t m_mode = kInOrder;
    SendFlow* m_association;
    CallbackTimer* m_lingerTimer = nullptr;
    CallbackTimer* m_exceptionTimer = nullptr;
    uint16_t m_flags = kUndecided;
};

}  // namespace net::p2p
