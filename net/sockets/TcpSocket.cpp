/*
 * Holds one TCP stream in an atomic descriptor, -1 while there is none, so that an owner's thread
 * can close it while another connects or reads. Both connects drop the old descriptor, store the
 * new one before connecting so that `close` can reach it, and leave the waiting to
 * `connectDescriptor`. After a success the addresses are recorded once, and the string and port
 * getters answer from those copies. `m_blocking` decides how `receive` reports the peer's close.
 */
#include "net/sockets/TcpSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "net/sockets/SocketResolve.h"

namespace net {

TcpSocket::~TcpSocket() {
    close();
}

void TcpSocket::recordLocalAddress() {
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    if (getsockname(m_fd.load(), reinterpret_cast<sockaddr*>(&local), &length) == 0)
        m_localAddress.set(reinterpret_cast<sockaddr*>(&local), length);
}

// A limited connect runs non-blocking and polls in short slices until the descriptor is
// writable, the deadline passes or the owner aborts; the descriptor blocks again after.
bool TcpSocket::connectDescriptor(const sockaddr* address, socklen_t length,
                                  std::optional<TimePoint> deadline) {
    int fd = m_fd.load();
    if (!deadline) return ::connect(fd, address, length) == 0;
    // The flags are saved whole, so the restore below brings back exactly what was set before.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool connected = ::connect(fd, address, length) == 0;
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final and
    // skips the wait.
    if (!connected && errno == EINPROGRESS) {
        // The deadline is looked at only between slices, so a wait may overrun by one: with a
        // limit of 50 ms and slices of 20, the checks at about 0, 20 and 40 pass and the one at 60
        // ends it.
        while (!aborted.load() && std::chrono::steady_clock::now() < *deadline) {
            pollfd watched{fd, POLLOUT, 0};
            int ready = ::poll(&watched, 1, kConnectPollMs);
            // A signal that interrupts the poll is no failure; the loop tests the abort and the
            // deadline again.
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                // Writable means only that the attempt has ended; the pending error tells a
                // connection (0) from a refusal.
                connected = pendingError() == 0;
                break;
            }
        }
    }
    fcntl(fd, F_SETFL, flags);
    return connected;
}

bool TcpSocket::connect(const std::string& host, uint16_t port, bool keepNagle, uint32_t limitMs) {
    close();
    std::optional<TimePoint> deadline;
    // One deadline covers the lookup and all addresses: if the first uses 700 of 1000 ms, the next
    // has 300 left. The lookup itself is not cut short.
    if (limitMs) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    addrinfo* list = nullptr;
    if (resolveHostPort(host, port, 0, &list, true) != 0) return false;
    bool connected = false;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        int fd = openSocketForFamily(entry->ai_family, SOCK_STREAM, IPPROTO_TCP);
        // An address whose family cannot be opened is passed over, not a failure of the whole
        // connect.
        if (fd < 0) continue;
        m_fd.store(fd);
        if (connectDescriptor(entry->ai_addr, entry->ai_addrlen, deadline)) {
            if (!keepNagle) {
                // Without this, small writes may be held back until earlier data is acknowledged.
                int on = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            }
            recordLocalAddress();
            m_peerAddress.set(entry->ai_addr, entry->ai_addrlen);
            m_blocking = true;
            connected = true;
            break;
        }
        close();
        // Tested after each failed address, since an abort or a passed deadline must end the walk
        // as well as the current attempt. Leaving by `break` still reaches the release of the
        // list.
        if (aborted.load() || (deadline && std::chrono::steady_clock::now() >= *deadline)) break;
    }
    freeaddrinfo(list);
    return connected;
}

bool TcpSocket::connectToAddress(const SocketAddress& address, uint32_t limitMs) {
    close();
    if (!address.isValid()) return false;
    int fd = openSocketForFamily(address.family(), SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) return false;
    m_fd.store(fd);
    std::optional<TimePoint> deadline;
    if (limitMs) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // A single address needs no lookup or walk. TCP_NODELAY is not touched on this path.
    if (!connectDescriptor(address.system(), address.length(), deadline)) {
        close();
        return false;
    }
    recordLocalAddress();
    m_peerAddress = address;
    m_blocking = true;
    return true;
}

// Takes ownership: the descriptor is closed by `close` or the destructor, so the caller must not
// close it too.
void TcpSocket::attach(int fd) {
    close();
    m_fd.store(fd);
    recordLocalAddress();
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        m_peerAddress.set(reinterpret_cast<sockaddr*>(&peer), length);
}

bool TcpSocket::close() {
    std::lock_guard<std::mutex> hold(m_closeLock);
    // The exchange hands the descriptor to one caller; a second finds -1 and answers true, so a
    // number the system has since given out again is not closed by mistake. The shutdown before
    // the close wakes a thread still blocked on the socket.
    int fd = m_fd.exchange(-1);
    if (fd < 0) return true;
    ::shutdown(fd, SHUT_RDWR);
    return ::close(fd) == 0;
}

int32_t TcpSocket::receive(void* buffer, size_t length) {
    ssize_t received = ::recv(m_fd.load(), buffer, length, 0);
    if (received == 0 && m_blocking) return -1;
    return int32_t(received);
}

int32_t TcpSocket::send(const void* buffer, size_t length) {
    // May send fewer bytes than asked; the caller must send the rest. -1 is a failure.
    return int32_t(::send(m_fd.load(), buffer, length, MSG_NOSIGNAL));
}

std::string TcpSocket::localAddressString() const {
    std::string text;
    uint16_t port;
    formatSocketAddress(m_localAddress.isValid() ? m_localAddress.system() : nullptr, text, port);
    return text;
}

std::string TcpSocket::peerAddressString() const {
    std::string text;
    uint16_t port;
    formatSocketAddress(m_peerAddress.isValid() ? m_peerAddress.system() : nullptr, text, port);
    return text;
}

uint16_t TcpSocket::localPort() const {
    return m_localAddress.port();
}

uint16_t TcpSocket::peerPort() const {
    return m_peerAddress.port();
}

int TcpSocket::pendingError() const {
    int error = 0;
    socklen_t length = sizeof(error);
    // Reading SO_ERROR also clears it, so a second call answers 0 unless a new error has come up.
    if (getsockopt(m_fd.load(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
    return error;
}

int TcpSocket::isReadable() const {
    int fd = m_fd.load();
    if (fd < 0) return 0;
    pollfd watched{fd, POLLIN, 0};
    int ready = ::poll(&watched, 1, 0);
    if (ready < 0) return -1;
    // A peer's close or a socket error also counts as readable, because a read would return at
    // once.
    return ready > 0 ? 1 : 0;
}

bool TcpSocket::setNonBlocking() {
    int on = 1;
    if (ioctl(m_fd.load(), FIONBIO, &on) != 0) return false;
    // Changed only after the system agreed, so `receive` keeps matching the descriptor's real
    // mode.
    m_blocking = false;
    return true;
}

}  // namespace net
