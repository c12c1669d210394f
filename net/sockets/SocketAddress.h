#pragma once
// A system socket address held by value: an IPv4 or IPv6 address with its port (in network
// order inside the storage, as the system keeps it), or an invalid one. Two invalid
// addresses are equal; valid ones when family, address and port agree.

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace net {

class SocketAddress {
public:
    virtual ~SocketAddress() = default;

    virtual bool isValid() const { return m_valid; }
    // Not a numeric text: see `formatSocketAddress` for that.
    virtual std::string toString() const;

    // Ignored when longer than the storage.
    void set(const sockaddr* address, socklen_t length);
    // 0.0.0.0 or ::, port 0; any other family leaves the address invalid.
    void setAny(int family);
    void setPort(uint16_t port);
    SocketAddress withPort(uint16_t port) const;
    void invalidate() { m_valid = false; }

    int family() const { return m_valid ? m_storage.ss_family : AF_UNSPEC; }
    uint16_t port() const;
    const sockaddr* system() const { return reinterpret_cast<const sockaddr*>(&m_storage); }
    socklen_t length() const { return m_length; }

    bool equals(const SocketAddress& other) const;
    bool equalsIgnoringPort(const SocketAddress& other) const;

private:
    bool m_valid = false;
    sockaddr_storage m_storage{};
    socklen_t m_length = 0;
};

// The numeric text (at most 64 characters) and host-order port of an IPv4 or IPv6 address;
// the empty text and 0 for any other family.
void formatSocketAddress(const sockaddr* address, std::string& text, uint16_t& port);

}  // namespace net
