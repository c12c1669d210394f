#include "net/p2p/groups/StreamNeighborState.h"

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/SessionListener.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/PeerGroup.h"
#include "net/p2p/support/Timer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

// The owner of every stream flow: the flow's context is its neighbour state.
class StreamFlowListener final : public SessionListener {
public:
    static StreamNeighborState* of(void* context) { return static_cast<StreamNeighborState*>(context); }
    void onIncomingFlow(RecvFlow* flow) override {
        if (flow->context()) of(flow->context())->acceptDataFlow(flow);
    }
    void onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length, uint64_t,
                       uint32_t) override {
        if (!context) return;
        Adopted<StreamNeighborState> state(retain(of(context)));
        if (state->isClosed()) return;
        if (flow == state->controlReceiveFlow())
            state->onControlMessage(bytes, length);
        else if (flow == state->dataReceiveFlow())
            state->stream()->onFragment(state.get(), bytes, length);
    }
    void onFlowClosed(RecvFlow*, void* context, uint32_t) override {
        if (context) Adopted<StreamNeighborState>(retain(of(context)))->close();
    }
    void onFlowReleased(RtmfpFlow*, void* context, uint32_t) override {
        if (context) Adopted<StreamNeighborState>(retain(of(context)))->close();
    }
};

StreamFlowListener& streamFlowListener() {
    static StreamFlowListener listener;
    return listener;
}

DataBuffer* newStreamControlMessage(uint8_t type) {
    auto* message = new DataBuffer;
    message->init(&type, 1, DataBuffer::kGrowable);
    return message;
}

}  // namespace

FragmentRecord::FragmentRecord(MulticastStream* stream, uint64_t sequence, uint32_t created)
    : stream(stream),
      sequence(sequence),
      holders(retainCounted, releaseCounted),
      created(created),
      asked(retainCounted, releaseCounted) {
    data.init(nullptr, 0, DataBuffer::kGrowable);
}

FragmentRecord::~FragmentRecord() {
    dropTimer(fetchTimer);
    release(requester);
}

bool FragmentRecord::armFetch(uint32_t delay, StreamNeighborState* from) {
    if (requester || fetchTimer || !stream || !stream->group()) return false;
    fetchTimer = stream->group()->instance().setTimer(delay, 0, onFetchTimeout, this, false);
    if (!fetchTimer) return false;
    requester = retain(from);
    if (!wasAsked(from)) asked.append(from);
    return true;
}

void FragmentRecord::cancelFetch() {
    dropTimer(fetchTimer);
    StreamNeighborState* held = requester;
    requester = nullptr;
    release(held);
}

// The neighbour asked did not answer in time: the stream tries elsewhere.
void FragmentRecord::onFetchTimeout(CallbackTimer*, uint64_t, void* context) {
    Adopted<FragmentRecord> record(retain(static_cast<FragmentRecord*>(context)));
    Adopted<StreamNeighborState> from(record->requester);
    record->requester = nullptr;
    dropTimer(record->fetchTimer);
    if (record->stream) record->stream->onFetchTimedOut(record.get(), from.get());
}

// A sender joins the holders and ends its own fetch; the first copy of the data is kept.
// The stream hears of an answered fetch even when the data was not new, and counts new
// data by the way it came.
bool FragmentRecord::fragmentArrived(StreamNeighborState* sender, uint32_t fragmentType,
                                     uint64_t remainingCount, const uint8_t* bytes, uint32_t length) {
    Adopted<FragmentRecord> keep(retain(this));
    const bool wasRequester = sender && sender == requester;
    if (sender && !isHeldBy(sender)) holders.append(sender);
    if (wasRequester) cancelFetch();
    const bool isNew = !hasData;
    if (isNew) {
        data.setLength(0);
        data.append(bytes, length);
        type = fragmentType;
        remaining = remainingCount;
        hasData = true;
    }
    if (!stream) return isNew;
    if (wasRequester) stream->onFetchAnswered(this, sender);
    if (sender && isNew) {
        if (wasRequester)
            stream->countFetched(length);
        else
            stream->countPushedFrom(length);
    }
    return isNew;
}

void FragmentRecord::forgetHolder(StreamNeighborState* state) {
    holders.remove(holders.find(state));
}

StreamNeighborState::StreamNeighborState(MulticastStream* stream, GroupNeighbor* neighbour)
    : m_stream(retain(stream)),
      m_neighbour(retain(neighbour)),
      m_neighbourPush(new BitVector(0)),
      m_ownPush(kOwnPushBits) {}

