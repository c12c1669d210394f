#pragma once
// The network side of one media-server connection. It finds a way to the server (TCP,
// TLS, a socket through an HTTP CONNECT proxy, or the HTTP tunnel), runs the handshake
// and chunk stream over it and moves messages between its owner and the wire.
//
// Two threads, both named "NetConnection": the connect thread, which connects and then
// becomes the send loop, and the receive thread. The main thread constructs the
// transport with its connection, starts it, asks whether it is alive, closes it and
// finally hands it to the player's list of closing transports, which deletes it once
// both threads have ended. An "rtmfp" transport has the connect thread only, which runs
// the peer-to-peer side's loop (`p2p::RtmfpConnection`); its messages go whole on flows,
// pulled from the chunk streams' sources.
//
// Locks, outermost first where they nest: `lock()` (taken by the connection during its
// shutdown), the dispatch lock (routing of received messages), the connection's own
// stream-list lock, the queues' locks; the writer lock and the stop lock are leaves.
// Every wait has a deadline. Once the connection is detached (its shutdown) nothing
// received reaches it any more.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"
#include "net/rtmp/RtmpChunkReader.h"
#include "net/rtmp/RtmpChunkWriter.h"
#include "net/rtmp/RtmpMessage.h"
#include "net/rtmp/WireStream.h"

namespace host::systemconfiguration {
class NetworkState;
}

namespace net::p2p {
class RtmfpConnection;
}

namespace net {

class TcpSocket;
class RtmptTunnel;
struct ProxyInfo;
class NetConnectionIO;

// What a transport reads of its connection's script object when it starts; the
// connection fills it from the object's members (absent members keep the defaults).
struct NetConnectionOptions {
    std::optional<std::string> contentType;
    // The "proxyType" member's text; `NetConnectionIO::proxyTypeIndex` maps it.
    std::optional<std::string> proxyType;
    bool combinePackets = false;
    int32_t vpadPort = 67;
    std::optional<std::string> uri;
    int32_t vpadZone = -1;
    bool vpadOnly = false;
    // Absent: 250 with vpadOnly, else 100.
    std::optional<int32_t> vpadWait;
};

// The connection's side, as far as its transport needs it. Calls marked "network
// thread" come from the transport's own threads; the connection guards what they touch.
class NetConnection {
public:
    virtual ~NetConnection() = default;

    // A status text for the script, delivered with level "status" at the next frame step
    // (network thread).
    virtual void postNetworkStatus(const std::string& code) = 0;
    // Delivered at once on the main thread (network change).
    virtual void dispatchStatus(const std::string& code, const std::string& level) = 0;
    // The proxy type index the transport chose from the options (main thread, at start).
    virtual void setProxyType(int32_t index) = 0;
    virtual NetConnectionOptions transportOptions() = 0;
    // The connect command to send before anything else (network thread).
    virtual void setPendingConnectMessage(std::unique_ptr<RtmpMessage> message) = 0;
    // A status of the connection itself that the transport tells without a server
    // answer (a serverless connect's success), delivered at the next frame (network
    // thread).
    virtual void queueConnectionStatus(const std::string& code, const std::string& level) {
        (void)level;
        postNetworkStatus(code);
    }
    // A message of message stream 0 (commands, data, shared objects) (network thread,
    // under the dispatch lock). The connection releases it with
    // `NetConnectionIO::releaseReceived` once it has handled it.
    virtual void onMessageReceived(std::unique_ptr<RtmpMessage> message) = 0;
    // A message of another message stream: true when a stream of the connection took it;
    // false leaves it with the caller, which pools it (network thread).
    virtual bool routeStreamMessage(std::unique_ptr<RtmpMessage>& message) {
        (void)message;
        return false;
    }
    // A user control event about message stream `streamId` (stream begin, end of data,
    // recorded, buffer events, times), its payload as it came (network thread).
    virtual void onStreamControl(uint16_t event, uint32_t streamId, const uint8_t* payload, size_t size) {
        (void)event;
        (void)streamId;
        (void)payload;
        (void)size;
    }
    // The group stream `streamId` plays another stream of its name from here on (network
    // thread).
    virtual void onMulticastStreamReset(uint32_t streamId) { (void)streamId; }
};

// What the player gives its transports: the clock, the network state, the ports of the
// fallback order and the TLS trust. Tests map the ports to ephemeral loopback ports.
struct NetConnectionEnvironment {
    // The player's time in milliseconds.
    std::function<uint32_t()> clock;
    std::shared_ptr<host::systemconfiguration::NetworkState> network;
    uint16_t rtmpPort = 1935;
    uint16_t securePort = 443;
    uint16_t httpPort = 80;
    // The content's SWF version (the CONNECT request line's form).
    int32_t swfVersion = 17;
    bool tlsAvailable = true;
    // Time limit of each TCP connect attempt.
    uint32_t connectLimitMs = 15000;
    // Makes the sockets of the transport and its tunnel (tests record the attempts).
    WireStream::SocketFactory socketFactory;
    // The connection's check of a host it would connect to; the tunnel asks it before it
    // follows an ident answer to another address. Absent: every host passes.
    std::function<bool(const std::string& host, int32_t port)> connectCheck;
    // Numeric addresses the proxy discovery sends to instead of its broadcasts.
    std::vector<std::string> discoveryDestinations;
    // The bytes of received messages not yet released by the connection at which the
    // receive thread stops reading (the socket holds the rest until the frame step has
    // caught up), and of messages still being assembled at which the connection fails.
    uint32_t awaitingBound = RtmpChunkReader::kDefaultAwaitingBound;
    uint32_t unfinishedBound = RtmpChunkReader::kDefaultUnfinishedBound;
    // How long a close of a peer-to-peer transport waits for its sessions to end before
    // it gives them up.
    uint32_t peerCloseWaitMs = 2000;
    // The relay a peer-to-peer transport reaches peers through ("RTMFPTURNProxy"); empty:
    // none.
    std::string turnProxy;
};

struct NetTrafficCounters {
    uint64_t messages = 0;
    uint64_t bytes = 0;
};

class NetConnectionIO {
public:
    enum ProtocolKind : int32_t {
        kRtmp = 1,
        kHttp = 2,
        kRtmpt = 3,
        kRtmps = 4,
        kRtmpe = 5,
        kRtmpte = 6,
        kRtmfp = 7
    };
    enum Kind : uint32_t { kSocket = 0, kTunnel = 1, kSecureTunnel = 2, kProxiedSocket = 3 };
    enum ProxyType : int32_t {
        kProxyNone = 0,
        kProxyHttp = 1,
        kProxyConnect = 2,
        kProxyBest = 3,
        kProxyConnectOnly = 4
    };
    using ClosingList = std::list<std::unique_ptr<NetConnectionIO>>;

