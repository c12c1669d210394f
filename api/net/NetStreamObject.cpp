/*
 * Implements the script side of a NetStream around m_core, which does the streaming, m_link, which
 * ties it to a connection, and m_download, the loader of a played file. Script calls are checked
 * and turned into command lists for the core. What comes back is taken up in processFrame,
 * decoded, and passed to the client object, the status handlers and data events. Script that runs
 * on the way can dispose of the stream, so m_core can turn null between two steps. After dispose,
 * commands throw, while many getters answer 0 or false.
 */
#include "api/net/NetStreamObject.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/CameraInstance.h"
#include "api/media/CameraObject.h"
#include "api/media/MicrophoneObject.h"
#include "api/media/SoundAccess.h"
#include "api/media/SoundTransformObject.h"
#include "api/net/NetCallbacks.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamLink.h"
#include "api/net/NetStreamLoader.h"
#include "api/net/NetStreamRegistry.h"
#include "api/net/ScriptCommandValues.h"
#include "api/net/ScriptNetConnection.h"
#include "api/net/VantorNetScript.h"
#include "media/stream/container/StreamDataMessage.h"
#include "media/stream/container/TempFileByteStream.h"
#include "net/SharedObjectConnection.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/CommandWriter.h"
#include "net/security/PolicyFileManager.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "player/globals/FileManager.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "storage/file/ApplicationUrl.h"
#include "storage/file/FilePath.h"
#include "storage/file/TemporaryFile.h"
#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ArgumentSpace.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::CommandValue;

// These two bound the script work of one processFrame: 16 commands are asked of the link, and a
// stream without a file controller gives out up to 17 data messages. If 40 are due, three frames
// pass them on as 17, 17 and 6.
constexpr size_t kCommandsPerFrame = 16;
constexpr size_t kDataMessagesPerFrame = 17;
constexpr size_t kValuesPerMessage = 64;
constexpr const char* kDefaultPeerId = "connectToKMX";
constexpr const char* kDirectConnections = "directConnections";
constexpr const char* kLocalPublisher = "LocalPublisher";

// A static inside a function is built at its first use, so a hook can be set during static
// initialization without meeting an unbuilt mutex.
std::mutex& hookLock() {
    static std::mutex lock;
    return lock;
}

// Callers must hold hookLock, since the function object is shared by the whole process and is both
// replaced and called through this reference.
NetStreamObject::EnvironmentHook& environmentHook() {
    static NetStreamObject::EnvironmentHook hook;
    return hook;
}

// A script value as a stream command carries it; objects go without members.
CommandValue commandValueOf(AvmCore* vm, Atom value) {
    // The tests for undefined and null come first, so atomString further down isn't handed a null
    // string. Numbers are widened to double whatever their atom form.
    if (isUndefinedAtom(value)) return CommandValue::undefined();
    if (isNullAtom(value)) return CommandValue::null();
    if (isBooleanAtom(value)) return CommandValue::of(value == kTrueAtom);
    if (isNumberAtom(value)) return CommandValue::of(vm->toNumber(value));
    if (isStringAtom(value)) return CommandValue::of(utf8Copy(atomString(value)));
    return CommandValue::object();
}

// The payload's values, past the leading 0 of the AMF3 forms.
std::unique_ptr<ScriptCommandValues> decodeMessage(Toplevel* top, const net::RtmpMessage& message) {
    // Both AMF3 forms, command and data, carry one extra byte ahead of their values; the other
    // types are decoded from their first byte.
    const bool amf3 =
        message.type == net::rtmp::kAmf3Command || message.type == coreplayer::StreamMessageType::kDataAmf3;
    const size_t skip = amf3 && !message.payload.empty() ? 1 : 0;
    // An AMF3 payload that starts with something other than 0 is refused with null, which callers
    // treat as no message. An empty payload keeps skip at 0, so the length below can't wrap around
    // to a huge number.
    if (amf3 && !message.payload.empty() && message.payload[0] != 0) return nullptr;
    return ScriptCommandValues::decode(top, message.payload.data() + skip, message.payload.size() - skip,
                                       kValuesPerMessage);
}

// "asfunction:" after leading blanks, in any case.
bool isScriptFunctionUrl(const std::string& url) {
    // find_first_not_of gives npos for an empty or blank text, which is tested before it is used
    // as an offset. "  ASFunction:run" starts at 2 and matches, as the 11 compared characters are
    // the whole prefix with its colon.
    size_t start = url.find_first_not_of(" \t\r\n");
    return start != std::string::npos && strncasecmp(url.c_str() + start, "asfunction:", 11) == 0;
}

// Reads one public property of a status object as text. Undefined and null give an empty string,
// which deliverStatus in turn leaves out of a description or details, so a missing member doesn't
// reach script as the word "undefined".
std::string textMember(AvmCore* vm, Toplevel* top, Atom object, const char* name) {
    const Multiname multiname(vm->publicNamespace, vm->internStringLatin1(name));
    const Atom value = top->getproperty(object, &multiname, atomObject(object)->vtable());
    return isUndefinedAtom(value) || isNullAtom(value) ? std::string() : utf8Copy(vm->convertToString(value));
}

// A connection without a transport counts as not being on the peer transport, so the special peer
// names and ids are refused there.
bool onPeerTransport(const ScriptNetConnection& connection) {
    const net::NetConnectionIO* transport = connection.transport();
    return transport && transport->rtmfp();
}

// The transport is asked first: the same text on another kind of connection isn't taken for a
// group.
bool isGroupSpecifierText(const std::string& text, const ScriptNetConnection& connection) {
    return onPeerTransport(connection) && net::p2p::RtmfpConnection::isGroupSpecifier(text);
}

// A publisher's peer id on a connection of the peer transport: 64 hexadecimal digits.
bool isPeerIdText(const std::string& text, const ScriptNetConnection& connection) {
    if (!onPeerTransport(connection) || text.size() != 64) return false;
    // The cast to uint8_t is needed because isxdigit is undefined for negative values, which a
    // plain char can hold for bytes of 128 and up.
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; });
}

}  // namespace

// Sets the function that may adjust the environment of streams constructed from now on; streams
// that already have their core keep the one they got. An empty hook turns this off, as ctor tests
// it before the call.
void NetStreamObject::setEnvironmentHook(EnvironmentHook hook) {
    std::lock_guard guard(hookLock());
    environmentHook() = std::move(hook);
}

// Leaves the stream without a core or link; ctor makes both, and until then requireCore throws.
NetStreamObject::NetStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// The stream leaves its connection's list before its core goes; the core's threads are
// joined by its destructor.
NetStreamObject::~NetStreamObject() {
    // The microphone and camera go first, as they hold pointers to the audio sink and to the core.
    // detachCamera also needs m_core to name the stream it removes.
    detachMicrophone();
    detachCamera();
    cancelDownloads();
    // The core drops its way back to script before it is torn down, so nothing it reports on the
    // way out reaches this half-destroyed object.
    if (m_core) m_core->setScriptSide(nullptr);
    if (m_link) m_link->unbind();
    // The core was given the link as a raw pointer, so it has to go before the link does.
    m_core.reset();
    m_link.reset();
}

