/*
 * Runs the legacy runtime's NetConnection: a core tied to a script object, its face, that talks to
 * a server or peers over a transport, collects HTTP remoting calls in a channel, or is connected
 * to nothing at all. Each way of connecting first ends what the core did before, and the player
 * lists the core while it is in use. Outgoing values are coded as AMF0 where script errors are
 * caught; incoming ones become traced value lists and are pushed on the script stack for a method
 * of the face, a responder or another object. One lock guards the stream list, another the
 * transport pointer used to release messages.
 */
#include "avm1/natives/LegacyNetConnection.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "api/net/RemotingStreamLoader.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyNetStream.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCRoot.h"
#include "media/stream/NetStreamCore.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/Amf0Codec.h"
#include "net/rtmp/RemotingChannel.h"
#include "net/url/UrlResolution.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {
// The most values read from one stream message.
constexpr size_t kValuesPerStreamMessage = 64;
}  // namespace

namespace {

// The face owns its core: attach installs this finalizer, so the destructor runs when the face is
// finalized.
void deleteLegacyConnectionCore(ScriptObject*, uint64_t nativeData) {
    delete reinterpret_cast<LegacyNetConnection*>(nativeData);
}

// The player's remote objects, null when it has none (or its core is going away).
storage::RemoteSharedObjectRegistry* legacyConnectionRemoteObjects(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core && !core->shuttingDown ? core->sharedObjects().remoteObjects(nullptr) : nullptr;
}

// The toplevel whose errors the AMF0 coders raise; null without a script VM.
Quenvar::Toplevel* legacyConnectionToplevel(coreplayer::CorePlayer* player) {
    // Callers take null to mean that nothing can be coded: the encoders return false and
    // decodeValues returns an empty list.
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    storage::RemoteSharedObjectRegistry* registry =
        core && !core->shuttingDown ? core->sharedObjects().remoteObjectsForLegacyContent() : nullptr;
    return registry ? registry->toplevel() : nullptr;
}

// A responder object, counted for as long as its call waits.
class LegacyResponder final : public net::CallResponder {
public:
    LegacyResponder(ScriptValueHost& host, ScriptObject* object) { m_object.setObject(host, object); }
    ScriptAtom atom() const { return m_object.get(); }

private:
    RCScriptAtom m_object;
};

// The answer to "createStream" goes to the stream that asked, when it is still there.
class LegacyStreamCreation final : public net::CallResponder {
public:
    // The pointer is not counted and may outlast its stream, so callResponder looks it up in the
    // connection's list before using it.
    explicit LegacyStreamCreation(Quenvar::NetStreamLink& asking) : stream(&asking) {}
    Quenvar::NetStreamLink* const stream;
};

// The values of a received command, kept until the command is handled: objects by
// their counted references, strings and numbers by the tracing of this root.
class LegacyCommandValues final : public net::CommandValues, public Zunder::GCRoot {
public:
    explicit LegacyCommandValues(coreplayer::CorePlayer* player)
        : Zunder::GCRoot(player->heap(), this, sizeof(*this), false, true), m_runtime(player) {}
    // The whole list is traced in one step, so the cursor is not needed and false says that
    // nothing is left to trace.
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        for (const std::unique_ptr<RCScriptAtom>& value : m_values) value->trace(gc);
        return false;
    }
    // Each value has its own allocation, so a growing vector moves pointers and leaves the traced
    // atoms where they are.
    void add(ScriptAtom value) {
        m_values.push_back(std::make_unique<RCScriptAtom>());
        m_values.back()->assign(value);
    }
    // An index past the end reads as undefined. The typed readers therefore need no range check of
    // their own, and isUndefined is true for a value the command did not carry.
    ScriptAtom at(size_t index) const {
        return index < m_values.size() ? m_values[index]->get() : ScriptAtom::undefined();
    }

    size_t size() const override { return m_values.size(); }
    std::optional<std::string> text(size_t index) const override {
        const ScriptAtom value = at(index);
        const int kind = value.kind();
        if (kind != kStringKind && kind != kNameKind) return std::nullopt;
        return textOfAtom(m_runtime, value);
    }
    std::optional<double> number(size_t index) const override { return numberOf(at(index)); }
    std::optional<bool> boolean(size_t index) const override {
        const ScriptAtom value = at(index);
        if (value.kind() != kBooleanKind) return std::nullopt;
        return value.booleanValue() != 0;
    }
    bool isUndefined(size_t index) const override { return at(index).isUndefined(); }
    bool isObject(size_t index) const override { return objectOf(at(index)) != nullptr; }
    bool isNull(size_t index) const override { return index < m_values.size() && at(index).isNull(); }
    bool hasMember(size_t index, const char* name) const override { return member(index, name) != nullptr; }
    std::optional<std::string> textMember(size_t index, const char* name) const override {
        const ScriptMember* found = member(index, name);
        if (!found) return std::nullopt;
        const ScriptAtom value = found->value.get();
        if (value.kind() != kStringKind && value.kind() != kNameKind) return std::nullopt;
        return textOfAtom(m_runtime, value);
    }
    // A missing member gives no value, but one that is present and not numeric gives 0. The step
    // through int64_t lets a large unsigned value wrap: 4294967295.0 becomes -1, and 3.9 becomes
    // 3.
    std::optional<int32_t> integerMember(size_t index, const char* name) const override {
        const ScriptMember* found = member(index, name);
        if (!found) return std::nullopt;
        const std::optional<double> value = numberOf(found->value.get());
        return value ? int32_t(int64_t(*value)) : 0;
    }

private:
    // Booleans count as 1 and 0, but strings are not parsed: the text "5" gives no value.
    static std::optional<double> numberOf(ScriptAtom value) {
        switch (value.kind()) {
            case kIntegerKind:
                return double(value.intValue());
            case kNumberKind:
                return value.numberValue();
            case kBooleanKind:
                return value.booleanValue() ? 1.0 : 0.0;
            default:
                return std::nullopt;
        }
    }
    // Looks at the object's own members only, unlike hasMethod, whose lookup includes the
    // prototypes.
    ScriptMember* member(size_t index, const char* name) const {
        ScriptObject* object = objectOf(at(index));
        return object ? object->findOwnMemberByName(name) : nullptr;
    }

