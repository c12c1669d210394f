/*
 * Joins the fragments the base class stores into whole messages and hands them to the group's
 * callbacks. parseMetadata fills in the settings and start makes the stream active; after that,
 * new fragments come in through deliver and expired gaps through skipTo, both ending in
 * deliverReady. They share the cursor m_nextToDeliver, and messageBounds decides whether a message
 * is complete. A callback may close the stream, so the delivery loops hold a reference and test
 * the flags again on each round.
 */
#include "net/p2p/groups/MulticastSubscriber.h"

#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

// Clamps instead of truncating: 4294967296 becomes 4294967295, where a plain cast would give 0.
uint32_t metadataMs(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

}  // namespace

MulticastSubscriber::MulticastSubscriber(PeerGroup& group) : MulticastStream(group, false) {}

MulticastSubscriber::~MulticastSubscriber() = default;

// The record a publisher wrote: its settings become this stream's, its name option is
// decoded by the group's stream signature codec.
bool MulticastSubscriber::parseMetadata(const uint8_t* bytes, uint32_t length) {
    // m_metadataBuilt is set on success alone, so one record is accepted per stream. Options take
    // effect as they are read, before the rest of the record has been checked.
    if (!bytes || !length || bytes[0] != kMetadataMark || m_metadataBuilt) return false;
    const uint8_t* cursor = bytes + 1;
    const uint8_t* end = bytes + length;
    bool hasId = false;
    while (cursor < end) {
        uint64_t optionLength = 0;
        const uint32_t used = readOptionLength(cursor, optionLength, end);
        if (!used) return false;
        cursor += used;
        // A zero length closes the option list; bytes after it are not parsed, though they stay in
        // the stored copy of the record.
        if (!optionLength) break;
        const uint8_t* optionEnd = cursor + optionLength;
        uint64_t type = 0;
        const uint32_t typeLength = readVLU(cursor, type, optionEnd);
        if (!typeLength) return false;
        const uint8_t* value = cursor + typeLength;
        const auto valueLength = uint32_t(optionEnd - value);
        uint64_t number = 0;
        // Tried for every option, used by the timing ones: a value that is no VLU leaves that
        // setting as it was.
        const bool numeric = readVLU(value, number, optionEnd) != 0;
        switch (type) {
            case kOptionName: {
                const FlowSignatureCodec* codec = m_group->streamSignatureCodec();
                RefCounted* decoded = codec ? codec->decodeSignature(value, valueLength) : nullptr;
                // Without a codec, or when the result is not a DataBuffer, the name stays unset
                // and parsing goes on. Whatever was decoded goes back to the codec that made it,
                // once its bytes have been appended.
                if (auto* name = dynamic_cast<DataBuffer*>(decoded)) {
                    m_name.setLength(0);
                    m_hasName = m_name.appendBuffer(name);
                }
                if (decoded) codec->releaseSignature(decoded);
                break;
            }
            case kOptionStreamId:
                if (hasId || !valueLength || !setStreamId(value, valueLength)) return false;
                hasId = true;
                break;
            case kOptionPushToFour:
                m_pushLimit = kPublisherPushLimit;
                break;
            case kOptionWindow:
                if (numeric) setWindowDuration(metadataMs(number));
                break;
            case kOptionIdleTimeout:
                // Capped, so 600000 is taken as 450000. Zero is let through and turns the idle
                // check off, see runIdleCheck.
                if (numeric)
                    m_idleTimeout = number > kLongestIdleTimeoutFromMetadata ? kLongestIdleTimeoutFromMetadata
                                                                             : uint32_t(number);
                break;
            case kOptionAvailabilityPeriod:
                if (numeric) m_availabilityPeriod = metadataMs(number);
                break;
            case kOptionSendToAll:
                m_sendToAll = true;
                break;
            case kOptionFetchPeriod:
                if (numeric) m_fetchPeriod = metadataMs(number);
                break;
            // Unknown options are stepped over by their length, so they do not fail the record.
            default:
                break;
        }
        cursor = optionEnd;
    }
    if (!hasId || !m_metadata.append(bytes, length)) return false;
    m_metadataBuilt = true;
    return true;
}

bool MulticastSubscriber::start(void* context, uint32_t deliveryMode) {
    if (m_started || (m_flags & kEnded) || isClosed()) return false;
    m_started = true;
    m_context = context;
    m_mode = deliveryMode;
    // Has to come before deliverReady, whose loop runs only while the stream is active. Context
    // and mode are set by then too, since a message already waiting at the cursor is delivered
    // from inside this call.
    m_flags |= kActive;
    deliverReady();
    return true;
}