// Reports the script objects this stream keeps alive. A further member that refers to a collected
// object has to be traced here too, or the collector can free it while the stream still points to
// it.
bool NetStreamObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_client);
    gc->traceObjectPointer(m_connection);
    gc->traceObjectPointer(m_peerStreams);
    gc->traceAtom(m_metaData.get());
    gc->traceAtom(m_xmpData.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// ----- construction

void NetStreamObject::ctor(ScriptObject* connection, String* peerID) {
    // The refusals here and for the peer id below come before anything is built, so a failed
    // construction leaves m_core null.
    if (!connection)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->internStringLatin1("connection"));
    auto* owner = dynamic_cast<NetConnectionObject*>(connection);
    if (!owner || !owner->get_connected() || !owner->connectionCore())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    ScriptNetConnection& connectionCore = *owner->connectionCore();
    // A far peer's id: the stream plays from that publisher over the peer transport. On
    // that transport "directConnections" publishes to the peers that subscribe, and the
    // connection makes a "LocalPublisher" stream for each such peer.
    std::string farPeerId;
    // Stays kNoRole for a null peerID, for the default id and for "LocalPublisher" when script
    // asks for it; such a stream is created through the connection like an ordinary one.
    auto role = coreplayer::PeerStreamRecord::kNoRole;
    if (peerID) {
        farPeerId = utf8Copy(peerID);
        if (farPeerId == kDefaultPeerId) {
            farPeerId.clear();
        } else if (farPeerId == kLocalPublisher && onPeerTransport(connectionCore)) {
            // The same name can come from script, so the role depends on the connection being in
            // the middle of making a subscriber's stream, not on the text alone.
            if (connectionCore.makingSubscriberStream()) role = coreplayer::PeerStreamRecord::kSubscriber;
            farPeerId.clear();
        } else if (farPeerId == kDirectConnections && onPeerTransport(connectionCore)) {
            role = coreplayer::PeerStreamRecord::kDirectPublisher;
            farPeerId.clear();
        } else if (isGroupSpecifierText(farPeerId, connectionCore)) {
            role = coreplayer::PeerStreamRecord::kGroupStream;
        } else if (!isPeerIdText(farPeerId, connectionCore)) {
            // Off the peer transport the three special cases and the id test above fail together,
            // so there a text other than the default id ends here, "directConnections" included.
            toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ConnectionFailed, peerID);
        } else {
            role = coreplayer::PeerStreamRecord::kPeerConnected;
        }
    }
    // A second call on a built stream still checks its arguments but leaves the core, link and
    // connection as they are.
    if (m_core) return;
    coreplayer::StreamEnvironment environment;
    coreplayer::PlayerAvmCore* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    environment.player = playerCore ? playerCore->player() : nullptr;
    // Without a player the environment keeps its own defaults, and the hook below may still fill
    // it in.
    if (environment.player) {
        environment.swfVersion = environment.player->getEffectiveSwfVersion();
        environment.soundMix = environment.player->soundMix();
        // The sound host is set together with a sound mix, so a player without a mix leaves both
        // unset.
        if (environment.soundMix) environment.soundHost = &environment.player->soundHost();
        environment.securityContexts = &environment.player->securityContexts;
    }
    {
        // The hook runs last, so what it sets wins over the player's values. It is called with the
        // lock held and must not call setEnvironmentHook, which would lock the same mutex again.
        std::lock_guard guard(hookLock());
        if (environmentHook()) environmentHook()(environment);
    }
    // Read after the hook, which may have changed it, and before the environment is moved into the
    // core.
    coreplayer::CorePlayer* player = environment.player;
    m_connection = connection;
    m_link = std::make_unique<NetStreamLink>(connectionCore);
    m_core = std::make_unique<coreplayer::NetStreamCore>(m_link.get(), std::move(environment));
    m_core->setScriptSide(this);
    m_core->setFileStreamHost(this);
    // Kept from the time of construction: later file URLs are resolved and judged against the
    // content that made the stream, whoever calls play.
    m_securityContext = callerSecurityContext();
    // The link has to know the core before the stream gets its number below, as the number reaches
    // the stream through the link.
    m_link->bind(m_core.get(), this);
    m_core->peer().setRole(role);
    switch (role) {
        case coreplayer::PeerStreamRecord::kDirectPublisher:
            // It sends through its subscribers' streams only: no message stream of its own.
            m_core->becomeDirectPublisher();
            break;
        case coreplayer::PeerStreamRecord::kSubscriber:
            // A subscriber's stream takes its number from the connection at once, with no
            // createStream request. The far-peer and group streams below do the same, but store
            // the far id first so that it is in place when the stream counts as created.
            m_link->streamCreated(connectionCore.nextPeerStreamId());
            break;
        case coreplayer::PeerStreamRecord::kPeerConnected:
        case coreplayer::PeerStreamRecord::kGroupStream:
            m_link->setFarPeerId(std::move(farPeerId));
            m_link->streamCreated(connectionCore.nextPeerStreamId());
            break;
        default:
            // An ordinary stream is numbered through the connection's own createStream, which gets
            // the link as the place for the answer.
            connectionCore.createStream(*m_link);
            break;
    }
    // Added last, so the player's list receives a stream whose core and link are both in place.
    if (player) player->netStreams().addStream(this);
}

// The old connection's queues and publish sources stay with it; the publish queue gets
// sources on the new transport once the new server has numbered the stream.
void NetStreamObject::attach(ScriptObject* connection) {
    requireCore();
    auto* target = dynamic_cast<NetConnectionObject*>(connection);
    ScriptNetConnection* next = target ? target->connectionCore() : nullptr;
    ScriptNetConnection* current = m_link ? m_link->scriptConnection() : nullptr;
    // The move is quietly skipped, with the stream left as it was, when either connection is
    // missing, when both are the same, or when one of them lacks the server capability.
    if (!current || !next || next == current || !current->hasServerCapability32() ||
        !next->hasServerCapability32())
        return;
    // The link changes sides first, so that reattach finds the new connection behind it; the
    // request for a new stream number follows once the core is ready for the answer.
    m_link->moveTo(*next);
    m_connection = connection;
    m_core->reattach();
    next->createStream(*m_link);
}

// ----- commands

// A play, seek or pause closes the choice of hardware decoding.
void NetStreamObject::command(const char* name, std::vector<CommandValue> arguments) {
    requireCore();
    // "play2" is listed on its own because the names are compared whole. From here on
    // set_useHardwareDecoder throws, since hardwareChoiceOpen is what it asks.
    for (const char* closing : {"play", "play2", "pause", "seek"})
        if (std::strcmp(name, closing) == 0) m_core->closeHardwareChoice();
    // The core takes an object, the command's name, a null and then the arguments: seek(2.5)
    // becomes {object, "seek", null, 2500}.
    coreplayer::StreamCall call = {CommandValue::object(), CommandValue::of(std::string(name)),
                                   CommandValue::null()};
    for (CommandValue& argument : arguments) call.push_back(std::move(argument));
    m_core->call(call);
}

// The context of the code now running comes first, then that of the player's root content; with
// neither the result is null, so callers test it before reading from it.
coreplayer::SecurityContext* NetStreamObject::callerSecurityContext() {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    if (code && code->securityContext()) return code->securityContext();
    coreplayer::PlayerAvmCore* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore && playerCore->player() ? playerCore->player()->getRootSecurityContext() : nullptr;
}

// True for a connection without a server, where names stand for files. A missing link or
// connection gives false, so callers that need one test for it themselves.
bool NetStreamObject::onNullConnection() const {
    return m_link && m_link->scriptConnection() && m_link->scriptConnection()->isNullConnection();
}

