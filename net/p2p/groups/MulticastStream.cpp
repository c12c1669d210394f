/*
 * Keeps a stream's fragments as records ordered by sequence number and trades them with group
 * neighbours by push and by request. Data enters through storeFragment, whether parsed by
 * onFragment or written by the publisher, and is then pushed, reported and offered to delivery.
 * Numbers that neighbours announce become records without data, which the fetch timer later
 * requests from a holder. One-shot timers move delivery past old gaps, drop relayed records,
 * rotate push slots and announce availability. Neighbour states and group callbacks can change the
 * stream in mid-call, so loops walk retained copies and recheck isClosed().
 */
#include "net/p2p/groups/MulticastStream.h"

#include <vector>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

// The states of a list, retained, so that a state may leave the list while it is asked.
void snapshotStreamStates(const HandleList& from, HandleList& out) {
    out.appendAll(from);
}

// Turns a list into a round robin: the state just used goes behind the others, so the next walk
// starts with someone else. A state no longer in the list is left alone.
void moveStateToEnd(HandleList& list, const StreamNeighborState* state) {
    const int32_t at = list.find(state);
    if (at > 0) list.moveToBack(at);
}

// Gives 0 when `then` is not before `now`, since the unsigned subtraction would otherwise yield a
// huge age: then = 1005 and now = 1000 would come out as 4294967291 and expire the record at once.
uint32_t streamAgeAt(uint32_t now, uint32_t then) {
    return serialBefore(then, now) ? now - then : 0;
}

}  // namespace

// The five lists each hold their own reference to a state and their own order, so moving a state
// back in one rotation does not disturb the others. A publisher is active from the start; a
// subscriber leaves here without kActive.
MulticastStream::MulticastStream(PeerGroup& group, bool publisher)
    : m_group(&group),
      m_states(retainCounted, releaseCounted),
      m_pushCandidates(retainCounted, releaseCounted),
      m_pushRotation(retainCounted, releaseCounted),
      m_fetchSources(retainCounted, releaseCounted),
      m_availabilityRecipients(retainCounted, releaseCounted) {
    m_streamId.init(nullptr, 0, DataBuffer::kGrowable);
    m_name.init(nullptr, 0, DataBuffer::kGrowable);
    m_authorization.init(nullptr, 0, DataBuffer::kGrowable);
    m_metadata.init(nullptr, 0, DataBuffer::kGrowable);
    // A random start from 0 to 7 keeps streams from all asking for the same push slot first.
    m_rotation = uint32_t(group.registry().nextRandom() % 8);
    m_created = group.now();
    m_lastData = m_created;
    if (publisher) {
        m_flags |= kPublisher | kActive;
        m_pushLimit = kPublisherPushLimit;
    }
}

// Timers carry a bare pointer to the stream, so they go first. A record may outlive the map
// through someone else's reference, hence its stream pointer is cleared before the map's reference
// is released.
MulticastStream::~MulticastStream() {
    for (CallbackTimer** timer : {&m_idleTimer, &m_cleanupTimer, &m_windowTimer, &m_relayTimer,
                                  &m_rotationTimer, &m_fetchTimer, &m_availabilityTimer})
        dropTimer(*timer);
    for (auto& [sequence, record] : m_fragments) {
        record->stream = nullptr;
        record->cancelFetch();
        release(record);
    }
}

// Returns 0 once close() has cleared m_group, so times taken after that mean nothing.
uint32_t MulticastStream::now() const {
    return m_group ? m_group->now() : 0;
}

FragmentRecord* MulticastStream::fragment(uint64_t sequence) const {
    const auto at = m_fragments.find(sequence);
    return at == m_fragments.end() ? nullptr : at->second;
}

StreamNeighborState* MulticastStream::stateOf(const GroupNeighbor* neighbour) const {
    for (int32_t h = m_states.next(0); h > 0; h = m_states.next(h)) {
        auto* state = static_cast<StreamNeighborState*>(m_states.objectAt(h));
        if (state->neighbour() == neighbour) return state;
    }
    return nullptr;
}