    ScriptRuntime* const m_runtime;
    std::vector<std::unique_ptr<RCScriptAtom>> m_values;
};

// Whether the object has a function of that name, its prototypes' included. The
// runtime's call answers whether actions were queued, not whether it found the method.
bool hasMethod(ScriptRuntime* runtime, ScriptObject* object, const char* name) {
    ScriptObject* method =
        object ? objectOf(runtime->findMemberValue(object, runtime->nameOf(name))) : nullptr;
    return method && method->isFunction();
}

// Calls the object's method with what is on the script stack; false when it has none.
bool callIfPresent(ScriptRuntime* runtime, ScriptObject* object, const char* name, uint32_t argc) {
    // On false the arguments are still on the stack, and on true a result may be. Callers
    // therefore note the depth before pushing and pop back to it afterwards. Some read the result
    // from the top after this returns, so the queued actions must leave the stack as they found
    // it.
    if (!hasMethod(runtime, object, name)) return false;
    if (runtime->callMethodByName(object->atom(), nullptr, name, argc, nullptr)) runtime->doActions(0);
    return true;
}

// Scripts see "isConnected" as a read-only member that is neither enumerated nor deleted.
// kWriteIgnoresReadOnly lets setConnectedMember replace a value that an earlier write already made
// read-only.
constexpr uint32_t kConnectedMemberFlags =
    uint32_t(kWriteIgnoresReadOnly) | kMemberDontEnum | kMemberDontDelete | kMemberReadOnly;

using LegacyRemotingLoader = Quenvar::RemotingStreamLoaderOf<LegacyNetConnection>;

}  // namespace

// A remoting answer for the legacy runtime, each value decoded with its reader. A target
// with a "/" answers the pending call its number names: the responder's method of that
// name hears the value. A plain name calls the face's method: a message's array value
// gives the arguments, a header's value is the one argument. An error status that no
// method took goes to the face's "onStatus", then to `_global.System.onStatus`.
class LegacyRemotingDelivery final : public net::RemotingDelivery {
public:
    explicit LegacyRemotingDelivery(LegacyNetConnection& connection) : m_connection(connection) {}

    // Decodes one value, finds its receiver and calls the method there. The outcome tells the
    // caller separately whether the value was decoded, how many bytes it took, which call it
    // answered and whether a method took it.
    Outcome dispatch(const std::string& target, const uint8_t* value, size_t length,
                     bool asArguments) override {
        Outcome outcome;
        coreplayer::CorePlayer* player = m_connection.m_player;
        Quenvar::Toplevel* toplevel = legacyConnectionToplevel(player);
        if (!toplevel || !m_connection.scriptObjectAlive()) return outcome;
        net::ByteSpanInput input(toplevel, value, length);
        LegacyAmf0Reader reader(player, toplevel, input);
        RCScriptAtom decoded;
        // The first byte is the AMF0 marker that tells readValueOf what follows. A malformed value
        // raises a script error, which is caught here and ends the dispatch with `decoded` false.
        outcome.decoded = storage::runCatchingScriptErrors(
            toplevel->core(), [&] { decoded.assign(reader.readValueOf(input.readU8())); });
        if (!outcome.decoded) return outcome;
        // Set before the target is looked at, so the caller learns the value's length even when it
        // is addressed to nobody.
        outcome.consumed = input.position();
        if (target.empty()) return outcome;
        const net::RemotingTarget routed = net::RemotingTarget::parse(target);
        const ScriptAtom answer = decoded.get();
        bool isError = routed.kind == net::RemotingTarget::kError;
        // A status answer is an error only if its own "level" member is the string "error"; a
        // target of the error kind needs no such test.
        if (routed.kind == net::RemotingTarget::kStatus) {
            ScriptObject* info = objectOf(answer);
            ScriptMember* level = info ? info->findOwnMemberByName("level") : nullptr;
            isError = level && level->value.get().kind() == kStringKind &&
                      textOfAtom(player, level->value.get()) == "error";
        }
        ScriptObject* receiver = m_connection.m_face;
        // A path naming an object from the connection object sends the answer there;
        // otherwise its last part is the id of the call answered.
        if (routed.path) receiver = player->resolveTargetPath(receiver, routed.path->c_str(), 0, nullptr);
        // For a target such as "/3/onResult" the path finds no object, so the number 3 picks the
        // pending responder and "onResult" is the method called on it. answeredId is set before
        // the responder is looked up, so the caller learns which call was answered even if no
        // object waits for it.
        if (routed.path && !receiver) {
            if (!routed.transactionId) return outcome;
            outcome.answeredId = routed.transactionId;
            // The cast relies on a remoting connection's pending calls being LegacyResponder
            // objects, as callServer makes them. The other kind, LegacyStreamCreation, is made
            // only in createStream, which needs a transport.
            auto* responder = static_cast<LegacyResponder*>(
                m_connection.pendingCalls().findResponder(*routed.transactionId));
            receiver = responder ? objectOf(responder->atom()) : nullptr;
            if (!receiver) return outcome;
        }
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        const uint32_t depth = stack.count();
        uint32_t argc = 1;
        ScriptObject* list = objectOf(answer);
        // For a plain call the decoded array is spread into arguments; a value that is not an
        // object gives none, and the method is still called. Other answers are passed whole as one
        // argument.
        if (routed.kind == net::RemotingTarget::kPlain && asArguments) {
            argc = 0;
            if (list) {
                // The length is a member of received data, so a negative one counts as 0.
                argc = uint32_t(
                    std::max(0, player->atomToInt(player->findMemberValue(list, player->interned().length))));
                // An array element takes at least one byte of the message, so its byte length
                // bounds the arguments: a 20-byte value claiming a million elements pushes at most
                // 20.
                argc = std::min<uint32_t>(argc, uint32_t(length));
                // Pushed last first, which puts argument 0 on top. Counting down from argc to 1
                // and using i - 1 keeps the unsigned index from passing below zero.
                for (uint32_t i = argc; i > 0; --i)
                    stack.push(player->findMemberValue(list, player->nameOf(std::to_string(i - 1).c_str())));
            }
        } else {
            stack.push(answer);
        }
        outcome.handled = callIfPresent(player, receiver, routed.method.c_str(), argc);
        while (stack.count() > depth) stack.pop();
        // The stack is already back at its starting depth, as deliverInfo pushes the value again
        // for itself. It overwrites `handled` with whether an "onStatus" was found.
        if (!outcome.handled && isError) m_connection.deliverInfo(answer, true, &outcome.handled);
        return outcome;
    }

