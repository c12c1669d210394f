#pragma once
// A socket connection over TLS. The connect thread connects TCP and then runs the whole
// handshake, waiting on the socket in steps; the poll on the main thread reads and
// writes only through the established session and never waits: a read answers the
// decrypted bytes that are there, a write that the wire does not take stays buffered.
//
// The connection's result code tells how the last connect ended (codes below); it is
// 2 (no connection) until a connect ends and is written by the connect thread before
// the connect result that the poll reads, so the poll sees the code of the outcome it
// reports. The session is touched by one thread at a time: the connect thread until it
// has handed over its result, then the main thread; `m_sessionMutex` covers the
// hand-over and the release.
//
// A connection made plain asks no TLS: it is a TCP connection as its base makes, so one
// kind of connection serves a script's Socket and its SecureSocket.

#include <cstdint>
#include <mutex>
#include <string>

#include "host/security/SecureTransport.h"
#include "net/sockets/SocketConnection.h"

namespace net {

class SecureSocketConnection : public SocketConnection {
public:
    enum Result : uint32_t {
        Ok = 0,
        NotAvailable = 1,
        NoConnection = 2,
        HandshakeFailed = 3,
        ApiFailure = 4,
        CertificateExpired = 5,
        PrincipalMismatch = 6,
        UntrustedSigners = 7,
        CertificateRevoked = 8,
        CertificateInvalid = 9,
        InvalidChain = 10,
        NotYetValid = 11,
        CertificateApiError = 12,
    };

    // TLS is offered to applications whose root movie is of SWF version 51 or later.
    static constexpr int32_t kFirstSecureRootVersion = 51;
    // Waits of the handshake on the socket, each bounded; writes give up after ten.
    static constexpr uint32_t kWaitStepMs = 500;
    static constexpr uint32_t kWriteWaitSteps = 10;

    SecureSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, int32_t rootSwfVersion);
    // Plain TCP, connecting by itself or adopting a descriptor a server socket accepted.
    struct Plain {};
    SecureSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, Plain);
    SecureSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, Plain, int fd);
    ~SecureSocketConnection() override;

    // A new connect starts with no result.
    bool connect(const std::string& host, int32_t port) override;
    bool connectToAddress(const SocketAddress& address, const std::string& host, int32_t port) override;
    int32_t sendRaw(const void* data, uint32_t length) override;
    int32_t receiveRaw(void* buffer, uint32_t length) override;
    int hasInput() override;
    void flush() override;
    void close() override;

    Result connectionResult() const { return Result(m_result.load(std::memory_order_acquire)); }

    // The handshake's status mapped to a result code.
    static Result resultOfHandshake(host::OSStatus status);

protected:
    bool onTcpConnected() override;

private:
    static host::OSStatus readFromSocket(host::SSLConnectionRef connection, void* data, size_t* length);
    static host::OSStatus writeToSocket(host::SSLConnectionRef connection, const void* data, size_t* length);
    // Waits for the socket during the handshake: false once the wait is to end (the
    // connection closed, the peer gone, a write that waited ten steps), which fails it.
    bool waitForSocket(bool forWrite, uint32_t step);
    void releaseSession();

    const bool m_tls = true;
    const int32_t m_rootSwfVersion = 0;
    std::mutex m_sessionMutex;
    host::SSLContextRef m_session = nullptr;
    // Set by the connect thread while it handshakes: only then do the I/O functions wait.
    std::atomic<bool> m_handshaking{false};
    std::atomic<uint32_t> m_result{NoConnection};
};

// The certificate status that scripts read for a socket: "unknown" until a connect ended,
// then the text of its result code.
const char* serverCertificateStatus(bool resultSet, uint32_t result);

}  // namespace net
