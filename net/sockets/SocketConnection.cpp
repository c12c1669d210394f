/*
 * Runs a TCP connection from connect to close as a small state machine. connect or
 * connectToAddress starts a thread that makes the connection and leaves its outcome in one atomic;
 * poll, called through pollAllSockets, picks that up, gives up on slow connects, flushes the send
 * buffer and hands received bytes to onData. Changes of state after construction go through
 * setState, which calls the matching report and, on closing, shuts the socket and cancels the
 * operation.
 */
#include "net/sockets/SocketConnection.h"

#include <memory>
#include <vector>

#include "base/net/ASyncIterator.h"
#include "base/net/NetworkASyncPlayer.h"

namespace net {

SocketConnection::SocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                   int32_t swfVersion)
    : NetworkASync(registry, player), m_swfVersion(swfVersion) {}

// No connect thread runs and onConnect is not called for an adopted descriptor, as the state
// starts at connected without passing through setState.
SocketConnection::SocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                   int32_t swfVersion, int fd)
    : NetworkASync(registry, player), m_state(Connected), m_swfVersion(swfVersion) {
    m_tcp.attach(fd);
    m_tcp.setNonBlocking();
    m_address = m_tcp.peerAddress();
}

SocketConnection::~SocketConnection() {
    stopConnectThread();
}

// The thread works on this object, so it has to end before the members go. The socket is closed
// before the wait of up to 2 s, and a thread that outlasts it is cancelled.
void SocketConnection::stopConnectThread() {
    m_tcp.aborted.store(true);
    m_tcp.close();
    if (!m_connectThread.waitForExit(kDestructorWaitMs)) m_connectThread.cancel();
}

uint32_t SocketConnection::now() const {
    Zunder::NetworkASyncPlayer* owner = player();
    return owner ? owner->getTimer() : 0;
}

void SocketConnection::startConnectThread() {
    m_connectResult.store(-1);
    m_tcp.aborted.store(false);
    m_connectStart = now();
    m_connectStarted = true;
    // Must come before the start: the thread sets idle again as its last step, and a quick one
    // would otherwise be overruled.
    setIdle(false);
    // The start's answer, not `isRunning` after it: a connect to a near peer may be over,
    // its result stored and its thread gone, by the time this thread runs on.
    if (!m_connectThread.start(&SocketConnection::runConnectThread, this,
                               Zunder::TSafeThread::kSchedulingNormal, "SocketConnect", nullptr)) {
        // Stored as if the thread had failed, so the next poll reports it through onConnect, while
        // connect still returns true.
        m_connectResult.store(Closed);
        setIdle(true);
    }
}

bool SocketConnection::connect(const std::string& host, int32_t port) {
    if (m_state != Closed) return false;
    m_host = host;
    m_port = port;
    m_byAddress = false;
    setState(ConnectingByName);
    startConnectThread();
    return true;
}

bool SocketConnection::connectToAddress(const SocketAddress& address, const std::string& host, int32_t port) {
    m_host = host;
    m_port = port;
    m_address = address;
    m_byAddress = true;
    setState(ConnectingByAddress);
    startConnectThread();
    return true;
}

// The connect thread: the socket, then the result, then idle, in that order; the poll
// reads the result only, so nothing else is shared.
void SocketConnection::runConnectThread(void* argument) {
    auto* connection = static_cast<SocketConnection*>(argument);
    TcpSocket& tcp = connection->m_tcp;
    bool connected;
    if (connection->m_byAddress) {
        connected = tcp.connectToAddress(connection->m_address, kConnectLimitMs);
    } else {
        // A port outside 0 to 65535 fails here instead of being cut to 16 bits; the failure shows
        // up in poll.
        connected = connection->m_port >= 0 && connection->m_port <= 65535 &&
                    tcp.connect(connection->m_host, uint16_t(connection->m_port), false, kConnectLimitMs);
        if (connected) connection->m_address = tcp.peerAddress();
    }
    connected = connected && connection->onTcpConnected();
    int32_t result = connected && tcp.setNonBlocking() ? Connected : Closed;
    // Pairs with the acquire in poll, so the address written above is visible to the main thread
    // once it sees the result.
    connection->m_connectResult.store(result, std::memory_order_release);
    connection->setIdle(true);
}

