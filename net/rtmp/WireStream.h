#pragma once
// A blocking byte stream to a server over TCP, with TLS started on it when asked. Two
// threads may use it at once, one sending and one receiving; every wait is a bounded
// poll that also ends when the stream is closed or `abort` is set, so a thread blocked
// in it returns once another thread closes it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/security/SecureTransport.h"

namespace net {

class TcpSocket;

class WireStream {
public:
    using SocketFactory = std::function<std::unique_ptr<TcpSocket>()>;

    // TLS outcomes, as the transport reports them: 10 success, 1 to 7 the kinds of
    // failure (7 the handshake), 9 no TLS on this platform.
    enum TlsResult : uint32_t {
        kTlsApiError = 1,
        kTlsExpired = 2,
        kTlsInvalid = 3,
        kTlsPrincipalMismatch = 4,
        kTlsRevoked = 5,
        kTlsUntrustedSigner = 6,
        kTlsHandshakeFailed = 7,
        kTlsProxyFailed = 8,
        kTlsNotAvailable = 9,
        kTlsOk = 10,
    };

    static constexpr int kPollStepMs = 100;

    // The factory makes the stream's one socket (tests record its connects).
    explicit WireStream(SocketFactory factory = {});
    ~WireStream();
    WireStream(const WireStream&) = delete;
    WireStream& operator=(const WireStream&) = delete;

    bool connect(const std::string& host, int32_t port, bool keepNagle, uint32_t limitMs);
    // Runs the TLS handshake on the open stream, at most `limitMs`.
    TlsResult startTls(const std::string& peerName, uint32_t limitMs);
    // Sends all bytes: the count, or -1.
    int32_t send(const uint8_t* bytes, size_t count);
    // Waits for bytes: the count read, 0 when nothing came within `waitMs`, -1 when the
    // stream ended, failed or was closed.
    int32_t receive(uint8_t* buffer, size_t count, uint32_t waitMs);
    void close();
    bool isOpen() const;
    bool usingTls() const { return m_secure.load(); }
    TcpSocket* socket() { return m_socket.get(); }

    std::atomic<bool> abort{false};

private:
    static host::OSStatus readFromSocket(host::SSLConnectionRef connection, void* data, size_t* length);
    static host::OSStatus writeToSocket(host::SSLConnectionRef connection, const void* data, size_t* length);
    // Waits until the socket is readable (or writable); false once it failed or closed.
    bool waitReady(bool forWrite, int timeoutMs);

    SocketFactory m_factory;
    std::unique_ptr<TcpSocket> m_socket;
    std::mutex m_tlsLock;
    host::SSLContextRef m_tls = nullptr;
    std::atomic<bool> m_handshaking{false};
    // The session is up: reads and writes go through it (under `m_tlsLock`).
    std::atomic<bool> m_secure{false};
    std::atomic<bool> m_closed{false};
};

}  // namespace net
