#pragma once
// A listening TCP socket. An IPv6 one listens on IPv6 only. `close` shuts the socket down
// before closing it, so an `accept` blocked on another thread returns.

#include <netdb.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace net {

class ListenSocket {
public:
    static constexpr int kDefaultBacklog = 128;

    ListenSocket() = default;
    ~ListenSocket() { close(); }
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Only while closed.
    bool bind(const addrinfo& entry);
    // A backlog below 1 listens with the default.
    bool listen(int backlog);
    // Blocks; the new descriptor, or -1.
    int accept();
    void close();
    std::string localAddressString() const;
    uint16_t localPort() const;

    int fd() const { return m_fd; }

private:
    void localName(std::string& text, uint16_t& port) const;

    // Atomic: a close from another thread releases an accept blocked on the descriptor.
    std::atomic<int> m_fd{-1};
};

}  // namespace net
