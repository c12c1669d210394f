#pragma once
// The engine side of one "rtmfp:" NetConnection. It owns the UDP sockets, the peer
// transport's instance with its crypto adapter, and runs them on the transport's
// connection thread (the network thread): the loop waits on the two sockets and four
// pipes (stop, wake, jobs, synchronous calls), feeds datagrams to the instance, runs its
// timers and events, and carries the connection's RTMP-style messages on flows. A URL
// that is exactly "rtmfp:" is serverless: it connects at once and opens nothing; any
// other names a server, to which the control flow opens a session.
//
// Messages: every message travels as a type byte, a 32-bit big-endian timestamp and the
// payload. The control flow carries the messages of message stream 0; the server's flow
// that answers it carries its messages back. A user control 0x29 of the server sets the
// keepalive periods. A stream added with `addStream` has flows of its own, one per
// message class (audio, video, data and commands, type 0x17), opened on its first
// message of that class: to its far peer's session when it names one (the server's
// addresses are offered, and the server introduces the peer), else on the server's
// session. When a stream switches between data and media, each of its open flows carries
// a flow sync, and a receiving stream holds its flows until every flow of a sync arrived.
//
// Group streams: a stream whose far peer id is a group specifier ("G:" or "g:") joins
// that group as a membership of its own instead of opening flows. Its messages go to the
// group's multicast stream while it publishes there; what the stream it plays brings
// comes back as the stream's messages, and a change of that stream tells the owner.
//
// Peer streams: a flow a peer opens that answers none of ours is a subscriber asking for
// one of our published streams. It waits, paused, on the pending list until the owner
// accepts it for one of its streams (its messages then arrive with that stream's id, and
// the stream's flows answer on the subscriber's session) or refuses it.
//
// Groups: the connection's group manager opens a UDP socket for each IP multicast
// address its groups name (bound to the group's port with address reuse, joined to the
// group, to its one source when it names one); each waits in the loop with the others,
// and what it reads goes to the manager. Sends to a group address leave through the
// unicast socket of its family.
//
// Threads: `connect` and `run` run on the network thread, which alone touches the
// instance and its objects (their reference counts are not shared). The main thread
// reaches it through `close`, `callOnNetworkThread` and `postJob`; every wait of the
// main thread has a deadline. A close whose session does not end in time makes the loop
// give the sessions up, so the thread always ends and the owner can join it before it
// frees this object.

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/SessionListener.h"
#include "net/p2p/TurnClient.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/MulticastSocketHost.h"
#include "net/rtmp/RtmpMessage.h"
#include "net/sockets/SocketWaitSet.h"
#include "net/sockets/UdpSocket.h"

namespace host::systemconfiguration {
class NetworkState;
}

