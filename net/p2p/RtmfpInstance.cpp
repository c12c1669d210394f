/*
 * Connects the host's event loop to the sessions, flows and timers of one peer. The host brings in
 * datagrams, write opportunities, timer runs and posted events, and each is routed to the object
 * concerned. An arriving packet finds its endpoint by session id and is decoded into one shared
 * buffer, while outgoing traffic waits in priority queues until an interface is writable. Handles
 * of the session and interface lists serve as ids. Closing refuses new sessions, closes the
 * present ones and tells the host once, after the last has gone and the startup endpoints are
 * idle.
 */
#include "net/p2p/RtmfpInstance.h"

#include <climits>
#include <cstring>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/Handshake.h"
#include "net/p2p/RtmfpFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/StartupEndpoint.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/SortedSet.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

// Gives bytes per second, blending the previous rate into the running window by the share of it
// that has passed. With a window of 1000 ms, a previous rate of 500 and 300 bytes after 250 ms,
// the result is 0.75 * 500 + 0.25 * 1200 = 675.
double RateMeter::rate(uint32_t now) const {
    uint32_t elapsed = now - m_start;
    if (!elapsed) elapsed = 1;
    double window = m_window;
    // The 64-bit product keeps twice a large window from wrapping.
    if (elapsed > 2 * uint64_t(m_window)) return 0;
    // With no newer count, the finished window's rate fades linearly to zero over one more window:
    // 2000 bytes in a 1000 ms window read as 1000 per second at 1500 ms.
    if (elapsed > m_window) return (2 * window - elapsed) / window * (double(m_bytes) / window * 1000);
    double fraction = elapsed / window;
    return (1 - fraction) * m_previousRate + fraction * (double(m_bytes) / elapsed * 1000);
}

void RateMeter::count(uint64_t bytes, uint32_t now) {
    uint32_t elapsed = now - m_start;
    if (elapsed <= m_window) {
        m_bytes += bytes;
        return;
    }
    bool adjacent = elapsed <= 2 * uint64_t(m_window);
    // Has to be taken before the start and the byte count change, because rate() reads both.
    m_previousRate = adjacent ? rate(now) : 0;
    // Stepping by exactly one window keeps the time already spent in the new one: at 1500 ms with
    // a 1000 ms window, the new window is 500 ms old. After a longer gap it starts afresh at now.
    m_start = adjacent ? m_start + m_window : now;
    m_bytes = bytes;
}

// Gives the timer list the instance's clock and passes a change of the earliest deadline back, so
// that a waiting host can be woken sooner.
class RtmfpInstance::Timers final : public TimerList {
public:
    explicit Timers(RtmfpInstance& owner) : m_owner(owner) {}
    uint64_t now() const override { return m_owner.now(); }
    void onEarliestChanged() override { m_owner.onEarliestTimerChanged(); }

private:
    RtmfpInstance& m_owner;
};

// One host interface: per priority, the senders in their turn and the set that keeps
// each sender queued once.
class RtmfpInstance::Interface final : public RefCounted {
public:
    explicit Interface(uint32_t number) : number(number) {
        for (uint32_t p = 0; p < kPriorities; ++p) {
            queues[p] = new HandleList(retainCounted, releaseCounted);
            queued[p] = new SortedSet(lessByAddress, equalByAddress);
        }
    }
    ~Interface() override {
        for (uint32_t p = 0; p < kPriorities; ++p) {
            release(queued[p]);
            release(queues[p]);
        }
    }
    bool hasSenders() const {
        for (uint32_t p = 0; p < kPriorities; ++p)
            if (queues[p]->count()) return true;
        return false;
    }

    // The host's own number for the interface, used in calls to the host. The interface id used
    // elsewhere is the handle in m_interfaces.
    uint32_t number;
    HandleList* queues[kPriorities];
    SortedSet* queued[kPriorities];
};

