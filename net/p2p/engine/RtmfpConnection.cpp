#include "net/p2p/engine/RtmfpConnection.h"

#include <netdb.h>
#include <strings.h>

#include <algorithm>
#include <chrono>

#include "host/systemconfiguration/NetworkState.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignature.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Vlu.h"
#include "net/rtmp/CommandWriter.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/SocketResolve.h"
#include "net/url/IPAddress.h"

namespace net::p2p {

namespace {

constexpr uint32_t kControlPriority = 7;
constexpr uint32_t kUnlimitedBuffer = 0xFFFFFFFF;
// Datagrams read, and written, per interface and turn of the loop.
constexpr uint32_t kDatagramsPerTurn = 64;
constexpr uint8_t kUserControl = 4;
constexpr uint8_t kKeepaliveSettings = 0x29;
constexpr uint8_t kFlowSync = 0x22;
// The connection's control flow names stream 0, in the instance's signature form.
bool appendControlSignature(const FlowSignatureCodec& codec, DataBuffer& out) {
    FlowSignature* signature = FlowSignature::streamFlow(true, 0, true);
    const bool written = codec.encodeSignature(signature, out);
    release(signature);
    return written;
}

// A NetConnection or stream flow's signature, as the instance's codec decoded it.
bool isStreamSignature(const RefCounted* signature) {
    const auto* decoded = dynamic_cast<const FlowSignature*>(signature);
    return decoded && decoded->kind() == FlowSignature::kStreamFlow;
}

uint32_t clampKeepalive(uint32_t ms) {
    return std::clamp(ms, RtmfpConnection::kShortestKeepalive, RtmfpConnection::kLongestKeepalive);
}

}  // namespace

RtmfpConnection::RtmfpConnection(RtmfpConnectionOwner& owner, Settings settings)
    : m_owner(owner), m_settings(settings) {
    m_random = m_settings.random ? m_settings.random : new RandomGenerator();
    m_settings.random = nullptr;
    // The first added is the last tried: the stop pipe wins over everything.
    for (SocketWaitable* item :
         {static_cast<SocketWaitable*>(&m_ipv6Item), static_cast<SocketWaitable*>(&m_ipv4Item),
          static_cast<SocketWaitable*>(&m_wakePipe), static_cast<SocketWaitable*>(&m_jobPipe),
          static_cast<SocketWaitable*>(&m_callPipe), static_cast<SocketWaitable*>(&m_stopPipe)})
        m_waitSet.add(*item);
}

RtmfpConnection::~RtmfpConnection() {
    teardown();
    release(m_random);
}

bool RtmfpConnection::openSocket(UdpSocket& socket, int family) {
    if (!socket.open(family)) return false;
    SocketAddress any;
    any.setAny(family);
    if (socket.bind(any)) return true;
    socket.close();
    return false;
}

bool RtmfpConnection::connect(const std::string& url, const std::string& host, uint16_t port) {
    if (std::exchange(m_connectTried, true)) return false;
    m_serverless = strcasecmp(url.c_str(), "rtmfp:") == 0;
    if (m_settings.ipv4 && openSocket(m_ipv4, AF_INET)) m_ipv4Item.setSocket(&m_ipv4);
    if (m_settings.ipv6 && openSocket(m_ipv6, AF_INET6)) m_ipv6Item.setSocket(&m_ipv6);
    // Without a socket the connection could never reach anyone: that is no success.
    if (!m_ipv4.isOpen() && !m_ipv6.isOpen()) return false;

    m_now = m_owner.now();
    m_adapter = new CryptoAdapter(false, nullptr, retain(m_random));
    if (!m_adapter->isValid()) return false;
    m_instance = RtmfpInstance::create(this, m_adapter);
    if (!m_instance) return false;
    m_instance->setListener(this);
    m_groups = new GroupManager(*m_instance);
    {
        std::lock_guard guard(m_textLock);
        m_nearId = m_adapter->peerIdText();
    }
    m_ipv4Face = m_instance->addInterface(kInterfaceIpv4);
    m_ipv6Face = m_instance->addInterface(kInterfaceIpv6);
    m_instance->setSilenceLimit(kSilenceLimit);
    m_instance->setKeepaliveInterval(kKeepaliveInterval);

    if (m_serverless) {
        m_owner.queueStatus("NetConnection.Connect.Success", "status");
    } else if (!openControlFlow(url, host, port)) {
        return false;
    }
    m_state = kConnected;
    return true;
}

// The server's session: its discriminator is the URL, its addresses the first six of
// each family that the host name resolves to.
bool RtmfpConnection::openControlFlow(const std::string& url, const std::string& host, uint16_t port) {
    DataBuffer discriminator;
    DataBuffer signature;
    if (!appendOption(kOptionFlag, url.data(), uint32_t(url.size()), &discriminator) ||
        !appendControlSignature(m_instance->signatureCodec(), signature))
        return false;
    addrinfo* list = nullptr;
    if (resolveHostPort(host, port, 0, &list, false) != 0) return false;
    std::vector<PeerAddress*> kept;
    uint32_t counts[2] = {0, 0};
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        const int family = entry->ai_family;
        if (family != AF_INET && family != AF_INET6) continue;
        uint32_t& count = counts[family == AF_INET6];
        if (count == kAddressesPerFamily) continue;
        auto* address = new PeerAddress;
        if (!address->setFromSocketAddress(entry->ai_addr)) {
            release(address);
            continue;
        }
        ++count;
        kept.push_back(address);
    }
    const std::vector<const PeerAddress*> addresses(kept.begin(), kept.end());
    freeaddrinfo(list);
    bool opened = false;
    if (!addresses.empty()) {
        auto* flow = new SendFlow(*m_instance, this, &m_controlContext, kUnlimitedBuffer, kControlPriority);
        opened = flow->addOption(RecvFlow::kOptionMetadata, signature.bytes(), signature.length()) &&
                 flow->setTarget(discriminator.bytes(), discriminator.length()) &&
                 flow->addAddresses(addresses.data(), uint32_t(addresses.size()), 0, 0);
        if (opened) {
            m_flows.push_back(flow);
            m_controlFlow = retain(flow);
        } else {
            flow->close();
            release(flow);
        }
    }
    for (PeerAddress* address : kept) release(address);
    return opened;
}

