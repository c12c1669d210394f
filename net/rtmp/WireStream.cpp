/*
 * Carries bytes over one non-blocking socket, either directly or through a Secure Transport
 * session whose two callbacks read and write that same socket. Callers try the operation first and
 * poll in short steps when the socket has nothing to give or take, so a close or an abort is
 * noticed between steps. `connect` comes first, then optionally `startTls`, and after that `send`
 * and `receive` may run on separate threads. They share the session under `m_tlsLock`, which they
 * hold for single session calls and not while they wait.
 */
#include "net/rtmp/WireStream.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>

#include "net/sockets/TcpSocket.h"

namespace net {

namespace {

WireStream::TlsResult resultOfHandshake(host::OSStatus status) {
    // A status without a kind of its own, such as the errSSLClosedAbort that the callbacks return
    // for a lost connection, counts as a failed handshake.
    switch (status) {
        case host::noErr:
            return WireStream::kTlsOk;
        case host::errSSLPeerUnknownCA:
        case host::errSSLNoRootCert:
        case host::errSSLUnknownRootCert:
            return WireStream::kTlsUntrustedSigner;
        case host::errSSLCertExpired:
            return WireStream::kTlsExpired;
        case host::errSSLPeerCertRevoked:
            return WireStream::kTlsRevoked;
        case host::errSSLBadCert:
        case host::errSSLCertNotYetValid:
        case host::errSSLXCertChainInvalid:
            return WireStream::kTlsInvalid;
        case host::errSSLHostNameMismatch:
            return WireStream::kTlsPrincipalMismatch;
        default:
            return WireStream::kTlsHandshakeFailed;
    }
}

}  // namespace

WireStream::WireStream(SocketFactory factory)
    : m_factory(std::move(factory)), m_socket(m_factory ? m_factory() : std::make_unique<TcpSocket>()) {}

WireStream::~WireStream() {
    close();
}

bool WireStream::connect(const std::string& host, int32_t port, bool keepNagle, uint32_t limitMs) {
    close();
    // `close` has just marked the stream closed and the socket aborted, so both marks are taken
    // back for the new attempt. `abort` is left alone and refuses the connect for as long as it is
    // set.
    m_closed = false;
    m_socket->aborted = false;
    if (port < 0 || port > 65535 || abort) return false;
    if (!m_socket->connect(host, uint16_t(port), keepNagle, limitMs)) return false;
    // Each wait is a poll, so the descriptor never blocks.
    return m_socket->setNonBlocking();
}

bool WireStream::isOpen() const {
    return !m_closed && m_socket && m_socket->isOpen();
}

bool WireStream::waitReady(bool forWrite, int timeoutMs) {
    if (m_closed || abort || !m_socket) return false;
    const int fd = m_socket->fd();
    if (fd < 0) return false;
    pollfd watched{fd, short(forWrite ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    // True means "try again", not "ready": a timeout and an interrupting signal give it too, and a
    // hang-up or socket error shows itself in the caller's next recv or send.
    if (ready < 0) return errno == EINTR;
    return !(watched.revents & POLLNVAL);
}

// Read callback of the TLS session. `*length` comes in as the bytes wanted and goes out as the
// bytes delivered. noErr is kept for the full amount, so when 3 of 5 bytes are there, the 3 are
// returned with errSSLWouldBlock and the session asks for the rest later.
host::OSStatus WireStream::readFromSocket(host::SSLConnectionRef reference, void* data, size_t* length) {
    auto* stream = static_cast<WireStream*>(const_cast<void*>(reference));
    const size_t wanted = *length;
    *length = 0;
    for (;;) {
        const int fd = stream->m_socket ? stream->m_socket->fd() : -1;
        if (fd < 0 || stream->m_closed) return host::errSSLClosedAbort;
        const ssize_t got = ::recv(fd, static_cast<uint8_t*>(data) + *length, wanted - *length, 0);
        if (got > 0) {
            *length += size_t(got);
            if (*length == wanted) return host::noErr;
            continue;
        }
        // An end of stream that follows some bytes is held back so that those are delivered; the
        // next call meets the end again and reports it as a graceful close.
        if (got == 0) return *length ? host::errSSLWouldBlock : host::errSSLClosedGraceful;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return host::errSSLClosedAbort;
        // Only the handshake waits here; reads afterwards take what is there.
        if (*length || !stream->m_handshaking) return host::errSSLWouldBlock;
        if (!stream->waitReady(false, kPollStepMs)) return host::errSSLClosedAbort;
    }
}

// Write callback, with the same use of `*length`. Once the handshake is over, a full socket buffer
// is passed back as errSSLWouldBlock, and the waiting falls to `send`, which does it without
// holding `m_tlsLock`.
host::OSStatus WireStream::writeToSocket(host::SSLConnectionRef reference, const void* data, size_t* length) {
    auto* stream = static_cast<WireStream*>(const_cast<void*>(reference));
    const size_t wanted = *length;
    *length = 0;
    for (;;) {
        const int fd = stream->m_socket ? stream->m_socket->fd() : -1;
        if (fd < 0 || stream->m_closed) return host::errSSLClosedAbort;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process; with it the call fails with EPIPE.
        const ssize_t put =
            ::send(fd, static_cast<const uint8_t*>(data) + *length, wanted - *length, MSG_NOSIGNAL);
        if (put > 0) {
            *length += size_t(put);
            if (*length == wanted) return host::noErr;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return host::errSSLClosedAbort;
        if (!stream->m_handshaking) return host::errSSLWouldBlock;
        if (!stream->waitReady(true, kPollStepMs)) return host::errSSLClosedAbort;
    }
}

WireStream::TlsResult WireStream::startTls(const std::string& peerName, uint32_t limitMs) {
    if (!isOpen()) return kTlsHandshakeFailed;
    host::SSLContextRef session = host::SSLCreateContext(nullptr, host::kSSLClientSide, host::kSSLStreamType);
    if (!session) return kTlsApiError;
    // The session keeps a bare pointer to this stream for its callbacks, so the stream must
    // outlive it; `close`, which the destructor runs, releases the session. The peer name is what
    // the server's certificate is matched against.
    if (host::SSLSetIOFuncs(session, &readFromSocket, &writeToSocket) != host::noErr ||
        host::SSLSetConnection(session, this) != host::noErr ||
        host::SSLSetPeerDomainName(session, peerName.data(), peerName.size()) != host::noErr) {
        host::SSLReleaseContext(session);
        return kTlsApiError;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    m_handshaking = true;
    host::OSStatus status;
    do {
        // A callback that could deliver just part of what was wanted returns errSSLWouldBlock;
        // calling SSLHandshake again resumes the handshake where it stopped.
        status = host::SSLHandshake(session);
    } while (status == host::errSSLWouldBlock && !abort && !m_closed &&
             std::chrono::steady_clock::now() < deadline);
    m_handshaking = false;
    const TlsResult result =
        status == host::errSSLWouldBlock ? kTlsHandshakeFailed : resultOfHandshake(status);
    std::lock_guard guard(m_tlsLock);
    if (result == kTlsOk) {
        // The pointer is stored before `m_secure` is raised, because `send` and `receive` read
        // that flag without the lock and then expect a session.
        m_tls = session;
        m_secure = true;
    } else {
        host::SSLReleaseContext(session);
    }
    return result;
}

int32_t WireStream::send(const uint8_t* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (!isOpen() || abort) return -1;
        if (m_secure) {
            size_t processed = 0;
            host::OSStatus status;
            {
                // A close on another thread may release the session after `m_secure` was read, so
                // the pointer is tested again once the lock is held.
                std::lock_guard guard(m_tlsLock);
                if (!m_tls) return -1;
                status = host::SSLWrite(m_tls, bytes + done, count - done, &processed);
            }
            if (status == host::noErr) {
                done = count;
                // Push on what the wire did not take yet.
                for (;;) {
                    {
                        std::lock_guard guard(m_tlsLock);
                        if (!m_tls) return -1;
                        // An empty write adds no data and just flushes what the session still
                        // holds. The lock is dropped before each wait, so the receiving thread can
                        // use the session meanwhile.
                        const host::OSStatus pushed = host::SSLWrite(m_tls, nullptr, 0, &processed);
                        if (pushed == host::noErr) break;
                        if (pushed != host::errSSLWouldBlock) return -1;
                    }
                    if (!waitReady(true, kPollStepMs)) return -1;
                }
                break;
            }
            if (status != host::errSSLWouldBlock) return -1;
        } else {
            const ssize_t put = ::send(m_socket->fd(), bytes + done, count - done, MSG_NOSIGNAL);
            if (put > 0) {
                done += size_t(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        if (!waitReady(true, kPollStepMs)) return -1;
    }
    return int32_t(count);
}

int32_t WireStream::receive(uint8_t* buffer, size_t count, uint32_t waitMs) {
    // With `waitMs` 0 the loop makes one attempt and returns 0 if nothing was there, which is how
    // TunnelRequest polls. With 250 and a silent peer the waits are about 100, 100 and 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (!isOpen() || abort) return -1;
        if (m_secure) {
            std::lock_guard guard(m_tlsLock);
            if (!m_tls) return -1;
            size_t processed = 0;
            const host::OSStatus status = host::SSLRead(m_tls, buffer, count, &processed);
            // The byte count is looked at before the status, since SSLRead can deliver bytes and
            // still report errSSLWouldBlock or a close; a lasting condition comes up again on the
            // next call.
            if (processed > 0) return int32_t(processed);
            if (status != host::errSSLWouldBlock) return -1;
        } else {
            const ssize_t got = ::recv(m_socket->fd(), buffer, count, 0);
            if (got > 0) return int32_t(got);
            if (got == 0) return -1;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return 0;
        if (!waitReady(false, int(std::min<long long>(left, kPollStepMs)))) return -1;
    }
}

void WireStream::close() {
    // The flag goes up before the lock is taken, so the loops in other threads stop at their next
    // check and whatever SSLClose tries to write is refused by `writeToSocket` instead of waiting
    // for the peer. The lock then holds the release back until a session call in progress has
    // returned. Calling this again is harmless: the session pointer is null by then.
    m_closed = true;
    {
        std::lock_guard guard(m_tlsLock);
        m_secure = false;
        if (m_tls) {
            host::SSLClose(m_tls);
            host::SSLReleaseContext(m_tls);
            m_tls = nullptr;
        }
    }
    m_socket->aborted = true;
    m_socket->close();
}

}  // namespace net
