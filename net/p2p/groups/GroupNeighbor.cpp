/*
 * Runs one neighbour's membership in a peer group: it joins over a control flow, then exchanges
 * addresses, routed messages, replicated objects and posts over flows opened when first needed.
 * Received bytes enter at onMessage, which picks a handler by the flow they came on; the handlers
 * update this neighbour's state and call into the PeerGroup. Membership needs our join sent and a
 * control flow in both directions, and sends made for members are refused before that. Closing
 * detaches the flows and tells the group, though replication may linger for objects already
 * requested. Messages start with a type byte, and most numbers in them are variable-length
 * integers.
 */
#include "net/p2p/groups/GroupNeighbor.h"

#include <cstring>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

constexpr uint64_t kNbOptionGroupId = 0;
constexpr uint64_t kNbOptionProof = 1;
constexpr uint64_t kNbOptionTarget = 3;
// Shares the value 0 with the group id because option types are read per message kind: that one
// belongs to the join, this one to the address message.
constexpr uint64_t kNbOptionReplyWanted = 0;
constexpr uint64_t kNbOptionAddresses = 10;
constexpr uint64_t kNbOptionObserved = 13;
constexpr uint64_t kNbOptionOverloaded = 15;
constexpr uint32_t kNbControlPriority = 3;
constexpr uint32_t kNbRoutingPriority = 2;
constexpr uint32_t kNbReplicationPriority = 0;
constexpr uint32_t kNbPostingPriority = 1;
constexpr uint32_t kNbPostRequestStart = 5000;
constexpr uint32_t kNbPostRequestSlack = 10000;
constexpr uint32_t kNbServerHelloDelay = 5000;
// Compared after the counter is raised, so the third denial since startAccepting is the one that
// stops acceptance.
constexpr uint32_t kNbDenialsThatStop = 3;
constexpr uint32_t kNbMaxPostIdsPerMessage = 128;

// Returns a growable buffer holding just the type byte, with one reference that callers hand to
// Adopted. Receivers switch on that byte and parse the rest as the body.
DataBuffer* neighbourNewMessage(uint8_t type) {
    auto* message = new DataBuffer;
    message->init(nullptr, 0, DataBuffer::kGrowable);
    message->append(&type, 1);
    return message;
}

bool neighbourIsLinkLocal6(const PeerAddress& address) {
    if (address.family() != AF_INET6) return false;
    uint8_t wire[PeerAddress::kWireLength6];
    if (address.writeWire(wire) != PeerAddress::kWireLength6) return false;
    // Matches fe80::/10. The address starts at wire[1], after a leading byte, and only the top two
    // bits of its second byte count: 0x80 to 0xbf pass, while 0xc0 fails.
    return wire[1] == 0xfe && (wire[2] & 0xc0) == 0x80;
}

void neighbourAppendWire(const PeerAddress& address, DataBuffer& out) {
    uint8_t wire[PeerAddress::kWireLength6];
    // A zero length means the address has no wire form, and nothing is appended, so the list stays
    // parseable.
    const uint32_t length = address.writeWire(wire);
    if (length) out.append(wire, length);
}

}  // namespace

// Writes the ranges as deltas that readIndexes undoes: the first low as it is, later lows as the
// gap from the previous high, and after each low the span. For 3-5 and 9-9 this gives 3, 2, 2, 0.
// An empty set writes nothing.
void GroupNeighbor::writeRangeList(const RangeSet& set, DataBuffer& out) {
    struct Writer {
        DataBuffer* out;
        bool first = true;
        uint64_t previousHigh = 0;
    } writer{&out};
    set.forEachRange(
        [](uint64_t low, uint64_t high, void* context) {
            auto* w = static_cast<Writer*>(context);
            // The gap is stored minus 2, which relies on the set keeping its ranges sorted and
            // merged: the next low is then at least previousHigh + 2, and the subtraction cannot
            // go below zero.
            appendVLU(w->first ? low : low - w->previousHigh - 2, w->out);
            appendVLU(high - low, w->out);
            w->first = false;
            w->previousHigh = high;
            return true;
        },
        &writer);
}

// Accepts two forms: a lone number that fills the whole input is one index, anything longer is the
// delta list from writeRangeList. On false, out may already hold the ranges read so far, so
// callers must discard it.
bool GroupNeighbor::readIndexes(const uint8_t* bytes, uint32_t length, RangeSet& out, uint32_t maxRanges) {
    const uint8_t* end = bytes + length;
    uint64_t value = 0;
    uint32_t used = readVLU(bytes, value, end);
    if (!used) return false;
    if (used == length) {
        out.add(value);
        return true;
    }
    uint64_t low = value, previousHigh = 0;
    const uint8_t* cursor = bytes + used;
    bool first = true;
    while (true) {
        if (!first) {
            uint64_t gap = 0;
            // Input may end only here, between ranges. Running out after a low but before its span
            // fails the read instead.
            if (cursor == end) return true;
            used = readVLU(cursor, gap, end);
            if (!used) return false;
            cursor += used;
            // Undoes the writer's delta: after 3-5, a gap of 2 gives 5 + 2 + 2 = 9.
            low = previousHigh + 2 + gap;
            if (low < previousHigh) return false;
        }
        uint64_t span = 0;
        used = readVLU(cursor, span, end);
        // The second test catches a span that wraps past 64 bits, which would otherwise give a
        // range whose end lies below its start.
        if (!used || low + span < low) return false;
        cursor += used;
        // Checked before adding, so a long list from the neighbour cannot grow the set beyond
        // maxRanges.
        if (out.rangeCount() >= maxRanges) return false;
        out.addRange(low, low + span);
        previousHigh = low + span;
        first = false;
    }
}

ObjectRequest::ObjectRequest(GroupNeighbor* neighbour, uint64_t index) : neighbour(neighbour), index(index) {}
ObjectRequest::~ObjectRequest() = default;

// The lists take retainCounted and releaseCounted, so an entry holds a reference while it is
// listed. The ring address is derived from the discriminator bytes, and the peer id text is filled
// in only when the discriminator parses and carries a peer id.
GroupNeighbor::GroupNeighbor(PeerGroup& group, const uint8_t* discriminator, uint32_t length)
    : m_group(group),
      m_routingRecv(retainCounted, releaseCounted),
      m_observed(retainCounted, releaseCounted),
      m_queuedRequests(retainCounted, releaseCounted),
      m_postQueue(retainCounted, releaseCounted),
      m_streamRequests(retainCounted, releaseCounted) {
    m_discriminator.init(discriminator, length, DataBuffer::kGrowable);
    CryptoAdapter::ringAddress(discriminator, length, m_ringAddress);
    Adopted<EndpointDiscriminator> parsed(EndpointDiscriminator::parse(discriminator, length));
    if (parsed.get() && parsed->hasPeerId()) std::memcpy(m_peerIdText, parsed->peerIdText(), 64);
    m_random = uint32_t(group.registry().nextRandom());
}

