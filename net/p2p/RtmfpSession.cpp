/*
 * Runs one peer session from its first hello to its teardown: it repeats handshake chunks, moves
 * user data and acknowledgements for its flows, limits sending by a congestion window, keeps the
 * path alive and follows the peer to a new address. Received packets enter at onPacket(), which
 * hands each chunk to a handler and settles acknowledgement, loss and mobility once the chunks are
 * read. Outgoing data waits in one flow queue per priority; the session asks the instance for a
 * send opportunity, and sendOn() then builds one packet in the scratch all senders share. The
 * session's own timers hold it as a bare context, so they must be cancelled before it is deleted.
 * close() ends the flows first and leads, at once or after a linger, to teardown(), which takes
 * the session off the instance's list.
 */
#include "net/p2p/RtmfpSession.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/Handshake.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/StartupEndpoint.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

// One address the initiator sends its hellos to. The k-th hello is followed by the next
// after k × 1500 ms, for as long as the session waits in HelloSent.
class RtmfpSession::Destination final : public RefCounted {
public:
    explicit Destination(RtmfpSession* session) : session(session), address(new PeerAddress) {}
    ~Destination() override { release(address); }
    // The timer holds this destination: dropping it may end the destination.
    void stop() {
        // Cleared first, because dropping the timer may delete this object. A hello callback that
        // still runs finds null and only cancels its timer.
        session = nullptr;
        dropTimer(timer);
    }
    static void onHelloDue(CallbackTimer* timer, uint64_t now, void* context);

    // Not retained; null once the destination is stopped.
    RtmfpSession* session;
    PeerAddress* address;
    // Has this destination as its counted context, so the two keep each other alive until stop()
    // breaks the circle.
    CallbackTimer* timer = nullptr;
    // Hellos that have come due so far; the count sets the length of the next wait.
    uint32_t firings = 0;
};

// A datagram that arrived under keys the initiator did not have yet.
class RtmfpSession::KeptDatagram final : public RefCounted {
public:
    KeptDatagram() : source(new PeerAddress) {}
    ~KeptDatagram() override { release(source); }
    DataBuffer bytes;
    PeerAddress* source;
    // The interface it arrived on, handed back to the receive path when the datagram is replayed.
    int32_t interfaceId = -1;
};

// A fragment in flight counts its chunk, at least 32 bytes, and 32 bytes of overhead.
static uint32_t inFlightSize(const void* element) {
    // For example, a 20-byte chunk counts 32 + 32 = 64 bytes and a 1000-byte chunk 1032, so many
    // tiny fragments cannot fill the window almost for free.
    uint32_t chunk = static_cast<const SendFragment*>(element)->chunkSize;
    return (chunk > 32 ? chunk : 32) + 32;
}

// Returns null when the instance gives no handle, as it does while closing. On success the
// reference made by new passes on with the returned pointer, and the handle becomes the session ID
// that the peer addresses.
RtmfpSession* RtmfpSession::create(RtmfpInstance& instance) {
    RtmfpSession* session = new RtmfpSession(instance);
    int32_t handle = instance.addSession(session);
    if (handle <= 0) {
        // The session is in no list, so it is marked torn down before it goes: close() and
        // teardown() then return at once instead of trying to remove it.
        session->m_flags |= kFlagTornDown;
        release(session);
        return nullptr;
    }
    session->m_sessionId = uint32_t(handle);
    return session;
}

RtmfpSession::RtmfpSession(RtmfpInstance& instance)
    : m_instance(instance),
      m_adapter(retain(&instance.adapter())),
      m_peerAddress(new PeerAddress),
      m_silenceLimit(instance.silenceLimit()),
      m_flowlessLimit(instance.flowlessLimit()),
      m_closeLinger(instance.closeLinger()),
      m_keepaliveInterval(instance.keepaliveInterval()),
      m_lastSendTime(instance.now()),
      m_destinations(retainCounted, releaseCounted),
      m_keptDatagrams(retainCounted, releaseCounted),
      m_sendFlows(retainCounted, releaseCounted),
      m_owing(retainCounted, releaseCounted),
      m_inFlight(inFlightSize, retainCounted, releaseCounted) {
    // Two windows in the past, so timeCriticalActivity() does not take a fresh session for one
    // that has just seen the reverse flag. Near time 0 the subtraction wraps, which the unsigned
    // difference there undoes.
    m_timeCriticalReverseTime = instance.now() - 2 * kTimeCriticalWindow;
}

RtmfpSession::~RtmfpSession() {
    // After a teardown both time-critical flags are already off, so this does not reach for the
    // instance's counters, which may be gone by now.
    cancelTimers();
    closeFlows();
    stopDestinations();
    m_keptDatagrams.clear();
    // The session may outlive its instance (a holder lets go late), never its adapter.
    m_adapter->releaseCertificate(m_peerCertificate);
    m_adapter->releaseContext(m_crypto);
    release(m_adapter);
    release(m_peerAddress);
}

// May return null, as setTimer() can; callers that keep an "armed" or "counted" flag set it only
// when there is a timer.
CallbackTimer* RtmfpSession::newTimer(uint32_t firstDelay, uint32_t period,
                                      void (*callback)(CallbackTimer*, uint64_t, void*)) {
    // The session cancels its timers before it goes, so they need not hold it.
    return m_instance.setTimer(firstDelay, period, callback, this, false);
}

void RtmfpSession::cancelTimers() {
    for (CallbackTimer** timer : {&m_handshakeTimer, &m_keyingTimer, &m_idleTimer, &m_keepaliveTimer,
                                  &m_retransmissionTimer, &m_closeTimer, &m_lingerTimer, &m_delayedAckTimer})
        dropTimer(*timer);
    m_delayedAckArmed = false;
    stopTimeCriticalReceiving();
    stopTimeCriticalSending();
}

void RtmfpSession::noteTimeCritical(const ReceivedPacket& packet) {
    uint32_t now = m_instance.now();
    // The time of the last reverse flag is pulled up to at most two windows ago as packets arrive.
    // Left alone for weeks, it would look recent again once the 32-bit difference wraps.
    if (packet.flags & kTimeCriticalReverse)
        m_timeCriticalReverseTime = now;
    else if (serialBefore(m_timeCriticalReverseTime, now - 2 * kTimeCriticalWindow))
        m_timeCriticalReverseTime = now - 2 * kTimeCriticalWindow;
    if (!(packet.flags & kTimeCritical)) return;
    if (!m_timeCriticalTimer)
        m_timeCriticalTimer = newTimer(kTimeCriticalWindow, 0, onTimeCriticalQuiet);
    else
        m_timeCriticalTimer->setDeadline(now + kTimeCriticalWindow);
    // Counted only when there is a timer to count it off again. The flag limits this session to
    // one unit in the instance's counter, however many time-critical packets come.
    if (!m_receivingTimeCritical && m_timeCriticalTimer) {
        m_receivingTimeCritical = true;
        m_instance.countTimeCriticalReceiver(true);
    }
}

void RtmfpSession::stopTimeCriticalReceiving() {
    dropTimer(m_timeCriticalTimer);
    // The flag keeps the counter balanced: teardown and the destructor both come through here, and
    // the second call changes nothing.
    if (!m_receivingTimeCritical) return;
    m_receivingTimeCritical = false;
    m_instance.countTimeCriticalReceiver(false);
}

void RtmfpSession::markTimeCritical(PacketBuilder& builder) {
    builder.flags() |= kTimeCritical;
    uint32_t now = m_instance.now();
    // Each marked packet pushes the quiet deadline out by a full window, so the session counts as
    // a sender until one window passes without such a packet.
    if (!m_timeCriticalSendTimer)
        m_timeCriticalSendTimer = newTimer(kTimeCriticalWindow, 0, onTimeCriticalSendQuiet);
    else
        m_timeCriticalSendTimer->setDeadline(now + kTimeCriticalWindow);
    if (!m_sendingTimeCritical && m_timeCriticalSendTimer) {
        m_sendingTimeCritical = true;
        m_instance.countTimeCriticalSender(true);
    }
}

void RtmfpSession::stopTimeCriticalSending() {
    dropTimer(m_timeCriticalSendTimer);
    if (!m_sendingTimeCritical) return;
    m_sendingTimeCritical = false;
    m_instance.countTimeCriticalSender(false);
}