namespace net::p2p {

class CryptoAdapter;
class GroupManager;
class PeerAddress;
class RandomFill;
class RtmfpSession;
class RecvFlow;
class SendFlow;

// What the connection's transport does for it; every call comes on the network thread.
class RtmfpConnectionOwner {
public:
    virtual ~RtmfpConnectionOwner() = default;
    // The player's time in milliseconds.
    virtual uint32_t now() = 0;
    // A message of the server for the connection.
    virtual void onMessage(std::unique_ptr<RtmpMessage> message) = 0;
    // The transport's send step: hands the next queued message to `sendMessage`; false
    // when nothing was queued.
    virtual bool sendStep() = 0;
    // A status of the connection itself, for the script at the next frame.
    virtual void queueStatus(const char* code, const char* level) = 0;
    // The control flow is gone: the connection has lost its server.
    virtual void onConnectionLost() = 0;
    // A peer opened a flow for its stream `farStreamId` to one of our published streams:
    // true when the owner decides on the main thread (`acceptPeerStream` with `pendingId`),
    // false refuses it now.
    virtual bool onPeerStream(uint32_t pendingId, uint32_t farStreamId) {
        (void)pendingId;
        (void)farStreamId;
        return false;
    }
    // The stream's flows are all gone: it failed, and sends nothing more.
    virtual void onStreamFailed(uint32_t streamId) { (void)streamId; }
    // The group stream `streamId` plays another stream of its name from here on.
    virtual void onMulticastStreamReset(uint32_t streamId) { (void)streamId; }
    // Five seconds after the latest network change: the transport's network-change flag.
    virtual void onNetworkChangeSettled() {}
};

class RtmfpConnection final : public RtmfpHost,
                              public SessionListener,
                              private TurnClientDelegate,
                              private MulticastSocketHost,
                              private GroupListener {
public:
    enum State : uint32_t { kNew = 0, kConnected = 1, kClosing = 2, kClosed = 3 };
    // Interface numbers of the instance's send interfaces.
    enum InterfaceNumber : uint32_t { kInterfaceIpv4 = 1, kInterfaceIpv6 = 2, kInterfaceTurn = 3 };
    static constexpr uint16_t kDefaultTurnPort = 3478;
    static constexpr const char* kTurnSoftware = "Quarn Vantor Player; ";
    static constexpr uint32_t kSilenceLimit = 45000;
    static constexpr uint32_t kKeepaliveInterval = 20000;
    static constexpr uint32_t kDefaultServerKeepalive = 90000;
    static constexpr uint32_t kShortestKeepalive = 5000;
    static constexpr uint32_t kLongestKeepalive = 300000;
    static constexpr uint32_t kReceiveWindow = 0xFFFC00;
    static constexpr uint32_t kLargestDatagram = 5000;
    // Peers that wait for the owner's answer at one time; more are refused.
    static constexpr uint32_t kMaxPendingPeers = 64;
    // What a stream's flow holds while it waits for its session.
    static constexpr uint32_t kMaxWaitingBytes = 131072;
    // At most this many addresses of each family are offered for the server.
    static constexpr uint32_t kAddressesPerFamily = 6;
    // How long the main thread waits for a close or a synchronous call (real time).
    static constexpr uint32_t kDefaultCloseWaitMs = 2000;
    static constexpr uint32_t kDefaultCallWaitMs = 2000;
    // How long after a network change the transport's network-change flag is set.
    static constexpr uint32_t kNetworkChangeSettle = 5000;

    struct Settings {
        uint32_t closeWaitMs = kDefaultCloseWaitMs;
        uint32_t callWaitMs = kDefaultCallWaitMs;
        // The random source of the adapter; null takes the system's. Taken over.
        RandomFill* random = nullptr;
        // Whether to open the IPv4 and the IPv6 socket.
        bool ipv4 = true;
        bool ipv6 = true;
        // The relay ("RTMFPTURNProxy": a host, with ":port" when not 3478); empty: none.
        std::string turnProxy;
        // The relay's long-term credentials, answered when it challenges; an empty user
        // name sends none. Kept in memory only.
        std::string turnUsername;
        std::string turnPassword;
        // The transport's identification, after the relay client's software name.
        std::string identification;
    };

    RtmfpConnection(RtmfpConnectionOwner& owner, Settings settings);
    ~RtmfpConnection() override;
    RtmfpConnection(const RtmfpConnection&) = delete;
    RtmfpConnection& operator=(const RtmfpConnection&) = delete;

    // Network thread. Opens the sockets and the instance and, for a server URL, the
    // control flow towards `host` and `port`; false when that cannot be, also when
    // neither socket opened (nothing could ever be sent or received). Only once.
    bool connect(const std::string& url, const std::string& host, uint16_t port);
    // Network thread: the loop, until the state is closed. 0, or -1 when the wait failed.
    int run();

    // Main thread: the loop shuts down; waits for the close at most the close wait,
    // after which the loop gives up its sessions. Nothing on the network thread itself
    // but the request.
    void close();
    // Main thread: runs `body` on the network thread and waits for it at most the call
    // wait; false when it did not run (not connected, or not in time: it never runs
    // later). One call at a time.
    bool callOnNetworkThread(const std::function<void()>& body);
    // Any thread: runs `body` on the network thread, without waiting.
    void postJob(std::function<void()> body);
    // Any thread: the transport queued messages for the send pump.
    void wakeSendPump();
    // Main thread, on the transport's "NetConnection.Connect.NetworkChange": a job on
    // the network thread marks the relay changed and restarts its client towards its
    // server (its old allocation is given up; a failure may move on to the next of the
    // server's addresses again), (re)arms the 5000 ms timer after which the owner hears
    // `onNetworkChangeSettled`, and pings the peer of every open session.
    void onNetworkChange();
    // Any thread, on the server's "NetConnection.AddressChange.Notify": a job pings the
    // peer of every open session.
    void probeOpenSessions();
    // What goes to the server once it accepted the connect, before anything else:
    // "setPeerInfo" with the usable local addresses at the sockets' ports, as a command
    // of `commandType` (20 or 17). Any thread once connected.
    RtmpMessage peerInfoMessage(uint8_t commandType, const host::systemconfiguration::NetworkState* network,
                                uint32_t timestamp) const;

    // Network thread: a message of the connection or of one of its streams onto its
    // flow; false when it has no flow to take it (a stream's message waits for its flow
    // to open, as long as the flow's buffer would hold it).
    bool sendMessage(const RtmpMessage& message);

    State state() const { return State(m_state.load()); }
    bool serverless() const { return m_serverless; }
    // The local peer id as 64 lower-case hex digits (empty once closed); any thread.
    std::string nearId() const;
    // The far end's peer id of the control session, empty before it is known.
    std::string farId() const;
    // The control session's nonces as 64 lower-case hex digits, empty before it is keyed
    // (main thread: a synchronous call).
    std::string nearNonce() { return controlNonce(false); }
    std::string farNonce() { return controlNonce(true); }
    // ----- streams
    // What a stream's flows take from its NetStream.
    struct StreamSettings {
        // The publisher's peer id (64 hex digits) a subscriber plays from, or the group
        // specifier of a group stream; empty for a stream of the server.
        std::string farPeerId;
        // Subtracted from the timestamps of its messages.
        uint32_t startTimeMs = 0;
        // 2 until the script sets it, then 0 or 1.
        uint32_t audioReliable = 2;
        bool videoReliable = true;
        bool dataReliable = true;
        // What the stream hands its playback buffers: 0 plays without a buffer.
        uint32_t bufferMode = 0;
    };
    // The peer flows a stream was accepted with, and the nonces of its session.
    struct StreamState {
        bool known = false;
        bool failed = false;
        // A group stream that is a member of its group.
        bool grouped = false;
        uint32_t peerFlows = 0;
        uint32_t openSendFlows = 0;
        std::string farId;
        std::string nearNonce;
        std::string farNonce;
        // The reliability its messages go with.
        uint32_t audioReliable = 2;
        bool videoReliable = true;
        bool dataReliable = true;
    };
    // Main thread (a synchronous call): the stream's messages go on flows of their own
    // from now on; false when it did not run.
    bool addStream(uint32_t streamId, StreamSettings settings);
    // Any thread: the stream's flows close (its peer flows too) and it is forgotten.
    void removeStream(uint32_t streamId);
    // Main thread: the pending peer goes to stream `streamId` (made when the connection
    // has none of that id), or is refused with 0. False when it did not run or the peer's
    // flow was gone.
    bool acceptPeerStream(uint32_t pendingId, uint32_t streamId);
    uint32_t acceptedPeerStreams() const { return m_acceptedPeers.load(); }
    // Main thread (a synchronous call): what the connection knows of the stream.
    StreamState streamState(uint32_t streamId);
    // Any thread: the reliability the stream's messages are sent with from now on (the
    // other settings stay).
    void setStreamReliability(uint32_t streamId, uint32_t audioReliable, bool videoReliable,
                              bool dataReliable);
    // Any thread: whether the stream's flow for `messageClass` (0 audio, 1 video, 2 data
    // and commands, 3 other) can take more now: false while its buffer is full, or while
    // what waits for its session fills the bound. A stream or class without a flow can.
    bool streamFlowHasRoom(uint32_t streamId, uint32_t messageClass) const;
    static bool isGroupSpecifier(const std::string& text);

    // ----- group streams (main thread; nothing without the stream's membership)
    // Names keep at most this many bytes.
    static constexpr size_t kGroupStreamNameLimit = 64;
    // Synchronous calls: true when the group took the name; a play of none stops
    // playing (and answers true).
    bool publishToGroup(uint32_t streamId, const std::string& name);
    bool playFromGroup(uint32_t streamId, const std::string* name);
    // A job: the stream stops publishing into its group.
    void unpublishFromGroup(uint32_t streamId);
    // A job: a multicast setting (GroupHandle::Setting) as the script gives it: a count
    // for the push neighbour limit, seconds for the four durations (kept in ms), any
    // non-zero value for "send to all"; each kept within 0 to 2^32 - 1.
    void setMulticastSetting(uint32_t streamId, uint32_t setting, double value);
    // A synchronous call: the setting as the script reads it; 0 without a membership.
    double multicastSetting(uint32_t streamId, uint32_t setting);
    // A synchronous call: the 19 multicast statistics in NetStreamMulticastInfo order;
    // false without an active stream.
    bool multicastInfo(uint32_t streamId, double out[19]);

    // The local ports of the two sockets, 0 for one that did not open.
    uint16_t localPort(int family) const;
    uint32_t serverKeepalive() const { return m_serverKeepalive; }
    // The relay's address for us as text with its port, empty until it allocated one.
    std::string relayedAddress() const;
    RtmfpInstance* instance() const { return m_instance; }
    // The connection's groups; on the network thread only, while connected.
    GroupManager* groupManager() const { return m_groups; }

    // RtmfpHost
    uint32_t now() override { return m_now; }
    void post(uint32_t event, RefCounted* object, uintptr_t argument) override;
    void wantWritable(uint32_t interfaceNumber) override;
    void sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address, socklen_t addressLength,
                      uint32_t interfaceNumber) override;
    void onClosed() override;

