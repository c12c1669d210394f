#include "net/sockets/PlatformDatagramSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace net {

namespace {

// Room for either family's socket address, as the name queries and receives use it.
union DatagramAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
};
static_assert(sizeof(DatagramAddress) == 28);

constexpr size_t kAddressTextBytes = 64;

// The address as `inet_ntop` writes it and the port in host order; empty text and
// port 0 for a family other than IPv4 and IPv6.
void describeAddress(const DatagramAddress& address, Zunder::VantorString* text, uint32_t* port) {
    char buffer[kAddressTextBytes] = {};
    uint32_t hostPort = 0;
    const char* written = nullptr;
    if (address.any.sa_family == AF_INET) {
        written = inet_ntop(AF_INET, &address.v4.sin_addr, buffer, sizeof buffer);
        hostPort = ntohs(address.v4.sin_port);
    } else if (address.any.sa_family == AF_INET6) {
        written = inet_ntop(AF_INET6, &address.v6.sin6_addr, buffer, sizeof buffer);
        hostPort = ntohs(address.v6.sin6_port);
    }
    if (text) *text = written ? buffer : "";
    if (port) *port = hostPort;
}

}  // namespace

PlatformDatagramSocket* PlatformDatagramSocket::create(Zunder::ASyncManager& registry,
                                                       Zunder::NetworkASyncPlayer* player) {
    return new PlatformDatagramSocket(registry, player);
}

PlatformDatagramSocket::PlatformDatagramSocket(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player)
    : DatagramSocketImpl(registry, player) {}

// A player's shutdown may delete the object without the close of the controller's
// path; the descriptor must not outlive the object then.
PlatformDatagramSocket::~PlatformDatagramSocket() {
    const int32_t held = m_descriptor.exchange(-1);
    if (held >= 0) ::close(held);
}

void PlatformDatagramSocket::release() {
    delete this;
}

int32_t PlatformDatagramSocket::openBoundDescriptor(const addrinfo& entry) {
    const int32_t descriptor = ::socket(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
    if (descriptor == -1) return -1;
    if (entry.ai_family == AF_INET6) {
        const int only = 1;
        if (::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) != 0) {
            ::close(descriptor);
            return -1;
        }
    }
    const int flags = ::fcntl(descriptor, F_GETFL, 0);
    ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);  // failures ignored
    if (::bind(descriptor, entry.ai_addr, entry.ai_addrlen) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The first entry of either family whose descriptor binds wins; no other socket option
// is set.
bool PlatformDatagramSocket::bind(const addrinfo* entries) {
    if (m_descriptor.load() != -1 || !entries) return false;
    for (const addrinfo* entry = entries; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        const int32_t descriptor = openBoundDescriptor(*entry);
        if (descriptor == -1) continue;
        m_descriptor.store(descriptor);
        return true;
    }
    return false;
}

bool PlatformDatagramSocket::connect(const addrinfo* entries) {
    const int32_t descriptor = m_descriptor.load();
    if (!entries || descriptor == -1) return false;
    for (const addrinfo* entry = entries; entry; entry = entry->ai_next)
        if (::connect(descriptor, entry->ai_addr, entry->ai_addrlen) == 0) return true;
    return false;
}

// Waits with `poll`, which has no limit on the descriptor's number, then reads one
// datagram and names both ends. Every failure clears the outputs the same way.
bool PlatformDatagramSocket::receive(uint8_t* buffer, int32_t* length, Zunder::VantorString* sourceAddress,
                                     uint32_t* sourcePort, Zunder::VantorString* localAddress,
                                     uint32_t* localPort, uint32_t timeoutMs) {
    auto fail = [&] {
        *length = 0;
        *sourceAddress = "";
        *sourcePort = 0;
        *localAddress = "";
        *localPort = 0;
        return false;
    };
    const int32_t descriptor = m_descriptor.load();
    if (descriptor == -1) return fail();
    pollfd waited{descriptor, POLLIN, 0};
    if (::poll(&waited, 1, int(timeoutMs)) <= 0) return fail();
    DatagramAddress source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t received = ::recvfrom(descriptor, buffer, size_t(*length), 0, &source.any, &sourceLength);
    if (received == -1) return fail();
    *length = int32_t(received);
    readName(false, localAddress, localPort, nullptr);
    describeAddress(source, sourceAddress, sourcePort);
    return true;
}

bool PlatformDatagramSocket::close() {
    const int32_t descriptor = m_descriptor.exchange(-1);
    return ::close(descriptor) == 0;
}

// A datagram goes out whole or not at all; only a message too long for the transport is
// told apart from other failures, and it ends the walk through the destinations.
uint32_t PlatformDatagramSocket::send(const uint8_t* data, uint32_t length, const addrinfo* destinations) {
    const int32_t descriptor = m_descriptor.load();
    if (descriptor == -1) return kSendFailed;
    if (!destinations) {
        if (::send(descriptor, data, length, 0) != -1) return kSent;
        return errno == EMSGSIZE ? kTooLongForTransport : kSendFailed;
    }
    for (const addrinfo* entry = destinations; entry; entry = entry->ai_next) {
        if (::sendto(descriptor, data, length, 0, entry->ai_addr, entry->ai_addrlen) != -1) return kSent;
        if (errno == EMSGSIZE) return kTooLongForTransport;
    }
    return kSendFailed;
}

// The text is cleared and the port zeroed first; `family` is touched only when the
// name was read.
bool PlatformDatagramSocket::readName(bool peer, Zunder::VantorString* address, uint32_t* port,
                                      uint32_t* family) {
    if (address) *address = "";
    if (port) *port = 0;
    const int32_t descriptor = m_descriptor.load();
    if (descriptor == -1) return false;
    DatagramAddress name{};
    socklen_t nameLength = sizeof name;
    const int result = peer ? ::getpeername(descriptor, &name.any, &nameLength)
                            : ::getsockname(descriptor, &name.any, &nameLength);
    if (result != 0) return false;
    if (family) *family = 0;
    describeAddress(name, address, port);
    if (family && (name.any.sa_family == AF_INET || name.any.sa_family == AF_INET6))
        *family = name.any.sa_family;
    return true;
}

bool PlatformDatagramSocket::getRemoteAddress(Zunder::VantorString* address, uint32_t* family) {
    return readName(true, address, nullptr, family);
}

uint32_t PlatformDatagramSocket::getRemotePort() {
    uint32_t port = 0;
    readName(true, nullptr, &port, nullptr);
    return port;
}

bool PlatformDatagramSocket::getLocalAddress(Zunder::VantorString* address, uint32_t* family) {
    return readName(false, address, nullptr, family);
}

uint32_t PlatformDatagramSocket::getLocalPort() {
    uint32_t port = 0;
    readName(false, nullptr, &port, nullptr);
    return port;
}

}  // namespace net
