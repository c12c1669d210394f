#pragma once
// The telemetry session's byte channel: a TCP connection to the profiler made with the
// player's socket layer, so that it connects, sends and receives like every other
// player socket (connecting on a thread, polled on the player's thread).
//
// A socket lives from `open` to `close`; a closed socket is cancelled and left idle for
// the socket layer to delete, since `close` may run inside the socket's own callback. A
// failed connect, a peer close or a socket error is reported to the listener as a
// disconnect; a local close is not. The transport never reconnects by itself.

#include <cstdint>
#include <string>

#include "devtools/telemetry/Telemetry.h"

namespace Zunder {
class ASyncManager;
class NetworkASyncPlayer;
}  // namespace Zunder

namespace coreplayer {

class TelemetrySocket;

// Told when the connection closes (the player's telemetry stops its samplers) and asked
// for its frame work when the transport is serviced apart from the frame loop.
class TelemetryTransportClient {
public:
    virtual void onTransportClosed() = 0;
    virtual void onFrame() = 0;

protected:
    ~TelemetryTransportClient() = default;
};

class TelemetrySocketTransport final : public TelemetryTransport {
public:
    TelemetrySocketTransport(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                             std::string host, uint32_t port);
    ~TelemetrySocketTransport() override;

    void setListener(TelemetryListener* listener) override { m_listener = listener; }
    bool open() override;
    void close() override;
    bool isConnected() const override { return m_connected; }
    void send(const uint8_t* bytes, size_t length) override;
    void flush() override;
    size_t memoryUsed() const override;
    uint64_t takeTransmitTime() override;

    // The session whose clock times the sends, and the player's telemetry.
    void attach(Telemetry* session, TelemetryTransportClient* client) {
        m_session = session;
        m_client = client;
    }
    // The socket's poll: what arrived, a finished connect, a close.
    void poll();
    // Periodic work apart from the frame loop: the poll, then the client's frame work
    // and the session's service.
    void service();

private:
    friend class TelemetrySocket;
    void onConnectResult(bool failed);
    void onClosed();
    void onData(const uint8_t* bytes, size_t length);
    void timedSend();

    bool m_connected = false;
    std::string m_host;
    uint32_t m_port;
    TelemetrySocket* m_socket = nullptr;
    TelemetryListener* m_listener = nullptr;
    Zunder::ASyncManager& m_registry;
    Zunder::NetworkASyncPlayer* m_player;
    Telemetry* m_session = nullptr;
    TelemetryTransportClient* m_client = nullptr;
    uint64_t m_sendTime = 0;
};

}  // namespace coreplayer