void MulticastStream::rates(double out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (int32_t h = m_states.next(0); h > 0; h = m_states.next(h))
        static_cast<StreamNeighborState*>(m_states.objectAt(h))->addRates(out[0], out[1], out[2], out[3]);
}

// Replaces whatever the timer was doing with a single shot; handlers that need another run must
// arm it again. On a closed stream the old timer is dropped and no new one starts.
void MulticastStream::rearm(CallbackTimer*& timer, uint32_t delay,
                            void (*callback)(CallbackTimer*, uint64_t, void*)) {
    dropTimer(timer);
    if (m_group && !isClosed()) timer = m_group->instance().setTimer(delay, 0, callback, this, false);
}

// Timers already running start over with the full new duration, counted from now; ones not running
// are left for storeFragment to start.
void MulticastStream::setWindowDuration(uint32_t ms) {
    m_windowDuration = ms < kMinimumWindowDuration ? kMinimumWindowDuration : ms;
    if (m_windowTimer) rearm(m_windowTimer, m_windowDuration, onWindowTimer);
    if (m_relayTimer) rearm(m_relayTimer, m_windowDuration + m_relayMargin, onRelayTimer);
}

void MulticastStream::setRelayMargin(uint32_t ms) {
    m_relayMargin = ms;
    if (m_relayTimer) rearm(m_relayTimer, m_windowDuration + m_relayMargin, onRelayTimer);
}

void MulticastStream::setIdleTimeout(uint32_t ms) {
    m_idleTimeout = ms;
}

void MulticastStream::setAvailabilityPeriod(uint32_t ms) {
    m_availabilityPeriod = ms;
    if (m_availabilityTimer) rearm(m_availabilityTimer, m_availabilityPeriod, onAvailabilityTimer);
}

void MulticastStream::setFetchPeriod(uint32_t ms) {
    m_fetchPeriod = ms;
    if (m_fetchTimer) startFetchTimer(m_fetchPeriod);
}

void MulticastStream::setFetchMargin(uint32_t ms) {
    m_fetchMargin = ms;
    if (m_fetchTimer) startFetchTimer(m_fetchPeriod);
}

// The id can be set once: a second call, or an empty id, returns false and leaves the first in
// place.
bool MulticastStream::setStreamId(const uint8_t* bytes, uint32_t length) {
    if (m_streamId.length() || !bytes || !length) return false;
    return m_streamId.append(bytes, length);
}

// Refused once the metadata is built, because metadata() hands out the cached record and the late
// bytes would never appear in it.
bool MulticastStream::addAuthorization(const uint8_t* bytes, uint32_t length) {
    if (m_hasAuthorization || m_metadataBuilt) return false;
    m_hasAuthorization = m_authorization.append(bytes, length);
    return m_hasAuthorization;
}

// A publisher's record: the name first when there is one, then the id and the settings
// a subscriber adopts.
const DataBuffer* MulticastStream::metadata() {
    // After a successful build the same record is returned, so settings changed later do not show
    // in it.
    if (m_metadataBuilt) return &m_metadata;
    if (!m_streamId.length()) return nullptr;
    DataBuffer& out = m_metadata;
    const uint8_t mark = kMetadataMark;
    // Emptying the buffer first discards what an earlier failed attempt may have left, so a retry
    // does not append to half a record.
    bool built = out.setLength(0) && out.append(&mark, 1);
    // The value is encoded in a buffer of its own because an option is written with its length,
    // which is known only after encoding.
    auto appendNumber = [&](uint64_t type, uint64_t value) {
        DataBuffer number;
        number.init(nullptr, 0, DataBuffer::kGrowable);
        return appendVLU(value, &number) && appendOption(type, number.bytes(), number.length(), &out);
    };
    if (m_hasAuthorization)
        built = built && appendOption(kOptionName, m_authorization.bytes(), m_authorization.length(), &out);
    built = built && appendOption(kOptionStreamId, m_streamId.bytes(), m_streamId.length(), &out);
    if (m_pushLimit) built = built && appendOption(kOptionPushToFour, nullptr, 0, &out);
    if (m_sendToAll) built = built && appendOption(kOptionSendToAll, nullptr, 0, &out);
    built = built && appendNumber(kOptionWindow, m_windowDuration) &&
            appendNumber(kOptionIdleTimeout, m_idleTimeout) &&
            appendNumber(kOptionAvailabilityPeriod, m_availabilityPeriod) &&
            appendNumber(kOptionFetchPeriod, m_fetchPeriod);
    if (!built) return nullptr;
    m_metadataBuilt = true;
    return &m_metadata;
}