void RtmfpSession::onTimeCriticalSendQuiet(CallbackTimer*, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    // The one-shot timer object stays in place after it fires; the next markTimeCritical() gives
    // it a new deadline rather than making another.
    if (!session->m_sendingTimeCritical) return;
    session->m_sendingTimeCritical = false;
    session->m_instance.countTimeCriticalSender(false);
}

void RtmfpSession::onTimeCriticalQuiet(CallbackTimer*, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    if (!session->m_receivingTimeCritical) return;
    session->m_receivingTimeCritical = false;
    session->m_instance.countTimeCriticalReceiver(false);
}

// Prepares the initiator side and moves to HelloSent; the hellos themselves start with
// addDestination(). Returns false outside the New state, for a null discriminator with a length,
// when no random bytes come or when a buffer cannot take the bytes.
bool RtmfpSession::startConnect(const uint8_t* discriminator, uint32_t length) {
    if (m_state != kNew || (!discriminator && length)) return false;
    uint8_t tag[StartupEndpoint::kHelloTagLength];
    // Tags are unique among the handshakes under way; a collision draws again.
    do {
        if (!m_instance.adapter().randomBytes(tag, sizeof tag)) return false;
    } while (Handshake::sessionByTag(m_instance, tag, sizeof tag));
    if (!m_tag.append(tag, sizeof tag) || (length && !m_discriminator.append(discriminator, length)))
        return false;
    m_state = kHelloSent;
    m_flags |= kFlagInitiator;
    // One limit spans both the hello and the keying phase; open() drops it, otherwise
    // onHandshakeTimeout() aborts the session.
    m_handshakeTimer = newTimer(kHandshakeTimeout, 0, onHandshakeTimeout);
    return true;
}

// Adds an address to try, up to kMaxDestinations and each address once, and only while hellos are
// being sent. The first hello goes after `firstDelay`, so several addresses can be tried one after
// another.
bool RtmfpSession::addDestination(const PeerAddress& address, uint32_t firstDelay) {
    if (m_state != kHelloSent || m_destinations.count() >= kMaxDestinations || hasDestination(address))
        return false;
    Adopted<Destination> destination(new Destination(this));
    if (!destination->address->copyFrom(&address)) return false;
    // The context is passed as owned: the timer keeps the destination, the list below takes its
    // own hold, and Adopted gives up the local reference on return.
    destination->timer = m_instance.setTimer(firstDelay, 0, Destination::onHelloDue, destination.get(), true);
    if (!destination->timer) return false;
    if (m_destinations.append(destination.get()) < 0) {
        // Without this the destination and its timer would go on holding each other after the list
        // turned it down.
        destination->stop();
        return false;
    }
    return true;
}

void RtmfpSession::stopDestinations() {
    // The list still holds each destination while stop() drops its timer, so none is deleted while
    // it is being visited; they go with the clear().
    for (int32_t h = m_destinations.next(0); h > 0; h = m_destinations.next(h))
        static_cast<Destination*>(m_destinations.objectAt(h))->stop();
    m_destinations.clear();
}

bool RtmfpSession::hasDestination(const PeerAddress& address) const {
    for (int32_t h = m_destinations.next(0); h > 0; h = m_destinations.next(h))
        if (PeerAddress::equal(static_cast<Destination*>(m_destinations.objectAt(h))->address, &address))
            return true;
    return false;
}

void RtmfpSession::Destination::onHelloDue(CallbackTimer* timer, uint64_t now, void* context) {
    Destination* destination = static_cast<Destination*>(context);
    RtmfpSession* session = destination->session;
    // The session may have received its answer, or stopped this destination, since the deadline
    // was set. No further hello is due then.
    if (!session || session->m_state != kHelloSent) {
        timer->cancel();
        return;
    }
    DataBuffer hello;
    if (buildInitiatorHello({session->m_discriminator.bytes(), session->m_discriminator.length()},
                            {session->m_tag.bytes(), session->m_tag.length()}, hello))
        session->m_instance.startupEndpoint().queueChunk(kChunkInitiatorHello, hello.bytes(), hello.length(),
                                                         nullptr, 0, -1, *destination->address, true);
    // Counted before the wait is computed: after the first hello the factor is 1, after the second
    // 2. With steps of 1500 ms the hellos leave at 0, 1500, 4500 and 9000 ms from the first.
    ++destination->firings;
    timer->setDeadline(now + uint64_t(destination->firings) * kHandshakeRetryStep);
}

void RtmfpSession::onHandshakeTimeout(CallbackTimer*, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    // An open session is left alone, as are those already closing; only the states before open are
    // ended here.
    if (session->m_state == kNew || session->m_state == kHelloSent || session->m_state == kInitiatorKeying)
        session->close(kCloseAbort);
}

bool RtmfpSession::sameTag(const uint8_t* tag, uint32_t length) const {
    // An emptied tag matches nothing, not even an empty one. So once open() or
    // withdrawRegistrations() has cleared it, this session is no longer found by its tag.
    return m_tag.length() && m_tag.equals(tag, length);
}

// The keying chunk goes at once and again after k × 1500 ms following its k-th send, for
// as long as the session keys with this very chunk.
void RtmfpSession::startKeyingSender() {
    dropTimer(m_keyingTimer);
    // Starting over for a new keying chunk also restarts the backoff: sends go out at 0, 1500,
    // 4500 and 9000 ms from this call.
    m_keyingSends = 0;
    sendKeyingChunk();
    m_keyingTimer = newTimer(kHandshakeRetryStep, 0, onKeyingResend);
}

void RtmfpSession::sendKeyingChunk() {
    // Peer session ID 0 and the startup mode, since the session's own keys are not agreed yet.
    m_instance.startupEndpoint().queueChunk(kChunkInitiatorKeying, m_keyingChunk.bytes(),
                                            m_keyingChunk.length(), this, 0, m_interfaceId, *m_peerAddress,
                                            true);
    ++m_keyingSends;
}

void RtmfpSession::onKeyingResend(CallbackTimer* timer, uint64_t now, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    if (session->m_state != kInitiatorKeying || !session->m_keyingChunk.length()) {
        timer->cancel();
        return;
    }
    session->sendKeyingChunk();
    // The send just made is already in the count, so after the second send the wait is 2 × 1500 =
    // 3000 ms.
    timer->setDeadline(now + uint64_t(session->m_keyingSends) * kHandshakeRetryStep);
}

// Turns a keyed handshake into a running session. Everything that belongs to the handshake ends
// here: the tag, both handshake timers and the remaining destinations, so no late hello or keying
// chunk is repeated.
void RtmfpSession::open() {
    m_state = kOpen;
    m_flags |= kFlagKeyed | kFlagAddressRegistered;
    m_flags &= ~kFlagKeyingAcceptable;
    m_tag.setLength(0);
    dropTimer(m_keyingTimer);
    dropTimer(m_handshakeTimer);
    stopDestinations();
    startOpenTimers();
}

void RtmfpSession::startOpenTimers() {
    // The idle timer runs only while no flow uses the session; with flows present, releaseUse()
    // starts it when the last one goes. The null checks make repeated calls harmless to timers
    // already running.
    if (!m_useCount && !m_idleTimer) m_idleTimer = newTimer(m_flowlessLimit, kIdleRetry, onIdle);
    if (!m_keepaliveTimer) m_keepaliveTimer = newTimer(m_keepaliveInterval, kKeepaliveRetry, onKeepalive);
}

// The datagrams that came under the session's keys before the initiator had them go
// through the receive path again, oldest first.
void RtmfpSession::replayKeptDatagrams() {
    // Moved to a local list first: going through the receive path can keep a datagram again or
    // tear the session down, and both change m_keptDatagrams.
    HandleList kept(retainCounted, releaseCounted);
    kept.appendAll(m_keptDatagrams);
    m_keptDatagrams.clear();
    for (int32_t h = kept.next(0); h > 0 && !isTornDown(); h = kept.next(h)) {
        KeptDatagram* datagram = static_cast<KeptDatagram*>(kept.objectAt(h));
        sockaddr_storage address;
        // Set anew in each round, because getSocketAddress() may write the actual length back into
        // it.
        socklen_t length = sizeof address;
        if (!datagram->source->getSocketAddress(reinterpret_cast<sockaddr*>(&address), length)) continue;
        m_instance.receivePacket(datagram->bytes.bytes(), datagram->bytes.length(),
                                 reinterpret_cast<sockaddr*>(&address), length, datagram->interfaceId);
    }
}

