#pragma once
// Holds receiving flows until every flow of one synchronisation has arrived. Flows that
// carry the same sync id come in one by one, each telling how many flows the sync
// expects (the first one's count stands). A flow that delivers in order is paused while
// it waits; when the expected number is held, every flow still paused gets back the mode
// it had and the sync is forgotten, so a later flow with the same id starts a new one.
// A flow held twice by one sync counts once.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class RecvFlow;

class FlowSyncBarrier final : public RefCounted {
public:
    // False when the sync or the flow could not be recorded; a flow the sync had already
    // taken is then let go again.
    bool hold(RecvFlow* flow, uint64_t syncId, uint32_t expectedCount);
    // The syncs still waiting for flows.
    uint32_t waitingCount() const { return m_entries.count(); }

private:
    class Entry;
    class HeldFlow;

    void letGo(uint64_t syncId, Entry* entry);

    IntegerMap m_entries;
};

}  // namespace net::p2p
