#pragma once
// A UDP datagram socket, non-blocking once open, with broadcast and multicast. A family of
// AF_UNSPEC opens IPv6 where the system has it and IPv4 otherwise.

#include <cstdint>

#include "net/sockets/SocketAddress.h"

namespace net {

class UdpSocket {
public:
    static constexpr int kReceiveBufferBytes = 262144;

    UdpSocket() = default;
    virtual ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    virtual bool isOpen() const { return m_fd >= 0; }
    virtual bool close();
    // The sender is stored in `from`; -1 when nothing is waiting.
    virtual int32_t receiveFrom(void* buffer, size_t length, SocketAddress& from);
    virtual int32_t sendTo(const void* buffer, size_t length, const SocketAddress& to);
    // Sends once to every host of the link (255.255.255.255, or ff02::1) on a socket that is
    // not open yet; the bytes sent, 0 on failure.
    virtual int32_t broadcast(const void* buffer, size_t length, uint16_t port, int family);
    virtual bool open(int family);
    virtual bool bind(const SocketAddress& address);
    virtual bool setReuse(bool on);
    virtual bool setMulticastMembership(bool join, const SocketAddress& group);
    // False when the system refuses, so the caller can join any source instead.
    virtual bool joinSourceGroup(uint32_t interfaceIndex, const SocketAddress& group,
                                 const SocketAddress& source);
    virtual uint16_t localPort() const;

    int fd() const { return m_fd; }
    int family() const { return m_family; }

private:
    int m_family = 0;
    int m_fd = -1;
    bool m_blocking = true;
};

}  // namespace net