void SocketConnection::close() {
    m_tcp.aborted.store(true);
    m_tcp.close();
}

void SocketConnection::sendBytes(const void* data, uint32_t length) {
    if (m_state == Closed) return;
    m_sendBuffer.append(data, length);
}

void SocketConnection::setState(State state, bool closedLocally) {
    if (state == m_state || state > Connected) return;
    State previous = m_state;
    if (previous == Closed) m_bytesSent = 0;
    // Set before the reports run, so one that asks for the same state again returns at once
    // instead of recursing.
    m_state = state;
    switch (state) {
        case Closed:
            if (previous == ConnectingByName || previous == ConnectingByAddress)
                onConnect(true);
            else if (previous == Connected && !closedLocally)
                onClose();
            close();
            cancel();
            break;
        case Connected:
            onConnect(false);
            break;
        case ConnectingByName:
        case ConnectingByAddress:
            break;
    }
}

void SocketConnection::flush() {
    if (m_state != Connected) return;
    uint32_t sentNow = 0;
    uint8_t piece[16384];
    while (!m_sendBuffer.isEmpty()) {
        // Peeked, then consumed by what the system took, so unsent bytes stay in order for the
        // next flush. 40000 pending bytes go as 16384, 16384 and 7232; a short send ends the loop.
        uint32_t length = m_sendBuffer.read(piece, sizeof(piece), true);
        int32_t sent = sendRaw(piece, length);
        if (sent <= 0) break;
        m_sendBuffer.consume(uint32_t(sent));
        sentNow += uint32_t(sent);
        m_bytesSent += uint32_t(sent);
        if (uint32_t(sent) < length) break;
    }
    if (sentNow > 0) onSendProgress(cancelled() ? 0 : m_sendBuffer.available(), m_bytesSent);
}

void SocketConnection::poll() {
    int32_t result = m_connectResult.exchange(-1, std::memory_order_acquire);
    if (result >= 0) {
        if (m_state == Closed) return;  // given up on already; a late success is not reported
        if (result == Connected && m_state == ConnectingByName) setState(ConnectingByAddress);
        setState(State(result));
        return;
    }
    if (m_state == ConnectingByName || m_state == ConnectingByAddress) {
        // Unsigned subtraction stays right when the timer wraps: from 4294967000 to 704 is 1000
        // ms.
        if (m_connectStarted && now() - m_connectStart > kConnectLimitMs) setState(Closed);
        return;
    }
    if (m_state != Connected) return;
    if (m_tcp.pendingError() == -1) {
        close();
        setState(Closed);
        return;
    }
    flush();
    // The flush reports progress, and that report may have closed the connection.
    if (m_state != Connected || !acceptsInput()) return;
    int readable = hasInput();
    if (readable < 0) {
        onData(true, nullptr, 0);
        return;
    }
    if (readable == 0) return;
    const uint32_t size = m_swfVersion < 9 ? kSmallReceiveBytes : kReceiveBytes;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    int32_t received = receiveRaw(buffer.get(), size);
    // Tested first because kNothingYet, -2, is also below 1 and would be taken for a closed peer.
    if (received == kNothingYet) return;
    if (received < 1) {
        close();
        setState(Closed);
        return;
    }
    onData(false, buffer.get(), uint32_t(received));
}

void pollAllSockets(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player, bool suspended) {
    if (suspended || !player) return;
    // Polling may cancel a connection, which the walk must not meet half-way: collect first.
    std::vector<SocketConnection*> connections;
    {
        Zunder::ASyncIterator walk(registry, player);
        while (Zunder::NetworkASync* operation = walk.next()) {
            if (operation->cancelled()) continue;
            if (auto* connection = dynamic_cast<SocketConnection*>(operation))
                connections.push_back(connection);
        }
    }
    for (SocketConnection* connection : connections) {
        if (player->isClosing()) return;
        // An earlier poll in this loop may have cancelled this one. The pointers were collected
        // beforehand, so a cancelled connection has to stay allocated until the loop ends.
        if (!connection->cancelled()) connection->poll();
    }
}

}  // namespace net