bool MulticastSubscriber::startIdleTimer() {
    dropTimer(m_idleTimer);
    if (!m_group || isClosed()) return false;
    // With a zero timeout the first check comes after 1000 ms rather than at once.
    m_idleTimer = m_group->instance().setTimer(m_idleTimeout ? m_idleTimeout : kIdleCheckPeriod,
                                               kIdleCheckPeriod, onIdleTimer, this, false);
    return m_idleTimer != nullptr;
}

void MulticastSubscriber::onIdleTimer(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastSubscriber> stream(retain(static_cast<MulticastSubscriber*>(context)));
    stream->runIdleCheck();
}

// No fragment for the idle timeout ends the stream; it stays known (and closed) until
// the cleanup removes it from the group.
void MulticastSubscriber::runIdleCheck() {
    if (!m_idleTimeout || isClosed()) return;
    const uint32_t time = now();
    // Unsigned subtraction stays right when the 32-bit clock wraps: last data at 4294967000 and a
    // time of 704 give 1000 ms.
    const uint32_t quiet = time - m_lastData;
    // Data came since the timer was set, so wait for the remainder: a timeout of 120000 with 50000
    // quiet gives 70000 more.
    if (quiet < m_idleTimeout) {
        dropTimer(m_idleTimer);
        m_idleTimer =
            m_group->instance().setTimer(m_idleTimeout - quiet, kIdleCheckPeriod, onIdleTimer, this, false);
        return;
    }
    Adopted<MulticastStream> keep(retain(this));
    raiseEnded(true);
    m_flags |= kClosed;
    m_flags &= ~kActive;
    closeStates();
    // The cleanup timer is not in this list, because the closed stream still has to be removed
    // later.
    for (CallbackTimer** timer :
         {&m_idleTimer, &m_windowTimer, &m_relayTimer, &m_rotationTimer, &m_fetchTimer, &m_availabilityTimer})
        dropTimer(*timer);
    startCleanup();
}

// A subscriber's first availability names where the running stream is: delivery starts
// one below its highest number, unless fragments already fixed the start.
void MulticastSubscriber::onAvailability(StreamNeighborState* from, const RangeSet& announced) {
    if (isClosed()) return;
    if (!(m_flags & kWindowStartFixed) && !announced.isEmpty()) {
        m_flags |= kWindowStartFixed;
        const uint64_t highest = announced.highest();
        // With a highest of 50 and the cursor at 1, everything below 49 is dropped. A highest of 1
        // drops nothing. This precedes the base class call, so the announcement is handled against
        // the new window start.
        if (highest >= 2 && m_nextToDeliver < highest - 1) dropBelow(highest - 1);
    }
    MulticastStream::onAvailability(from, announced);
}

// Shares kWindowStartFixed with onAvailability: whichever comes first sets the start, and the
// other then leaves it alone.
void MulticastSubscriber::fixWindowStart() {
    if (m_flags & kWindowStartFixed) return;
    FragmentRecord* first = lowestWithData();
    if (!first) return;
    m_flags |= kWindowStartFixed;
    dropBelow(first->sequence);
}

void MulticastSubscriber::deliver(FragmentRecord* stored) {
    if ((m_flags & kEndSeen) || !isActive()) return;
    Adopted<MulticastStream> keep(retain(this));
    fixWindowStart();
    // A complete message ahead of the cursor goes out early: with the cursor at 5, message 7 to 8
    // is delivered while 5 is missing, and deliverReady later steps over it by its kDelivered
    // flag. The stream test comes after fixWindowStart, which may have dropped the record.
    if (m_mode == kAsComplete && stored && stored->stream == this) {
        uint64_t first = 0, count = 0;
        if (messageBounds(stored->sequence, first, count) && first >= m_nextToDeliver)
            if (FragmentRecord* head = fragment(first); head && !(head->flags & FragmentRecord::kDelivered))
                deliverMessage(first, count);
    }
    deliverReady();
}

// Walks back to the first fragment, never below the cursor, then forward until a fragment has none
// remaining. Asked for 11 where 10, 11 and 12 have 2, 1 and 0 remaining, it gives first 10 and
// count 3. The outputs are written on success only.
bool MulticastSubscriber::messageBounds(uint64_t sequence, uint64_t& first, uint64_t& count) const {
    const FragmentRecord* record = fragment(sequence);
    if (!record || !record->hasData) return false;
    uint64_t start = sequence;
    while (!(record->type & kFirstFragment)) {
        if (start <= m_nextToDeliver) return false;
        record = fragment(--start);
        if (!record || !record->hasData) return false;
    }
    uint64_t last = start;
    while (record->remaining) {
        record = fragment(++last);
        if (!record || !record->hasData || (record->type & kFirstFragment)) return false;
    }
    first = start;
    count = last - start + 1;
    return true;
}

