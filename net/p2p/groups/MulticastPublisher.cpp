#include "net/p2p/groups/MulticastPublisher.h"

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "net/p2p/support/Timer.h"

namespace net::p2p {

MulticastPublisher::MulticastPublisher(PeerGroup& group) : MulticastStream(group, true) {
    m_lastWrite = group.now();
}

MulticastPublisher::~MulticastPublisher() {
    dropTimer(m_heartbeatTimer);
}

// A message is cut into the fewest fragments of at most 1024 bytes, their sizes
// differing by one byte at most; each but the last says how many follow it.
bool MulticastPublisher::writeMessage(const uint8_t* bytes, uint32_t length) {
    if (!isActive() || isClosed() || (!bytes && length)) return false;
    Adopted<MulticastStream> keep(retain(this));
    const uint32_t count = length ? (length + kFragmentSize - 1) / kFragmentSize : 1;
    const uint32_t base = length / count;
    const uint32_t larger = length % count;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count && !isClosed(); ++i) {
        const uint32_t size = base + (i < larger ? 1 : 0);
        writeFragment(i == 0 ? kFirstFragment : 0, count - 1 - i, bytes ? bytes + offset : nullptr, size);
        offset += size;
    }
    return true;
}

void MulticastPublisher::writeFragment(uint8_t type, uint64_t remaining, const uint8_t* bytes,
                                       uint32_t length) {
    m_lastWrite = now();
    storeFragment(nullptr, type, m_nextSequence++, remaining, bytes, length);
}

void MulticastPublisher::setHeartbeat(uint32_t intervalMs, bool emptyMessage) {
    m_heartbeatInterval = intervalMs;
    m_heartbeatMessage = emptyMessage;
    dropTimer(m_heartbeatTimer);
    if (intervalMs && m_group && !isClosed())
        m_heartbeatTimer = m_group->instance().setTimer(intervalMs, intervalMs, onHeartbeat, this, false);
}

void MulticastPublisher::onHeartbeat(CallbackTimer*, uint64_t, void* context) {
    Adopted<MulticastPublisher> publisher(retain(static_cast<MulticastPublisher*>(context)));
    if (!publisher->isActive() || publisher->isClosed()) {
        dropTimer(publisher->m_heartbeatTimer);
        return;
    }
    const uint32_t time = publisher->now();
    if (time - publisher->m_lastWrite >= publisher->m_heartbeatInterval)
        publisher->writeFragment(publisher->m_heartbeatMessage ? kFirstFragment : kHeartbeatFragment, 0,
                                 nullptr, 0);
}

void MulticastPublisher::unpublish() {
    if (!isActive() || isClosed()) return;
    Adopted<MulticastStream> keep(retain(this));
    writeFragment(kEndFragment, 0, nullptr, 0);
    dropTimer(m_heartbeatTimer);
    m_flags &= ~kActive;
    m_flags |= kEnded;
    startCleanup();
}

// Neighbours of a publisher have nothing it lacks: what they announce only tells it
// who holds what, and a neighbour that claims fragments beyond the last written one
// is pushed nothing more.
void MulticastPublisher::onAvailability(StreamNeighborState* from, const RangeSet& announced) {
    if (isClosed() || !from || announced.isEmpty()) return;
    if (announced.highest() >= m_nextSequence) from->clearNeighbourPushMask();
    for (auto& [sequence, record] : m_fragments)
        if (announced.contains(sequence) && !record->isHeldBy(from)) record->holders.append(from);
}

void MulticastPublisher::deliver(FragmentRecord* stored) {
    if (stored && stored->sequence >= m_nextToDeliver) m_nextToDeliver = stored->sequence + 1;
}

}  // namespace net::p2p