// The inverse of the parsing in onFragment. The count is written only when fragments of the same
// message follow: a message cut in three carries 2, then 1, then no count and no kCountFollows
// bit. When it returns false, `out` may hold a partial message.
bool MulticastStream::buildFragmentMessage(const FragmentRecord* record, DataBuffer& out) const {
    const uint8_t type = uint8_t(record->type | (record->remaining ? kCountFollows : 0));
    if (!out.append(&type, 1) || !appendVLU(record->sequence, &out)) return false;
    if (record->remaining && !appendVLU(record->remaining, &out)) return false;
    return out.appendBuffer(&record->data);
}

// Layout is a type byte, the sequence number, the remaining count if kCountFollows is set, then
// the payload, which may be empty. Number 0 is malformed, as publishers count from 1. `from` may
// be null for data that came from no neighbour; a publisher turns down whatever a neighbour sends.
MulticastStream::FragmentIntake MulticastStream::onFragment(StreamNeighborState* from, const uint8_t* bytes,
                                                            uint32_t length) {
    if (!bytes || !length) return kFragmentMalformed;
    const uint8_t* end = bytes + length;
    const uint8_t type = bytes[0];
    uint64_t sequence = 0, remaining = 0;
    uint32_t used = readVLU(bytes + 1, sequence, end);
    if (!used || !sequence) return kFragmentMalformed;
    const uint8_t* cursor = bytes + 1 + used;
    if (type & kCountFollows) {
        used = readVLU(cursor, remaining, end);
        if (!used) return kFragmentMalformed;
        cursor += used;
    }
    if (isClosed() || (from && isPublisher())) return kFragmentTurnedDown;
    const uint64_t before = m_fragmentsReceived;
    storeFragment(from, uint8_t(type & ~kCountFollows), sequence, remaining, cursor, uint32_t(end - cursor));
    // storeFragment also returns a record for a duplicate, so its result cannot tell new data from
    // old; the reception counter moves only for new data.
    return m_fragmentsReceived != before ? kFragmentTaken : kFragmentTurnedDown;
}

// The map takes over the reference that `new` created, and dropRecord releases it. The creation
// time starts both the fetch period and the window, even when the record begins as a mere
// announcement. kAvailabilityChanged lets runRotation ask for one more push slot.
FragmentRecord* MulticastStream::findOrCreate(uint64_t sequence) {
    if (FragmentRecord* known = fragment(sequence)) return known;
    auto* record = new FragmentRecord(this, sequence, now());
    m_fragments.emplace(sequence, record);
    m_flags |= kAvailabilityChanged;
    if (sequence > m_highestSeen) m_highestSeen = sequence;
    return record;
}

// Clearing the stream pointer tells code that still holds the record, such as the retry loops in
// forgetState and runFetches, that it has left the window. The release comes last because the
// record is used until then.
void MulticastStream::dropRecord(std::map<uint64_t, FragmentRecord*>::iterator at) {
    FragmentRecord* record = at->second;
    m_fragments.erase(at);
    m_available.remove(record->sequence);
    record->stream = nullptr;
    record->cancelFetch();
    release(record);
}

// Moves the lower edge of the window. Delivery is pulled along so that it never waits for a number
// whose record is gone; neither mark moves backwards.
void MulticastStream::dropBelow(uint64_t sequence) {
    while (!m_fragments.empty() && m_fragments.begin()->first < sequence) dropRecord(m_fragments.begin());
    if (sequence > m_lowestKept) m_lowestKept = sequence;
    if (sequence > m_nextToDeliver) m_nextToDeliver = sequence;
}

FragmentRecord* MulticastStream::lowestWithData() const {
    for (const auto& [sequence, record] : m_fragments)
        if (record->hasData) return record;
    return nullptr;
}

