#pragma once
// The endpoint of session ID 0: it answers the handshake chunks that arrive before a
// session exists and sends the instance's control chunks, one chunk per packet, from a
// queue that each interface drains when it can take a datagram.

#include <cstdint>

#include "net/p2p/Packet.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/support/HandleList.h"

namespace net::p2p {

class StartupEndpoint final : public PacketEndpoint {
public:
    // Control chunks go before the data of any session.
    static constexpr uint32_t kPriority = 7;
    static constexpr uint32_t kHelloTagLength = 16;

    // The instance owns the endpoint and outlives it.
    explicit StartupEndpoint(RtmfpInstance& instance)
        : m_instance(instance), m_queue(retainCounted, releaseCounted) {}

    // Queues one chunk for `receiverSessionId` at `to`; a negative interface queues a copy
    // on every interface. `session` (may be null) gives the keys and is kept until sent.
    bool queueChunk(uint8_t type, const uint8_t* body, uint32_t length, PacketEndpoint* session,
                    uint32_t receiverSessionId, int32_t interfaceId, const PeerAddress& to, bool startup);
    uint32_t queuedCount() const { return m_queue.count(); }

    // A hello that an open session received on behalf of a requester: answered on every
    // interface when it names this peer.
    bool onForwardedHello(const uint8_t* body, uint32_t length);

    SendResult sendOn(int32_t interfaceId, uint32_t priority) override;
    void onPacket(const ReceivedPacket& packet) override;
    bool isIdle() const override { return m_queue.count() == 0; }

private:
    class QueuedChunk;
    bool queueOne(QueuedChunk* chunk);
    bool onInitiatorHello(const uint8_t* body, uint32_t length, const ReceivedPacket& packet);
    bool answerHello(const InitiatorHello& hello, const PeerAddress& requester, int32_t interfaceId);
    bool onInitiatorKeying(const uint8_t* body, uint32_t length, const ReceivedPacket& packet);

    RtmfpInstance& m_instance;
    HandleList m_queue;
};

}  // namespace net::p2p