// Drops the timers, which have this object as their context, and releases the flows still held.
// Detaching listeners and closing flows is the work of close(), not of the destructor.
GroupNeighbor::~GroupNeighbor() {
    dropTimer(m_membershipTimer);
    dropTimer(m_lingerTimer);
    release(m_controlSend);
    release(m_controlRecv);
    release(m_routingSend);
    release(m_replicationSend);
    release(m_replicationRecv);
    release(m_announceSend);
    release(m_announceRecv);
    release(m_postDataSend);
    release(m_postDataRecv);
}

double GroupNeighbor::replicationReceiveRate() const {
    return m_replicationRecv ? m_replicationRecv->rate() : 0;
}
double GroupNeighbor::replicationSendRate() const {
    return m_replicationSend ? m_replicationSend->rate() : 0;
}

// Adds to the eight slots instead of overwriting them, so one array can total many neighbours if
// the caller clears it first. A flow that is not open counts as 0.
void GroupNeighbor::addRates(double rates[8]) const {
    auto rateOf = [](const RtmfpFlow* flow) { return flow ? flow->rate() : 0.0; };
    rates[0] += rateOf(m_postDataSend);
    rates[1] += rateOf(m_announceSend);
    rates[2] += rateOf(m_postDataRecv);
    rates[3] += rateOf(m_announceRecv);
    rates[4] += rateOf(m_routingSend);
    // Handle lists are walked this way throughout: next(0) gives the first handle, and a result
    // that is not positive ends the walk. Several incoming routing flows may exist, so their rates
    // are summed in one slot.
    for (int32_t h = m_routingRecv.next(0); h > 0; h = m_routingRecv.next(h))
        rates[5] += rateOf(static_cast<const RecvFlow*>(m_routingRecv.objectAt(h)));
    rates[6] += rateOf(m_replicationSend);
    rates[7] += rateOf(m_replicationRecv);
}

// UINT32_MAX stands for "not known", when there is no control flow or it has no session yet.
// Callers must test for it before doing arithmetic.
uint32_t GroupNeighbor::smoothedRoundTrip() const {
    return m_controlSend && m_controlSend->session() ? m_controlSend->session()->smoothedRoundTrip()
                                                     : UINT32_MAX;
}

// Builds a flow marked with the group signature for the given kind and returns it with a reference
// owned by the caller, or null after releasing it on failure. With an open session it attaches
// there; otherwise it is aimed at the neighbour's discriminator and has to find a session later.
SendFlow* GroupNeighbor::openFlow(uint64_t kind, uint32_t priority) {
    RtmfpInstance& instance = m_group.instance();
    // The registry listens and this neighbour is the owner passed along. Giving up a flow
    // therefore means swapping both for the orphanage and null, so that later events do not reach
    // this object.
    auto* flow = new SendFlow(instance, &m_group.registry(), this, kSendCapacity, priority);
    FlowSignatureCodec& codec = instance.signatureCodec();
    RefCounted* signature = codec.makeGroupSignature(kind);
    DataBuffer metadata;
    const bool encoded = signature && codec.encodeSignature(signature, metadata);
    codec.releaseSignature(signature);
    if (!encoded || !flow->addOption(RecvFlow::kOptionMetadata, metadata.bytes(), metadata.length())) {
        release(flow);
        return nullptr;
    }
    // The session that brought the neighbour's control flow is preferred, since the return
    // association set below refers to that flow. Our own control flow's session is the fallback.
    RtmfpSession* session = m_controlRecv ? m_controlRecv->session() : nullptr;
    if (!session && m_controlSend) session = m_controlSend->session();
    if (session && session->state() == RtmfpSession::kOpen) {
        if (!flow->attach(*session) || (m_controlRecv && !flow->setReturnAssociation(*m_controlRecv))) {
            release(flow);
            return nullptr;
        }
        return flow;
    }
    if (!flow->setTarget(m_discriminator.bytes(), m_discriminator.length())) {
        release(flow);
        return nullptr;
    }
    return flow;
}

// Differs from openFlow in that the caller supplies listener and owner, and that an open session
// is required: there is no search by discriminator. It returns null on failure, otherwise a flow
// whose reference the caller owns.
SendFlow* GroupNeighbor::openStreamFlow(uint64_t signature, uint32_t capacity, uint32_t priority,
                                        SessionListener* listener, void* owner,
                                        const RecvFlow* returnAssociation) {
    if (isClosed()) return nullptr;
    RtmfpSession* session = returnAssociation ? returnAssociation->session() : nullptr;
    if (!session && m_controlSend) session = m_controlSend->session();
    if (!session || session->state() != RtmfpSession::kOpen) return nullptr;
    RtmfpInstance& instance = m_group.instance();
    auto* flow = new SendFlow(instance, listener, owner, capacity, priority);
    FlowSignatureCodec& codec = instance.signatureCodec();
    RefCounted* made = codec.makeGroupSignature(signature);
    DataBuffer metadata;
    const bool encoded = made && codec.encodeSignature(made, metadata);
    codec.releaseSignature(made);
    if (!encoded || !flow->addOption(RecvFlow::kOptionMetadata, metadata.bytes(), metadata.length()) ||
        !flow->attach(*session) ||
        (returnAssociation && returnAssociation->session() == session &&
         !flow->setReturnAssociation(*returnAssociation))) {
        release(flow);
        return nullptr;
    }
    return flow;
}

// Takes the member pointer by reference and opens the flow on the first message, storing it for
// later ones. Kind and priority matter only on that first call.
bool GroupNeighbor::write(SendFlow*& flow, uint64_t kind, uint32_t priority, const DataBuffer& message) {
    if (isClosed()) return false;
    if (!flow && !(flow = openFlow(kind, priority))) return false;
    return flow->writeMessage(message.bytes(), message.length());
}

// Starts the handshake from either side. With controlReceive the neighbour has already reached us
// and its session can be used; with null the flow must first find the peer through the addresses
// in its record. False means the neighbour is closed.
bool GroupNeighbor::openControl(RecvFlow* controlReceive) {
    // Calls below can end in close(), which lets the group drop this neighbour, so a reference is
    // held until the return.
    Adopted<GroupNeighbor> keep(retain(this));
    if (controlReceive) {
        m_controlRecv = retain(controlReceive);
        controlReceive->setListener(&m_group.registry(), this);
    }
    m_controlSend = openFlow(kControlKind, kNbControlPriority);
    if (!m_controlSend) {
        close();
        return false;
    }
    if (!m_controlSend->session()) {
        PeerRecord* known = m_group.record(m_discriminator);
        // Copying into a counted list keeps the addresses alive while the plain pointer arrays
        // below refer to them, even if the record changes in the meantime.
        HandleList addresses(retainCounted, releaseCounted);
        if (known) addresses.appendAll(known->addresses);
        const PeerAddress* list[PeerRecord::kMaxAddresses];
        const PeerAddress* servers[PeerRecord::kMaxAddresses];
        uint32_t count = 0, serverCount = 0;
        for (int32_t h = addresses.next(0); h > 0; h = addresses.next(h)) {
            auto* address = static_cast<PeerAddress*>(addresses.objectAt(h));
            if (address->origin() == 3 && serverCount < PeerRecord::kMaxAddresses)
                servers[serverCount++] = address;
            else if (count < PeerRecord::kMaxAddresses)
                list[count++] = address;
        }
        // An open session to the peer takes the flow at once; a server's address is tried
        // after the others have had their head start.
        if (!m_controlSend->addAddresses(list, count, 0, 0) ||
            (serverCount && !m_controlSend->session() &&
             !m_controlSend->addAddresses(servers, serverCount, kNbServerHelloDelay, 0))) {
            close();
            return false;
        }
    }
    // Bounds the handshake. becomeMember drops this timer; if it fires before membership is
    // reached, the neighbour closes.
    m_membershipTimer = m_group.instance().setTimer(kMembershipTimeout, 0, onMembershipTimeout, this, false);
    return !isClosed();
}