    // SessionListener
    void onIncomingFlow(RecvFlow* flow) override;
    void onFlowMessage(RecvFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                       uint64_t sequenceNumber, uint32_t fragments) override;
    void onFlowClosed(RecvFlow* flow, void* context, uint32_t how) override;
    bool onFlowWritable(SendFlow* flow, void* context) override;
    void onFlowReleased(RtmfpFlow* flow, void* context, uint32_t exceptionCode) override;

private:
    struct StreamFlows;
    // What a flow of this connection belongs to: the connection (no stream), or a stream.
    struct FlowContext {
        uint32_t streamId = 0;
        StreamFlows* stream = nullptr;
    };
    // Message classes: the four flows of a stream.
    enum MessageClass : uint32_t { kAudioClass = 0, kVideoClass = 1, kDataClass = 2, kOtherClass = 3 };
    static constexpr uint32_t kClasses = 4;
    // A message written before its flow had a session.
    struct WaitingMessage {
        std::vector<uint8_t> bytes;
        uint32_t startWithin;
    };
    struct StreamFlows {
        FlowContext context;
        StreamSettings settings;
        SendFlow* slots[kClasses] = {};
        std::deque<WaitingMessage> waiting[kClasses];
        uint32_t waitingBytes[kClasses] = {};
        // Flows of a peer that plays this stream, retained; the newest is the peer flow.
        std::vector<RecvFlow*> peerFlows;
        RecvFlow* peerFlow = nullptr;
        // The flows that answer this stream's flows, retained.
        std::vector<RecvFlow*> inbound;
        bool acceptedPeer = false;
        bool failed = false;
        uint32_t syncCounter = 0;
        RefCounted* barrier = nullptr;
        std::string farId;
        std::string nearNonce;
        std::string farNonce;
        // A group stream's membership, held.
        GroupHandle* group = nullptr;
    };
    // A peer's flow that waits for the owner's answer.
    struct PendingPeer {
        uint32_t id = 0;
        RecvFlow* flow = nullptr;
        uint32_t farStreamId = 0;
        bool closed = false;
    };
    struct Job {
        // Kind 0: an instance event; kind 1: a function.
        uint32_t kind = 0;
        uint32_t event = 0;
        RefCounted* object = nullptr;
        std::function<void()> body;
    };
    enum CallState : uint32_t { kCallNone, kCallPending, kCallRunning, kCallDone };