void RtmfpSession::withdrawRegistrations() {
    m_tag.setLength(0);
    m_flags &= ~(kFlagAddressRegistered | kFlagDiscriminatorByMatch);
}

// Pairs with releaseUse(). The first use stops the idle timer, since a session with flows is not
// closed for being idle.
void RtmfpSession::addUse() {
    ++m_useCount;
    dropTimer(m_idleTimer);
}

void RtmfpSession::releaseUse() {
    // A release without a use is ignored, so the count does not wrap below zero; any count left
    // above zero keeps the session as it is.
    if (!m_useCount || --m_useCount) return;
    Adopted<RtmfpSession> keep(retain(this));
    // closeFlows() runs inside close() while the state is still Open, and its flows may give up
    // their uses then. Testing the flag keeps that from starting a new idle timer on a closing
    // session.
    if (m_state == kOpen && !(m_flags & kFlagCloseStarted)) {
        if (!m_idleTimer) m_idleTimer = newTimer(m_flowlessLimit, kIdleRetry, onIdle);
    } else if (m_state == kHelloSent) {
        close(kCloseAbort);
    }
}

void RtmfpSession::onIdle(CallbackTimer*, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    // Checked again because a use may have been added since the timer was set.
    if (session->m_state == kOpen && !session->m_useCount) session->close(kCloseLocal);
}

SessionCrypto* RtmfpSession::decodingContext() {
    // Until the session is keyed the default key applies, so packets already encrypted by the
    // responder fail to decode and reach onUndecodablePacket().
    return isKeyed() ? m_crypto : nullptr;
}

// Sends a chunk under the session's keys to the peer's present address. Returns false before the
// session is keyed; callers that record something as outstanding must look at the result.
bool RtmfpSession::queueControlChunk(uint8_t type, const uint8_t* body, uint32_t length) {
    if (!isKeyed()) return false;
    return m_instance.startupEndpoint().queueChunk(type, body, length, this, m_peerSessionId, m_interfaceId,
                                                   *m_peerAddress, false);
}

void RtmfpSession::fillHeader(PacketBuilder& builder, bool updateActivity) {
    uint32_t now = m_instance.now();
    uint8_t& flags = builder.flags();
    flags &= uint8_t(~(kHasTimestamp | kHasTimestampEcho | kModeMask));
    // Timestamps count ticks of 4 ms, and one is written only when the tick differs from the last
    // one sent. Several packets within the same 4 ms carry it once.
    uint32_t timestamp = now / 4;
    if (timestamp != m_lastTimestampSent) {
        builder.setTimestamp(uint16_t(timestamp));
        m_lastTimestampSent = timestamp;
    }
    // An echo older than 32 s would be taken for a fresh one after the 16-bit wrap.
    uint32_t elapsed = now - m_lastTimestampArrival;
    if (m_hasTimestampReceived && elapsed < kEchoLimit) {
        // The time the peer's timestamp has waited here is added, so the wait is not measured as
        // part of the round trip. A timestamp of 1000 echoed 41 ms later goes out as 1000 + 10 =
        // 1010.
        uint32_t echo = uint16_t(m_lastTimestampReceived + elapsed / 4);
        if (echo != m_lastEchoSent) {
            builder.setTimestampEcho(uint16_t(echo));
            m_lastEchoSent = echo;
        }
    }
    flags |= isInitiator() ? kModeInitiator : kModeResponder;
    int32_t receivers = m_instance.timeCriticalReceivers();
    if (receivers > 1 || (receivers == 1 && !m_sendingTimeCritical)) flags |= kTimeCriticalReverse;
    // onKeepalive() measures the quiet time from here.
    if (updateActivity) m_lastSendTime = now;
}

void RtmfpSession::readTimestamps(const ReceivedPacket& packet) {
    uint32_t now = m_instance.now();
    // A repeated timestamp leaves the arrival time alone. Moving it would shrink the waiting time
    // added to the echo, and the peer would measure too long a round trip.
    if ((packet.flags & kHasTimestamp) &&
        (!m_hasTimestampReceived || packet.timestamp != m_lastTimestampReceived)) {
        m_lastTimestampReceived = packet.timestamp;
        m_lastTimestampArrival = now;
        m_hasTimestampReceived = true;
    }
    if ((packet.flags & kHasTimestampEcho) && packet.timestampEcho != m_lastEchoReceived) {
        m_lastEchoReceived = packet.timestampEcho;
        // The 16-bit subtraction undoes the wrap. At 400000 ms the tick is 100000, or 34464 in 16
        // bits; an echo of 34444 gives 20 ticks, a sample of 80 ms. Differences above 32766 are
        // taken as echoes from the future and dropped.
        uint32_t ticks = uint16_t(now / 4 - packet.timestampEcho);
        if (ticks <= 32766) takeRoundTripSample(4 * ticks);
    }
}

// Feeds the retransmission timeout. A first sample of 100 ms gives a mean of 100, a variance of 50
// and a timeout of 100 + 200 + 201 = 501 ms. A second of 180 gives variance (80 + 150) / 4 = 57,
// mean 880 / 8 = 110 and timeout 539 ms.
void RtmfpSession::takeRoundTripSample(uint32_t roundTrip) {
    if (!(m_flags & kFlagRoundTripMeasured)) {
        m_smoothedRoundTrip = roundTrip ? roundTrip : 1;
        m_roundTripVariance = roundTrip / 2;
        m_flags |= kFlagRoundTripMeasured;
    } else {
        uint32_t difference = m_smoothedRoundTrip > roundTrip ? m_smoothedRoundTrip - roundTrip
                                                              : roundTrip - m_smoothedRoundTrip;
        // Uses the distance to the old mean, so it must be worked out before the mean is updated.
        m_roundTripVariance = (difference + 3 * m_roundTripVariance) / 4;
        m_smoothedRoundTrip = (7 * m_smoothedRoundTrip + roundTrip) / 8;
        if (!m_smoothedRoundTrip) m_smoothedRoundTrip = 1;
    }
    m_minimumTimeout = m_smoothedRoundTrip + 4 * m_roundTripVariance + 201;
    // A new sample also discards the backoff that onRetransmission() built up; the timeout used
    // stays at kMinimumRetransmissionTimeout or above.
    m_effectiveTimeout = m_minimumTimeout > kMinimumRetransmissionTimeout - 1 ? m_minimumTimeout
                                                                              : kMinimumRetransmissionTimeout;
}

void RtmfpSession::onPacket(const ReceivedPacket& packet) {
    // A chunk may close the session and drop the list's reference; this one keeps the object valid
    // to the end of the method.
    Adopted<RtmfpSession> keep(retain(this));
    uint8_t mode = packet.flags & kModeMask;
    bool startup = mode == kModeStartup;
    // A session's own packets carry the other side's mode and only ever come under its keys.
    if (!startup && (mode != (isInitiator() ? kModeResponder : kModeInitiator) || !isKeyed())) return;
    // Taken before any chunk is read, because acknowledgements take fragments out of flight. The
    // congestion control needs both totals.
    uint64_t inFlightBefore = m_inFlight.total();
    readTimestamps(packet);
    if (!startup) noteTimeCritical(packet);
    ChunkReader reader(packet.chunks, packet.chunksLength);
    DataContext data;
    // From here to the end of the loop acknowledgement requests are only noted, and a single one
    // is made after it.
    m_processingPacket = true;
    uint8_t type;
    const uint8_t* body;
    uint32_t length;
    bool clean = true;
    while (!isTornDown() && reader.next(type, body, length)) {
        bool handled = true;
        if (startup) {
            if (type == kChunkResponderKeying)
                handled = Handshake::onResponderKeying(*this, body, length, packet);
            else if (type == kChunkCookieChange)
                handled = Handshake::onCookieChange(*this, body, length, packet);
        } else {
            handled = handleChunk(type, body, length, packet, data);
        }
        if (!handled) {
            // A malformed chunk ends the packet, since the place of what follows cannot be relied
            // on. Chunks handled before it keep their effect, but the packet no longer counts
            // towards a move of the peer.
            clean = false;
            break;
        }
    }
    m_processingPacket = false;
    if (m_acknowledgementWanted) {
        m_acknowledgementWanted = false;
        if (!isTornDown()) m_instance.requestSendOpportunity(m_interfaceId, this, kPriority);
    }
    if (startup || isTornDown()) return;
    // A well-formed packet from another address only starts a check; sending continues to the old
    // address until the reply proves the new one. At most one check starts in each second of the
    // instance clock.
    if (clean && isOpen() && (m_flags & kFlagAddressRegistered) && !cameFromPeer(packet) &&
        m_instance.seconds() > m_lastMobilityCheck) {
        m_lastMobilityCheck = m_instance.seconds();
        sendMobilityCheck(*packet.source, packet.interfaceId);
    }
    // Data in two packets in a row is acknowledged at once.
    if (data.arrived) {
        if ((m_flags & kFlagDataInPreviousPacket) && !(m_flags & kFlagAckNow) && m_owing.count()) {
            m_flags |= kFlagAckNow;
            m_instance.requestSendOpportunity(m_interfaceId, this, kPriority);
        }
        m_flags |= kFlagDataInPreviousPacket;
    }
    if (data.acknowledgements) {
        m_packetsSinceAck = 0;
        m_flags &= ~kFlagPingOutstanding;
        // detectLoss() restarts the retransmission timer, which sets kFlagAwaitingAck. The flag is
        // therefore cleared after it, not before, so that the next send begins a new silence wait
        // instead of continuing the old one.
        detectLoss(data.highestAcknowledged, inFlightBefore);
        m_flags &= ~kFlagAwaitingAck;
    }
}