void GroupNeighbor::onMembershipTimeout(CallbackTimer*, uint64_t, void* context) {
    auto* neighbour = static_cast<GroupNeighbor*>(context);
    if (!neighbour->isMember()) neighbour->close();
}

// Sent from onWritable, once per neighbour: kJoinSent makes later calls return true without
// writing. A join that cannot be built or written closes the neighbour.
bool GroupNeighbor::sendJoin() {
    if (m_flags & kJoinSent) return true;
    Adopted<DataBuffer> message(neighbourNewMessage(kJoin));
    bool built =
        appendOption(kNbOptionGroupId, m_group.groupId().bytes(), m_group.groupId().length(), message.get());
    if (built && m_group.hasKey()) {
        // A keyed group adds an HMAC-SHA-256 over the session's far nonce, made with the group
        // key. This ties the proof to the session, so the join cannot be built before a session
        // exists.
        RtmfpSession* session = m_controlSend->session();
        uint8_t nonce[kSha256DigestLength];
        uint8_t proof[kSha256DigestLength];
        const uint32_t nonceLength =
            session ? m_group.instance().adapter().farNonce(session->crypto(), nonce) : 0;
        built = session &&
                hmacSha256(m_group.key().bytes(), m_group.key().length(), nonce, nonceLength, proof) &&
                appendOption(kNbOptionProof, proof, sizeof proof, message.get());
    }
    built = built &&
            appendOption(kNbOptionTarget, m_discriminator.bytes(), m_discriminator.length(), message.get());
    if (!built || !m_controlSend->writeMessage(message->bytes(), message->length())) {
        close();
        return false;
    }
    // Set before the steps below because sendReceiveMode and becomeMember both refuse to act
    // without it.
    m_flags |= kJoinSent;
    // If the neighbour's control flow is already here, the handshake finishes now. Otherwise
    // takeControlReceive sends the greeting and completes it when that flow arrives.
    if (m_controlRecv) {
        Adopted<DataBuffer> greeting(neighbourNewMessage(kGreeting));
        m_controlSend->writeMessage(greeting->bytes(), greeting->length());
        m_flags |= kGreetingSent;
        sendReceiveMode();
        becomeMember();
    }
    return true;
}

// Second half of the handshake when we spoke first. A second control flow is ignored. If our join
// has not gone out yet, the flow is only stored, and sendJoin does the rest.
void GroupNeighbor::takeControlReceive(RecvFlow* flow) {
    if (m_controlRecv || isClosed()) return;
    m_controlRecv = retain(flow);
    flow->setListener(&m_group.registry(), this);
    if (!(m_flags & kJoinSent)) return;
    if (!(m_flags & kGreetingSent)) {
        Adopted<DataBuffer> greeting(neighbourNewMessage(kGreeting));
        m_controlSend->writeMessage(greeting->bytes(), greeting->length());
        m_flags |= kGreetingSent;
        sendReceiveMode();
    }
    becomeMember();
}

bool GroupNeighbor::sendReceiveMode() {
    if (!m_controlSend || !(m_flags & kJoinSent)) return false;
    Adopted<DataBuffer> message(
        neighbourNewMessage(m_group.receiveMode() == PeerGroup::kNearestMode ? kNearestMode : kExactMode));
    return m_controlSend->writeMessage(message->bytes(), message->length());
}

// Can be called from several places, since it does nothing until the join is sent and both control
// flows exist, and nothing again once membership or closing is reached.
void GroupNeighbor::becomeMember() {
    if (isMember() || isClosed() || !m_controlSend || !m_controlRecv || !(m_flags & kJoinSent)) return;
    Adopted<GroupNeighbor> keep(retain(this));
    // The flag goes up before the group is told, so that code reached from onNeighbourJoined
    // already sees a member.
    m_flags |= kMember;
    m_memberSince = m_group.seconds();
    // Counting from the join makes the first keepalive wait a full interval.
    m_lastKeepalive = m_memberSince;
    dropTimer(m_membershipTimer);
    m_group.onNeighbourJoined(this);
    // The group may have closed this neighbour while handling the join, in which case there is
    // nobody left to write to.
    if (isClosed()) return;
    sendAddresses(false);
    if (!m_group.haveSet().isEmpty() || !m_group.wantSet().isEmpty()) openReplication();
}

// Marks the record as heard first-hand. onAddresses uses this flag to keep relayed news from
// overriding a contact that is at least as recent.
void GroupNeighbor::refreshRecord() {
    if (PeerRecord* known = m_group.record(m_discriminator)) {
        known->lastHeard = m_group.seconds();
        known->flags |= PeerRecord::kHeardDirectly;
    }
}

