#pragma once
// The engine side of one script NetConnection, for both script generations: the status
// events it delivers, the calls it sends with their transaction ids and the commands the
// server sends back. The script side (the legacy runtime's connection object, or the
// script VM's) derives from it and supplies what touches script values: decoding a
// command's values, calling methods and responders, delivering statuses, its
// "isConnected" member.
//
// Threads: statuses may be queued (`queueStatusEvent`) and network texts posted
// (`postNetworkStatus`) from any thread, and the network thread appends received
// messages; everything else, and every script callback, runs on the main thread. Each
// list has its own lock, held only to link or unlink, except that the network texts'
// lock is held for their whole delivery, so a text posted meanwhile waits for the next
// frame.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/rtmp/CommandValues.h"
#include "net/rtmp/CommandWriter.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/NetStatusEventRecord.h"
#include "net/rtmp/PendingCall.h"
#include "net/rtmp/RemotingChannel.h"
#include "net/rtmp/RtmpMessage.h"
#include "net/url/UrlResolution.h"

namespace net {

// What the connect command says of the connection, besides what every connect says.
struct ConnectCommand {
    // The URL's path without its leading "/".
    std::string app;
    // The player's version text.
    std::string playerVersion;
    // The content's URL; none (sent as undefined) for content from a file.
    std::optional<std::string> swfUrl;
    // The URL exactly as given to connect.
    std::string tcUrl;
    // The host page's URL; none without one or for a file.
    std::optional<std::string> pageUrl;
    // Script VM connections only.
    std::optional<uint32_t> objectEncoding;
    // The further connect arguments, AMF0 from the script side's writer.
    std::vector<uint8_t> encodedArguments;
};

// A connection-level status as the script sees it: "code" and "level", then
// "description" and "details" when given.
struct NetStatus {
    std::string code;
    std::string level;
    std::optional<std::string> description;
    std::optional<std::string> details;
};

class NetConnectionCore : public NetConnection {
public:
    // At most this many command messages per queue and frame, and values per command.
    static constexpr size_t kCommandsPerFrame = 16;
    static constexpr size_t kValuesPerCommand = 64;
    // The transaction id of "connect"; calls with a responder count on from here.
    static constexpr uint32_t kConnectTransactionId = 1;
    // Server capability bit 5: the connection keeps its streams when the transport goes.
    static constexpr uint32_t kKeepsStreamsCapability = 32;

    // The weight of the connection queue's chunk stream.
    static constexpr uint32_t kQueueWeight = 10;
    // At most this many shared-object messages per frame.
    static constexpr size_t kSharedObjectMessagesPerFrame = 16;

    NetConnectionCore() = default;
    // The script side runs `shutdown` in its own destructor, while its overrides exist.
    ~NetConnectionCore() override;

    // ----- the connect URL
    // The connect URL completed against the content's URL `base`, none when it is not
    // usable: a URL without a scheme is an HTTP one; a media-server URL with one slash
    // ("rtmp:/app", also with ":port" before the slash) takes the content's host
    // ("localhost" for a local file); a relative gateway path is taken in the content's
    // folder. An empty rest, or a relative media-server or file-based one, is unusable.
    static std::optional<std::string> normalizeUrl(const std::string& text, const UrlResolution& base);
    // The transport a connect URL asks for, by its first matching scheme (leading blanks
    // skipped): "rtmp:", "rtmfp:", "rtmpt:", "rtmps:"; anything else is HTTP remoting
    // (NetConnectionIO::kHttp).
    static int32_t protocolKindOf(std::string_view url);

