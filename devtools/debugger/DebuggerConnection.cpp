/*
 * Runs the debugger's socket on its own thread and passes what arrives to the player through a
 * locked queue. start() launches the thread and waits until the socket exists; the thread then
 * polls it under m_mutex, the lock that sending, connecting and closing also take. Received bytes
 * are cut into whole requests and queued as events, beside connect results and closures. Closing
 * only cancels the socket: the thread notices, leaves its loop and deletes it. Locks nest in one
 * order: m_mutex, the socket's queue mutex, then the event queue's own.
 */
#include "devtools/debugger/DebuggerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <thread>

#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "net/sockets/SocketConnection.h"

namespace coreplayer {

namespace {

// The debugger reads in large blocks whatever the content's version.
constexpr int32_t kDebuggerSocketVersion = 10;
// Reported both for a connection that failed and for a peer that was turned away; 0 reports
// success.
constexpr int32_t kRefusedStatus = -1;

}  // namespace

bool isLoopbackAddress(const net::SocketAddress& address) {
    if (!address.isValid()) return false;
    const sockaddr* system = address.system();
    if (system->sa_family == AF_INET) {
        const auto* inet = reinterpret_cast<const sockaddr_in*>(system);
        // The whole 127 block counts as loopback: 0x7F000001 shifted right by 24 leaves 0x7F,
        // which is 127.
        return (ntohl(inet->sin_addr.s_addr) >> 24) == 127;
    }
    if (system->sa_family == AF_INET6) {
        const in6_addr& inet6 = reinterpret_cast<const sockaddr_in6*>(system)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&inet6)) return true;
        // An IPv4 peer on an IPv6 socket appears as a mapped address, whose last four bytes are
        // the IPv4 address; byte 12 is therefore its first.
        return IN6_IS_ADDR_V4MAPPED(&inet6) && inet6.s6_addr[12] == 127;
    }
    return false;
}

void DebuggerSocketEventQueue::push(std::unique_ptr<DebuggerSocketEvent> event) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_events.push_back(std::move(event));
}

// Never waits: an empty queue gives null at once.
std::unique_ptr<DebuggerSocketEvent> DebuggerSocketEventQueue::pop() {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_events.empty()) return nullptr;
    std::unique_ptr<DebuggerSocketEvent> event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

// Served only by the connection thread under the remote debugger's lock.
class DebuggerSocket final : public net::SocketConnection {
public:
    DebuggerSocket(RemoteDebugger& owner, Zunder::ASyncManager& registry)
        : SocketConnection(registry, nullptr, kDebuggerSocketVersion), m_owner(owner) {}
    DebuggerSocket(RemoteDebugger& owner, Zunder::ASyncManager& registry, int descriptor)
        : SocketConnection(registry, nullptr, kDebuggerSocketVersion, descriptor), m_owner(owner) {}

    // Its thread deletes it, never the registry.
    bool isFinished() const override { return false; }

    void setQueue(DebuggerSocketEventQueue* queue) {
        std::lock_guard<std::recursive_mutex> hold(m_queueMutex);
        m_queue = queue;
    }

    bool peerIsLocal() { return state() == Connected && isLoopbackAddress(tcp().peerAddress()); }

    // Detaches only the queue named, so a late call for an old queue leaves its successor in
    // place. Since pushEvent holds the same mutex while it pushes, no push into that queue is
    // under way once this returns.
    void forgetQueue(DebuggerSocketEventQueue* queue) {
        std::lock_guard<std::recursive_mutex> hold(m_queueMutex);
        if (m_queue == queue) m_queue = nullptr;
    }

    // An adopted socket reports its connection at once, or its refusal.
    void reportAdopted() {
        if (!peerAllowed()) return refuse();
        pushConnectResult(0);
    }