// In sequence order: whole messages are delivered, a fragment whose message start is
// gone is skipped with the fragments it says follow it, and an incomplete message
// waits (the window timer moves past it when its time is up).
void MulticastSubscriber::deliverReady() {
    Adopted<MulticastStream> keep(retain(this));
    while (!(m_flags & kEndSeen) && isActive() && !isClosed()) {
        FragmentRecord* record = fragment(m_nextToDeliver);
        if (!record || !record->hasData) return;
        if (record->type & kFirstFragment) {
            uint64_t first = 0, count = 0;
            if (!messageBounds(m_nextToDeliver, first, count)) return;
            if (!(record->flags & FragmentRecord::kDelivered)) deliverMessage(first, count);
            m_nextToDeliver = first + count;
        } else {
            // The skip ends at most one past the highest number seen, whatever the fragment
            // claims. At 20 with a highest of 22, 1 remaining moves to 22 and 5 remaining moves to
            // 23. Comparing before adding one keeps a huge count from overflowing.
            const uint64_t limit =
                m_highestSeen + 1 > m_nextToDeliver + 1 ? m_highestSeen + 1 : m_nextToDeliver + 1;
            const uint64_t skip = record->remaining < limit - m_nextToDeliver - 1 ? record->remaining + 1
                                                                                  : limit - m_nextToDeliver;
            m_nextToDeliver += skip;
        }
    }
}

// Callers must have had messageBounds succeed for this range, as the records are used without a
// null test. They are flagged delivered before the callback, so a nested delivery does not repeat
// them.
void MulticastSubscriber::deliverMessage(uint64_t first, uint64_t count) {
    uint64_t total = 0;
    bool end = false;
    for (uint64_t s = first; s < first + count; ++s) {
        FragmentRecord* record = fragment(s);
        total += record->data.length();
        end |= (record->type & kEndOfStream) != 0;
        record->flags |= FragmentRecord::kDelivered;
    }
    const FragmentRecord* head = fragment(first);
    // Heartbeats, an end mark without data and totals beyond 32 bits are not handed up, but still
    // count as delivered below. An end fragment that carries data is handed up first.
    const bool deliverable = !(head->type & kNotDelivered) && total <= UINT32_MAX && !(end && total == 0);
    if (deliverable) {
        DataBuffer joined;
        joined.init(nullptr, 0, DataBuffer::kGrowable);
        for (uint64_t s = first; s < first + count; ++s) joined.appendBuffer(&fragment(s)->data);
        // The joined bytes live in a local buffer, so the pointer is valid only during the
        // callback.
        m_group->callbacks().onStreamMessage(m_group, m_group->userContext(), this, m_context, joined.bytes(),
                                             joined.length(), first, uint32_t(count));
    }
    ++m_counters.messagesDelivered;
    m_counters.fragmentsDelivered += count;
    if (end && !isClosed()) {
        // Set before the end is raised, so that no further message is delivered. Closing is left
        // to the idle check, restarted here.
        m_flags |= kEndSeen;
        raiseEnded(false);
        startIdleTimer();
    }
}

// Delivery moves on to `sequence`: what can be delivered on the way is, the rest is
// given up.
void MulticastSubscriber::skipTo(uint64_t sequence) {
    Adopted<MulticastStream> keep(retain(this));
    // Each round moves the cursor or leaves the loop. From 10 to 15, with 10 incomplete, 11 and 12
    // unknown and 13 to 14 a whole message: 10 is given up, the cursor jumps from 11 to 13, and
    // the message is delivered.
    while (m_nextToDeliver < sequence && !isClosed()) {
        deliverReady();
        if (m_nextToDeliver >= sequence || isClosed()) break;
        if (FragmentRecord* stuck = fragment(m_nextToDeliver)) {
            stuck->flags |= FragmentRecord::kGivenUp;
            ++m_nextToDeliver;
            continue;
        }
        const auto after = m_fragments.lower_bound(m_nextToDeliver);
        m_nextToDeliver = after == m_fragments.end() || after->first > sequence ? sequence : after->first;
    }
    if (m_nextToDeliver < sequence) m_nextToDeliver = sequence;
    deliverReady();
}

}  // namespace net::p2p
