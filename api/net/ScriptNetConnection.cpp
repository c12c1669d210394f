/*
 * Joins a script NetConnection object to the connection core beneath it. The connect forms end the
 * previous connection, then open a transport, a serverless connection or a remoting gateway.
 * Outgoing calls are encoded from script values to AMF, and incoming commands are decoded to
 * script values and handed to a responder, a client method or a status dispatch. m_attached
 * decides whether the object still takes part, and m_owner may become null, so methods test both
 * before acting. Streams are listed under m_streamsLock, and the transport that takes back
 * finished messages is read under m_releaseLock.
 */
#include "api/net/ScriptNetConnection.h"

#include <algorithm>
#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetGroupCore.h"
#include "api/net/NetGroupObject.h"
#include "api/net/NetStreamLink.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ResponderObject.h"
#include "api/net/ScriptCommandValues.h"
#include "media/stream/NetStreamCore.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/Amf0Codec.h"
#include "net/rtmp/RemotingChannel.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/file/ScriptObjectHold.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/builtins/amf/Amf3StreamWriter.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// A responder object, kept alive for as long as its call waits.
class ScriptResponder final : public net::CallResponder {
public:
    explicit ScriptResponder(ScriptObject* object)
        : m_object(object), m_hold(std::make_unique<storage::ScriptObjectHold>(object)) {}
    ScriptObject* object() const { return m_object; }

private:
    ScriptObject* const m_object;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
};

// A remoting answer for the script VM: each value is decoded with the script VM's reader.
// A target with a "/" answers the pending call its number names (its responder's result
// or status function hears the value); a plain name calls the client's method with the
// value (a header's only when the client has a property of that name). Either way the
// value counts as handled.
class ScriptRemotingDelivery final : public net::RemotingDelivery {
public:
    ScriptRemotingDelivery(NetConnectionObject* owner, const net::PendingCalls& pending)
        : m_owner(owner), m_pending(pending) {}

    // The value is decoded before the target is looked at, so consumed covers its bytes even when
    // nobody wants it and the values behind it can still be found. For "/3/onResult" the responder
    // pending under 3 hears the value; for a plain name the client's method does.
    Outcome dispatch(const std::string& target, const uint8_t* value, size_t length,
                     bool asArguments) override {
        Outcome outcome;
        if (!m_owner) return outcome;
        Toplevel* top = m_owner->toplevel();
        net::ByteSpanInput input(top, value, length);
        net::Amf0Reader reader(top, input);
        Atom decoded = kUndefinedAtom;
        outcome.decoded =
            storage::runCatchingScriptErrors(top->core(), [&] { decoded = reader.readValue(); });
        // A value that cannot be decoded has no known end, so consumed is not set for it.
        if (!outcome.decoded) return outcome;
        outcome.consumed = input.position();
        outcome.handled = true;
        const net::RemotingTarget routed = net::RemotingTarget::parse(target);
        if (routed.path) {
            if (!routed.transactionId) return outcome;
            // The id is reported even when no responder waits for it or its object is not a
            // ResponderObject, so the caller can tell which call was answered.
            outcome.answeredId = routed.transactionId;
            // The cast is unchecked: a responder found here has to be a ScriptResponder, the kind
            // callGateway registers.
            auto* held = static_cast<ScriptResponder*>(m_pending.findResponder(*routed.transactionId));
            auto* responder = held ? dynamic_cast<ResponderObject*>(held->object()) : nullptr;
            if (responder && (routed.method == "onResult" || routed.method == "onStatus"))
                responder->respond(routed.method == "onResult", decoded);
            return outcome;
        }
        if (!asArguments && !clientHas(target)) return outcome;
        m_owner->invokeClientCallback(target, &decoded, 1, nullptr);
        return outcome;
    }
    void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                        const std::string& details) override {
        if (m_owner) m_owner->dispatchStatus({code, level, description, details});
    }