// On a connection without a server a name is a file the caller must be allowed to read;
// from content version 10 on anything but a string name (null) starts data generation.
void NetStreamObject::play(const Atom* rest, uint32_t restCount) {
    if (restCount == 0)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::TooFewArguments, core()->intToString(0),
                                       core()->intToString(1));
    requireCore();
    // A stream whose connection is gone ignores the call instead of throwing, unlike a stream
    // without a core.
    if (!m_link || !m_link->scriptConnection()) return;
    AvmCore* vm = core();
    if (onNullConnection()) {
        coreplayer::SecurityContext* caller = callerSecurityContext();
        // The version is that of the calling content, which can differ from the stream's own; the
        // stream's is used when there is no caller context.
        const int32_t version = caller ? caller->swfVersion : m_core->swfVersion();
        // Below version 10 the first argument is turned into text whatever it is, so null is
        // checked as the name "null". From 10 on, a null skips the file check and is sent as a
        // null value.
        if (version < 10 || (isStringAtom(rest[0]) && !isNullAtom(rest[0]))) {
            String* text = vm->convertToString(rest[0]);
            auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
            if (playerToplevel && isScriptFunctionUrl(utf8Copy(text)))
                playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::ScriptCallUrlRefused, text);
            requireFileAccess(utf8Copy(text));
        }
    }
    // A close put off from a status handler is carried out now, before the new play. It comes
    // after the checks, so a refused play throws with that close still waiting.
    m_core->closeIfDeferred();
    std::vector<CommandValue> arguments = {commandValueOf(vm, rest[0])};
    // The second and third arguments are seconds for script and milliseconds for the core:
    // play("clip", 5, 10.5) sends "clip", 5000 and 10500.
    for (uint32_t i = 1; i < restCount && i < 3; ++i)
        arguments.push_back(CommandValue::of(vm->toNumber(rest[i]) * 1000));
    // The fourth argument goes on unscaled, and further ones are dropped.
    if (restCount > 3) arguments.push_back(commandValueOf(vm, rest[3]));
    command("play", std::move(arguments));
}

// A file name on a connection without a server must be readable by the caller.
void NetStreamObject::requireFileAccess(const std::string& name) {
    coreplayer::SecurityContext* caller = callerSecurityContext();
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::PlayerAvmCore* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || !playerToplevel) return;
    // The name is checked as a data read on behalf of the caller, not of the content that made the
    // stream; a verdict other than allowed becomes a security error that names NetStream.play, the
    // caller's URL and the file.
    const uint32_t verdict = net::VantorSecurity::checkUrlAccess(
        name, caller, coreplayer::urlAccessEnvironmentOf(*player), net::UrlAccessMode::DataRead, false);
    if (verdict != net::kAccessAllowed)
        VantorNetScript::throwSecurityErrorForResult(playerToplevel, int32_t(verdict), "NetStream.play",
                                                     caller ? caller->url : std::string(), name);
}

// The gate for calls that make no sense without a core. The throw leaves the function, so the
// reference returned is valid, but script run afterwards may dispose of the stream and end it.
coreplayer::NetStreamCore& NetStreamObject::requireCore() {
    if (!m_core) toplevel()->throwError(coreplayer::PlayerErrorId::NetStreamInvalid);
    return *m_core;
}

namespace {

// Objects met again (a cycle, or one object under two names) become empty objects.
CommandValue optionValueOf(AvmCore* vm, Toplevel* top, Atom value, std::set<ScriptObject*>& visited);

CommandValue optionObjectOf(AvmCore* vm, Toplevel* top, ScriptObject* object,
                            std::set<ScriptObject*>& visited) {
    // An object is marked before its members are read, which is what ends a cycle. The mark stays:
    // for {a: o, b: o} the first o met is converted in full and the second becomes an empty
    // object.
    if (!visited.insert(object).second) return CommandValue::object();
    CommandValue converted = CommandValue::object();
    // Declared variables are collected from the object's own class and then up through its base
    // classes, as each binding table is asked just for its own names.
    for (Traits* type = object->traits(); type; type = type->base()) {
        NameBindingTable* table = type->getTraitsBindings() ? type->getTraitsBindings()->names() : nullptr;
        // Index 0 means no entry, both from nextIndex and for a type without a table, so it ends
        // the loop.
        for (uint32_t index = table ? table->nextIndex(0) : 0; index; index = table->nextIndex(index)) {
            Namespace* ns = table->namespaceAt(index);
            // Public variables are taken; methods, accessors, constants and members of other
            // namespaces are left out.
            if (!ns || ns->getKind() != Namespace::kPublic || bindingKind(table->valueAt(index)) != kBindVar)
                continue;
            String* name = table->nameAt(index);
            const Multiname multiname(ns, name);
            converted.setMember(
                utf8Copy(name),
                optionValueOf(vm, top, top->getproperty(object->toAtom(), &multiname, object->vtable()),
                              visited));
        }
    }
    // Properties added at run time are kept apart from the declared ones and exist on dynamic
    // classes, such as a plain Object literal, whose members come through here.
    if (object->traits()->isDynamic()) {
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const std::string name = utf8Copy(vm->convertToString(object->nextName(index)));
            converted.setMember(name, optionValueOf(vm, top, object->nextValue(index), visited));
        }
    }
    return converted;
}

// Non-null objects are walked member by member, with the shared visited set carried along; the
// remaining values take the same path as the arguments of play.
CommandValue optionValueOf(AvmCore* vm, Toplevel* top, Atom value, std::set<ScriptObject*>& visited) {
    if (isObjectAtom(value) && !isNullAtom(value)) return optionObjectOf(vm, top, atomObject(value), visited);
    return commandValueOf(vm, value);
}

}  // namespace

// Makes the plain copy of the options that play2 and preloadEmbeddedData send. A null argument is
// reported as a missing one, with 0 given and 1 expected.
std::optional<CommandValue> NetStreamObject::convertOptions(ScriptObject* options) {
    if (!options)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::TooFewArguments, core()->intToString(0),
                                       core()->intToString(1));
    std::set<ScriptObject*> visited;
    return optionObjectOf(core(), toplevel(), options, visited);
}

// A stop request is sent whatever its name; another request needs a string name, which
// on a connection without a server the caller must be allowed to read.
void NetStreamObject::play2(ScriptObject* options) {
    std::optional<CommandValue> converted = convertOptions(options);
    if (!converted) return;
    // Both pointers lead into converted, so they must not be used once it has been moved into the
    // command below.
    const CommandValue* name = converted->member("streamName");
    const CommandValue* transition = converted->member("transition");
    const bool stop =
        transition && transition->isString() && strcasecmp(transition->text.c_str(), "stop") == 0;
    // The streamName member has to exist even for a stop, where its type doesn't matter. A
    // non-string name without "stop" makes the call do nothing.
    if (!name || (!stop && !name->isString())) return;
    requireCore();
    if (!m_link || !m_link->scriptConnection()) return;
    // A stop opens no file and is let through without the check. It is compared without regard to
    // case, so "STOP" counts as well.
    if (onNullConnection() && !stop && name->isString()) requireFileAccess(name->text);
    m_core->closeIfDeferred();
    command("play2", {std::move(*converted)});
}

void NetStreamObject::preloadEmbeddedData(ScriptObject* options) {
    std::optional<CommandValue> converted = convertOptions(options);
    if (!converted) return;
    requireCore();
    if (!m_link || !m_link->scriptConnection()) return;
    // Loading metadata ahead of play is for files: on a connection with a server the call throws
    // and nothing is sent.
    if (!onNullConnection()) toplevel()->throwError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    command("loadMetadata", {std::move(*converted)});
}