// Writes an option block about ourselves ended by a zero length, then a run of peer records: id
// length, id, age, and an option block of its own. onAddresses reads the same layout.
bool GroupNeighbor::sendAddresses(bool replyWanted) {
    if (!isMember() || !m_controlSend) return false;
    Adopted<DataBuffer> message(neighbourNewMessage(kAddresses));
    if (replyWanted) appendOption(kNbOptionReplyWanted, nullptr, 0, message.get());
    if (m_group.isOverloaded()) appendOption(kNbOptionOverloaded, nullptr, 0, message.get());
    if (RtmfpSession* session = m_controlSend->session()) {
        // Tells the neighbour the address it appears under from here. It keeps this in m_observed
        // and includes it among its own addresses when it writes to others.
        DataBuffer observed;
        neighbourAppendWire(session->peerAddress(), observed);
        appendOption(kNbOptionObserved, observed.bytes(), observed.length(), message.get());
    }
    DataBuffer own;
    // Our own addresses are those the ring neighbours reported seeing us at, followed by the
    // advertised ones.
    for (int32_t h = m_group.ring().next(0); h > 0; h = m_group.ring().next(h)) {
        auto* n = static_cast<GroupNeighbor*>(m_group.ring().objectAt(h));
        for (int32_t a = n->m_observed.next(0); a > 0; a = n->m_observed.next(a))
            neighbourAppendWire(*static_cast<PeerAddress*>(n->m_observed.objectAt(a)), own);
    }
    for (int32_t h = m_group.advertisedAddresses().next(0); h > 0; h = m_group.advertisedAddresses().next(h))
        neighbourAppendWire(*static_cast<PeerAddress*>(m_group.advertisedAddresses().objectAt(h)), own);
    appendOption(kNbOptionAddresses, own.bytes(), own.length(), message.get());
    appendVLU(0, message.get());
    HandleList chosen(retainCounted, releaseCounted);
    // The choice is made for the neighbour's ring address, not ours, and a record of the neighbour
    // itself is skipped below.
    m_group.selectNeighbors(m_ringAddress, false, chosen);
    const int64_t now = m_group.seconds();
    for (int32_t h = chosen.next(0); h > 0; h = chosen.next(h)) {
        auto* r = static_cast<PeerRecord*>(chosen.objectAt(h));
        if (r->peerId.equals(&m_discriminator)) continue;
        appendVLU(r->peerId.length(), message.get());
        message->appendBuffer(&r->peerId);
        // An age is sent instead of a time, so the two clocks need not agree. Last heard at 100
        // and now 130 gives 30; a time ahead of now gives 0.
        appendVLU(uint64_t(now > r->lastHeard ? now - r->lastHeard : 0), message.get());
        DataBuffer known;
        for (int32_t a = r->addresses.next(0); a > 0; a = r->addresses.next(a)) {
            auto* address = static_cast<PeerAddress*>(r->addresses.objectAt(a));
            // An IPv6 link-local address works only on its own link, so another peer's is not
            // passed on.
            if (!neighbourIsLinkLocal6(*address)) neighbourAppendWire(*address, known);
        }
        appendOption(kNbOptionAddresses, known.bytes(), known.length(), message.get());
        appendVLU(0, message.get());
    }
    return m_controlSend->writeMessage(message->bytes(), message->length());
}

bool GroupNeighbor::sendKeepalive() {
    const int64_t now = m_group.seconds();
    // Returns false when the interval has not passed, so it can be called more often than
    // keepalives are due.
    if (!isMember() || !m_controlSend || now - m_lastKeepalive < PeerGroup::kKeepaliveInterval) return false;
    m_lastKeepalive = now;
    Adopted<DataBuffer> message(neighbourNewMessage(kKeepalive));
    return m_controlSend->writeMessage(message->bytes(), message->length());
}

// Nothing is handled before our join is out. After that, a control message can itself complete the
// membership, and whatever its type it refreshes the neighbour's record.
void GroupNeighbor::onControlMessage(const uint8_t* bytes, uint32_t length) {
    if (!(m_flags & kJoinSent)) return;
    becomeMember();
    refreshRecord();
    // becomeMember calls into the group, which may close this neighbour, so membership is tested
    // again before dispatch.
    if (!isMember() || !length) return;
    switch (bytes[0]) {
        case kAddresses:
            onAddresses(bytes + 1, length - 1);
            break;
        case kKeepalive:
            // A neighbour's keepalive is the occasion to ask whether we would still choose it.
            // After the minimum membership, one with no record or absent from the current
            // selection is closed.
            if (m_group.seconds() - m_memberSince >= PeerGroup::kMinimumMembership) {
                HandleList chosen(retainCounted, releaseCounted);
                m_group.selectNeighbors(m_group.ownAddress(), true, chosen);
                PeerRecord* known = m_group.record(m_discriminator);
                if (!known || chosen.find(known) <= 0) close();
            }
            break;
        case kExactMode:
        case kNearestMode:
            if (bytes[0] == kNearestMode)
                m_flags |= kRingNeighbour;
            else
                m_flags &= ~kRingNeighbour;
            // The receive mode feeds into which neighbours cover which part of the ring, so the
            // coverage is computed again after the flag changes.
            m_group.computeCoverage();
            break;
        default:
            break;
    }
}

void GroupNeighbor::onAddresses(const uint8_t* bytes, uint32_t length) {
    // Overload is stated afresh in each address message: leaving the option out withdraws it.
    m_flags &= ~kOverloaded;
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    HandleList set(retainCounted, releaseCounted);
    // The address the session really uses goes in first, so the limit on the number of addresses
    // cannot squeeze it out.
    if (RtmfpSession* session = m_controlSend ? m_controlSend->session() : nullptr) {
        Adopted<PeerAddress> seen(new PeerAddress);
        if (seen->copyFrom(&session->peerAddress())) {
            seen->setOrigin(2);
            set.append(seen.get());
        }
    }
    bool replyWanted = false, listed = false;
    // The option block, up to its zero length.
    auto readBlock = [&](auto&& onOption) {
        // Returns true only on reaching the zero length and leaves cursor just past it, where the
        // next part begins. A block that runs out of bytes or has an unreadable option returns
        // false.
        while (cursor < end) {
            uint64_t optionLength = 0;
            const uint32_t used = readOptionLength(cursor, optionLength, end);
            if (!used) return false;
            cursor += used;
            if (!optionLength) return true;
            const uint8_t* optionEnd = cursor + optionLength;
            uint64_t type = 0;
            const uint32_t typeLength = readVLU(cursor, type, optionEnd);
            if (!typeLength) return false;
            onOption(type, cursor + typeLength, optionEnd);
            // Jumping to the option's end skips unknown types and unread values, which lets a
            // message carry options this code does not handle.
            cursor = optionEnd;
        }
        return false;
    };
    auto readAddresses = [](const uint8_t* at, const uint8_t* limit, HandleList& into, bool skipLinkLocal) {
        while (at < limit) {
            Adopted<PeerAddress> address(new PeerAddress);
            const uint32_t used = address->readWire(at, limit);
            if (!used) return;
            at += used;
            // The address is consumed before it is judged, so extra or link-local ones are passed
            // over while those after them still parse.
            if (into.count() >= PeerRecord::kMaxAddresses ||
                (skipLinkLocal && neighbourIsLinkLocal6(*address.get())))
                continue;
            into.append(address.get());
        }
    };
    const bool blockRead = readBlock([&](uint64_t type, const uint8_t* value, const uint8_t* valueEnd) {
        if (type == kNbOptionReplyWanted) {
            replyWanted = true;
        } else if (type == kNbOptionAddresses) {
            listed = true;
            readAddresses(value, valueEnd, set, false);
        } else if (type == kNbOptionObserved) {
            Adopted<PeerAddress> observed(new PeerAddress);
            if (observed->readWire(value, valueEnd)) {
                observed->setOrigin(2);
                // Only the latest report from this neighbour is kept.
                m_observed.clear();
                m_observed.append(observed.get());
            }
        } else if (type == kNbOptionOverloaded) {
            m_flags |= kOverloaded;
        }
    });
    if (!blockRead) return;
    if (PeerRecord* known = m_group.findOrCreateRecord(m_discriminator.bytes(), m_discriminator.length())) {
        const PeerAddress* list[PeerRecord::kMaxAddresses];
        uint32_t count = 0;
        for (int32_t h = set.next(0); h > 0 && count < PeerRecord::kMaxAddresses; h = set.next(h))
            list[count++] = static_cast<PeerAddress*>(set.objectAt(h));
        // The last argument is true when the message had no address option; the set then holds at
        // most the address taken from the session.
        known->takeAddresses(list, count, !listed);
    }
    const int64_t now = m_group.seconds();
    // Record ages are in seconds, so the lifetime is divided by 1000 and rounded up: 1500 becomes
    // 2, where plain division would give 1.
    const int64_t lifetime = int64_t((uint64_t(m_group.recordLifetime()) + 999) / 1000);
    CryptoAdapter& adapter = m_group.instance().adapter();
    while (cursor < end) {
        uint64_t idLength = 0, age = 0;
        uint32_t used = readVLU(cursor, idLength, end);
        // Compared with the bytes left instead of adding to cursor, since a huge length could
        // overflow the pointer. A truncated record ends the loop, and records before it stay
        // applied.
        if (!used || idLength > uint64_t(end - cursor - used)) break;
        cursor += used;
        const uint8_t* id = cursor;
        cursor += idLength;
        used = readVLU(cursor, age, end);
        if (!used) break;
        cursor += used;
        HandleList addresses(retainCounted, releaseCounted);
        if (!readBlock([&](uint64_t type, const uint8_t* value, const uint8_t* valueEnd) {
                if (type == kNbOptionAddresses) readAddresses(value, valueEnd, addresses, true);
            }))
            break;
        // Tested after the whole record is consumed, so continue lands on the next one. Records
        // with no id, older than the lifetime, or naming ourselves are skipped.
        if (!idLength || age > uint64_t(lifetime) || adapter.discriminatorNamesMe(id, uint32_t(idLength)))
            continue;
        PeerRecord* peer = m_group.findOrCreateRecord(id, uint32_t(idLength));
        if (!peer) continue;
        // The extra second ranks relayed news behind direct contact at the same moment, and adds
        // up with each relay. At local time 500 an age of 30 is stored as 469.
        const int64_t heard = now - int64_t(age) - 1;
        if (peer->lastHeard >= heard && (peer->flags & PeerRecord::kHeardDirectly)) continue;
        peer->lastHeard = heard;
        if (addresses.count()) {
            const PeerAddress* list[PeerRecord::kMaxAddresses];
            uint32_t count = 0;
            for (int32_t h = addresses.next(0); h > 0 && count < PeerRecord::kMaxAddresses;
                 h = addresses.next(h))
                list[count++] = static_cast<PeerAddress*>(addresses.objectAt(h));
            peer->takeAddresses(list, count, false);
            // A neighbour still looking for its session tries them too.
            SendFlow* control = peer->neighbour ? peer->neighbour->controlFlow() : nullptr;
            if (control && !control->session()) control->addAddresses(list, count, 0, 0);
        }
    }
    // The answer does not ask for one in return, otherwise two neighbours would keep answering
    // each other.
    if (replyWanted) sendAddresses(false);
}