private:
    // Looks for the name as a public property through the client's vtable. The client has to be an
    // object atom, because atomObject is applied to it without a test.
    bool clientHas(const std::string& name) const {
        AvmCore* vm = m_owner->core();
        const Atom client = m_owner->get_client();
        const Multiname multiname(
            vm->publicNamespace,
            vm->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size())));
        return m_owner->toplevel()->hasproperty(client, &multiname, atomObject(client)->vtable());
    }

    NetConnectionObject* const m_owner;
    const net::PendingCalls& m_pending;
};

// The answer to "createStream" goes to the stream that asked, when it is still there.
class StreamCreation final : public net::CallResponder {
public:
    // The stream is neither owned nor kept alive. callResponder first looks for this pointer in
    // m_streams and uses it only when it is found there.
    explicit StreamCreation(NetStreamLink& stream) : stream(&stream) {}
    NetStreamLink* const stream;
};

// The player's remote objects, null when it has none (or its core is going away).
storage::RemoteSharedObjectRegistry* remoteObjectsOf(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core && !core->shuttingDown ? core->sharedObjects().remoteObjects(nullptr) : nullptr;
}

}  // namespace

// The encoding is copied at once so that objectEncoding() has an answer when no owner is left.
ScriptNetConnection::ScriptNetConnection(coreplayer::CorePlayer* player, NetConnectionObject& owner)
    : m_player(player), m_owner(&owner), m_savedObjectEncoding(owner.get_objectEncoding()) {}

// The player empties its list of connections when it closes, so a core still on it has
// its player.
ScriptNetConnection::~ScriptNetConnection() {
    detachGroups();
    std::vector<NetStreamLink*> streams;
    {
        std::lock_guard guard(m_streamsLock);
        // Swapping empties the list under the lock, and connectionGone then runs without the lock
        // and against an empty list.
        streams.swap(m_streams);
    }
    for (NetStreamLink* stream : streams) stream->connectionGone();
    // A core off the list skips the shutdown as well as the removal, since both go through
    // m_player.
    if (!listed()) return;
    m_player->removeNetConnection(this);
    shutdown(m_player->closingTransports);
}

// The encoding is saved while the owner can still be asked. Afterwards the core may live on, but
// its calls, statuses and client callbacks all stop at the null owner.
void ScriptNetConnection::detachOwner() {
    if (m_owner) m_savedObjectEncoding = m_owner->get_objectEncoding();
    m_owner = nullptr;
    m_attached = false;
    m_hold.reset();
}

Toplevel* ScriptNetConnection::toplevel() const {
    return m_owner ? m_owner->toplevel() : nullptr;
}

// The common teardown of the connect forms and of close. Only close passes false, for a remoting
// connection, and that path keeps the channels and the owner's transfers going. It also leaves
// m_attached as it is, so close clears that flag itself beforehand.
void ScriptNetConnection::endConnection(bool dropChannels) {
    detachGroups();
    if (storage::RemoteSharedObjectRegistry* objects = remoteObjectsOf(m_player))
        objects->detachConnection(*this);
    if (listed()) m_player->removeNetConnection(this);
    if (!dropChannels) {
        // A closed remoting connection has no transport; its sent batches keep their
        // responders for the answers still to come.
        m_onPlayerList = false;
        return;
    }
    if (m_player) retireTransport(m_player->closingTransports);
    if (m_owner) m_owner->cancelRemoting();
    dropRemotingChannels();
}

// Nothing the old transport received or was to send reaches anyone; the object hears
// this connection again from its next connect on.
void ScriptNetConnection::onTransportRetired() {
    m_onPlayerList = false;
    {
        std::lock_guard guard(m_releaseLock);
        // Cleared under the lock that releaseStreamMessage holds during its call, so a release in
        // progress finishes first and a later one finds null.
        m_releaseTransport = nullptr;
    }
    if (storage::RemoteSharedObjectRegistry* objects = remoteObjectsOf(m_player))
        objects->detachConnection(*this);
    m_attached = false;
    // Ends the hold that connect took, after which the script object lives only by its other
    // references.
    m_hold.reset();
}

