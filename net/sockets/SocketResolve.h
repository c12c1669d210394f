#pragma once
// Host names to system addresses, and new descriptors. Every descriptor made here is one a
// write to a vanished peer cannot end the process through: sends pass MSG_NOSIGNAL.

#include <netdb.h>

#include <cstdint>
#include <string_view>

namespace net {

// The system's answer for a host name (an IPv6 literal may keep its brackets) and a port,
// any family, as a stream or as datagrams. 0 on success, else the resolver's code; EAI_FAIL (the
// resolver's "failed") for a '[' that is never closed or a missing result. The caller
// frees the list with freeaddrinfo.
int resolveHostPort(std::string_view host, uint16_t port, int flags, addrinfo** result, bool stream);

// Owns one resolver list, freed when another is asked for and on destruction.
class AddrInfoList {
public:
    AddrInfoList() = default;
    ~AddrInfoList() { release(); }
    AddrInfoList(const AddrInfoList&) = delete;
    AddrInfoList& operator=(const AddrInfoList&) = delete;

    // The first entry for a passive resolution, or null (the list is then freed).
    const addrinfo* resolve(const char* node, const char* port, int flags, int family, int socketType,
                            int protocol);
    const addrinfo* first() const { return m_list; }

private:
    void release();
    addrinfo* m_list = nullptr;
};

// A descriptor of the family (AF_UNSPEC: IPv6, else IPv4), or -1.
int openSocketForFamily(int family, int type, int protocol);

}  // namespace net