// Returns null without a host or a valid adapter, or when the random secret or tag can't be drawn.
// The startup endpoint ends up with two references, one from its creation and one from
// setStartupEndpoint(), and the destructor releases both.
RtmfpInstance* RtmfpInstance::create(RtmfpHost* host, CryptoAdapter* adapter, FlowSignatureCodec* codec) {
    if (!host || !adapter || !adapter->isValid()) return nullptr;
    RtmfpInstance* instance = new RtmfpInstance(host, adapter, codec);
    if (!adapter->randomBytes(instance->m_secret, kSecretLength) ||
        !adapter->randomBytes(instance->m_tag, kTagLength)) {
        release(instance);
        return nullptr;
    }
    instance->m_startupEndpoint = new StartupEndpoint(*instance);
    instance->setStartupEndpoint(instance->m_startupEndpoint);
    return instance;
}

RtmfpInstance::RtmfpInstance(RtmfpHost* host, CryptoAdapter* adapter, FlowSignatureCodec* codec)
    : m_host(host),
      m_adapter(retain(adapter)),
      m_signatureCodec(codec ? retain(codec) : new FlowSignatureCodec(true)),
      m_timers(new Timers(*this)),
      m_interfaces(retainCounted, releaseCounted),
      m_sessions(retainCounted, releaseCounted),
      m_pendingEvents(retainCounted, releaseCounted),
      m_waitingFlows(retainCounted, releaseCounted) {
    m_lastWrite = now() - 1;
    m_secondTimer = setTimer(1000, 1000, onSecond, this, false);
    m_idleProbeTimer = setTimer(kIdleProbeDelay, kIdleProbeRetry, onIdleProbe, this, false);
}

RtmfpInstance::~RtmfpInstance() {
    // The host lets go of the instance: nothing is posted that would come back to it.
    m_closedReported = true;
    close(2);
    if (m_groupRegistry) {
        // The listener may be the registry itself, so the pointer is cleared before the registry
        // is released.
        if (m_groupListener == m_groupRegistry) m_groupListener = nullptr;
        release(m_groupRegistry);
        m_groupRegistry = nullptr;
    }
    m_pendingEvents.clear();
    m_waitingFlows.clear();
    m_sessions.clear();
    release(m_startup);
    release(m_startupEndpoint);
    m_interfaces.clear();
    dropTimer(m_secondTimer);
    dropTimer(m_idleProbeTimer);
    release(m_timers);
    wipe(m_secret, sizeof m_secret);
    wipe(m_tag, sizeof m_tag);
    wipe(m_decoded, sizeof m_decoded);
    wipe(m_datagram, sizeof m_datagram);
    // Released after the sessions are dropped, because a receiving flow gives its signature back
    // to the codec when it goes.
    release(m_signatureCodec);
    release(m_adapter);
}

CallbackTimer* RtmfpInstance::setTimer(uint32_t firstDelay, uint32_t period, CallbackTimer::Callback callback,
                                       void* context, bool ownsContext) {
    // The period is handed to the timer list as a signed 32-bit number, so larger values are
    // refused. Callers get null here and when scheduling fails.
    if (!callback || period > uint32_t(INT32_MAX)) return nullptr;
    CallbackTimer* timer = new CallbackTimer(callback, context, ownsContext);
    if (!m_timers->schedule(timer, firstDelay, int32_t(period))) {
        release(timer);
        return nullptr;
    }
    return timer;
}

void RtmfpInstance::onSecond(CallbackTimer*, uint64_t, void* context) {
    ++static_cast<RtmfpInstance*>(context)->m_seconds;
}

void RtmfpInstance::onIdleProbe(CallbackTimer* timer, uint64_t now, void* context) {
    RtmfpInstance* instance = static_cast<RtmfpInstance*>(context);
    // Unsigned subtraction stays right when the 32-bit clock wraps: a last write at 4294967290 and
    // a time of 10 give 16 ms.
    uint32_t idle = uint32_t(now) - instance->m_lastWrite;
    // Not idle long enough yet: come back when it will be. Otherwise the timer repeats
    // every few seconds while the quiet lasts.
    if (idle < kIdleProbeDelay) timer->setDeadline(uint32_t(instance->m_lastWrite + kIdleProbeDelay));
}