// Opens a connection through a transport, and returns false with everything taken down again when
// that cannot start. The old connection ends first, because its teardown clears m_attached and the
// hold that are set up here.
bool ScriptNetConnection::connect(const std::string& uri, const std::string& url, int32_t protocolKind,
                                  net::ConnectCommand command, const Atom* arguments, uint32_t count) {
    endConnection();
    m_url = url;
    setNull(false);
    // With no player or owner, or after a shutdown, the object stays unattached and later calls
    // are ignored.
    if (!m_player || !m_owner || isShutDown()) return false;
    m_attached = true;
    m_connectedMember = false;
    const net::UrlResolution target(url);
    command.tcUrl = uri;
    // A path of "/live/room" gives the app "live/room"; a path without the leading slash is taken
    // whole.
    command.app = target.path().starts_with("/") ? target.path().substr(1) : target.path();
    command.playerVersion = m_player->playerVersionText();
    // The whole connect command is AMF0, whatever the object's encoding.
    if (!encodeValues(arguments, count, true, command.encodedArguments) ||
        !startTransport(command, target.host().empty() ? url : target.host(), target.port(), protocolKind,
                        m_player->netConnectionEnvironment())) {
        // Encoding comes first in the condition, so an argument that cannot be written starts no
        // transport. A url in which no host is found is passed whole as the host.
        setConnected(false);
        endConnection();
        return false;
    }
    m_player->addNetConnection(this);
    m_onPlayerList = true;
    // The hold keeps the script object alive while the transport runs, even when no script refers
    // to it any more. It is taken only after a successful start, so a failed connect leaves none
    // behind.
    m_hold = std::make_unique<storage::ScriptObjectHold>(m_owner);
    std::lock_guard guard(m_releaseLock);
    m_releaseTransport = transport();
    return true;
}

// A connection without a server counts as connected at once. It has no transport, and the null
// mark makes callServer and createStream return before they would need one.
void ScriptNetConnection::connectWithoutServer() {
    endConnection();
    m_url.clear();
    setNull(true);
    if (!m_owner) return;
    m_attached = true;
    setConnected(true);
    if (m_player) m_player->addNetConnection(this);
    m_onPlayerList = true;
}

// Unlike connect, this takes no hold on the owner and sets the connected member to false; calls
// are let through by m_attached instead.
void ScriptNetConnection::connectRemoting(const std::string& gatewayUrl) {
    endConnection();
    m_url = gatewayUrl;
    setNull(false);
    if (!m_owner) return;
    m_attached = true;
    m_connectedMember = false;
    openRemoting(gatewayUrl);
    if (m_player) m_player->addNetConnection(this);
    m_onPlayerList = true;
}

// Without an owner the result is false and the body is dropped.
bool ScriptNetConnection::postRemoting(net::RemotingChannel& channel, std::vector<uint8_t> body) {
    return m_owner && m_owner->postRemoting(channel, channel.gatewayUrl(), std::move(body));
}

void ScriptNetConnection::flushRemotingBatch() {
    // The delivery borrows the owner and the pending calls for this one flush. With a null owner
    // it decodes nothing and tells no status.
    ScriptRemotingDelivery delivery(m_owner, pendingCalls());
    flushRemoting([this](net::RemotingChannel& channel,
                         std::vector<uint8_t> body) { return postRemoting(channel, std::move(body)); },
                  delivery);
}

void ScriptNetConnection::remotingAnswered(net::RemotingChannel& channel,
                                           const std::vector<uint8_t>& answer) {
    ScriptRemotingDelivery delivery(m_owner, pendingCalls());
    onRemotingAnswer(channel, answer.data(), answer.size(), delivery);
}

void ScriptNetConnection::remotingFailed(net::RemotingChannel& channel, std::optional<int32_t> httpStatus,
                                         const std::string& details) {
    ScriptRemotingDelivery delivery(m_owner, pendingCalls());
    onRemotingFailed(channel, httpStatus, details, delivery);
}

