/*
 * Carries an owner's outgoing messages to one peer over an RTMFP session. A flow first waits on
 * candidate sessions, then attaches to one that is open; only then can messages be written.
 * Messages are cut into numbered fragments that stay in one queue, ordered by sequence number,
 * until they are acknowledged or dropped as abandoned. The session calls trySend to fill packets,
 * and acknowledgements and losses adjust the byte counts that decide when more may be sent.
 * Closing queues a final fragment, and the flow is complete once the queue has drained.
 */
#include "net/p2p/SendFlow.h"

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/Handshake.h"
#include "net/p2p/Packet.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

// A null listener falls back to the instance's own. A priority at or above kPriorities is lowered
// to the highest valid one, so it can be passed on to the session's scheduler. The three lists
// retain what they hold.
SendFlow::SendFlow(RtmfpInstance& instance, SessionListener* listener, void* context, uint32_t bufferCapacity,
                   uint32_t priority)
    : RtmfpFlow(instance, listener ? listener : &instance.listener(), context),
      m_candidates(retainCounted, releaseCounted),
      m_tried(retainCounted, releaseCounted),
      m_bufferCapacity(bufferCapacity),
      m_priority(priority < RtmfpInstance::kPriorities ? priority : RtmfpInstance::kPriorities - 1),
      m_queue(retainCounted, releaseCounted) {}

// Both timers carry a raw pointer to this flow as context, so they must go before the flow does.
// Fragments are reference counted and can outlive the queue, which is why their back pointers are
// cleared.
SendFlow::~SendFlow() {
    dropCandidates(nullptr);
    dropTimer(m_lingerTimer);
    dropTimer(m_probeTimer);
    for (int32_t h = m_queue.next(0); h > 0; h = m_queue.next(h))
        static_cast<SendFragment*>(m_queue.objectAt(h))->flow = nullptr;
    release(m_session);
}

// The target can be replaced only until the search for a session begins; after that, candidates
// were chosen by it. An empty discriminator is refused, because a target length of zero means "no
// target" elsewhere.
bool SendFlow::setTarget(const uint8_t* discriminator, uint32_t length) {
    if (m_session || m_candidates.count() || m_tried.count() || !discriminator || !length) return false;
    m_target.setLength(0);
    return m_target.append(discriminator, length);
}

// An open session to the peer is taken at once. Otherwise the flow waits on candidates:
// with a target, the one session opening to it (or a new one) that tries every address;
// without, one session per address not tried yet.
bool SendFlow::addAddresses(const PeerAddress* const* addresses, uint32_t count, uint32_t firstDelay,
                            uint32_t delayStep) {
    if (m_session || !isOpen() || (!addresses && count)) return false;
    Adopted<SendFlow> keep(retain(this));
    RtmfpSession* open = m_target.length() ? Handshake::sessionTo(m_instance, m_target, true) : nullptr;
    // A flow for a peer by its id goes only on a session with that peer: the addresses
    // (its server's) are where the hello asks for it, not a session to take.
    const bool forPeerId = m_target.length() >= 2 && m_target.bytes()[1] == kOptionPeerId;
    for (uint32_t i = 0; !open && !forPeerId && i < count; ++i)
        open = Handshake::sessionAtAddress(m_instance, *addresses[i], true);
    if (open) return attach(*open);
    // From here the flow counts as waiting; attach, close and the end of the last candidate take
    // it off the list again.
    m_instance.addWaitingFlow(this);
    if (m_target.length()) {
        // A session already opening to the same target is shared and merely gains the addresses;
        // startConnect is called only on a newly made one.
        RtmfpSession* opening = Handshake::sessionTo(m_instance, m_target, false);
        Adopted<RtmfpSession> candidate(opening ? retain(opening) : RtmfpSession::create(m_instance));
        if (!candidate.get() || (!opening && !candidate->startConnect(m_target.bytes(), m_target.length())))
            return false;
        addCandidate(candidate.get());
        // Addresses are staggered: with firstDelay 0 and delayStep 250, three addresses get delays
        // of 0, 250 and 500.
        for (uint32_t i = 0; i < count; ++i)
            candidate->addDestination(*addresses[i], firstDelay + i * delayStep);
        return true;
    }
    for (uint32_t i = 0, added = 0; i < count; ++i) {
        bool tried = false;
        for (int32_t h = m_tried.next(0); h > 0 && !tried; h = m_tried.next(h))
            tried = PeerAddress::equal(static_cast<PeerAddress*>(m_tried.objectAt(h)), addresses[i]);
        if (tried) continue;
        // The flow keeps its own copy of the address. It stops a later call from trying the
        // address twice, and lets offerSession recognise a session that opened there.
        Adopted<PeerAddress> address(new PeerAddress);
        address->copyFrom(addresses[i]);
        m_tried.append(address.get());
        RtmfpSession* session = Handshake::sessionAtAddress(m_instance, *addresses[i], false);
        if (session) {
            addCandidate(session);
        } else {
            Adopted<RtmfpSession> made(RtmfpSession::create(m_instance));
            if (!made.get() || !made->startConnect(nullptr, 0)) continue;
            // The delay counts addresses taken up, not the loop index, so skipped ones leave no
            // gap. With delays 0 and 500 and the first of three addresses already tried, the
            // second starts at 0 and the third at 500.
            made->addDestination(*addresses[i], firstDelay + added * delayStep);
            addCandidate(made.get());
        }
        ++added;
    }
    return true;
}