// Tells the host only while it waits on a deadline from nextTimeout() and only if the new one is
// earlier. If it waits until 5000, a timer for 4200 is reported, and a later one for 4500 is not,
// since 4200 is by then the recorded deadline.
void RtmfpInstance::onEarliestTimerChanged() {
    uint64_t deadline = 0;
    if (!m_pollArmed || !m_timers->nextDeadline(deadline)) return;
    if (!serialBefore(deadline, m_pollDeadline)) return;
    m_pollDeadline = uint32_t(deadline);
    m_host->timerChanged(m_pollDeadline);
}

// With `arm` set, the deadline is remembered so that earlier timers get reported during the wait.
// Without any timer, the wait is taken to end after kMaxWait.
uint32_t RtmfpInstance::nextTimeout(bool arm) {
    m_pollArmed = arm;
    if (arm) {
        uint64_t deadline = 0;
        m_pollDeadline = m_timers->nextDeadline(deadline) ? uint32_t(deadline) : now() + kMaxWait;
    }
    return m_timers->timeUntilNext(kMaxWait);
}

void RtmfpInstance::runTimers() {
    // Disarmed first, so timers set by the callbacks don't notify the host; the next armed
    // nextTimeout() takes them into account.
    m_pollArmed = false;
    m_timers->fireDue();
}

int32_t RtmfpInstance::addInterface(uint32_t interfaceNumber) {
    Adopted<Interface> added(new Interface(interfaceNumber));
    return m_interfaces.append(added.get());
}

RtmfpInstance::Interface* RtmfpInstance::interfaceAt(int32_t interfaceId) const {
    return static_cast<Interface*>(m_interfaces.objectAt(interfaceId));
}

// A sender is queued at most once per priority, but may wait in several priorities at the same
// time. The host is asked for writability even if the sender was already queued.
bool RtmfpInstance::requestSendOpportunity(int32_t interfaceId, RtmfpSender* sender, uint32_t priority) {
    Interface* face = interfaceAt(interfaceId);
    if (!face || !sender || priority >= kPriorities) return false;
    if (!face->queued[priority]->contains(sender)) {
        if (face->queues[priority]->append(sender) < 0) return false;
        face->queued[priority]->insert(sender);
    }
    m_host->wantWritable(face->number);
    return true;
}

// Serves the highest priority number first and stops after one sender has sent. If A has nothing
// to send, it leaves the queue and B gets the turn; if B answers kSentMore, it moves to the back
// and the call returns true, since senders are still waiting.
bool RtmfpInstance::onWritable(int32_t interfaceId) {
    Interface* face = interfaceAt(interfaceId);
    if (!face) return false;
    Adopted<Interface> keep(retain(face));
    bool sent = false;
    for (int32_t priority = kPriorities - 1; priority >= 0 && !sent; --priority) {
        HandleList& queue = *face->queues[priority];
        while (!sent && queue.count()) {
            int32_t handle = queue.next(0);
            // Held across the turn, because taking the sender out of the queue below drops the
            // queue's reference.
            Adopted<RtmfpSender> sender(retain(static_cast<RtmfpSender*>(queue.objectAt(handle))));
            // The sender is still marked as queued during this call, so a request it makes here
            // for the same priority adds nothing. To get another turn it must return kSentMore.
            RtmfpSender::SendResult result = sender->sendOn(interfaceId, uint32_t(priority));
            if (result == RtmfpSender::kSentMore) {
                queue.moveToBack(handle);
            } else {
                // The set and the queue must change together: a sender left only in the set would
                // never be queued again at this priority.
                face->queued[priority]->remove(sender.get());
                queue.remove(handle);
            }
            sent = result != RtmfpSender::kNothingToSend;
        }
    }
    if (sent) m_lastWrite = now();
    return face->hasSenders();
}

void RtmfpInstance::sendDatagram(int32_t interfaceId, const uint8_t* bytes, uint32_t length,
                                 const PeerAddress& to) {
    Interface* face = interfaceAt(interfaceId);
    sockaddr_storage address;
    socklen_t addressLength = sizeof address;
    if (!face || !bytes || !length ||
        !to.getSocketAddress(reinterpret_cast<sockaddr*>(&address), addressLength))
        return;
    m_host->sendDatagram(bytes, length, reinterpret_cast<sockaddr*>(&address), addressLength, face->number);
    m_lastWrite = now();
}

