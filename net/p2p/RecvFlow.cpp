/*
 * Puts the fragments of one incoming flow back together into messages, hands them to the listener
 * and reports to the peer what has arrived. onFragment records the sequence number, stores the
 * data, moves the cumulative number on and delivers; the session later has writeAcknowledgement
 * put the result into a packet. Between calls m_received holds only numbers above m_cumulative,
 * and m_queuedBytes is the total length of the stored fragments. Data is stored only while the
 * flow is open, so accept has to come before the first fragment whose data matters. Methods that
 * call the listener hold a reference to the flow meanwhile, since the callback may drop the last
 * other one.
 */
#include "net/p2p/RecvFlow.h"

#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

// One stored fragment. A message begins with a whole or first fragment and ends with a
// whole or last one; an abandoned fragment stands for a message that is never delivered.
class RecvFlow::Fragment final : public RefCounted {
public:
    Fragment(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber)
        : sequenceNumber(sequenceNumber) {
        if (length) data.append(bytes, length);
        uint8_t position = flags & 0x30;
        abandoned = flags & SendFragment::kAbandoned;
        // An abandoned fragment both begins and ends, so it forms a run of its own and is never
        // joined to its neighbours.
        begins = abandoned || position == SendFragment::kWhole || position == SendFragment::kFirst;
        ends = abandoned || position == SendFragment::kWhole || position == SendFragment::kLast;
    }
    DataBuffer data;
    uint64_t sequenceNumber;
    bool begins;
    bool ends;
    bool abandoned;
};

RecvFlow::RecvFlow(RtmfpSession& session, uint64_t flowId, SendFlow* association, RefCounted* signature)
    : RtmfpFlow(session.instance(), &session.instance().listener(), nullptr),
      m_signature(signature),
      m_codec(retain(&session.instance().signatureCodec())),
      m_flowId(flowId),
      m_fragments(retainCounted, releaseCounted),
      m_association(retain(association)) {
    m_session = retain(&session);
    // The signature is not retained: the flow takes over the caller's reference, and the flag
    // tells the destructor to give it back through the codec, which is therefore released after
    // it.
    if (m_signature) m_flags |= kHoldsSignature;
}

RecvFlow::~RecvFlow() {
    dropTimer(m_lingerTimer);
    dropTimer(m_exceptionTimer);
    if (m_flags & kHoldsSignature) m_codec->releaseSignature(m_signature);
    release(m_codec);
    release(m_association);
    release(m_session);
}

SendFlow* RecvFlow::association() const {
    return m_association && m_association->isOpen() ? m_association : nullptr;
}

bool RecvFlow::accept(uint32_t bufferCapacity, SessionListener* listener, void* context, uint32_t mode) {
    if (!isUndecided() || isRejected()) return false;
    m_flags = uint16_t((m_flags | kAccepted) & ~kUndecided);
    m_bufferCapacity = bufferCapacity;
    setListener(listener, context);
    // An unknown mode falls back to delivery in order.
    m_mode = mode <= kPaused ? mode : kInOrder;
    return true;
}

// A flow refused after it was taken tells the peer at once and then repeatedly; one
// refused while undecided says so in its acknowledgements only.
void RecvFlow::reject() {
    if (isRejected()) return;
    m_flags = uint16_t((m_flags | kRejected) & ~kAccepted);
    m_exceptionCode = 0;
    m_fragments.clear();
    m_queuedBytes = 0;
    if (isUndecided() || isComplete() || !m_session || m_session->state() != RtmfpSession::kOpen) return;
    // Cleared so that the timer's first run does not take an earlier report for this one and stop.
    m_flags &= ~kRejectionReported;
    dropTimer(m_exceptionTimer);
    m_exceptionTimer = m_instance.setTimer(0, 0, onExceptionReportDue, this, false);
}

// Reports the refusal as a control chunk every two retransmission timeouts while the
// session is open, until the flow completes or its acknowledgements have carried the
// report to a peer that still sends.
void RecvFlow::onExceptionReportDue(CallbackTimer* timer, uint64_t now, void* context) {
    RecvFlow* flow = static_cast<RecvFlow*>(context);
    RtmfpSession* session = flow->m_session;
    if (!session || session->state() != RtmfpSession::kOpen || flow->isComplete() ||
        (flow->m_flags & kRejectionReported)) {
        dropTimer(flow->m_exceptionTimer);
        return;
    }
    uint8_t body[2 * kMaxVluLength];
    uint32_t length = writeVLU(flow->m_flowId, body);
    length += writeVLU(flow->m_exceptionCode, body + length);
    session->queueControlChunk(kChunkFlowException, body, length);
    // With a timeout of 250 the next report is due at now + 500.
    timer->setDeadline(now + 2 * uint64_t(session->retransmissionTimeout()));
    session->restartRetransmissionTimer();
}