// A remoting connection's close sends what it collected, tells an empty status and takes
// no more calls; its batches stay for their answers.
void ScriptNetConnection::close(bool always) {
    if (m_attached) {
        // With always set, even a connection that was still waiting for its answer goes through
        // onClosed; otherwise such a connection only has its connected member reset.
        if (always || isConnected())
            onClosed();
        else
            setConnectedMember(false);
        clearStatusEvents();
    }
    if (always && isRemoting()) {
        ScriptRemotingDelivery delivery(m_owner, pendingCalls());
        closeRemoting([this](net::RemotingChannel& channel,
                             std::vector<uint8_t> body) { return postRemoting(channel, std::move(body)); },
                      delivery);
        // Cleared here because endConnection(false) leaves the flag alone. From now on callServer
        // and addHeader turn requests away, while calls already sent can still be answered.
        m_attached = false;
        endConnection(false);
        return;
    }
    endConnection();
}

void ScriptNetConnection::stopFirstStream() {
    NetStreamObject* first = nullptr;
    {
        // The lock covers only the look at the list. The close runs outside it, under a hold that
        // keeps the stream object alive until it returns.
        std::lock_guard guard(m_streamsLock);
        if (!m_streams.empty()) first = m_streams.front()->owner();
    }
    if (!first) return;
    storage::ScriptObjectHold hold(first);
    first->close();
}

void ScriptNetConnection::setConnectedMember(bool connected) {
    m_connectedMember = connected;
}

void ScriptNetConnection::clearUriMember() {
    if (m_owner) m_owner->clearUri();
}

uint32_t ScriptNetConnection::objectEncoding() const {
    return m_owner ? m_owner->get_objectEncoding() : m_savedObjectEncoding;
}

net::NetConnectionOptions ScriptNetConnection::transportOptions() {
    net::NetConnectionOptions options;
    if (m_owner) options.proxyType = m_owner->proxyType();
    options.uri = m_url;
    return options;
}

uint32_t ScriptNetConnection::playerTimeMs() const {
    return m_player ? uint32_t(m_player->getTimer()) : 0;
}

// Encodes the values one after another, in AMF3 only when the object's encoding asks for it and
// amf0Only does not forbid it. The result is false without an owner or when writing throws a
// script error.
bool ScriptNetConnection::encodeValues(const Atom* values, uint32_t count, bool amf0Only,
                                       std::vector<uint8_t>& out) {
    Toplevel* top = toplevel();
    if (!top) return false;
    return storage::runCatchingScriptErrors(top->core(), [&] {
        net::ByteVectorOutput output(top);
        if (!amf0Only && objectEncoding() >= net::kFirstAmf3ObjectEncoding) {
            Amf3StreamWriter writer(top, output);
            for (uint32_t i = 0; i < count; ++i) {
                // Each value gets its own switch marker, since the receiver begins every value in
                // AMF0. Two arguments give marker, value, marker, value.
                output.writeU8(net::amf0::kSwitchToAmf3);
                writer.writeValue(values[i]);
            }
        } else {
            net::Amf0Writer writer(top, output);
            for (uint32_t i = 0; i < count; ++i) writer.writeValue(values[i]);
        }
        // The caller's buffer is replaced only after the last value is written, so an error midway
        // leaves it as it was.
        out = std::move(output.bytes);
    });
}

void ScriptNetConnection::callServer(const std::string& method, ScriptObject* responder,
                                     const Atom* arguments, uint32_t count) {
    if (isNull() || !m_attached) return;
    if (isRemoting()) {
        callGateway(method, responder, arguments, count);
        return;
    }
    std::vector<uint8_t> encoded;
    // Encoding comes before the responder is wrapped and the call registered, so a failure leaves
    // no call pending that could not be answered.
    if (!encodeValues(arguments, count, false, encoded)) return;
    std::unique_ptr<net::CallResponder> waiting =
        responder ? std::make_unique<ScriptResponder>(responder) : nullptr;
    // Without a transport the call is dropped together with its waiting responder.
    if (transport()) call(method, std::move(waiting), encoded);
}

