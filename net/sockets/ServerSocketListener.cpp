/*
 * Accepts connections on a thread of its own and passes each descriptor to the owner on the main
 * thread. runAcceptThread wraps the descriptor in a message, whose handle calls handleAccepted,
 * which gives it to the owner or closes it. Cancelling comes before closing the socket when the
 * listener stops.
 */
#include "net/sockets/ServerSocketListener.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/net/NetworkASyncMessageImpl.h"

namespace net {

namespace {

// One accepted descriptor on its way to the main thread; closed unless handled.
class AcceptedConnectionMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit AcceptedConnectionMessage(int fd) : m_fd(fd) {}
    ~AcceptedConnectionMessage() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    void handle(Zunder::NetworkASync* operation) override {
        const int fd = m_fd;
        // Cleared before the hand-over, so the message's destructor does not close a descriptor
        // that now belongs to the listener.
        m_fd = -1;
        static_cast<ServerSocketListener*>(operation)->handleAccepted(fd);
    }

private:
    int m_fd;
};

}  // namespace

ServerSocketListener::ServerSocketListener(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                           Owner* owner)
    : NetworkASync(registry, player), m_owner(owner) {}

ServerSocketListener::~ServerSocketListener() {
    stopAcceptThread();
    if (Owner* owner = m_owner) {
        // Forgotten before the call, so the callback already finds no owner. After release this
        // branch is skipped.
        m_owner = nullptr;
        owner->onListenerEnded();
    }
}

void ServerSocketListener::stopAcceptThread() {
    if (!cancelled()) cancel();
    // The cancel above comes first: an accept that fails through this close then ends the loop
    // instead of being retried.
    m_socket.close();
    if (!m_acceptThread.waitForExit(kStopWaitMs)) m_acceptThread.cancel();
}

bool ServerSocketListener::startListening(int32_t backlog) {
    // Listening before the thread starts: a client that connects as soon as the script
    // has called `listen` finds the port open.
    if (!m_socket.listen(backlog)) return false;
    // Set before the start because the thread sets idle itself on leaving; setting it afterwards
    // could overwrite that.
    setIdle(false);
    m_acceptThread.start(&ServerSocketListener::runAcceptThread, this, Zunder::TSafeThread::kSchedulingNormal,
                         "ServerSocket", nullptr);
    if (m_acceptThread.isRunning()) return true;
    setIdle(true);
    return false;
}

void ServerSocketListener::release() {
    cancel();
    m_socket.close();
    m_owner = nullptr;
}

void ServerSocketListener::handleAccepted(int fd) {
    // A message may already be queued when release runs, since release does not wait for the
    // thread.
    if (!m_owner || cancelled()) {
        ::close(fd);
        return;
    }
    m_owner->onAccepted(fd);
}

void ServerSocketListener::runAcceptThread(void* argument) {
    auto* listener = static_cast<ServerSocketListener*>(argument);
    while (!listener->cancelled()) {
        const int fd = listener->acceptOne();
        if (fd >= 0) {
            listener->postMessage(new AcceptedConnectionMessage(fd));
        } else if (!listener->cancelled()) {
            // Out of descriptors, say: wait before trying again.
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryDelayMs));
        }
    }
    listener->setIdle(true);
}

}  // namespace net