void RecvFlow::setDeliveryMode(uint32_t mode) {
    if (!isOpen() || mode == m_mode || mode > kPaused) return;
    m_mode = mode;
    // Delivery is left to the event, so the listener is not called from inside this setter.
    m_instance.postEvent(kEventFlush, this, true);
}

void RecvFlow::onEvent(uint32_t event) {
    if (event == kEventFlush) {
        uint32_t before = m_queuedBytes;
        deliver();
        // Delivery made room in the buffer. The peer learns of it only from an acknowledgement,
        // and one that was told there is no room may be waiting for it.
        if (m_queuedBytes != before && m_session) {
            ackNow();
            m_session->needAck(this);
        }
    }
    m_instance.postEvent(RtmfpInstance::kEventRelease, this, false);
}

void RecvFlow::ackNow() {
    if (m_session) m_session->acknowledgeNow(this);
}

// Every reason to acknowledge at once is gathered and the session told once.
void RecvFlow::onFragment(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber,
                          uint64_t forwardSequenceNumber) {
    Adopted<RecvFlow> keep(retain(this));
    // An existing gap, or a last advertised window of 0 or 1 blocks, means that the peer needs
    // news soon.
    bool acknowledgeAtOnce = !m_received.isEmpty() || m_advertisedBlocks < 2;
    if ((m_flags & kFinalSeen) && sequenceNumber > m_finalSequence) {
        ackNow();
        return;
    }
    bool abandoned = flags & SendFragment::kAbandoned;
    bool final = flags & SendFragment::kFinal;
    // A duplicate is neither stored nor counted again, but it suggests that the peer missed an
    // acknowledgement. Its forward sequence number is still taken in below.
    if (sequenceNumber <= m_cumulative || m_received.contains(sequenceNumber)) {
        acknowledgeAtOnce = true;
    } else {
        // Beyond the room advertised: dropped unrecorded, the peer sends it again.
        if (!hasRoomFor(sequenceNumber, length, isOpen() && (!abandoned || final))) {
            ackNow();
            return;
        }
        // An abandoned number that is not the final one stays unrecorded; it is the forward
        // sequence number that moves the flow past it.
        if (!abandoned || final) m_received.add(sequenceNumber);
        countCarried(length);
        ++m_delivered;
        if (isOpen()) insert(bytes, length, flags, sequenceNumber);
    }
    advanceCumulative(forwardSequenceNumber);
    if (final && !(m_flags & kFinalSeen)) {
        m_finalSequence = sequenceNumber;
        m_flags |= kFinalSeen;
        acknowledgeAtOnce = true;
    }
    // The final number was recorded on arrival or already passed, so an empty set means that
    // everything up to it has arrived or been skipped. The flow then lingers to answer repeated
    // fragments until onLingerEnd removes it.
    if (m_received.isEmpty() && (m_flags & kFinalSeen) && !isComplete()) {
        m_flags |= kComplete;
        m_lingerTimer = m_instance.setTimer(kLinger, 0, onLingerEnd, this, false);
        if (m_session) m_session->releaseUse();
    }
    // A fragment for a refused flow still draws an acknowledgement, which carries the exception
    // report; the flag set here lets onExceptionReportDue stop.
    if (isOpen())
        deliver();
    else if (isRejected())
        m_flags |= kRejectionReported;
    if (acknowledgeAtOnce || !m_received.isEmpty() || !isOpen()) ackNow();
}

bool RecvFlow::hasRoomFor(uint64_t sequenceNumber, uint32_t length, bool stored) const {
    // The second limit counts fragments, because empty or tiny ones would hardly use up the byte
    // capacity while the list grew.
    if (stored && (uint64_t(m_queuedBytes) + length > m_bufferCapacity ||
                   m_fragments.count() >= m_bufferCapacity / kBytesPerStoredFragment + 64))
        return false;
    // A number next to a known one adds no range and passes even at the limit. With 3 as the
    // cumulative number and 5-6 and 9 received, 4, 7, 8 and 10 join, while 12 would need a new
    // range.
    bool joinsRange = sequenceNumber == m_cumulative + 1 || m_received.contains(sequenceNumber - 1) ||
                      m_received.contains(sequenceNumber + 1);
    return joinsRange || m_received.rangeCount() < kMaxReceivedRanges;
}

