#pragma once
// Datagram sockets over POSIX: one non-blocking UDP descriptor per object, -1 while
// none is held (after creation, after a failed bind, after close). A bind is refused
// while a descriptor is held; connect and send use the held one and nothing reopens it.
// An IPv6 socket is IPv6-only. The wait of a receive is bounded by its timeout and
// works for any descriptor number. The object closes a descriptor it still holds when
// it is destroyed.
//
// The player's thread binds, connects, sends, asks for names and closes; the receive
// thread receives. No lock is taken: the platform allows a send while another thread
// waits on the same descriptor, and the close comes after the receive thread has left.

#include <atomic>

#include "net/sockets/DatagramSocketImpl.h"

namespace net {

class PlatformDatagramSocket final : public DatagramSocketImpl {
public:
    // A new object holding no descriptor; never null.
    static PlatformDatagramSocket* create(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player);

    void release() override;
    bool bind(const addrinfo* entries) override;
    bool connect(const addrinfo* entries) override;
    bool receive(uint8_t* buffer, int32_t* length, Zunder::VantorString* sourceAddress, uint32_t* sourcePort,
                 Zunder::VantorString* localAddress, uint32_t* localPort, uint32_t timeoutMs) override;
    bool close() override;
    uint32_t send(const uint8_t* data, uint32_t length, const addrinfo* destinations) override;
    bool getRemoteAddress(Zunder::VantorString* address, uint32_t* family) override;
    uint32_t getRemotePort() override;
    bool getLocalAddress(Zunder::VantorString* address, uint32_t* family) override;
    uint32_t getLocalPort() override;

    int32_t descriptor() const { return m_descriptor.load(); }

private:
    PlatformDatagramSocket(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player);
    ~PlatformDatagramSocket() override;

    // Opens, configures and binds a descriptor for one entry; -1 when any step fails.
    static int32_t openBoundDescriptor(const addrinfo& entry);
    bool readName(bool peer, Zunder::VantorString* address, uint32_t* port, uint32_t* family);

    std::atomic<int32_t> m_descriptor{-1};
};

}  // namespace net