    // The face's "onStatus" hears {level, code, description, details}; an error nobody
    // took goes on to `_global.System.onStatus`.
    void dispatchStatus(const std::string& level, const std::string& code, const std::string& description,
                        const std::string& details) override {
        // An answer can arrive after the face was collected; then there is no object left to tell.
        if (!m_connection.scriptObjectAlive()) return;
        ScriptObject* info = m_connection.m_player->createObject(4);
        info->setStringMember("level", level.c_str());
        info->setStringMember("code", code.c_str());
        info->setStringMember("description", description.c_str());
        info->setStringMember("details", details.c_str());
        m_connection.deliverInfo(info->atom(), level == "error");
    }

private:
    LegacyNetConnection& m_connection;
};

// A bound remote object keeps its face, and so this core, alive: a core that goes has
// none. The player empties its list of connections when it closes, so a core still on
// it has its player.
LegacyNetConnection::~LegacyNetConnection() {
    // Released first: a stream that goes with its hold leaves the list here.
    std::vector<HeldStream> unconnected;
    // Swapped into a local first, so a stream that ends during the clear finds the member list
    // empty and not half destroyed.
    unconnected.swap(m_unconnectedPeerStreams);
    unconnected.clear();
    std::vector<Quenvar::NetStreamLink*> streams;
    {
        std::lock_guard guard(m_streamsLock);
        // The list is taken under the lock but the streams are told after it is released, so
        // connectionGone can call removeStream. That changes the member list and not the local one
        // being walked.
        streams.swap(m_streams);
    }
    for (Quenvar::NetStreamLink* stream : streams) stream->connectionGone();
    cancelRemoting();
    // A core that endConnection already took off the player's list has retired its transport or
    // never had one listed. Past this test m_player may be used without a null check.
    if (!listed()) return;
    m_player->removeNetConnection(this);
    shutdown(m_player->closingTransports);
}

LegacyNetConnection* LegacyNetConnection::attach(coreplayer::CorePlayer* player, ScriptObject* face) {
    // Existing native data belongs to something else, or to an earlier core, and would be lost if
    // overwritten; such a face is refused.
    if (!face || face->isFunction() || face->nativeData()) return nullptr;
    // Besides a plain object, a face that already has the connection kind but no core is accepted.
    if (!face->isPlainObject() && face->kind != kNetConnectionFaceKind) return nullptr;
    auto* core = new LegacyNetConnection(player, face);
    face->setNativeData(reinterpret_cast<uint64_t>(core));
    face->setNativeFinalizer(deleteLegacyConnectionCore);
    face->kind = kNetConnectionFaceKind;
    return core;
}

// A face of the right kind that has no core yet also gives null, since its native data is zero.
LegacyNetConnection* LegacyNetConnection::ofFace(const ScriptObject* face) {
    if (!face || face->kind != kNetConnectionFaceKind) return nullptr;
    return reinterpret_cast<LegacyNetConnection*>(face->nativeData());
}

// Every connect begins here, so the steps must also work for a core that never connected: the
// listing is tested and an empty loader list is simply passed over.
void LegacyNetConnection::endConnection(bool dropChannels) {
    if (storage::RemoteSharedObjectRegistry* objects = legacyConnectionRemoteObjects(m_player))
        objects->detachConnection(*this);
    if (listed()) m_player->removeNetConnection(this);
    // A closed remoting connection has no transport; its sent batches keep their
    // responders for the answers still to come.
    if (!dropChannels) return;
    // The player takes over the old transport through closingTransports. The loaders are detached
    // before the channels are dropped, because each loader was opened with a reference to its
    // channel.
    if (m_player) retireTransport(m_player->closingTransports);
    cancelRemoting();
    dropRemotingChannels();
}