// Each candidate holds exactly one use of its session, which dropCandidates gives back. Adding the
// same session twice must therefore not add a second use.
void SendFlow::addCandidate(RtmfpSession* session) {
    if (m_candidates.find(session) > 0) return;
    m_candidates.append(session);
    session->addUse();
}

// Lets go of every candidate but `except`, and of the uses it held.
void SendFlow::dropCandidates(const RtmfpSession* except) {
    // The sessions are moved to a local list first and their uses released afterwards. Should
    // releaseUse call back into this flow, it finds m_candidates already settled and is not
    // changing a list that is being walked.
    HandleList dropped(retainCounted, releaseCounted);
    for (int32_t h = m_candidates.next(0); h > 0;) {
        int32_t following = m_candidates.next(h);
        RtmfpSession* session = static_cast<RtmfpSession*>(m_candidates.objectAt(h));
        if (session != except) {
            dropped.append(session);
            m_candidates.remove(h);
        }
        h = following;
    }
    for (int32_t h = dropped.next(0); h > 0; h = dropped.next(h))
        static_cast<RtmfpSession*>(dropped.objectAt(h))->releaseUse();
}

// A match by certificate needs both a target and a peer certificate that is already known; a flow
// without a target recognises only its candidates.
bool SendFlow::wants(const RtmfpSession* session) const {
    if (!session) return false;
    if (m_candidates.find(session) > 0) return true;
    return m_target.length() && session->peerCertificate() &&
           m_instance.adapter().discriminatorMatches(m_target.bytes(), m_target.length(),
                                                     *session->peerCertificate());
}

// A session opened or was found for a peer. The flow takes it when it was waiting for
// it (a candidate, or the certificate matches the target), else only when it opened at
// an address this flow tried.
void SendFlow::offerSession(RtmfpSession* session, RtmfpSession* alternative, const PeerAddress* address) {
    if (m_session || !isOpen() || !session) return;
    bool accepted = wants(session);
    for (int32_t h = m_tried.next(0); !accepted && address && h > 0; h = m_tried.next(h))
        accepted = PeerAddress::equal(static_cast<PeerAddress*>(m_tried.objectAt(h)), address);
    if (!accepted) return;
    Adopted<SendFlow> keep(retain(this));
    // The alternative wins only when the offered session is not open yet, the flow wants the
    // alternative too, and that one is keying as initiator or already open.
    RtmfpSession* taken = session;
    if (session->state() != RtmfpSession::kOpen && wants(alternative) &&
        (alternative->state() == RtmfpSession::kInitiatorKeying ||
         alternative->state() == RtmfpSession::kOpen))
        taken = alternative;
    if (taken->state() == RtmfpSession::kOpen) {
        attach(*taken);
        return;
    }
    // A session that is not open yet becomes the sole candidate; the flow goes on waiting for it,
    // and a later offer of it once open leads to attach.
    addCandidate(taken);
    dropCandidates(taken);
}

