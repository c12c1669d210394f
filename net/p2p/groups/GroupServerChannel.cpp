/*
 * Writes a join message on a new flow to the server, then sorts the flows that come back by
 * signature kind. A stream flow passes through two stages: it waits in the pending list with a
 * null context until its first message, then a record takes it over and becomes its listener
 * context. Later events are routed by that context first, then by membership in the pending list,
 * then by comparison with the control flow. Code that gives up a flow hands it to the orphanage
 * before closing or rejecting it, so the resulting events do not come back here.
 */
#include "net/p2p/groups/GroupServerChannel.h"

#include "net/p2p/FlowSignature.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/MulticastSubscriber.h"
#include "net/p2p/groups/ServerStreamRecord.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

// A missing signature, or one of another class, yields kUnset rather than a null dereference.
int32_t kindOf(const RecvFlow* flow) {
    const auto* signature = dynamic_cast<const FlowSignature*>(flow->signature());
    return signature ? signature->kind() : FlowSignature::kUnset;
}

}  // namespace

bool GroupServerChannel::signatureBytes(RtmfpInstance& instance, int32_t kind, DataBuffer& out) {
    Adopted<FlowSignature> signature(new FlowSignature);
    return signature->setKind(kind) && out.init(nullptr, 0, DataBuffer::kGrowable) &&
           instance.signatureCodec().encodeSignature(signature.get(), out);
}

GroupServerChannel::GroupServerChannel(GroupContext& context)
    : m_context(context),
      m_pending(retainCounted, releaseCounted),
      m_records(lessByAddress, equalByAddress) {}

GroupServerChannel::~GroupServerChannel() {
    close();
}

// Succeeds at most once: a stored channel or an earlier close makes it return false. A failed
// attempt leaves m_channel null, so it can be repeated.
bool GroupServerChannel::open(const uint8_t* groupId, uint32_t groupIdLength, RecvFlow* serverFlow) {
    if (m_closed || m_channel || !serverFlow || !groupId) return false;
    RtmfpSession* session = serverFlow->session();
    if (!session || session->state() != RtmfpSession::kOpen) return false;
    RtmfpInstance& instance = m_context.peerGroup()->instance();
    DataBuffer metadata, message;
    const uint8_t first = kJoinMessage;
    if (!signatureBytes(instance, FlowSignature::kTaggedGC, metadata) ||
        !message.init(nullptr, 0, DataBuffer::kGrowable) || !message.append(&first, 1) ||
        !appendOption(kGroupIdOption, groupId, groupIdLength, &message))
        return false;
    // The Adopted holds the creation reference and drops it on return; the retain below gives
    // m_channel a reference of its own.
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
    // Set before anything is torn down, so a nested close returns at once and flows or messages
    // arriving meanwhile are not taken up.
    m_closed = true;
    Adopted<GroupServerChannel> keep(retain(this));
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
    // Removing the entry drops the list's reference, so the flow is held separately until dropFlow
    // is done with it.
    while (m_pending.count()) {
        Adopted<RecvFlow> flow(retain(static_cast<RecvFlow*>(m_pending.first())));
        m_pending.removeFirst();
        dropFlow(flow.get());
    }
    // The records are copied to a retaining list and the map is emptied before the first one
    // closes. A call back into dropRecord or recordOf then finds nothing, and the map is not
    // changed while it is being walked.
    HandleList records(retainCounted, releaseCounted);
    m_records.forEach(
        [](RefCounted*, RefCounted* value, void* list) {
            static_cast<HandleList*>(list)->append(value);
            return true;
        },
        &records);
    m_records.clear();
    for (int32_t h = records.next(0); h > 0; h = records.next(h))
        static_cast<ServerStreamRecord*>(records.objectAt(h))->close();
}

ServerStreamRecord* GroupServerChannel::recordOf(const MulticastStream* stream) const {
    return static_cast<ServerStreamRecord*>(m_records.get(stream));
}

// The context must be null or point to a live record, because its stream is read before the
// lookup. A record already taken out of the map gives null, so late events for it are ignored.
ServerStreamRecord* GroupServerChannel::knownRecord(void* context) const {
    auto* record = static_cast<ServerStreamRecord*>(context);
    return record && recordOf(record->stream()) == record ? record : nullptr;
}

void GroupServerChannel::dropFlow(RecvFlow* flow) {
    flow->setListener(&m_context.peerGroup()->registry().orphanage(), nullptr);
    if (flow->isOpen()) flow->reject();
}

// The record is held across the call in case sending leads to its removal. Setting the margin to 0
// undoes what startStream set.
void GroupServerChannel::requestFragment(MulticastStream* stream, uint64_t sequence) {
    ServerStreamRecord* record = recordOf(stream);
    if (!record) return;
    Adopted<ServerStreamRecord> keep(retain(record));
    if (!record->requestFragment(sequence)) stream->setFetchMargin(0);
}