// Ends the stream for good while its script object lives on. A second call throws in requireCore;
// the link object stays until the destructor, unbound from its connection.
void NetStreamObject::dispose() {
    requireCore();
    // The peer steps get the whole stream and could end it themselves, so m_core is tested again
    // after both of them before it is used further.
    if (m_core->peer().directPublisher()) DirectPeerStreams::unpublish(*this);
    if (m_core && m_core->peer().subscriber()) DirectPeerStreams::detachSubscriber(*this);
    if (!m_core) return;
    // The same order as in the destructor: sources of sound and pictures off first, then the way
    // back to script, then the core itself.
    detachMicrophone();
    detachCamera();
    m_core->setScriptSide(nullptr);
    m_core->teardown();
    if (m_link) m_link->unbind();
    m_core.reset();
}

void NetStreamObject::receiveAudio(bool flag) {
    command("receiveAudio", {CommandValue::of(flag)});
}

// Shares its command name with receiveVideoFPS; the type of the argument, a boolean here and a
// number there, tells the two apart.
void NetStreamObject::receiveVideo(bool flag) {
    command("receiveVideo", {CommandValue::of(flag)});
}

void NetStreamObject::receiveVideoFPS(double framesPerSecond) {
    command("receiveVideo", {CommandValue::of(framesPerSecond)});
}

// The handler name and the arguments, as one AMF0 data message (or, for an object on
// AMF3, the AMF3 form with its leading 0 byte), timestamped with the player's time.
void NetStreamObject::send(String* handlerName, const Atom* rest, uint32_t restCount) {
    coreplayer::NetStreamCore& stream = requireCore();
    // Nothing is sent unless the stream is publishing to a server; the call is then ignored
    // without an error.
    if (!stream.publishing() || onNullConnection() || !m_link || !m_link->scriptConnection()) return;
    uint64_t stackBuffer[ArgumentSpace::kStackSpaceBytes / sizeof(uint64_t)];
    // restCount is widened to 64 bits before the 1 for the handler name is added, so the size
    // can't wrap.
    ArgumentSpace space(core()->gc, (uint64_t(restCount) + 1) * sizeof(Atom), stackBuffer);
    Atom* values = reinterpret_cast<Atom*>(space.words());
    // A null handler name is still sent, as a null in first place, so the arguments keep their
    // positions.
    values[0] = handlerName ? handlerName->toAtom() : kNullObjectAtom;
    std::copy(rest, rest + restCount, values + 1);
    const bool amf3 = objectEncoding() >= net::kFirstAmf3ObjectEncoding;
    std::vector<uint8_t> encoded;
    // Values that can't be encoded end the call here, before a message has been made, so the far
    // end doesn't see half of one.
    if (!m_link->scriptConnection()->encodeValues(values, restCount + 1, !amf3, encoded)) return;
    std::vector<uint8_t> payload;
    // The byte that decodeMessage skips at the receiving end; in the AMF0 form the name's own type
    // marker comes first.
    if (amf3) payload.push_back(0);
    payload.insert(payload.end(), encoded.begin(), encoded.end());
    const uint8_t type =
        amf3 ? coreplayer::StreamMessageType::kDataAmf3 : coreplayer::StreamMessageType::kData;
    stream.sendMessage(
        coreplayer::StreamQueue::kData,
        net::RtmpMessage::make(type, stream.streamId(), m_link->playerTimeMs(), std::move(payload)), false);
}

void NetStreamObject::publish(String* name, String* type) {
    // A null name is sent as null and keeps its place, while a null or empty type is left out
    // altogether: publish("live", "") sends one argument.
    std::vector<CommandValue> arguments = {name ? CommandValue::of(utf8Copy(name)) : CommandValue::null()};
    if (type && type->length() > 0) arguments.push_back(CommandValue::of(utf8Copy(type)));
    command("publish", std::move(arguments));
}

void NetStreamObject::attachAudio(ScriptObject* microphone) {
    coreplayer::NetStreamCore& stream = requireCore();
    coreplayer::MicrophoneInstance* instance = nullptr;
    if (microphone) {
        auto* object = dynamic_cast<MicrophoneObject*>(microphone);
        instance = object ? object->instance() : nullptr;
        // An object that isn't a microphone, or has no instance behind it, leaves the attached one
        // in place; a null argument is what removes it.
        if (!instance) return;
    }
    // Attaching the same microphone again must not detach it, since that would also send the empty
    // audio message below in the middle of its sound.
    if (instance && instance == m_microphone) return;
    const bool hadMicrophone = m_microphone != nullptr;
    detachMicrophone();
    if (instance) {
        // The sink is made at the first microphone and used again for later ones, as detaching
        // leaves it alive. It refers to the core, so it serves as long as the core does.
        if (!m_audioSink) m_audioSink = std::make_unique<coreplayer::MicrophonePublisher>(stream);
        instance->attachNetStream(m_audioSink.get());
        m_microphone = instance;
    }
    // The sound that was heard ends: the server hears an empty audio message.
    if (hadMicrophone && !onNullConnection() && m_link)
        stream.sendPublishedMedia(coreplayer::StreamQueue::kAudio,
                                  net::RtmpMessage::make(coreplayer::StreamMessageType::kAudio,
                                                         stream.streamId(), m_link->playerTimeMs(), {}));
}

void NetStreamObject::detachMicrophone() {
    // The member is cleared before the search, so a call that comes back here finds nothing left
    // to detach.
    coreplayer::MicrophoneInstance* attached = std::exchange(m_microphone, nullptr);
    if (!attached || !m_audioSink) return;
    // The pointer may outlive the microphone, so it isn't followed until it has been found among
    // the instances of the live managers; until then it is just compared.
    for (coreplayer::MicrophoneInstanceManager* manager :
         coreplayer::MicrophoneInstanceManager::liveManagers())
        for (const auto& instance : manager->instances())
            if (instance.get() == attached) attached->detachNetStream(m_audioSink.get());
}

// The camera's frames go to the server while the stream publishes; a snapshot time of
// 0 or more sends one frame. Another camera, or none, takes the place of the attached
// one.
void NetStreamObject::attachCamera(ScriptObject* camera, int32_t snapshotMilliseconds) {
    coreplayer::NetStreamCore& stream = requireCore();
    coreplayer::CameraInstance* instance = nullptr;
    if (camera) {
        auto* object = dynamic_cast<CameraObject*>(camera);
        instance = object ? object->instance() : nullptr;
        if (!instance) return;
        // The same camera with a negative snapshot time is already as asked. With 0 or more the
        // call goes on, detaching and attaching it again so that the snapshot is taken.
        if (instance == m_camera && instance->hasStream(&stream) && snapshotMilliseconds < 0) return;
    }
    detachCamera();
    if (!instance) return;
    instance->attachStream(&stream, snapshotMilliseconds);
    // The liveness token is stored beside the raw pointer and must be replaced along with it,
    // since detachCamera trusts the pointer for as long as the token hasn't expired.
    m_camera = instance;
    m_cameraAlive = instance->liveness();
}

// Also from the destructor, where neither the player nor its cameras may be left.
void NetStreamObject::detachCamera() {
    coreplayer::CameraInstance* attached = std::exchange(m_camera, nullptr);
    // Both members are emptied before the camera is called. A camera that is already gone has an
    // expired token and is skipped, as its pointer must not be followed.
    const bool alive = !std::exchange(m_cameraAlive, {}).expired();
    if (attached && alive && m_core) attached->detachStream(m_core.get());
}

void NetStreamObject::step(int32_t frames) {
    requireCore().step(frames);
}

void NetStreamObject::pause() {
    // The command carries the wanted state and the present position in milliseconds, so a stream
    // at 12.5 seconds sends true and 12500.
    command("pause", {CommandValue::of(true), CommandValue::of(requireCore().streamTime() * 1000)});
}

void NetStreamObject::resume() {
    command("pause", {CommandValue::of(false), CommandValue::of(requireCore().streamTime() * 1000)});
}

