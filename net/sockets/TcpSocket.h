#pragma once
// A TCP stream socket. `connect` tries a host's addresses in the resolver's order and keeps
// the first that connects; an owner on another thread stops that loop by setting `aborted`
// before it closes the socket, and `close` is serialised by a lock so the two may meet.
// A read of 0 bytes (the peer closed) is reported as -1 while the socket blocks and as 0
// once it does not. Writes to a peer that has gone fail; they never signal the process.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "net/sockets/SocketAddress.h"

namespace net {

class TcpSocket {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TcpSocket() = default;
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    virtual bool isOpen() const { return m_fd.load() >= 0; }
    // With a time limit the attempts together give up once it has passed (or `aborted` is
    // set), so a thread connecting ends by itself; 0 waits as long as the system does.
    virtual bool connect(const std::string& host, uint16_t port, bool keepNagle, uint32_t limitMs = 0);
    // True when the descriptor closed, or none was open.
    virtual bool close();
    virtual int32_t receive(void* buffer, size_t length);
    virtual int32_t send(const void* buffer, size_t length);
    virtual std::string localAddressString() const;
    virtual std::string peerAddressString() const;
    virtual uint16_t localPort() const;
    virtual uint16_t peerPort() const;

    bool connectToAddress(const SocketAddress& address, uint32_t limitMs = 0);
    // Adopts an accepted descriptor.
    void attach(int fd);
    // The socket's pending error, -1 when it cannot be read.
    int pendingError() const;
    // 1 when a read would not block, 0 when it would or nothing is open, -1 on an error.
    int isReadable() const;
    bool setNonBlocking();

    int fd() const { return m_fd.load(); }
    bool blocking() const { return m_blocking; }
    const SocketAddress& peerAddress() const { return m_peerAddress; }
    const SocketAddress& localAddress() const { return m_localAddress; }

    std::atomic<bool> aborted{false};

    // How often a connect with a time limit looks at `aborted`.
    static constexpr int kConnectPollMs = 20;

private:
    void recordLocalAddress();
    // Connects the open descriptor, waiting at most until `deadline` when it is set.
    bool connectDescriptor(const sockaddr* address, socklen_t length, std::optional<TimePoint> deadline);

    std::atomic<int> m_fd{-1};
    bool m_blocking = true;
    SocketAddress m_peerAddress, m_localAddress;
    std::mutex m_closeLock;
};

}  // namespace net