bool RtmfpSession::cameFromPeer(const ReceivedPacket& packet) const {
    // Both must match: the same address seen on another interface counts as a different path.
    return packet.interfaceId == m_interfaceId && PeerAddress::equal(packet.source, m_peerAddress);
}

// Returns false only for a chunk that is malformed. A chunk that comes in the wrong state, or
// names a flow that is gone, is passed over with true, so the rest of the packet is still read.
bool RtmfpSession::handleChunk(uint8_t type, const uint8_t* body, uint32_t length,
                               const ReceivedPacket& packet, DataContext& data) {
    switch (type) {
        case kChunkUserData:
        case kChunkNextUserData:
            return onUserData(type, body, length, data);
        case kChunkBitmapAck:
        case kChunkRangeAck:
            return onAcknowledgementChunk(type, body, length, data);
        case kChunkFlowException:
            return onFlowException(body, length);
        case kChunkBufferProbe:
            return onBufferProbe(body, length);
        case kChunkPing:
            // The body goes back unchanged, which is what lets the sender of a mobility check
            // recognise its own stamp and digest.
            if (isOpen()) queueControlChunk(kChunkPingReply, body, length);
            return true;
        case kChunkPingReply:
            // Keepalive pings have no body, so a leading zero byte marks the reply to a mobility
            // check; onMobilityReply() may then read its first byte as present.
            if (length && body[0] == 0)
                onMobilityReply(body, length, packet);
            else
                onPingReply();
            return true;
        case kChunkClose:
            return onClose(packet);
        case kChunkCloseAck:
            return onCloseAck(packet);
        case kChunkForwardedHello:
            if (!isOpen()) return true;
            return m_instance.startupEndpoint().onForwardedHello(body, length);
        default:
            // Everything unknown is skipped.
            return true;
    }
}

void RtmfpSession::onPingReply() {
    m_flags &= ~(kFlagPingOutstanding | kFlagAwaitingAck);
}

// The check is byte 0 and the stamp (the instance's seconds, host byte order), then
// SHA-256 over those 9 bytes, the address asked (its bytes and big-endian port) and the
// instance secret, so only this instance can make one for that address and time.
bool RtmfpSession::mobilityDigest(uint64_t stamp, const PeerAddress& to, uint8_t digest[32]) const {
    // Sized for the largest address of 16 bytes. With a 4-byte address, 9 + 4 + 2 + 64 = 79 bytes
    // are hashed; a longer address than 16 would overrun the buffer and is refused below.
    uint8_t input[9 + 16 + 2 + RtmfpInstance::kSecretLength];
    uint32_t length = 0;
    input[length++] = 0;
    std::memcpy(input + length, &stamp, sizeof stamp);
    length += sizeof stamp;
    uint32_t addressLength = to.addressLength();
    if (addressLength > 16) return false;
    std::memcpy(input + length, to.addressBytes(), addressLength);
    length += addressLength;
    input[length++] = uint8_t(to.port() >> 8);
    input[length++] = uint8_t(to.port());
    std::memcpy(input + length, m_instance.secret(), RtmfpInstance::kSecretLength);
    length += RtmfpInstance::kSecretLength;
    bool made = sha256(input, length, digest);
    // The buffer holds a copy of the instance secret, which must not stay on the stack.
    wipe(input, sizeof input);
    return made;
}

// Nothing is stored about the check: the 41 bytes sent (1 + 8 + 32) contain all that
// onMobilityReply() needs to judge the answer.
void RtmfpSession::sendMobilityCheck(const PeerAddress& to, int32_t interfaceId) {
    uint8_t body[9 + kSha256DigestLength];
    uint64_t stamp = m_instance.seconds();
    body[0] = 0;
    std::memcpy(body + 1, &stamp, sizeof stamp);
    if (!mobilityDigest(stamp, to, body + 9)) return;
    m_instance.startupEndpoint().queueChunk(kChunkPing, body, sizeof body, this, m_peerSessionId, interfaceId,
                                            to, false);
}

void RtmfpSession::onMobilityReply(const uint8_t* body, uint32_t length, const ReceivedPacket& packet) {
    if (!isOpen() || length != 9 + kSha256DigestLength) return;
    uint64_t stamp;
    std::memcpy(&stamp, body + 1, sizeof stamp);
    uint64_t seconds = m_instance.seconds();
    // Rejects stamps from the future, those past their lifetime, and any not newer than the last
    // one accepted. Without the last test, an old reply sent again could move the session back to
    // an address the peer has left.
    if (stamp > seconds || seconds - stamp >= kMobilityCheckLifetime || stamp <= m_highestMobilityStamp)
        return;
    uint8_t digest[kSha256DigestLength];
    // The digest is made for the address this reply came from, so a reply arriving from any
    // address but the one checked does not match.
    if (!mobilityDigest(stamp, *packet.source, digest) ||
        !equalInConstantTime(digest, body + 9, kSha256DigestLength))
        return;
    m_highestMobilityStamp = stamp;
    m_peerAddress->copyFrom(packet.source);
    m_interfaceId = packet.interfaceId;
    // sendOn() turns down any interface but the current one, so opportunities requested on the old
    // interface may lead to nothing. The waiting queues ask again on the new one.
    requestSendOpportunities();
    // Posted, not called, so the owners of the flows do not hear of the move in the middle of
    // packet processing.
    m_instance.postEvent(RtmfpInstance::kEventSessionMoved, this, true);
}

void RtmfpSession::notifyAddressChanged() {
    if (!isOpen()) return;
    for (int32_t h = m_sendFlows.next(0); h > 0; h = m_sendFlows.next(h)) {
        SendFlow* flow = static_cast<SendFlow*>(m_sendFlows.objectAt(h));
        if (flow->isOpen()) flow->listener()->onAddressChanged(flow, flow->context());
    }
    m_recvFlows.forEach(
        [](uint64_t, RefCounted* value, void*) {
            RecvFlow* flow = static_cast<RecvFlow*>(value);
            if (flow->isOpen()) flow->listener()->onAddressChanged(flow, flow->context());
            return true;
        },
        nullptr);
}

bool RtmfpSession::onClose(const ReceivedPacket& packet) {
    // Only the address the session currently talks to may end it, even though the packet decoded
    // under the session's keys.
    if (!cameFromPeer(packet)) return true;
    close(kCloseRemote);
    // Queued for every close chunk. For a repeated one close() returns at once, and this line
    // alone answers it during the linger.
    queueControlChunk(kChunkCloseAck, nullptr, 0);
    return true;
}

