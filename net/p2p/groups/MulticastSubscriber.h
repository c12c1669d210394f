#pragma once
// The subscribing form of a multicast stream: made from a metadata record, it joins
// fragments into messages and delivers them to the group's callbacks in sequence order.
// Delivery starts at the first fragment stored, or one below the highest sequence of
// the first availability heard (joining a stream that runs already); a message whose
// fragments do not all come within the window is skipped. No fragment for the idle
// timeout ends the stream.

#include <cstdint>

#include "net/p2p/groups/MulticastStream.h"

namespace net::p2p {

class MulticastSubscriber final : public MulticastStream {
public:
    // Delivery modes: in order, or each message as soon as it is complete.
    static constexpr uint32_t kInOrder = 0;
    static constexpr uint32_t kAsComplete = 1;

    explicit MulticastSubscriber(PeerGroup& group);
    ~MulticastSubscriber() override;

    MulticastSubscriber* asSubscriber() override { return this; }
    void onAvailability(StreamNeighborState* from, const RangeSet& announced) override;

    // False without the "!" mark, for an option list that does not parse, a second stream
    // id or none.
    bool parseMetadata(const uint8_t* bytes, uint32_t length);
    // Once, and not after the stream ended; makes the stream active.
    bool start(void* context, uint32_t deliveryMode);
    // The idle check, from the moment the group made the stream.
    bool startIdleTimer();

protected:
    void deliver(FragmentRecord* stored) override;
    void skipTo(uint64_t sequence) override;

private:
    static void onIdleTimer(CallbackTimer* timer, uint64_t now, void* context);
    void runIdleCheck();
    void fixWindowStart();
    // The first sequence and the fragment count of the message `sequence` belongs to;
    // false while one of its fragments is missing.
    bool messageBounds(uint64_t sequence, uint64_t& first, uint64_t& count) const;
    void deliverMessage(uint64_t first, uint64_t count);
    void deliverReady();

    uint32_t m_mode = kInOrder;
    bool m_started = false;
};

}  // namespace net::p2p