    static constexpr size_t kReceiveBufferSize = 4096;
    static constexpr size_t kSendBufferSize = 8192;
    static constexpr size_t kSocketSendLimit = 4096;

    NetConnectionIO(NetConnection& connection, NetConnectionEnvironment environment);
    ~NetConnectionIO();
    NetConnectionIO(const NetConnectionIO&) = delete;
    NetConnectionIO& operator=(const NetConnectionIO&) = delete;

    // Reads the options, then connects on the connect thread; `port` -1 takes the kind's
    // default. True when the start was accepted. A peer-to-peer ("rtmfp") transport needs
    // the connect URL: it names the server's session, and "rtmfp:" alone is serverless.
    bool start(const std::string& host, int32_t port, int32_t protocolKind, const std::string& url = {});
    // Stop is clear.
    bool alive() const;
    // Neither thread runs.
    bool finished() const;
    void close(uint8_t stopValue);
    // Closes with 1 and appends the transport to the player's list of closing transports.
    static void retire(ClosingList& list, std::unique_ptr<NetConnectionIO> transport);
    // Deletes the finished transports of the list; at shutdown waits for them (each
    // thread at most 1,000 ms) until the list is empty.
    static void reapClosingTransports(ClosingList& list, bool shuttingDown);
    // The platform's reachability changed (main thread). An "rtmfp" transport's
    // connection restarts its relay and probes its sessions, and sets the network-change
    // flag five seconds after the latest change.
    void onNetworkChange();
    bool networkChangeFlag() const { return m_networkChangeFlag.load(); }
    // What goes to the server first once it accepted the connect, null for nothing;
    // `commandType` is the connection's (20 or 17).
    std::unique_ptr<RtmpMessage> connectAcceptedMessage(uint8_t commandType) const;
    // The peer-to-peer side of an "rtmfp" transport, null for the others.
    p2p::RtmfpConnection* rtmfp() const { return m_rtmfp.get(); }
    // "rtmfp" for a peer-to-peer transport, "rtmps" over the secure tunnel, "rtmpt" over
    // the tunnel, else "rtmp".
    const char* protocolName() const;
    // Whether the transport stopped: closed, or its connection attempts all failed.
    bool stopped() const;
    // A pooled message of message stream `streamId`, oldest first; null when none. Like
    // every received message it is released (`releaseReceived`) once handled.
    std::unique_ptr<RtmpMessage> takePooled(uint32_t streamId);

    // The chunk reader's input: copies from the receive buffer; `more` while bytes remain.
    size_t readInput(uint8_t* buffer, size_t count, bool& more);
    // The chunk writer's output: appends what fits under the send limit.
    size_t writeOutput(const uint8_t* bytes, size_t count);
    // The wire: the tunnel for the tunnel kinds, else the socket. -1 on failure.
    int32_t send(const uint8_t* bytes, size_t count);
    int32_t receive(uint8_t* buffer, size_t count);