// The remoting form: the arguments go as one array, strict in AMF0.
void ScriptNetConnection::callGateway(const std::string& method, ScriptObject* responder,
                                      const Atom* arguments, uint32_t count) {
    Toplevel* top = toplevel();
    if (!top) return;
    ArrayObject* list = static_cast<ArrayClass*>(top->builtinClass(Toplevel::kArrayClass))->newArray(count);
    if (count) list->push(arguments, count);
    std::vector<uint8_t> encoded;
    // The gateway gets one value however many arguments there are: a and b travel as the array [a,
    // b], and no arguments as an empty array.
    if (!encodeRemotingValue(list->toAtom(), encoded)) return;
    callRemoting(method, responder ? std::make_unique<ScriptResponder>(responder) : nullptr, encoded);
}

bool ScriptNetConnection::encodeRemotingValue(Atom value, std::vector<uint8_t>& out) {
    Toplevel* top = toplevel();
    if (!top) return false;
    return storage::runCatchingScriptErrors(top->core(), [&] {
        net::ByteVectorOutput output(top);
        if (objectEncoding() >= net::kFirstAmf3ObjectEncoding) {
            Amf3StreamWriter writer(top, output);
            output.writeU8(net::amf0::kSwitchToAmf3);
            writer.writeValue(value);
        } else {
            // The third argument is what makes arrays strict; encodeValues leaves it out for calls
            // to a media server.
            net::Amf0Writer writer(top, output, true);
            writer.writeValue(value);
        }
        out = std::move(output.bytes);
    });
}

void ScriptNetConnection::addHeader(const std::string& name, bool mustUnderstand, Atom value) {
    // A header belongs to the batch being collected, so without a collecting channel it is
    // ignored. A value that cannot be encoded is dropped in the same way.
    if (!m_attached || !collectingChannel()) return;
    std::vector<uint8_t> encoded;
    if (encodeRemotingValue(value, encoded)) setRemotingHeader(name, mustUnderstand, &encoded);
}

bool ScriptNetConnection::deliverStatus(const net::NetStatus& status, bool wantResult) {
    if (!m_owner) return false;
    // The dispatch happens whether or not a result is wanted; wantResult only decides if its
    // answer is passed on.
    const bool answer = m_owner->dispatchStatus(status);
    return wantResult && answer;
}

void ScriptNetConnection::deliverStatusValue(const net::CommandValues& values, size_t index) {
    // The unchecked cast relies on the values coming from decodeCommand, which makes
    // ScriptCommandValues. An index past the end is told as undefined.
    if (m_owner) m_owner->dispatchStatusInfo(static_cast<const ScriptCommandValues&>(values).at(index));
}

// The server calls the client's functions by plain names only.
bool ScriptNetConnection::callMethodByPath(const std::string& name, const net::CommandValues& values,
                                           size_t first, std::vector<uint8_t>& result) {
    if (!m_owner || name.empty() || name.find('/') != std::string::npos) return false;
    const auto& script = static_cast<const ScriptCommandValues&>(values);
    std::vector<Atom> arguments;
    // The values before first are not the method's: with first 3 of 5 values, those at 3 and 4
    // become arguments. The atoms in this plain vector stay reachable through the array that
    // values keeps.
    for (size_t i = first; i < values.size(); ++i) arguments.push_back(script.at(i));
    Atom answer = kUndefinedAtom;
    if (!m_owner->invokeClientCallback(name, arguments.data(), uint32_t(arguments.size()), &answer))
        return false;
    // True means that the client's method was run. If its answer cannot be encoded, result keeps
    // what it held before.
    encodeValues(&answer, 1, false, result);
    return true;
}

