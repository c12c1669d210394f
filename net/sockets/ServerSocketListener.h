#pragma once
// The listening half of a script server socket: an asynchronous operation whose thread
// blocks in `accept`, handing each accepted descriptor to the main
// thread as a message. The owner hears of each connection there, and of the listener's
// end when it ends while still owned.
//
// The thread ends once the operation is cancelled and the listening descriptor closed
// (which releases a blocked `accept`); a failed `accept` is tried again only after the
// network threads' poll interval, so a process out of descriptors does not spin. A
// descriptor that reaches the main thread after the owner let go, or whose message is
// dropped with the cancelled operation, is closed.

#include <netdb.h>

#include <cstdint>
#include <string>

#include "base/net/NetworkASync.h"
#include "base/threads/TSafeThread.h"
#include "net/sockets/ListenSocket.h"

namespace net {

class ServerSocketListener : public Zunder::NetworkASync {
public:
    class Owner {
    public:
        virtual ~Owner() = default;
        // Main thread: a connection was accepted; the owner takes the descriptor.
        virtual void onAccepted(int fd) = 0;
        // The listener is going while it still has its owner.
        virtual void onListenerEnded() = 0;
    };

    static constexpr uint32_t kRetryDelayMs = 20;
    static constexpr uint32_t kStopWaitMs = 2000;

    ServerSocketListener(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, Owner* owner);
    ~ServerSocketListener() override;

    bool bind(const addrinfo& entry) { return m_socket.bind(entry); }
    // Listens with `backlog` (below 1: the default) and starts the accept thread. False
    // when the socket does not listen (not bound, say) or the thread did not start: no
    // thread then runs.
    bool startListening(int32_t backlog);
    // The owner lets go: the operation is cancelled, the descriptor closed and the owner
    // forgotten, so nothing reaches it any more.
    void release();

    std::string localAddressString() const { return m_socket.localAddressString(); }
    uint16_t localPort() const { return m_socket.localPort(); }
    Owner* owner() const { return m_owner; }

    // Main thread: a descriptor the accept thread posted.
    void handleAccepted(int fd);

protected:
    // One blocking accept; the new descriptor or -1.
    virtual int acceptOne() { return m_socket.accept(); }
    // Stops the accept thread and waits for it, for a kind whose `acceptOne` uses members
    // destroyed before this base.
    void stopAcceptThread();

private:
    static void runAcceptThread(void* listener);

    ListenSocket m_socket;
    Owner* m_owner;
    Zunder::TSafeThread m_acceptThread{0};
};

}  // namespace net