void NetStreamObject::togglePause() {
    // Undefined in place of true or false asks for the opposite of the present state, which the
    // caller doesn't have to know.
    command("pause", {CommandValue::undefined(), CommandValue::of(requireCore().streamTime() * 1000)});
}

void NetStreamObject::seek(double offset) {
    // NaN would pass through the multiplication unchanged, so it becomes 0, the start of the
    // stream. Negative offsets are passed on scaled like the others.
    command("seek", {CommandValue::of(std::isnan(offset) ? 0.0 : offset * 1000)});
}

// Inside the stream's own status handler the close waits for the next play. A
// direct-connections publisher unpublishes first; a stream that played from a peer
// tells it stopped.
void NetStreamObject::close() {
    if (!m_core) return;
    // The peer step works on the whole stream and may end it, hence the second test of m_core
    // before the close is asked for.
    DirectPeerStreams::beforeClose(*this, m_link.get());
    if (m_core) m_core->requestClose();
}

// ----- properties

double NetStreamObject::get_bufferTime() {
    // The core counts in milliseconds and script in seconds; dividing by 1000.0 keeps the
    // fraction, so 1500 reads as 1.5.
    return m_core ? m_core->bufferTime() / 1000.0 : 0;
}

// A stream without a server buffers at least its adaptive step.
void NetStreamObject::set_bufferTime(double bufferTime) {
    // Without a core the value is dropped in silence, whereas set_bufferTimeMax and its neighbours
    // throw through requireCore.
    if (!m_core) return;
    uint32_t ms = coreplayer::scriptSecondsToMs(bufferTime);
    if (onNullConnection()) ms = std::max(ms, m_core->adaptiveBufferStep());
    m_core->setBufferTime(ms);
}

double NetStreamObject::get_bufferLength() {
    return m_core ? m_core->bufferLengthMs() / 1000.0 : 0;
}

// A stream the platform's media player plays has that player's time.
double NetStreamObject::get_time() {
    if (!m_core) return 0;
    // The controller may have no time of its own to give, and the stream's then applies, as it
    // does for a server stream without a controller.
    if (coreplayer::FileStreamController* controller = m_core->fileController())
        if (std::optional<double> time = controller->nativeTime()) return *time;
    return m_core->streamTime();
}

namespace {

// Only a file source loads bytes; a server stream has none of its own.
coreplayer::ProgressiveFileSource* fileSourceOf(coreplayer::NetStreamCore* core) {
    // Null at a step means there is nothing to count: no core, no file controller, or a controller
    // that has no source of its own.
    coreplayer::FileStreamController* controller = core ? core->fileController() : nullptr;
    return controller ? controller->source() : nullptr;
}

uint32_t byteCount(int64_t count) {
    // Byte counts are 64 bits wide inside and 32 for script: a negative count reads as 0, and
    // 5000000000 stops at 4294967295 instead of wrapping to a small number.
    return uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX));
}

}  // namespace

uint32_t NetStreamObject::get_bytesLoaded() {
    coreplayer::ProgressiveFileSource* source = fileSourceOf(m_core.get());
    return source ? byteCount(source->bytesLoaded()) : 0;
}

uint32_t NetStreamObject::get_bytesTotal() {
    coreplayer::ProgressiveFileSource* source = fileSourceOf(m_core.get());
    // With a file source its length is the answer even when it is 0; the platform player's total
    // is asked for when there is no source.
    if (source) return byteCount(source->totalLength());
    coreplayer::FileStreamController* controller = m_core ? m_core->fileController() : nullptr;
    if (std::optional<int64_t> total = controller ? controller->nativeBytesTotal() : std::nullopt)
        return byteCount(*total);
    return 0;
}

double NetStreamObject::get_currentFPS() {
    return m_core ? m_core->currentFps() : 0;
}

double NetStreamObject::get_liveDelay() {
    // The length of the live queue is the delay, and it has a meaning in direct mode alone;
    // otherwise script reads 0.
    return m_core && m_core->directMode() ? m_core->liveQueue().length() / 1000.0 : 0;
}

void NetStreamObject::appendBytes(ScriptObject* bytes) {
    coreplayer::FileStreamController* controller = m_core ? m_core->fileController() : nullptr;
    // Bytes are taken while the stream is generating data, which play(null) starts for content of
    // version 10 and up. In another state, or for null, the call throws and appends nothing.
    if (!controller || !m_core->dataGeneration() || !bytes) toplevel()->throwTypeError(ErrorId::InvalidParam);
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->byteArray();
    std::vector<uint8_t> copy;
    {
        // The guard covers the copy alone and is released at the end of this block, so the
        // controller works on bytes that script can no longer change.
        ByteArrayUseGuard guard(toplevel(), array);
        copy.assign(array.readableArray(), array.readableArray() + array.length());
    }
    controller->appendBytes(copy.data(), copy.size());
}

void NetStreamObject::appendBytesAction(String* action) {
    coreplayer::FileStreamController* controller = m_core ? m_core->fileController() : nullptr;
    // An action the controller doesn't know is reported like a missing argument, so script gets
    // the same error for both.
    if (!controller || !action || !controller->appendBytesAction(utf8Copy(action)))
        toplevel()->throwTypeError(ErrorId::InvalidParam);
}

bool NetStreamObject::get_checkPolicyFile() {
    // The flag is read when a transfer is asked for, in afterPolicyCheck, so setting it later
    // leaves a running download as it is.
    return m_core && m_core->checkPolicyFile();
}

void NetStreamObject::set_checkPolicyFile(bool check) {
    if (m_core) m_core->setCheckPolicyFile(check);
}

double NetStreamObject::get_maxPauseBufferTime() {
    return m_core ? m_core->maxPauseBufferTime() / 1000.0 : 0;
}

void NetStreamObject::set_maxPauseBufferTime(double seconds) {
    requireCore().setMaxPauseBufferTime(coreplayer::scriptSecondsToMs(seconds));
}

double NetStreamObject::get_bufferTimeMax() {
    return m_core ? m_core->bufferTimeMax() / 1000.0 : 0;
}

void NetStreamObject::set_bufferTimeMax(double seconds) {
    requireCore().setBufferTimeMax(coreplayer::scriptSecondsToMs(seconds));
}

double NetStreamObject::get_backBufferTime() {
    return m_core ? m_core->backBufferTime() / 1000.0 : 0;
}

void NetStreamObject::set_backBufferTime(double seconds) {
    requireCore().setBackBufferTime(coreplayer::scriptSecondsToMs(seconds));
}

double NetStreamObject::get_backBufferLength() {
    // Without seeking inside the buffer there is nothing kept behind the play position to report,
    // so the length is 0 whatever backBufferTime says.
    return m_core && m_core->inBufferSeekAvailable() ? m_core->buffer().backBufferLength() / 1000.0 : 0;
}

bool NetStreamObject::get_useHardwareDecoder() {
    return requireCore().useHardwareDecoder();
}

void NetStreamObject::set_useHardwareDecoder(bool use) {
    coreplayer::NetStreamCore& stream = requireCore();
    // A play, play2, pause or seek closes the choice, and from then on the setter throws instead
    // of changing the decoder of a running stream.
    if (!stream.hardwareChoiceOpen()) toplevel()->throwError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    stream.setUseHardwareDecoder(use);
}

bool NetStreamObject::get_inBufferSeek() {
    // Tells whether seeking in the buffer can be used now, which need not match what
    // set_inBufferSeek asked for.
    return m_core && m_core->inBufferSeekAvailable();
}

void NetStreamObject::set_inBufferSeek(bool on) {
    requireCore().setInBufferSeek(on);
}