int RtmfpConnection::run() {
    if (!m_instance) return -1;
    m_networkThread = std::this_thread::get_id();
    int result = 0;
    while (state() != kClosed) {
        if (m_abandon) {
            abandon();
            break;
        }
        bool jobsWaiting;
        {
            std::lock_guard guard(m_jobLock);
            jobsWaiting = !m_jobs.empty();
        }
        const bool writable = m_writableWanted[0] || m_writableWanted[1];
        const uint32_t timeout = writable || jobsWaiting ? 0 : m_instance->nextTimeout(true);
        bool error = false;
        const uint32_t ready = m_waitSet.wait(timeout, error);
        m_now = m_owner.now();
        if (error) {
            shutdown();
            abandon();
            result = -1;
            break;
        }
        // The wait has taken the ready pipe's byte.
        if (ready != 0) {
            if (ready == m_stopPipe.index) {
                shutdown();
            } else if (ready == m_callPipe.index) {
                runPendingCall();
            } else if (ready == m_jobPipe.index) {
                // The jobs run below, as on every turn.
            } else if (ready == m_wakePipe.index) {
                m_wakePending = false;
                sendPump();
            } else if (ready == m_ipv4Item.index && m_ipv4.isOpen()) {
                readDatagrams(m_ipv4, m_ipv4Face);
            } else if (ready == m_ipv6Item.index && m_ipv6.isOpen()) {
                readDatagrams(m_ipv6, m_ipv6Face);
            }
        }
        runJobs();
        m_instance->runTimers();
        const int32_t faces[2] = {m_ipv4Face, m_ipv6Face};
        for (int i = 0; i < 2; ++i) {
            for (uint32_t n = 0; m_writableWanted[i] && n < kDatagramsPerTurn; ++n)
                m_writableWanted[i] = m_instance->onWritable(faces[i]);
        }
        std::vector<RefCounted*> done;
        done.swap(m_released);
        for (RefCounted* object : done) release(object);
    }
    teardown();
    return result;
}

void RtmfpConnection::readDatagrams(UdpSocket& socket, int32_t interfaceId) {
    uint8_t buffer[kLargestDatagram];
    for (uint32_t n = 0; n < kDatagramsPerTurn; ++n) {
        SocketAddress from;
        const int32_t got = socket.receiveFrom(buffer, sizeof buffer, from);
        if (got < 0) return;
        if (got > 0)
            m_instance->receivePacket(buffer, uint32_t(got), from.system(), from.length(), interfaceId);
    }
}

