/*
 * Thin wrappers over getaddrinfo and socket: one lookup whose list the caller frees, one whose
 * list the object owns, and the opening of descriptors.
 */
#include "net/sockets/SocketResolve.h"

#include <sys/socket.h>

#include <string>

namespace net {

int resolveHostPort(std::string_view host, uint16_t port, int flags, addrinfo** result, bool stream) {
    if (!result) return EAI_FAIL;
    *result = nullptr;
    if (host.starts_with('[')) {
        if (!host.ends_with(']')) return EAI_FAIL;
        // "[::1]" becomes "::1", the form getaddrinfo takes.
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
    const std::string node(host), service = std::to_string(port);
    return getaddrinfo(node.c_str(), service.c_str(), &hints, result);
}

const addrinfo* AddrInfoList::resolve(const char* node, const char* port, int flags, int family,
                                      int socketType, int protocol) {
    // Entries handed out by an earlier call are gone from here on.
    release();
    addrinfo hints{};
    hints.ai_flags = flags | AI_PASSIVE;
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    hints.ai_protocol = protocol;
    if (getaddrinfo(node, port, &hints, &m_list) != 0) {
        // Keeps release from freeing a list the failed call never made.
        m_list = nullptr;
        return nullptr;
    }
    return m_list;
}

void AddrInfoList::release() {
    if (m_list) freeaddrinfo(m_list);
    m_list = nullptr;
}

int openSocketForFamily(int family, int type, int protocol) {
    if (family == AF_UNSPEC) {
        // The close-on-exec flag is set at creation, so a program started from another thread in
        // between cannot inherit the descriptor.
        int descriptor = ::socket(AF_INET6, type | SOCK_CLOEXEC, protocol);
        return descriptor >= 0 ? descriptor : ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    }
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

}  // namespace net