bool RtmfpSession::onCloseAck(const ReceivedPacket& packet) {
    if (!cameFromPeer(packet)) return true;
    close(kCloseAcked);
    // When this side began the close, close() has returned early and the state is still Closing,
    // so the last step is made here. If no close was under way, close() has already torn the
    // session down.
    if (m_state != kClosed) {
        m_state = kClosed;
        teardown();
    }
    return true;
}

void RtmfpSession::onUndecodablePacket(const uint8_t* datagram, uint32_t length, const PeerAddress& source,
                                       int32_t interfaceId) {
    // Only the initiator waiting for the responder's keying can expect to decode the datagram
    // later. The bytes are copied for replayKeptDatagrams(), and at the limit the oldest makes
    // room.
    if (m_state != kInitiatorKeying || !datagram || !length) return;
    Adopted<KeptDatagram> kept(new KeptDatagram);
    if (!kept->bytes.append(datagram, length) || !kept->source->copyFrom(&source)) return;
    kept->interfaceId = interfaceId;
    while (m_keptDatagrams.count() >= kMaxKeptUndecodable) m_keptDatagrams.removeFirst();
    m_keptDatagrams.append(kept.get());
}

// Arms the retransmission timer for ERTO from now and, when nothing was awaited yet,
// starts the wait that the silence limit measures.
void RtmfpSession::restartRetransmissionTimer() {
    uint32_t now = m_instance.now();
    m_retransmissionDeadline = now + m_effectiveTimeout;
    // Later sends do not move m_waitStart: the silence limit counts from the first send that was
    // not answered.
    if (!(m_flags & kFlagAwaitingAck)) {
        m_flags |= kFlagAwaitingAck;
        m_waitStart = now;
    }
    if (!m_retransmissionTimer) {
        m_retransmissionTimer = newTimer(m_effectiveTimeout, 0, onRetransmission);
        m_retransmissionArmed = m_retransmissionTimer != nullptr;
    } else if (!m_retransmissionArmed ||
               serialBefore(m_retransmissionDeadline, m_retransmissionTimer->deadline())) {
        m_retransmissionArmed = m_retransmissionTimer->setDeadline(m_retransmissionDeadline);
    }
}

void RtmfpSession::onRetransmission(CallbackTimer* timer, uint64_t now, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    Adopted<RtmfpSession> keep(retain(session));
    session->m_retransmissionArmed = false;
    if (session->m_state != kOpen) return;
    // The peer has sent nothing that counts as an answer for the whole limit. The close is a local
    // one, so close chunks are still sent during the linger.
    if ((session->m_flags & kFlagAwaitingAck) &&
        uint32_t(now) - session->m_waitStart >= session->m_silenceLimit) {
        session->close(kCloseLocal);
        return;
    }
    if (serialBefore(now, session->m_retransmissionDeadline)) {
        session->m_retransmissionArmed = timer->setDeadline(session->m_retransmissionDeadline);
        return;
    }
    // Nothing outstanding: the timer rests until the next send.
    bool pinging = session->m_flags & kFlagPingOutstanding;
    if (!session->m_inFlight.count() && !pinging) return;
    // The threshold only rises here: a window of 40000 lifts a lower threshold to 30000, so slow
    // start can lead back to near the old rate.
    if (session->m_congestionWindow * 3 / 4 > session->m_slowStartThreshold)
        session->m_slowStartThreshold = session->m_congestionWindow * 3 / 4;
    session->m_acknowledgedBytes = 0;
    // Must be chosen before takeAllOutOfFlight() empties the list, since it depends on whether
    // data or just a ping went unanswered.
    session->m_congestionWindow =
        session->m_inFlight.count() ? kTimeoutCongestionWindow : kInitialCongestionWindow;
    session->m_packetsSinceAck = 0;
    // Each expiry lengthens the wait by about the square root of two, so two of them nearly double
    // it: 1001 ms becomes 1416 ms. The cap gives way when the measured timeout is itself larger.
    double grown = session->m_effectiveTimeout * 1.414 + 1;
    uint32_t cap = session->m_minimumTimeout > kRetransmissionTimeoutCap ? session->m_minimumTimeout
                                                                         : kRetransmissionTimeoutCap;
    session->m_effectiveTimeout = grown < cap ? uint32_t(grown) : cap;
    session->takeAllOutOfFlight();
    // The ping is repeated, and sending it sets the deadline and arms the timer; otherwise that is
    // done here for the data the flows will resend.
    if (pinging) {
        session->sendKeepalivePing();
    } else {
        session->m_retransmissionDeadline = uint32_t(now) + session->m_effectiveTimeout;
        session->m_retransmissionArmed = timer->setDeadline(session->m_retransmissionDeadline);
    }
}

void RtmfpSession::sendKeepalivePing() {
    // Marked as outstanding only when the chunk was really queued; otherwise the timer would wait
    // for an answer to a ping that never left.
    if (!queueControlChunk(kChunkPing, nullptr, 0)) return;
    m_flags |= kFlagPingOutstanding;
    restartRetransmissionTimer();
}

bool RtmfpSession::probe() {
    if (m_state != kOpen) return false;
    sendKeepalivePing();
    return true;
}

void RtmfpSession::onKeepalive(CallbackTimer* timer, uint64_t now, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    if (session->m_state != kOpen) return;
    // While the retransmission timer is armed an answer is already awaited, so the keepalive is
    // put off by a whole interval from now. Otherwise the interval counts from the last packet
    // sent, and the timer is moved if something went out meanwhile.
    uint32_t due = (session->m_retransmissionArmed ? uint32_t(now) : session->m_lastSendTime) +
                   session->m_keepaliveInterval;
    if (serialBefore(now, due)) {
        timer->setDeadline(due);
        return;
    }
    session->sendKeepalivePing();
}

// Close, whatever the reason, stops the handshake and the timers of an open session.
// A local close repeats its close chunk every 5 s until it is acknowledged or the linger
// ends; a remote close lingers 19 s to acknowledge repeated close chunks. A session that
// never opened has nobody to tell and is torn down at once.
void RtmfpSession::close(uint32_t reason) {
    // A second close is ignored unless it is an abort, which must still be able to cut short a
    // lingering session.
    if (isTornDown() || (reason != kCloseAbort && (m_flags & kFlagCloseStarted))) return;
    Adopted<RtmfpSession> keep(retain(this));
    State before = m_state;
    // Set before the flows are ended, because their owners are told and may call close() again
    // from there.
    m_flags |= kFlagCloseStarted;
    for (CallbackTimer** timer :
         {&m_idleTimer, &m_keepaliveTimer, &m_handshakeTimer, &m_keyingTimer, &m_retransmissionTimer})
        dropTimer(*timer);
    m_retransmissionArmed = false;
    withdrawRegistrations();
    stopDestinations();

    closeFlows();
    // `before` is used, not m_state: a session that never opened ends as Aborted without a close
    // chunk, whatever reason was given.
    if (before < kOpen) reason = kCloseAbort;
    switch (reason) {
        case kCloseAcked:
            m_state = kClosed;
            break;
        case kCloseRemote:
            m_state = kRemoteClosed;
            break;
        case kCloseLocal:
            m_state = kClosing;
            break;
        default:
            m_state = before >= kOpen ? kClosed : kAborted;
            // On an abort the peer gets one unrequested acknowledgement, so it can end its side
            // although this one will not linger.
            if (before == kOpen || before == kClosing) queueControlChunk(kChunkCloseAck, nullptr, 0);
            break;
    }
    if (m_state == kRemoteClosed) {
        dropTimer(m_lingerTimer);
        m_lingerTimer = newTimer(kRemoteCloseLinger, 0, onLingerEnd);
    } else if (m_state == kClosing) {
        queueControlChunk(kChunkClose, nullptr, 0);
        // The first close chunk went out above; this repeats it until onCloseAck() or the linger
        // timer tears the session down.
        m_closeTimer = newTimer(kCloseResend, kCloseResend, onCloseResend);
        m_lingerTimer = newTimer(m_closeLinger, 0, onLingerEnd);
    } else {
        teardown();
    }
}

void RtmfpSession::onCloseResend(CallbackTimer* timer, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    if (session->m_state != kClosing) {
        timer->cancel();
        return;
    }
    session->queueControlChunk(kChunkClose, nullptr, 0);
}

void RtmfpSession::onLingerEnd(CallbackTimer*, uint64_t, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    Adopted<RtmfpSession> keep(retain(session));
    // The wait is over whether or not an acknowledgement came.
    session->m_state = kClosed;
    session->teardown();
}

