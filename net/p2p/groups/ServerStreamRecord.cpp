/*
 * Connects one multicast stream to the server that feeds it. Messages from the server enter
 * through onMessage, which passes fragments and availability to the stream and answers statistics
 * requests. Replies leave through sendNumber or sendStatistics, and both go through
 * ensureControlFlow, which opens the return flow the first time it is needed. The counters filled
 * by onMessage and onDelivered are joined with the stream's own in buildStatistics. Closing sends
 * a last report and then detaches both flows, so its steps must keep their order.
 */
#include "net/p2p/groups/ServerStreamRecord.h"

#include "net/p2p/FlowSignature.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/groups/MulticastAnnouncer.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

bool appendNumberOption(uint64_t type, uint64_t value, DataBuffer& out) {
    uint8_t encoded[kMaxVluLength];
    const uint32_t length = writeVLU(value, encoded);
    return appendOption(type, encoded, length, &out);
}

}  // namespace

ServerStreamRecord::ServerStreamRecord(GroupServerChannel& channel, MulticastStream* stream,
                                       RecvFlow* dataFlow)
    : m_channel(channel), m_stream(retain(stream)), m_data(retain(dataFlow)) {}

ServerStreamRecord::~ServerStreamRecord() {
    release(m_control);
    release(m_data);
    release(m_stream);
}

// Reads the type number, then handles the rest by type; unknown types and numbers that do not
// parse are ignored.
void ServerStreamRecord::onMessage(const uint8_t* bytes, uint32_t length) {
    if (m_closed || !bytes) return;
    // Handing a fragment to the stream may lead to this record being closed and released, so it
    // holds itself until the end of the call.
    Adopted<ServerStreamRecord> keep(retain(this));
    const uint8_t* end = bytes + length;
    uint64_t type;
    const uint32_t used = readVLU(bytes, type, end);
    if (!used) return;
    const uint8_t* rest = bytes + used;
    const uint32_t restLength = uint32_t(end - rest);
    if (type == kFragment) {
        // The null neighbour marks the fragment as coming from the server and not from a member of
        // the group.
        const MulticastStream::FragmentIntake intake = m_stream->onFragment(nullptr, rest, restLength);
        if (intake == MulticastStream::kFragmentTaken) {
            ++m_fragmentsFromServer;
            m_bytesFromServer += restLength;
        } else if (intake == MulticastStream::kFragmentTurnedDown && !m_closed) {
            uint64_t sequence;
            // The fragment number follows the fragment's first byte, so that byte is skipped. The
            // server is told which fragment the stream did not want.
            if (readVLU(rest + 1, sequence, end))
                sendNumber(kTurnedDown, sequence, MessageDeadline::kNoLimit);
        }
    } else if (type == kAvailability) {
        uint64_t sequence;
        if (!readVLU(rest, sequence, end)) return;
        RangeSet announced;
        announced.add(sequence);
        m_stream->onAvailability(nullptr, announced);
    } else if (type == kStatisticsRequest) {
        sendStatistics();
    }
}

// Counts what the stream delivered, from whatever source it came. An empty delivery returns early,
// because first + count - 1 would otherwise name the fragment before it: from 10 with a count of 3
// the last is 12.
void ServerStreamRecord::onDelivered(uint64_t first, uint32_t count, uint32_t length) {
    if (!count) return;
    m_fragmentsDelivered += count;
    m_bytesDelivered += length;
    const uint64_t last = first + count - 1;
    if (last > m_highestDelivered) m_highestDelivered = last;
}