// Losing one candidate matters only when it was the last. The flow then closes and its owner is
// told with code 0; a flow that was already closed ends silently.
void SendFlow::onCandidateEnded(RtmfpSession* session) {
    int32_t handle = m_candidates.find(session);
    if (m_session || handle <= 0) return;
    Adopted<SendFlow> keep(retain(this));
    m_candidates.remove(handle);
    if (m_candidates.count()) return;
    m_instance.removeWaitingFlow(this);
    if (!isOpen()) return;
    m_flags &= ~kOpen;
    m_listener->onFlowReleased(this, m_context, 0);
}

bool SendFlow::attach(RtmfpSession& session) {
    if (m_session || !isOpen() || session.state() != RtmfpSession::kOpen) return false;
    uint32_t id = session.registerSendFlow(this);
    if (!id) {
        // An id of 0 means the session could not register the flow. m_session is still null here,
        // so close takes its short path: it drops the candidates and leaves the waiting list.
        close();
        return false;
    }
    m_session = retain(&session);
    m_flowId = id;
    // The flow's own use is taken before the candidates are dropped. The session is often one of
    // them, and the reverse order could let its last use go in between.
    session.addUse();
    dropCandidates(nullptr);
    m_tried.clear();
    m_instance.removeWaitingFlow(this);
    // The owner is taken to want to write from the start, so the first writable event reaches it
    // without a request.
    m_flags |= kOwnerWantsToWrite;
    postWritable();
    return true;
}

// Options are accepted only before the first fragment is numbered, because writeMessage sizes
// fragments by the length of the list. They are sent until the first valid acknowledgement
// arrives.
bool SendFlow::addOption(uint64_t type, const uint8_t* bytes, uint32_t length) {
    if (m_nextSequence != 1 || (!bytes && length)) return false;
    if (!appendOption(type, bytes, length, &m_options)) return false;
    m_optionsPending = true;
    return true;
}

// The receiving flow must belong to the same open session, since its id is written as the option's
// value and means nothing on another session.
bool SendFlow::setReturnAssociation(const RecvFlow& flow) {
    if (!m_session || flow.session() != m_session || m_session->state() != RtmfpSession::kOpen ||
        m_nextSequence != 1)
        return false;
    uint8_t id[kMaxVluLength];
    return addOption(RecvFlow::kOptionReturnAssociation, id, writeVLU(flow.flowId(), id));
}

// Room means at least one free byte, not space for a whole message: writeMessage does not test the
// capacity, so a message may take the queue past it. With a capacity of 0 the owner is never asked
// to write.
bool SendFlow::hasRoom() const {
    return isOpen() && m_session && m_session->state() == RtmfpSession::kOpen &&
           m_bufferCapacity > m_queuedBytes;
}

// A message becomes fragments of at most 1164 bytes, less the option list (and its end
// marker) while that is still sent with them.
bool SendFlow::writeMessage(const uint8_t* bytes, uint32_t length, uint32_t startWithin,
                            uint32_t finishWithin) {
    if (!isOpen() || !m_session || m_session->state() != RtmfpSession::kOpen || (!bytes && length))
        return false;
    // The fragments of a message share this one object even when no limit is given, because
    // abandonMessageAt finds the message's bounds by comparing the pointers.
    Adopted<MessageDeadline> deadline(new MessageDeadline);
    if (startWithin < MessageDeadline::kNoLimit || finishWithin < MessageDeadline::kNoLimit) {
        deadline->startWithin = startWithin;
        deadline->finishWithin = finishWithin;
        deadline->flags = MessageDeadline::kGiven;
    }
    // The extra byte is the end marker after the options, a VLU of 0.
    uint32_t size = m_optionsPending ? kFragmentSize - 1 - m_options.length() : kFragmentSize;
    if (length <= size) {
        queueFragment(bytes, length, SendFragment::kWhole, deadline.get());
    } else {
        // With a size of 1164, a message of 3000 bytes becomes pieces of 1164, 1164 and 672,
        // marked first, middle and last. An empty message takes the branch above and still queues
        // one fragment.
        for (uint32_t offset = 0; offset < length; offset += size) {
            uint32_t piece = length - offset < size ? length - offset : size;
            uint8_t position = offset == 0                ? SendFragment::kFirst
                               : offset + piece == length ? SendFragment::kLast
                                                          : SendFragment::kMiddle;
            queueFragment(bytes + offset, piece, position, deadline.get());
        }
    }
    schedule();
    return true;
}

