#include "net/rtmp/NetConnectionIO.h"

#include <cstring>

#include "net/rtmp/RtmptTunnel.h"
#include "net/sockets/TcpSocket.h"

namespace net {

struct NetConnectionIO::StartRecord {
    std::string host;
    int32_t port = -1;
    int32_t kind = kRtmp;
    NetConnectionOptions options;
};

NetConnectionIO::NetConnectionIO(NetConnection& connection, NetConnectionEnvironment environment)
    : m_environment(std::move(environment)),
      m_socket(std::make_unique<TcpSocket>()),
      m_tunnel(std::make_unique<RtmptTunnel>(*this)),
      m_connection(&connection),
      m_reader(m_environment.clock),
      m_writer(m_environment.clock) {
    m_wakeEvent.init(this);
    m_reader.setInput([this](uint8_t* buffer, size_t count) {
        bool more = false;
        return readInput(buffer, count, more);
    });
    m_reader.setReport([this](RtmpChunkReader::Event event, const uint8_t* data, size_t size,
                              uint32_t value) { return onReaderEvent(event, data, size, value); });
    m_writer.setOutput([this](const uint8_t* bytes, size_t count) { return writeOutput(bytes, count); });
}

NetConnectionIO::~NetConnectionIO() {
    m_wakeEvent.destroy();
}

bool NetConnectionIO::start(const std::string& host, int32_t port, int32_t protocolKind) {
    (void)host;
    (void)port;
    (void)protocolKind;
    setStop(1);
    return true;
}

bool NetConnectionIO::alive() const {
    return !stopped();
}

bool NetConnectionIO::finished() const {
    return !m_connectThread.isRunning() && !m_receiveThread.isRunning();
}

void NetConnectionIO::close(uint8_t stopValue) {
    setStop(stopValue);
}

void NetConnectionIO::retire(ClosingList& list, std::unique_ptr<NetConnectionIO> transport) {
    transport->close(1);
    list.push_back(std::move(transport));
}

void NetConnectionIO::reapClosingTransports(ClosingList& list, bool shuttingDown) {
    (void)shuttingDown;
    for (auto it = list.begin(); it != list.end();) it = (*it)->finished() ? list.erase(it) : std::next(it);
}

void NetConnectionIO::onNetworkChange() {}

const char* NetConnectionIO::protocolName() const {
    switch (m_kind.load()) {
        case kSecureTunnel:
            return "rtmps";
        case kTunnel:
            return "rtmpt";
        default:
            return "rtmp";
    }
}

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

size_t NetConnectionIO::readInput(uint8_t* buffer, size_t count, bool& more) {
    const size_t n = std::min(count, m_receiveCount - m_receivePosition);
    std::memcpy(buffer, m_receiveBuffer + m_receivePosition, n);
    m_receivePosition += n;
    more = m_receivePosition < m_receiveCount;
    return n;
}

size_t NetConnectionIO::writeOutput(const uint8_t* bytes, size_t count) {
    const size_t n = std::min(count, m_sendLimit - m_sendCount);
    std::memcpy(m_sendBuffer + m_sendCount, bytes, n);
    m_sendCount += n;
    return n;
}

int32_t NetConnectionIO::send(const uint8_t* bytes, size_t count) {
    if (m_kind == kTunnel || m_kind == kSecureTunnel) return m_tunnel->send(bytes, count);
    return m_socket->send(bytes, count);
}

int32_t NetConnectionIO::receive(uint8_t* buffer, size_t count) {
    if (m_kind == kTunnel || m_kind == kSecureTunnel) return m_tunnel->receive(buffer, count);
    return m_socket->receive(buffer, count);
}

void NetConnectionIO::setConnectMessages(std::unique_ptr<RtmpMessage> withVpad,
                                         std::unique_ptr<RtmpMessage> withoutVpad) {
    m_connectWithVpad = std::move(withVpad);
    m_connectWithoutVpad = std::move(withoutVpad);
}

void NetConnectionIO::chooseConnectMessage() {
    std::unique_ptr<RtmpMessage> chosen = std::move(m_discovered ? m_connectWithVpad : m_connectWithoutVpad);
    m_connectWithVpad.reset();
    m_connectWithoutVpad.reset();
    std::lock_guard guard(m_lock);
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
}

void NetConnectionIO::releaseReceived(const RtmpMessage& message) {
    m_reader.release(message);
}

void NetConnectionIO::detachConnection() {
    std::lock_guard guard(m_dispatchLock);
    m_connection = nullptr;
}

int32_t NetConnectionIO::proxyTypeIndex(const std::optional<std::string>& text) {
    if (!text) return kProxyNone;
    static const char* const names[] = {"http", "connect", "best", "connectonly"};
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(text->c_str(), names[i]) == 0) return i + 1;
    return kProxyNone;
}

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

void NetConnectionIO::setIdleNeeded() {
    std::lock_guard guard(m_lock);
    m_idleNeeded = true;
}

NetTrafficCounters NetConnectionIO::traffic(int direction, int mediaClass) const {
    std::lock_guard guard(m_trafficLock);
    return m_traffic[direction][mediaClass];
}

bool NetConnectionIO::onReaderEvent(RtmpChunkReader::Event event, const uint8_t* data, size_t size,
                                    uint32_t value) {
    std::lock_guard guard(m_writerLock);
    return m_writer.onReaderEvent(event, data, size, value);
}

void NetConnectionIO::setStop(uint8_t value) {
    std::lock_guard guard(m_stopLock);
    if (!m_stop) m_stop = value;
}

bool NetConnectionIO::stopped() const {
    std::lock_guard guard(m_stopLock);
    return m_stop != 0;
}

}  // namespace net