// A control flow of the server's that went is not opened again.
bool ServerStreamRecord::ensureControlFlow() {
    if (m_control) return m_control->isOpen();
    if (m_closed || !m_data->isOpen()) return false;
    // The control flow is attached to the data flow's session, so it can only be opened while that
    // session is open.
    RtmfpSession* session = m_data->session();
    if (!session || session->state() != RtmfpSession::kOpen) return false;
    RtmfpInstance& instance = m_channel.context().peerGroup()->instance();
    DataBuffer metadata;
    if (!GroupServerChannel::signatureBytes(instance, FlowSignature::kTaggedFC, metadata)) return false;
    Adopted<SendFlow> flow(new SendFlow(instance, &m_channel, this, kControlCapacity, kControlPriority));
    if (!flow->addOption(RecvFlow::kOptionMetadata, metadata.bytes(), metadata.length()) ||
        !flow->attach(*session) || !flow->setReturnAssociation(*m_data)) {
        // The channel must not hear about a flow that was never put to use, so the listener is
        // replaced before closing.
        flow->setListener(&m_channel.context().peerGroup()->registry().orphanage(), nullptr);
        flow->close();
        return false;
    }
    // The local holder gives up its reference on return, so the member takes its own.
    m_control = retain(flow.get());
    return true;
}

// Sends one type byte followed by a VLU number; fetches and turn-downs share this form. It gives
// false if no control flow can be had.
bool ServerStreamRecord::sendNumber(uint8_t first, uint64_t value, uint32_t limit) {
    DataBuffer message;
    return ensureControlFlow() && message.init(nullptr, 0, DataBuffer::kGrowable) &&
           message.append(&first, 1) && appendVLU(value, &message) &&
           m_control->writeMessage(message.bytes(), message.length(), limit, limit);
}

bool ServerStreamRecord::requestFragment(uint64_t sequence) {
    return !m_closed && sendNumber(kFetchRequest, sequence, kFetchLimit);
}

// Writes the type byte and then one option per value. The IP multicast pair comes first, and only
// if the announcer knows a reception for this stream.
bool ServerStreamRecord::buildStatistics(DataBuffer& out) const {
    const uint8_t first = kStatistics;
    if (!out.append(&first, 1)) return false;
    if (const IpMulticastReception* reception = m_channel.context().announcer()->receptionOf(m_stream))
        if (!appendNumberOption(kFragmentsFromIpMulticast, reception->fragments(), out) ||
            !appendNumberOption(kBytesFromIpMulticast, reception->bytes(), out))
            return false;
    const MulticastStreamCounters& c = m_stream->counters();
    // The position in this array is the option number, so the order must match StatisticsOption:
    // position 3 holds the fragments from the server, which is kFragmentsFromServer. A new value
    // needs its place in both.
    const uint64_t values[] = {
        m_highestDelivered,         m_fragmentsDelivered,        m_bytesDelivered,
        m_fragmentsFromServer,      m_bytesFromServer,           c.fragmentsPushedToPeers,
        c.bytesPushedToPeers,       c.fragmentsRequestedByPeers, c.bytesRequestedByPeers,
        c.fragmentsPushedFromPeers, c.bytesPushedFromPeers,      c.fragmentsRequestedFromPeers,
        c.bytesRequestedFromPeers};
    for (uint64_t type = kHighestDelivered; type <= kBytesRequestedFromPeers; ++type)
        if (!appendNumberOption(type, values[type], out)) return false;
    return true;
}

bool ServerStreamRecord::sendStatistics() {
    DataBuffer report;
    return report.init(nullptr, 0, DataBuffer::kGrowable) && buildStatistics(report) && ensureControlFlow() &&
           m_control->writeMessage(report.bytes(), report.length());
}

void ServerStreamRecord::onControlReleased() {
    // Without a control flow no fetch can be sent, so the stream stops leaving late fragments to
    // the server.
    m_stream->setFetchMargin(0);
}

void ServerStreamRecord::close() {
    if (m_closed) return;
    Adopted<ServerStreamRecord> keep(retain(this));
    // Sent before m_closed is set, because ensureControlFlow opens no new flow for a closed record
    // and the last report would be lost if none was open yet.
    sendStatistics();
    m_closed = true;
    // Nothing is asked of a server that no longer feeds the stream.
    m_stream->setFetchMargin(0);
    SessionListener& orphanage = m_channel.context().peerGroup()->registry().orphanage();
    if (SendFlow* control = m_control) {
        // Both flows get another listener before they end, so later events do not reach the
        // channel with this closed record.
        control->setListener(&orphanage, nullptr);
        control->close();
    }
    m_data->setListener(&orphanage, nullptr);
    if (m_data->isOpen()) m_data->reject();
}

}  // namespace net::p2p