    // A multicast socket and its place in the wait set; a closed one keeps its place
    // (without a descriptor) for the next socket opened.
    struct MulticastSocket {
        UdpSocket socket;
        SocketWaitItem item;
        int32_t interfaceId = kNoInterface;
        int32_t record = 0;
    };

    bool openSocket(UdpSocket& socket, int family);
    int32_t open(GroupManager* manager, GroupContext* owner, const PeerAddress& group,
                 const PeerAddress* source, int32_t recordHandle) override;
    void close(GroupManager* manager, GroupContext* owner, int32_t interfaceId) override;
    void send(GroupManager* manager, const uint8_t* bytes, uint32_t length,
              const PeerAddress& destination) override;
    void readMulticast(MulticastSocket& socket);
    void closeMulticastSockets();
    bool openControlFlow(const std::string& url, const std::string& host, uint16_t port);
    void runJobs();
    void runPendingCall();
    void readDatagrams(UdpSocket& socket, int32_t interfaceId);
    void sendPump();
    void shutdown();
    void abandon();
    void teardown();
    void handleUserControl(const uint8_t* payload, uint32_t length);
    void signalClosed();
    // The relay: its server's addresses, the socket towards the one in use and the client.
    bool openRelay();
    bool startRelay();
    void networkChangeJob();
    static void onNetworkChangeSettled(CallbackTimer* timer, uint64_t now, void* context);
    void onAllocated(TurnClient* client, void* context) override;
    void onFailed(TurnClient* client, void* context) override;
    void onDatagram(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length,
                    const PeerAddress& source, int32_t interfaceId) override;
    void sendToServer(TurnClient* client, void* context, const uint8_t* bytes, uint32_t length,
                      const PeerAddress& server) override;
    std::string controlNonce(bool far);
    std::string sessionNonce(RtmfpSession* session, bool far) const;
    StreamFlows* streamOf(uint32_t streamId) const;
    StreamFlows& makeStream(uint32_t streamId, StreamSettings settings);
    bool sendOnStream(StreamFlows& stream, const RtmpMessage& message);
    SendFlow* openStreamFlow(StreamFlows& stream, uint32_t messageClass);
    bool writeStreamMessage(StreamFlows& stream, uint32_t messageClass, std::vector<uint8_t> bytes,
                            uint32_t startWithin);
    void flushWaiting(StreamFlows& stream, SendFlow* flow);
    void sendFlowSync(StreamFlows& stream);
    void holdForSync(RecvFlow* flow, StreamFlows* stream, const RtmpMessage& message);
    void storeNonces(StreamFlows& stream, RtmfpSession* session);
    void closeStreamFlows(StreamFlows& stream);
    void failStream(StreamFlows& stream);
    // Network thread: what `streamFlowHasRoom` answers for the stream's class from now on.
    void noteRoom(StreamFlows& stream, uint32_t messageClass);
    // A group stream joins its group once; the membership leaves with `leaveGroup`.
    void joinGroup(StreamFlows& stream);
    void leaveGroup(StreamFlows& stream);
    // GroupListener, for the memberships of group streams (RtmfpGroupStreams.cpp).
    void onStreamMessage(GroupHandle* handle, void* context, const uint8_t* bytes, uint32_t length,
                         uint64_t firstFragment, uint32_t fragmentCount) override;
    void onStreamReset(GroupHandle* handle, void* context, uint32_t length, uint64_t firstFragment,
                       uint32_t fragmentCount) override;
    void releasePending();

