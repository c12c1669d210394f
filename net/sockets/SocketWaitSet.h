#pragma once
// A thread sleeps on several sockets at once until one is readable, its timeout passes, or
// another thread wakes it through a pipe in the set. The items are numbered from 1 in list
// order among those that have a descriptor; a wait answers the number of the first ready
// item, 0 for a timeout or an error. Any descriptor number may be watched.

#include <cstdint>

namespace net {

class TcpSocket;
class UdpSocket;

class SocketWaitable {
public:
    virtual ~SocketWaitable() = default;
    virtual bool isPipe() const = 0;
    // Called on the first ready item; false is an error of the wait.
    virtual bool onReady() = 0;
    // Ends a wait early (from any thread); nothing for a socket.
    virtual void wake() {}
    // The descriptor watched, -1 for none.
    virtual int watchedFd() const = 0;

    SocketWaitable* next = nullptr;
    uint32_t index = 0;
};

// The read end is watched; `wake` writes one byte, `onReady` drains one. When the pipe
// cannot be made no descriptor is held and the item is left out of every wait.
class SocketWakeupPipe final : public SocketWaitable {
public:
    SocketWakeupPipe();
    ~SocketWakeupPipe() override;
    bool isPipe() const override { return true; }
    bool onReady() override;
    void wake() override;
    int watchedFd() const override { return m_readFd; }

private:
    int m_readFd = -1, m_writeFd = -1;
};

class SocketWaitItem final : public SocketWaitable {
public:
    void setSocket(const TcpSocket* socket);
    void setSocket(const UdpSocket* socket);
    bool isPipe() const override { return false; }
    bool onReady() override { return true; }
    int watchedFd() const override;

private:
    const TcpSocket* m_tcp = nullptr;
    const UdpSocket* m_udp = nullptr;
};

class SocketWaitSet {
public:
    // Puts the item first in the list.
    void add(SocketWaitable& item);
    uint32_t wait(uint32_t timeoutMs, bool& error);

    SocketWaitable* head = nullptr;
};

}  // namespace net
