#pragma once
// A multicast stream the connection's server feeds, through the group's server channel
// (GroupServerChannel.h). The server's stream flow ("FD") carries, after its first
// message (the stream's metadata record):
//   VLU 0x20 and one fragment (MulticastStream.h fragment bytes)
//   VLU 0x22 and a VLU fragment number the server has
//   VLU 0x25: asks for a statistics report
// Messages back go on a control flow ("FC") opened on first use, answering the stream
// flow: 0x2B and a VLU fragment number (a fetch, given up after 2 s unanswered), 0x2D and
// a VLU fragment number (a fragment the stream turned down), and 0x25 with the report,
// an option list of VLU values (types 13 and 14 only when IP multicast brought the
// stream anything; then 0 to 12, see StatisticsOption).
//
// Server messages are outside input: each is read within its length, and anything that
// does not parse is ignored.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class DataBuffer;
class GroupServerChannel;
class IpMulticastReception;
class MulticastStream;
class RecvFlow;
class SendFlow;

class ServerStreamRecord final : public RefCounted {
public:
    // Types of the messages on the stream flow.
    static constexpr uint64_t kFragment = 0x20;
    static constexpr uint64_t kAvailability = 0x22;
    static constexpr uint64_t kStatisticsRequest = 0x25;
    // First bytes of the messages to the server.
    static constexpr uint8_t kFetchRequest = 0x2B;
    static constexpr uint8_t kTurnedDown = 0x2D;
    static constexpr uint8_t kStatistics = 0x25;
    static constexpr uint32_t kControlCapacity = 0x10000;
    static constexpr uint32_t kControlPriority = 1;
    static constexpr uint32_t kFetchLimit = 2000;
    // What a server-fed stream leaves to the server: the fragments its neighbours cannot
    // supply this long before its window closes on them.
    static constexpr uint32_t kFetchMargin = 2000;

    enum StatisticsOption : uint64_t {
        kHighestDelivered = 0,
        kFragmentsDelivered = 1,
        kBytesDelivered = 2,
        kFragmentsFromServer = 3,
        kBytesFromServer = 4,
        kFragmentsPushedToPeers = 5,
        kBytesPushedToPeers = 6,
        kFragmentsRequestedByPeers = 7,
        kBytesRequestedByPeers = 8,
        kFragmentsPushedFromPeers = 9,
        kBytesPushedFromPeers = 10,
        kFragmentsRequestedFromPeers = 11,
        kBytesRequestedFromPeers = 12,
        kFragmentsFromIpMulticast = 13,
        kBytesFromIpMulticast = 14,
    };

    // Retains the stream and the data flow; the channel outlives the record, which it
    // closes first.
    ServerStreamRecord(GroupServerChannel& channel, MulticastStream* stream, RecvFlow* dataFlow);
    ~ServerStreamRecord() override;

    MulticastStream* stream() const { return m_stream; }
    RecvFlow* dataFlow() const { return m_data; }
    SendFlow* controlFlow() const { return m_control; }
    bool isClosed() const { return m_closed; }
    uint64_t highestDelivered() const { return m_highestDelivered; }
    uint64_t fragmentsDelivered() const { return m_fragmentsDelivered; }
    uint64_t bytesDelivered() const { return m_bytesDelivered; }
    uint64_t fragmentsFromServer() const { return m_fragmentsFromServer; }
    uint64_t bytesFromServer() const { return m_bytesFromServer; }

    // A message on the data flow after the first.
    void onMessage(const uint8_t* bytes, uint32_t length);
    // The stream delivered a message of `count` fragments from `first`.
    void onDelivered(uint64_t first, uint32_t count, uint32_t length);
    bool requestFragment(uint64_t sequence);
    bool sendStatistics();
    // The whole report, from its 0x25 on.
    bool buildStatistics(DataBuffer& out) const;
    // The control flow was given up.
    void onControlReleased();
    // A last report, then both flows close.
    void close();

private:
    bool ensureControlFlow();
    bool sendNumber(uint8_t first, uint64_t value, uint32_t limit);

    GroupServerChannel& m_channel;
    MulticastStream* m_stream;
    RecvFlow* m_data;
    SendFlow* m_control = nullptr;
    uint64_t m_highestDelivered = 0;
    uint64_t m_fragmentsDelivered = 0;
    uint64_t m_bytesDelivered = 0;
    uint64_t m_fragmentsFromServer = 0;
    uint64_t m_bytesFromServer = 0;
    bool m_closed = false;
};

}  // namespace net::p2p