    // ----- the transport
    // The connect command in the form the transport chooses, with "vpad" as given.
    RtmpMessage buildConnectMessage(const ConnectCommand& command, bool vpad) const;
    // Prepares both forms of the connect command and starts a transport to the server;
    // false when the start was refused. The connect took transaction id 1.
    bool startTransport(const ConnectCommand& command, const std::string& host, int32_t port,
                        int32_t protocolKind, NetConnectionEnvironment environment);
    NetConnectionIO* transport() const { return m_transport.get(); }
    // The transport stops at once (any road: close, a failed answer, the finalizer).
    void closeTransport();
    // The pull of the connection queue's chunk stream (network thread): the connect
    // command first, then nothing until it is answered, then the queued messages.
    std::unique_ptr<RtmpMessage> pullOutgoing();
    // The transport stops and goes to `closing`, where the player deletes it once its
    // threads have ended; nothing it received or was to send reaches anyone, and the
    // connection may start a new transport.
    void retireTransport(NetConnectionIO::ClosingList& closing);
    // Teardown, once: the transport retires and no new one starts.
    void shutdown(NetConnectionIO::ClosingList& closing);
    bool isShutDown() const { return m_isShutDown; }
    // On the player's list of connections its frame step runs (kept by the player).
    bool listed() const { return m_listed; }
    void setListed(bool listed) { m_listed = listed; }

    // Up to 16 received shared-object messages go to the player's remote objects.
    void processSharedObjectMessages();
    // The frame's network step for this connection: commands (after the status step),
    // shared-object messages and network texts, then the transport's health. False when
    // the connection is finished: its transport died and the loss was reported, or it is
    // a null connection whose script object is gone.
    bool processFrame();

    // ----- status events
    // Any thread. With `objectId` (a stream's or group's script object), the info member
    // "stream" for codes beginning "NetStream" (ASCII case aside), else "group".
    void queueStatusEvent(std::string code, std::string level, std::optional<int32_t> objectId = {});
    void queueStatusRecord(std::unique_ptr<NetStatusEventRecord> record);
    std::unique_ptr<NetStatusEventRecord> popStatusEvent();
    void clearStatusEvents();
    // Network thread: a text delivered next frame as {code: text, level: "status"}.
    void postNetworkStatus(const std::string& code) override;
    // Any thread: a connection status of the transport's (kind 10), at the next frame.
    void queueConnectionStatus(const std::string& code, const std::string& level) override {
        queueStatusEvent(code, level);
    }
    // Main thread: a status of the transport's, delivered now.
    void dispatchStatus(const std::string& code, const std::string& level) override;
    void dispatchNetworkStatus();
    void processStatusEvents();

    // Sets "isConnected" and, outside a connection status dispatch, tells the script
    // "NetConnection.Connect.Success" or "NetConnection.Connect.Failed".
    void setConnected(bool ok);
    // "isConnected" false and, outside a status dispatch, "NetConnection.Connect.Closed";
    // then the script object lets go of this connection unless it keeps its streams.
    void onClosed();
    // The truth of the script object's "isConnected"; false when it is gone or lacks one.
    bool isConnected() const { return scriptObjectAlive() && connectedMember().value_or(false); }
    bool inStatusDispatch() const { return m_inStatusDispatch; }

    // ----- calls and commands
    // The type of the commands this connection sends: 17 when the script VM's object
    // uses AMF3, else 20.
    uint8_t commandType() const;
    // Sends `method` with the script's arguments (third and later, already encoded with
    // the script side's writer, for `commandType()`); with a responder the call takes the
    // next transaction id and waits for its answer, without one it goes with id 0.
    void call(const std::string& method, std::unique_ptr<CallResponder> responder,
              const std::vector<uint8_t>& encodedArguments);
    // The command step of a frame: the status step, then up to 16 received commands.
    void processCommands();

    // Network thread: a message of the server for the connection's queue.
    void onMessageReceived(std::unique_ptr<RtmpMessage> message) override;
    void appendReceived(RtmpMessage message) {
        onMessageReceived(std::make_unique<RtmpMessage>(std::move(message)));
    }
    // The first received message of the type (20 also takes 17, 19 also 16).
    std::unique_ptr<RtmpMessage> takeReceived(uint8_t type);

    // ----- the connect command
    // The transport reached the server: `message` goes out before anything else. Null
    // (the server answered) opens the queues again.
    void setPendingConnectMessage(std::unique_ptr<RtmpMessage> message) override;
    // The pull of the connection's queues: the connect command once ready (the slot then
    // holds "sent"); `gated` while it waits to go or for its answer, when nothing else of
    // the queues may go.
    std::unique_ptr<RtmpMessage> takePendingConnectMessage(bool& gated);