// Jobs queued before this turn run now; what they queue waits for the next turn.
void RtmfpConnection::runJobs() {
    size_t count;
    {
        std::lock_guard guard(m_jobLock);
        count = m_jobs.size();
    }
    while (count-- > 0) {
        Job job;
        {
            std::lock_guard guard(m_jobLock);
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job.kind == 1) {
            if (job.body) job.body();
        } else if (m_instance) {
            m_instance->dispatchEvent(job.event, job.object);
        }
    }
}

void RtmfpConnection::post(uint32_t event, RefCounted* object, uintptr_t) {
    std::lock_guard guard(m_jobLock);
    m_jobs.push_back(Job{0, event, object, {}});
}

void RtmfpConnection::postJob(std::function<void()> body) {
    bool first;
    {
        std::lock_guard guard(m_jobLock);
        first = m_jobs.empty();
        m_jobs.push_back(Job{1, 0, nullptr, std::move(body)});
    }
    if (first) m_jobPipe.wake();
}

void RtmfpConnection::wakeSendPump() {
    if (!m_wakePending.exchange(true)) m_wakePipe.wake();
}

bool RtmfpConnection::callOnNetworkThread(const std::function<void()>& body) {
    if (state() != kConnected) return false;
    if (m_networkThread.load() == std::this_thread::get_id()) {
        body();
        return true;
    }
    std::unique_lock lock(m_callLock);
    if (m_callState != kCallNone) return false;
    m_call = &body;
    m_callState = kCallPending;
    m_callPipe.wake();
    const auto finished = [this] { return m_callState != kCallPending && m_callState != kCallRunning; };
    if (!m_callChanged.wait_for(lock, std::chrono::milliseconds(m_settings.callWaitMs), finished) &&
        m_callState == kCallPending) {
        // Too late: the loop never takes it now.
        m_callState = kCallNone;
        m_call = nullptr;
        return false;
    }
    // A body already running is the loop's own work on our frame: it ends soon.
    m_callChanged.wait(lock, finished);
    const bool ran = m_callState == kCallDone;
    m_callState = kCallNone;
    m_call = nullptr;
    return ran;
}

void RtmfpConnection::runPendingCall() {
    const std::function<void()>* body;
    {
        std::lock_guard lock(m_callLock);
        if (m_callState != kCallPending) return;
        if (state() != kConnected) {
            m_callState = kCallNone;
            m_callChanged.notify_all();
            return;
        }
        m_callState = kCallRunning;
        body = m_call;
    }
    (*body)();
    std::lock_guard lock(m_callLock);
    m_callState = kCallDone;
    m_callChanged.notify_all();
}

void RtmfpConnection::close() {
    {
        std::lock_guard guard(m_textLock);
        m_nearId.clear();
    }
    m_stopPipe.wake();
    const uint32_t current = state();
    if (m_networkThread.load() == std::this_thread::get_id() ||
        (current != kConnected && current != kClosing))
        return;
    std::unique_lock lock(m_closeLock);
    const auto closed = [this] { return m_closedSignalled; };
    if (m_closeChanged.wait_for(lock, std::chrono::milliseconds(m_settings.closeWaitMs), closed)) return;
    // The sessions did not end in time: the loop gives them up.
    m_abandon = true;
    m_stopPipe.wake();
    m_closeChanged.wait_for(lock, std::chrono::milliseconds(m_settings.closeWaitMs), closed);
}

void RtmfpConnection::shutdown() {
    const uint32_t current = state();
    if (current == kClosing || current == kClosed) return;
    m_state = kClosing;
    {
        std::lock_guard guard(m_textLock);
        m_nearId.clear();
    }
    if (!m_instance) {
        onClosed();
        return;
    }
    // A session its peer has closed has nothing left to say: it ends now instead of
    // lingering, so it does not hold the close up.
    for (int32_t handle = m_instance->nextSession(0); handle > 0;) {
        const int32_t next = m_instance->nextSession(handle);
        auto* session = dynamic_cast<RtmfpSession*>(m_instance->session(handle));
        if (session && session->state() == RtmfpSession::kRemoteClosed) {
            Adopted<RtmfpSession> keep(retain(session));
            session->close(RtmfpSession::kCloseAbort);
        }
        handle = next;
    }
    m_instance->close(RtmfpSession::kCloseLocal);
}

void RtmfpConnection::abandon() {
    m_state = kClosed;
    signalClosed();
}

void RtmfpConnection::onClosed() {
    if (state() != kClosing) return;
    m_state = kClosed;
    signalClosed();
}