void RtmfpInstance::receivePacket(const uint8_t* bytes, uint32_t length, const sockaddr* source,
                                  socklen_t sourceLength, int32_t interfaceId) {
    // The decode buffer holds the largest body a datagram may carry.
    if (!bytes || length < 4 || length - 4 > kDecodeCapacity || !source) return;
    if (sourceLength < socklen_t(source->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in)))
        return;
    Adopted<PeerAddress> from(new PeerAddress);
    if (!from->setFromSocketAddress(source)) return;
    uint32_t sessionId = sessionIdOf(bytes, length);
    // Id 0 belongs to the startup endpoint. Handles are signed, so ids above INT32_MAX are looked
    // up as -1, the value addSession() returns for a refusal.
    PacketEndpoint* target =
        sessionId ? session(sessionId > uint32_t(INT32_MAX) ? -1 : int32_t(sessionId)) : m_startup;
    if (!target) return;
    // Handling the packet may remove the session from the list, so a reference is held until the
    // call is over.
    Adopted<PacketEndpoint> keep(retain(target));
    uint32_t decoded = m_adapter->decodePacket(target->decodingContext(), bytes + 4, length - 4, m_decoded);
    if (!decoded) {
        // The endpoint gets the datagram as it arrived, including the 4 bytes before the encoded
        // body.
        target->onUndecodablePacket(bytes, length, *from.get(), interfaceId);
        return;
    }
    PacketHeader header;
    if (!readPacketHeader(m_decoded, decoded, header)) return;
    ReceivedPacket packet;
    packet.sessionId = sessionId;
    packet.flags = header.flags;
    packet.timestamp = header.timestamp;
    packet.timestampEcho = header.timestampEcho;
    // Points into the shared decode buffer, which the next packet overwrites, so an endpoint must
    // copy whatever it wants to keep after onPacket().
    packet.chunks = m_decoded + header.chunksOffset;
    packet.chunksLength = decoded - header.chunksOffset;
    packet.source = from.get();
    packet.interfaceId = interfaceId;
    target->onPacket(packet);
}

void RtmfpInstance::addWaitingFlow(SendFlow* flow) {
    if (m_waitingFlows.find(flow) <= 0) m_waitingFlows.append(flow);
}

void RtmfpInstance::removeWaitingFlow(SendFlow* flow) {
    m_waitingFlows.remove(m_waitingFlows.find(flow));
}

// Walks a copy, because a flow may leave the waiting list while it handles the offer. The copy
// also keeps the flows alive, and one that leaves during the walk is still offered the session.
void RtmfpInstance::offerSession(RtmfpSession* session, RtmfpSession* alternative,
                                 const PeerAddress* address) {
    HandleList waiting(retainCounted, releaseCounted);
    waiting.appendAll(m_waitingFlows);
    for (int32_t h = waiting.next(0); h > 0; h = waiting.next(h))
        static_cast<SendFlow*>(waiting.objectAt(h))->offerSession(session, alternative, address);
}

void RtmfpInstance::sessionEnded(RtmfpSession* session) {
    HandleList waiting(retainCounted, releaseCounted);
    waiting.appendAll(m_waitingFlows);
    for (int32_t h = waiting.next(0); h > 0; h = waiting.next(h))
        static_cast<SendFlow*>(waiting.objectAt(h))->onCandidateEnded(session);
}

void RtmfpInstance::setStartupEndpoint(PacketEndpoint* endpoint) {
    // Retaining before releasing keeps the endpoint alive when the same one is set again.
    retain(endpoint);
    release(m_startup);
    m_startup = endpoint;
}

// The returned handle is the session id by which receivePacket() finds the endpoint. Once closing
// has begun, the result is -1.
int32_t RtmfpInstance::addSession(PacketEndpoint* session) {
    if (m_closing || !session) return -1;
    return m_sessions.append(session);
}

void RtmfpInstance::removeSession(int32_t sessionId) {
    if (!m_sessions.remove(sessionId)) return;
    reportClosedWhenDone();
}