// Numbers are given out in the order of appending, so the queue is always sorted by sequence
// number; acknowledgeRange relies on that to stop early.
void SendFlow::queueFragment(const uint8_t* bytes, uint32_t length, uint8_t flags,
                             MessageDeadline* deadline) {
    Adopted<SendFragment> fragment(new SendFragment);
    if (length) fragment->data.append(bytes, length);
    fragment->sequenceNumber = m_nextSequence++;
    fragment->flow = this;
    fragment->flags = flags;
    fragment->deadline = retain(deadline);
    fragment->queuedAt = m_instance.now();
    m_queue.append(fragment.get());
    m_queuedBytes += length;
}

void SendFlow::schedule() {
    if (!m_session) return;
    // A window of 0 does not stop the scheduling: trySend has to run once to see the shut window
    // and start the probe. After an exception the window no longer holds the flow back.
    if (m_peerWindow && m_bytesInFlight >= m_peerWindow && !(m_flags & kExceptionReceived)) return;
    m_session->scheduleFlow(this, m_priority);
}

// Writes what the peer's window allows: the fragments not in flight, in sequence order,
// the next one following as a continuation chunk. Abandoned fragments at the head only
// move the forward sequence number; the newest of them is written bare when nothing else
// went, so that the peer learns it.
SendFlow::SendAttempt SendFlow::trySend(PacketBuilder& builder) {
    if (m_bytesInFlight >= m_peerWindow && !(m_flags & kExceptionReceived)) {
        if (!m_peerWindow && !m_probeTimer && !isComplete() && m_session &&
            m_session->state() == RtmfpSession::kOpen)
            startProbe();
        return kNothingToSend;
    }
    uint32_t now = m_instance.now();
    bool wrote = false, leading = true, firstFailed = false;
    uint64_t lastWritten = 0;
    int32_t remembered = 0;
    for (int32_t h = m_queue.next(0); h > 0;) {
        int32_t following = m_queue.next(h);
        SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(h));
        // Deadlines are checked only when a fragment is about to be written, so one in flight is
        // left alone until it is acknowledged or reported lost.
        if (!fragment->isInFlight() && !fragment->isAbandoned() && deadlinePassed(*fragment, now))
            abandonMessageAt(h);
        if (fragment->isInFlight()) {
            leading = false;
        } else if (fragment->isAbandoned()) {
            if (leading && !wrote) {
                if (fragment->sequenceNumber > m_forwardSequence)
                    m_forwardSequence = fragment->sequenceNumber;
                // Only the newest abandoned fragment at the head is kept. If 5, 6 and 7 are
                // abandoned and 8 is live, the forward number becomes 7, 5 and 6 are removed, and
                // the chunk for 8 tells the peer of it. Fragment 7 stays until acknowledged.
                if (remembered) {
                    uint64_t ignored = 0;
                    removeFragment(remembered, ignored);
                }
                remembered = h;
            }
        } else {
            leading = false;
            bool next = wrote && fragment->sequenceNumber == lastWritten + 1;
            if (!writeFragment(builder, *fragment, next, !wrote)) {
                // A failure on the very first fragment is reported as kNothingFits, so the caller
                // can tell a full packet from a flow with nothing to send.
                firstFailed = !wrote;
                break;
            }
            wrote = true;
            lastWritten = fragment->sequenceNumber;
        }
        h = following;
    }
    if (!wrote && remembered) {
        SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(remembered));
        if (writeFragment(builder, *fragment, false, true))
            wrote = true;
        else
            firstFailed = true;
    }
    if (wrote) return kSent;
    return firstFailed ? kNothingFits : kNothingToSend;
}