// New data: counted, announced, pushed, reported, then offered to delivery. The
// record count stays within its limit whatever the neighbours send.
FragmentRecord* MulticastStream::storeFragment(StreamNeighborState* from, uint8_t type, uint64_t sequence,
                                               uint64_t remaining, const uint8_t* bytes, uint32_t length) {
    // The group callback and delivery below may close the stream, so a reference is held until the
    // end. The window and relay timers start with the first fragment offered, even one that is
    // then refused as too late.
    if (isClosed() || !m_group) return nullptr;
    Adopted<MulticastStream> keep(retain(this));
    if (!m_windowTimer) rearm(m_windowTimer, m_windowDuration, onWindowTimer);
    if (!m_relayTimer) rearm(m_relayTimer, m_windowDuration + m_relayMargin, onRelayTimer);
    // With m_nextToDeliver at 8, fragment 7 is too late and is ignored, while 8 is still taken.
    if (sequence < m_nextToDeliver) return nullptr;
    Adopted<FragmentRecord> record(retain(findOrCreate(sequence)));
    // Worked out before fragmentArrived handles the arrival, so it compares with the requester as
    // it stood when the fragment came in.
    const bool fromOther = from && record->requester != from;
    if (!record->fragmentArrived(from, type, remaining, bytes, length)) {
        ++m_counters.duplicates;
        // A duplicate that was not requested from this neighbour was pushed needlessly, so the
        // neighbour's push bit for this number is cleared.
        if (fromOther) from->clearOwnPushBit(sequence);
        return record.get();
    }
    ++m_fragmentsReceived;
    m_available.add(sequence);
    m_lastData = now();
    if (!m_availabilityTimer) rearm(m_availabilityTimer, m_availabilityPeriod, onAvailabilityTimer);
    // Must come before the push: pushFragment walks m_pushCandidates, and a neighbour without a
    // state is not in it.
    ensureAllStates();
    pushFragment(record.get());
    if (isActive())
        m_group->callbacks().onFragmentAccepted(m_group, m_group->userContext(), this, m_context, sequence);
    if (!isClosed()) deliver(record.get());
    // With a limit of N and a highest number H, the first step keeps H-N+1 to H, at most N
    // records. The loop then removes the lowest ones should the count still be above the limit.
    // Both steps go through dropBelow and so move delivery forward too.
    if (m_fragments.size() > kMaxFragmentRecords) {
        if (m_highestSeen > kMaxFragmentRecords) dropBelow(m_highestSeen - kMaxFragmentRecords + 1);
        while (m_fragments.size() > kMaxFragmentRecords) dropBelow(m_fragments.begin()->first + 1);
    }
    return record.get();
}

// A push limit of 0 turns pushing off. States that do not want this slot, or whose send fails, are
// passed over without using up the limit.
void MulticastStream::pushFragment(FragmentRecord* record) {
    if (!m_pushLimit) return;
    HandleList candidates(retainCounted, releaseCounted);
    snapshotStreamStates(m_pushCandidates, candidates);
    uint32_t pushes = 0;
    for (int32_t h = candidates.next(0); h > 0 && pushes <= m_pushLimit; h = candidates.next(h)) {
        auto* state = static_cast<StreamNeighborState*>(candidates.objectAt(h));
        if (!state->shouldPush(record->sequence) || !state->sendFragment(record)) continue;
        ++pushes;
        ++m_counters.fragmentsPushedToPeers;
        m_counters.bytesPushedToPeers += record->data.length();
    }
}

// Works on a copy of the ring, since opening a state's control flow may change the ring during the
// walk.
void MulticastStream::ensureAllStates() {
    if (!m_group || isClosed()) return;
    HandleList ring(retainCounted, releaseCounted);
    ring.appendAll(m_group->ring());
    for (int32_t h = ring.next(0); h > 0; h = ring.next(h)) {
        auto* neighbour = static_cast<GroupNeighbor*>(ring.objectAt(h));
        if (neighbour->isMember()) ensureState(neighbour);
    }
}