// A core connects once: a new connect on the face makes the old core's transport stop,
// and the transport of this one is started here, over the peer transport for "rtmfp:".
bool LegacyNetConnection::connect(const std::string& text, const std::string& url) {
    endConnection();
    m_url = url;
    setNull(false);
    if (!m_player || isShutDown() || url.empty()) return false;
    const net::UrlResolution target(url);
    net::ConnectCommand command;
    command.tcUrl = text;
    // The application name is the path without its leading slash: "/app/room" becomes "app/room".
    // tcUrl, in contrast, carries the caller's text and not the resolved URL.
    command.app = target.path().starts_with("/") ? target.path().substr(1) : target.path();
    command.playerVersion = m_player->playerVersionText();
    int32_t kind = net::NetConnectionCore::protocolKindOf(url);
    // The HTTP kind is started as kRtmp here; remoting over HTTP does not come this way but
    // through connectRemoting.
    if (kind == net::NetConnectionIO::kHttp) kind = net::NetConnectionIO::kRtmp;
    // "rtmfp:" alone names no host: the peer transport then runs without a server.
    const std::string host = target.host().empty() ? url : target.host();
    // The core is listed only after the transport has started, so a failed start leaves it off the
    // player's list with nothing there to undo.
    if (!startTransport(command, host, target.port(), kind, m_player->netConnectionEnvironment()))
        return false;
    m_player->addNetConnection(this);
    std::lock_guard guard(m_releaseLock);
    // releaseStreamMessage uses this second pointer under m_releaseLock, and onTransportRetired
    // clears it under the same lock. A release that comes after retirement finds null and does
    // nothing.
    m_releaseTransport = transport();
    return true;
}

// Such a connection counts as connected at once, without a transport. Server calls on it return
// without sending, and createStream does nothing.
void LegacyNetConnection::connectWithoutServer() {
    endConnection();
    m_url.clear();
    setNull(true);
    setConnected(true);
    if (m_player) m_player->addNetConnection(this);
}

// Opens the channel but posts nothing: calls collect in it until flushRemotingBatch or a close
// that sends its batches. The caller's context is kept because postRemoting hands it to the loader
// later, when the caller is no longer running.
void LegacyNetConnection::connectRemoting(const std::string& url, coreplayer::SecurityContext* caller) {
    endConnection();
    m_url = url;
    setNull(false);
    m_securityContext = caller;
    if (!m_player || isShutDown()) return;
    openRemoting(url);
    m_player->addNetConnection(this);
}

void LegacyNetConnection::close(bool closeBatches) {
    // A closing that still sends its batches ends the connection with its channels kept, so the
    // loaders and responders survive to hear the answers. Without a collecting channel the same
    // request is a full close. The face's "isConnected" becomes false either way.
    if (closeBatches && collectingChannel()) {
        LegacyRemotingDelivery delivery(*this);
        closeRemoting([this](net::RemotingChannel& channel,
                             std::vector<uint8_t> body) { return postRemoting(channel, std::move(body)); },
                      delivery);
        endConnection(false);
    } else {
        endConnection();
    }
    setConnectedMember(false);
}

// ----- HTTP remoting

bool LegacyNetConnection::encodeRemoting(const ScriptAtom* values, uint32_t count, bool asList,
                                         std::vector<uint8_t>& out) {
    // A call's arguments are written as one strict array and a header as a single bare value. With
    // asList false, `values` must therefore hold at least one entry.
    Quenvar::Toplevel* toplevel = legacyConnectionToplevel(m_player);
    if (!toplevel) return false;
    return storage::runCatchingScriptErrors(toplevel->core(), [&] {
        net::ByteVectorOutput output(toplevel);
        LegacyAmf0Writer writer(m_player, toplevel, output, true);
        if (asList)
            writer.writeStrictArray(values, count);
        else
            writer.writeValue(values[0]);
        // Moved out only after the writing has succeeded, so a script error leaves the caller's
        // buffer as it was.
        out = std::move(output.bytes);
    });
}

void LegacyNetConnection::addHeader(const std::string& name, bool mustUnderstand, ScriptAtom value) {
    if (!collectingChannel()) return;
    // Undefined is passed on as a null pointer, meaning no value at all, and not as an encoded
    // undefined.
    if (value.isUndefined()) {
        setRemotingHeader(name, mustUnderstand, nullptr);
        return;
    }
    std::vector<uint8_t> encoded;
    // A value that cannot be encoded leaves the headers as they were.
    if (encodeRemoting(&value, 1, false, encoded)) setRemotingHeader(name, mustUnderstand, &encoded);
}

bool LegacyNetConnection::postRemoting(net::RemotingChannel& channel, std::vector<uint8_t> body) {
    if (!m_player) return false;
    LegacyRemotingLoader* loader = LegacyRemotingLoader::open(*m_player, *this, channel, channel.gatewayUrl(),
                                                              std::move(body), m_securityContext);
    if (!loader) return false;
    // The list does not own the loader. It is kept so that cancelRemoting can detach it, and
    // loaderGone takes it off.
    m_remotingLoaders.push_back(loader);
    return true;
}

void LegacyNetConnection::flushRemotingBatch() {
    // The delivery lives on the stack, so flushRemoting has to be done with it when it returns.
    LegacyRemotingDelivery delivery(*this);
    flushRemoting([this](net::RemotingChannel& channel,
                         std::vector<uint8_t> body) { return postRemoting(channel, std::move(body)); },
                  delivery);
}

// The answers of batches sent before stay unheard.
void LegacyNetConnection::cancelRemoting() {
    while (!m_remotingLoaders.empty()) m_remotingLoaders.back()->detach();
}

