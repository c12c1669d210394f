/*
 * Carries bytes over one TCP socket, directly or through a SecureTransport session whose I/O
 * callbacks use that same socket. Connecting blocks; afterwards the socket is non-blocking, and
 * each read or write first pushes a pending handshake one step before it moves data. The
 * descriptor, session and two state flags are shared under one non-recursive mutex, which the
 * callbacks and the handshake step expect their caller to hold.
 */
#include "host/cfnetwork/CocoaSocketStreams.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace host {

namespace {

// Keeps a caller that polls in a loop from spinning while no data arrives.
void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(CocoaSocketStreams::kPauseMs));
}

}  // namespace

CocoaSocketStreams::~CocoaSocketStreams() {
    close();
}

bool CocoaSocketStreams::connect(const std::string& host, int32_t port) {
    close();
    if (port < 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
    int fd = -1;
    // Tries the resolved addresses in order, IPv4 or IPv6, and stops at the first that connects;
    // `fd` is put back to -1 after a refusal so that the loop goes on.
    for (addrinfo* entry = list; entry && fd < 0; entry = entry->ai_next) {
        fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0 && ::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    if (fd < 0) return false;
    int on = 1;
    // Small writes go out at once instead of waiting to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Set after connecting, so the connect above waits for its result while later transfers return
    // at once.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Locked this late because `close()` above takes the same mutex, and so that the lookup and
    // the connect do not hold it.
    std::lock_guard<std::mutex> lock(m_lock);
    m_fd = fd;
    m_failed = false;
    // A plain pair has no handshake to run, so `advanceHandshake` answers 1 without touching the
    // null session.
    m_handshakeDone = true;
    return true;
}

int32_t CocoaSocketStreams::connectSecure(const std::string& host, int32_t port, bool secure) {
    if (!connect(host, port)) return 0;
    if (!secure) return kSecureNegotiationStarted;
    std::lock_guard<std::mutex> lock(m_lock);
    m_session = SSLCreateContext(nullptr, kSSLClientSide, kSSLStreamType);
    m_handshakeDone = false;
    // A setup failure is not reported by this call's result: it sets `m_failed`, and the first
    // read or write answers -1. Passing `this` as the connection lets the static callbacks find
    // the socket.
    if (!m_session || SSLSetIOFuncs(m_session, &readFromSocket, &writeToSocket) != noErr ||
        SSLSetConnection(m_session, this) != noErr ||
        SSLSetPeerDomainName(m_session, host.data(), host.size()) != noErr)
        m_failed = true;
    return kSecureNegotiationStarted;
}

OSStatus CocoaSocketStreams::readFromSocket(SSLConnectionRef connection, void* data, size_t* length) {
    const auto* streams = static_cast<const CocoaSocketStreams*>(connection);
    const ssize_t got = ::recv(streams->m_fd, data, *length, 0);
    if (got > 0) {
        // SecureTransport wants a short transfer reported as would-block together with the real
        // count: asked for 5 bytes and given 3, this sets the length to 3 and returns
        // errSSLWouldBlock.
        const bool whole = size_t(got) == *length;
        *length = size_t(got);
        return whole ? noErr : errSSLWouldBlock;
    }
    *length = 0;
    // A zero from `recv` means that the peer ended its side in an orderly way.
    if (got == 0) return errSSLClosedGraceful;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? errSSLWouldBlock : errSSLClosedAbort;
}

OSStatus CocoaSocketStreams::writeToSocket(SSLConnectionRef connection, const void* data, size_t* length) {
    const auto* streams = static_cast<const CocoaSocketStreams*>(connection);
    // MSG_NOSIGNAL turns a write to a closed connection into an error code; otherwise SIGPIPE
    // could end the process.
    const ssize_t put = ::send(streams->m_fd, data, *length, MSG_NOSIGNAL);
    if (put >= 0) {
        const bool whole = size_t(put) == *length;
        *length = size_t(put);
        return whole ? noErr : errSSLWouldBlock;
    }
    *length = 0;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? errSSLWouldBlock : errSSLClosedAbort;
}

int CocoaSocketStreams::advanceHandshake() {
    // Checked first because a failed setup may have left no session. The failure sticks until the
    // pair is closed or connected again.
    if (m_failed) return -1;
    if (m_handshakeDone) return 1;
    const OSStatus status = SSLHandshake(m_session);
    if (status == noErr) {
        m_handshakeDone = true;
        return 1;
    }
    if (status == errSSLWouldBlock) return 0;
    m_failed = true;
    return -1;
}

int32_t CocoaSocketStreams::read(void* buffer, int32_t size) {
    // The byte count or -1; nothing while no byte has come yet.
    const std::optional<int32_t> got = [&]() -> std::optional<int32_t> {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fd < 0 || size < 0) return -1;
        const int handshake = advanceHandshake();
        if (handshake < 0) return -1;
        if (handshake == 0) return std::nullopt;
        // A zero-size read answers 0 without the pause, unlike a read that finds no data, which
        // yields nullopt.
        if (size == 0) return 0;
        if (m_session) {
            size_t processed = 0;
            const OSStatus status = SSLRead(m_session, buffer, size_t(size), &processed);
            // Bytes already decrypted win over the status, so data that came just before a close
            // is delivered and a later read reports the end.
            if (processed > 0) return int32_t(processed);
            if (status != errSSLWouldBlock) return -1;
            return std::nullopt;
        }
        const ssize_t received = ::recv(m_fd, buffer, size_t(size), 0);
        if (received > 0) return int32_t(received);
        if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return -1;
        return std::nullopt;
    }();
    if (got) return *got;
    // The pause holds no lock: a write or a close goes on meanwhile.
    pause();
    return 0;
}

int32_t CocoaSocketStreams::write(const void* bytes, int32_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd < 0 || count < 0) return -1;
    const int handshake = advanceHandshake();
    // An unfinished handshake gives 0, nothing taken, and a failed one gives -1, so the result
    // passes straight through.
    if (handshake <= 0) return handshake;
    if (count == 0) return 0;
    if (m_session) {
        size_t processed = 0;
        const OSStatus status = SSLWrite(m_session, bytes, size_t(count), &processed);
        if (status == errSSLWouldBlock) return 0;
        return status == noErr ? int32_t(processed) : -1;
    }
    const ssize_t put = ::send(m_fd, bytes, size_t(count), MSG_NOSIGNAL);
    if (put >= 0) return int32_t(put);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

bool CocoaSocketStreams::close() {
    std::lock_guard<std::mutex> lock(m_lock);
    // The session goes before the socket because SSLClose sends its closing alert through
    // `writeToSocket`, which needs `m_fd` open. A repeated close finds a null session and a -1
    // descriptor and skips both steps.
    if (m_session) {
        if (m_handshakeDone && !m_failed) SSLClose(m_session);
        SSLReleaseContext(m_session);
        m_session = nullptr;
    }
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_fd = -1;
    }
    m_handshakeDone = false;
    m_failed = false;
    return true;
}

}  // namespace host