// Everything up to the forward sequence number counts as done, and so does a received
// range that now follows the cumulative number.
void RecvFlow::advanceCumulative(uint64_t forwardSequenceNumber) {
    if (forwardSequenceNumber > m_cumulative) {
        // Has to run before the cumulative number and the set change. From 3 with 5-6 received, a
        // forward number of 8 passes five numbers, two of them received, so 4, 7 and 8 count as
        // skipped.
        m_skipped += forwardSequenceNumber - m_cumulative - receivedUpTo(forwardSequenceNumber);
        m_cumulative = forwardSequenceNumber;
    }
    m_received.removeRange(0, m_cumulative);
    const Range* lowest = m_received.firstRange();
    if (lowest && lowest->start == m_cumulative + 1) {
        // Copied out because removing the range may free the object that lowest points to.
        uint64_t start = lowest->start, end = lowest->end;
        m_cumulative = end;
        m_received.removeRange(start, end);
    }
}

// How many numbers of the received set (all above the cumulative number) are at most
// `last`.
uint64_t RecvFlow::receivedUpTo(uint64_t last) const {
    uint64_t count = 0;
    const HandleList& ranges = m_received.ranges();
    for (int32_t h = ranges.next(0); h > 0; h = ranges.next(h)) {
        const Range* range = static_cast<const Range*>(ranges.objectAt(h));
        if (range->start > last) break;
        count += (range->end < last ? range->end : last) - range->start + 1;
    }
    return count;
}

void RecvFlow::insert(const uint8_t* bytes, uint32_t length, uint8_t flags, uint64_t sequenceNumber) {
    if ((flags & SendFragment::kAbandoned) && !(flags & SendFragment::kFinal)) return;
    // The search runs from the back, where a fragment that arrives in order belongs at once.
    int32_t after = m_fragments.previous(0);
    while (after > 0 && static_cast<Fragment*>(m_fragments.objectAt(after))->sequenceNumber > sequenceNumber)
        after = m_fragments.previous(after);
    Adopted<Fragment> fragment(new Fragment(bytes, length, flags, sequenceNumber));
    if (m_fragments.insertAfter(fragment.get(), after) > 0) m_queuedBytes += length;
}

// Runs are chains of consecutive fragments that continue one message. A complete run is
// delivered when the mode allows (in order: nothing before it is still missing); one that
// ends below the cumulative number can never complete and goes.
void RecvFlow::deliver() {
    Adopted<RecvFlow> keep(retain(this));
    // Each delivery or discard starts the scan over from the front, because the list has changed
    // and the listener may have changed it further. The mode is read again too, so a pause set in
    // a callback holds before the next message.
    bool again = true;
    while (again && isOpen() && m_mode != kPaused) {
        again = false;
        for (int32_t first = m_fragments.next(0); first > 0 && !again;) {
            Fragment* head = static_cast<Fragment*>(m_fragments.objectAt(first));
            int32_t last = first;
            uint32_t count = 1, total = head->data.length();
            Fragment* tail = head;
            while (!tail->ends) {
                int32_t following = m_fragments.next(last);
                Fragment* next =
                    following > 0 ? static_cast<Fragment*>(m_fragments.objectAt(following)) : nullptr;
                if (!next || next->begins || next->sequenceNumber != tail->sequenceNumber + 1) break;
                last = following;
                tail = next;
                ++count;
                total += next->data.length();
            }
            bool complete = head->begins && tail->ends;
            if (complete && (m_mode == kAsComplete || head->sequenceNumber <= m_cumulative)) {
                again = deliverRun(first, last, count, total);
            } else if (!complete && tail->sequenceNumber < m_cumulative) {
                // The number after the tail is already settled and no continuation is stored for
                // it. With 5 as the cumulative number, an unfinished run 3-4 goes, while 4-5 stays
                // because 6 may still come.
                discard(first, count);
                again = true;
            } else {
                first = m_fragments.next(last);
            }
        }
    }
    finishIfDone();
}