    RtmfpConnectionOwner& m_owner;
    Settings m_settings;
    std::atomic<uint32_t> m_state{kNew};
    bool m_connectTried = false;
    bool m_tornDown = false;
    std::atomic<std::thread::id> m_networkThread{};

    SendFlow* m_controlFlow = nullptr;
    RecvFlow* m_serverFlow = nullptr;
    GroupManager* m_groups = nullptr;
    // Every send flow this object opened, retained.
    std::vector<SendFlow*> m_flows;
    // Flows let go of inside their own callbacks, released at the end of the turn.
    std::vector<RefCounted*> m_released;
    FlowContext m_controlContext;
    // Where the server answered: a peer's session is asked for through it.
    std::vector<PeerAddress*> m_serverAddresses;
    // The streams with flows of their own (network thread).
    std::vector<std::unique_ptr<StreamFlows>> m_streams;
    // 0 none yet, 1 data, 2 media: a switch sends a flow sync.
    uint32_t m_lastClass = 0;
    std::atomic<uint32_t> m_acceptedPeers{0};
    // The stream flows that can take no more now: (stream id, message class).
    mutable std::mutex m_fullFlowsLock;
    std::vector<std::pair<uint32_t, uint32_t>> m_fullFlows;
    std::mutex m_pendingLock;
    std::vector<PendingPeer> m_pending;
    uint32_t m_nextPendingId = 0;
    bool m_serverless = false;
    uint32_t m_now = 0;
    std::atomic<uint32_t> m_serverKeepalive{kDefaultServerKeepalive};

