#include "net/p2p/groups/GroupServerChannel.h"

#include "net/p2p/FlowSignature.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

int32_t kindOf(const RecvFlow* flow) {
    const auto* signature = dynamic_cast<const FlowSignature*>(flow->signature());
    return signature ? signature->kind() : FlowSignature::kUnset;
}

bool channelMetadata(const FlowSignatureCodec& codec, DataBuffer& out) {
    Adopted<FlowSignature> signature(new FlowSignature);
    return signature->setKind(FlowSignature::kTaggedGC) && out.init(nullptr, 0, DataBuffer::kGrowable) &&
           codec.encodeSignature(signature.get(), out);
}

}  // namespace

GroupServerChannel::GroupServerChannel(GroupContext& context) : m_context(context) {}

GroupServerChannel::~GroupServerChannel() {
    close();
}

bool GroupServerChannel::open(const uint8_t* groupId, uint32_t groupIdLength, RecvFlow* serverFlow) {
    if (m_closed || m_channel || !serverFlow || !groupId) return false;
    RtmfpSession* session = serverFlow->session();
    if (!session || session->state() != RtmfpSession::kOpen) return false;
    RtmfpInstance& instance = m_context.peerGroup()->instance();
    DataBuffer metadata, message;
    const uint8_t first = kJoinMessage;
    if (!channelMetadata(instance.signatureCodec(), metadata) ||
        !message.init(nullptr, 0, DataBuffer::kGrowable) || !message.append(&first, 1) ||
        !appendOption(kGroupIdOption, groupId, groupIdLength, &message))
        return false;
    Adopted<SendFlow> flow(new SendFlow(instance, this, nullptr, kChannelCapacity, kChannelPriority));
    if (!flow->addOption(RecvFlow::kOptionMetadata, metadata.bytes(), metadata.length()) ||
        !flow->attach(*session) || !flow->setReturnAssociation(*serverFlow) ||
        !flow->writeMessage(message.bytes(), message.length())) {
        flow->setListener(&m_context.peerGroup()->registry().orphanage(), nullptr);
        flow->close();
        return false;
    }
    m_channel = retain(flow.get());
    return true;
}

void GroupServerChannel::close() {
    if (m_closed) return;
    m_closed = true;
    SessionListener& orphanage = m_context.peerGroup()->registry().orphanage();
    if (SendFlow* channel = m_channel) {
        m_channel = nullptr;
        channel->setListener(&orphanage, nullptr);
        channel->close();
        release(channel);
    }
    if (RecvFlow* control = m_control) {
        m_control = nullptr;
        control->setListener(&orphanage, nullptr);
        if (control->isOpen()) control->reject();
        release(control);
    }
}

// A flow left undecided is refused by its session; it lingers, and must not keep this
// channel as its listener.
void GroupServerChannel::onIncomingFlow(RecvFlow* flow) {
    if (!flow) return;
    if (!m_closed && !m_context.isClosing() && !m_control && kindOf(flow) == FlowSignature::kTaggedGC &&
        flow->accept(kReceiveWindow, this, nullptr, RecvFlow::kInOrder)) {
        m_control = retain(flow);
        return;
    }
    flow->setListener(&m_context.peerGroup()->registry().orphanage(), nullptr);
}

void GroupServerChannel::onFlowMessage(RecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                                       uint32_t) {
    if (m_closed || m_context.isClosing() || flow != m_control || !bytes) return;
    uint64_t type;
    const uint32_t used = readVLU(bytes, type, bytes + length);
    if (!used || length - used != kPeerIdLength) return;
    Adopted<GroupServerChannel> keep(retain(this));
    if (type == kIntroducePeer)
        m_context.addPeer(bytes + used, kPeerIdLength, 0);
    else if (type == kMemberHint)
        m_context.addPeer(bytes + used, kPeerIdLength, 2);
}

}  // namespace net::p2p