// Returns the neighbour's state, making it on first need, or null when the stream, the neighbour
// or the state is closed. The new state is in all five lists before its flow opens, and the local
// reference keeps it valid if it closes while opening; that is why isClosed() is asked again at
// the end.
StreamNeighborState* MulticastStream::ensureState(GroupNeighbor* neighbour) {
    if (isClosed() || !neighbour || neighbour->isClosed()) return nullptr;
    if (StreamNeighborState* known = stateOf(neighbour)) {
        // A state made before the neighbour's session opened gets its request flow now.
        if (!known->controlSendFlow()) known->openControlFlow();
        return known->isClosed() ? nullptr : known;
    }
    Adopted<StreamNeighborState> state(new StreamNeighborState(this, neighbour));
    for (HandleList* list :
         {&m_states, &m_pushCandidates, &m_pushRotation, &m_fetchSources, &m_availabilityRecipients})
        list->append(state.get());
    state->openControlFlow();
    if (!isPublisher() && !m_rotationTimer) startRotation();
    // The availability timer may be resting because the others have heard everything; a newcomer
    // to a stream that already holds data needs it running again.
    if (!state->isClosed() && m_available.valueCount() && !m_availabilityTimer)
        rearm(m_availabilityTimer, m_availabilityPeriod, onAvailabilityTimer);
    return state->isClosed() ? nullptr : state.get();
}

// A stream with nothing to tell yet makes no state here; ensureAllStates catches up with the
// neighbour on the first data or announcement.
void MulticastStream::onNeighbourAdded(GroupNeighbor* neighbour) {
    if (isClosed()) return;
    if ((isPublisher() && isActive()) || m_fragmentsReceived || (m_flags & kAnnounced))
        ensureState(neighbour);
}

// The temporary reference lasts until close() returns, by which time the lists may have let go of
// the state.
void MulticastStream::onNeighbourRemoved(GroupNeighbor* neighbour) {
    if (StreamNeighborState* state = stateOf(neighbour)) Adopted<StreamNeighborState>(retain(state))->close();
}

// A state that goes leaves every list and every record; what was asked of it is asked
// elsewhere at once.
void MulticastStream::forgetState(StreamNeighborState* state) {
    // The state leaves the lists and the holders before anything is asked again, so fetch cannot
    // pick it. The records to retry are collected first, because fetch may call back into the
    // application, which could drop records and break the walk over the map.
    Adopted<StreamNeighborState> keep(retain(state));
    for (HandleList* list :
         {&m_states, &m_pushCandidates, &m_pushRotation, &m_fetchSources, &m_availabilityRecipients})
        list->remove(list->find(state));
    std::vector<FragmentRecord*> retry;
    for (auto& [sequence, record] : m_fragments) {
        record->forgetHolder(state);
        if (record->requester == state) {
            record->cancelFetch();
            retry.push_back(retain(record));
        }
    }
    for (FragmentRecord* record : retry) {
        if (!isClosed() && record->stream && !record->hasData) fetch(record);
        release(record);
    }
}

void MulticastStream::closeStates() {
    HandleList states(retainCounted, releaseCounted);
    snapshotStreamStates(m_states, states);
    for (int32_t h = states.next(0); h > 0; h = states.next(h))
        static_cast<StreamNeighborState*>(states.objectAt(h))->close();
}

// Numbers already behind delivery are of no interest. The first news of data makes
// sure every neighbour hears of the stream; a fragment nobody has pushed is fetched
// after the fetch period.
void MulticastStream::onAvailability(StreamNeighborState* from, const RangeSet& announced) {
    if (isClosed()) return;
    RangeSet wanted;
    wanted.addAll(announced);
    // The check for 0 matters: 0 - 1 would wrap to the largest number and the whole announcement
    // would be removed.
    if (m_nextToDeliver) wanted.removeRange(0, m_nextToDeliver - 1);
    if (wanted.isEmpty()) return;
    if (!(m_flags & kAnnounced)) {
        m_flags |= kAnnounced;
        ensureAllStates();
    }
    std::vector<uint64_t> numbers;
    wanted.forEachValue(
        [](uint64_t value, void* context) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(value);
            return true;
        },
        &numbers);
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        FragmentRecord* record = findOrCreate(*it);
        // The fetch timer starts for a number that has neither data nor a known holder, that is,
        // at its first announcement; further holders do not restart it. The holder check below
        // keeps a neighbour from being listed twice.
        if (!isPublisher() && !m_fetchTimer && !record->hasData && !record->holders.count())
            startFetchTimer(m_fetchPeriod);
        if (from && !record->isHeldBy(from)) record->holders.append(from);
    }
    if (m_fragments.size() > kMaxFragmentRecords && m_highestSeen > kMaxFragmentRecords)
        dropBelow(m_highestSeen - kMaxFragmentRecords + 1);
}