void RtmfpConnection::signalClosed() {
    {
        std::lock_guard lock(m_callLock);
        if (m_callState == kCallPending) m_callState = kCallNone;
        m_callChanged.notify_all();
    }
    std::lock_guard lock(m_closeLock);
    m_closedSignalled = true;
    m_closeChanged.notify_all();
}

// Flows, then the instance (whose sessions go with it), the adapter: all on the thread
// that ran them, or after it ended.
void RtmfpConnection::teardown() {
    if (std::exchange(m_tornDown, true)) return;
    m_state = kClosed;
    {
        std::lock_guard guard(m_jobLock);
        m_jobs.clear();
    }
    for (RefCounted* object : m_released) release(object);
    m_released.clear();
    std::vector<SendFlow*> flows;
    flows.swap(m_flows);
    for (SendFlow* flow : flows) {
        flow->close();
        release(flow);
    }
    m_controlFlow = release(m_controlFlow);
    m_serverFlow = release(m_serverFlow);
    // The groups leave before the instance that carries them.
    if (m_groups) m_groups->closeAll();
    m_groups = release(m_groups);
    if (m_instance) m_instance->setListener(nullptr);
    m_instance = release(m_instance);
    for (RefCounted* object : m_released) release(object);
    m_released.clear();
    m_adapter = release(m_adapter);
    m_ipv4.close();
    m_ipv6.close();
    signalClosed();
}

void RtmfpConnection::wantWritable(uint32_t interfaceNumber) {
    if (interfaceNumber == kInterfaceIpv4 || interfaceNumber == kInterfaceIpv6)
        m_writableWanted[interfaceNumber - 1] = true;
}

void RtmfpConnection::sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address,
                                   socklen_t addressLength, uint32_t interfaceNumber) {
    const uint32_t current = state();
    if ((current != kConnected && current != kClosing) || !address) return;
    UdpSocket* socket = nullptr;
    if (interfaceNumber == kInterfaceIpv6 && address->sa_family == AF_INET6)
        socket = &m_ipv6;
    else if (interfaceNumber == kInterfaceIpv4 && address->sa_family == AF_INET)
        socket = &m_ipv4;
    if (!socket || !socket->isOpen()) return;
    SocketAddress to;
    to.set(address, addressLength);
    socket->sendTo(bytes, length, to);
}

// ----- flows

bool RtmfpConnection::sendMessage(const RtmpMessage& message) {
    if (state() != kConnected || !m_controlFlow || !m_controlFlow->isOpen()) return false;
    std::vector<uint8_t> bytes(5 + message.payload.size());
    bytes[0] = message.type;
    writeU32BE(bytes.data() + 1, message.timestamp);
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + 5);
    return m_controlFlow->writeMessage(bytes.data(), uint32_t(bytes.size()));
}

void RtmfpConnection::onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                                    uint64_t, uint32_t) {
    if (m_tornDown || !flow || length < 5) return;
    auto message = std::make_unique<RtmpMessage>();
    message->type = bytes[0];
    message->timestamp = readU32BE(bytes + 1);
    message->streamId = context ? static_cast<FlowContext*>(context)->streamId : 0;
    message->payload.assign(bytes + 5, bytes + length);
    message->length = length - 5;
    if (message->type == kUserControl && message->length >= 2 && message->payload[0] == 0) {
        if (message->payload[1] == kKeepaliveSettings) {
            if (message->length >= 10) {
                m_serverKeepalive = clampKeepalive(readU32BE(message->payload.data() + 2));
                if (m_instance)
                    m_instance->setKeepaliveInterval(clampKeepalive(readU32BE(message->payload.data() + 6)));
            }
            return;
        }
        // Flow synchronisation keeps the flows of one stream in step; the connection's
        // own messages travel on one flow.
        if (message->payload[1] == kFlowSync) return;
    }
    m_owner.onMessage(std::move(message));
}

// Only flows that answer one of ours are taken: the server's answer to the control flow
// becomes the server's flow. A flow that answers none (a peer playing a published
// stream) stays undecided and is refused.
void RtmfpConnection::onIncomingFlow(RecvFlow* flow) {
    if (m_tornDown || !flow || !isStreamSignature(flow->signature())) return;
    SendFlow* association = flow->association();
    if (!association || std::find(m_flows.begin(), m_flows.end(), association) == m_flows.end()) return;
    if (association == m_controlFlow && !m_serverFlow) {
        m_serverFlow = retain(flow);
        if (m_groups) m_groups->setServerFlow(flow);
    }
    flow->accept(kReceiveWindow, this, association->context(), RecvFlow::kInOrder);
}