// The session leaves the instance's list, which may drop its last reference: callers
// hold one of their own across the call.
void RtmfpSession::teardown() {
    if (isTornDown()) return;
    // Set first, so that anything called back by the steps below finds close() and teardown()
    // already done.
    m_flags |= kFlagTornDown;
    cancelTimers();
    stopDestinations();
    m_keptDatagrams.clear();
    withdrawRegistrations();
    // Waiting flows hear of the end while the session still has its place and ID in the instance;
    // its removal comes last.
    m_instance.sessionEnded(this);
    m_instance.removeSession(int32_t(m_sessionId));
}

// Receiving flows are keyed by the ID the peer chose, any 64-bit value. Sending flows are found by
// their handle in m_sendFlows, so IDs above INT32_MAX cannot exist there.
RecvFlow* RtmfpSession::recvFlow(uint64_t flowId) const {
    return static_cast<RecvFlow*>(m_recvFlows.get(flowId));
}

SendFlow* RtmfpSession::sendFlow(uint32_t flowId) const {
    return flowId > uint32_t(INT32_MAX) ? nullptr
                                        : static_cast<SendFlow*>(m_sendFlows.objectAt(int32_t(flowId)));
}

// The handle in the list becomes the flow ID on the wire; 0 means that the session is not open or
// the list did not take the flow.
uint32_t RtmfpSession::registerSendFlow(SendFlow* flow) {
    if (!isOpen() || !flow) return 0;
    int32_t handle = m_sendFlows.append(flow);
    return handle > 0 ? uint32_t(handle) : 0;
}

void RtmfpSession::unregisterSendFlow(uint32_t flowId) {
    SendFlow* flow = sendFlow(flowId);
    if (!flow) return;
    // The list may hold the last reference, and the flow is still being looked up in the queues.
    Adopted<SendFlow> keep(retain(flow));
    for (HandleList& queue : m_queues) queue.remove(queue.find(flow));
    m_sendFlows.remove(int32_t(flowId));
}

void RtmfpSession::removeRecvFlow(uint64_t flowId) {
    RecvFlow* flow = recvFlow(flowId);
    if (!flow) return;
    Adopted<RecvFlow> keep(retain(flow));
    m_owing.remove(m_owing.find(flow));
    m_recvFlows.remove(flowId);
}

void RtmfpSession::requestSendOpportunities() {
    // From the highest priority down. The counter is signed so that the loop can end below 0.
    for (int32_t priority = RtmfpInstance::kPriorities - 1; priority >= 0; --priority)
        if (m_queues[priority].count())
            m_instance.requestSendOpportunity(m_interfaceId, this, uint32_t(priority));
}

void RtmfpSession::scheduleFlow(SendFlow* flow, uint32_t priority) {
    if (!isOpen() || priority >= RtmfpInstance::kPriorities) return;
    HandleList& queue = m_queues[priority];
    if (queue.find(flow) <= 0) queue.append(flow);
    // With a full window the flow just stays queued; detectLoss() asks for opportunities again
    // when an acknowledgement arrives.
    if (m_inFlight.total() < m_congestionWindow || (m_flags & kFlagMayExceedWindow))
        requestSendOpportunities();
}

bool RtmfpSession::addInFlight(SendFragment* fragment) {
    if (fragment->isInFlight()) return false;
    fragment->inFlightHandle = m_inFlight.append(fragment);
    return fragment->inFlightHandle > 0;
}

void RtmfpSession::removeInFlight(SendFragment* fragment) {
    if (!fragment->isInFlight()) return;
    int32_t handle = fragment->inFlightHandle;
    // Reset before the removal, which may drop the last reference to the fragment.
    fragment->inFlightHandle = -1;
    m_inFlight.remove(handle);
}

// Every fragment in flight is taken out; its flow will send it again.
void RtmfpSession::takeAllOutOfFlight() {
    while (m_inFlight.count()) {
        Adopted<SendFragment> fragment(retain(static_cast<SendFragment*>(m_inFlight.first())));
        // Out of flight before its flow hears of it, so the flow can put the fragment in flight
        // again.
        removeInFlight(fragment.get());
        if (fragment->flow) fragment->flow->onFragmentLost(fragment.get());
    }
}

void RtmfpSession::needAck(RecvFlow* flow) {
    if (flow && m_owing.find(flow) <= 0) m_owing.append(flow);
    if (m_flags & kFlagAckNow) {
        requestAcknowledgementSend();
        return;
    }
    if (m_delayedAckArmed) return;
    // One millisecond back, so that a timer firing exactly kDelayedAck from now already counts as
    // late enough in onDelayedAck().
    m_lastAckTime = m_instance.now() - 1;
    if (!m_delayedAckTimer) {
        m_delayedAckTimer = newTimer(kDelayedAck, 0, onDelayedAck);
        m_delayedAckArmed = m_delayedAckTimer != nullptr;
    } else {
        m_delayedAckArmed = m_delayedAckTimer->setDeadline(m_instance.now() + kDelayedAck);
    }
}

void RtmfpSession::acknowledgeNow(RecvFlow* flow) {
    if (flow && m_owing.find(flow) <= 0) m_owing.append(flow);
    m_flags |= kFlagAckNow;
    requestAcknowledgementSend();
}

// While a packet is processed the request waits for its end, so a packet of many
// fragments asks for one send opportunity.
void RtmfpSession::requestAcknowledgementSend() {
    if (m_processingPacket)
        m_acknowledgementWanted = true;
    else
        m_instance.requestSendOpportunity(m_interfaceId, this, kPriority);
}

void RtmfpSession::onDelayedAck(CallbackTimer* timer, uint64_t now, void* context) {
    RtmfpSession* session = static_cast<RtmfpSession*>(context);
    session->m_delayedAckArmed = false;
    if (!session->isOpen() || !session->m_owing.count()) return;
    // If acknowledgements went out along with data since the timer was set, m_lastAckTime has
    // moved and the delay starts again from there.
    if (uint32_t(now) - session->m_lastAckTime > kDelayedAck - 1) {
        session->m_flags |= kFlagAckNow;
        session->m_instance.requestSendOpportunity(session->m_interfaceId, session, kPriority);
    } else {
        session->m_delayedAckArmed = timer->setDeadline(session->m_lastAckTime + kDelayedAck);
    }
}

// User data: flags, then for 0x10 the flow ID, sequence number and forward offset (0x11
// continues the chunk before), options when flagged, then the data unless abandoned.
bool RtmfpSession::onUserData(uint8_t type, const uint8_t* body, uint32_t length, DataContext& data) {
    if (!length) return false;
    const uint8_t* cursor = body + 1;
    const uint8_t* end = body + length;
    uint8_t flags = body[0];
    if (type == kChunkUserData) {
        uint64_t flowId, sequence, offset;
        uint32_t used = readVLU(cursor, flowId, end);
        if (!used) return false;
        cursor += used;
        if (!(used = readVLU(cursor, sequence, end))) return false;
        cursor += used;
        // The offset leads back from the sequence number, so it may not exceed it: sequence 10
        // with offset 3 gives a forward sequence number of 7.
        if (!(used = readVLU(cursor, offset, end)) || offset > sequence) return false;
        cursor += used;
        data.present = true;
        data.flowId = flowId;
        data.sequenceNumber = sequence;
        data.forwardSequenceNumber = sequence - offset;
    } else {
        if (!data.present) return false;
        // A continuing chunk belongs to the same flow with the next sequence number; the forward
        // sequence number stays. Without a full chunk earlier in this packet there is nothing to
        // continue.
        ++data.sequenceNumber;
    }
    const uint8_t* options = cursor;
    uint32_t optionsLength = 0;
    if (flags & 0x80) {
        // Here the options are only stepped over, up to the one of length zero, to find where the
        // data begins. newRecvFlow() reads them if the flow is new.
        for (;;) {
            uint64_t optionLength;
            uint32_t used = readOptionLength(cursor, optionLength, end);
            if (!used) return false;
            cursor += used + optionLength;
            if (!optionLength) break;
        }
        optionsLength = uint32_t(cursor - options);
    }
    // Data for a closing session is dropped but still parsed, so that a close chunk behind it in
    // the packet is reached.
    if (!isOpen()) return true;
    const uint8_t* payload = (flags & SendFragment::kAbandoned) ? nullptr : cursor;
    uint32_t payloadLength = payload ? uint32_t(end - cursor) : 0;
    RecvFlow* known = recvFlow(data.flowId);
    bool malformed = false;
    // A known flow is retained here and a new one arrives with its creator's reference, so Adopted
    // has exactly one to release in either case.
    Adopted<RecvFlow> flow(known ? retain(known)
                                 : newRecvFlow(data.flowId, options, optionsLength, malformed));
    if (malformed) return false;
    if (!flow.get()) {
        // A flow the session has no room for is refused on the spot; nothing is kept.
        uint8_t report[2 * kMaxVluLength];
        uint32_t reportLength = writeVLU(data.flowId, report);
        reportLength += writeVLU(0, report + reportLength);
        queueControlChunk(kChunkFlowException, report, reportLength);
        return true;
    }
    data.arrived = true;
    // Before the fragment is handed over, since the flow's owner may act on the session from
    // inside onFragment().
    needAck(flow.get());
    flow->onFragment(payload, payloadLength, uint8_t(flags & 0x33), data.sequenceNumber,
                     data.forwardSequenceNumber);
    return true;
}

