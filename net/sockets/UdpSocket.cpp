/*
 * Sends and receives datagrams on one descriptor, -1 while none is held. `open` makes it
 * non-blocking and notes the family that the multicast calls check against; `bind`, `setReuse` and
 * the joins need it open, while `broadcast` demands that it is not and opens its own. The
 * descriptor is a plain int without a lock, so calls from several threads must be serialised by
 * the caller.
 */
#include "net/sockets/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

#include "net/sockets/SocketResolve.h"

namespace net {

UdpSocket::~UdpSocket() {
    close();
}

bool UdpSocket::close() {
    if (m_fd < 0) return true;
    int fd = m_fd;
    // Cleared before the system call, so even a failed close is not tried again on the same
    // number.
    m_fd = -1;
    return ::close(fd) == 0;
}

bool UdpSocket::open(int family) {
    m_family = family;
    // A descriptor already held is kept and only set up again.
    if (m_fd < 0) {
        m_fd = openSocketForFamily(family, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd < 0) return false;
    }
    m_blocking = false;
    // The old flags are read first and added to, since F_SETFL replaces the whole set.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    int size = kReceiveBufferBytes;
    // A larger buffer lets more datagrams wait between reads before the system drops them. The
    // result is ignored: the socket works with a smaller one too.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return true;
}

int32_t UdpSocket::receiveFrom(void* buffer, size_t length, SocketAddress& from) {
    sockaddr_storage sender{};
    socklen_t senderLength = sizeof(sender);
    ssize_t received =
        ::recvfrom(m_fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // `from` is left alone when nothing was received or when the address did not fit the storage.
    if (received >= 0 && senderLength <= sizeof(sender))
        from.set(reinterpret_cast<sockaddr*>(&sender), senderLength);
    // A datagram may be empty, so 0 is a valid receipt on a non-blocking socket. One longer than
    // the buffer is cut to it.
    if (received == 0 && m_blocking) return -1;
    return int32_t(received);
}

int32_t UdpSocket::sendTo(const void* buffer, size_t length, const SocketAddress& to) {
    int off = 0;
    // With the option off the system refuses a broadcast address, so only `broadcast` can reach
    // one. A failure here answers 0, a failed send -1.
    if (setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof(off)) != 0) return 0;
    return int32_t(::sendto(m_fd, buffer, length, MSG_NOSIGNAL, to.system(), to.length()));
}

int32_t UdpSocket::broadcast(const void* buffer, size_t length, uint16_t port, int family) {
    // An open socket is refused, so its descriptor is neither replaced nor given the broadcast
    // option.
    if (m_fd >= 0) return 0;
    int on = 1;
    if (family == AF_INET) {
        m_fd = openSocketForFamily(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) return 0;
        sockaddr_in everyone{};
        everyone.sin_family = AF_INET;
        // Port and address go in network byte order: port 8080 is 0x1F90 and is stored as the
        // bytes 1F 90.
        everyone.sin_port = htons(port);
        everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        ssize_t sent = ::sendto(m_fd, buffer, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&everyone),
                                sizeof(everyone));
        return sent > 0 ? int32_t(sent) : 0;
    }
    if (family != AF_INET6) return 0;
    AddrInfoList nodes;
    std::string service = std::to_string(port);
    for (const addrinfo* entry =
             nodes.resolve("ff02::1", service.c_str(), 0, AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
         entry; entry = entry->ai_next) {
        // Each entry gets a fresh socket; the one from a failed entry is released first. The walk
        // ends at the first send that takes bytes, and that descriptor stays open.
        close();
        m_fd = openSocketForFamily(entry->ai_family, SOCK_DGRAM, IPPROTO_UDP);
        if (m_fd < 0) continue;
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        ssize_t sent = ::sendto(m_fd, buffer, length, MSG_NOSIGNAL, entry->ai_addr, entry->ai_addrlen);
        if (sent > 0) return int32_t(sent);
    }
    return 0;
}

bool UdpSocket::bind(const SocketAddress& address) {
    return m_fd >= 0 && address.isValid() && ::bind(m_fd, address.system(), address.length()) == 0;
}

bool UdpSocket::setReuse(bool on) {
    if (m_fd < 0) return false;
    int value = on ? 1 : 0;
    // Both options are needed for true, and the second is not tried when the first fails. They
    // must be set before `bind` to have an effect on it.
    return setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0 &&
           setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &value, sizeof(value)) == 0;
}

bool UdpSocket::setMulticastMembership(bool join, const SocketAddress& group) {
    // The group must be of the family given to `open`, because the request's layout and option
    // level depend on it.
    if (m_fd < 0 || group.family() != m_family) return false;
    if (m_family == AF_INET) {
        ip_mreq request{};
        request.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(group.system())->sin_addr;
        // INADDR_ANY lets the system choose the interface, as index 0 does for IPv6 below.
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        return setsockopt(m_fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                          sizeof(request)) == 0;
    }
    if (m_family == AF_INET6) {
        ipv6_mreq request{};
        request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6*>(group.system())->sin6_addr;
        request.ipv6mr_interface = 0;
        return setsockopt(m_fd, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request,
                          sizeof(request)) == 0;
    }
    return false;
}

bool UdpSocket::joinSourceGroup(uint32_t interfaceIndex, const SocketAddress& group,
                                const SocketAddress& source) {
    if (m_fd < 0 || !source.isValid() || group.family() != source.family() || group.family() != m_family)
        return false;
    // This request holds full socket addresses, so one layout serves both families and only the
    // option level differs. Zeroing it first leaves no stray bytes behind the shorter addresses.
    group_source_req request{};
    request.gsr_interface = interfaceIndex;
    std::memcpy(&request.gsr_group, group.system(), group.length());
    std::memcpy(&request.gsr_source, source.system(), source.length());
    return setsockopt(m_fd, m_family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP, MCAST_JOIN_SOURCE_GROUP,
                      &request, sizeof(request)) == 0;
}

uint16_t UdpSocket::localPort() const {
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    // Asked of the system each time, because a bind to port 0 gets its real port only there. 0
    // means not open or not yet bound.
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    SocketAddress address;
    address.set(reinterpret_cast<sockaddr*>(&local), length);
    return address.port();
}

}  // namespace net