    // The connect command in its two forms, built by the connection before start.
    void setConnectMessages(std::unique_ptr<RtmpMessage> withVpad, std::unique_ptr<RtmpMessage> withoutVpad);
    // Hands the form that fits (with vpad when discovery found the way) to the connection.
    void chooseConnectMessage();
    // Registers a chunk stream with the writer (any thread); answers its id. The send
    // loop pulls the sources under the writer lock, so neither call may be made while
    // holding a lock that a source takes (a queue's lock, the connect-message lock).
    uint32_t addStream(RtmpChunkWriter::Source source, uint32_t weight);
    void closeStream(uint32_t id);
    // Something was queued: the send loop looks again.
    void wake();
    // A received message handed to the connection has been handled.
    void releaseReceived(const RtmpMessage& message);
    // The peers of an "rtmfp" transport that asked for one of our published streams
    // since the last call, oldest first; each waits for the main thread's answer
    // (`p2p::RtmfpConnection::acceptPeerStream` with its id).
    std::vector<uint32_t> takePeerRequests();
    // The connection's shutdown: nothing reaches it afterwards (call under `lock()`).
    void detachConnection();

    static int32_t proxyTypeIndex(const std::optional<std::string>& text);
    // The status text of a TLS result code, null for codes without one.
    static const char* tlsStatusCode(uint32_t code);

    std::recursive_mutex& lock() { return m_lock; }
    void setIdleNeeded();
    uint32_t kind() const { return m_kind.load(); }
    bool usingTls() const { return m_usingTls.load(); }
    int32_t proxyType() const { return m_proxyType; }
    // [direction: 0 received, 1 sent][class: 0 data, 1 audio, 2 video]
    NetTrafficCounters traffic(int direction, int mediaClass) const;
    const NetConnectionEnvironment& environment() const { return m_environment; }
    const RtmptTunnel& tunnel() const { return *m_tunnel; }
    // The proxy that discovery found and the connection went through, or null (read it
    // once the connect thread is done with it: after the connect message went out).
    const ProxyInfo* discovery() const { return m_discovery.get(); }

private:
    struct StartRecord;
    class RtmfpLink;

    static void connectThreadMain(void* argument);
    static void receiveThreadMain(void* argument);
    void connect(const StartRecord& record);
    void runRtmfp(const StartRecord& record);
    bool rtmfpSendStep();
    bool connectWithFallbacks(const std::string& host, int32_t port, bool portGiven, int32_t kind);
    bool connectVia(const std::string& host, int32_t port, int32_t kind, bool nativeTls, bool throughProxy);
    bool connectThroughProxy(const std::string& host, int32_t port, bool secure);
    // Discovery's way to the server: 1 connected through it, 0 none found, -1 none and
    // nothing else may be tried.
    int connectByDiscovery(const StartRecord& record);
    void sendLoop();
    bool flush();
    void receiveLoop();
    void dispatchReceived();
    bool onReaderEvent(RtmpChunkReader::Event event, const uint8_t* data, size_t size, uint32_t value);
    void route(std::unique_ptr<RtmpMessage> message);
    void setStop(uint8_t value);
    bool tunnelled() const { return m_kind == kTunnel || m_kind == kSecureTunnel; }
    int32_t defaultPort(int32_t kind) const;
    void postStatus(const char* code);
    void count(int direction, const RtmpMessage& message);

    NetConnectionEnvironment m_environment;
    std::recursive_mutex m_lock;
    std::atomic<bool> m_idleNeeded{false};
    std::unique_ptr<WireStream> m_wire;
    std::atomic<bool> m_usingTls{false};
    std::atomic<uint32_t> m_kind{kSocket};
    std::unique_ptr<RtmptTunnel> m_tunnel;
    NetConnection* m_connection;
    RtmpChunkReader m_reader;
    std::mutex m_writerLock;
    RtmpChunkWriter m_writer;
    Zunder::TSafeThread m_receiveThread;
    Zunder::TSafeThread m_connectThread;
    Zunder::PlatformEvent m_wakeEvent;
    mutable std::mutex m_stopLock;
    uint8_t m_stop = 0;
    std::list<std::unique_ptr<RtmpMessage>> m_pool;
    uint8_t m_receiveBuffer[kReceiveBufferSize] = {};
    size_t m_receivePosition = 0;
    size_t m_receiveCount = 0;
    uint8_t m_sendBuffer[kSendBufferSize] = {};
    size_t m_sendCount = 0;
    size_t m_sendLimit = kSocketSendLimit;
    uint32_t m_lastFlush = 0;
    uint32_t m_smoothedInterval = 40;
    bool m_combinePackets = false;
    int32_t m_proxyType = kProxyNone;
    std::unique_ptr<StartRecord> m_start;
    bool m_discovered = false;
    std::unique_ptr<ProxyInfo> m_discovery;
    mutable std::mutex m_trafficLock;
    NetTrafficCounters m_traffic[2][3];
    std::unique_ptr<RtmpMessage> m_connectWithVpad;
    std::unique_ptr<RtmpMessage> m_connectWithoutVpad;
    std::recursive_mutex m_dispatchLock;
    std::atomic<bool> m_started{false};
    std::atomic<std::thread::id> m_receiveThreadId{};
    // Made at the start of an "rtmfp" transport; its loop is the connect thread's.
    std::unique_ptr<RtmfpLink> m_rtmfpLink;
    std::unique_ptr<p2p::RtmfpConnection> m_rtmfp;
    std::atomic<bool> m_networkChangeFlag{false};
    std::mutex m_peerRequestLock;
    std::vector<uint32_t> m_peerRequests;
};

}  // namespace net
