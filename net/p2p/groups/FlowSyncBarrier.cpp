#include "net/p2p/groups/FlowSyncBarrier.h"

#include "net/p2p/RecvFlow.h"

namespace net::p2p {

// A flow and the delivery mode it had before it was held.
class FlowSyncBarrier::HeldFlow final : public RefCounted {
public:
    explicit HeldFlow(RecvFlow* flow) : flow(retain(flow)), modeBefore(flow->deliveryMode()) {}
    ~HeldFlow() override { release(flow); }

    static bool lessByFlow(const void* left, const void* right) {
        return lessByAddress(static_cast<const HeldFlow*>(left)->flow,
                             static_cast<const HeldFlow*>(right)->flow);
    }
    static bool equalByFlow(const void* left, const void* right) {
        return static_cast<const HeldFlow*>(left)->flow == static_cast<const HeldFlow*>(right)->flow;
    }

    RecvFlow* const flow;
    const uint32_t modeBefore;
};

class FlowSyncBarrier::Entry final : public RefCounted {
public:
    explicit Entry(uint32_t expected) : expected(expected) {}

    // Every flow still paused gets its mode back.
    void restoreModes() {
        held.forEach(
            [](void* element, void*) {
                auto* record = static_cast<HeldFlow*>(element);
                if (record->flow->deliveryMode() == RecvFlow::kPaused)
                    record->flow->setDeliveryMode(record->modeBefore);
                return true;
            },
            nullptr);
    }

    const uint32_t expected;
    UniqueSet held{HeldFlow::lessByFlow, HeldFlow::equalByFlow, retainCounted, releaseCounted};
};

bool FlowSyncBarrier::hold(RecvFlow* flow, uint64_t syncId, uint32_t expectedCount) {
    if (!flow) return false;
    auto* entry = static_cast<Entry*>(m_entries.get(syncId));
    if (!entry) {
        Adopted<Entry> made(new Entry(expectedCount));
        if (!m_entries.set(syncId, made.get())) return false;
        entry = made.get();
    }
    Adopted<HeldFlow> record(new HeldFlow(flow));
    if (entry->held.contains(record.get())) return true;
    if (flow->deliveryMode() == RecvFlow::kInOrder) flow->setDeliveryMode(RecvFlow::kPaused);
    const bool added = entry->held.insert(record.get());
    if (!added || entry->held.count() >= entry->expected) letGo(syncId, entry);
    return added;
}

// The entry leaves the map before any flow resumes, so a flow whose delivery brings a
// new hold of the same id starts a new sync.
void FlowSyncBarrier::letGo(uint64_t syncId, Entry* entry) {
    Adopted<Entry> kept(retain(entry));
    m_entries.remove(syncId);
    entry->restoreModes();
}

}  // namespace net::p2p
