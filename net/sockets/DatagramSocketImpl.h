#pragma once
// The socket behind a script datagram socket: an asynchronous operation that carries
// the receive thread, with the socket operations left to a platform implementation.
//
// Address entries are `addrinfo` lists as `getaddrinfo` gives them; they stay the
// caller's and are tried in list order. Addresses come back as the text `inet_ntop`
// writes for their family and ports in host order; an address of another family is
// empty text and port 0. No operation throws: every failure is a result, with the
// outputs cleared.

#include <cstdint>

#include "base/net/NetworkASync.h"
#include "base/text/VantorString.h"
#include "base/threads/TSafeThread.h"

struct addrinfo;

namespace net {

class DatagramSocketImpl : public Zunder::NetworkASync {
public:
    enum SendResult : uint32_t { kSent = 0, kTooLongForTransport = 1, kSendFailed = 2 };

    // Born idle and not cancelled, listed in `registry`, with a receive thread that
    // does not run.
    DatagramSocketImpl(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player);
    ~DatagramSocketImpl() override = default;

    // Deletes the object; nothing happens when called on null.
    virtual void release() = 0;
    // True when a socket is now held.
    virtual bool bind(const addrinfo* entries) = 0;
    // True when the held socket is connected to one entry.
    virtual bool connect(const addrinfo* entries) = 0;
    // Waits at most `timeoutMs` for one datagram. `length` is the buffer's capacity in
    // and the bytes received out; a longer datagram is cut to the capacity.
    virtual bool receive(uint8_t* buffer, int32_t* length, Zunder::VantorString* sourceAddress,
                         uint32_t* sourcePort, Zunder::VantorString* localAddress, uint32_t* localPort,
                         uint32_t timeoutMs) = 0;
    virtual bool close() = 0;
    // Null destinations send on a connected socket.
    virtual uint32_t send(const uint8_t* data, uint32_t length, const addrinfo* destinations) = 0;
    // `family`, when given, becomes AF_INET or AF_INET6 after a successful read.
    virtual bool getRemoteAddress(Zunder::VantorString* address, uint32_t* family) = 0;
    virtual uint32_t getRemotePort() = 0;
    virtual bool getLocalAddress(Zunder::VantorString* address, uint32_t* family) = 0;
    virtual uint32_t getLocalPort() = 0;

    Zunder::NetworkASyncPlayer* socketPlayer() const { return m_player; }
    // Busy while the receive thread runs; idle again when it ends.
    void setReceiving(bool receiving) { setIdle(!receiving); }
    Zunder::TSafeThread& receiveThread() { return m_receiveThread; }

private:
    Zunder::NetworkASyncPlayer* const m_player;
    Zunder::TSafeThread m_receiveThread{0};
};

}  // namespace net