// cancelRemoting loops until the list is empty, so detaching a loader has to lead here. Were the
// entry not erased, that loop would not end.
void LegacyNetConnection::loaderGone(const net::URLStreamCallback* loader) {
    std::erase(m_remotingLoaders, loader);
}

void LegacyNetConnection::remotingAnswered(net::RemotingChannel* channel,
                                           const std::vector<uint8_t>& answer) {
    LegacyRemotingDelivery delivery(*this);
    onRemotingAnswer(*channel, answer.data(), answer.size(), delivery);
}

// The details name the face's "uri" when it holds a string.
void LegacyNetConnection::remotingFailed(net::RemotingChannel* channel, std::optional<int32_t> httpStatus) {
    std::string details;
    ScriptMember* uri = m_face ? m_face->findOwnMemberByName("uri") : nullptr;
    // The text is read before the delivery runs script, which could change the member. A missing
    // or non-string "uri" leaves the details empty.
    if (uri && uri->value.get().kind() == kStringKind) details = textOfAtom(m_player, uri->value.get());
    LegacyRemotingDelivery delivery(*this);
    onRemotingFailed(*channel, httpStatus, details, delivery);
}

// The reason passed in is not used: script hears the same code with an empty description and
// details.
void LegacyNetConnection::remotingRefused(int32_t, const std::string&, const std::string&) {
    LegacyRemotingDelivery delivery(*this);
    delivery.dispatchStatus("error", "NetConnection.Call.Prohibited", "", "");
}

// Three states: no value when the face lacks the member, true for a true boolean, and false for
// anything else, such as the number 1. The face must still exist, as it is used without a null
// test.
std::optional<bool> LegacyNetConnection::connectedMember() const {
    ScriptMember* member = m_face->findOwnMemberByName("isConnected");
    if (!member) return std::nullopt;
    const ScriptAtom value = member->value.get();
    return value.kind() == kBooleanKind && value.booleanValue();
}

void LegacyNetConnection::setConnectedMember(bool connected) {
    if (!m_player || !m_face) return;
    ScriptAtom value;
    value.setBoolean(connected ? 1 : 0);
    m_face->setMember(m_player->nameOf("isConnected"), value, kConnectedMemberFlags);
}

// A status raised inside a status handler of this face is not dispatched again.
void LegacyNetConnection::dispatchStatus(const char* code, const char* level) {
    if (scriptObjectAlive() && !inStatusDispatch()) dispatchGuarded({code, level, {}, {}});
}

// Returns true only if a handler ran and answered with the boolean true. Whether a handler existed
// at all is reported apart, through `heard`, because a handler that returns nothing has still
// taken the status.
bool LegacyNetConnection::deliverInfo(ScriptAtom info, bool isError, bool* heard) {
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    const uint32_t depth = stack.count();
    stack.push(info);
    bool called = callIfPresent(m_player, m_face, "onStatus", 1);
    if (!called && isError) {
        ScriptObject* global = m_player->getGlobalObject();
        ScriptMember* system = global ? global->findOwnMemberByName("System") : nullptr;
        // Without a usable "System" object the global object itself is asked for "onStatus".
        ScriptObject* receiver =
            system && objectOf(system->value.get()) ? objectOf(system->value.get()) : global;
        while (stack.count() > depth) stack.pop();
        // The failed first attempt left the info on the stack, so the stack is brought back to its
        // depth before the second push.
        stack.push(info);
        called = callIfPresent(m_player, receiver, "onStatus", 1);
    }
    // Read before the stack is trimmed. If no handler was found, the top is the info itself, which
    // is why the return value also requires `called`.
    const ScriptAtom result = stack.count() > depth ? stack.top() : ScriptAtom::undefined();
    while (stack.count() > depth) stack.pop();
    if (heard) *heard = called;
    return called && result.kind() == kBooleanKind && result.booleanValue();
}

bool LegacyNetConnection::deliverStatus(const net::NetStatus& status, bool wantResult) {
    ScriptObject* info = m_player->createObject(4);
    info->setStringMember("code", status.code.c_str());
    info->setStringMember("level", status.level.c_str());
    // A description or details that is not set leaves the member off the object, so script reads
    // undefined and not an empty text.
    if (status.description) info->setStringMember("description", status.description->c_str());
    if (status.details) info->setStringMember("details", status.details->c_str());
    // The level is compared without case, so "Error" also goes on to the System handler when the
    // face has none.
    const bool answer = deliverInfo(info->atom(), strcasecmp(status.level.c_str(), "error") == 0);
    // With wantResult false the answer is false whatever the handler returned.
    return wantResult && answer;
}

void LegacyNetConnection::deliverStatusValue(const net::CommandValues& values, size_t index) {
    // Only an object can be a status; a string, a number or an absent value is passed over.
    if (!values.isObject(index)) return;
    const std::optional<std::string> level = values.textMember(index, "level");
    deliverInfo(static_cast<const LegacyCommandValues&>(values).at(index),
                level && strcasecmp(level->c_str(), "error") == 0);
}

// A slash path names a method of another object; this core calls only the face's own.
bool LegacyNetConnection::callMethodByPath(const std::string& name, const net::CommandValues& values,
                                           size_t first, std::vector<uint8_t>& result) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    return callObjectMethod(m_player, m_face, name, values, first, result);
}

