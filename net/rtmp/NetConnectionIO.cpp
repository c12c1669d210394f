/*
 * Carries one connection's RTMP traffic over a socket, a CONNECT proxy, an HTTP tunnel or a
 * peer-to-peer session. start() hands a record to the connect thread, which tries the possible
 * roads in turn and then becomes the sender: it pumps the chunk writer into a buffer and flushes
 * it at the pace of the writer's window. A second thread receives bytes, lets the chunk reader
 * build messages and routes them to the NetConnection or into a pool. A peer-to-peer session does
 * both on the connect thread, in its own loop. The threads share a stop value that ends their
 * loops, a wake event, and separate locks for dispatching, the writer and the stop state.
 */
#include "net/rtmp/NetConnectionIO.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include <strings.h>

#include "host/systemconfiguration/NetworkState.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/ProxyDiscovery.h"
#include "net/rtmp/RtmptTunnel.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/TcpSocket.h"
#include "net/url/IPAddress.h"

namespace net {

namespace {

// The send loop's pause while its budget is what holds it back. The budget grows with the time
// since the last flush, so a short wait is enough to earn more.
constexpr uint32_t kWaitStepMs = 25;
// A send loop with nothing to do looks again at least this often.
constexpr uint32_t kIdleWaitMs = 1000;
// A socket read comes back after this long without data, so the receive thread sees a stop soon.
constexpr uint32_t kReceiveWaitMs = 200;
// Below this many bytes the send loop does not pump at all. With a window of 2500, 25 ms earn 62
// bytes and it waits; 26 ms earn 65 and it pumps.
constexpr uint32_t kSmallestBudget = 65;
constexpr uint32_t kShutdownWaitMs = 1000;
constexpr uint32_t kTunnelCloseWaitMs = 2000;
constexpr size_t kProxyAnswerBytes = 256;

bool isLocalHost(const std::string& host) {
    return strcasecmp(host.c_str(), "localhost") == 0 || host == "127.0.0.1" || host == "::1" ||
           host == "[::1]";
}

// The host as a socket connects to it: an IPv6 literal without its brackets.
std::string bareHost(const std::string& host) {
    // The size test comes first because front() and back() need a non-empty string.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// The second index into m_traffic: 1 for audio, 2 for video, 0 for the rest, commands included.
int mediaClass(uint8_t type) {
    if (type == rtmp::kAudio || type == rtmp::kAudioFiltered) return 1;
    if (type == rtmp::kVideo || type == rtmp::kVideoFiltered) return 2;
    return 0;
}

// Gives an empty string for an address that cannot be converted, so callers must not take two
// empty results for a match.
std::string addressText(const SocketAddress& address) {
    IPAddress ip;
    return ip.fromSocketAddress(address) ? ip.toString() : std::string();
}

}  // namespace

// What start() passes to the connect thread. It is owned by m_start until that thread moves it out
// under m_stopLock, and is not shared afterwards. A port of -1 means the URL named none.
struct NetConnectionIO::StartRecord {
    std::string host;
    int32_t port = -1;
    int32_t kind = kRtmp;
    std::string url;
    NetConnectionOptions options;
};

// What the peer-to-peer side asks of its transport, on the connect thread (its loop).
class NetConnectionIO::RtmfpLink final : public p2p::RtmfpConnectionOwner {
public:
    explicit RtmfpLink(NetConnectionIO& io) : m_io(io) {}
    uint32_t now() override { return m_io.m_environment.clock(); }
    void onMessage(std::unique_ptr<RtmpMessage> message) override {
        // Held until route() returns, because route() uses m_connection without testing it again.
        std::lock_guard guard(m_io.m_dispatchLock);
        if (!m_io.m_connection) return;
        m_io.count(0, *message);
        m_io.route(std::move(message));
    }
    bool sendStep() override { return m_io.rtmfpSendStep(); }
    void queueStatus(const char* code, const char* level) override {
        std::lock_guard guard(m_io.m_dispatchLock);
        if (m_io.m_connection) m_io.m_connection->queueConnectionStatus(code, level);
    }
    // Only marks the end and wakes a waiter; the threads wind down by themselves and the owner
    // finds the transport finished later.
    void onConnectionLost() override {
        m_io.setStop(1);
        m_io.m_wakeEvent.signal();
    }
    void onMulticastStreamReset(uint32_t streamId) override {
        std::lock_guard guard(m_io.m_dispatchLock);
        if (m_io.m_connection) m_io.m_connection->onMulticastStreamReset(streamId);
    }
    void onNetworkChangeSettled() override { m_io.m_networkChangeFlag = true; }
    // The main thread answers at its next frame step.
    bool onPeerStream(uint32_t pendingId, uint32_t) override {
        // Filled on the loop's thread and emptied by takePeerRequests(), hence a lock of its own
        // that is held for the push alone.
        std::lock_guard guard(m_io.m_peerRequestLock);
        m_io.m_peerRequests.push_back(pendingId);
        return true;
    }

private:
    NetConnectionIO& m_io;
};

NetConnectionIO::NetConnectionIO(NetConnection& connection, NetConnectionEnvironment environment)
    : m_environment(std::move(environment)),
      m_wire(std::make_unique<WireStream>(m_environment.socketFactory)),
      m_tunnel(std::make_unique<RtmptTunnel>(*this)),
      m_connection(&connection),
      m_reader(m_environment.clock, m_environment.unfinishedBound, m_environment.awaitingBound),
      m_writer(m_environment.clock) {
    m_wakeEvent.init(this);
    // The reader and the writer keep callbacks that capture this object, so it has to stay at one
    // address for as long as they live.
    m_reader.setInput([this](uint8_t* buffer, size_t count) {
        bool more = false;
        return readInput(buffer, count, more);
    });
    m_reader.setReport([this](RtmpChunkReader::Event event, const uint8_t* data, size_t size,
                              uint32_t value) { return onReaderEvent(event, data, size, value); });
    m_writer.setOutput([this](const uint8_t* bytes, size_t count) { return writeOutput(bytes, count); });
}

// The order matters: the stop value is set first, then the blocking calls are broken off, then the
// threads are waited for, and after that the shared state is taken apart. Closing the tunnel or
// destroying the event earlier would pull them from under a running thread.
NetConnectionIO::~NetConnectionIO() {
    setStop(1);
    m_tunnel->cancel();
    m_wire->close();
    m_wakeEvent.signal();
    if (m_rtmfp) {
        // The loop owns the peer side's state until it ends; a close always ends it.
        m_rtmfp->close();
        while (!m_connectThread.waitForExit(Zunder::TSafeThread::kDestructorWaitMillis)) m_rtmfp->close();
    }
    m_connectThread.waitForExit(Zunder::TSafeThread::kDestructorWaitMillis);
    m_receiveThread.waitForExit(Zunder::TSafeThread::kDestructorWaitMillis);
    {
        // Dispatch lock before stop lock, the same order in which route() takes them; the reverse
        // order here could deadlock with the receive thread.
        std::lock_guard dispatch(m_dispatchLock);
        std::lock_guard stop(m_stopLock);
        m_pool.clear();
        m_connection = nullptr;
    }
    m_tunnel->close();
    m_wakeEvent.destroy();
}

bool NetConnectionIO::start(const std::string& host, int32_t port, int32_t protocolKind,
                            const std::string& url) {
    // One start per object: a second call is refused, even when the first one failed.
    if (m_started.exchange(true)) return false;
    // The peer side is built before the thread starts, so the connect thread can test m_rtmfp
    // without a lock.
    if (protocolKind == kRtmfp) {
        m_rtmfpLink = std::make_unique<RtmfpLink>(*this);
        p2p::RtmfpConnection::Settings settings;
        settings.closeWaitMs = m_environment.peerCloseWaitMs;
        settings.turnProxy = m_environment.turnProxy;
        // The player's configuration names no credentials for the relay.
        m_rtmfp = std::make_unique<p2p::RtmfpConnection>(*m_rtmfpLink, settings);
    }
    auto record = std::make_unique<StartRecord>();
    {
        // The options are copied into the record under the lock, since the connection may be
        // detached at any moment. The connect thread then works on the copy.
        std::lock_guard guard(m_dispatchLock);
        if (m_connection) record->options = m_connection->transportOptions();
    }
    const NetConnectionOptions& options = record->options;
    if (options.contentType) m_tunnel->setContentType(*options.contentType);
    m_proxyType = proxyTypeIndex(options.proxyType);
    m_combinePackets = options.combinePackets;
    {
        std::lock_guard guard(m_dispatchLock);
        if (m_connection) m_connection->setProxyType(m_proxyType);
    }
    record->host = host;
    record->port = port;
    record->kind = protocolKind;
    record->url = url;
    m_start = std::move(record);
    m_connectThread.start(&NetConnectionIO::connectThreadMain, this, Zunder::TSafeThread::kSchedulingNormal,
                          "NetConnection", nullptr);
    {
        // A thread that ran has taken the record; one that never started refuses the start.
        std::lock_guard guard(m_stopLock);
        if (!m_connectThread.isRunning() && m_start) {
            m_start.reset();
            if (!m_stop) m_stop = 1;
            return false;
        }
    }
    m_wakeEvent.signal();
    return true;
}

void NetConnectionIO::connectThreadMain(void* argument) {
    auto* self = static_cast<NetConnectionIO*>(argument);
    std::unique_ptr<StartRecord> record;
    {
        // Taking the record under the stop lock is what lets start() tell a thread that ran from
        // one that did not. If start() has already withdrawn the record, nothing is left to do
        // here.
        std::lock_guard guard(self->m_stopLock);
        record = std::move(self->m_start);
    }
    if (record) self->connect(*record);
}

// Gives -1 for a kind without a default; runRtmfp() checks the range before it uses the result.
int32_t NetConnectionIO::defaultPort(int32_t kind) const {
    switch (kind) {
        case kRtmp:
        case kRtmfp:
            return m_environment.rtmpPort;
        case kRtmpt:
            return m_environment.httpPort;
        case kRtmps:
            return m_environment.securePort;
        default:
            return -1;
    }
}

// Tries the roads in order: a discovered proxy, the configured kind with its fallbacks, then the
// HTTP tunnel. The thread stays in sendLoop() for the life of the connection, so a return from
// here means the sending side is over.
void NetConnectionIO::connect(const StartRecord& record) {
    if (m_rtmfp) {
        runRtmfp(record);
        return;
    }
    const bool portGiven = record.port != -1;
    const int32_t port = portGiven ? record.port : defaultPort(record.kind);
    const int discovered = connectByDiscovery(record);
    // Negative means that only a discovered proxy was allowed and none answered, so the fallbacks
    // must not run.
    if (discovered < 0) {
        setStop(1);
        return;
    }
    bool connected = discovered > 0 || connectWithFallbacks(record.host, port, portGiven, record.kind);
    // The last resort of an "rtmp" URL without a port; a CONNECT-only connection tries
    // nothing but its proxy.
    if (!connected && !portGiven && record.kind == kRtmp && m_proxyType != kProxyConnectOnly)
        connected = connectVia(record.host, m_environment.httpPort, kRtmpt, false, false);
    if (!connected) {
        setStop(1);
        return;
    }
    // A stop that came while connecting ends here, before a receive thread exists.
    if (stopped()) return;
    // Done before the receive thread starts, so the connect command is in place before any answer
    // can be dispatched.
    chooseConnectMessage();
    m_receiveThread.start(&NetConnectionIO::receiveThreadMain, this, Zunder::TSafeThread::kSchedulingNormal,
                          "NetConnection", nullptr);
    std::this_thread::yield();
    sendLoop();
}

// The peer-to-peer road: the loop of the RTMFP side is the connect thread's until it
// closes. A server URL sends the connect command first, as over the chunk stream.
void NetConnectionIO::runRtmfp(const StartRecord& record) {
    const int32_t port = record.port != -1 ? record.port : defaultPort(kRtmfp);
    // The range test has to precede the cast: 65536 would otherwise become port 0.
    if (stopped() || port < 0 || port > 65535 ||
        !m_rtmfp->connect(record.url, bareHost(record.host), uint16_t(port))) {
        setStop(1);
        return;
    }
    // Without a server there is nobody to send a connect command to.
    if (!m_rtmfp->serverless()) chooseConnectMessage();
    // However the loop ends (closed, or its wait failed), the frame step tells the end.
    m_rtmfp->run();
    setStop(1);
    std::lock_guard guard(m_writerLock);
    m_writer.clearQueues();
}

std::vector<uint32_t> NetConnectionIO::takePeerRequests() {
    std::lock_guard guard(m_peerRequestLock);
    // The exchange leaves an empty list behind, so an id is handed out once.
    return std::exchange(m_peerRequests, {});
}

// Called by the peer loop when it can send. It takes a whole message from the writer instead of
// pumping chunks, because the session does its own framing; false tells the loop that nothing is
// queued.
bool NetConnectionIO::rtmfpSendStep() {
    std::unique_ptr<RtmpMessage> message;
    {
        std::lock_guard guard(m_writerLock);
        message = m_writer.takeMessage();
    }
    if (!message) return false;
    count(1, *message);
    m_rtmfp->sendMessage(*message);
    return true;
}

// A peer-to-peer connection tells the server its addresses.
std::unique_ptr<RtmpMessage> NetConnectionIO::connectAcceptedMessage(uint8_t commandType) const {
    if (!m_rtmfp || m_rtmfp->serverless()) return nullptr;
    return std::make_unique<RtmpMessage>(
        m_rtmfp->peerInfoMessage(commandType, m_environment.network.get(), m_environment.clock()));
}

// Returns 1 when connected through a discovered proxy, 0 to go on with the ordinary roads, and -1
// when discovery was the only road allowed and found nothing.
int NetConnectionIO::connectByDiscovery(const StartRecord& record) {
    const NetConnectionOptions& options = record.options;
    if (options.vpadZone == -1 || isLocalHost(record.host)) return 0;
    ProxyDiscovery discovery(m_environment.clock, m_environment.discoveryDestinations);
    // Without an explicit wait, discovery gets 250 ms if it is the only road and 100 ms if others
    // follow. A negative wait becomes 0.
    const int32_t wait = options.vpadWait.value_or(options.vpadOnly ? 250 : 100);
    discovery.discover(uint16_t(options.vpadPort), options.uri.value_or(""), options.vpadZone,
                       uint32_t(std::max(wait, 0)));
    const std::optional<ProxyInfo> found = discovery.choose();
    if (!found) return options.vpadOnly ? -1 : 0;
    // A stop value of 0 changes nothing in setStop(), so this clears away the current socket
    // without ending the connection; 1 would make the connectVia() below refuse at once.
    close(0);
    if (!connectVia(found->proxyHost, int32_t(found->proxyPort), record.kind, false, false)) return 0;
    m_discovery = std::make_unique<ProxyInfo>(*found);
    // Read by chooseConnectMessage() to pick the form of the connect command.
    m_discovered = true;
    return 1;
}

// For "rtmp" without a port or proxy this tries the given port, then the secure port, then the
// HTTP port, each as a plain socket. For "rtmps" with the "best" proxy type it tries TLS directly,
// then TLS through the proxy, then the secure tunnel.
bool NetConnectionIO::connectWithFallbacks(const std::string& host, int32_t port, bool portGiven,
                                           int32_t kind) {
    const int32_t p = stopped() ? kProxyNone : m_proxyType;
    const bool viaProxy = p == kProxyConnect || p == kProxyBest;
    const bool nativeTls = kind == kRtmps && (viaProxy || p == kProxyConnectOnly);
    if (p == kProxyConnectOnly) return connectVia(host, port, kind, nativeTls, true);
    // A CONNECT proxy can carry the plain protocol, so that is tried before the HTTP tunnel.
    if (kind == kRtmpt && viaProxy && connectVia(host, port, kRtmp, false, true)) return true;
    bool connected = connectVia(host, port, kind, nativeTls, false);
    if (!connected && kind != kRtmpt && viaProxy) connected = connectVia(host, port, kind, nativeTls, true);
    if (!connected && p == kProxyBest && kind == kRtmps) return connectVia(host, port, kRtmps, false, false);
    // An explicit port is binding: other ports are tried only for an "rtmp" URL that named none.
    if (portGiven || kind != kRtmp || connected) return connected;
    if (connectVia(host, m_environment.securePort, kRtmp, false, false)) return true;
    return connectVia(host, m_environment.httpPort, kRtmp, false, false);
}

// Makes one attempt. It sets the kind and the send limit that send(), receive() and the send loop
// go by, and starts by resetting what an earlier failed attempt left behind.
bool NetConnectionIO::connectVia(const std::string& host, int32_t port, int32_t kind, bool nativeTls,
                                 bool throughProxy) {
    if (stopped()) return false;
    m_usingTls = false;
    m_kind = kSocket;
    switch (kind) {
        case kRtmp:
            m_sendLimit = kSocketSendLimit;
            if (throughProxy) return connectThroughProxy(host, port, false);
            return m_wire->connect(bareHost(host), port, m_combinePackets, m_environment.connectLimitMs);
        case kRtmps:
            if (nativeTls) {
                m_sendLimit = kSocketSendLimit;
                uint32_t result = WireStream::kTlsNotAvailable;
                if (m_environment.tlsAvailable) {
                    const bool open = throughProxy ? connectThroughProxy(host, port, true)
                                                   : m_wire->connect(bareHost(host), port, m_combinePackets,
                                                                     m_environment.connectLimitMs);
                    result = open ? m_wire->startTls(bareHost(host), m_environment.connectLimitMs)
                                  : uint32_t(throughProxy ? WireStream::kTlsProxyFailed
                                                          : WireStream::kTlsHandshakeFailed);
                    // A plain connect failure stays silent so that the next road can be tried; a
                    // status is posted for failures of TLS itself.
                    if (!open && !throughProxy) return false;
                }
                if (result == WireStream::kTlsOk) {
                    m_usingTls = true;
                    return true;
                }
                m_wire->close();
                // connectThroughProxy() may have set kProxiedSocket before the handshake failed.
                m_kind = kSocket;
                if (const char* code = tlsStatusCode(result)) postStatus(code);
                return false;
            }
            // Without native TLS, "rtmps" runs through the secure tunnel.
            [[fallthrough]];
        case kRtmpt: {
            m_sendLimit = kSendBufferSize;
            // Set before the opening and put back to kSocket on failure, so later code does not
            // take a dead tunnel for the road in use.
            m_kind = kind == kRtmpt ? kTunnel : kSecureTunnel;
            if (m_tunnel->open(host, port, kind == kRtmps)) return true;
            m_kind = kSocket;
            return false;
        }
        default:
            // Peer-to-peer sessions and the other kinds do not connect here.
            return false;
    }
}

// Asks the system for the proxy of this host, connects to it and requests a CONNECT to the target.
// On success the socket is a byte pipe to the target; after a failed request or an answer other
// than 200 it is closed again.
bool NetConnectionIO::connectThroughProxy(const std::string& host, int32_t port, bool secure) {
    std::string proxyHost;
    int32_t proxyPort = 0;
    if (!m_environment.network || !m_environment.network->getProxy(host, secure, proxyHost, proxyPort))
        return false;
    if (!m_wire->connect(bareHost(proxyHost), proxyPort, m_combinePackets, m_environment.connectLimitMs))
        return false;
    // The host keeps the brackets of an IPv6 literal here, because a port follows it: "CONNECT
    // [::1]:1935 HTTP/1.1". Only the socket calls need the bare form.
    std::string request = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.1";
    if (m_environment.swfVersion < 17) request += " ";
    request += "\r\n\r\n";
    if (m_wire->send(reinterpret_cast<const uint8_t*>(request.data()), request.size()) < 0) {
        m_wire->close();
        return false;
    }
    uint8_t answer[kProxyAnswerBytes];
    const int32_t got = m_wire->receive(answer, sizeof answer, m_environment.connectLimitMs);
    // In "HTTP/1.1 200" the three status digits start at offset 9, so 12 bytes are the least that
    // can be judged.
    if (got >= 12) {
        const std::string status(reinterpret_cast<const char*>(answer) + 9, 3);
        if (status == "200") {
            m_kind = kProxiedSocket;
            return true;
        }
        if (status == "401") postStatus("NetConnection.Connect.ProxyAuthFailed");
    }
    m_wire->close();
    return false;
}

// Each round computes how many bytes the window allows for the time since the last flush, pumps up
// to that amount into the buffer, flushes it and waits if there is a reason to. It ends when the
// stop value is set, and drops what is still queued.
void NetConnectionIO::sendLoop() {
    while (!stopped()) {
        const uint32_t now = m_environment.clock();
        const uint32_t elapsed = now - m_lastFlush;
        // A running average of the flush interval; gaps of 1 ms or less and of 80 ms or more are
        // left out as untypical. With 20 ms elapsed and an average of 10, the new average is 15.
        // The lower bound of 12 on the sum keeps an update from producing less than 6.
        if (elapsed > 1 && elapsed < 80 && elapsed + m_smoothedInterval >= 12)
            m_smoothedInterval = (elapsed + m_smoothedInterval) / 2;
        uint32_t window;
        {
            std::lock_guard guard(m_writerLock);
            window = m_writer.window();
        }
        // Bytes allowed this round: 40 ms at a window of 250000 give 10000. The product is formed
        // in 64 bits because it can exceed 32.
        const uint64_t budget = uint64_t(std::max(elapsed, m_smoothedInterval)) * window / 1000;
        while (budget >= kSmallestBudget && m_sendCount < m_sendLimit) {
            bool more = true;
            std::unique_ptr<RtmpMessage> sent;
            {
                std::lock_guard guard(m_writerLock);
                sent = m_writer.pump(more);
            }
            if (sent) count(1, *sent);
            // Tested after the pump, so a round may end somewhat above its budget.
            if (!more || m_sendCount > budget) break;
        }
        if (tunnelled()) {
            bool idle;
            {
                std::lock_guard guard(m_lock);
                // Cleared before the idle request is made, so a need that arises during the
                // request survives to the next round.
                idle = m_idleNeeded.exchange(false);
            }
            if (idle && m_tunnel->idle() < 0) {
                setStop(1);
                m_tunnel->cancel();
            }
        }
        if (m_sendCount > 0) {
            // Kept aside because flush() resets m_sendCount. The time stored next was read at the
            // top of the round, so time spent sending also earns budget.
            const size_t flushed = m_sendCount;
            m_lastFlush = now;
            if (!flush()) setStop(1);
            // With budget left over, the loop goes round at once, as the buffer may have been the
            // limit rather than the window.
            if (budget <= flushed) m_wakeEvent.wait(kWaitStepMs);
        } else {
            m_wakeEvent.wait(budget < kSmallestBudget ? kWaitStepMs : kIdleWaitMs);
        }
    }
    std::lock_guard guard(m_writerLock);
    m_writer.clearQueues();
}

// Repeats until partial sends add up to the whole buffer. On an error m_sendCount keeps its value,
// and the caller sets the stop.
bool NetConnectionIO::flush() {
    size_t done = 0;
    while (done < m_sendCount) {
        const int32_t sent = send(m_sendBuffer + done, m_sendCount - done);
        if (sent < 0) return false;
        done += size_t(sent);
    }
    m_sendCount = 0;
    return true;
}

void NetConnectionIO::receiveThreadMain(void* argument) {
    auto* self = static_cast<NetConnectionIO*>(argument);
    // Lets close() notice that it runs on this very thread.
    self->m_receiveThreadId = std::this_thread::get_id();
    self->receiveLoop();
}

// Reads only when the buffer is used up and the reader is not waiting for messages to be released,
// so a slow frame step holds back the peer through the socket. It ends on a stop, a read error, a
// reader failure or a detached connection.
void NetConnectionIO::receiveLoop() {
    for (;;) {
        if (m_reader.waiting()) {
            // Received messages wait for the frame step: read nothing until it released
            // them, so the socket holds what follows.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stopped()) break;
            std::lock_guard guard(m_dispatchLock);
            if (!m_connection) break;
            continue;
        }
        if (m_receivePosition < m_receiveCount) {
            // The reader holds back until the frame step has taken what waits; the bytes
            // stay here and the socket keeps the rest.
            std::memmove(m_receiveBuffer, m_receiveBuffer + m_receivePosition,
                         m_receiveCount - m_receivePosition);
            // The unread rest now begins at 0: of 100 bytes with 60 taken, 40 remain. It is
            // offered to the reader again below, without a new read.
            m_receiveCount -= m_receivePosition;
            m_receivePosition = 0;
            m_wakeEvent.signal();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            m_receivePosition = m_receiveCount = 0;
            const int32_t got = receive(m_receiveBuffer, kReceiveBufferSize);
            if (got < 0) break;
            m_receiveCount = size_t(got);
        }
        if (stopped()) break;
        {
            // Held for the whole dispatch, so detachConnection() cannot clear the pointer halfway
            // through a batch.
            std::lock_guard guard(m_dispatchLock);
            if (!m_connection) break;
            dispatchReceived();
        }
        std::this_thread::yield();
        if (stopped() || m_reader.failed()) break;
    }
    // Whatever ended the loop, the sender must learn of it, and the signal spares it the rest of
    // its idle wait.
    setStop(1);
    m_wakeEvent.signal();
    m_reader.clearStreams();
}

// Pumps the reader until it has neither a message nor more input. A missing message with more
// still set means only that one is incomplete, so the loop goes on. The acknowledgement is
// considered once per batch.
void NetConnectionIO::dispatchReceived() {
    for (;;) {
        bool more = true;
        std::unique_ptr<RtmpMessage> message = m_reader.pump(more);
        if (m_reader.failed()) {
            setStop(1);
            return;
        }
        if (message) {
            count(0, *message);
            route(std::move(message));
        } else if (!more) {
            break;
        }
    }
    m_reader.acknowledgeIfDue(1);
}

// The caller holds m_dispatchLock and has checked m_connection. Stream 0 belongs to the connection
// itself; other messages go to their stream.
void NetConnectionIO::route(std::unique_ptr<RtmpMessage> message) {
    if (message->streamId == 0) {
        m_connection->onMessageReceived(std::move(message));
        return;
    }
    // The message is passed by reference, and the connection may take it: either a true result or
    // an emptied pointer means it is dealt with.
    if (m_connection->routeStreamMessage(message) || !message) return;
    // Audio that no stream took is dropped, and the reader is told so that it stops counting it as
    // outstanding.
    if (message->isAudio()) {
        if (!m_rtmfp) m_reader.release(*message);
        return;
    }
    std::lock_guard guard(m_stopLock);
    // Waits here until takePooled() asks for its stream.
    m_pool.push_back(std::move(message));
}

// Answers what the reader finds besides messages. User control events are handled here and
// accepted even when too short or unknown; the other events go to the writer, and false means that
// it refused one and the connection is closing.
bool NetConnectionIO::onReaderEvent(RtmpChunkReader::Event event, const uint8_t* data, size_t size,
                                    uint32_t value) {
    if (event == RtmpChunkReader::kUserControlIn) {
        if (size < 2) return true;
        const uint16_t type = uint16_t(data[0] << 8 | data[1]);
        if (type > 45) return true;
        if (type == 6) {
            // Ping Request: answered with the same timestamp.
            if (size < 6) return true;
            // Two bytes of type and four of timestamp: only the type changes, from 6 to 7.
            uint8_t answer[6];
            std::memcpy(answer, data, 6);
            answer[0] = 0;
            answer[1] = 7;
            {
                std::lock_guard guard(m_writerLock);
                m_writer.sendUserControl(answer, sizeof answer);
            }
            m_wakeEvent.signal();
            return true;
        }
        static constexpr uint16_t kStreamEvents[] = {0, 1, 2, 4, 31, 32, 43, 44, 45};
        // These events carry a stream id in bytes 2 to 5, so at least 6 bytes are needed.
        if (size >= 6 &&
            std::find(std::begin(kStreamEvents), std::end(kStreamEvents), type) != std::end(kStreamEvents) &&
            m_connection)
            m_connection->onStreamControl(type, readU32BE(data + 2), data, size);
        return true;
    }
    bool accepted;
    {
        std::lock_guard guard(m_writerLock);
        accepted = m_writer.onReaderEvent(event, data, size, value);
    }
    if (!accepted) {
        close(1);
        return false;
    }
    m_wakeEvent.signal();
    return true;
}

bool NetConnectionIO::alive() const {
    return !stopped();
}

// A receive thread that was not started counts as ended, so a failed connect is finished as soon
// as its own thread is.
bool NetConnectionIO::finished() const {
    return !m_connectThread.isRunning() && !m_receiveThread.isRunning();
}

// Sets the stop value, wakes the sender and breaks off the road in use. A value of 0 tears down
// the road without stopping the connection.
void NetConnectionIO::close(uint8_t stopValue) {
    setStop(stopValue);
    m_wakeEvent.signal();
    if (m_rtmfp) {
        m_rtmfp->close();
    } else if (tunnelled()) {
        m_tunnel->cancel();
        // The receive thread gets here when the writer refuses an event; waiting for itself would
        // waste the full two seconds. Other callers give it that long to leave the tunnel before
        // it is closed.
        const bool onReceiveThread = m_receiveThreadId.load() == std::this_thread::get_id();
        for (uint32_t waited = 0;
             !onReceiveThread && m_receiveThread.isRunning() && waited < kTunnelCloseWaitMs; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_tunnel->close();
    } else {
        m_wire->close();
    }
}

// The list takes ownership, so the caller need not wait for the threads; reapClosingTransports()
// destroys the object once they have ended.
void NetConnectionIO::retire(ClosingList& list, std::unique_ptr<NetConnectionIO> transport) {
    if (!transport) return;
    transport->close(1);
    list.push_back(std::move(transport));
}

// Normally makes one pass and keeps transports whose threads still run for the next call. On
// shutdown it repeats until the list is empty, cancelling a thread that does not exit within its
// wait.
void NetConnectionIO::reapClosingTransports(ClosingList& list, bool shuttingDown) {
    do {
        for (auto it = list.begin(); it != list.end();) {
            NetConnectionIO& transport = **it;
            if (shuttingDown) {
                transport.m_wakeEvent.signal();
                std::this_thread::yield();
            }
            if (transport.finished()) {
                // Erasing runs the destructor, whose waits are short because both threads have
                // ended.
                it = list.erase(it);
                continue;
            }
            transport.close(1);
            if (shuttingDown) {
                for (Zunder::TSafeThread* thread : {&transport.m_connectThread, &transport.m_receiveThread})
                    if (!thread->waitForExit(kShutdownWaitMs)) thread->cancel();
            }
            ++it;
        }
    } while (shuttingDown && !list.empty());
}

// Reports the change, then decides whether the socket can have survived it. A peer-to-peer session
// handles the change itself, and a tunnel is left alone.
void NetConnectionIO::onNetworkChange() {
    {
        std::lock_guard guard(m_dispatchLock);
        if (m_connection) m_connection->dispatchStatus("NetConnection.Connect.NetworkChange", "status");
    }
    if (m_rtmfp) {
        if (!stopped()) m_rtmfp->onNetworkChange();
        return;
    }
    if (stopped() || (m_kind != kSocket && m_kind != kProxiedSocket)) return;
    IPAddress local;
    // Loopback and link-local connections do not depend on the network that changed.
    if (local.fromSocketAddress(m_wire->socket()->localAddress()) &&
        (local.isLoopback() || local.isLinkLocal()))
        return;
    const std::string text = local.toString();
    if (m_environment.network) {
        std::vector<host::systemconfiguration::LocalAddress> addresses;
        m_environment.network->listLocalAddresses(0, 0, addresses);
        for (const auto& entry : addresses) {
            SocketAddress address;
            address.set(reinterpret_cast<const sockaddr*>(&entry.address), entry.length);
            // The socket's own address is still present on this machine, so the connection stays
            // up. If no entry matches, it is stopped below.
            if (!text.empty() && addressText(address) == text) return;
        }
    }
    setStop(1);
    m_wakeEvent.signal();
}

// Names the road in use, not the one in the URL: an "rtmp" address that ended up in the HTTP
// tunnel answers "rtmpt".
const char* NetConnectionIO::protocolName() const {
    if (m_rtmfp) return "rtmfp";
    switch (m_kind.load()) {
        case kSecureTunnel:
            return "rtmps";
        case kTunnel:
            return "rtmpt";
        default:
            return "rtmp";
    }
}

// Gives the caller the oldest pooled message of this stream, or null; messages of other streams
// keep their order. The pool is guarded by the stop lock, as in route().
std::unique_ptr<RtmpMessage> NetConnectionIO::takePooled(uint32_t streamId) {
    std::lock_guard guard(m_stopLock);
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
        if ((*it)->streamId != streamId) continue;
        std::unique_ptr<RtmpMessage> message = std::move(*it);
        m_pool.erase(it);
        return message;
    }
    return nullptr;
}

// The reader's source: copies from the receive buffer without touching the socket, and returns 0
// once the buffer is used up.
size_t NetConnectionIO::readInput(uint8_t* buffer, size_t count, bool& more) {
    const size_t n = std::min(count, m_receiveCount - m_receivePosition);
    std::memcpy(buffer, m_receiveBuffer + m_receivePosition, n);
    m_receivePosition += n;
    more = m_receivePosition < m_receiveCount;
    return n;
}

size_t NetConnectionIO::writeOutput(const uint8_t* bytes, size_t count) {
    // The inner min keeps the unsigned subtraction from wrapping if the count is already above the
    // limit. With a limit of 100 and 90 bytes buffered, an offer of 30 is cut to 10, and the
    // returned count tells the writer so.
    const size_t n = std::min(count, m_sendLimit - std::min(m_sendLimit, m_sendCount));
    std::memcpy(m_sendBuffer + m_sendCount, bytes, n);
    m_sendCount += n;
    return n;
}

int32_t NetConnectionIO::send(const uint8_t* bytes, size_t count) {
    if (tunnelled()) return m_tunnel->send(bytes, count);
    return m_wire->send(bytes, count);
}

int32_t NetConnectionIO::receive(uint8_t* buffer, size_t count) {
    if (tunnelled()) {
        // 0: the session ended, and nothing more will come.
        const int32_t got = m_tunnel->receive(buffer, count);
        return got == 0 ? -1 : got;
    }
    for (;;) {
        const int32_t got = m_wire->receive(buffer, count, kReceiveWaitMs);
        // 0 means nothing came within the wait, so the stop value is checked and the read
        // repeated; data and errors go straight back.
        if (got != 0) return got;
        if (stopped()) return -1;
    }
}

// No lock guards these two, so they must be set before the connect thread can reach
// chooseConnectMessage().
void NetConnectionIO::setConnectMessages(std::unique_ptr<RtmpMessage> withVpad,
                                         std::unique_ptr<RtmpMessage> withoutVpad) {
    m_connectWithVpad = std::move(withVpad);
    m_connectWithoutVpad = std::move(withoutVpad);
}

// Which form is right is known only after connecting. The one not chosen is freed, and the chosen
// one is dropped if the connection has been detached.
void NetConnectionIO::chooseConnectMessage() {
    std::unique_ptr<RtmpMessage> chosen = std::move(m_discovered ? m_connectWithVpad : m_connectWithoutVpad);
    m_connectWithVpad.reset();
    m_connectWithoutVpad.reset();
    std::lock_guard guard(m_dispatchLock);
    if (m_connection) m_connection->setPendingConnectMessage(std::move(chosen));
}

uint32_t NetConnectionIO::addStream(RtmpChunkWriter::Source source, uint32_t weight) {
    std::lock_guard guard(m_writerLock);
    return m_writer.addStream(std::move(source), weight);
}

void NetConnectionIO::closeStream(uint32_t id) {
    std::lock_guard guard(m_writerLock);
    m_writer.closeStream(id);
}

void NetConnectionIO::wake() {
    m_wakeEvent.signal();
    // The peer loop does not run sendLoop(), so it needs its own wake call.
    if (m_rtmfp) m_rtmfp->wakeSendPump();
}

// Messages of the peer-to-peer side never passed the chunk reader.
void NetConnectionIO::releaseReceived(const RtmpMessage& message) {
    if (!m_rtmfp) m_reader.release(message);
}

// Taking the lock waits for a dispatch in progress. Afterwards the receive loop finds no
// connection and ends.
void NetConnectionIO::detachConnection() {
    std::lock_guard guard(m_dispatchLock);
    m_connection = nullptr;
}

void NetConnectionIO::postStatus(const char* code) {
    std::lock_guard guard(m_dispatchLock);
    if (m_connection) m_connection->postNetworkStatus(code);
}

// The position in the table plus one must match the kProxy constants: "best" gives 3. Case is
// ignored, and missing or unknown text means no proxy.
int32_t NetConnectionIO::proxyTypeIndex(const std::optional<std::string>& text) {
    if (!text) return kProxyNone;
    static const char* const names[] = {"http", "connect", "best", "connectonly"};
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(text->c_str(), names[i]) == 0) return i + 1;
    return kProxyNone;
}

// Indexed by the result of startTls(), so the order of the texts is fixed: 2 is the expired
// certificate. Null, also for codes from 10 up, means there is no status to post.
const char* NetConnectionIO::tlsStatusCode(uint32_t code) {
    static const char* const texts[] = {nullptr,
                                        "NetConnection.Connect.CertificateAPIError",
                                        "NetConnection.Connect.CertificateExpired",
                                        "NetConnection.Connect.CertificateInvalid",
                                        "NetConnection.Connect.CertificatePrincipalMismatch",
                                        "NetConnection.Connect.CertificateRevoked",
                                        "NetConnection.Connect.CertificateUntrustedSigner",
                                        "NetConnection.Connect.SSLHandshakeFailed",
                                        nullptr,
                                        "NetConnection.Connect.SSLNotAvailable"};
    return code < 10 ? texts[code] : nullptr;
}

// Sets the flag that sendLoop() takes and clears, then wakes it so the idle request goes out
// without delay.
void NetConnectionIO::setIdleNeeded() {
    std::lock_guard guard(m_lock);
    m_idleNeeded = true;
    m_wakeEvent.signal();
}

// Copied under the lock, so the message and byte counts belong together. Direction 0 is received,
// 1 is sent.
NetTrafficCounters NetConnectionIO::traffic(int direction, int mediaClassIndex) const {
    std::lock_guard guard(m_trafficLock);
    return m_traffic[direction][mediaClassIndex];
}

void NetConnectionIO::count(int direction, const RtmpMessage& message) {
    std::lock_guard guard(m_trafficLock);
    NetTrafficCounters& counters = m_traffic[direction][mediaClass(message.type)];
    ++counters.messages;
    counters.bytes += message.length;
}

void NetConnectionIO::setStop(uint8_t value) {
    std::lock_guard guard(m_stopLock);
    // The first non-zero value stays, so later closes cannot overwrite it, and a value of 0 has no
    // effect.
    if (!m_stop) m_stop = value;
}

bool NetConnectionIO::stopped() const {
    std::lock_guard guard(m_stopLock);
    return m_stop != 0;
}

}  // namespace net