// Two kinds of responder arrive here: a StreamCreation, which wants the new stream's id, and a
// ScriptResponder, whose object hears the value. The return value tells whether there was someone
// to answer.
bool ScriptNetConnection::callResponder(net::CallResponder& responder, bool isResult,
                                        const net::CommandValues& values, size_t index) {
    if (auto* creation = dynamic_cast<StreamCreation*>(&responder)) {
        // Streams leave the list on this thread only, so one found here stays for the call.
        bool present;
        {
            // The lock is held for the search alone, so streamCreated is free to call methods that
            // take it, such as adoptStreamId.
            std::lock_guard guard(m_streamsLock);
            present = std::find(m_streams.begin(), m_streams.end(), creation->stream) != m_streams.end();
        }
        const std::optional<double> id = values.number(index);
        // The id comes as a double, and the range test keeps the conversion to uint32_t defined.
        // 0, negative numbers, NaN and 4294967296 are ignored, and 1.5 would become 1.
        if (present && isResult && id && *id >= 1 && *id <= 4294967295.0)
            creation->stream->streamCreated(uint32_t(*id));
        // An error answer or an unusable id still returns true when the stream is listed, as the
        // answer did find its asker.
        return present;
    }
    auto* receiver = dynamic_cast<ResponderObject*>(static_cast<ScriptResponder&>(responder).object());
    // A responder object of another class has no functions to call here, so its answer counts as
    // not taken.
    if (!receiver) return false;
    return receiver->respond(isResult, static_cast<const ScriptCommandValues&>(values).at(index));
}

std::unique_ptr<net::CommandValues> ScriptNetConnection::decodeCommand(const uint8_t* bytes, size_t length,
                                                                       size_t limit) {
    Toplevel* top = toplevel();
    if (!top) return nullptr;
    return ScriptCommandValues::decode(top, bytes, length, limit);
}

void ScriptNetConnection::sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body,
                                      uint32_t time) {
    if (transport()) NetConnectionCore::sendMessage(net::RtmpMessage::make(type, 0, time, std::move(body)));
}

void ScriptNetConnection::onSharedObjectMessage(uint8_t type, const uint8_t* body, size_t length) {
    if (storage::RemoteSharedObjectRegistry* objects = remoteObjectsOf(m_player))
        objects->onSharedObjectMessage(net::SharedObjectMessageType(type), body, length, *this);
}

// A shared object's error that none of its listeners took is the connection's to tell.
void ScriptNetConnection::reportUnhandledStatus(const std::string& code, const std::string& level) {
    if (m_owner) m_owner->dispatchStatus({code, level, {}, {}});
}

// ----- streams

void ScriptNetConnection::addStream(NetStreamLink* stream) {
    std::lock_guard guard(m_streamsLock);
    // The list does not own its links. A stream has to be removed before it is destroyed, and the
    // destructor tells those still listed that the connection is gone.
    m_streams.push_back(stream);
}

void ScriptNetConnection::removeStream(NetStreamLink* stream) {
    std::lock_guard guard(m_streamsLock);
    std::erase(m_streams, stream);
}

void ScriptNetConnection::createStream(NetStreamLink& stream) {
    if (isNull() || !m_attached || !transport()) return;
    // The command carries no arguments. Its answer reaches callResponder, which passes the id on
    // if the stream is still listed.
    call("createStream", std::make_unique<StreamCreation>(stream), {});
}

void ScriptNetConnection::adoptStreamId(NetStreamLink& stream, uint32_t streamId) {
    // The id is written under the lock because streamOf compares it while messages are being
    // routed under the same lock.
    std::lock_guard guard(m_streamsLock);
    stream.setStreamId(streamId);
}

void ScriptNetConnection::sendStreamMessage(net::RtmpMessage message) {
    if (transport()) NetConnectionCore::sendMessage(std::move(message));
}

void ScriptNetConnection::releaseStreamMessage(const net::RtmpMessage& message) {
    std::lock_guard guard(m_releaseLock);
    // The call is made under the lock, so onTransportRetired cannot clear the pointer between the
    // test and the use. After retirement the message is reported to no transport.
    if (m_releaseTransport) m_releaseTransport->releaseReceived(message);
}

bool ScriptNetConnection::deliverStreamError(const char* code, const char* level, const char* description) {
    if (!m_owner) return false;
    // A null description becomes an empty string, since a std::string must not be made from a null
    // pointer.
    return m_owner->dispatchStatus({code, level, std::string(description ? description : ""), {}});
}

