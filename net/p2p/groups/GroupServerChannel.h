#pragma once
// A group's channel to the connection's server, for groups whose specifier enables it:
// a flow to the server that names the group (signature "GC", first message 0x01 and an
// option 21 with the group ID), answering the connection's control flow from the server.
// The server answers with flows that name the channel as the one they answer: the first
// "GC" flow becomes the group control flow, whose messages introduce peers (VLU 11, the
// peer ID: added and connected; VLU 27: recorded as a member hint). Flows of other
// kinds are left undecided, so the session refuses them.
//
// The channel is the listener of its flows and keeps both until it closes (a group has
// one control flow from the server for its lifetime); then they go to the group
// registry's orphanage, which hears nothing.

#include <cstdint>

#include "net/p2p/SessionListener.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class GroupContext;
class RecvFlow;
class SendFlow;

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

    // The context owns the channel and closes it before it goes.
    explicit GroupServerChannel(GroupContext& context);
    ~GroupServerChannel() override;

    // Opens the channel on the session of `serverFlow` and writes the first message;
    // false when the channel is open already, no open server flow is given or the flow
    // cannot be opened (it is closed again).
    bool open(const uint8_t* groupId, uint32_t groupIdLength, RecvFlow* serverFlow);
    void close();

    SendFlow* channel() const { return m_channel; }
    RecvFlow* controlFlow() const { return m_control; }

    void onIncomingFlow(RecvFlow* flow) override;
    void onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                       uint64_t sequenceNumber, uint32_t fragments) override;

private:
    GroupContext& m_context;
    SendFlow* m_channel = nullptr;
    RecvFlow* m_control = nullptr;
    bool m_closed = false;
};

}  // namespace net::p2p