void MulticastStream::onFloorChanged(StreamNeighborState*) {}

void MulticastStream::onFetchAnswered(FragmentRecord*, StreamNeighborState*) {}

// The source that failed to answer goes behind the others, and fetch then tries a holder not yet
// asked. Nothing is done if the data arrived meanwhile or the record left the window.
void MulticastStream::onFetchTimedOut(FragmentRecord* record, StreamNeighborState* from) {
    if (from) moveStateToEnd(m_fetchSources, from);
    if (!isClosed() && record->stream == this && !record->hasData) fetch(record);
}

void MulticastStream::countFetched(uint32_t bytes) {
    ++m_counters.fragmentsRequestedFromPeers;
    m_counters.bytesRequestedFromPeers += bytes;
}

void MulticastStream::countPushedFrom(uint32_t bytes) {
    ++m_counters.fragmentsPushedFromPeers;
    m_counters.bytesPushedFromPeers += bytes;
}

void MulticastStream::countRequestedBy(uint32_t bytes) {
    ++m_counters.fragmentsRequestedByPeers;
    m_counters.bytesRequestedByPeers += bytes;
}

void MulticastStream::startFetchTimer(uint32_t delay) {
    rearm(m_fetchTimer, delay, onFetchTimer);
}

// The timer passes a bare pointer, so each handler takes a reference to keep the stream alive
// should the work close it.
void MulticastStream::onFetchTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->runFetches();
}

// Every missing fragment still ahead of delivery is fetched once its fetch period has
// passed since it became known; the timer then waits for the next one to come due.
void MulticastStream::runFetches() {
    dropTimer(m_fetchTimer);
    if (isClosed()) return;
    const uint32_t time = now();
    bool candidates = false;
    uint32_t wait = m_fetchPeriod;
    std::vector<FragmentRecord*> due;
    for (auto& [sequence, record] : m_fragments) {
        // A record with a requester is already waiting for an answer, and onFetchTimedOut or
        // forgetState takes it further if none comes.
        if (sequence < m_nextToDeliver || record->hasData || (record->flags & FragmentRecord::kGivenUp) ||
            record->requester)
            continue;
        candidates = true;
        // kFetchEarliness lets a timer that fires slightly early still count. A record created at
        // 5000 with a period of 1000 is due at 6000 less that allowance; at 5400, if not yet due,
        // it asks for a wait of 600.
        const uint32_t ready = record->created + m_fetchPeriod - kFetchEarliness;
        if (serialBefore(time, ready)) {
            const uint32_t left = record->created + m_fetchPeriod - time;
            if (left < wait) wait = left;
        } else {
            due.push_back(retain(record));
        }
    }
    // Fetching happens after the walk, on retained records, as a callback from fetch may drop
    // records or close the stream.
    for (FragmentRecord* record : due) {
        if (!isClosed() && record->stream == this) fetch(record);
        release(record);
    }
    // Armed again even when everything was due; if the next run finds no candidate, the timer
    // rests until onAvailability starts it.
    if (candidates && !isClosed()) startFetchTimer(wait);
}