    void onConnect(bool failed) override {
        if (failed) return pushConnectResult(kRefusedStatus);
        if (!peerAllowed()) return refuse();
        pushConnectResult(0);
    }
    void onClose() override { pushEvent(DebuggerSocketEvent::Closed); }
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (isError) {
            pushEvent(DebuggerSocketEvent::Closed);
            return setState(Closed, true);
        }
        receive(data, length);
    }

    // Ends the connection from this side: nothing more is reported.
    void cancelLocally() {
        // The queue goes first, so whatever close() and cancel() trigger finds nowhere to report.
        setQueue(nullptr);
        close();
        cancel();
    }

private:
    bool peerAllowed() { return m_owner.m_allowRemotePeers.load() || isLoopbackAddress(tcp().peerAddress()); }

    void refuse() {
        // Queued before the state changes, so the refusal precedes any event that closing brings.
        pushConnectResult(kRefusedStatus);
        setState(Closed, true);
        cancel();
    }

    void pushEvent(DebuggerSocketEvent::Kind kind, int32_t status = 0, std::vector<uint8_t> bytes = {}) {
        std::lock_guard<std::recursive_mutex> hold(m_queueMutex);
        if (!m_queue) return;
        auto event = std::make_unique<DebuggerSocketEvent>();
        event->kind = kind;
        event->status = status;
        event->bytes = std::move(bytes);
        m_queue->push(std::move(event));
    }
    void pushConnectResult(int32_t status) { pushEvent(DebuggerSocketEvent::ConnectResult, status); }

    // Queues each whole request; a `SelectIsolate` switches the queue first.
    void receive(const uint8_t* data, uint32_t length) {
        // A chunk may end inside a request or carry several. With two and a half requests, the
        // loop queues two and returns on NeedMore; the rest waits in the framer for the next
        // chunk.
        m_framer.append(data, length);
        std::vector<uint8_t> message;
        for (;;) {
            switch (m_framer.next(message)) {
                case RequestFramer::Result::NeedMore:
                    return;
                case RequestFramer::Result::Oversized:
                    pushEvent(DebuggerSocketEvent::Closed);
                    return setState(Closed, true);
                case RequestFramer::Result::Message: {
                    RequestReader request(message.data(), int32_t(message.size()));
                    // The first word is the request's kind, the second the isolate id. Selecting
                    // before the push lets the selector install another queue, so that this very
                    // message already lands there.
                    if (request.u32() == uint32_t(DebuggerRequest::SelectIsolate))
                        m_owner.selectIsolate(request.u32());
                    pushEvent(DebuggerSocketEvent::Message, 0, std::move(message));
                    // A moved-from vector has unspecified contents; clearing makes it reusable.
                    message.clear();
                    break;
                }
            }
        }
    }

    RemoteDebugger& m_owner;
    std::recursive_mutex m_queueMutex;
    DebuggerSocketEventQueue* m_queue = nullptr;
    RequestFramer m_framer;
};

RemoteDebugger::RemoteDebugger(Zunder::ASyncManager& registry) : m_registry(registry) {}

RemoteDebugger::~RemoteDebugger() {
    close();
    // The wait is made without m_mutex, which the thread needs in order to see the cancellation
    // and finish.
    if (m_thread.isRunning() && !m_thread.waitForExit(kStopWaitMs)) m_thread.cancel();
}

void RemoteDebugger::setIsolateSelector(IsolateSelector selector) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    m_selector = std::move(selector);
}

// Reached from poll(), so the selector runs on the connection thread with m_mutex held. The mutex
// is recursive, which lets the selector call setEventQueue from there.
void RemoteDebugger::selectIsolate(uint32_t isolateId) {
    if (m_selector) m_selector(isolateId);
}

