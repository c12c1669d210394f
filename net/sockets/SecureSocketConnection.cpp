/*
 * Runs a TLS session through Secure Transport on top of the TCP connection that the base class
 * makes. Once TCP is up, onTcpConnected performs the handshake on the connect thread and publishes
 * the session under m_sessionMutex, then the result code. From then on sendRaw and receiveRaw pass
 * application data through the session, which calls readFromSocket and writeToSocket for the
 * encrypted bytes. m_handshaking decides whether those two wait for the socket or return at once.
 * With m_tls false the data goes straight to the base.
 */
#include "net/sockets/SecureSocketConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace net {

SecureSocketConnection::SecureSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               int32_t rootSwfVersion)
    : SocketConnection(registry, player, swfVersion), m_rootSwfVersion(rootSwfVersion) {}

// m_rootSwfVersion keeps its default of 0 here, which would fail the version test, but
// onTcpConnected returns before that test when m_tls is false.
SecureSocketConnection::SecureSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion, Plain)
    : SocketConnection(registry, player, swfVersion), m_tls(false) {}

SecureSocketConnection::SecureSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion, Plain,
                                               int fd)
    : SocketConnection(registry, player, swfVersion, fd), m_tls(false) {}

SecureSocketConnection::~SecureSocketConnection() {
    // The connect thread may still be in the handshake: it ends before the session goes.
    stopConnectThread();
    releaseSession();
}

// Releases without SSLClose, so no close notification is sent from here. After close the pointer
// is null and this does nothing.
void SecureSocketConnection::releaseSession() {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (!m_session) return;
    host::SSLReleaseContext(m_session);
    m_session = nullptr;
}

bool SecureSocketConnection::connect(const std::string& host, int32_t port) {
    // A refused call leaves the earlier result code untouched. The reset precedes the base call
    // because the connect thread stores its own code later, and a reset after that would wipe it.
    if (state() != Closed) return false;
    m_result.store(NoConnection);
    return SocketConnection::connect(host, port);
}

bool SecureSocketConnection::connectToAddress(const SocketAddress& address, const std::string& host,
                                              int32_t port) {
    m_result.store(NoConnection);
    return SocketConnection::connectToAddress(address, host, port);
}

// Three statuses for an unknown or missing root share one code. A status without a case, such as
// the errSSLClosedAbort that the I/O functions return, becomes HandshakeFailed.
SecureSocketConnection::Result SecureSocketConnection::resultOfHandshake(host::OSStatus status) {
    switch (status) {
        case host::noErr:
            return Ok;
        case host::errSSLPeerUnknownCA:
        case host::errSSLNoRootCert:
        case host::errSSLUnknownRootCert:
            return UntrustedSigners;
        case host::errSSLCertExpired:
            return CertificateExpired;
        case host::errSSLPeerCertRevoked:
            return CertificateRevoked;
        case host::errSSLBadCert:
            return CertificateInvalid;
        case host::errSSLCertNotYetValid:
            return NotYetValid;
        case host::errSSLXCertChainInvalid:
            return InvalidChain;
        case host::errSSLHostNameMismatch:
            return PrincipalMismatch;
        default:
            return HandshakeFailed;
    }
}

// The connect thread, once TCP is connected: the whole handshake, then the result.
bool SecureSocketConnection::onTcpConnected() {
    if (!m_tls) return true;
    Result result = NoConnection;
    // A root version of 50 ends here with NotAvailable and no session is created; 51 goes on to
    // the handshake.
    if (m_rootSwfVersion < kFirstSecureRootVersion) {
        result = NotAvailable;
    } else if (host::SSLContextRef session =
                   host::SSLCreateContext(nullptr, host::kSSLClientSide, host::kSSLStreamType)) {
        // Before the handshake the session needs its I/O functions, the reference they get back as
        // first argument, and the host name the certificate is checked against.
        if (host::SSLSetIOFuncs(session, &readFromSocket, &writeToSocket) != host::noErr ||
            host::SSLSetConnection(session, this) != host::noErr ||
            host::SSLSetPeerDomainName(session, host().data(), host().size()) != host::noErr) {
            result = NotAvailable;
        } else {
            m_handshaking.store(true);
            host::OSStatus status;
            // readFromSocket reports a short read as errSSLWouldBlock even while handshaking, so
            // that status means go on. The waiting happens inside the I/O functions, which keeps
            // this loop from spinning.
            do {
                status = host::SSLHandshake(session);
            } while (status == host::errSSLWouldBlock && !tcp().aborted.load());
            m_handshaking.store(false);
            // A handshake the connection abandoned (closed meanwhile) made no connection.
            const bool abandoned = status != host::noErr && tcp().aborted.load();
            // An abort can surface as errSSLClosedAbort from the I/O functions, which would map to
            // HandshakeFailed (3); the abandoned test turns it into NoConnection (2).
            result = abandoned || status == host::errSSLWouldBlock ? NoConnection : resultOfHandshake(status);
        }
        // A failed session is released here and m_session stays null, so sendRaw and receiveRaw
        // keep returning -1.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (result == Ok)
            m_session = session;
        else
            host::SSLReleaseContext(session);
    } else {
        result = ApiFailure;
    }
    // The release store pairs with the acquire load in connectionResult: a thread that reads this
    // code also sees what was written before it.
    m_result.store(result, std::memory_order_release);
    return result == Ok;
}

