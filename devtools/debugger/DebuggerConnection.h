#pragma once
// The debugger's side of its TCP connection: the connection thread that serves the socket
// every millisecond, the socket that cuts the received stream into requests, and the
// queue of events that carries them to the player's thread.
//
// The socket is made, served and deleted by the connection thread alone; every touch of
// it from the player's thread (connect, send, flush, close) happens under the remote
// debugger's lock, which the thread holds while it serves the socket. The registry never
// deletes the socket: the thread does when its loop ends.
//
// A peer that is not on this machine is refused unless the connection allows remote
// peers: the refusal reads as a failed connect. A received length beyond the largest
// request closes the connection, since the stream cannot be followed past it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/threads/TSafeThread.h"

namespace Zunder {
class ASyncManager;
}
namespace net {
class SocketAddress;
}

namespace coreplayer {

struct DebuggerSocketEvent {
    enum Kind : uint32_t { Message = 0, Closed = 1, ConnectResult = 2 };
    Kind kind = Message;
    // A connect result's status: 0 connected.
    int32_t status = 0;
    // A message's code and payload.
    std::vector<uint8_t> bytes;
};

// Filled on the connection thread, emptied on the player's.
class DebuggerSocketEventQueue {
public:
    void push(std::unique_ptr<DebuggerSocketEvent> event);
    // The oldest event, or null.
    std::unique_ptr<DebuggerSocketEvent> pop();

private:
    std::mutex m_mutex;
    std::deque<std::unique_ptr<DebuggerSocketEvent>> m_events;
};

// Whether the address is one of this machine's loopback addresses (127.0.0.0/8, ::1, or
// 127.0.0.0/8 mapped into IPv6).
bool isLoopbackAddress(const net::SocketAddress& address);

class DebuggerSocket;

class RemoteDebugger {
public:
    static constexpr uint32_t kThreadKind = 110;
    static constexpr uint32_t kStopWaitMs = 2000;
    // Connection states as the socket reports them.
    static constexpr uint32_t kConnected = 3;

    // Told, on the connection thread, of a received `SelectIsolate` before its event is
    // queued; the isolate's queue then takes the later events.
    using IsolateSelector = std::function<void(uint32_t isolateId)>;

    explicit RemoteDebugger(Zunder::ASyncManager& registry);
    ~RemoteDebugger();
    RemoteDebugger(const RemoteDebugger&) = delete;
    RemoteDebugger& operator=(const RemoteDebugger&) = delete;

    void setIsolateSelector(IsolateSelector selector);
    void setAllowRemotePeers(bool allow) { m_allowRemotePeers.store(allow); }

    // Starts the connection thread over `descriptor` (an accepted socket, -1 for none yet)
    // with events going to `queue`; waits until the thread has made its socket. False
    // when no thread could start.
    bool start(DebuggerSocketEventQueue* queue, int descriptor);
    // Cancels the connection; its thread ends and deletes the socket.
    void close();
    // Starts a connect of the thread's unconnected socket; false without one.
    bool connect(const std::string& host, int32_t port);
    // Queues a message; when `isolateId` is not 0 and not the last one announced, a
    // `SetIsolate` message goes first.
    void send(uint32_t isolateId, const uint8_t* bytes, int32_t length);
    void flushPending();
    // 0 closed, 1 and 2 connecting, 3 connected; 0 without a connection.
    uint32_t connectionState();
    void setEventQueue(DebuggerSocketEventQueue* queue);
    // Whether the connected peer is on this machine; false without a connection.
    bool peerIsLocal();
    // Stops events going to `queue` (its debugger goes away); a later selection may give
    // the socket another.
    void forgetEventQueue(DebuggerSocketEventQueue* queue);

    // Used by the isolate selection, which must take this lock before the agent's.
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    friend class DebuggerSocket;
    static void runThread(void* argument);
    void selectIsolate(uint32_t isolateId);

    Zunder::ASyncManager& m_registry;
    Zunder::TSafeThread m_thread{kThreadKind};
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_started;
    DebuggerSocket* m_connection = nullptr;
    bool m_threadReady = false;
    uint32_t m_lastIsolateSent = 0;
    std::atomic<bool> m_allowRemotePeers{false};
    // The thread's start arguments.
    DebuggerSocketEventQueue* m_startQueue = nullptr;
    int m_startDescriptor = -1;
    IsolateSelector m_selector;
};

}  // namespace coreplayer