bool RecvFlow::deliverRun(int32_t first, int32_t last, uint32_t count, uint32_t total) {
    Fragment* head = static_cast<Fragment*>(m_fragments.objectAt(first));
    uint64_t sequenceNumber = head->sequenceNumber;
    bool abandoned = false;
    DataBuffer message;
    for (int32_t h = first;; h = m_fragments.next(h)) {
        Fragment* fragment = static_cast<Fragment*>(m_fragments.objectAt(h));
        abandoned |= fragment->abandoned;
        if (count > 1 && !abandoned) message.append(fragment->data.bytes(), fragment->data.length());
        if (h == last) break;
    }
    // A lone fragment is handed over without a copy, so it needs a reference that outlives its
    // removal from the list.
    Adopted<Fragment> single(retain(head));
    // The run leaves the list before the listener is called, so a callback that rejects the flow
    // or triggers another delivery finds list and byte count in agreement and cannot meet this
    // message again.
    discard(first, count);
    if (abandoned) return true;
    if (count == 1)
        m_listener->onFlowMessage(this, m_context, single->data.bytes(), single->data.length(),
                                  sequenceNumber, 1);
    else
        m_listener->onFlowMessage(this, m_context, message.bytes(), total, sequenceNumber, count);
    return true;
}

void RecvFlow::discard(int32_t first, uint32_t count) {
    for (uint32_t i = 0; i < count && first > 0; ++i) {
        int32_t following = m_fragments.next(first);
        m_queuedBytes -= static_cast<Fragment*>(m_fragments.objectAt(first))->data.length();
        m_fragments.remove(first);
        first = following;
    }
}

void RecvFlow::finishIfDone() {
    if (!isOpen() || !isComplete() || m_fragments.count()) return;
    // Cleared before the callback so that the close is reported once.
    m_flags &= ~kAccepted;
    m_listener->onFlowClosed(this, m_context, 0);
}

uint32_t RecvFlow::advertisedBlocks() const {
    // Capacity is rounded up and the queue down: 10000 bytes make 10 blocks, and 3000 queued bytes
    // take off 2, leaving 8. A full buffer still advertises 1 unless the flow is paused, so that
    // the peer keeps sending; a capacity of 0 stays at 0.
    uint64_t blocks = (uint64_t(m_bufferCapacity) + 1023) / 1024;
    if (blocks > kMaxBlocks) blocks = kMaxBlocks;
    uint64_t queued = m_queuedBytes / 1024;
    if (!blocks) return 0;
    if (blocks > queued) return uint32_t(blocks - queued);
    return m_mode == kPaused ? 0 : 1;
}

// The exception report and the acknowledgement go together or not at all.
bool RecvFlow::writeAcknowledgement(PacketBuilder& builder) {
    uint32_t mark = builder.mark();
    if (!isOpen() && !isComplete()) {
        if (!builder.beginChunk(kChunkFlowException) || !builder.appendVluToChunk(m_flowId) ||
            !builder.appendVluToChunk(m_exceptionCode)) {
            builder.abandonChunk();
            return false;
        }
    }
    uint32_t blocks = advertisedBlocks();
    bool fits = builder.beginChunk(kChunkRangeAck) && builder.appendVluToChunk(m_flowId) &&
                builder.appendVluToChunk(blocks) && builder.appendVluToChunk(m_cumulative);
    uint64_t previous = m_cumulative;
    const HandleList& ranges = m_received.ranges();
    for (int32_t h = ranges.next(0); fits && h > 0; h = ranges.next(h)) {
        const Range* range = static_cast<const Range*>(ranges.objectAt(h));
        // Each gap and each range length is written less one, as neither can be zero. After 3,
        // range 5-6 gives 0 and 1, and range 9 then gives 1 and 0. This needs a missing number
        // before each range, which advanceCumulative ensures for the first.
        fits = builder.appendVluToChunk(range->start - previous - 2) &&
               builder.appendVluToChunk(range->end - range->start);
        previous = range->end;
    }
    if (!fits) {
        builder.rewindTo(mark);
        return false;
    }
    // Noted only once the chunk is in the packet, since onFragment judges by what the peer was
    // told.
    m_advertisedBlocks = blocks;
    return true;
}

void RecvFlow::onSessionClosed() {
    Adopted<RecvFlow> keep(retain(this));
    dropTimer(m_exceptionTimer);
    bool wasOpen = isOpen();
    m_flags &= ~kAccepted;
    m_fragments.clear();
    m_queuedBytes = 0;
    RtmfpSession* session = m_session;
    // The member is emptied before the release, so nothing that the release sets off can reach the
    // session through this flow. A linger timer that fires later finds null and does nothing.
    m_session = nullptr;
    release(session);
    if (wasOpen) m_listener->onFlowClosed(this, m_context, 1);
}

void RecvFlow::onLingerEnd(CallbackTimer*, uint64_t, void* context) {
    RecvFlow* flow = static_cast<RecvFlow*>(context);
    // The removal may drop the last reference, so the flow is not touched afterwards.
    if (flow->m_session) flow->m_session->removeRecvFlow(flow->m_flowId);
}

}  // namespace net::p2p