// A new receiving flow needs metadata that decodes as a flow signature; it belongs to the
// owner of the sending flow it names as its return association, else to the group
// layer for a group signature (refused without one), else to the instance's listener.
// Option types 1 to 8191 that this side does not know refuse the flow; higher ones are
// ignored. A session holds at most kMaxRecvFlows receiving flows: a peer's flow beyond
// them is not kept.
RecvFlow* RtmfpSession::newRecvFlow(uint64_t flowId, const uint8_t* options, uint32_t optionsLength,
                                    bool& malformed) {
    // A null result has two meanings: with `malformed` set the chunk is broken and ends the
    // packet, without it the session could not keep the flow and the caller answers with an
    // exception.
    const uint8_t* cursor = options;
    const uint8_t* end = options + optionsLength;
    const uint8_t* metadata = nullptr;
    uint32_t metadataLength = 0;
    bool hasMetadata = false, refuse = false;
    uint64_t association = 0;
    bool hasAssociation = false;
    while (cursor < end) {
        uint64_t optionLength, optionType;
        uint32_t used = readOptionLength(cursor, optionLength, end);
        if (!used) break;
        cursor += used;
        if (!optionLength) break;
        const uint8_t* optionEnd = cursor + optionLength;
        used = readVLU(cursor, optionType, optionEnd);
        if (!used) {
            malformed = true;
            return nullptr;
        }
        const uint8_t* value = cursor + used;
        uint32_t valueLength = uint32_t(optionEnd - value);
        if (optionType == RecvFlow::kOptionMetadata) {
            metadata = value;
            metadataLength = valueLength;
            hasMetadata = true;
        } else if (optionType == RecvFlow::kOptionReturnAssociation) {
            if (!readVLU(value, association, optionEnd)) {
                malformed = true;
                return nullptr;
            }
            hasAssociation = true;
        } else if (optionType < RecvFlow::kFirstIgnoredOption) {
            refuse = true;
        }
        cursor = optionEnd;
    }
    if (m_recvFlows.count() >= kMaxRecvFlows) return nullptr;
    SendFlow* owner = nullptr;
    if (hasAssociation) {
        // The peer names the sending flow by the ID this session gave it. An unknown or closed one
        // refuses the new flow.
        owner = association <= UINT32_MAX ? sendFlow(uint32_t(association)) : nullptr;
        if (!owner || !owner->isOpen()) refuse = true;
    }
    FlowSignatureCodec& codec = m_instance.signatureCodec();
    RefCounted* signature = hasMetadata ? codec.decodeSignature(metadata, metadataLength) : nullptr;
    if (!signature) refuse = true;
    uint64_t groupFlowKind = 0;
    SessionListener* groupOwner = nullptr;
    if (!owner && signature && codec.groupFlowKind(signature, groupFlowKind)) {
        groupOwner = m_instance.groupListener();
        if (!groupOwner) refuse = true;
    }
    RecvFlow* flow = new RecvFlow(*this, flowId, owner, signature);
    // A refused flow is registered too, so its later fragments find it and are not examined as the
    // start of yet another flow.
    if (!m_recvFlows.set(flowId, flow)) {
        release(flow);
        return nullptr;
    }
    addUse();
    acknowledgeNow(flow);
    if (owner)
        flow->setListener(owner->listener(), owner->context());
    else if (groupOwner)
        flow->setListener(groupOwner, nullptr);
    if (refuse) {
        flow->reject();
        return flow;
    }
    flow->listener()->onIncomingFlow(flow);
    // The owner has to decide within onIncomingFlow(); a flow it neither accepted nor rejected is
    // turned down.
    if (flow->isUndecided()) flow->reject();
    return flow;
}

bool RtmfpSession::onAcknowledgementChunk(uint8_t type, const uint8_t* body, uint32_t length,
                                          DataContext& data) {
    const uint8_t* cursor = body;
    const uint8_t* end = body + length;
    uint64_t flowId, blocks, cumulative;
    uint32_t used = readVLU(cursor, flowId, end);
    if (!used) return false;
    cursor += used;
    if (!(used = readVLU(cursor, blocks, end))) return false;
    cursor += used;
    if (!(used = readVLU(cursor, cumulative, end))) return false;
    cursor += used;
    // Set even when the flow is gone: the peer has answered, which is enough to end the silence
    // wait and release the packet count.
    data.acknowledgements = true;
    SendFlow* flow = flowId <= UINT32_MAX ? sendFlow(uint32_t(flowId)) : nullptr;
    if (!flow) return true;
    // The peer announces its buffer in blocks of 1024 bytes, so 64 means 65536. A value that would
    // overflow becomes the maximum instead of wrapping to a small window.
    uint64_t window = blocks > UINT64_MAX / 1024 ? UINT64_MAX : blocks * 1024;
    uint64_t highest = flow->onAcknowledgement(type, window, cumulative, cursor, uint32_t(end - cursor));
    if (highest > data.highestAcknowledged) data.highestAcknowledged = highest;
    return true;
}

bool RtmfpSession::onFlowException(const uint8_t* body, uint32_t length) {
    uint64_t flowId, code;
    uint32_t used = readVLU(body, flowId, body + length);
    if (!used || !readVLU(body + used, code, body + length)) return false;
    if (SendFlow* flow = flowId <= UINT32_MAX ? sendFlow(uint32_t(flowId)) : nullptr)
        flow->onException(code > UINT32_MAX ? UINT32_MAX : uint32_t(code));
    return true;
}

bool RtmfpSession::onBufferProbe(const uint8_t* body, uint32_t length) {
    uint64_t flowId;
    if (!readVLU(body, flowId, body + length)) return false;
    // The probe asks how much room there is, and an acknowledgement carries that answer, so one is
    // sent without the usual delay.
    if (RecvFlow* flow = recvFlow(flowId)) acknowledgeNow(flow);
    return true;
}

// Each fragment in flight up to the highest packet acknowledged misses once more; three
// misses and it is lost, to be sent again.
void RtmfpSession::detectLoss(uint64_t highestAcknowledged, uint64_t before) {
    bool counted = false, lost = false;
    for (int32_t h = m_inFlight.next(0); h > 0;) {
        // Read before the fragment may be removed, because its handle no longer leads on
        // afterwards.
        int32_t following = m_inFlight.next(h);
        SendFragment* fragment = static_cast<SendFragment*>(m_inFlight.objectAt(h));
        // Fragments are appended as they are sent, so packet numbers rise along the list and the
        // rest can be left out.
        if (fragment->packetNumber > highestAcknowledged) break;
        counted = true;
        if (++fragment->misses >= kLossMisses) {
            Adopted<SendFragment> keep(retain(fragment));
            removeInFlight(fragment);
            if (fragment->flow) fragment->flow->onFragmentLost(fragment);
            lost = true;
        }
        h = following;
    }
    if (lost) {
        // Lets one packet out past the window, so that resending starts at once even when the
        // reduced window is still full.
        m_flags |= kFlagMayExceedWindow;
        updateCongestion(before, true);
    } else if (!counted) {
        updateCongestion(before, false);
    }
    requestSendOpportunities();
    restartRetransmissionTimer();
}