StreamNeighborState::~StreamNeighborState() {
    release(m_controlSend);
    release(m_controlRecv);
    release(m_dataSend);
    release(m_dataRecv);
    release(m_neighbourPush);
    release(m_neighbour);
    release(m_stream);
}

void StreamNeighborState::clearNeighbourPushMask() {
    release(m_neighbourPush);
    m_neighbourPush = new BitVector(0);
}

SendFlow* StreamNeighborState::openGroupFlow(uint64_t signature, const RecvFlow* returnAssociation) {
    return m_neighbour->openStreamFlow(signature, kFlowCapacity, kFlowPriority, &streamFlowListener(), this,
                                       returnAssociation);
}

// The request flow answers the neighbour's group control flow and opens with the
// stream's metadata record.
bool StreamNeighborState::openControlFlow() {
    if (isClosed()) return false;
    if (m_controlSend) return true;
    m_controlSend = openGroupFlow(kRequestSignature, m_neighbour->controlReceiveFlow());
    if (!m_controlSend) return false;
    const DataBuffer* metadata = m_stream->metadata();
    return metadata && m_controlSend->writeMessage(metadata->bytes(), metadata->length());
}

bool StreamNeighborState::acceptControlFlow(RecvFlow* flow) {
    if (isClosed() || m_controlRecv) return false;
    m_controlRecv = retain(flow);
    flow->setListener(&streamFlowListener(), this);
    return true;
}

void StreamNeighborState::acceptDataFlow(RecvFlow* flow) {
    if (m_dataRecv || isClosed() || m_stream->isClosed()) return;
    if (flow->accept(kDataWindow, &streamFlowListener(), this, RecvFlow::kAsComplete))
        m_dataRecv = retain(flow);
}

void StreamNeighborState::close() {
    if (isClosed()) return;
    Adopted<StreamNeighborState> keep(retain(this));
    m_flags |= kClosed;
    SessionListener* orphanage = &m_neighbour->group().registry().orphanage();
    for (SendFlow** flow : {&m_controlSend, &m_dataSend}) {
        SendFlow* held = *flow;
        *flow = nullptr;
        if (!held) continue;
        held->setListener(orphanage, nullptr);
        held->close();
        release(held);
    }
    for (RecvFlow** flow : {&m_controlRecv, &m_dataRecv}) {
        RecvFlow* held = *flow;
        *flow = nullptr;
        if (!held) continue;
        held->setListener(orphanage, nullptr);
        if (held->isOpen() || held->isUndecided()) held->reject();
        release(held);
    }
    m_stream->forgetState(this);
}

void StreamNeighborState::onControlMessage(const uint8_t* bytes, uint32_t length) {
    if (!length || isClosed()) return;
    const uint8_t* body = bytes + 1;
    const uint8_t* end = bytes + length;
    const uint32_t bodyLength = length - 1;
    uint64_t value = 0;
    switch (bytes[0]) {
        case kAvailability: {
            m_neighbourHas.clear();
            readAvailability(body, bodyLength, m_neighbourHas);
            if (!m_neighbourHas.isEmpty()) m_stream->onAvailability(this, m_neighbourHas);
            break;
        }
        case kPushMask:
            m_neighbourPush->setBytes(body, bodyLength);
            break;
        case kFloor:
            if (!readVLU(body, value, end)) return;
            m_neighbourFloor = value;
            m_stream->onFloorChanged(this);
            break;
        case kFetchRequest: {
            if (!readVLU(body, value, end)) return;
            const FragmentRecord* record = m_stream->fragment(value);
            if (record && record->hasData && sendFragment(record))
                m_stream->countRequestedBy(record->data.length());
            break;
        }
        default:
            break;
    }
}

bool StreamNeighborState::writeAvailability(const RangeSet& available, uint64_t floor, DataBuffer& out) {
    RangeSet rest;
    rest.addAll(available);
    rest.removeRange(0, floor);
    if (rest.isEmpty()) return false;
    const uint64_t highest = rest.highest();
    rest.remove(highest);
    appendVLU(highest, &out);
    if (highest - 1 > kAvailabilitySpan && highest > kAvailabilitySpan)
        rest.removeRange(0, highest - kAvailabilitySpan - 1);
    if (rest.isEmpty()) return true;
    BitVector bits(highest - rest.lowest());
    struct Marker {
        BitVector* bits;
        uint64_t highest;
    } marker{&bits, highest};
    rest.forEachValue(
        [](uint64_t x, void* context) {
            auto* m = static_cast<Marker*>(context);
            m->bits->setBit(true, m->highest - 1 - x);
            return true;
        },
        &marker);
    out.append(bits.bytes(), uint32_t(bits.byteLength()));
    return true;
}

