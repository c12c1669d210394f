/*
 * Keeps an IPv4 or IPv6 socket address in one storage block, with its length and a flag telling
 * whether it holds an address. The port and comparison methods pick the layout by the stored
 * family. formatSocketAddress does the same for a raw address and uses no object.
 */
#include "net/sockets/SocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace net {

std::string SocketAddress::toString() const {
    return "(socket address text not provided)";
}

// A null or oversized address is ignored and the earlier one kept. Clearing the storage first
// keeps the tail of a longer IPv6 address from surviving under a shorter IPv4 one.
void SocketAddress::set(const sockaddr* address, socklen_t length) {
    if (!address || length > sizeof(m_storage)) return;
    m_storage = {};
    std::memcpy(&m_storage, address, length);
    m_length = length;
    m_valid = true;
}

// Unlike set, this drops the earlier address in any case: a family other than the two leaves the
// object invalid. The port is 0 until setPort.
void SocketAddress::setAny(int family) {
    m_storage = {};
    m_valid = false;
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&m_storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        m_length = sizeof(sockaddr_in6);
        m_valid = true;
    } else if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&m_storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        m_length = sizeof(sockaddr_in);
        m_valid = true;
    }
}

// Does nothing without a valid address. The port is stored in network order, so 80 becomes the
// bytes 0 and 80, and port() converts it back.
void SocketAddress::setPort(uint16_t port) {
    if (!m_valid) return;
    if (m_storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&m_storage)->sin6_port = htons(port);
    else if (m_storage.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&m_storage)->sin_port = htons(port);
}

SocketAddress SocketAddress::withPort(uint16_t port) const {
    SocketAddress copy = *this;
    copy.setPort(port);
    return copy;
}

uint16_t SocketAddress::port() const {
    if (!m_valid) return 0;
    if (m_storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_storage)->sin6_port);
    if (m_storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_port);
    return 0;
}

// Two invalid addresses are equal here too, since port() gives 0 for both.
bool SocketAddress::equals(const SocketAddress& other) const {
    return equalsIgnoringPort(other) && port() == other.port();
}

bool SocketAddress::equalsIgnoringPort(const SocketAddress& other) const {
    if (!m_valid || !other.m_valid) return m_valid == other.m_valid;
    // An IPv4 address and its IPv4-mapped IPv6 form therefore count as different.
    if (m_storage.ss_family != other.m_storage.ss_family) return false;
    if (m_storage.ss_family == AF_INET6) {
        const auto& a = *reinterpret_cast<const sockaddr_in6*>(&m_storage);
        const auto& b = *reinterpret_cast<const sockaddr_in6*>(&other.m_storage);
        // The scope tells apart the same link-local address on two interfaces.
        return std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof(a.sin6_addr)) == 0 &&
               a.sin6_scope_id == b.sin6_scope_id;
    }
    if (m_storage.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&m_storage)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.m_storage)->sin_addr.s_addr;
    return false;
}

void formatSocketAddress(const sockaddr* address, std::string& text, uint16_t& port) {
    text.clear();
    port = 0;
    // inet_ntop is told 64 of the 65 bytes, more than the longest IPv6 text needs, and the last
    // byte stays zero.
    char buffer[65] = {};
    if (address && address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &in->sin_addr, buffer, 64)) text = buffer;
        port = ntohs(in->sin_port);
    } else if (address && address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (inet_ntop(AF_INET6, &in6->sin6_addr, buffer, 64)) text = buffer;
        port = ntohs(in6->sin6_port);
    }
}

}  // namespace net