void RtmfpConnection::onFlowClosed(RecvFlow* flow, void*, uint32_t) {
    if (m_tornDown || flow != m_serverFlow) return;
    if (m_groups) m_groups->setServerFlow(nullptr);
    m_released.push_back(m_serverFlow);
    m_serverFlow = nullptr;
}

bool RtmfpConnection::onFlowWritable(SendFlow* flow, void*) {
    if (m_tornDown || state() != kConnected || !flow) return false;
    if (flow == m_controlFlow && flow->session()) {
        std::lock_guard guard(m_textLock);
        if (m_farId.empty())
            if (const Certificate* certificate = flow->session()->peerCertificate()) {
                Adopted<EndpointDiscriminator> far(EndpointDiscriminator::fromCertificate(*certificate));
                if (far.get()) m_farId = far->peerIdText();
            }
    }
    while (flow->hasRoom()) {
        if (!m_owner.sendStep()) return false;
    }
    return true;
}

void RtmfpConnection::onFlowReleased(RtmfpFlow* flow, void*, uint32_t) {
    if (m_tornDown || !flow) return;
    auto it = std::find(m_flows.begin(), m_flows.end(), flow);
    if (it == m_flows.end()) return;
    m_released.push_back(*it);
    m_flows.erase(it);
    if (flow != m_controlFlow) return;
    m_released.push_back(m_controlFlow);
    m_controlFlow = nullptr;
    if (state() == kConnected) m_owner.onConnectionLost();
}

// The flows that can take more hear so; a serverless connection has none, and its
// transport's step runs once all the same.
void RtmfpConnection::sendPump() {
    if (state() != kConnected) return;
    bool anyWritable = false;
    std::vector<SendFlow*> flows = m_flows;
    for (SendFlow* flow : flows) {
        if (!flow->hasRoom()) continue;
        anyWritable = true;
        onFlowWritable(flow, flow->context());
    }
    if (!anyWritable && m_serverless) m_owner.sendStep();
}

RtmpMessage RtmfpConnection::peerInfoMessage(uint8_t commandType,
                                             const host::systemconfiguration::NetworkState* network,
                                             uint32_t timestamp) const {
    CommandWriter writer(commandType);
    writer.writeString("setPeerInfo");
    writer.writeNumber(0);
    writer.writeNull();
    for (const int family : {AF_INET, AF_INET6}) {
        std::vector<host::systemconfiguration::LocalAddress> addresses;
        const uint16_t port = localPort(family);
        if (!network || !port || !network->listLocalAddresses(port, family, addresses)) continue;
        for (const auto& entry : addresses) {
            SocketAddress address;
            address.set(reinterpret_cast<const sockaddr*>(&entry.address), entry.length);
            IPAddress ip;
            if (!ip.fromSocketAddress(address) || ip.isLoopback() || ip.isUnspecified() || ip.isLinkLocal())
                continue;
            Adopted<PeerAddress> peer(new PeerAddress);
            char text[PeerAddress::kTextCapacity];
            if (peer->setFromSocketAddress(address.system()) && peer->toText(text)) writer.writeString(text);
        }
    }
    return RtmpMessage::make(commandType, 0, timestamp, std::move(writer.bytes));
}

std::string RtmfpConnection::nearId() const {
    std::lock_guard guard(m_textLock);
    return m_nearId;
}

std::string RtmfpConnection::farId() const {
    std::lock_guard guard(m_textLock);
    return m_farId;
}

std::string RtmfpConnection::controlNonce(bool far) {
    std::string text;
    callOnNetworkThread([&] {
        RtmfpSession* session = m_controlFlow ? m_controlFlow->session() : nullptr;
        if (!session || !session->isKeyed() || !session->crypto()) return;
        uint8_t nonce[kSha256DigestLength];
        const uint32_t length = far ? m_adapter->farNonce(session->crypto(), nonce)
                                    : m_adapter->nearNonce(session->crypto(), nonce);
        DataBuffer hex;
        if (hex.appendHexOf(nonce, length))
            text.assign(reinterpret_cast<const char*>(hex.bytes()), hex.length());
    });
    return text;
}

uint16_t RtmfpConnection::localPort(int family) const {
    const UdpSocket& socket = family == AF_INET6 ? m_ipv6 : m_ipv4;
    return socket.isOpen() ? socket.localPort() : 0;
}

}  // namespace net::p2p