    // ----- what the transport reads at its start
    void setProxyType(int32_t index) override { m_proxyType = index; }
    int32_t proxyType() const { return m_proxyType; }
    NetConnectionOptions transportOptions() override { return {}; }

    // ----- HTTP remoting
    // The packet version and value encoding: 3 for a script VM object on AMF3, else 0.
    uint16_t wireEncoding() const { return hasScriptVmObject() && objectEncoding() > 2 ? 3 : 0; }
    // The first channel of a remoting connection; false when it has one already.
    bool openRemoting(const std::string& gatewayUrl);
    // The channel that collects (the newest); null when there is none or it is closed.
    RemotingChannel* collectingChannel() const;
    bool hasRemotingChannel(const RemotingChannel* channel) const;
    // The remoting form of `call`: the arguments as one AMF0 strict array, the response
    // URI "/" or, with a responder, "/" and the call's transaction id (from 1).
    void callRemoting(const std::string& method, std::unique_ptr<CallResponder> responder,
                      const std::vector<uint8_t>& encodedArguments);
    // A header of the collecting channel, and so of every later batch: without a value
    // the header of that name goes. Nothing without a collecting channel.
    void setRemotingHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value) {
        if (RemotingChannel* channel = collectingChannel()) channel->setHeader(name, mustUnderstand, value);
    }
    // Posts a channel's packet; false when the player's queue refused the request.
    using RemotingPost = std::function<bool(RemotingChannel& channel, std::vector<uint8_t> body)>;
    // Once a frame: the collected batch goes out, and a fresh channel with the same
    // headers collects the next. A refused batch is lost, and told as
    // "NetConnection.Call.Failed".
    void flushRemoting(const RemotingPost& post, RemotingDelivery& delivery);
    // Flushes, tells an empty status and takes no more calls.
    void closeRemoting(const RemotingPost& post, RemotingDelivery& delivery);
    // The gateway's answer: its messages are delivered and the answered calls leave the
    // pending list; a closed channel whose answers are all in goes.
    void onRemotingAnswer(RemotingChannel& channel, const uint8_t* bytes, size_t length,
                          RemotingDelivery& delivery);
    // The request failed: "HTTP: Failed", or "HTTP: Status " and the status.
    void onRemotingFailed(RemotingChannel& channel, std::optional<int32_t> httpStatus,
                          const std::string& details, RemotingDelivery& delivery);
    void removeRemotingChannel(RemotingChannel& channel);
    // Every channel goes, answered or not; the connection is no remoting one any more.
    void dropRemotingChannels();