// The first source that has the fragment, was not asked for it yet and can answer
// before the window closes on it is asked; with none the fragment is given up.
void MulticastStream::fetch(FragmentRecord* record) {
    // Created at 1000 with a window of 8000 and a margin of 500, a fragment has its deadline at
    // 8500. At 6000 there are 2500 ms left, so a holder with a round trip of 2500 or more is
    // skipped.
    const uint32_t time = now();
    const uint32_t deadline = record->created + m_windowDuration - m_fetchMargin;
    if (serialBefore(time, deadline)) {
        const uint32_t left = deadline - time;
        HandleList sources(retainCounted, releaseCounted);
        snapshotStreamStates(m_fetchSources, sources);
        for (int32_t h = sources.next(0); h > 0; h = sources.next(h)) {
            auto* state = static_cast<StreamNeighborState*>(sources.objectAt(h));
            if (state->isClosed() || !record->isHeldBy(state) || record->wasAsked(state) ||
                state->controlRoundTrip() >= left)
                continue;
            if (state->requestFragment(record, left)) {
                // Sending the asked source to the back spreads requests over the holders.
                moveStateToEnd(m_fetchSources, state);
                return;
            }
        }
    }
    // Reached when the deadline has passed or no source accepted the request. The mark keeps
    // runFetches from trying again; an active subscriber reports the loss, unless the fetch margin
    // is 0.
    record->flags |= FragmentRecord::kGivenUp;
    if (asSubscriber() && isActive() && m_fetchMargin)
        m_group->callbacks().onFragmentUnobtainable(m_group, m_group->userContext(), this, m_context,
                                                    record->sequence);
}

void MulticastStream::onWindowTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->runWindow();
}

// The newest fragment that has waited the whole window moves delivery up to it; the
// timer then waits for the oldest younger one.
void MulticastStream::runWindow() {
    // For a window of 8000, take 10 aged 9000, 11 missing, 12 aged 8100 and 13 aged 300. The walk
    // from the top stops at 12 and moves delivery there, so 11 is given up and refused if it comes
    // later. The timer then waits 7700 ms for 13.
    dropTimer(m_windowTimer);
    if (isClosed()) return;
    const uint32_t time = now();
    for (auto it = m_fragments.rbegin(); it != m_fragments.rend(); ++it) {
        const FragmentRecord* record = it->second;
        if (!record->hasData || streamAgeAt(time, record->created) < m_windowDuration) continue;
        if (record->sequence >= m_nextToDeliver) skipTo(record->sequence);
        break;
    }
    if (isClosed()) return;
    uint32_t delay = m_windowDuration;
    for (const auto& [sequence, record] : m_fragments) {
        const uint32_t age = streamAgeAt(time, record->created);
        if (record->hasData && age < m_windowDuration) {
            if (m_windowDuration - age < delay) delay = m_windowDuration - age;
            break;
        }
    }
    rearm(m_windowTimer, delay, onWindowTimer);
}

void MulticastStream::skipTo(uint64_t sequence) {
    if (sequence > m_nextToDeliver) m_nextToDeliver = sequence;
}

void MulticastStream::onRelayTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->runRelay();
}

// Delivered fragments stay for relaying for the window and the relay margin; the end
// of the stream stays until the stream goes.
void MulticastStream::runRelay() {
    // With a window of 8000 and a margin of 2000, records are kept for 10000 ms. The highest one
    // past that age takes everything below it along, including records that never got data.
    // Records above m_nextToDeliver do not trigger this, however old they are.
    dropTimer(m_relayTimer);
    if (isClosed()) return;
    const uint32_t time = now();
    const uint32_t keep = m_windowDuration + m_relayMargin;
    for (auto it = m_fragments.rbegin(); it != m_fragments.rend(); ++it) {
        const FragmentRecord* record = it->second;
        if (!record->hasData || record->sequence > m_nextToDeliver || (record->type & kEndOfStream) ||
            streamAgeAt(time, record->created) < keep)
            continue;
        dropBelow(record->sequence + 1);
        break;
    }
    uint32_t delay = keep;
    for (const auto& [sequence, record] : m_fragments) {
        const uint32_t age = streamAgeAt(time, record->created);
        if (record->hasData && age < keep) {
            if (keep - age < delay) delay = keep - age;
            break;
        }
    }
    rearm(m_relayTimer, delay, onRelayTimer);
}

// The random extra time keeps streams started together from rotating in step.
void MulticastStream::startRotation() {
    const uint32_t jitter = m_group ? uint32_t(m_group->registry().nextRandom() % kRotationJitter) : 0;
    rearm(m_rotationTimer, kRotationPeriod + jitter, onRotationTimer);
}