// A continuation chunk omits the flow id, sequence number and forward offset, so it is valid only
// right after the fragment numbered one lower in the same packet. The offset is a difference:
// sequence 12 with forward number 9 is sent as 3. On failure the chunk is taken back and the
// fragment keeps its place in the queue.
bool SendFlow::writeFragment(PacketBuilder& builder, SendFragment& fragment, bool next, bool firstInPacket) {
    bool withOptions = m_optionsPending && firstInPacket;
    uint8_t flags = uint8_t(fragment.flags | (withOptions ? 0x80 : 0));
    bool abandoned = fragment.isAbandoned();
    bool fits =
        builder.beginChunk(next ? kChunkNextUserData : kChunkUserData) && builder.appendToChunk(&flags, 1);
    if (fits && !next)
        fits = builder.appendVluToChunk(m_flowId) && builder.appendVluToChunk(fragment.sequenceNumber) &&
               builder.appendVluToChunk(fragment.sequenceNumber - m_forwardSequence);
    if (fits && withOptions)
        fits = builder.appendToChunk(m_options.bytes(), m_options.length()) && builder.appendVluToChunk(0);
    if (fits && !abandoned && fragment.data.length())
        fits = builder.appendToChunk(fragment.data.bytes(), fragment.data.length());
    if (!fits) {
        builder.abandonChunk();
        return false;
    }
    // Both sizes are filled in before addInFlight is handed the fragment. An abandoned one carries
    // no data and so takes nothing from the window.
    fragment.chunkSize = builder.chunkLength();
    fragment.bytesInFlight = abandoned ? 0 : fragment.data.length();
    if (!m_session->addInFlight(&fragment)) {
        builder.abandonChunk();
        return false;
    }
    fragment.packetNumber = m_session->packetCounter();
    fragment.misses = 0;
    // The time is noted on the first transmission only, so finishWithin keeps running across
    // retransmissions.
    if (!fragment.transmissions++) fragment.firstSentAt = m_instance.now();
    m_bytesInFlight += fragment.bytesInFlight;
    if (m_priority >= kTimeCriticalPriority) m_session->markTimeCritical(builder);
    return true;
}

// A message is given up once, with all its fragments; a message queued without
// deadlines only by `abandonOlderThan` or an exception.
bool SendFlow::deadlinePassed(const SendFragment& fragment, uint32_t now) const {
    const MessageDeadline* deadline = fragment.deadline;
    if (!deadline) return false;
    if (deadline->flags & MessageDeadline::kAbandoned) return true;
    if (!(deadline->flags & MessageDeadline::kGiven)) return false;
    if (!fragment.transmissions)
        return deadline->startWithin < MessageDeadline::kNoLimit &&
               serialBefore(fragment.queuedAt + deadline->startWithin, now);
    return deadline->finishWithin < MessageDeadline::kNoLimit &&
           serialBefore(fragment.firstSentAt + deadline->finishWithin, now);
}

// The fragments of one message sit next to each other in the queue: the walk goes both
// ways from `handle` while they share its deadline.
void SendFlow::abandonMessageAt(int32_t handle) {
    SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(handle));
    MessageDeadline* deadline = fragment->deadline;
    if (deadline) deadline->flags |= MessageDeadline::kAbandoned;
    // The test keeps m_abandoned from counting a fragment twice when walks overlap.
    auto abandon = [this](SendFragment* member) {
        if (member->isAbandoned()) return;
        member->flags |= SendFragment::kAbandoned;
        ++m_abandoned;
    };
    abandon(fragment);
    // Without a deadline there is nothing to tie the fragment to its neighbours, so it is given up
    // alone.
    if (!deadline) return;
    for (int32_t h = m_queue.previous(handle); h > 0; h = m_queue.previous(h)) {
        SendFragment* member = static_cast<SendFragment*>(m_queue.objectAt(h));
        if (member->deadline != deadline) break;
        abandon(member);
    }
    for (int32_t h = m_queue.next(handle); h > 0; h = m_queue.next(h)) {
        SendFragment* member = static_cast<SendFragment*>(m_queue.objectAt(h));
        if (member->deadline != deadline) break;
        abandon(member);
    }
}