bool LegacyNetConnection::callObjectMethod(coreplayer::CorePlayer* player, ScriptObject* receiver,
                                           const std::string& name, const net::CommandValues& values,
                                           size_t first, std::vector<uint8_t>& result) {
    // The values must come from decodeCommand or decodeValues, which build this type; the cast
    // does not check it.
    const auto& legacy = static_cast<const LegacyCommandValues&>(values);
    coreplayer::ActionScriptStack& stack = player->scriptStack();
    const uint32_t depth = stack.count();
    const uint32_t count = values.size() > first ? uint32_t(values.size() - first) : 0;
    // Pushed last first, so the first argument ends on top. With 5 values and first = 3, count is
    // 2: value 4 is pushed, then value 3.
    for (size_t i = values.size(); i > first; --i) stack.push(legacy.at(i - 1));
    const bool called = callIfPresent(player, receiver, name.c_str(), count);
    const ScriptAtom answer = stack.count() > depth ? stack.top() : ScriptAtom::undefined();
    // The answer is encoded while it is still on the script stack, and the stack is trimmed
    // afterwards. If encoding fails, `result` keeps its old content, but the method still counts
    // as called.
    if (called) {
        if (Quenvar::Toplevel* toplevel = legacyConnectionToplevel(player))
            storage::runCatchingScriptErrors(toplevel->core(), [&] {
                net::ByteVectorOutput output(toplevel);
                LegacyAmf0Writer writer(player, toplevel, output);
                writer.writeValue(answer);
                result = std::move(output.bytes);
            });
    }
    while (stack.count() > depth) stack.pop();
    return called;
}

bool LegacyNetConnection::callResponder(net::CallResponder& responder, bool isResult,
                                        const net::CommandValues& values, size_t index) {
    // Streams and script calls share the transport's pending calls, so the type is tested here
    // before the plain cast below.
    if (auto* creation = dynamic_cast<LegacyStreamCreation*>(&responder)) {
        // Streams leave the list on this thread only, so one found here stays for the call.
        const std::optional<double> id = values.number(index);
        bool present = false;
        {
            // The lock covers only the lookup. It is free again before streamCreated, which may
            // lead to adoptStreamId, and that takes the same lock.
            std::lock_guard guard(m_streamsLock);
            present = std::find(m_streams.begin(), m_streams.end(), creation->stream) != m_streams.end();
        }
        // An error, an answer without a numeric id, or a stream that has left the list gives the
        // stream nothing. The answer still counts as handled, since no script object waits for it.
        if (isResult && id && present) creation->stream->streamCreated(uint32_t(*id));
        return true;
    }
    ScriptObject* receiver = objectOf(static_cast<LegacyResponder&>(responder).atom());
    coreplayer::ActionScriptStack& stack = m_player->scriptStack();
    const uint32_t depth = stack.count();
    stack.push(static_cast<const LegacyCommandValues&>(values).at(index));
    const bool called = callIfPresent(m_player, receiver, isResult ? "onResult" : "onStatus", 1);
    while (stack.count() > depth) stack.pop();
    return called;
}

std::unique_ptr<net::CommandValues> LegacyNetConnection::decodeCommand(const uint8_t* bytes, size_t length,
                                                                       size_t limit) {
    return decodeValues(m_player, bytes, length, limit);
}

std::unique_ptr<net::CommandValues> LegacyNetConnection::decodeValues(coreplayer::CorePlayer* player,
                                                                      const uint8_t* bytes, size_t length,
                                                                      size_t limit) {
    // The result is never null. Without a script VM it is empty, and its readers then report every
    // value as absent.
    auto values = std::make_unique<LegacyCommandValues>(player);
    Quenvar::Toplevel* toplevel = legacyConnectionToplevel(player);
    if (!toplevel) return values;
    net::ByteSpanInput input(toplevel, bytes, length);
    LegacyAmf0Reader reader(player, toplevel, input);
    // Reading stops at the limit, at the end of the bytes or at a malformed value. In the last
    // case the error is caught and the values before it are kept: if the third is bad, the list
    // holds two.
    storage::runCatchingScriptErrors(toplevel->core(), [&] {
        while (input.available() > 0 && values->size() < limit)
            values->add(reader.readValueOf(input.readU8()));
    });
    return values;
}

// A remoting call joins the batch being collected, while a call over a transport is sent on at
// once. In both cases the arguments are encoded first, so a call that cannot be encoded registers
// no responder. The responder may be null.
void LegacyNetConnection::callServer(const std::string& method, ScriptObject* responder,
                                     const ScriptAtom* arguments, uint32_t count) {
    if (isRemoting()) {
        std::vector<uint8_t> encoded;
        if (!collectingChannel() || !encodeRemoting(arguments, count, true, encoded)) return;
        callRemoting(method, responder ? std::make_unique<LegacyResponder>(*m_player, responder) : nullptr,
                     encoded);
        return;
    }
    // A connection without a server, or one whose transport has gone, drops the call without a
    // status.
    if (isNull() || !transport()) return;
    std::vector<uint8_t> encoded;
    if (!encodeValues(arguments, count, encoded)) return;
    call(method, responder ? std::make_unique<LegacyResponder>(*m_player, responder) : nullptr, encoded);
}

// Writes the values one after another with no array around them, as a command over the transport
// carries them; encodeRemoting is the one that wraps them. A count of 0 succeeds with no bytes.
bool LegacyNetConnection::encodeValues(const ScriptAtom* values, uint32_t count, std::vector<uint8_t>& out) {
    Quenvar::Toplevel* toplevel = legacyConnectionToplevel(m_player);
    if (!toplevel) return false;
    return storage::runCatchingScriptErrors(toplevel->core(), [&] {
        net::ByteVectorOutput output(toplevel);
        LegacyAmf0Writer writer(m_player, toplevel, output);
        for (uint32_t i = 0; i < count; ++i) writer.writeValue(values[i]);
        out = std::move(output.bytes);
    });
}