uint32_t NetStreamObject::get_decodedFrames() {
    return m_core ? m_core->decodedFrames() : 0;
}

uint32_t NetStreamObject::get_videoCodec() {
    return m_core ? m_core->videoCodecId() : 0;
}

uint32_t NetStreamObject::get_audioCodec() {
    return m_core ? m_core->audioCodecId() : 0;
}

SoundTransformObject* NetStreamObject::get_soundTransform() {
    coreplayer::NetStreamCore& stream = requireCore();
    // Script gets a new object made from the present values. Changing it alters nothing in the
    // stream until it is handed to set_soundTransform.
    return SoundTransformObject::create(
        toplevel(), stream.hasAudioChannel() ? stream.soundTransform() : coreplayer::SoundXform{});
}

// The declaration types the argument as a SoundTransform, which the call has checked.
void NetStreamObject::set_soundTransform(ScriptObject* value) {
    if (!value) return;
    requireCore().setSoundTransform(static_cast<SoundTransformObject*>(value)->toSoundXform());
}

// Rates and counts by message kind (0 all, 8 audio, 9 video, 18 data); buffers of kind 0
// audio, 1 video, 2 data. Round trips and losses are measured on peer-to-peer flows
// only, which these streams do not have.
ScriptObject* NetStreamObject::get_info() {
    if (!m_core) return nullptr;
    AvmCore* vm = core();
    coreplayer::NetStreamCore& stream = *m_core;
    // The saved messages are decoded at the first read after dropCachedMetadata and kept, so
    // repeated reads return the same objects. The flag is set before decoding starts.
    if (!std::exchange(m_savedDataRead, true)) {
        // The atoms go through the collector's write barrier because this object may have been
        // marked already; a plain store could let the new value be freed.
        AvmCore::atomWriteBarrier(vm->gc, this, reinterpret_cast<Atom*>(&m_metaData),
                                  savedValue(stream.metaData(), "onMetaData"));
        AvmCore::atomWriteBarrier(vm->gc, this, reinterpret_cast<Atom*>(&m_xmpData),
                                  savedValue(stream.xmpData(), "onXMPData"));
    }
    auto number = [&](double value) { return vm->doubleToAtom(value); };
    auto text = [&](const std::string& value) {
        return value.empty() ? kNullStringAtom : stringToAtom(vm->newStringUTF8FromCString(value.c_str()));
    };
    // Copied to locals, which stay on the stack while the calls below allocate numbers and
    // strings.
    const Atom metaData = m_metaData.get();
    const Atom xmpData = m_xmpData.get();
    // The values are handed over by position, so their order must stay that of the class
    // constructor's parameters.
    const Atom values[] = {
        number(stream.bytesPerSecond(0)),
        number(stream.byteCount(0)),
        number(stream.maxBytesPerSecond()),
        number(stream.bytesPerSecond(8)),
        number(stream.byteCount(8)),
        number(stream.bytesPerSecond(9)),
        number(stream.byteCount(9)),
        number(stream.bytesPerSecond(18)),
        number(stream.byteCount(18)),
        number(stream.playbackBytesPerSecond()),
        number(stream.droppedFrames()),
        number(stream.bufferByteLength(0)),
        number(stream.bufferByteLength(1)),
        number(stream.bufferByteLength(2)),
        number(stream.bufferLength(0)),
        number(stream.bufferLength(1)),
        number(stream.bufferLength(2)),
        number(0),
        number(0),
        number(0),
        isObjectAtom(metaData) ? metaData : kNullObjectAtom,
        isObjectAtom(xmpData) ? xmpData : kNullObjectAtom,
        text(stream.connectionUri()),
        text(stream.playName()),
        stream.isLive() ? kTrueAtom : kFalseAtom,
    };
    // The info class is found by its index in the built-in block, so script that defines a class
    // of the same name doesn't change what is made here.
    return constructBlockClass(toplevel(), ClassBlock::Api,
                               abcblock::Api::vantor_net_NetStreamInfo::classIndex, values,
                               std::size(values));
}

// The saved values of a data message named `name` (any case) and its one value: that
// value; anything else is null.
Atom NetStreamObject::savedValue(const std::vector<uint8_t>& values, const char* name) {
    // The core saves the payload without its message, so an AMF0 data message is put around it to
    // go through the same decoder as a live one.
    if (values.empty()) return kNullObjectAtom;
    net::RtmpMessage message;
    message.type = coreplayer::StreamMessageType::kData;
    message.payload = values;
    auto decoded = decodeMessage(toplevel(), message);
    // A saved payload of "onMetaData" and one object gives that object. With a second value behind
    // it the size is 3 and the result is null.
    if (!decoded || decoded->size() != 2) return kNullObjectAtom;
    const std::optional<std::string> handler = decoded->text(0);
    return handler && strcasecmp(handler->c_str(), name) == 0 ? decoded->at(1) : kNullObjectAtom;
}

void NetStreamObject::dropCachedMetadata() {
    // Clears the flag but keeps the old atoms: they are replaced at the next get_info, when the
    // core's saved data is decoded again.
    m_savedDataRead = false;
}

Atom NetStreamObject::get_client() {
    return m_client ? m_client->toAtom() : toAtom();
}

void NetStreamObject::set_client(Atom object) {
    if (!isObjectAtom(object)) toplevel()->throwTypeError(ErrorId::InvalidParam);
    ScriptObject* client = atomObject(object);
    // A client that is the stream itself is stored as null, which get_client and invokeClient read
    // as the stream. That keeps one form for the default.
    m_client = client == this ? nullptr : client;
}

uint32_t NetStreamObject::objectEncoding() const {
    // Read from the connection at each use, so after attach it is the new connection's encoding
    // that counts. Without an owner it is 0, which send treats as AMF0.
    auto* owner = dynamic_cast<NetConnectionObject*>(m_connection.get());
    return owner ? owner->get_objectEncoding() : 0;
}

// ----- what reaches script

coreplayer::StreamScriptSide::Delivery NetStreamObject::deliverStatus(const std::string& code,
                                                                      const std::string& level,
                                                                      const std::string& description,
                                                                      const std::string& details) {
    // Description and details start unset and are filled when they have text, so an empty one is
    // absent from the status rather than an empty string.
    net::NetStatus status{code, level, {}, {}};
    if (!description.empty()) status.description = description;
    if (!details.empty()) status.details = details;
    Delivery delivery;
    // The core learns from this whether a handler took the status.
    delivery.handlerCalled = dispatchNetStatus(*this, status);
    return delivery;
}

// A handler's exception stays with the handler.
bool NetStreamObject::invokeClient(const std::string& name, const Atom* arguments, uint32_t count) {
    // Without a client of its own the stream is asked for the method, so handlers defined on a
    // subclass are found too.
    return callClientFunction(*this, m_client ? m_client.get() : this, name, arguments, count, nullptr,
                              false);
}