// With ms at 0, everything still queued is abandoned, whatever its age. One old fragment takes its
// whole message along, including parts already in flight.
void SendFlow::abandonOlderThan(uint32_t ms) {
    uint32_t now = m_instance.now();
    bool abandoned = false;
    for (int32_t h = m_queue.next(0); h > 0; h = m_queue.next(h)) {
        SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(h));
        if (fragment->isAbandoned() || (ms && !serialBefore(fragment->queuedAt + ms, now))) continue;
        abandonMessageAt(h);
        abandoned = true;
    }
    if (abandoned) schedule();
}

// While the peer's window stays shut, a buffer probe asks it to acknowledge again: after
// 1000 ms, then each interval 1.414 times the one before, up to 60000 ms and never
// shorter than the session's retransmission timeout.
void SendFlow::startProbe() {
    // An interval of 0 marks the first round: onProbeDue then picks the starting interval instead
    // of growing the old one.
    m_probeInterval = 0;
    dropTimer(m_probeTimer);
    m_probeTimer = m_instance.setTimer(0, 0, onProbeDue, this, false);
}

void SendFlow::onProbeDue(CallbackTimer* timer, uint64_t now, void* context) {
    SendFlow* flow = static_cast<SendFlow*>(context);
    RtmfpSession* session = flow->m_session;
    // The probe ends itself once its reason is gone: the window opened, the session is no longer
    // open, or the flow completed or met an exception.
    if (flow->m_peerWindow || !session || session->state() != RtmfpSession::kOpen || flow->isComplete() ||
        (flow->m_flags & kExceptionReceived)) {
        dropTimer(flow->m_probeTimer);
        return;
    }
    uint8_t body[kMaxVluLength];
    session->queueControlChunk(kChunkBufferProbe, body, writeVLU(flow->m_flowId, body));
    // The product is cut to whole milliseconds, so 1000 is followed by 1414 and then 1999. An
    // interval raised to the retransmission timeout is stored, and growth goes on from there.
    double grown = flow->m_probeInterval * 1.414;
    uint32_t interval = !flow->m_probeInterval      ? kFirstProbeInterval
                        : grown < kMaxProbeInterval ? uint32_t(grown)
                                                    : kMaxProbeInterval;
    if (interval < session->retransmissionTimeout()) interval = session->retransmissionTimeout();
    flow->m_probeInterval = interval;
    timer->setDeadline(now + interval);
}

// Every counter the fragment contributed to is corrected before it leaves the queue. highestPacket
// is raised only by a fragment still in flight; callers with no interest in it pass a dummy.
void SendFlow::removeFragment(int32_t handle, uint64_t& highestPacket) {
    SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(handle));
    if (!fragment) return;
    // Removing the handle releases the queue's reference, so this one keeps the fragment valid to
    // the end of the method.
    Adopted<SendFragment> keep(retain(fragment));
    if (fragment->isInFlight()) {
        if (fragment->packetNumber > highestPacket) highestPacket = fragment->packetNumber;
        m_bytesInFlight -= fragment->bytesInFlight;
        if (m_session) m_session->removeInFlight(fragment);
    }
    m_queuedBytes -= fragment->data.length();
    fragment->flow = nullptr;
    m_queue.remove(handle);
}