    uint32_t serverCapabilities() const { return m_serverCapabilities; }
    bool hasServerCapability32() const {
        return !m_isNull && (m_serverCapabilities & kKeepsStreamsCapability) != 0;
    }
    uint32_t nextTransactionId() const { return m_nextTransactionId; }
    const PendingCalls& pendingCalls() const { return m_pendingCalls; }

protected:
    // ----- the script side
    virtual bool scriptObjectAlive() const = 0;
    // The script object's "isConnected", none when it has no such member.
    virtual std::optional<bool> connectedMember() const = 0;
    virtual void setConnectedMember(bool connected) = 0;
    // Delivers a status built from text; with `wantResult`, answers whether the handler
    // answered true.
    virtual bool deliverStatus(const NetStatus& status, bool wantResult = false) = 0;
    // Delivers the value at `index` as the info object (nothing when it is no object).
    virtual void deliverStatusValue(const CommandValues& values, size_t index) = 0;
    // Calls the method at the name (a slash path resolves from the root timeline or the
    // object) with the values from `first` on; when called, the method's result encoded
    // with the script side's writer goes to `result`.
    virtual bool callMethodByPath(const std::string& name, const CommandValues& values, size_t first,
                                  std::vector<uint8_t>& result) = 0;
    // Calls "onResult" (isResult) or "onStatus" of the responder with the value at
    // `index`; answers whether it was found.
    virtual bool callResponder(CallResponder& responder, bool isResult, const CommandValues& values,
                               size_t index) = 0;
    // Decodes up to `limit` values, stopping at the end of the bytes or a decoding error.
    virtual std::unique_ptr<CommandValues> decodeCommand(const uint8_t* bytes, size_t length,
                                                         size_t limit) = 0;
    // Whether a script VM object owns the connection; its objectEncoding (0 for the
    // legacy runtime).
    virtual bool hasScriptVmObject() const { return false; }
    virtual uint32_t objectEncoding() const { return 0; }
    // The object's "uri" member becomes undefined.
    virtual void clearUriMember() {}
    // The script object and this connection let go of each other.
    virtual void detachScriptObject() {}
    // A remoting connection's part of the frame step: the collected batch goes out.
    virtual void flushRemotingBatch() {}
    // A queued record of one of the connection's streams or groups, or a connection
    // status naming one; the default drops it.
    virtual void deliverObjectRecord(NetStatusEventRecord& record) { (void)record; }
    // The frame step's work for the connection's streams, after its own commands: each
    // stream's commands and due data messages, then its media step.
    virtual void processStreams() {}
    // A peer of an "rtmfp" transport asks for one of our published streams: the script
    // side gives it a stream of its own through `transport.acceptPeerStream`, or the
    // default refuses it.
    virtual void onPeerRequest(uint32_t pendingId, p2p::RtmfpConnection& transport);
    // Network thread: queued for the group stream, which hears
    // "NetStream.MulticastStream.Reset" at the next frame step (`deliverObjectRecord`).
    void onMulticastStreamReset(uint32_t streamId) override;
    // The transport retired (a close, the frame step's end of the connection, shutdown):
    // nothing of it reaches the connection any more.
    virtual void onTransportRetired() {}
    virtual uint32_t playerTimeMs() const = 0;
    // Queues a message on the connection's queue (stream id 0) and wakes the transport.
    virtual void sendMessage(RtmpMessage message);
    // One shared-object message of the server, for the player's remote objects.
    virtual void onSharedObjectMessage(uint8_t type, const uint8_t* body, size_t length) {
        (void)type;
        (void)body;
        (void)length;
    }
    void setRemoting(bool isRemoting) { m_isRemoting = isRemoting; }
    bool isRemoting() const { return m_isRemoting; }
    void setNull(bool isNull) { m_isNull = isNull; }
    bool isNull() const { return m_isNull; }
    void setNextTransactionId(uint32_t id) { m_nextTransactionId = id; }

    // Sets inStatusDispatch for the duration of one connection-level delivery.
    bool dispatchGuarded(const NetStatus& status);

private:
    void deliverStatusRecord(NetStatusEventRecord& record);
    void processPeerRequests();
    // False when the message was malformed, which ends the frame's command step.
    bool handleCommand(const RtmpMessage& message);
    void releaseReceived(const RtmpMessage& message);
    void wakeTransport();
    bool handleConnectAnswer(const std::string& name, const CommandValues& values);
    void handleCallAnswer(const std::string& name, uint32_t id, const CommandValues& values);
    void handleServerCall(const std::string& name, uint32_t id, const CommandValues& values);

    std::mutex m_statusLock;
    std::deque<std::unique_ptr<NetStatusEventRecord>> m_statusEvents;
    std::mutex m_networkStatusLock;
    std::vector<std::string> m_networkStatus;
    std::mutex m_receivedLock;
    std::deque<std::unique_ptr<RtmpMessage>> m_received;
    PendingCalls m_pendingCalls;
    std::mutex m_connectMessageLock;
    std::unique_ptr<RtmpMessage> m_pendingConnectMessage;
    bool m_connectSent = false;
    int32_t m_proxyType = 0;
    uint32_t m_serverCapabilities = 0;
    uint32_t m_nextTransactionId = kConnectTransactionId;
    bool m_isNull = false;
    bool m_isRemoting = false;
    bool m_inStatusDispatch = false;
    bool m_isShutDown = false;
    bool m_listed = false;
    bool m_lossReported = false;
    std::unique_ptr<NetConnectionIO> m_transport;
    // Newest first: the head collects.
    std::list<std::unique_ptr<RemotingChannel>> m_remotingChannels;
    uint32_t m_queueStream = 0;
    std::mutex m_outgoingLock;
    std::deque<std::unique_ptr<RtmpMessage>> m_outgoing;
};

}  // namespace net