bool GroupNeighbor::sendRouted(const uint8_t* bytes, uint32_t length) {
    if (!isMember()) return false;
    DataBuffer message(bytes, length);
    return write(m_routingSend, kRoutingKind, kNbRoutingPriority, message);
}

// Opens the flow at most once and starts it with the group's full have list, then a want or
// want-not. That first statement also sets kWeWant, against which updateInterest later compares.
bool GroupNeighbor::openReplication() {
    if (m_replicationSend) return true;
    if (isClosed() || !(m_replicationSend = openFlow(kReplicationKind, kNbReplicationPriority))) return false;
    Adopted<DataBuffer> have(neighbourNewMessage(kHave));
    writeRangeList(m_group.haveSet(), *have.get());
    // A length of 1 is the type byte alone, meaning the group has nothing yet, and no message is
    // sent.
    if (have->length() > 1) m_replicationSend->writeMessage(have->bytes(), have->length());
    sendInterest(hasInterest());
    return true;
}

bool GroupNeighbor::hasInterest() const {
    // Works on a copy, because intersecting m_has itself would lose what the neighbour announced.
    RangeSet interest;
    interest.addAll(m_has);
    interest.intersectWith(m_group.wantSet());
    return !interest.isEmpty();
}

// The caller must have opened the replication flow. kWeWant records what the neighbour was last
// told, not a fresh calculation.
void GroupNeighbor::sendInterest(bool wants) {
    Adopted<DataBuffer> message(neighbourNewMessage(wants ? kWant : kWantNot));
    m_replicationSend->writeMessage(message->bytes(), message->length());
    if (wants)
        m_flags |= kWeWant;
    else
        m_flags &= ~kWeWant;
}

void GroupNeighbor::sendHave(uint64_t first, uint64_t last, bool add) {
    if (!isMember()) return;
    if (!m_replicationSend) {
        // Opening sends the whole have set, so the new range gets across as part of it, provided
        // the group's set already includes it. With no flow open a removal needs no message, as
        // nothing was announced.
        if (add) openReplication();
        return;
    }
    Adopted<DataBuffer> message(neighbourNewMessage(add ? kHave : kHaveNot));
    if (first == last) {
        appendVLU(first, message.get());
    } else {
        appendVLU(first, message.get());
        // Writes low and span, the form readIndexes expects: 4 to 9 goes out as 4, 5. A single
        // index goes out as one number.
        appendVLU(last - first, message.get());
    }
    m_replicationSend->writeMessage(message->bytes(), message->length());
}

void GroupNeighbor::updateInterest() {
    if (!isMember()) return;
    const bool wants = hasInterest();
    // Opening sends the interest itself, so a separate message is needed only when the flow exists
    // and the answer has changed.
    if (!m_replicationSend)
        openReplication();
    else if (wants != bool(m_flags & kWeWant))
        sendInterest(wants);
}

// Asks the group to pick objects to fetch from here, but only while the neighbour accepts
// requests, we have told it we want something, and there is room under the pending limit.
void GroupNeighbor::scheduleRequests() {
    if (!(m_flags & kTheyAccept) || !(m_flags & kWeWant) || isClosed() || !m_replicationSend ||
        pendingCount() >= PeerGroup::kMaxPendingObjects)
        return;
    m_group.scheduleFetches(this);
}

bool GroupNeighbor::sendRequest(uint64_t index) {
    if (!m_replicationSend || pendingCount() >= PeerGroup::kMaxPendingObjects) return false;
    Adopted<DataBuffer> message(neighbourNewMessage(kRequest));
    appendVLU(index, message.get());
    if (!m_replicationSend->writeMessage(message->bytes(), message->length())) return false;
    // Recorded only after the write succeeds. Replies are matched against m_pending, and an index
    // not listed there is ignored.
    m_pending.add(index);
    return true;
}