bool SecureSocketConnection::waitForSocket(bool forWrite, uint32_t step) {
    if (tcp().aborted.load()) return false;
    // Steps 0 to 9 wait and step 10 gives up, so a blocked write waits at most about 10 times 500
    // ms, five seconds. Reads have no step limit.
    if (forWrite && step >= kWriteWaitSteps) return false;
    const int fd = tcp().fd();
    if (fd < 0) return false;
    sockaddr_storage peer;
    socklen_t peerLength = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false;
    // The result of poll is not looked at: after a timeout or a wake-up the caller tries its recv
    // or send again, and that call tells what happened.
    pollfd watched{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    ::poll(&watched, 1, int(kWaitStepMs));
    return true;
}

host::OSStatus SecureSocketConnection::readFromSocket(host::SSLConnectionRef reference, void* data,
                                                      size_t* length) {
    auto* connection = static_cast<SecureSocketConnection*>(const_cast<void*>(reference));
    const size_t wanted = *length;
    *length = 0;
    for (uint32_t step = 0;; ++step) {
        // Fetched again on each pass, since the connection may be closed during a wait.
        const int fd = connection->tcp().fd();
        if (fd < 0) return host::errSSLClosedAbort;
        const ssize_t got = ::recv(fd, data, wanted, MSG_DONTWAIT);
        if (got > 0) {
            *length = size_t(got);
            // A short count goes with errSSLWouldBlock, as Secure Transport expects: asked for 5
            // bytes with 3 there, this stores 3 in length, and the session asks for the other 2
            // later.
            return size_t(got) < wanted ? host::errSSLWouldBlock : host::noErr;
        }
        if (got == 0) return host::errSSLClosedGraceful;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return host::errSSLClosedAbort;
        // The main thread never waits; the handshake waits as long as the connect may.
        if (!connection->m_handshaking.load()) return host::errSSLWouldBlock;
        if (!connection->waitForSocket(false, step)) return host::errSSLClosedAbort;
    }
}

host::OSStatus SecureSocketConnection::writeToSocket(host::SSLConnectionRef reference, const void* data,
                                                     size_t* length) {
    auto* connection = static_cast<SecureSocketConnection*>(const_cast<void*>(reference));
    const size_t wanted = *length;
    size_t sent = 0;
    *length = 0;
    // The step counter covers the whole call and is not reset when bytes go out, so the ten waits
    // are shared by all parts of one buffer.
    for (uint32_t step = 0; sent < wanted;) {
        const int fd = connection->tcp().fd();
        if (fd < 0) return host::errSSLClosedAbort;
        // MSG_NOSIGNAL makes a write to a connection the peer has closed return an error instead
        // of raising SIGPIPE. With 40 of 100 bytes sent, the next pass offers the remaining 60.
        const ssize_t put =
            ::send(fd, static_cast<const uint8_t*>(data) + sent, wanted - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            sent += size_t(put);
            *length = sent;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return host::errSSLClosedAbort;
        if (!connection->m_handshaking.load()) return host::errSSLWouldBlock;
        if (!connection->waitForSocket(true, step++)) return host::errSSLClosedAbort;
    }
    return host::noErr;
}

int32_t SecureSocketConnection::sendRaw(const void* data, uint32_t length) {
    if (!m_tls) return SocketConnection::sendRaw(data, length);
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (!m_session) return -1;
    size_t processed = 0;
    const host::OSStatus status = host::SSLWrite(m_session, data, length, &processed);
    if (status == host::errSSLWouldBlock) return 0;
    return status == host::noErr ? int32_t(processed) : -1;
}

int32_t SecureSocketConnection::receiveRaw(void* buffer, uint32_t length) {
    if (!m_tls) return SocketConnection::receiveRaw(buffer, length);
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    if (!m_session) return -1;
    size_t processed = 0;
    const host::OSStatus status = host::SSLRead(m_session, buffer, length, &processed);
    // Bytes come before the status: SSLRead can deliver data together with errSSLWouldBlock or a
    // closing status, and answering with the status would lose them.
    if (processed > 0) return int32_t(processed);
    return status == host::errSSLWouldBlock ? kNothingYet : -1;
}

int SecureSocketConnection::hasInput() {
    {
        // Decrypted bytes may already sit in the session while the descriptor has nothing to read,
        // so asking the socket alone would miss them.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (m_session && host::SSLGetBufferedReadSize(m_session) > 0) return 1;
    }
    return SocketConnection::hasInput();
}

void SecureSocketConnection::flush() {
    if (state() != Connected) return;
    {
        // Records of an earlier write that the wire did not take go first.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        // An empty SSLWrite pushes out queued records without adding data. If that does not
        // finish, the base is not asked to flush newer data yet.
        size_t processed = 0;
        if (m_session && host::SSLWrite(m_session, nullptr, 0, &processed) != host::noErr) return;
    }
    // The lock is dropped by now because sendRaw takes the same non-recursive mutex.
    SocketConnection::flush();
}

void SecureSocketConnection::close() {
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (m_session) {
            // SSLClose sends its close notification through writeToSocket, so it has to run before
            // the base closes the descriptor.
            host::SSLClose(m_session);
            host::SSLReleaseContext(m_session);
            m_session = nullptr;
        }
    }
    SocketConnection::close();
}

const char* serverCertificateStatus(bool resultSet, uint32_t result) {
    if (!resultSet) return "unknown";
    switch (result) {
        case SecureSocketConnection::Ok:
            return "trusted";
        case SecureSocketConnection::CertificateExpired:
            return "expired";
        case SecureSocketConnection::NotYetValid:
            return "notYetValid";
        case SecureSocketConnection::PrincipalMismatch:
            return "principalMismatch";
        case SecureSocketConnection::UntrustedSigners:
            return "untrustedSigners";
        case SecureSocketConnection::CertificateRevoked:
            return "revoked";
        case SecureSocketConnection::InvalidChain:
            return "invalidChain";
        // CertificateInvalid lands here, and so do codes that say nothing of a certificate, such
        // as NoConnection and HandshakeFailed.
        default:
            return "invalid";
    }
}

}  // namespace net