void StreamNeighborState::readAvailability(const uint8_t* bytes, uint32_t length, RangeSet& out) {
    uint64_t highest = 0;
    const uint32_t used = readVLU(bytes, highest, bytes + length);
    if (!used || !highest) return;
    out.add(highest);
    const uint8_t* bitmap = bytes + used;
    const uint64_t bitCount = uint64_t(length - used) * 8;
    const uint64_t usable = bitCount < highest - 1 ? bitCount : highest - 1;
    for (uint64_t i = 0; i < usable; ++i)
        if ((bitmap[i / 8] >> (i % 8)) & 1) out.add(highest - 1 - i);
}

bool StreamNeighborState::sendAvailability(const RangeSet& available, uint64_t version) {
    if (isClosed() || !m_controlSend || version <= m_lastVersionSent) return false;
    Adopted<DataBuffer> message(newStreamControlMessage(kAvailability));
    writeAvailability(available, m_neighbourFloor, *message.get());
    if (!m_controlSend->writeMessage(message->bytes(), message->length())) return false;
    m_lastVersionSent = version;
    return true;
}

bool StreamNeighborState::sendPushMask() {
    if (isClosed() || !m_controlSend) return false;
    Adopted<DataBuffer> message(newStreamControlMessage(kPushMask));
    message->append(m_ownPush.bytes(), uint32_t(m_ownPush.byteLength()));
    return m_controlSend->writeMessage(message->bytes(), message->length());
}

bool StreamNeighborState::setOwnPushBit(uint32_t slot) {
    const uint64_t bit = slot % m_ownPush.bitLength();
    if (isClosed() || !m_controlSend || m_ownPush.getBit(bit)) return false;
    m_ownPush.setBit(true, bit);
    return sendPushMask();
}

bool StreamNeighborState::clearOwnPushBit(uint64_t sequence) {
    const uint64_t bit = sequence % m_ownPush.bitLength();
    if (!m_ownPush.getBit(bit)) return false;
    m_ownPush.setBit(false, bit);
    return sendPushMask();
}

bool StreamNeighborState::shouldPush(uint64_t sequence) const {
    if (isClosed() || sequence < m_neighbourFloor || m_neighbourHas.contains(sequence)) return false;
    const uint64_t bits = m_neighbourPush->bitLength();
    return bits && m_neighbourPush->getBit(sequence % bits);
}

// Fragments go on a fragment flow that answers the neighbour's request flow; the end of
// the stream is sent until it arrives, everything else only while it can still be of use.
bool StreamNeighborState::sendFragment(const FragmentRecord* record) {
    if (isClosed() || !m_controlRecv) return false;
    if (!m_dataSend && !(m_dataSend = openGroupFlow(kDataSignature, m_controlRecv))) return false;
    DataBuffer message;
    message.init(nullptr, 0, DataBuffer::kGrowable);
    if (!m_stream->buildFragmentMessage(record, message)) return false;
    if (record->type & MulticastStream::kEndOfStream)
        return m_dataSend->writeMessage(message.bytes(), message.length());
    const uint32_t srtt = m_dataSend->session() ? m_dataSend->session()->smoothedRoundTrip() : 0;
    return m_dataSend->writeMessage(message.bytes(), message.length(), kFragmentDeadline + srtt,
                                    MessageDeadline::kNoLimit);
}

bool StreamNeighborState::requestFragment(FragmentRecord* record, uint32_t deadline) {
    if (isClosed() || !m_controlSend) return false;
    Adopted<DataBuffer> message(newStreamControlMessage(kFetchRequest));
    appendVLU(record->sequence, message.get());
    if (!m_controlSend->writeMessage(message->bytes(), message->length(), deadline,
                                     MessageDeadline::kNoLimit))
        return false;
    const uint32_t mrto = m_controlSend->session() ? m_controlSend->session()->retransmissionTimeout() : 0;
    return record->armFetch(deadline + 2 * mrto, this);
}

uint32_t StreamNeighborState::controlRoundTrip() const {
    return m_controlSend && m_controlSend->session() ? m_controlSend->session()->smoothedRoundTrip()
                                                     : kNoControlRoundTrip;
}

void StreamNeighborState::addRates(double& sendData, double& sendControl, double& receiveData,
                                   double& receiveControl) const {
    auto rateOf = [](const RtmfpFlow* flow) { return flow ? flow->rate() : 0.0; };
    sendData += rateOf(m_dataSend);
    sendControl += rateOf(m_controlSend);
    receiveData += rateOf(m_dataRecv);
    receiveControl += rateOf(m_controlRecv);
}

}  // namespace net::p2p