// The caller must hold m_streamsLock. A link without a core is passed over, which lets callers use
// core() without a test; if two links had the same id, the first in the list would be found.
NetStreamLink* ScriptNetConnection::streamOf(uint32_t streamId) const {
    for (NetStreamLink* stream : m_streams)
        if (stream->streamId() == streamId && stream->core()) return stream;
    return nullptr;
}

// Media and data go to the stream's buffer, commands wait for the frame step; anything
// else of the stream is released at once.
bool ScriptNetConnection::routeStreamMessage(std::unique_ptr<net::RtmpMessage>& message) {
    std::lock_guard guard(m_streamsLock);
    NetStreamLink* stream = streamOf(message->streamId);
    // False leaves the message with the caller; true means a stream was found and has dealt with
    // it.
    if (!stream) return false;
    // The message is passed by reference, so takeReceived may keep it. When it returns true the
    // message is still here and is queued as a command.
    if (stream->core()->takeReceived(message)) stream->queueCommand(std::move(message));
    return true;
}

void ScriptNetConnection::onStreamControl(uint16_t event, uint32_t streamId, const uint8_t*, size_t) {
    // The lock stays held through onUserControl, so the stream cannot leave the list during the
    // call.
    std::lock_guard guard(m_streamsLock);
    if (NetStreamLink* stream = streamOf(streamId)) stream->core()->onUserControl(event);
}

// The pointers are returned without holds, so a caller that runs script between uses has to hold
// the objects itself.
std::vector<NetStreamObject*> ScriptNetConnection::streamObjects() const {
    std::vector<NetStreamObject*> objects;
    std::lock_guard guard(m_streamsLock);
    for (NetStreamLink* stream : m_streams)
        if (NetStreamObject* owner = stream->owner(); owner && owner->streamCore()) objects.push_back(owner);
    return objects;
}

// Answers a peer that asks to play from this connection by making a NetStream for it. Each path
// answers the pending request, with stream id 0 when it is turned down, so that the peer is not
// left waiting.
void ScriptNetConnection::onPeerRequest(uint32_t pendingId, net::p2p::RtmfpConnection& transport) {
    Toplevel* top = toplevel();
    const uint32_t limit = m_owner ? m_owner->get_maxPeerConnections() : 8;
    // With a limit of 8, a request is taken while 7 peer streams are accepted and turned down at
    // 8.
    if (!m_owner || !m_attached || !top || limit <= transport.acceptedPeerStreams()) {
        transport.acceptPeerStream(pendingId, 0);
        return;
    }
    NetStreamObject* stream = nullptr;
    AvmCore* vm = top->core();
    {
        ExceptionFrame frame(vm);
        // Set only while the NetStream is constructed, so code reached from there can tell this
        // stream from one a script makes. The reset stands behind the catch so that a throwing
        // constructor clears it too.
        m_makingSubscriber = true;
        try {
            stream = dynamic_cast<NetStreamObject*>(
                constructBlockClass(top, ClassBlock::Api, abcblock::Api::vantor_net_NetStream::classIndex,
                                    {m_owner->toAtom(), vm->internStringLatin1("LocalPublisher")->toAtom()}));
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            vm->reportUncaughtErrorForObject(m_owner, vm->currentException);
        }
        m_makingSubscriber = false;
    }
    // A throw leaves stream null. A stream that was made but has no core or no subscriber side
    // cannot serve the peer either.
    if (!stream || !stream->streamCore() || !stream->streamCore()->peer().subscriber()) {
        transport.acceptPeerStream(pendingId, 0);
        return;
    }
    // The hold covers the calls below, the last of which runs script listeners.
    storage::ScriptObjectHold hold(stream);
    // A peer whose flow went meanwhile leaves a stream no one will play.
    if (!transport.acceptPeerStream(pendingId, stream->streamCore()->streamId())) {
        stream->dispose();
        return;
    }
    // The stream is registered before the status goes out, so it is already among the owner's
    // unconnected peer streams when a listener hears of it.
    m_owner->addUnconnectedPeerStream(stream);
    m_owner->dispatchStreamStatus("NetStream.Connect.Success", "status", *stream);
}

// ----- groups