// Hands queued requests to the group one at a time, with kServing marking the one in progress. If
// the group takes a request without answering at once, the flag stays up and the loop stops;
// sendObject or denyRequest later clears it and calls back here.
void GroupNeighbor::serveNextRequest() {
    Adopted<GroupNeighbor> keep(retain(this));
    while (!(m_flags & kServing) && m_queuedRequests.count() && !isClosed()) {
        // Retained before removal because the queue may hold the last reference.
        Adopted<ObjectRequest> request(retain(static_cast<ObjectRequest*>(m_queuedRequests.first())));
        m_queuedRequests.removeFirst();
        m_flags |= kServing;
        if (!m_group.onObjectRequested(request.get())) {
            m_flags &= ~kServing;
            denyRequest(request->index);
        } else if (request->answered) {
            m_flags &= ~kServing;
        }
    }
}

// Ends the request being served whether or not the write succeeds, so a failed send does not block
// the queue.
bool GroupNeighbor::sendObject(uint64_t index, const uint8_t* bytes, uint32_t length) {
    Adopted<DataBuffer> message(neighbourNewMessage(kObject));
    appendVLU(index, message.get());
    message->append(bytes, length);
    const bool sent = m_replicationSend && !isClosed() &&
                      m_replicationSend->writeMessage(message->bytes(), message->length());
    m_flags &= ~kServing;
    serveNextRequest();
    return sent;
}

// Used both to refuse new requests and to end one being served. While we accept, denials are
// counted: the counter goes 1, 2, 3, and the third calls stopAccepting.
bool GroupNeighbor::denyRequest(uint64_t index) {
    Adopted<DataBuffer> message(neighbourNewMessage(kDenied));
    appendVLU(index, message.get());
    const bool sent = m_replicationSend && !isClosed() &&
                      m_replicationSend->writeMessage(message->bytes(), message->length());
    m_flags &= ~kServing;
    if ((m_flags & kWeAccept) && ++m_denials >= kNbDenialsThatStop) stopAccepting();
    serveNextRequest();
    return sent;
}

void GroupNeighbor::startAccepting() {
    if (isClosed() || !isMember() || !openReplication()) return;
    Adopted<DataBuffer> message(neighbourNewMessage(kStartAccepting));
    m_replicationSend->writeMessage(message->bytes(), message->length());
    m_flags |= kWeAccept;
    m_denials = 0;
}

void GroupNeighbor::stopAccepting() {
    if (!(m_flags & kWeAccept)) return;
    // Cleared before the queue is drained: denyRequest tests this flag, so the refusals below are
    // not counted and do not come back into this method.
    m_flags &= ~kWeAccept;
    if (m_replicationSend) {
        Adopted<DataBuffer> message(neighbourNewMessage(kStopAccepting));
        m_replicationSend->writeMessage(message->bytes(), message->length());
    }
    while (m_queuedRequests.count()) {
        Adopted<ObjectRequest> request(retain(static_cast<ObjectRequest*>(m_queuedRequests.first())));
        m_queuedRequests.removeFirst();
        denyRequest(request->index);
    }
}

void GroupNeighbor::onReplicationMessage(const uint8_t* bytes, uint32_t length) {
    if (!length) return;
    const uint8_t type = bytes[0];
    // A lingering neighbour only answers what was asked of it.
    if (isClosed() && (!isLingering() || (type != kObject && type != kDenied))) return;
    const uint8_t* body = bytes + 1;
    const uint32_t bodyLength = length - 1;
    uint64_t index = 0;
    switch (type) {
        case kHave:
        case kHaveNot: {
            // Parsed into a separate set so that a malformed list leaves m_has untouched.
            RangeSet listed;
            if (!bodyLength || !readIndexes(body, bodyLength, listed, kMaxHaveRanges)) return;
            // Adding the two counts gives the worst case, in which no ranges merge, so the limit
            // holds without doing the merge first.
            if (type == kHave && m_has.rangeCount() + listed.rangeCount() > kMaxHaveRanges) return;
            const bool hadInterest = m_flags & kWeWant;
            if (type == kHave)
                m_has.addAll(listed);
            else
                m_has.removeAll(listed);
            // A have can only create interest and a have-not can only end it. The check is skipped
            // when the outcome cannot change, such as a have arriving while we already want
            // something.
            if ((type == kHave) != hadInterest) updateInterest();
            scheduleRequests();
            break;
        }
        case kWant:
            m_flags |= kTheyWant;
            break;
        case kWantNot:
            m_flags &= ~kTheyWant;
            break;
        case kStopAccepting:
            m_flags &= ~kTheyAccept;
            break;
        case kStartAccepting:
            m_flags |= kTheyAccept;
            scheduleRequests();
            break;
        case kObject: {
            const uint32_t used = readVLU(body, index, body + bodyLength);
            if (!used || !m_pending.contains(index)) return;
            // Removed before the group is told, so the slot is free again when further requests
            // are scheduled. An object that was not requested never gets this far.
            m_pending.remove(index);
            m_group.onObjectFetched(index, body + used, bodyLength - used);
            scheduleRequests();
            break;
        }
        case kDenied:
            if (!readVLU(body, index, body + bodyLength) || !m_pending.contains(index)) return;
            m_pending.remove(index);
            m_group.onFetchFailed(index, this);
            break;
        case kRequest: {
            if (!readVLU(body, index, body + bodyLength)) return;
            // Refused at once when we are not accepting or the queue is full, so the requester can
            // stop waiting and free its slot.
            if (!(m_flags & kWeAccept) || m_queuedRequests.count() >= kMaxQueuedRequests) {
                denyRequest(index);
                return;
            }
            Adopted<ObjectRequest> request(new ObjectRequest(this, index));
            m_queuedRequests.append(request.get());
            serveNextRequest();
            break;
        }
        default:
            break;
    }
}

// A neighbour that announced the post already knows of it, so it is not queued, and neither is a
// post that is already waiting.
void GroupNeighbor::offerPost(GroupPost* post) {
    if (isClosed() || post->announcers.find(this) > 0 || m_postQueue.find(post) > 0) return;
    m_postQueue.append(post);
}

void GroupNeighbor::forgetPost(GroupPost* post) {
    m_postQueue.remove(m_postQueue.find(post));
}

// Empties the queue into messages: short posts are written whole as they are met, longer ones are
// gathered as ids into one announcement sent at the end. Returns whether something was written.
bool GroupNeighbor::flushPosts() {
    if (isClosed() || !isMember() || !m_postQueue.count()) return false;
    Adopted<DataBuffer> ids(neighbourNewMessage(kPostIds));
    uint32_t listed = 0;
    bool sent = false;
    while (auto* post = static_cast<GroupPost*>(m_postQueue.first())) {
        Adopted<GroupPost> keep(retain(post));
        m_postQueue.removeFirst();
        // Tested again here, since the neighbour may have announced the post, or its data may have
        // gone, after it was queued.
        if (post->announcers.find(this) > 0 || !(post->flags & GroupPost::kHasData)) continue;
        // Data of up to two id lengths goes out directly: announcing it would cost an id each way
        // before the data itself.
        if (post->data.length() > 2 * GroupPost::kIdLength) {
            ids->appendBuffer(&post->id);
            // At 128 ids the message is full. The remaining posts stay queued for a later flush.
            if (++listed == kNbMaxPostIdsPerMessage) break;
        } else {
            // The compound assignment evaluates the write each time; a short-circuiting form would
            // skip it once something had been sent.
            sent |= write(m_postDataSend, kPostDataKind, kNbPostingPriority, post->data);
        }
    }
    if (listed) sent |= write(m_announceSend, kAnnouncementKind, kNbPostingPriority, *ids.get());
    return sent;
}

