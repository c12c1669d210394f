#pragma once
// A group's channel to the connection's server, for groups whose specifier enables it:
// a flow to the server that names the group (signature "GC", first message 0x01 and an
// option 21 with the group ID), answering the connection's control flow from the server.
// The server answers with flows that name the channel as the one they answer: the first
// "GC" flow becomes the group control flow, whose messages introduce peers (VLU 11, the
// peer ID: added and connected; VLU 27: recorded as a member hint). Each "FD" flow
// feeds one multicast stream, named by its first message (ServerStreamRecord.h); a
// second flow for a stream already fed is closed. Flows of other kinds are left
// undecided, so the session refuses them.
//
// The channel is the listener of its flows and keeps them until it closes (a group has
// one control flow from the server for its lifetime; a stream flow goes with its stream);
// then they go to the group registry's orphanage, which hears nothing. What the server
// opens is bounded: one record per stream of the peer group, and as many stream flows
// waiting for their first message.

#include <cstdint>

#include "net/p2p/SessionListener.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class DataBuffer;
class GroupContext;
class MulticastStream;
class RecvFlow;
class RtmfpInstance;
class SendFlow;
class ServerStreamRecord;

class GroupServerChannel final : public RefCounted, public SessionListener {
public:
    static constexpr uint32_t kChannelCapacity = 0x10000;
    static constexpr uint32_t kChannelPriority = 3;
    static constexpr uint32_t kReceiveWindow = 0x1FC00;
    static constexpr uint8_t kJoinMessage = 0x01;
    static constexpr uint64_t kGroupIdOption = 21;
    static constexpr uint64_t kIntroducePeer = 11;
    static constexpr uint64_t kMemberHint = 27;
    static constexpr uint32_t kPeerIdLength = 32;
    static constexpr uint32_t kMaxPendingStreamFlows = 256;

    // The bytes of a tagged flow signature of `kind`.
    static bool signatureBytes(RtmfpInstance& instance, int32_t kind, DataBuffer& out);

    // The context owns the channel and closes it before it goes.
    explicit GroupServerChannel(GroupContext& context);
    ~GroupServerChannel() override;

    // Opens the channel on the session of `serverFlow` and writes the first message;
    // false when the channel is open already, no open server flow is given or the flow
    // cannot be opened (it is closed again).
    bool open(const uint8_t* groupId, uint32_t groupIdLength, RecvFlow* serverFlow);
    void close();

    GroupContext& context() const { return m_context; }
    SendFlow* channel() const { return m_channel; }
    RecvFlow* controlFlow() const { return m_control; }
    uint32_t pendingStreamFlows() const { return m_pending.count(); }
    uint32_t streamRecordCount() const { return m_records.count(); }
    ServerStreamRecord* recordOf(const MulticastStream* stream) const;

    // The stream wants `sequence` from the server; a request that cannot be sent ends
    // the requests for the stream.
    void requestFragment(MulticastStream* stream, uint64_t sequence);
    // The stream is gone: its record closes.
    void dropRecord(MulticastStream* stream);

    void onIncomingFlow(RecvFlow* flow) override;
    void onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                       uint64_t sequenceNumber, uint32_t fragments) override;
    void onFlowClosed(RecvFlow* flow, void* context, uint32_t how) override;
    void onFlowReleased(RtmfpFlow* flow, void* context, uint32_t exceptionCode) override;

private:
    // `context` as one of this channel's records, or null.
    ServerStreamRecord* knownRecord(void* context) const;
    void startStream(RecvFlow* flow, const uint8_t* bytes, uint32_t length);
    void dropFlow(RecvFlow* flow);

    GroupContext& m_context;
    SendFlow* m_channel = nullptr;
    RecvFlow* m_control = nullptr;
    // Stream flows before their first message (retained), and the records by stream.
    HandleList m_pending;
    SortedMap m_records;
    bool m_closed = false;
};

}  // namespace net::p2p