// True means that the socket exists, not that a peer is connected; that arrives as a ConnectResult
// event. A descriptor of 0 or more is adopted, a negative one gives a fresh socket for connect().
bool RemoteDebugger::start(DebuggerSocketEventQueue* queue, int descriptor) {
    // A previous connection's thread is let finish first.
    if (m_thread.isRunning()) {
        close();
        if (!m_thread.waitForExit(kStopWaitMs)) return false;
    }
    std::unique_lock<std::recursive_mutex> hold(m_mutex);
    m_startQueue = queue;
    m_startDescriptor = descriptor;
    m_threadReady = false;
    if (!m_thread.start(&RemoteDebugger::runThread, this, Zunder::TSafeThread::kSchedulingNormal, "Debugger",
                        nullptr))
        return false;
    // The wait releases m_mutex so that the thread can make the socket. It gives up one hold only,
    // so the caller must not already own the mutex.
    m_started.wait(hold, [this] { return m_threadReady; });
    return m_connection != nullptr;
}

void RemoteDebugger::runThread(void* argument) {
    auto* self = static_cast<RemoteDebugger*>(argument);
    {
        std::lock_guard<std::recursive_mutex> hold(self->m_mutex);
        DebuggerSocket* socket = self->m_startDescriptor >= 0
                                     ? new DebuggerSocket(*self, self->m_registry, self->m_startDescriptor)
                                     : new DebuggerSocket(*self, self->m_registry);
        socket->setQueue(self->m_startQueue);
        self->m_connection = socket;
        // A new peer has been told of no isolate, so the first message for a nonzero one must
        // carry the prefix again.
        self->m_lastIsolateSent = 0;
        if (self->m_startDescriptor >= 0) socket->reportAdopted();
        self->m_threadReady = true;
        self->m_started.notify_all();
    }
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> hold(self->m_mutex);
            if (self->m_thread.isExitRequested() || self->m_connection->cancelled()) break;
            self->m_connection->poll();
        }
        // Sleeping outside the lock gives senders and close() their turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DebuggerSocket* socket;
    {
        std::lock_guard<std::recursive_mutex> hold(self->m_mutex);
        socket = self->m_connection;
        self->m_connection = nullptr;
    }
    // No other thread can still be using the socket: they reach it only through m_connection under
    // the lock, and that is already null.
    delete socket;
}

void RemoteDebugger::close() {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (m_connection) m_connection->cancelLocally();
}

bool RemoteDebugger::connect(const std::string& host, int32_t port) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (!m_connection || m_connection->cancelled()) return false;
    return m_connection->connect(host, port);
}

void RemoteDebugger::send(uint32_t isolateId, const uint8_t* bytes, int32_t length) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (!m_connection || m_connection->cancelled()) return;
    // Messages for isolates 1, 1, 2 and 0 get a prefix before the first and the third; 0 goes out
    // as it is and leaves the remembered id at 2. Prefix and message leave under one hold of the
    // lock, so another thread's message cannot slip between them.
    if (isolateId != 0 && isolateId != m_lastIsolateSent) {
        DataRecorder prefix;
        const int32_t header = beginMessage(prefix, PlayerMessage::SetIsolate);
        prefix.writeU32(isolateId);
        endMessage(prefix, header);
        m_connection->sendBytes(prefix.data(), uint32_t(prefix.length()));
        m_lastIsolateSent = isolateId;
    }
    if (length > 0) m_connection->sendBytes(bytes, uint32_t(length));
}

void RemoteDebugger::flushPending() {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (m_connection && !m_connection->cancelled()) m_connection->flush();
}

// Gives 0 when there is no socket or it has been cancelled.
uint32_t RemoteDebugger::connectionState() {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (!m_connection || m_connection->cancelled()) return 0;
    return m_connection->state();
}

void RemoteDebugger::setEventQueue(DebuggerSocketEventQueue* queue) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (m_connection) m_connection->setQueue(queue);
}

bool RemoteDebugger::peerIsLocal() {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    return m_connection && !m_connection->cancelled() && m_connection->peerIsLocal();
}

// To be called before a queue is destroyed, since the socket keeps a plain pointer to it.
void RemoteDebugger::forgetEventQueue(DebuggerSocketEventQueue* queue) {
    std::lock_guard<std::recursive_mutex> hold(m_mutex);
    if (m_connection) m_connection->forgetQueue(queue);
}

}  // namespace coreplayer