// The server's "onStatus" on this stream: what the stream itself takes from it, then the
// status for script.
void NetStreamObject::onServerCommand(const net::RtmpMessage& message) {
    // A command holds its name at 0, its transaction id at 1 and its arguments from 3 on; value 2
    // isn't used here.
    auto values = decodeMessage(toplevel(), message);
    if (!values || values->size() < 3) return;
    const std::optional<std::string> name = values->text(0);
    if (!name) return;
    // A subscriber's stream offers the command to the peer code first, and what that takes goes no
    // further.
    if (m_core->peer().subscriber() && DirectPeerStreams::onPeerCommand(*this, *name, *values)) return;
    // The stream keeps no responders of its own commands: their answers have no one to
    // go to.
    if (strcasecmp(name->c_str(), "_result") == 0 || strcasecmp(name->c_str(), "_error") == 0) return;
    // The names above are compared without regard to case, but "onStatus" has to match exactly;
    // other names are calls for the client.
    if (*name != "onStatus") {
        answerRemoteCall(*name, *values);
        return;
    }
    const Atom info = values->at(3);
    // A status that carries no object has nothing to read a code from and is dropped.
    if (!isObjectAtom(info)) return;
    AvmCore* vm = core();
    m_core->onServerStatus(
        textMember(vm, toplevel(), info, "code"), textMember(vm, toplevel(), info, "level"),
        textMember(vm, toplevel(), info, "description"), textMember(vm, toplevel(), info, "details"));
}

// The other end calls a method of the stream's client. With a transaction id it hears
// "_result" with what the method answered, or "_error" when there is no such method.
void NetStreamObject::answerRemoteCall(const std::string& name, const ScriptCommandValues& values) {
    std::vector<Atom> arguments;
    for (size_t i = 3; i < values.size(); ++i) arguments.push_back(values.at(i));
    // The method called may let go of the last reference to this stream; the hold keeps it from
    // being collected until the answer has been sent.
    storage::ScriptObjectHold hold(this);
    Atom answer = kUndefinedAtom;
    const bool called = callClientFunction(*this, m_client ? m_client.get() : this, name, arguments.data(),
                                           uint32_t(arguments.size()), &answer, true);
    const std::optional<double> id = values.number(1);
    // The range is tested before the cast, as converting a double outside it is undefined, and NaN
    // fails the comparison too. 7 gives 7, while 0, -1 or a missing id gives 0, which means no
    // answer is wanted.
    const uint32_t transactionId = id && *id >= 1 && *id <= 4294967295.0 ? uint32_t(*id) : 0;
    // The method has run by now and may have disposed of the stream, so the core is looked at
    // after the call.
    if (!transactionId || !m_core) return;
    std::vector<uint8_t> encoded;
    if (called) {
        ScriptNetConnection* connection = m_link ? m_link->scriptConnection() : nullptr;
        // An answer that can't be encoded still counts as called: the far end gets a result with
        // no value bytes rather than an error.
        if (!connection || !connection->encodeValues(&answer, 1, false, encoded)) encoded.clear();
    }
    m_core->sendCallAnswer(transactionId, called ? &encoded : nullptr);
}

// A data message of the stream: its name calls the client's method of that name with the
// further values; "onMetaData" is kept for the stream too.
void NetStreamObject::onDataMessage(const net::RtmpMessage& message) {
    auto values = decodeMessage(toplevel(), message);
    if (!values || values->size() == 0) return;
    const std::optional<std::string> name = values->text(0);
    if (!name) return;
    // The core sees the name first and can keep the message for itself, in which case neither the
    // client nor an event hears it.
    if (!m_core->takeDataMessageName(*name, message)) return;
    std::vector<Atom> arguments;
    for (size_t i = 1; i < values->size(); ++i) arguments.push_back(values->at(i));
    invokeClient(*name, arguments.data(), uint32_t(arguments.size()));
    // The client's method may have disposed of the stream, which ends the message there. Otherwise
    // the event gets the time in seconds, so a timestamp of 1500 is given as 1.5.
    if (m_core)
        dispatchDataEvent(message.timestamp / 1000.0, *name, arguments.data(), uint32_t(arguments.size()));
}

// Content of version 12 and later hears each data message for script also as a
// NetDataEvent "mediaTypeData", its info {handler, args}, when it listens for one.
void NetStreamObject::dispatchDataEvent(double timestamp, const std::string& name, const Atom* arguments,
                                        uint32_t count) {
    if (!m_core || m_core->swfVersion() < 12) return;
    AvmCore* vm = core();
    String* type = vm->internStringLatin1("mediaTypeData");
    // Asked before anything is allocated, so a stream without such a listener pays nothing for its
    // data messages.
    if (!hasEventListener(type)) return;
    // The frame has to be in place before the try block, since the catch uses it to restore the
    // machine's state.
    ExceptionFrame frame(vm);
    try {
        ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
        ArrayObject* values =
            static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
        values->push(arguments, count);
        info->setAtomProperty(
            vm->internStringLatin1("handler")->toAtom(),
            vm->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))->toAtom());
        info->setAtomProperty(vm->internStringLatin1("args")->toAtom(), values->toAtom());
        dispatchNetDataEvent(type, false, false, timestamp, info);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        // The exception is reported and ends here, so a failing listener doesn't stop the frame
        // step that delivered the message.
        vm->reportUncaughtErrorForObject(this, vm->currentException);
    }
}

// The file played to its last picture without a play status of its own: the client's
// onPlayStatus hears {level: "status", code: "NetStream.Play.Complete"}, and so does a
// data event at the stream's time.
void NetStreamObject::playComplete() {
    if (!m_core) return;
    AvmCore* vm = core();
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    info->setAtomProperty(vm->internStringLatin1("level")->toAtom(),
                          vm->internStringLatin1("status")->toAtom());
    info->setAtomProperty(vm->internStringLatin1("code")->toAtom(),
                          vm->internStringLatin1("NetStream.Play.Complete")->toAtom());
    const Atom argument = info->toAtom();
    // The time is read before the client is called, because its method may dispose of the stream
    // and leave no core to ask.
    const double time = m_core->streamTime();
    invokeClient("onPlayStatus", &argument, 1);
    dispatchDataEvent(time, "onPlayStatus", &argument, 1);
}

// What the platform's media player tells of the video: its duration and natural size.
void NetStreamObject::nativeMetaData(double duration, int32_t width, int32_t height) {
    if (!m_core) return;
    AvmCore* vm = core();
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    info->setAtomProperty(vm->internStringLatin1("duration")->toAtom(), vm->doubleToAtom(duration));
    info->setAtomProperty(vm->internStringLatin1("width")->toAtom(), intToAtom(width));
    info->setAtomProperty(vm->internStringLatin1("height")->toAtom(), intToAtom(height));
    const Atom argument = info->toAtom();
    // Goes to the client alone: no data event is sent, and the value isn't stored for get_info.
    invokeClient("onMetaData", &argument, 1);
}

// ----- the file stream's host

std::string NetStreamObject::resolveUrl(const std::string& name) {
    // Relative names are taken from the URL of the content that made the stream. Without a context
    // the base is empty.
    const net::UrlResolution base(m_securityContext ? m_securityContext->url : std::string());
    return net::UrlResolution(name, &base).url();
}