PacketEndpoint* RtmfpInstance::session(int32_t sessionId) const {
    return static_cast<PacketEndpoint*>(m_sessions.objectAt(sessionId));
}

// The first join creates the registry, which also becomes the group listener if none is set. A
// null key is passed on with length 0.
PeerGroup* RtmfpInstance::joinGroup(const char* groupIdText, const char* keyText,
                                    PeerGroupCallbacks* callbacks, void* context) {
    if (m_closing || !groupIdText || !callbacks) return nullptr;
    if (!m_groupRegistry) {
        m_groupRegistry = new PeerGroupRegistry(*this);
        if (!m_groupListener) m_groupListener = m_groupRegistry;
    }
    const auto* key = reinterpret_cast<const uint8_t*>(keyText);
    return m_groupRegistry->join(reinterpret_cast<const uint8_t*>(groupIdText),
                                 uint32_t(std::strlen(groupIdText)), key,
                                 key ? uint32_t(std::strlen(keyText)) : 0, callbacks, context);
}

void RtmfpInstance::close(uint32_t reason) {
    // Set before anything is closed, so that no session or group can be added by what the closing
    // sets off.
    m_closing = true;
    if (m_groupRegistry) m_groupRegistry->closeAll();
    // A session that closes at once takes itself out of the list while we walk it.
    HandleList sessions(retainCounted, releaseCounted);
    sessions.appendAll(m_sessions);
    for (int32_t handle = sessions.next(0); handle > 0; handle = sessions.next(handle))
        static_cast<PacketEndpoint*>(sessions.objectAt(handle))->close(reason);
    reportClosedWhenDone();
}

// Nothing here waits for the conditions, so whatever may be the last to finish has to lead to
// another call. The flag is set before posting, which limits the report to one.
void RtmfpInstance::reportClosedWhenDone() {
    if (!m_closing || m_closedReported || m_sessions.count() || (m_startup && !m_startup->isIdle()) ||
        (m_startupEndpoint && !m_startupEndpoint->isIdle()))
        return;
    m_closedReported = true;
    postEvent(kEventReportClosed, nullptr, false);
}

uint32_t RtmfpInstance::probeOpenSessions() {
    uint32_t probed = 0;
    for (int32_t h = m_sessions.next(0); h > 0; h = m_sessions.next(h))
        if (auto* session = dynamic_cast<RtmfpSession*>(static_cast<PacketEndpoint*>(m_sessions.objectAt(h))))
            probed += session->probe();
    return probed;
}

// A retained object gets its own entry for each post, made before the host sees the event. The
// release and session-moved cases of dispatchEvent() take one entry out; for flow events the
// object has to be kept alive by other means.
void RtmfpInstance::postEvent(uint32_t event, RefCounted* object, bool retainObject, uintptr_t argument) {
    if (retainObject && object) m_pendingEvents.append(object);
    m_host->post(event, object, argument);
}

void RtmfpInstance::dispatchEvent(uint32_t event, RefCounted* object) {
    switch (event) {
        case kEventRelease:
            // This may drop the last reference, so the object must not be touched afterwards.
            m_pendingEvents.remove(m_pendingEvents.find(object));
            break;
        case kEventReportClosed:
            m_host->onClosed();
            break;
        case kEventSessionMoved:
            // The session is notified before its pending entry goes, as that entry may be all that
            // keeps it alive.
            if (RtmfpSession* session = dynamic_cast<RtmfpSession*>(object)) session->notifyAddressChanged();
            m_pendingEvents.remove(m_pendingEvents.find(object));
            break;
        case kEventFlowWritable:
        case kEventFlowFlush:
            if (RtmfpFlow* flow = dynamic_cast<RtmfpFlow*>(object)) flow->onEvent(event);
            break;
        default:
            // A step runs only for a context of a handshake; anything else goes.
            if (event >= kEventFirstHandshakeStep && event <= kEventLastHandshakeStep)
                if (HandshakeContext* context = dynamic_cast<HandshakeContext*>(object))
                    Handshake::runStep(*this, event, context);
            break;
    }
}

}  // namespace net::p2p