// Removal comes before close, so a nested call for the same stream finds no record; the extra
// reference replaces the one the map gives up.
void GroupServerChannel::dropRecord(MulticastStream* stream) {
    ServerStreamRecord* record = recordOf(stream);
    if (!record) return;
    Adopted<ServerStreamRecord> keep(retain(record));
    m_records.remove(stream);
    record->close();
}

// A flow left undecided is refused by its session; it lingers, and must not keep this
// channel as its listener.
void GroupServerChannel::onIncomingFlow(RecvFlow* flow) {
    if (!flow) return;
    if (!m_closed && !m_context.isClosing()) {
        const int32_t kind = kindOf(flow);
        // accept comes last in the condition, so a flow is accepted only when it will also be
        // kept. A second flow of this kind falls through to the orphanage.
        if (kind == FlowSignature::kTaggedGC && !m_control &&
            flow->accept(kReceiveWindow, this, nullptr, RecvFlow::kInOrder)) {
            m_control = retain(flow);
            return;
        }
        // With 256 flows waiting the count test fails and the next one is left unaccepted.
        // In-order delivery matters here because the first message has to be the one that names
        // the stream.
        if (kind == FlowSignature::kTaggedFD && m_pending.count() < kMaxPendingStreamFlows &&
            flow->accept(kReceiveWindow, this, nullptr, RecvFlow::kInOrder)) {
            m_pending.append(flow);
            return;
        }
    }
    flow->setListener(&m_context.peerGroup()->registry().orphanage(), nullptr);
}

void GroupServerChannel::onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                       uint64_t, uint32_t) {
    if (m_closed || m_context.isClosing() || !flow || !bytes) return;
    Adopted<GroupServerChannel> keep(retain(this));
    if (ServerStreamRecord* record = knownRecord(context)) {
        // The extra reference keeps the record alive if handling the message drops it from the
        // map.
        if (record->dataFlow() == flow) Adopted<ServerStreamRecord>(retain(record))->onMessage(bytes, length);
        return;
    }
    if (m_pending.find(flow) > 0) {
        startStream(flow, bytes, length);
        return;
    }
    if (flow != m_control) return;
    uint64_t type;
    const uint32_t used = readVLU(bytes, type, bytes + length);
    // The peer ID must fill the rest exactly. Type 11 takes one VLU byte, so a 33-byte message
    // passes (33 - 1 = 32) and a 34-byte one is ignored.
    if (!used || length - used != kPeerIdLength) return;
    if (type == kIntroducePeer)
        m_context.addPeer(bytes + used, kPeerIdLength, 0);
    else if (type == kMemberHint)
        m_context.addPeer(bytes + used, kPeerIdLength, 2);
}

// The first message of a stream flow names its stream; a stream fed already, or none,
// closes the flow.
void GroupServerChannel::startStream(RecvFlow* flow, const uint8_t* bytes, uint32_t length) {
    // Leaving the pending list releases that list's reference, so the flow is held for the rest of
    // the method.
    Adopted<RecvFlow> held(retain(flow));
    m_pending.remove(m_pending.find(flow));
    MulticastSubscriber* stream = m_context.peerGroup()->subscribe(bytes, length);
    // The closing state is tested again here because it may have changed during subscribe.
    if (!stream || m_closed || m_context.isClosing() || recordOf(stream)) {
        dropFlow(flow);
        return;
    }
    Adopted<ServerStreamRecord> record(new ServerStreamRecord(*this, stream, flow));
    // From here the context is the record, which sends later messages to it instead of back to
    // this method.
    flow->setListener(this, record.get());
    // Once the stream is known, messages no longer have to wait for earlier ones.
    flow->setDeliveryMode(RecvFlow::kAsComplete);
    if (!m_records.set(stream, record.get())) {
        record->close();
        return;
    }
    // Raised only after the record is stored, so that requestFragment can find it when the stream
    // starts asking.
    stream->setFetchMargin(ServerStreamRecord::kFetchMargin);
}

// The control flow matches neither case: m_control stays set after it closes, and no later flow
// takes its place.
void GroupServerChannel::onFlowClosed(RecvFlow* flow, void* context, uint32_t) {
    if (!flow) return;
    Adopted<GroupServerChannel> keep(retain(this));
    if (ServerStreamRecord* record = knownRecord(context)) {
        if (record->dataFlow() == flow) dropRecord(record->stream());
        return;
    }
    const int32_t pending = m_pending.find(flow);
    if (pending > 0) {
        // The listener is changed before the removal, which may release the last reference to the
        // flow.
        flow->setListener(&m_context.peerGroup()->registry().orphanage(), nullptr);
        m_pending.remove(pending);
    }
}

// Concerns a record's own sending flow. The join flow was created with a null context, so its
// release is ignored and m_channel keeps it until close.
void GroupServerChannel::onFlowReleased(RtmfpFlow* flow, void* context, uint32_t) {
    ServerStreamRecord* record = knownRecord(context);
    if (record && flow && static_cast<RtmfpFlow*>(record->controlFlow()) == flow) record->onControlReleased();
}

}  // namespace net::p2p