// Asks this neighbour for a post it announced and arms a timer in case no data comes. Replacing
// the old timer keeps one wait per post.
bool GroupNeighbor::requestPost(GroupPost* post) {
    if (isClosed() || !isMember()) return false;
    Adopted<DataBuffer> message(neighbourNewMessage(kPostAsk));
    message->appendBuffer(&post->id);
    if (!m_announceSend && !(m_announceSend = openFlow(kAnnouncementKind, kNbPostingPriority))) return false;
    if (!m_announceSend->writeMessage(message->bytes(), message->length(), kNbPostRequestStart)) return false;
    post->requester = this;
    dropTimer(post->requestTimer);
    // Allows one retransmission timeout on top of the slack: 300 gives 10300. Without a session
    // only the slack is used.
    const uint32_t timeout =
        (m_announceSend->session() ? m_announceSend->session()->retransmissionTimeout() : 0) +
        kNbPostRequestSlack;
    post->requestTimer = m_group.instance().setTimer(timeout, 0, onPostRequestTimeout, post, true);
    return true;
}

void GroupNeighbor::onPostRequestTimeout(CallbackTimer* timer, uint64_t, void* context) {
    Adopted<GroupPost> post(retain(static_cast<GroupPost*>(context)));
    // A timer that has since been replaced must not cancel the newer request.
    if (post->requestTimer != timer) return;
    post->requester = nullptr;
    dropTimer(post->requestTimer);
    if (post->group) post->group->requestPostElsewhere(post.get());
}

// Handles announcements and the exchange around them: a list of ids, or a message of another type
// that must hold exactly one id.
void GroupNeighbor::onPostingMessage(const uint8_t* bytes, uint32_t length) {
    if (!length || isClosed()) return;
    const uint8_t type = bytes[0];
    const uint8_t* body = bytes + 1;
    const uint32_t bodyLength = length - 1;
    if (type == kPostIds) {
        // Steps through whole ids; bytes left over that do not make up an id are ignored.
        for (uint32_t at = 0; at + GroupPost::kIdLength <= bodyLength; at += GroupPost::kIdLength) {
            GroupPost* post = m_group.findPost(body + at, true);
            if (!post) return;
            if (post->announcers.find(this) <= 0) post->announcers.append(this);
            // The neighbour has the post, so there is no point in offering it back.
            m_postQueue.remove(m_postQueue.find(post));
            m_group.noteAnnouncement(post);
        }
        return;
    }
    if (bodyLength != GroupPost::kIdLength) return;
    GroupPost* post = m_group.findPost(body, false);
    if (type == kPostAsk) {
        if (post && (post->flags & GroupPost::kHasData)) {
            // The round trip of the data flow's own session is preferred, with the control flow's
            // as the fallback.
            const uint32_t srtt = m_postDataSend && m_postDataSend->session()
                                      ? m_postDataSend->session()->smoothedRoundTrip()
                                      : smoothedRoundTrip();
            if (!m_postDataSend && !(m_postDataSend = openFlow(kPostDataKind, kNbPostingPriority))) return;
            m_postDataSend->writeMessage(post->data.bytes(), post->data.length(),
                                         (srtt == UINT32_MAX ? 0 : srtt) + kNbPostRequestStart);
        } else {
            Adopted<DataBuffer> missing(neighbourNewMessage(kPostMissing));
            missing->append(body, GroupPost::kIdLength);
            write(m_announceSend, kAnnouncementKind, kNbPostingPriority, *missing.get());
        }
    } else if ((type == kPostMissing || type == kPostGone) && post) {
        // A neighbour without the post leaves the announcers before the search elsewhere starts. A
        // kPostGone ends the request too but leaves the announcer listed.
        if (type == kPostMissing) post->announcers.remove(post->announcers.find(this));
        if (post->requester == this) {
            Adopted<GroupPost> keep(retain(post));
            post->requester = nullptr;
            dropTimer(post->requestTimer);
            m_group.requestPostElsewhere(post);
        }
    }
}

// Takes flows the neighbour opened and sorts them by kind. Replication, announcements and post
// data have one slot each, and a further flow of those kinds is left unaccepted; routing and
// stream requests are kept in lists.
void GroupNeighbor::onIncomingFlow(RecvFlow* flow, uint64_t kind) {
    if (isClosed()) return;
    SessionListener* owner = &m_group.registry();
    switch (kind) {
        case kRoutingKind:
            if (flow->accept(kDataWindow, owner, this, RecvFlow::kInOrder)) m_routingRecv.append(flow);
            break;
        case kReplicationKind:
            if (m_replicationRecv) return;
            // Order matters here: a have and a have-not for the same index, handled the wrong way
            // round, would leave m_has wrong.
            if (!flow->accept(kDataWindow, owner, this, RecvFlow::kInOrder)) break;
            flow->setRateWindow(kReplicationRateWindow);
            m_replicationRecv = retain(flow);
            break;
        case kAnnouncementKind:
            if (m_announceRecv) return;
            if (flow->accept(kDataWindow, owner, this, RecvFlow::kInOrder)) m_announceRecv = retain(flow);
            break;
        case kPostDataKind:
            if (m_postDataRecv) return;
            // Each post stands alone, so messages are taken as they complete and a missing one
            // does not hold up the others.
            if (flow->accept(kDataWindow, owner, this, RecvFlow::kAsComplete)) m_postDataRecv = retain(flow);
            break;
        case kStreamRequestKind:
            if (m_streamRequests.count() >= kMaxPendingStreamRequests) return;
            if (flow->accept(kStreamRequestWindow, owner, this, RecvFlow::kInOrder))
                m_streamRequests.append(flow);
            break;
        default:
            break;
    }
}

// A request flow for an active stream goes to this neighbour's state of that stream
// (made when missing); any other is refused.
void GroupNeighbor::onStreamRequest(RecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    // The list may hold the last reference, so one is taken before the flow is removed from it.
    Adopted<RecvFlow> held(retain(flow));
    m_streamRequests.remove(m_streamRequests.find(flow));
    MulticastStream* stream = isMember() ? m_group.streamForRequest(bytes, length) : nullptr;
    StreamNeighborState* state =
        stream && stream->isActive() && !isClosed() ? stream->ensureState(this) : nullptr;
    if (state && state->acceptControlFlow(flow)) return;
    flow->setListener(&m_group.registry().orphanage(), nullptr);
    if (flow->isOpen()) flow->reject();
}

