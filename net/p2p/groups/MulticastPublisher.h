#pragma once
// The publishing form of a multicast stream: messages are cut into numbered fragments
// of at most 1024 bytes, kept in the window as if received and pushed to neighbours
// that asked for their slots. A heartbeat fragment goes out when nothing else did for
// its interval; unpublishing sends the end-of-stream fragment.

#include <cstdint>

#include "net/p2p/groups/MulticastStream.h"

namespace net::p2p {

class MulticastPublisher final : public MulticastStream {
public:
    explicit MulticastPublisher(PeerGroup& group);
    ~MulticastPublisher() override;

    MulticastPublisher* asPublisher() override { return this; }
    void onAvailability(StreamNeighborState* from, const RangeSet& announced) override;

    // False once the stream is no longer active.
    bool writeMessage(const uint8_t* bytes, uint32_t length);
    // An interval of 0 stops the heartbeat; `emptyMessage` makes heartbeats carry an
    // empty message.
    void setHeartbeat(uint32_t intervalMs, bool emptyMessage);
    void unpublish();
    uint64_t nextSequence() const { return m_nextSequence; }

protected:
    void deliver(FragmentRecord* stored) override;

private:
    static void onHeartbeat(CallbackTimer* timer, uint64_t now, void* context);
    void writeFragment(uint8_t type, uint64_t remaining, const uint8_t* bytes, uint32_t length);

    uint64_t m_nextSequence = 1;
    uint32_t m_heartbeatInterval = 0;
    bool m_heartbeatMessage = false;
    uint32_t m_lastWrite = 0;
    CallbackTimer* m_heartbeatTimer = nullptr;
};

}  // namespace net::p2p