    UdpSocket m_ipv4;
    UdpSocket m_ipv6;
    int32_t m_ipv4Face = 0;
    int32_t m_ipv6Face = 0;
    int32_t m_turnFace = 0;
    bool m_writableWanted[3] = {false, false, false};
    std::vector<PeerAddress*> m_turnServers;
    size_t m_turnServer = 0;
    // Once the relay allocated, a failure does not move on to the next server, until a
    // network change marks the relay changed (and its next allocation clears the mark).
    bool m_relayAllocated = false;
    bool m_relayChanged = false;
    CallbackTimer* m_networkChangeTimer = nullptr;
    UdpSocket m_turn;
    TurnClient* m_turnClient = nullptr;
    std::string m_relayedText;

    RandomFill* m_random = nullptr;
    CryptoAdapter* m_adapter = nullptr;
    RtmfpInstance* m_instance = nullptr;

    mutable std::mutex m_textLock;
    std::string m_nearId;
    std::string m_farId;

    std::mutex m_jobLock;
    std::deque<Job> m_jobs;
    std::atomic<bool> m_wakePending{false};

    std::mutex m_callLock;
    std::condition_variable m_callChanged;
    CallState m_callState = kCallNone;
    const std::function<void()>* m_call = nullptr;

    std::mutex m_closeLock;
    std::condition_variable m_closeChanged;
    bool m_closedSignalled = false;
    std::atomic<bool> m_abandon{false};

    SocketWakeupPipe m_stopPipe;
    SocketWakeupPipe m_wakePipe;
    SocketWakeupPipe m_jobPipe;
    SocketWakeupPipe m_callPipe;
    SocketWaitItem m_ipv4Item;
    SocketWaitItem m_ipv6Item;
    SocketWaitItem m_turnItem;
    SocketWaitSet m_waitSet;
    // Ids 1 to 3 are the unicast and relay interfaces'.
    int32_t m_nextMulticastId = 4;
    std::vector<std::unique_ptr<MulticastSocket>> m_multicast;
};

}  // namespace net::p2p