void ScriptNetConnection::addGroup(NetGroupCore* group) {
    // Groups are not owned, and this list has no lock, so whatever uses it has to stay on one
    // thread.
    m_groups.push_back(group);
}

void ScriptNetConnection::removeGroup(NetGroupCore* group) {
    std::erase(m_groups, group);
}

NetGroupCore* ScriptNetConnection::groupOf(int32_t id) const {
    for (NetGroupCore* group : m_groups)
        if (group->id() == id) return group;
    return nullptr;
}

// Each detach has to take its group out of m_groups, or the loop would not end. Reading the list
// afresh each time allows for that change.
void ScriptNetConnection::detachGroups() {
    while (!m_groups.empty()) m_groups.back()->detach();
}

void ScriptNetConnection::deliverStreamRecord(net::NetStatusEventRecord& record) {
    NetStreamObject* stream = nullptr;
    {
        std::lock_guard guard(m_streamsLock);
        // The first value is the stream's id. It is read without a test because
        // deliverObjectRecord has already made sure there is one.
        NetStreamLink* link = streamOf(uint32_t(record.infoValues[0]));
        stream = link ? link->owner() : nullptr;
    }
    if (!stream || !m_owner) return;
    // The lock is released by now and the calls below can run script, so the hold alone keeps the
    // stream alive.
    storage::ScriptObjectHold hold(stream);
    if (record.kind == net::NetStatusEventRecord::kConnection)
        m_owner->dispatchStreamStatus(record.code, record.level, *stream);
    else if (record.kind == net::NetStatusEventRecord::kStreamMulticastReset)
        stream->onMulticastStreamReset();
}

void ScriptNetConnection::deliverObjectRecord(net::NetStatusEventRecord& record) {
    // The record names its object by a single info name, with the id as first value: "group" with
    // 5 goes to the group whose id is 5. A "stream" record without a value fails this test and the
    // next, and is dropped.
    if (record.infoNames.size() == 1 && record.infoNames[0] == "stream" && !record.infoValues.empty()) {
        deliverStreamRecord(record);
        return;
    }
    if (record.infoNames.size() != 1 || record.infoNames[0] != "group" || record.infoValues.empty()) return;
    NetGroupCore* group = groupOf(record.infoValues[0]);
    if (!group || !m_owner) return;
    // The object stays alive through its own listeners.
    storage::ScriptObjectHold hold(&group->owner());
    // A record of the connection kind is dispatched on the NetConnection with the group attached;
    // other kinds go to the group object itself.
    if (record.kind == net::NetStatusEventRecord::kConnection)
        m_owner->dispatchGroupStatus(record.code, record.level, group->owner());
    else
        group->owner().deliverRecord(record);
}

void ScriptNetConnection::processStreams() {
    // A close asked for inside a group's own status dispatch happens now.
    std::vector<NetGroupCore*> closing;
    // The groups are gathered first, because a close may take groups out of m_groups and upset a
    // loop over it.
    for (NetGroupCore* group : m_groups)
        if (group->closePending) closing.push_back(group);
    // Closing one group can remove another, so each pointer is looked up again before it is used.
    for (NetGroupCore* group : closing)
        if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end()) group->close();
    std::vector<NetStreamLink*> streams;
    {
        std::lock_guard guard(m_streamsLock);
        // The copy lets processFrame run without the lock while streams come and go; one added
        // during the step waits for the next.
        streams = m_streams;
    }
    // Every live stream stays alive until the step is over; a dead one is passed by.
    std::vector<std::unique_ptr<storage::ScriptObjectHold>> holds;
    // All the holds are taken before the first stream is processed, since its script could drop
    // the last reference to a later one.
    std::vector<std::pair<NetStreamLink*, NetStreamObject*>> live;
    for (NetStreamLink* stream : streams) {
        if (NetStreamObject* owner = stream->owner()) {
            holds.push_back(std::make_unique<storage::ScriptObjectHold>(owner));
            live.emplace_back(stream, owner);
        }
    }
    for (auto [stream, owner] : live) owner->processFrame(*stream);
}

}  // namespace Quenvar
