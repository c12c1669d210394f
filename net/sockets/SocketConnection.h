#pragma once
// A TCP connection the player opens for content or for its own tools. It connects on a
// thread of its own and is then polled on the main thread, which flushes the bytes written
// since and reads at most one block a poll. Each kind of connection overrides the reports.
//
// States: 0 closed, 1 connecting by host name, 2 connecting by address, 3 connected. The
// connect thread touches only the socket and `m_connectResult`, which it writes last and
// the poll reads and resets; everything else is the main thread's. A connect that has not
// finished 15 s after it started is given up on (one failed `onConnect`, never a late
// success), and its thread gives up by itself by then. Reaching state 0 closes the socket
// and cancels the operation, which ends the connection's life. Bytes written while closed
// are dropped.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/net/NetworkASync.h"
#include "base/threads/TSafeThread.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/SocketByteBuffer.h"
#include "net/sockets/TcpSocket.h"

namespace net {

class SocketConnection : public Zunder::NetworkASync {
public:
    enum State : uint32_t { Closed = 0, ConnectingByName = 1, ConnectingByAddress = 2, Connected = 3 };

    static constexpr uint32_t kConnectLimitMs = 15000;
    static constexpr uint32_t kConnectThreadKind = 112;
    static constexpr uint32_t kDestructorWaitMs = 2000;
    // One receive a poll: smaller for content before SWF version 9.
    static constexpr uint32_t kSmallReceiveBytes = 1024;
    static constexpr uint32_t kReceiveBytes = 65536;

    // `swfVersion` is the player's effective version, which sizes the receives.
    SocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, int32_t swfVersion);
    // Adopts an accepted descriptor, connected from the start.
    SocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                     int fd);
    ~SocketConnection() override;

    void stop() override { close(); }

    // Only while closed; false otherwise, changing nothing.
    virtual bool connect(const std::string& host, int32_t port);
    virtual bool connectToAddress(const SocketAddress& address, const std::string& host, int32_t port);
    virtual void flush();
    virtual void onConnect(bool /*failed*/) {}
    virtual void onClose() {}
    virtual void onSendProgress(uint32_t /*pending*/, uint32_t /*sent*/) {}
    virtual void onData(bool isError, const uint8_t* data, uint32_t length) = 0;
    virtual int32_t sendRaw(const void* data, uint32_t length) { return m_tcp.send(data, length); }
    // One receive of the poll: the byte count, `kNothingYet` when no whole piece has
    // arrived, anything else below 1 when the peer closed or the socket failed.
    static constexpr int32_t kNothingYet = -2;
    virtual int32_t receiveRaw(void* buffer, uint32_t length) { return m_tcp.receive(buffer, length); }
    // Whether a receive would find something: 1 yes, 0 no, -1 a socket error.
    virtual int hasInput() { return m_tcp.isReadable(); }
    // False while the receiver holds as much as it may: the poll then leaves the bytes to
    // the system, whose window stops the peer, until the receiver has consumed some.
    virtual bool acceptsInput() const { return true; }
    virtual void close();
    void setState(State state, bool closedLocally = false);
    virtual void poll();

    void sendString(std::string_view text) { sendBytes(text.data(), uint32_t(text.size())); }
    void sendByte(uint8_t value) { sendBytes(&value, 1); }
    void sendBytes(const void* data, uint32_t length);

    const std::string& host() const { return m_host; }
    int32_t port() const { return m_port; }
    const SocketAddress& address() const { return m_address; }
    std::string localAddressString() const { return m_tcp.localAddressString(); }
    std::string peerAddressString() const { return m_tcp.peerAddressString(); }
    uint16_t localPort() const { return m_tcp.localPort(); }
    uint16_t peerPort() const { return m_tcp.peerPort(); }
    State state() const { return m_state; }
    uint32_t bytesSent() const { return m_bytesSent; }

    // How the access check let the connection go: the check's address state when it
    // connects to the address the check supplied (`targetAddress`), kModeByHostName when by
    // host name.
    static constexpr uint32_t kModeByHostName = 3;
    uint32_t connectMode = kModeByHostName;
    SocketAddress targetAddress;
    SocketByteBuffer& sendBuffer() { return m_sendBuffer; }

protected:
    // Runs on the connect thread once the TCP connect succeeded, on the still blocking
    // socket; false fails the connect.
    virtual bool onTcpConnected() { return true; }
    // Stops a connect thread that still runs and waits for it (as the destructor does),
    // for a kind whose thread uses members destroyed before this base.
    void stopConnectThread();
    TcpSocket& tcp() { return m_tcp; }

private:
    static void runConnectThread(void* connection);
    void startConnectThread();
    uint32_t now() const;

    State m_state = Closed;
    uint32_t m_bytesSent = 0;
    SocketByteBuffer m_sendBuffer;
    Zunder::TSafeThread m_connectThread{kConnectThreadKind};
    bool m_byAddress = false;
    TcpSocket m_tcp;
    std::string m_host;
    SocketAddress m_address;
    int32_t m_port = -1;
    std::atomic<int32_t> m_connectResult{-1};
    uint32_t m_connectStart = 0;
    bool m_connectStarted = false;
    int32_t m_swfVersion;
};

// One poll of every live socket connection of `player`, unless `suspended`. The walk stops
// when the player is closing.
void pollAllSockets(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, bool suspended);

}  // namespace net
