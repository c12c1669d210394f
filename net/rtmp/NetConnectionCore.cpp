/*
 * Runs the engine side of a script connection over two roads: a persistent transport with its own
 * threads, or batched HTTP posts. On the transport road the network thread appends to m_received
 * and pulls from m_outgoing, while processFrame() on the main thread handles statuses, commands,
 * peer requests, streams and shared objects, and only then checks that the transport is alive. A
 * gate holds queued messages back from the moment the connect command is pulled until the server
 * accepts it. Calls with a responder wait in m_pendingCalls under their transaction id on both
 * roads. startTransport() needs an empty m_transport, and retireTransport() resets the state for
 * the next one.
 */
#include "net/rtmp/NetConnectionCore.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "net/p2p/engine/RtmfpConnection.h"

namespace net {

namespace {

// Changes ASCII letters only, whatever the locale: 'R' (82) plus 32 gives 'r' (114), and other
// bytes pass unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A transaction id as the server sent it, taken modulo 2^32.
uint32_t transactionIdOf(double number) {
    // NaN and the infinities become 0, the id of a message that expects no answer; they have no
    // integer value to convert.
    if (!std::isfinite(number)) return 0;
    const double whole = std::trunc(number);
    // The remainder keeps the sign of the number, so the cast goes through int64_t: -1 becomes
    // 4294967295, where a direct cast of a negative double to an unsigned type is undefined.
    // 4294967297 becomes 1.
    return uint32_t(int64_t(std::fmod(whole, 4294967296.0)));
}

const NetStatus kConnectSuccess{"NetConnection.Connect.Success", "status", {}, {}};
const NetStatus kConnectFailed{"NetConnection.Connect.Failed", "error", {}, {}};
const NetStatus kConnectClosed{"NetConnection.Connect.Closed", "status", {}, {}};

}  // namespace

// A transport not retired stops with the connection: it is detached first, and its
// destructor waits for its threads.
NetConnectionCore::~NetConnectionCore() {
    if (!m_transport) return;
    // The outgoing queue and its lock are declared after m_transport and so are destroyed before
    // it; detaching here keeps the transport's threads from pulling out of them. The guard ends
    // with this body, before the transport that owns the mutex is destroyed.
    std::lock_guard lock(m_transport->lock());
    m_transport->detachConnection();
}

// ----- the connect URL

std::optional<std::string> NetConnectionCore::normalizeUrl(const std::string& text,
                                                           const UrlResolution& base) {
    // The colon belongs to each entry, so "rtmpt:/app" does not match "rtmp:" and the order of the
    // list does not matter.
    static constexpr std::string_view kSchemes[] = {"http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:"};
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    std::string_view scheme;
    for (std::string_view candidate : kSchemes)
        if (startsWithIgnoringCase(trimmed, candidate)) {
            // The scheme is taken from the table and not from the text, which puts it in lower
            // case: "RTMP:" becomes "rtmp:". The case-sensitive comparison for mediaServer below
            // relies on that.
            scheme = candidate;
            break;
        }
    std::string_view rest;
    if (scheme.empty()) {
        scheme = "http:";
        rest = text;
    } else {
        rest = trimmed.substr(scheme.size());
    }
    const bool mediaServer = scheme != "http:" && scheme != "https:";
    if (rest.empty()) return std::nullopt;
    // The URL names its own host, so the base is not consulted.
    if (rest.starts_with("//")) return std::string(scheme) + std::string(rest);
    std::string port;
    if (rest.front() == ':') {
        size_t end = 1;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
        // The port keeps its colon so that it can be appended as it is: "rtmp::1935/app" leaves
        // the rest ":1935/app", which splits into ":1935" and "/app".
        port = std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    const bool localBase = base.kind() == UrlResolution::KindLocal;
    if (rest.starts_with("/"))
        return std::string(scheme) + "//" + (localBase ? std::string("localhost") : base.host()) + port +
               std::string(rest);
    // What remains is relative, or empty after a port, and only an HTTP gateway beside HTTP
    // content can be resolved that way.
    if (mediaServer || localBase) return std::nullopt;
    const std::string baseUrl = base.url();
    // Cuts the base at its last slash: a base ending in "/a/b.swf" with the rest "gw" gives
    // "/a/gw". The scheme of the result is then the base's own.
    const size_t folder = baseUrl.rfind('/');
    if (folder == std::string::npos) return std::nullopt;
    return baseUrl.substr(0, folder) + port + "/" + std::string(rest);
}

int32_t NetConnectionCore::protocolKindOf(std::string_view url) {
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
    if (startsWithIgnoringCase(url, "rtmp:")) return NetConnectionIO::kRtmp;
    if (startsWithIgnoringCase(url, "rtmfp:")) return NetConnectionIO::kRtmfp;
    if (startsWithIgnoringCase(url, "rtmpt:")) return NetConnectionIO::kRtmpt;
    if (startsWithIgnoringCase(url, "rtmps:")) return NetConnectionIO::kRtmps;
    return NetConnectionIO::kHttp;
}

// ----- the transport

RtmpMessage NetConnectionCore::buildConnectMessage(const ConnectCommand& command, bool vpad) const {
    // The connect command is written as AMF0 even when commandType() would choose AMF3 for the
    // calls that follow.
    CommandWriter writer(rtmp::kAmf0Command);
    writer.writeString("connect");
    writer.writeNumber(kConnectTransactionId);
    writer.beginObject();
    const auto member = [&](std::string_view name) { writer.writeMemberName(name); };
    // The member's name is written even when there is no text, so the server sees the member with
    // an undefined value.
    const auto optionalText = [&](std::string_view name, const std::optional<std::string>& text) {
        member(name);
        if (text)
            writer.writeString(*text);
        else
            writer.writeUndefined();
    };
    member("app");
    writer.writeString(command.app);
    member("vantorVer");
    writer.writeString(command.playerVersion);
    optionalText("swfUrl", command.swfUrl);
    member("tcUrl");
    writer.writeString(command.tcUrl);
    member("vpad");
    writer.writeBoolean(vpad);
    for (const auto& [name, value] : {std::pair<std::string_view, double>{"capabilities", 232},
                                      {"audioCodecs", 2551},
                                      {"videoCodecs", 124},
                                      {"videoFunction", 1}}) {
        member(name);
        writer.writeNumber(value);
    }
    optionalText("pageUrl", command.pageUrl);
    // Unlike the optional texts, this member is left out altogether when it has no value.
    if (command.objectEncoding) {
        member("objectEncoding");
        writer.writeNumber(*command.objectEncoding);
    }
    writer.endObject();
    // The script's further arguments are separate values after the command object, so they can
    // only follow endObject().
    writer.writeEncoded(command.encodedArguments);
    return RtmpMessage::make(rtmp::kAmf0Command, 0, playerTimeMs(), std::move(writer.bytes));
}

bool NetConnectionCore::startTransport(const ConnectCommand& command, const std::string& host, int32_t port,
                                       int32_t protocolKind, NetConnectionEnvironment environment) {
    // One transport at a time: retireTransport() empties the slot for another, while a shutdown
    // refuses every later start.
    if (m_transport || m_isShutDown) return false;
    m_transport = std::make_unique<NetConnectionIO>(*this, std::move(environment));
    // The pull callback holds a bare pointer to this connection, which is why retireTransport()
    // closes this stream before it lets the transport go. It is registered before start().
    m_queueStream = m_transport->addStream([this] { return pullOutgoing(); }, kQueueWeight);
    // Both forms are built now, on the calling thread, so the transport can choose one later
    // without reading script state.
    m_transport->setConnectMessages(std::make_unique<RtmpMessage>(buildConnectMessage(command, true)),
                                    std::make_unique<RtmpMessage>(buildConnectMessage(command, false)));
    // Id 1 belongs to the connect command, so the first call with a responder gets 2.
    m_nextTransactionId = kConnectTransactionId + 1;
    // A refused start leaves m_transport set, so a new attempt has to go through retireTransport()
    // first.
    return m_transport->start(host, port, protocolKind, command.tcUrl);
}

void NetConnectionCore::closeTransport() {
    // The stopped transport stays in m_transport until retireTransport() moves it out, so
    // processFrame() can still find it and report the loss.
    if (m_transport) m_transport->close(1);
}

void NetConnectionCore::wakeTransport() {
    if (m_transport) m_transport->wake();
}

void NetConnectionCore::releaseReceived(const RtmpMessage& message) {
    if (m_transport) m_transport->releaseReceived(message);
}

void NetConnectionCore::sendMessage(RtmpMessage message) {
    {
        // The lock covers only the append and is released before the transport is woken, so the
        // transport is not called with the queue locked.
        std::lock_guard lock(m_outgoingLock);
        m_outgoing.push_back(std::make_unique<RtmpMessage>(std::move(message)));
    }
    wakeTransport();
}

std::unique_ptr<RtmpMessage> NetConnectionCore::pullOutgoing() {
    bool gated = false;
    // The connect command goes before the queue is looked at. The gate and the queue have separate
    // locks, taken one after the other and never together here.
    if (std::unique_ptr<RtmpMessage> connect = takePendingConnectMessage(gated)) return connect;
    if (gated) return nullptr;
    std::lock_guard lock(m_outgoingLock);
    if (m_outgoing.empty()) return nullptr;
    std::unique_ptr<RtmpMessage> message = std::move(m_outgoing.front());
    m_outgoing.pop_front();
    return message;
}

void NetConnectionCore::shutdown(NetConnectionIO::ClosingList& closing) {
    // The flag is set before the teardown, so a second call, or one made from
    // onTransportRetired(), returns at once.
    if (std::exchange(m_isShutDown, true)) return;
    retireTransport(closing);
    dropRemotingChannels();
}

void NetConnectionCore::dropRemotingChannels() {
    m_remotingChannels.clear();
    m_isRemoting = false;
}

// The transport's threads reach this connection (and read its transport) only until it
// is detached, under the transport's lock; the link is dropped under the same lock.
void NetConnectionCore::retireTransport(NetConnectionIO::ClosingList& closing) {
    // Declared outside the locked block because the mutex belongs to the transport: the object has
    // to outlive the guard that unlocks it.
    std::unique_ptr<NetConnectionIO> transport;
    if (NetConnectionIO* current = m_transport.get()) {
        std::lock_guard lock(current->lock());
        // The stream is closed while the transport is still attached and locked, so the pull
        // callback is not left registered for a connection that has moved on.
        current->closeStream(m_queueStream);
        current->detachConnection();
        transport = std::move(m_transport);
    }
    // From here on the detached transport adds nothing, so the queues can be emptied one by one,
    // each under its own lock.
    clearStatusEvents();
    {
        std::lock_guard lock(m_networkStatusLock);
        m_networkStatus.clear();
    }
    // Calls still waiting are forgotten without an answer to their responders.
    m_pendingCalls.clear();
    // Lets processFrame() report the loss of the next transport too.
    m_lossReported = false;
    m_serverCapabilities = 0;
    m_nextTransactionId = kConnectTransactionId;
    {
        // Both parts of the gate are reset; a leftover m_connectSent would keep pullOutgoing()
        // shut for the next transport.
        std::lock_guard lock(m_connectMessageLock);
        m_pendingConnectMessage.reset();
        m_connectSent = false;
    }
    {
        std::lock_guard lock(m_outgoingLock);
        m_outgoing.clear();
    }
    {
        std::lock_guard lock(m_receivedLock);
        // Uses the local pointer because m_transport is already empty, and releaseReceived() would
        // skip the hand-back.
        for (const std::unique_ptr<RtmpMessage>& message : m_received)
            if (transport) transport->releaseReceived(*message);
        m_received.clear();
    }
    // Ownership leaves here, so this comes after the last use of the transport above.
    if (transport) NetConnectionIO::retire(closing, std::move(transport));
    onTransportRetired();
}

bool NetConnectionCore::processFrame() {
    // A shut-down connection does no work here, yet is not reported as finished.
    if (m_isShutDown) return true;
    // Remoting has no persistent transport, so the health check below would wrongly count it as
    // lost.
    if (m_isRemoting) {
        flushRemotingBatch();
        return true;
    }
    // Everything already received is worked on before the health check, so messages that arrived
    // ahead of a loss still reach the script, within the limits per frame.
    processCommands();
    processPeerRequests();
    processStreams();
    processSharedObjectMessages();
    dispatchNetworkStatus();
    // A null connection has no transport to watch; it lasts as long as its script object.
    if (m_isNull) return scriptObjectAlive();
    if (m_transport && m_transport->alive()) return true;
    // The transport is gone: the loss is told once, as a failure when the connection
    // was never up.
    if (std::exchange(m_lossReported, true)) return false;
    if (scriptObjectAlive()) {
        // True means the connection was up and the script hears "Closed"; false or a missing
        // member means it hears "Failed".
        if (connectedMember().value_or(false))
            onClosed();
        else
            setConnected(false);
    }
    return false;
}

void NetConnectionCore::processPeerRequests() {
    p2p::RtmfpConnection* peers = m_transport ? m_transport->rtmfp() : nullptr;
    if (!peers) return;
    // The requests are taken from the transport in one go and then answered one by one on the main
    // thread.
    for (uint32_t pendingId : m_transport->takePeerRequests()) onPeerRequest(pendingId, *peers);
}

void NetConnectionCore::onPeerRequest(uint32_t pendingId, p2p::RtmfpConnection& transport) {
    // A stream id of 0 stands for refusal; an override passes the id of a stream it has made.
    transport.acceptPeerStream(pendingId, 0);
}

// The record's kind is not kConnection, so deliverStatusRecord() hands it to deliverObjectRecord()
// together with the stream id.
void NetConnectionCore::onMulticastStreamReset(uint32_t streamId) {
    auto record = std::make_unique<NetStatusEventRecord>();
    record->kind = NetStatusEventRecord::kStreamMulticastReset;
    record->code = "NetStream.MulticastStream.Reset";
    record->level = "status";
    record->infoNames.push_back("stream");
    record->infoValues.push_back(int32_t(streamId));
    queueStatusRecord(std::move(record));
}

void NetConnectionCore::processSharedObjectMessages() {
    // The limit keeps a busy server from holding up the frame: of 20 waiting messages 16 are
    // handled now and 4 stay queued for the next frame.
    for (size_t handled = 0; handled < kSharedObjectMessagesPerFrame; ++handled) {
        std::unique_ptr<RtmpMessage> message = takeReceived(rtmp::kAmf0SharedObject);
        if (!message) return;
        // An empty message is not delivered, but it is still released and counts towards the
        // limit.
        if (!message->payload.empty())
            onSharedObjectMessage(message->type, message->payload.data(), message->payload.size());
        releaseReceived(*message);
    }
}

// ----- HTTP remoting

bool NetConnectionCore::openRemoting(const std::string& gatewayUrl) {
    if (!m_remotingChannels.empty()) return false;
    m_isRemoting = true;
    m_remotingChannels.push_front(std::make_unique<RemotingChannel>(gatewayUrl, wireEncoding()));
    return true;
}

RemotingChannel* NetConnectionCore::collectingChannel() const {
    // Only the head collects. Channels behind it have been posted and merely wait for their
    // answers.
    if (m_remotingChannels.empty() || m_remotingChannels.front()->closed()) return nullptr;
    return m_remotingChannels.front().get();
}

// The pointer is compared and never followed, so asking about a channel that has already been
// removed just gives false.
bool NetConnectionCore::hasRemotingChannel(const RemotingChannel* channel) const {
    for (const std::unique_ptr<RemotingChannel>& held : m_remotingChannels)
        if (held.get() == channel) return true;
    return false;
}

void NetConnectionCore::callRemoting(const std::string& method, std::unique_ptr<CallResponder> responder,
                                     const std::vector<uint8_t>& encodedArguments) {
    RemotingChannel* channel = collectingChannel();
    // Without a collecting channel the call is dropped along with its responder, and no
    // transaction id is used up.
    if (!channel) return;
    // A plain "/" marks a call that wants no answer; with a responder and id 5 the URI is "/5".
    std::string responseUri = "/";
    if (responder) {
        const uint32_t id = m_nextTransactionId++;
        m_pendingCalls.push(id, std::move(responder));
        responseUri += std::to_string(id);
    }
    channel->addMessage(method, responseUri, encodedArguments);
}

void NetConnectionCore::flushRemoting(const RemotingPost& post, RemotingDelivery& delivery) {
    RemotingChannel* channel = m_remotingChannels.empty() ? nullptr : m_remotingChannels.front().get();
    if (!channel || channel->messageCount() == 0) return;
    // After a refusal the same channel stays at the head and goes on collecting.
    if (!post(*channel, channel->takeRequestBody())) {
        delivery.dispatchStatus("error", "NetConnection.Call.Failed", "HTTP: Failed", "");
        return;
    }
    // The posted channel must stay in the list, since onRemotingAnswer() ignores channels it does
    // not find there. The fresh one goes in front of it and reads the encoding anew.
    auto fresh = std::make_unique<RemotingChannel>(channel->gatewayUrl(), wireEncoding());
    channel->copyHeadersTo(*fresh);
    m_remotingChannels.push_front(std::move(fresh));
}

void NetConnectionCore::closeRemoting(const RemotingPost& post, RemotingDelivery& delivery) {
    RemotingChannel* channel = collectingChannel();
    if (!channel) return;
    // The flush comes before the marking, while the channel still counts as open.
    flushRemoting(post, delivery);
    delivery.dispatchStatus("status", "", "", "");
    // The flush may have put a fresh channel at the head, so the whole list is marked. The
    // channels stay listed until their answers are in.
    for (const std::unique_ptr<RemotingChannel>& held : m_remotingChannels) held->markClosed();
}

void NetConnectionCore::onRemotingAnswer(RemotingChannel& channel, const uint8_t* bytes, size_t length,
                                         RemotingDelivery& delivery) {
    if (!hasRemotingChannel(&channel)) return;
    // Calls are removed only after readResponse() has delivered the answers, so their responders
    // still exist during the delivery.
    for (uint32_t id : channel.readResponse(bytes, length, wireEncoding(), delivery))
        m_pendingCalls.remove(id);
    // The list is asked again because the delivery may have led to the channel's removal; only
    // then may the reference be used.
    if (hasRemotingChannel(&channel) && channel.closed() && channel.outstanding() == 0)
        removeRemotingChannel(channel);
}

void NetConnectionCore::onRemotingFailed(RemotingChannel& channel, std::optional<int32_t> httpStatus,
                                         const std::string& details, RemotingDelivery& delivery) {
    if (!hasRemotingChannel(&channel)) return;
    const std::string description =
        httpStatus ? "HTTP: Status " + std::to_string(*httpStatus) : std::string("HTTP: Failed");
    delivery.dispatchStatus("error", "NetConnection.Call.Failed", description, details);
}

void NetConnectionCore::removeRemotingChannel(RemotingChannel& channel) {
    // Erasing destroys the channel, so the caller's reference is dead afterwards. The predicate
    // compares addresses only.
    m_remotingChannels.remove_if(
        [&](const std::unique_ptr<RemotingChannel>& held) { return held.get() == &channel; });
    if (m_remotingChannels.empty()) m_isRemoting = false;
}

// ----- status events

void NetConnectionCore::queueStatusEvent(std::string code, std::string level,
                                         std::optional<int32_t> objectId) {
    auto record = std::make_unique<NetStatusEventRecord>();
    record->kind = NetStatusEventRecord::kConnection;
    if (objectId) {
        // The code is read here, before it is moved into the record below. "NetStream.Play.Stop"
        // with id 7 gives the member "stream" with the value 7.
        record->infoNames.push_back(startsWithIgnoringCase(code, "NetStream") ? "stream" : "group");
        record->infoValues.push_back(*objectId);
    }
    record->code = std::move(code);
    record->level = std::move(level);
    queueStatusRecord(std::move(record));
}

void NetConnectionCore::queueStatusRecord(std::unique_ptr<NetStatusEventRecord> record) {
    std::lock_guard lock(m_statusLock);
    m_statusEvents.push_back(std::move(record));
}

std::unique_ptr<NetStatusEventRecord> NetConnectionCore::popStatusEvent() {
    // The lock covers only the removal, so the record is delivered without it and a handler may
    // queue further statuses.
    std::lock_guard lock(m_statusLock);
    if (m_statusEvents.empty()) return nullptr;
    std::unique_ptr<NetStatusEventRecord> record = std::move(m_statusEvents.front());
    m_statusEvents.pop_front();
    return record;
}

void NetConnectionCore::clearStatusEvents() {
    // Declared before the guard, so it is destroyed after it: the dropped records are freed once
    // the lock is released.
    std::deque<std::unique_ptr<NetStatusEventRecord>> dropped;
    std::lock_guard lock(m_statusLock);
    dropped.swap(m_statusEvents);
}

void NetConnectionCore::postNetworkStatus(const std::string& code) {
    std::lock_guard lock(m_networkStatusLock);
    m_networkStatus.push_back(code);
}

void NetConnectionCore::dispatchStatus(const std::string& code, const std::string& level) {
    if (scriptObjectAlive()) deliverStatus({code, level, {}, {}});
}

// The lock stays held through the delivery: a text posted meanwhile waits for the
// posting thread, and so for the next frame.
void NetConnectionCore::dispatchNetworkStatus() {
    std::lock_guard lock(m_networkStatusLock);
    // Texts met while another status is being dispatched are dropped, not postponed, because the
    // list is cleared either way.
    for (const std::string& code : m_networkStatus)
        if (!m_inStatusDispatch) dispatchGuarded({code, "status", {}, {}});
    m_networkStatus.clear();
}

void NetConnectionCore::processStatusEvents() {
    while (std::unique_ptr<NetStatusEventRecord> record = popStatusEvent()) deliverStatusRecord(*record);
}

// The connection's own records are delivered here; a record of a stream or a group, or
// one naming such an object, goes to the script side, which drops it when the object is
// not on this connection.
void NetConnectionCore::deliverStatusRecord(NetStatusEventRecord& record) {
    // A record whose link to the connection has been cut is discarded, as is anything left once
    // the script object is gone.
    if (!record.connectionLinked || !scriptObjectAlive()) return;
    if (record.kind != NetStatusEventRecord::kConnection) {
        deliverObjectRecord(record);
        return;
    }
    // Set before the delivery, so a handler that reads "isConnected" during the success status
    // already sees true.
    if (equalsIgnoringCase(record.code, "NetConnection.Connect.Success")) setConnectedMember(true);
    if (!record.infoNames.empty()) {
        deliverObjectRecord(record);
        return;
    }
    deliverStatus({record.code, record.level, {}, {}});
}

bool NetConnectionCore::dispatchGuarded(const NetStatus& status) {
    // The flag is cleared afterwards and not restored to an earlier value, so callers test it
    // first and do not nest this call.
    m_inStatusDispatch = true;
    const bool answer = deliverStatus(status);
    m_inStatusDispatch = false;
    return answer;
}

void NetConnectionCore::setConnected(bool ok) {
    if (!scriptObjectAlive()) return;
    // The member changes even when the status is held back by a dispatch in progress.
    setConnectedMember(ok);
    if (!m_inStatusDispatch) dispatchGuarded(ok ? kConnectSuccess : kConnectFailed);
}

void NetConnectionCore::onClosed() {
    if (!scriptObjectAlive()) return;
    setConnectedMember(false);
    if (!m_inStatusDispatch) dispatchGuarded(kConnectClosed);
    // Detaching comes last because delivering the status needs the script object. Capabilities of
    // 239 contain bit 32 and keep the two attached; 31 does not.
    if (m_isNull || !hasServerCapability32()) detachScriptObject();
}

// ----- the connect command

void NetConnectionCore::setPendingConnectMessage(std::unique_ptr<RtmpMessage> message) {
    {
        std::lock_guard lock(m_connectMessageLock);
        // Cleared in both cases: a new message starts a fresh connect, and null opens the gate for
        // the queued messages, which the wake below sets moving.
        m_connectSent = false;
        m_pendingConnectMessage = std::move(message);
    }
    wakeTransport();
}

std::unique_ptr<RtmpMessage> NetConnectionCore::takePendingConnectMessage(bool& gated) {
    std::lock_guard lock(m_connectMessageLock);
    if (m_pendingConnectMessage) {
        // Marked as sent under the same lock that gives the message away, so no other pull can
        // slip between the two and find the gate open.
        m_connectSent = true;
        gated = true;
        return std::move(m_pendingConnectMessage);
    }
    // With no message in the slot, the gate is shut while an answer is awaited and open otherwise.
    gated = m_connectSent;
    return nullptr;
}

// ----- calls and commands

uint8_t NetConnectionCore::commandType() const {
    return hasScriptVmObject() && objectEncoding() >= 3 ? rtmp::kAmf3Command : uint8_t(rtmp::kAmf0Command);
}

void NetConnectionCore::call(const std::string& method, std::unique_ptr<CallResponder> responder,
                             const std::vector<uint8_t>& encodedArguments) {
    // A null connection has no server, so the call and its responder are dropped.
    if (m_isNull) return;
    CommandWriter writer(commandType());
    writer.writeString(method);
    uint32_t id = 0;
    if (responder) {
        // The responder is registered before the message is queued, so even a quick answer finds
        // it.
        id = m_nextTransactionId++;
        m_pendingCalls.push(id, std::move(responder));
    }
    // An id of 0 tells the server that no answer is wanted; handleServerCall() follows the same
    // rule in the other direction.
    writer.writeNumber(id);
    // Null fills the place of the command object at index 2, so the arguments begin at index 3,
    // where the handlers for incoming commands look too.
    writer.writeNull();
    writer.writeEncoded(encodedArguments);
    sendMessage(RtmpMessage::make(writer.type(), 0, playerTimeMs(), std::move(writer.bytes)));
}

void NetConnectionCore::onMessageReceived(std::unique_ptr<RtmpMessage> message) {
    std::lock_guard lock(m_receivedLock);
    m_received.push_back(std::move(message));
}

std::unique_ptr<RtmpMessage> NetConnectionCore::takeReceived(uint8_t type) {
    // The AMF0 type stands for both encodings. With types 19, 17 and 20 waiting, a request for 20
    // takes the 17, the earliest match, and leaves the others in their order.
    const auto matches = [type](uint8_t received) {
        if (received == type) return true;
        return (type == rtmp::kAmf0Command && received == rtmp::kAmf3Command) ||
               (type == rtmp::kAmf0SharedObject && received == rtmp::kAmf3SharedObject);
    };
    std::lock_guard lock(m_receivedLock);
    for (auto it = m_received.begin(); it != m_received.end(); ++it)
        if (matches((*it)->type)) {
            std::unique_ptr<RtmpMessage> message = std::move(*it);
            m_received.erase(it);
            return message;
        }
    return nullptr;
}

void NetConnectionCore::processCommands() {
    // Queued statuses go first, so a pending connect success sets "isConnected" before this
    // frame's commands run.
    processStatusEvents();
    for (size_t handled = 0; handled < kCommandsPerFrame; ++handled) {
        std::unique_ptr<RtmpMessage> message = takeReceived(rtmp::kAmf0Command);
        if (!message) return;
        // Without a script object the message counts as well formed, so the queue is still drained
        // and each message released.
        const bool wellFormed = !scriptObjectAlive() || handleCommand(*message);
        releaseReceived(*message);
        // The malformed message is already consumed; the ones behind it wait for the next frame.
        if (!wellFormed) return;
    }
}

bool NetConnectionCore::handleCommand(const RtmpMessage& message) {
    const uint8_t* bytes = message.payload.data();
    size_t length = message.payload.size();
    if (message.type == rtmp::kAmf3Command && hasScriptVmObject() && objectEncoding() >= 3) {
        // In the AMF3 form a leading 0 byte comes before the values. It is required and skipped,
        // so decoding starts at the command's name.
        if (length == 0 || bytes[0] != 0) return false;
        ++bytes;
        --length;
    }
    std::unique_ptr<CommandValues> values = decodeCommand(bytes, length, kValuesPerCommand);
    // A command needs at least its name, its id and the command object; arguments from index 3 on
    // are optional.
    if (!values || values->size() < 3) return false;
    const std::optional<std::string> name = values->text(0);
    if (!name) return false;
    const std::optional<double> idNumber = values->number(1);
    const uint32_t id = idNumber ? transactionIdOf(*idNumber) : 0;
    // The id is tested before the name, so an answer to connect is not looked up among the pending
    // calls.
    if (id == kConnectTransactionId) return handleConnectAnswer(*name, *values);
    if (equalsIgnoringCase(*name, "_result") || equalsIgnoringCase(*name, "_error")) {
        handleCallAnswer(*name, id, *values);
        return true;
    }
    // This name must match in its exact case, unlike "_result" and "_error"; "onstatus" would go
    // on to handleServerCall() as a method name.
    if (*name == "onStatus") {
        if (!values->isObject(3)) return false;
        // The server saw our address change: the peers' sessions are probed.
        const std::optional<std::string> code = values->textMember(3, "code");
        if (code && equalsIgnoringCase(*code, "NetConnection.AddressChange.Notify") && m_transport &&
            m_transport->rtmfp())
            m_transport->rtmfp()->probeOpenSessions();
        deliverStatusValue(*values, 3);
        return true;
    }
    handleServerCall(*name, id, *values);
    return true;
}

// An "_error" leaves the connect marked as sent, so the queues stay shut until the
// connection closes.
bool NetConnectionCore::handleConnectAnswer(const std::string& name, const CommandValues& values) {
    if (!connectedMember()) return true;
    // Any name other than exactly "_error" counts as acceptance.
    const bool connected = name != "_error";
    setConnectedMember(connected);
    if (connected) {
        // What the transport has to tell the server goes ahead of the queued calls.
        if (std::unique_ptr<RtmpMessage> first =
                m_transport ? m_transport->connectAcceptedMessage(commandType()) : nullptr) {
            std::lock_guard lock(m_outgoingLock);
            m_outgoing.push_front(std::move(first));
        }
        // The gate is opened only now, after the first message has reached the head of the queue;
        // opened earlier, the network thread could pull a queued call ahead of it.
        setPendingConnectMessage(nullptr);
    }
    if (m_inStatusDispatch) return true;
    // The information value may be an object or null; anything else makes the answer malformed and
    // ends the command step.
    if (!values.isObject(3) && !values.isNull(3)) return false;
    bool agreed = true;
    if (connected && values.isObject(3)) {
        const uint32_t ours = hasScriptVmObject() ? objectEncoding() : 0;
        const int32_t theirs = values.integerMember(3, "objectEncoding").value_or(0);
        // Both sides must use the same encoding. A missing member counts as 0, so an object on
        // encoding 3 disagrees with a server that names none. The wider type keeps -1 from
        // comparing equal to 4294967295.
        if (int64_t(ours) != theirs) {
            agreed = false;
            // With the flag up, onClosed() still clears "isConnected" but adds no "Closed" status
            // to the failure just delivered.
            m_inStatusDispatch = true;
            clearUriMember();
            deliverStatus({"NetConnection.Connect.Failed", "error", "objectEncoding error", {}});
            onClosed();
            closeTransport();
            m_inStatusDispatch = false;
        }
    }
    // Capabilities come from the command object at index 2, not from the information object at
    // index 3. onClosed() uses them later to decide whether to detach.
    if (values.isObject(2) && values.hasMember(2, "capabilities"))
        m_serverCapabilities = uint32_t(values.integerMember(2, "capabilities").value_or(0));
    if (agreed) {
        m_inStatusDispatch = true;
        // Acceptance and refusal alike are told in the server's own words, by passing on its
        // information object.
        deliverStatusValue(values, 3);
        m_inStatusDispatch = false;
    }
    return true;
}

void NetConnectionCore::handleCallAnswer(const std::string& name, uint32_t id, const CommandValues& values) {
    // An unknown id is ignored, and so is a second answer to a call, because the first one removed
    // the entry.
    if (!m_pendingCalls.contains(id)) return;
    CallResponder* responder = m_pendingCalls.findResponder(id);
    if (!responder) return;
    const bool isResult = equalsIgnoringCase(name, "_result");
    const bool handled = callResponder(*responder, isResult, values, 3);
    // An error the responder does not handle falls back to the connection's own status handler; an
    // unhandled result is dropped silently.
    if (!isResult && !handled) deliverStatusValue(values, 3);
    // Removed last, because the responder used above belongs to the pending list.
    m_pendingCalls.remove(id);
}

void NetConnectionCore::handleServerCall(const std::string& name, uint32_t id, const CommandValues& values) {
    std::vector<uint8_t> result;
    // The method runs before the id is looked at, so a call with id 0 still takes effect and just
    // gets no reply.
    const bool handled = callMethodByPath(name, values, 3, result);
    if (id == 0) return;
    CommandWriter writer(commandType());
    writer.writeString(handled ? "_result" : "_error");
    writer.writeNumber(id);
    writer.writeNull();
    if (handled) {
        // A method that returned nothing still needs a value at index 3 of the reply, where the
        // answer is read.
        if (result.empty()) result.push_back(6);  // undefined
        writer.writeEncoded(result);
    } else {
        // The caller gets an error object in place of the result, under the same id, so it is not
        // left waiting when the method was not found.
        writer.writeStringObject({{"code", "NetConnection.Call.Failed"}, {"level", "error"}});
    }
    sendMessage(RtmpMessage::make(writer.type(), 0, playerTimeMs(), std::move(writer.bytes)));
}

}  // namespace net