// Both ends are inclusive. The result is the highest packet number among the acknowledged
// fragments that were in flight, or 0 if there were none.
uint64_t SendFlow::acknowledgeRange(uint64_t low, uint64_t high) {
    uint64_t highestPacket = 0;
    for (int32_t h = m_queue.next(0); h > 0;) {
        int32_t following = m_queue.next(h);
        SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(h));
        if (fragment->sequenceNumber > high) break;
        if (fragment->sequenceNumber >= low) {
            countCarried(fragment->data.length());
            ++m_delivered;
            removeFragment(h, highestPacket);
        }
        h = following;
    }
    return highestPacket;
}

// Both forms of acknowledgement carry the window and the cumulative number; the range
// form then lists (holes - 1, received - 1) pairs, the bitmap form one bit a number from
// cumulative + 2 on.
uint64_t SendFlow::onAcknowledgement(uint8_t type, uint64_t window, uint64_t cumulative, const uint8_t* rest,
                                     uint32_t restLength) {
    // Acknowledging a number not yet given out is impossible for a genuine receiver, so the whole
    // chunk is ignored, its window included.
    if (cumulative >= m_nextSequence) return 0;
    Adopted<SendFlow> keep(retain(this));
    // The peer has answered for this flow, so it has the options and later chunks can use the full
    // size.
    m_optionsPending = false;
    m_peerWindow = window;
    if (window) dropTimer(m_probeTimer);
    if (cumulative > m_forwardSequence) m_forwardSequence = cumulative;
    uint64_t highest = acknowledgeRange(0, cumulative);
    const uint8_t* cursor = rest;
    const uint8_t* end = rest + restLength;
    if (type == kChunkRangeAck) {
        uint64_t previous = cumulative;
        while (cursor < end) {
            uint64_t holes, received;
            uint32_t used = readVLU(cursor, holes, end);
            if (!used) break;
            cursor += used;
            used = readVLU(cursor, received, end);
            if (!used) break;
            cursor += used;
            // With cumulative 10, the pair (0, 2) gives 12 to 14, leaving 11 missing; a following
            // (1, 0) gives 17, leaving 15 and 16 missing. The comparisons below end the list if a
            // sum wraps around.
            uint64_t start = previous + holes + 2;
            uint64_t stop = start + received;
            if (start < previous || stop < start) break;
            uint64_t packet = acknowledgeRange(start, stop);
            if (packet > highest) highest = packet;
            previous = stop;
        }
    } else {
        // The number right after the cumulative one is missing by definition, so the bitmap skips
        // it. With cumulative 10, bit 0 of the first byte stands for 12, bit 3 for 15, and bit 0
        // of the second byte for 20.
        uint64_t base = cumulative + 2;
        for (; cursor < end; ++cursor, base += 8) {
            for (uint32_t bit = 0; bit < 8; ++bit) {
                if (!(*cursor & (1u << bit))) continue;
                uint64_t packet = acknowledgeRange(base + bit, base + bit);
                if (packet > highest) highest = packet;
            }
        }
    }
    if (hasRoom() && (m_flags & kOwnerWantsToWrite)) postWritable();
    checkComplete();
    schedule();
    return highest;
}

// The fragment stays queued to be sent again. Its own count is zeroed so that removeFragment does
// not subtract the same bytes a second time.
void SendFlow::onFragmentLost(SendFragment* fragment) {
    m_bytesInFlight -= fragment->bytesInFlight;
    fragment->bytesInFlight = 0;
    schedule();
}

// Only the first exception counts. All queued data is given up, and the flow is closed before the
// owner is told, so the listener sees it already shut. An owner that had closed the flow itself is
// not called.
void SendFlow::onException(uint32_t code) {
    if (m_flags & kExceptionReceived) return;
    Adopted<SendFlow> keep(retain(this));
    m_flags |= kExceptionReceived;
    for (int32_t h = m_queue.next(0); h > 0; h = m_queue.next(h)) {
        SendFragment* fragment = static_cast<SendFragment*>(m_queue.objectAt(h));
        if (fragment->isAbandoned()) continue;
        fragment->flags |= SendFragment::kAbandoned;
        ++m_abandoned;
    }
    if (!isOpen()) return;
    close();
    m_listener->onFlowReleased(this, m_context, code);
}