uint32_t LegacyNetConnection::playerTimeMs() const {
    return m_player ? uint32_t(m_player->getTimer()) : 0;
}

void LegacyNetConnection::sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body,
                                      uint32_t time) {
    if (transport()) NetConnectionCore::sendMessage(net::RtmpMessage::make(type, 0, time, std::move(body)));
}

void LegacyNetConnection::onSharedObjectMessage(uint8_t type, const uint8_t* body, size_t length) {
    // Without a registry, as when the player's core is shutting down, the message is dropped.
    if (storage::RemoteSharedObjectRegistry* objects = legacyConnectionRemoteObjects(m_player))
        objects->onSharedObjectMessage(net::SharedObjectMessageType(type), body, length, *this);
}

// The core has no status listeners of its own: an error no object's handler took ends here.
void LegacyNetConnection::reportUnhandledStatus(const std::string&, const std::string&) {}

// ----- streams

void LegacyNetConnection::onTransportRetired() {
    // Waits for a release in progress, because releaseStreamMessage holds this lock while it uses
    // the pointer.
    std::lock_guard guard(m_releaseLock);
    m_releaseTransport = nullptr;
}

// The list holds plain pointers and keeps no stream alive, so a stream must call removeStream
// before it goes.
void LegacyNetConnection::addStream(Quenvar::NetStreamLink* stream) {
    std::lock_guard guard(m_streamsLock);
    m_streams.push_back(stream);
}

void LegacyNetConnection::removeStream(Quenvar::NetStreamLink* stream) {
    std::lock_guard guard(m_streamsLock);
    std::erase(m_streams, stream);
}

void LegacyNetConnection::createStream(Quenvar::NetStreamLink& stream) {
    if (!transport()) return;
    // The id arrives later: the answer comes back through callResponder, which passes it to
    // streamCreated if the stream is still listed.
    call("createStream", std::make_unique<LegacyStreamCreation>(stream), {});
}

// streamOf compares stream ids under this lock while messages are routed, so an id must change
// under it as well.
void LegacyNetConnection::adoptStreamId(Quenvar::NetStreamLink& stream, uint32_t streamId) {
    std::lock_guard guard(m_streamsLock);
    stream.setStreamId(streamId);
}

void LegacyNetConnection::sendStreamMessage(net::RtmpMessage message) {
    if (transport()) NetConnectionCore::sendMessage(std::move(message));
}

void LegacyNetConnection::releaseStreamMessage(const net::RtmpMessage& message) {
    std::lock_guard guard(m_releaseLock);
    if (m_releaseTransport) m_releaseTransport->releaseReceived(message);
}

bool LegacyNetConnection::deliverStreamError(const char* code, const char* level, const char* description) {
    net::NetStatus status{code, level, {}, {}};
    // A null or empty description is left out of the status object.
    if (description && *description) status.description = description;
    return deliverStatus(status, true);
}

std::unique_ptr<net::CommandValues> LegacyNetConnection::decodeStreamMessage(
    coreplayer::CorePlayer* player, const net::RtmpMessage& message) {
    return decodeValues(player, message.payload.data(), message.payload.size(), kValuesPerStreamMessage);
}

ScriptAtom LegacyNetConnection::streamValueAt(const net::CommandValues& values, size_t index) {
    return static_cast<const LegacyCommandValues&>(values).at(index);
}

// The caller must hold m_streamsLock, as the list is walked without taking it here. A stream that
// has its id but no core is passed over, so callers may use core() on the result.
Quenvar::NetStreamLink* LegacyNetConnection::streamOf(uint32_t streamId) const {
    for (Quenvar::NetStreamLink* stream : m_streams)
        if (stream->streamId() == streamId && stream->core()) return stream;
    return nullptr;
}

// Media and data go to the stream's buffer, commands wait for the frame step; anything
// else of the stream is released at once.
bool LegacyNetConnection::routeStreamMessage(std::unique_ptr<net::RtmpMessage>& message) {
    std::lock_guard guard(m_streamsLock);
    Quenvar::NetStreamLink* stream = streamOf(message->streamId);
    // False leaves the message with the caller; true says that it belonged to a stream, whatever
    // the stream did with it.
    if (!stream) return false;
    // takeReceived answers true for a message it leaves to the command queue. The lock is held
    // throughout, so the stream cannot leave the list while it takes the message.
    if (stream->core()->takeReceived(message)) stream->queueCommand(std::move(message));
    return true;
}

void LegacyNetConnection::onStreamControl(uint16_t event, uint32_t streamId, const uint8_t*, size_t) {
    std::lock_guard guard(m_streamsLock);
    if (Quenvar::NetStreamLink* stream = streamOf(streamId)) stream->core()->onUserControl(event);
}

// Each stream still on the list takes its frame step; a stream whose face a handler
// drops stays until the collector runs, after the step.
void LegacyNetConnection::processStreams() {
    std::vector<Quenvar::NetStreamLink*> streams;
    {
        std::lock_guard guard(m_streamsLock);
        // Works on a copy, because a frame step runs handlers that may add or remove streams. A
        // stream added meanwhile waits for the next step.
        streams = m_streams;
    }
    for (Quenvar::NetStreamLink* stream : streams) {
        bool present = false;
        {
            std::lock_guard guard(m_streamsLock);
            // A copied pointer may be stale, so it is only compared until it is found in the live
            // list. If the step of stream A removes stream B, B is still in the copy but is
            // skipped. The lock is released before the step, which may take it again.
            present = std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end();
        }
        if (present) stream->runFrameStep();
    }
}

