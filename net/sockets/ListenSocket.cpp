/*
 * Wraps one listening descriptor, used in the order `bind`, `listen`, `accept`, and turns system
 * failures into false or -1. A descriptor of -1 means closed, and a closed socket may be bound
 * again.
 */
#include "net/sockets/ListenSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/sockets/SocketAddress.h"

namespace net {

bool ListenSocket::bind(const addrinfo& entry) {
    if (m_fd >= 0) return false;
    m_fd = ::socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC, entry.ai_protocol);
    if (m_fd < 0) return false;
    int on = 1;
    // Set before the bind, since the option cannot be changed afterwards.
    if (entry.ai_family == AF_INET6 && setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on)) != 0) {
        close();
        return false;
    }
    if (::bind(m_fd, entry.ai_addr, entry.ai_addrlen) != 0) {
        close();
        return false;
    }
    return true;
}

bool ListenSocket::listen(int backlog) {
    return m_fd >= 0 && ::listen(m_fd, backlog < 1 ? kDefaultBacklog : backlog) == 0;
}

int ListenSocket::accept() {
    const int fd = m_fd;
    return fd < 0 ? -1 : ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void ListenSocket::close() {
    // The exchange gives the descriptor to one caller only, so two concurrent closes cannot both
    // close it.
    const int fd = m_fd.exchange(-1);
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void ListenSocket::localName(std::string& text, uint16_t& port) const {
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    // Cleared up front, so a closed socket or failed query yields empty text and port 0; the
    // callers pass `port` uninitialised and rely on this.
    text.clear();
    port = 0;
    if (m_fd >= 0 && getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        formatSocketAddress(reinterpret_cast<sockaddr*>(&local), text, port);
}

std::string ListenSocket::localAddressString() const {
    std::string text;
    uint16_t port;
    localName(text, port);
    return text;
}

uint16_t ListenSocket::localPort() const {
    std::string text;
    uint16_t port;
    localName(text, port);
    return port;
}

}  // namespace net