coreplayer::CorePlayer* NetStreamObject::player() {
    coreplayer::PlayerAvmCore* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

bool NetStreamObject::allowUrl(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    // Judged against the same stored context that resolveUrl uses. Without a player nothing can be
    // judged, and the answer is no.
    return owner && owner->urlDataReadAllowed(url, m_securityContext);
}

// A refused application URL names no file: its path is one that cannot be opened.
std::string NetStreamObject::localPath(const std::string& url) {
    // The result has three meanings: an empty string says the URL isn't local, "/nonexistent/"
    // says it is local but must not open, and another text is the path to read.
    const net::UrlResolution resolved(url);
    switch (resolved.kind()) {
        case net::UrlResolution::KindApp:
        case net::UrlResolution::KindAppStorage: {
            const storage::ApplicationUrlPath path =
                storage::ApplicationUrl::realPathOf(url, storage::ApplicationFileRoots::installed());
            return path.isRefused() ? std::string("/nonexistent/") : path.nativePath;
        }
        case net::UrlResolution::KindLocal:
            if (resolved.scheme() == "file") {
                // The URL's path is percent-encoded and a file system path isn't: "my%20clip.flv"
                // has to become "my clip.flv". A path that can't be decoded, or is empty, is
                // treated as refused.
                const std::optional<std::string> path = storage::FilePath::percentDecoded(resolved.path());
                return path && !path->empty() ? *path : std::string("/nonexistent/");
            }
            return std::string("/nonexistent/");
        default:
            return {};
    }
}

std::optional<std::string> NetStreamObject::mapMediaUrl(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->mapMediaUrl(url) : std::nullopt;
}

coreplayer::SecurityContext* NetStreamObject::mediaContext(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    // The media's own context follows from its URL and the stream's content version. downloadMoved
    // asks again after a redirect, as the URL then differs.
    return owner && m_core ? owner->securityContexts.getMediaContext(url, m_core->swfVersion()) : nullptr;
}

// The player's file manager makes the file, when the player has one; else downloads
// stay in memory. The file is made when the download's first bytes arrive, on the
// player's thread.
std::unique_ptr<coreplayer::MediaByteStream> NetStreamObject::makeTemporaryStream() {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return nullptr;
    // The function keeps a bare pointer to the player and runs later, so the player must still
    // exist when the file is made.
    return std::make_unique<coreplayer::TempFileByteStream>(
        [owner] { return storage::TemporaryFile::create(owner->createFileManager()); });
}

void NetStreamObject::requestDownload(const std::string& url, bool) {
    // The URL is captured by value because the policy check may answer long after the caller's
    // string is gone.
    afterPolicyCheck(url, [this, url] { startDownload(url); });
}

// With checkPolicyFile a transfer (ours or the platform player's) waits until the policy
// file of the URL's domain has been asked for the caller's content; whatever it says, the
// file then loads (what the verdict opens to the content is decided where its media is
// read).
void NetStreamObject::afterPolicyCheck(const std::string& url, std::function<void()> then) {
    coreplayer::CorePlayer* owner = player();
    net::PolicyFileManager* policyFiles = owner ? owner->policyFileManager() : nullptr;
    // Without a check to wait for, the transfer starts inside this call.
    if (!m_core || !m_core->checkPolicyFile() || !policyFiles) {
        then();
        return;
    }
    auto check = std::make_unique<net::UrlPolicyCheck>();
    // The request names the content that made the stream as the one asking, through its URL and
    // sandbox; without a context these are an empty URL and 0.
    check->requesterUrl = m_securityContext ? m_securityContext->url : std::string();
    check->requesterSandbox = m_securityContext ? m_securityContext->sandboxType : 0;
    check->targetUrl = url;
    auto waiting = std::make_shared<bool>(true);
    // The stream's member is the token's lasting owner. Storing a new one lets go of the old, so a
    // second request makes the callback of the first do nothing.
    m_policyWait = waiting;
    // The check holds the stream only weakly: a stream stopped or collected meanwhile
    // lets go of its token first.
    check->callback = [this, then = std::move(then), token = std::weak_ptr<bool>(waiting)](bool) {
        // Tested before anything else, because this may point to a destroyed stream once the token
        // has gone; the destructor drops it through cancelDownloads.
        if (token.expired()) return;
        m_policyWait.reset();
        then();
    };
    // The token is stored before this call, so an answer given at once, from inside it, still
    // finds the token alive.
    net::VantorSecurity::checkRequest(std::move(check), *policyFiles);
}

void NetStreamObject::startDownload(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    // The length of the previous file must not carry over; until the new one is reported, data is
    // handed on with a total of 0.
    m_downloadTotal = 0;
    m_download = owner && m_core ? NetStreamLoader::open(*owner, *this, url, m_core->swfVersion()) : nullptr;
    // The refusal is just noted here. processFrame ends the file at its next step, so the source
    // doesn't finish inside the call that asked for the download.
    if (!m_download) m_downloadRefused = true;
}

void NetStreamObject::cancelDownloads() {
    // Dropping the token stops a transfer that is still waiting for its policy file; the lines
    // below deal with one that was refused or has started.
    m_policyWait.reset();
    m_downloadRefused = false;
    // The member is emptied before detach, so a loaderGone call that comes back during it finds no
    // match.
    if (NetStreamLoader* download = std::exchange(m_download, nullptr)) download->detach();
}

void NetStreamObject::loaderGone(const net::URLStreamCallback* loader) {
    // The comparison matters when a new download has begun: an older loader that goes late must
    // not clear the pointer to the current one.
    if (loader == m_download) m_download = nullptr;
}

// Looked up at each use, since the controller and its source can change or go between two
// callbacks of the loader.
coreplayer::ProgressiveFileSource* NetStreamObject::fileSource() {
    coreplayer::FileStreamController* controller = m_core ? m_core->fileController() : nullptr;
    return controller ? controller->source() : nullptr;
}

void NetStreamObject::downloadMoved(const std::string& url) {
    // After a redirect the media belongs to the address it came from, so its source gets the
    // context of that address.
    if (coreplayer::ProgressiveFileSource* source = fileSource())
        source->setSecurityContext(mediaContext(url));
}

void NetStreamObject::downloadSized(int64_t length) {
    // Kept until the bytes arrive, as the source takes the total together with the data.
    m_downloadTotal = length;
}

void NetStreamObject::downloadData(const uint8_t* bytes, uint32_t count) {
    if (coreplayer::ProgressiveFileSource* source = fileSource())
        source->appendData(bytes, count, m_downloadTotal);
}

void NetStreamObject::downloadEnded() {
    // A null pointer with a count of 0 is the end mark. The loader doesn't pass on empty data, so
    // a transfer can't give this mark by accident.
    if (coreplayer::ProgressiveFileSource* source = fileSource()) source->appendData(nullptr, 0, 0);
}

void NetStreamObject::deliverData(const net::RtmpMessage& message) {
    onDataMessage(message);
}

// ----- the connection's frame step

void NetStreamObject::processFrame(NetStreamLink& link) {
    if (!m_core) return;
    // The messages are taken from the link as one batch before script runs. Once a handler has
    // disposed of the stream the rest are skipped, yet still handed back.
    for (auto& message : link.takeCommands(kCommandsPerFrame)) {
        if (m_core) onServerCommand(*message);
        link.releaseReceived(*message);
    }
    // A file stream's controller gives out its data messages and its source's statuses.
    if (coreplayer::FileStreamController* controller = m_core ? m_core->fileController() : nullptr) {
        // The flag is cleared as it is read, so a refused download gives its source the end mark
        // once.
        if (std::exchange(m_downloadRefused, false))
            if (coreplayer::ProgressiveFileSource* source = controller->source())
                source->appendData(nullptr, 0, 0);
        // Ending the source can run script that closes or replaces the file, so the controller is
        // fetched afresh before it is stepped.
        if (!m_core || !(controller = m_core->fileController())) return;
        // When the controller's step answers false the frame ends here, with no decoding.
        if (!controller->frameStep()) return;
        if (m_core) m_core->decodeStep();
        return;
    }
    // A stream without a file controller hands out its own data messages as they fall due,
    // stopping at the first moment there is none, and leaves the rest for later frames.
    for (size_t i = 0; i < kDataMessagesPerFrame && m_core; ++i) {
        coreplayer::StreamMessagePtr message = m_core->takeDueDataMessage();
        if (!message) break;
        onDataMessage(*message);
        m_core->releaseMessage(std::move(message));
    }
    // Decoding follows the messages, so script has heard the data that is due before the frame's
    // picture is worked on.
    if (m_core) m_core->decodeStep();
}

}  // namespace Quenvar