// The owner is done: a last fragment never sent becomes the final one; otherwise an
// empty abandoned final fragment follows.
void SendFlow::close() {
    if (!isOpen()) return;
    m_flags &= ~kOpen;
    Adopted<SendFlow> keep(retain(this));
    if (!m_session) {
        dropCandidates(nullptr);
        m_instance.removeWaitingFlow(this);
        return;
    }
    // With no fragment ever numbered there is nothing to finish towards the peer, so the flow just
    // leaves the session.
    if (m_session->state() != RtmfpSession::kOpen || m_nextSequence == 1) {
        detach();
        return;
    }
    // The last fragment can take the final mark only if it also holds the highest number given
    // out; otherwise a later one was already sent and removed, and the end needs a new number.
    SendFragment* last = static_cast<SendFragment*>(m_queue.last());
    if (last && !last->transmissions && last->sequenceNumber == m_nextSequence - 1)
        last->flags |= SendFragment::kFinal;
    else
        queueFragment(nullptr, 0, SendFragment::kFinal | SendFragment::kAbandoned, nullptr);
    schedule();
}

// An empty queue on a closed flow means the final fragment was acknowledged too. The session's use
// is given back at once, while the flow stays registered until the linger timer runs out.
void SendFlow::checkComplete() {
    if (isOpen() || isComplete() || !m_session || m_session->state() != RtmfpSession::kOpen ||
        m_queue.count())
        return;
    m_flags |= kComplete;
    m_lingerTimer = m_instance.setTimer(kLinger, 0, onLingerEnd, this, false);
    m_session->releaseUse();
}

void SendFlow::onLingerEnd(CallbackTimer*, uint64_t, void* context) {
    SendFlow* flow = static_cast<SendFlow*>(context);
    if (flow->m_session) flow->m_session->unregisterSendFlow(flow->m_flowId);
}

// Leaves the session: its list, its queues and the use the flow held.
void SendFlow::detach() {
    RtmfpSession* session = m_session;
    if (!session) return;
    Adopted<SendFlow> keep(retain(this));
    uint64_t ignored = 0;
    while (m_queue.count()) removeFragment(m_queue.next(0), ignored);
    // The pointer is cleared before the session is called, so a call back into the flow finds it
    // detached. A complete flow gave back its use in checkComplete and must not do so again.
    m_session = nullptr;
    if (!isComplete()) session->releaseUse();
    session->unregisterSendFlow(m_flowId);
    release(session);
}

// Here the session itself is ending, so the flow neither gives back its use nor unregisters. The
// owner hears of it only if it had not closed the flow before.
void SendFlow::onSessionClosed() {
    if (!m_session) return;
    Adopted<SendFlow> keep(retain(this));
    bool wasOpen = isOpen();
    m_flags &= ~kOpen;
    uint64_t ignored = 0;
    while (m_queue.count()) removeFragment(m_queue.next(0), ignored);
    RtmfpSession* session = m_session;
    m_session = nullptr;
    release(session);
    if (wasOpen) m_listener->onFlowReleased(this, m_context, 0);
}

// The pending flag keeps at most one writable event queued, however many acknowledgements arrive
// before it is handled.
void SendFlow::postWritable() {
    if (m_flags & kWritablePending) return;
    m_flags |= kWritablePending;
    m_instance.postEvent(kEventWritable, this, true);
}

void SendFlow::onEvent(uint32_t event) {
    if (event != kEventWritable) return;
    m_flags &= ~kWritablePending;
    // The listener is asked again until the buffer is full or it returns false, so it must return
    // false when it has nothing more to write; otherwise the loop does not end.
    while ((m_flags & kOwnerWantsToWrite) && hasRoom()) {
        if (!m_listener->onFlowWritable(this, m_context)) m_flags &= ~kOwnerWantsToWrite;
    }
    m_instance.postEvent(RtmfpInstance::kEventRelease, this, false);
}

}  // namespace net::p2p