void MulticastStream::onRotationTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->runRotation();
}

// While new fragments keep becoming known, one more slot is asked to be pushed by one
// more neighbour each period.
void MulticastStream::runRotation() {
    // Armed before the checks, so the rotation goes on through quiet periods.
    startRotation();
    if (!(m_flags & kAvailabilityChanged)) return;
    HandleList states(retainCounted, releaseCounted);
    snapshotStreamStates(m_pushRotation, states);
    for (int32_t h = states.next(0); h > 0; h = states.next(h)) {
        auto* state = static_cast<StreamNeighborState*>(states.objectAt(h));
        // Only a state that accepts the slot clears the flag and advances m_rotation. If each one
        // declines, both stay as they are and the same slot is tried again next period.
        if (!state->setOwnPushBit(m_rotation % StreamNeighborState::kOwnPushBits)) continue;
        m_flags &= ~kAvailabilityChanged;
        ++m_rotation;
        moveStateToEnd(m_pushRotation, state);
        return;
    }
}

void MulticastStream::onAvailabilityTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->runAvailability();
}

// One neighbour a period hears what this side has (every neighbour at once with
// availability to all); the timer rests once nobody has anything new to hear.
void MulticastStream::runAvailability() {
    dropTimer(m_availabilityTimer);
    if (isClosed()) return;
    HandleList recipients(retainCounted, releaseCounted);
    snapshotStreamStates(m_availabilityRecipients, recipients);
    for (int32_t h = recipients.next(0); h > 0; h = recipients.next(h)) {
        auto* state = static_cast<StreamNeighborState*>(recipients.objectAt(h));
        // With m_sendToAll the walk never stops early and ends without rearming; otherwise the
        // first neighbour that was sent something goes to the back and the timer is set for the
        // next. New data in storeFragment wakes a resting timer.
        if (!state->sendAvailability(m_available, m_fragmentsReceived) || m_sendToAll) continue;
        moveStateToEnd(m_availabilityRecipients, state);
        rearm(m_availabilityTimer, m_availabilityPeriod, onAvailabilityTimer);
        return;
    }
}

// The flags change before the callback, so a repeated call, even from inside it, returns at once
// and the end is reported at most once, and only for a stream that was active.
void MulticastStream::raiseEnded(bool idle) {
    if (m_flags & kEnded) return;
    const bool wasActive = isActive();
    m_flags |= kEnded;
    m_flags &= ~kActive;
    if (wasActive && m_group)
        m_group->callbacks().onStreamEnded(m_group, m_group->userContext(), this, m_context, idle);
}

// Ending and closing are separate: states and records stay for kCleanupDelay, leaving time to pass
// on the last fragments, and close() then removes them.
void MulticastStream::startCleanup() {
    dropTimer(m_cleanupTimer);
    if (m_group) m_cleanupTimer = m_group->instance().setTimer(kCleanupDelay, 0, onCleanupTimer, this, false);
}

void MulticastStream::onCleanupTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastStream> stream(retain(static_cast<MulticastStream*>(context)));
    stream->close();
}

// Final: the neighbour states close, the records go and the group forgets the stream.
void MulticastStream::close() {
    // A null m_group marks a finished close, so calling again does nothing. kClosed is set before
    // the states close, otherwise forgetState would request their fragments elsewhere. m_group is
    // cleared before removeStream, and the local reference keeps the object valid if the group
    // held the last one.
    if (!m_group) return;
    Adopted<MulticastStream> keep(retain(this));
    m_flags |= kClosed;
    m_flags &= ~kActive;
    closeStates();
    for (CallbackTimer** timer : {&m_idleTimer, &m_cleanupTimer, &m_windowTimer, &m_relayTimer,
                                  &m_rotationTimer, &m_fetchTimer, &m_availabilityTimer})
        dropTimer(*timer);
    while (!m_fragments.empty()) dropRecord(m_fragments.begin());
    PeerGroup* group = m_group;
    m_group = nullptr;
    group->removeStream(this);
}

}  // namespace net::p2p