// ----- the streams of the peer transport

bool LegacyNetConnection::onPeerTransport() const {
    return transport() && transport()->rtmfp();
}

// Collects the streams whose peer side is a LegacyNetStream and that still have a core. The
// pointers are plain and the lock ends with the return, so they hold only as long as the streams
// stay on the list.
std::vector<LegacyNetStream*> LegacyNetConnection::legacyStreams() const {
    std::vector<LegacyNetStream*> streams;
    std::lock_guard guard(m_streamsLock);
    for (Quenvar::NetStreamLink* link : m_streams)
        if (auto* stream = dynamic_cast<LegacyNetStream*>(link->peerSide()); stream && stream->core())
            streams.push_back(stream);
    return streams;
}

void LegacyNetConnection::addUnconnectedPeerStream(LegacyNetStream& stream) {
    // The hold keeps the stream alive while it waits here, even if no script keeps a reference to
    // it.
    m_unconnectedPeerStreams.push_back({&stream, stream.holdAlive()});
}

bool LegacyNetConnection::removeUnconnectedPeerStream(LegacyNetStream& stream) {
    auto it = std::find_if(m_unconnectedPeerStreams.begin(), m_unconnectedPeerStreams.end(),
                           [&](const HeldStream& held) { return held.stream == &stream; });
    if (it == m_unconnectedPeerStreams.end()) return false;
    // The hold goes after the entry is off the list: the stream's end may look at it.
    std::unique_ptr<Zunder::GCRoot> hold = std::move(it->hold);
    m_unconnectedPeerStreams.erase(it);
    return true;
}

void LegacyNetConnection::onPeerRequest(uint32_t pendingId, net::p2p::RtmfpConnection& transport) {
    ScriptMember* limitMember = m_face ? m_face->findOwnMemberByName("maxPeerConnections") : nullptr;
    // A number wrapped in an object is unboxed and counts too. Any other type, or a missing
    // member, gives the limit 8, and a negative number gives 0, which refuses every peer.
    const ScriptAtom limitValue = limitMember ? limitMember->value.get().unboxed() : ScriptAtom::undefined();
    const bool numeric = limitValue.kind() == kIntegerKind || limitValue.kind() == kNumberKind;
    const uint32_t limit = numeric ? uint32_t(std::max(0, m_player->atomToInt(limitValue))) : 8;
    // The limit is compared with the streams already accepted: with a limit of 8 and 8 accepted,
    // the next request is refused.
    if (!scriptObjectAlive() || limit <= transport.acceptedPeerStreams()) {
        // The id 0 turns the request down. The paths through this method all answer the pending
        // request in some way, so none is left waiting.
        transport.acceptPeerStream(pendingId, 0);
        return;
    }
    ScriptObject* face = m_player->createObject(0);
    LegacyNetStream* stream = face ? LegacyNetStream::attach(m_player, face, this, nullptr, true) : nullptr;
    if (!stream) {
        transport.acceptPeerStream(pendingId, 0);
        return;
    }
    // Taken before the class is set and the peer accepted, and kept until the method returns. It
    // covers the time before the stream is on the waiting list, and a status handler that takes
    // the stream off that list.
    std::unique_ptr<Zunder::GCRoot> hold = stream->holdAlive();
    // The subscriber's face has the methods the movie gave its NetStream class.
    m_player->setObjectClass(face, "NetStream", true);
    // A peer whose flow went meanwhile leaves a stream no one will play.
    if (!transport.acceptPeerStream(pendingId, stream->core()->streamId())) {
        stream->core()->peer().setRole(coreplayer::PeerStreamRecord::kNoRole);
        return;
    }
    // Listed before script hears of the stream, so a handler that causes its removal finds the
    // entry there.
    addUnconnectedPeerStream(*stream);
    deliverStreamStatus("NetStream.Connect.Success", "status", face);
}

void LegacyNetConnection::deliverStreamStatus(const std::string& code, const std::string& level,
                                              ScriptObject* stream) {
    ScriptObject* info = m_player->createObject(3);
    if (!info) return;
    info->setStringMember("code", code.c_str());
    info->setStringMember("level", level.c_str());
    // The face is used without a null test; callers must pass a live one.
    info->setMember(m_player->nameOf("stream"), stream->atom(), 0);
    deliverInfo(info->atom(), strcasecmp(level.c_str(), "error") == 0);
}

void LegacyNetConnection::deliverObjectRecord(net::NetStatusEventRecord& record) {
    // Only a record with exactly one name, "stream", is understood, and its first value is the
    // stream's id.
    if (record.infoNames.size() != 1 || record.infoNames[0] != "stream" || record.infoValues.empty()) return;
    LegacyNetStream* stream = nullptr;
    {
        // The lock ends with the lookup, so the handlers called below may use the stream list
        // themselves.
        std::lock_guard guard(m_streamsLock);
        Quenvar::NetStreamLink* link = streamOf(uint32_t(record.infoValues[0]));
        stream = link ? dynamic_cast<LegacyNetStream*>(link->peerSide()) : nullptr;
    }
    if (!stream || !stream->face()) return;
    // The handler may drop the last script reference to the stream; the hold keeps it until the
    // record has been dealt with.
    std::unique_ptr<Zunder::GCRoot> hold = stream->holdAlive();
    if (record.kind == net::NetStatusEventRecord::kConnection)
        deliverStreamStatus(record.code, record.level, stream->face());
    else if (record.kind == net::NetStatusEventRecord::kStreamMulticastReset)
        stream->onMulticastStreamReset();
}

}  // namespace avm1