bool RtmfpSession::timeCriticalActivity() const {
    return m_instance.now() - m_timeCriticalReverseTime < kTimeCriticalWindow || m_sendingTimeCritical ||
           m_instance.timeCriticalSenders() > 0;
}

// Loss takes the window down to the threshold: seven eighths of what was in flight while
// this session sends time-critical data, or for a large flight without time-critical
// activity, else half, never below 3072 bytes. Without loss a full window grows: in slow
// start by what was acknowledged (a quarter of it, plus one, while sending time-critical
// data), past it by 48 bytes for every step of acknowledged bytes, a step being a
// sixteenth of the window within 64 to 4800 bytes (24 bytes a step, and steps of at most
// 2400 past the threshold while sending time-critical data, under time-critical
// activity); at most 1500 bytes an acknowledgement. A window well above what was in
// flight shrinks by a byte under time-critical activity.
void RtmfpSession::updateCongestion(uint64_t before, bool lost) {
    bool critical = timeCriticalActivity();
    bool sendingCritical = m_sendingTimeCritical;
    if (lost) {
        // Without time-critical activity, 67201 bytes in flight give a threshold of 58800, while
        // 67200 give 33600. With 4000 the half is 2000, which the next line raises to the minimum.
        uint64_t threshold = sendingCritical || (before >= 67201 && !critical) ? before * 7 / 8 : before / 2;
        m_slowStartThreshold = threshold > kMinimumCongestionWindow ? threshold : kMinimumCongestionWindow;
        m_congestionWindow = m_slowStartThreshold;
        m_acknowledgedBytes = 0;
        return;
    }
    // The window was not full, so its size was not what limited sending and this acknowledgement
    // gives no reason to enlarge it.
    if (before < m_congestionWindow) {
        if (m_congestionWindow > before + kMinimumCongestionWindow && critical) --m_congestionWindow;
        return;
    }
    uint64_t now = m_inFlight.total();
    uint64_t acknowledged = before > now ? before - now : 0;
    bool slowStart = m_congestionWindow < m_slowStartThreshold;
    uint64_t increase = 0;
    if (!critical && slowStart) {
        increase = acknowledged;
    } else if (critical && slowStart && sendingCritical) {
        increase = acknowledged / 4 + 1;
    } else {
        m_acknowledgedBytes += acknowledged;
        uint64_t limit = critical && !slowStart && sendingCritical ? 2400 : 4800;
        // A window of 32000 makes a step of 2000. With 5000 bytes acknowledged, that is two steps,
        // so the window grows by 2 × 48 = 96 bytes and the remaining 1000 count towards the next
        // step.
        uint64_t step = std::clamp<uint64_t>(m_congestionWindow / 16, 64, limit);
        increase = m_acknowledgedBytes / step * (critical ? 24 : 48);
        m_acknowledgedBytes %= step;
    }
    uint64_t grown = m_congestionWindow + (increase < 1500 ? increase : 1500);
    m_congestionWindow = grown > kMinimumCongestionWindow ? grown : kMinimumCongestionWindow;
}

bool RtmfpSession::writeAcknowledgements(PacketBuilder& builder) {
    bool wrote = false;
    while (m_owing.count()) {
        RecvFlow* flow = static_cast<RecvFlow*>(m_owing.first());
        // This flow's acknowledgement did not go in; it stays first in the list for the next
        // packet.
        if (!flow->writeAcknowledgement(builder)) break;
        wrote = true;
        m_owing.removeFirst();
    }
    m_lastAckTime = m_instance.now();
    return wrote;
}

// One flow's data a packet, from the queue of the priority asked, while the window and
// the count of unacknowledged packets allow.
bool RtmfpSession::writeData(PacketBuilder& builder, uint32_t priority) {
    if (priority >= RtmfpInstance::kPriorities ||
        (m_inFlight.total() >= m_congestionWindow && !(m_flags & kFlagMayExceedWindow)) ||
        m_packetsSinceAck >= kMaxPacketsUnacknowledged)
        return false;
    HandleList& queue = m_queues[priority];
    while (queue.count()) {
        int32_t handle = queue.next(0);
        Adopted<SendFlow> flow(retain(static_cast<SendFlow*>(queue.objectAt(handle))));
        SendFlow::SendAttempt attempt = flow->trySend(builder);
        if (attempt == SendFlow::kNothingToSend) {
            // An empty flow leaves the queue until scheduleFlow() puts it back, and the next one
            // gets the chance in the same packet.
            queue.remove(handle);
            continue;
        }
        // The flow keeps its place at the front, so it is asked first when the next packet is
        // built.
        if (attempt == SendFlow::kNothingFits) return false;
        // Flows of equal priority take turns, one packet each.
        queue.moveToBack(handle);
        ++m_packetCounter;
        ++m_packetsSinceAck;
        // The allowance given after a loss is good for a single packet.
        m_flags &= ~kFlagMayExceedWindow;
        return true;
    }
    return false;
}

// Acknowledgements first when one is due now, then the data of one flow, which takes
// the other acknowledgements along.
RtmfpSender::SendResult RtmfpSession::sendOn(int32_t interfaceId, uint32_t priority) {
    if (!isOpen()) {
        // Flows cannot send through this session any more, so the queue must not go on asking for
        // opportunities.
        if (priority < RtmfpInstance::kPriorities) m_queues[priority].clear();
        return kNothingToSend;
    }
    // The opportunity was requested before the session moved to another interface.
    if (interfaceId != m_interfaceId) return kNothingToSend;
    Adopted<RtmfpSession> keep(retain(this));
    PacketBuilder& builder = m_instance.packetBuilder();
    builder.beginPacket(kSessionChunkArea, false);
    bool acknowledged = false, wrote = false;
    if (m_flags & kFlagAckNow) {
        wrote |= writeAcknowledgements(builder);
        acknowledged = true;
    }
    if (writeData(builder, priority)) {
        wrote = true;
        restartRetransmissionTimer();
        // Acknowledgements that are not urgent ride along only when there is data, and take the
        // room that the data has left.
        if (!acknowledged) writeAcknowledgements(builder);
    }
    if (!m_owing.count()) m_flags &= ~(kFlagAckNow | kFlagDataInPreviousPacket);
    if (!wrote) return kNothingToSend;
    // The header comes after the chunks, because writing time-critical data changes what the flags
    // must say.
    fillHeader(builder, true);
    uint8_t* datagram = m_instance.datagramScratch();
    uint32_t length = builder.finishPacket(m_instance.adapter(), m_crypto, m_peerSessionId, datagram);
    if (length) m_instance.sendDatagram(interfaceId, datagram, length, *m_peerAddress);
    // Answers that there may be more after any packet written; the end shows when a later call
    // finds nothing to write.
    return kSentMore;
}

// The session's end ends its flows: receiving flows tell their owners, sending flows are
// given up.
void RtmfpSession::closeFlows() {
    // The handles are voided before the list is cleared, so a fragment its flow still holds does
    // not point to a place in an emptied list.
    for (int32_t h = m_inFlight.next(0); h > 0; h = m_inFlight.next(h))
        static_cast<SendFragment*>(m_inFlight.objectAt(h))->inFlightHandle = -1;
    m_inFlight.clear();
    m_owing.clear();
    for (HandleList& queue : m_queues) queue.clear();
    HandleList sending(retainCounted, releaseCounted);
    // Flows are moved to a local list that keeps them alive. Each onSessionClosed() may call back
    // into the session, which by then holds no flows and cannot disturb the loop.
    sending.appendAll(m_sendFlows);
    m_sendFlows.clear();
    for (int32_t h = sending.next(0); h > 0; h = sending.next(h))
        static_cast<SendFlow*>(sending.objectAt(h))->onSessionClosed();
    HandleList receiving(retainCounted, releaseCounted);
    m_recvFlows.forEach(
        [](uint64_t, RefCounted* flow, void* list) {
            static_cast<HandleList*>(list)->append(flow);
            return true;
        },
        &receiving);
    m_recvFlows.clear();
    for (int32_t h = receiving.next(0); h > 0; h = receiving.next(h))
        static_cast<RecvFlow*>(receiving.objectAt(h))->onSessionClosed();
}

}  // namespace net::p2p