// Entry point for received data, dispatched by comparing the flow with the members. After closing,
// only the lingering replication flow is still heard.
void GroupNeighbor::onMessage(RecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    if (isClosed()) {
        if (flow != m_replicationRecv || !isLingering()) return;
        Adopted<GroupNeighbor> keep(retain(this));
        onReplicationMessage(bytes, length);
        // Once the last requested object has arrived or been denied there is nothing to wait for.
        // isLingering is tested again because the handler calls into the group, which may have
        // ended the linger.
        if (isLingering() && !m_pending.valueCount()) endLinger(false);
        return;
    }
    if (flow == m_controlRecv) {
        onControlMessage(bytes, length);
    } else if (flow == m_replicationRecv) {
        onReplicationMessage(bytes, length);
    } else if (flow == m_announceRecv) {
        onPostingMessage(bytes, length);
    } else if (flow == m_postDataRecv) {
        if (isMember()) m_group.receivePosting(bytes, length, this);
    } else if (m_routingRecv.find(flow) > 0) {
        if (isMember()) m_group.onRoutedMessage(this, bytes, length);
    } else if (m_streamRequests.find(flow) > 0) {
        onStreamRequest(flow, bytes, length);
    }
}

// Empties the member and moves the listener to the orphanage before rejecting, so events raised by
// the reject find neither this neighbour nor the flow.
void GroupNeighbor::dropFlow(RecvFlow*& flow) {
    if (!flow) return;
    RecvFlow* held = flow;
    flow = nullptr;
    held->setListener(&m_group.registry().orphanage(), nullptr);
    if (held->isOpen()) held->reject();
    release(held);
}

// The effect depends on the flow's role. Losing control, announcements or post data closes the
// neighbour; losing replication, routing or a stream request costs only that flow, and a new one
// may be accepted.
void GroupNeighbor::onRecvFlowClosed(RecvFlow* flow) {
    if (flow == m_replicationRecv && isLingering()) {
        endLinger(true);
    } else if (flow == m_replicationRecv) {
        dropFlow(m_replicationRecv);
    } else if (const int32_t routing = m_routingRecv.find(flow); routing > 0) {
        // Detached before removal, which may release the last reference to the flow.
        flow->setListener(&m_group.registry().orphanage(), nullptr);
        m_routingRecv.remove(routing);
    } else if (const int32_t request = m_streamRequests.find(flow); request > 0) {
        flow->setListener(&m_group.registry().orphanage(), nullptr);
        m_streamRequests.remove(request);
    } else if (flow == m_controlRecv || flow == m_announceRecv || flow == m_postDataRecv) {
        close();
    }
}

// The join waits for the control flow to become writable, since its proof may need the session.
// False is returned in all cases: nothing further is written from here.
bool GroupNeighbor::onWritable(SendFlow* flow) {
    if (isClosed()) return false;
    if (flow == m_controlSend && !(m_flags & kJoinSent)) sendJoin();
    return false;
}

void GroupNeighbor::onSendFlowReleased(RtmfpFlow* flow) {
    // Routing can do without its flow, as write opens a new one for the next message. Losing one
    // of the other send flows closes the neighbour.
    if (flow == m_routingSend) {
        SendFlow* held = m_routingSend;
        m_routingSend = nullptr;
        held->setListener(&m_group.registry().orphanage(), nullptr);
        release(held);
        return;
    }
    if (flow == m_controlSend || flow == m_replicationSend || flow == m_announceSend ||
        flow == m_postDataSend)
        close();
}

// Runs once, in a fixed order: mark closed, give up the flows, clear the queues, tell the group
// and its streams, then settle the pending objects and report the loss.
void GroupNeighbor::close() {
    if (isClosed()) return;
    Adopted<GroupNeighbor> keep(retain(this));
    // Saved before the flag is cleared, because onNeighbourLost needs to know whether this was a
    // full member.
    const bool wasMember = isMember();
    // Set first, so calls coming back while the flows are torn down return early.
    m_flags |= kClosed;
    m_flags &= ~kMember;
    dropTimer(m_membershipTimer);
    SessionListener* orphanage = &m_group.registry().orphanage();
    for (SendFlow** flow :
         {&m_controlSend, &m_routingSend, &m_replicationSend, &m_announceSend, &m_postDataSend}) {
        SendFlow* held = *flow;
        *flow = nullptr;
        if (!held) continue;
        // Detached before closing, so the release does not come back through onSendFlowReleased.
        held->setListener(orphanage, nullptr);
        held->close();
        release(held);
    }
    for (RecvFlow** flow : {&m_controlRecv, &m_announceRecv, &m_postDataRecv}) dropFlow(*flow);
    // Objects asked of the neighbour may still be on their way: its replication flow
    // lingers for them.
    const bool lingers =
        !m_group.isClosed() && m_replicationRecv && m_replicationRecv->isOpen() && m_pending.valueCount();
    if (!lingers) dropFlow(m_replicationRecv);
    for (HandleList* list : {&m_routingRecv, &m_streamRequests}) {
        while (list->count()) {
            auto* flow = static_cast<RecvFlow*>(list->first());
            flow->setListener(orphanage, nullptr);
            if (flow->isOpen()) flow->reject();
            list->removeFirst();
        }
    }
    m_postQueue.clear();
    m_queuedRequests.clear();
    m_group.onNeighbourClosing(this);
    m_group.tellStreams(this, false);
    if (lingers) {
        m_lingerTimer =
            m_group.instance().setTimer(kLingerPeriod, kLingerPeriod, onLingerPeriod, this, false);
        m_group.addLingering(this);
    } else {
        // By now the replication send flow is gone, so a retry started by the group cannot be sent
        // to this neighbour again.
        failPending();
    }
    m_group.onNeighbourLost(this, wasMember);
}

// Reports each outstanding object to the group as failed. The set is copied and cleared first
// because the group's reaction may touch m_pending during the walk.
void GroupNeighbor::failPending() {
    RangeSet pending;
    pending.addAll(m_pending);
    m_pending.clear();
    pending.forEachValue(
        [](uint64_t index, void* context) {
            auto* self = static_cast<GroupNeighbor*>(context);
            self->m_group.onFetchFailed(index, self);
            return true;
        },
        this);
}

// Ends the wait after closing. With true the remaining objects are reported as failed so they can
// be sought elsewhere; with false they are dropped without a report, as when nothing is left
// pending.
void GroupNeighbor::endLinger(bool failPendingObjects) {
    // removeLingering may give up the group's last reference to this object.
    Adopted<GroupNeighbor> keep(retain(this));
    dropTimer(m_lingerTimer);
    dropFlow(m_replicationRecv);
    if (failPendingObjects)
        failPending();
    else
        m_pending.clear();
    m_group.removeLingering(this);
}

// At the end of each period the flow must have brought 128 bytes a second over its
// 30 s window to stay.
void GroupNeighbor::onLingerPeriod(CallbackTimer*, uint64_t, void* context) {
    auto* self = static_cast<GroupNeighbor*>(context);
    // Over the 30 s window that is about 3840 bytes. Falling short, or having lost the flow, fails
    // the objects still pending.
    if (!self->m_replicationRecv || self->m_replicationRecv->rate() < kLingerRate) self->endLinger(true);
}

}  // namespace net::p2p
