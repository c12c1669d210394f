#include "devtools/telemetry/TelemetrySocketTransport.h"

#include "net/sockets/SocketConnection.h"

namespace coreplayer {

namespace {

// The profiler's connection reads in the large blocks of current content.
constexpr int32_t kTelemetrySocketVersion = 10;

}  // namespace

class TelemetrySocket final : public net::SocketConnection {
public:
    TelemetrySocket(TelemetrySocketTransport& transport, Zunder::ASyncManager& registry,
                    Zunder::NetworkASyncPlayer* player)
        : SocketConnection(registry, player, kTelemetrySocketVersion), m_transport(&transport) {}

    void onConnect(bool failed) override {
        if (m_transport) m_transport->onConnectResult(failed);
    }
    void onClose() override {
        if (m_transport) m_transport->onClosed();
    }
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (!m_transport) return;
        if (isError)
            m_transport->onClosed();
        else
            m_transport->onData(data, length);
    }
    // A socket the transport has let go of reports nothing more, and is left for the
    // socket layer to delete.
    void forget() {
        m_transport = nullptr;
        close();
        cancel();
        setIdle(true);
    }
    void markActive() { setIdle(false); }

private:
    TelemetrySocketTransport* m_transport;
};

TelemetrySocketTransport::TelemetrySocketTransport(Zunder::ASyncManager& registry,
                                                   Zunder::NetworkASyncPlayer* player, std::string host,
                                                   uint32_t port)
    : m_host(std::move(host)), m_port(port), m_registry(registry), m_player(player) {}

TelemetrySocketTransport::~TelemetrySocketTransport() {
    delete m_socket;
}

bool TelemetrySocketTransport::open() {
    close();
    m_socket = new TelemetrySocket(*this, m_registry, m_player);
    m_socket->markActive();
    if (m_socket->connect(m_host, int32_t(m_port))) return true;
    close();
    return false;
}

void TelemetrySocketTransport::close() {
    if (TelemetrySocket* socket = m_socket) {
        m_socket = nullptr;
        socket->forget();
    }
    m_connected = false;
}

void TelemetrySocketTransport::timedSend() {
    if (!m_socket) return;
    if (!m_session) return m_socket->flush();
    const uint64_t start = m_session->getTime();
    m_socket->flush();
    m_sendTime += m_session->getTime() - start;
}

void TelemetrySocketTransport::send(const uint8_t* bytes, size_t length) {
    if (!m_socket) return;
    m_socket->sendBytes(bytes, uint32_t(length));
    timedSend();
}

void TelemetrySocketTransport::flush() {
    timedSend();
}

size_t TelemetrySocketTransport::memoryUsed() const {
    size_t used = m_host.size() + sizeof(*this);
    if (m_socket) used += m_socket->sendBuffer().available() + sizeof(TelemetrySocket);
    return used;
}

uint64_t TelemetrySocketTransport::takeTransmitTime() {
    if (!m_socket) return 0;
    const uint64_t time = m_sendTime;
    m_sendTime = 0;
    return time;
}

void TelemetrySocketTransport::poll() {
    if (m_socket) m_socket->poll();
}

void TelemetrySocketTransport::service() {
    poll();
    if (m_client) m_client->onFrame();
    if (m_session) m_session->service();
}

void TelemetrySocketTransport::onConnectResult(bool failed) {
    if (failed) return onClosed();
    m_connected = true;
    if (m_listener) m_listener->onConnected();
}

void TelemetrySocketTransport::onClosed() {
    if (m_client) m_client->onTransportClosed();
    m_connected = false;
    if (m_socket && m_listener) m_listener->onDisconnected();
}

void TelemetrySocketTransport::onData(const uint8_t* bytes, size_t length) {
    if (m_listener) m_listener->onDataReceived(bytes, length);
}

}  // namespace coreplayer
