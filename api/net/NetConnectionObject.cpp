/*
 * Turns the script's connection calls into work on a core made on demand, and brings statuses,
 * server calls and remoting results back to script. A connect checks its URL, closes what the core
 * had, then branches to a serverless, a remoting or a media-server connection. The core, the URL
 * text and the caller's security context stay in the object between calls, and later getters and
 * remoting posts read them. Listeners run script in the middle of a status dispatch, so connect
 * and close both test for that before they close anything.
 */
#include "api/net/NetConnectionObject.h"

#include <strings.h>
#include <string_view>
#include <utility>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetCallbacks.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/RemotingStreamLoader.h"
#include "api/net/ScriptNetConnection.h"
#include "api/net/VantorNetScript.h"
#include "display/swf/ScriptPlayer.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/NetConnectionCore.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Null when the VM's core is no PlayerAvmCore; the callers test for that before they ask for the
// player.
coreplayer::PlayerAvmCore* connectionPlayerCore(AvmCore* core) {
    return dynamic_cast<coreplayer::PlayerAvmCore*>(core);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The size test comes first because a string_view need not end in a NUL. "RTMPE:x" matches
    // "rtmpe:", while "rtmp" already fails on its length.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

NetConnectionObject::NetConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    auto* connections = static_cast<NetConnectionClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_NetConnection::classIndex));
    // The class default is copied once, so changing it later affects only objects made afterwards.
    // Without the class object the encoding is 3.
    m_objectEncoding = connections ? connections->get_defaultObjectEncoding() : 3;
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    if (coreplayer::ScriptPlayer* movie = code ? code->movie() : nullptr) {
        // The object keeps a counted reference to the handle and not the movie pointer itself.
        // creatorMovie reads the handle's player afresh each time, and the destructor gives the
        // reference back.
        m_creatorMovie = movie->getHandle();
        m_creatorMovie->retain();
    }
}

coreplayer::ScriptPlayer* NetConnectionObject::creatorMovie() const {
    return m_creatorMovie ? m_creatorMovie->player : nullptr;
}

// A remote object bound to the connection keeps this object alive, and so does a
// running transport: a core that goes with its object has neither.
NetConnectionObject::~NetConnectionObject() {
    // The loaders are detached while m_core still exists, and the core is told that its owner is
    // going before the unique_ptr destroys it after this body.
    cancelRemoting();
    if (m_core) m_core->detachOwner();
    if (m_creatorMovie) m_creatorMovie->release();
}

bool NetConnectionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_client);
    gc->traceObjectPointer(m_unconnectedPeerStreams);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

bool NetConnectionObject::hasConnectionCore() const {
    return m_core && m_core->hasConnectionCore();
}

// The content whose code calls, or the root's outside any code.
coreplayer::SecurityContext* NetConnectionObject::callerSecurityContext() {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    // The running code's own context wins. The result can still be null when there is no player,
    // so the users of this value test it.
    if (code && code->securityContext()) return code->securityContext();
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    return playerCore && playerCore->player() ? playerCore->player()->getRootSecurityContext() : nullptr;
}

ScriptNetConnection& NetConnectionObject::madeCore() {
    // One core serves the object for its whole life: a later connect closes and reuses it. It is
    // handed a null player when the VM's core has none to give.
    if (!m_core) {
        coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
        m_core = std::make_unique<ScriptNetConnection>(playerCore ? playerCore->player() : nullptr, *this);
    }
    return *m_core;
}

// The URL, completed against the caller's own, and the caller's right to it; what is
// refused raises before any connection work.
std::optional<std::string> NetConnectionObject::checkedConnectUrl(String* command, const std::string& text,
                                                                  coreplayer::SecurityContext* caller) {
    const net::UrlResolution base(caller ? caller->url : std::string());
    const std::optional<std::string> target = net::NetConnectionCore::normalizeUrl(text, base);
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    // Leading blanks are dropped only for the "asfunction:" test, so " ASFunction:go" is refused
    // as well. The rest of the method goes on with the text as given.
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    if (playerToplevel && startsWithIgnoringCase(trimmed, "asfunction:"))
        playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::ScriptCallUrlRefused, command);
    // A bare "rtmfp:", in any letter case, may go on without a normalized form. Any other text
    // that cannot be normalized raises ArgumentError.
    if (!target && strcasecmp(text.c_str(), "rtmfp:") != 0)
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || !playerToplevel) return target;
    // The normalized URL is what gets checked; the raw text stands in only for the bare "rtmfp:"
    // that has no normalized form.
    const uint32_t verdict = net::VantorSecurity::checkUrlAccess(target.value_or(text), caller,
                                                                 coreplayer::urlAccessEnvironmentOf(*player),
                                                                 net::UrlAccessMode::DataRead, false);
    if (verdict != net::kAccessAllowed)
        VantorNetScript::throwSecurityErrorForResult(playerToplevel, int32_t(verdict),
                                                     "NetConnection.connect",
                                                     caller ? caller->url : std::string(), text);
    return target;
}

// The old connection of the object, if any, is closed first ("NetConnection.Connect.Closed"
// when it was up); the new URL is kept in "uri". The connect raises IOError 2129 when it
// fails at once, after the object heard "NetConnection.Connect.Failed".
void NetConnectionObject::connect(String* command, const Atom* rest, uint32_t restCount) {
    // Null and empty commands part ways here: null leaves no text and leads to a serverless
    // connection, while "" is a text that fails below.
    const std::optional<std::string> text = command ? std::optional(utf8Copy(command)) : std::nullopt;
    coreplayer::SecurityContext* caller = callerSecurityContext();
    // Runs before the core is made or closed, so a refused URL raises with the earlier connection
    // and its uri untouched.
    const std::optional<std::string> target = text ? checkedConnectUrl(command, *text, caller) : std::nullopt;
    ScriptNetConnection& connection = madeCore();
    // A connect from inside one of this connection's own status handlers stops here, before the
    // close below could end the connection whose event is still being delivered.
    if (connection.inStatusDispatch())
        toplevel()->throwIOError(coreplayer::PlayerErrorId::ConnectInStatusHandler);
    // Cleared ahead of the close, so a listener that hears the old connection end reads a null
    // uri. The new text is stored only after that.
    m_uri.reset();
    connection.close(false);
    // After connect(null) the uri reads as the four-letter string "null", not as a null reference.
    m_uri = text.value_or("null");
    // Kept beyond this call because postRemoting hands it to the loader of each batch, which may
    // start when other code is running.
    m_securityContext = caller;

    // Without a caller the version counts as 0, so the encrypted-scheme test below applies only to
    // callers of version 8 or more. For others an "rtmpe:" URL goes on to protocolKindOf.
    const int32_t swfVersion = caller ? caller->swfVersion : 0;
    bool accepted = false;
    if (!text) {
        connection.connectWithoutServer();
        accepted = true;
    } else if (text->empty() || (swfVersion >= 8 && (startsWithIgnoringCase(*text, "rtmpe:") ||
                                                     startsWithIgnoringCase(*text, "rtmpte:")))) {
        // No encrypted media-server connections.
        dispatchStatus({"NetConnection.Connect.Failed", "error", {}, {}});
    } else {
        // The kind is judged from the text as the script wrote it, while the connection is made to
        // the normalized URL when there is one.
        const int32_t kind = net::NetConnectionCore::protocolKindOf(*text);
        if (kind == net::NetConnectionIO::kHttp) {
            // Accepted here means only that the gateway was taken on. Trouble with a request comes
            // later, through remotingFailed or remotingRefused, and not as an IOError from
            // connect.
            connection.connectRemoting(target.value_or(*text));
            accepted = true;
        } else {
            net::ConnectCommand connectCommand;
            connectCommand.objectEncoding = m_objectEncoding;
            // For content from a "file:" URL the field stays unset, so no local path goes out in
            // the connect command.
            if (caller && !startsWithIgnoringCase(caller->url, "file:")) connectCommand.swfUrl = caller->url;
            connectCommand.pageUrl = hostPageUrl();
            accepted = connection.connect(*text, target.value_or(*text), kind, std::move(connectCommand),
                                          rest, restCount);
        }
    }
    if (accepted) return;
    toplevel()->throwIOError(coreplayer::PlayerErrorId::ConnectionFailed,
                             command ? command : core()->newStringLatin1("null"));
}

// The host page's URL as the connect command names it: none without a page, or for a
// page from a file.
std::optional<std::string> NetConnectionObject::hostPageUrl() {
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    const char* url = nullptr;
    if (player) player->getHostPageUrl(&url);
    // The null test must come first, since a string_view cannot be built from a null pointer. The
    // pointer is still null when there is no player.
    if (!url || startsWithIgnoringCase(url, "file:")) return std::nullopt;
    return std::string(url);
}

// "NetConnection.Connect.Closed" for any connection the object has, up or not; nothing
// inside one of its own status handlers.
void NetConnectionObject::close() {
    // An early return leaves m_uri as it was; it is cleared only when there is an attached
    // connection to close.
    if (!m_core || m_core->inStatusDispatch() || !m_core->attached()) return;
    m_uri.reset();
    m_core->close(true);
}

void NetConnectionObject::call(String* command, ScriptObject* responder, const Atom* rest,
                               uint32_t restCount) {
    // Without an attached core the call is dropped and no error is raised. Otherwise a null
    // command goes out as the text "null".
    if (!m_core || !m_core->attached()) return;
    m_core->callServer(command ? utf8Copy(command) : std::string("null"), responder, rest, restCount);
}

bool NetConnectionObject::get_connected() const {
    return m_core && m_core->isConnected();
}

String* NetConnectionObject::get_uri() {
    if (!m_uri) return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(m_uri->data()), int32_t(m_uri->size()));
}

Atom NetConnectionObject::get_client() {
    return m_client ? m_client->toAtom() : toAtom();
}

void NetConnectionObject::set_client(Atom object) {
    if (!isObjectAtom(object)) toplevel()->throwTypeError(ErrorId::InvalidParam);
    ScriptObject* client = atomObject(object);
    // Null stands for the object itself, which spares it a counted reference to itself. get_client
    // and invokeClientCallback both turn null back into this object.
    m_client = client == this ? nullptr : client;
}

void NetConnectionObject::set_objectEncoding(uint32_t version) {
    // Checked before the connected state, so 1 raises ArgumentError even while connected. The
    // value copied from the class default does not pass through here and may be something other
    // than 0 or 3.
    if (version != 0 && version != 3)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "objectEncoding");
    if (get_connected())
        toplevel()->throwReferenceError(ErrorId::WriteToReadOnlyProperty,
                                        core()->internStringLatin1("objectEncoding"), traits());
    m_objectEncoding = version;
}

String* NetConnectionObject::get_proxyType() {
    // Script reads "none" when nothing was set, whereas proxyType() gives an empty optional, so
    // native code can tell the two apart.
    return textOrNull(m_proxyType ? m_proxyType->c_str() : "none");
}

void NetConnectionObject::set_proxyType(String* type) {
    if (!type) toplevel()->throwNullArgumentError("proxyType");
    m_proxyType = utf8Copy(type);
}

void NetConnectionObject::requireConnected() {
    // Being connected implies that m_core exists, which is why the getters that call this first
    // use m_core without a test of their own.
    if (!get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
}

String* NetConnectionObject::textOrNull(const char* text) {
    // Null gives a null String and "" gives an empty one; peerSessionText relies on the second
    // when there is no peer session.
    return text ? core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text),
                                        int32_t(std::char_traits<char>::length(text)))
                : nullptr;
}

// What the transport found its way to the server through; a connection without one (no
// server) answers as a direct one.
String* NetConnectionObject::get_connectedProxyType() {
    requireConnected();
    static const char* const kinds[] = {"none", "HTTP", "HTTPS", "CONNECT"};
    const net::NetConnectionIO* transport = m_core->transport();
    const uint32_t kind = transport ? transport->kind() : 0;
    // The bound keeps the index inside the four-entry table: kind 2 reads "HTTPS", and kind 4 or
    // above reads "none".
    return textOrNull(kind < 4 ? kinds[kind] : "none");
}

bool NetConnectionObject::get_usingTLS() {
    requireConnected();
    return m_core->transport() && m_core->transport()->usingTls();
}

String* NetConnectionObject::get_protocol() {
    requireConnected();
    return textOrNull(m_core->transport() ? m_core->transport()->protocolName() : "rtmp");
}

String* NetConnectionObject::peerSessionText(PeerSessionText which) {
    requireConnected();
    net::p2p::RtmfpConnection* rtmfp = m_core->transport() ? m_core->transport()->rtmfp() : nullptr;
    if (!rtmfp) return textOrNull("");
    std::string text;
    switch (which) {
        case kNearId:
            text = rtmfp->nearId();
            break;
        case kFarId:
            text = rtmfp->farId();
            break;
        case kNearNonce:
            text = rtmfp->nearNonce();
            break;
        case kFarNonce:
            text = rtmfp->farNonce();
            break;
    }
    return textOrNull(text.c_str());
}

ScriptObject* NetConnectionObject::get_unconnectedPeerStreams() {
    requireConnected();
    ArrayObject* copy =
        static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    // Script gets a copy, so changing it leaves the internal list alone. Empty slots are left out:
    // entries a, null, b come back as a, b.
    if (auto* list = static_cast<ArrayObject*>(m_unconnectedPeerStreams.get())) {
        for (uint32_t i = 0; i < list->getLength(); ++i) {
            const Atom entry = list->getUintProperty(i);
            if (!isNullAtom(entry) && !isUndefinedAtom(entry)) copy->push(&entry, 1);
        }
    }
    return copy;
}

void NetConnectionObject::addUnconnectedPeerStream(ScriptObject* stream) {
    // Only arrays are ever stored in this member, and the ArrayObject casts depend on that.
    // Duplicates are not filtered, so a stream added twice needs two removals.
    if (!m_unconnectedPeerStreams)
        m_unconnectedPeerStreams =
            static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    const Atom entry = stream->toAtom();
    static_cast<ArrayObject*>(m_unconnectedPeerStreams.get())->push(&entry, 1);
}

bool NetConnectionObject::removeUnconnectedPeerStream(ScriptObject* stream) {
    auto* list = static_cast<ArrayObject*>(m_unconnectedPeerStreams.get());
    if (!list) return false;
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        if (list->getUintProperty(i) != stream->toAtom()) continue;
        // Removal shifts the later entries down, so the method returns at once and does not go on
        // with an index that no longer fits.
        list->removeAt(int32_t(i));
        return true;
    }
    return false;
}

void NetConnectionObject::addHeader(String* operation, bool mustUnderstand, Atom param) {
    if (!operation || !m_core || !m_core->attached()) return;
    m_core->addHeader(utf8Copy(operation), mustUnderstand, param);
}

// A listener that raises is reported as uncaught; the connection goes on.
bool NetConnectionObject::dispatchStatus(const net::NetStatus& status) {
    return dispatchNetStatus(*this, status);
}

bool NetConnectionObject::dispatchStatusInfo(Atom info) {
    return dispatchNetStatusInfo(*this, info);
}

namespace {

// A status naming the object it is about under `member` ("group", "stream").
bool dispatchStatusAbout(NetConnectionObject& connection, const std::string& code, const std::string& level,
                         const char* member, ScriptObject& about) {
    AvmCore* vm = connection.core();
    ScriptObject* info = static_cast<ObjectClass*>(connection.toplevel()->objectClass())->construct();
    info->setAtomProperty(vm->internStringLatin1("code")->toAtom(),
                          vm->newStringUTF8FromCString(code.c_str())->toAtom());
    info->setAtomProperty(vm->internStringLatin1("level")->toAtom(),
                          vm->newStringUTF8FromCString(level.c_str())->toAtom());
    // The info carries the object itself and not a name or id, so a listener can compare it with
    // the group or stream it holds.
    info->setAtomProperty(vm->internStringLatin1(member)->toAtom(), about.toAtom());
    return connection.dispatchStatusInfo(info->toAtom());
}

}  // namespace

bool NetConnectionObject::dispatchGroupStatus(const std::string& code, const std::string& level,
                                              ScriptObject& group) {
    return dispatchStatusAbout(*this, code, level, "group", group);
}

bool NetConnectionObject::dispatchStreamStatus(const std::string& code, const std::string& level,
                                               ScriptObject& stream) {
    return dispatchStatusAbout(*this, code, level, "stream", stream);
}

// A client that lacks "close" still has the connection's own close called.
bool NetConnectionObject::invokeClientCallback(const std::string& name, const Atom* arguments, uint32_t count,
                                               Atom* result) {
    ScriptObject* target = m_client ? m_client.get() : this;
    if (invokeOn(target, name, arguments, count, result)) return true;
    // invokeOn also answers false when the client's function raised, so a "close" that threw there
    // is tried on this object too. The first test prevents a second call on the same target.
    // Letter case is ignored here, but the lookup uses the name as sent.
    if (target == this || strcasecmp(name.c_str(), "close") != 0) return false;
    return invokeOn(this, name, arguments, count, result);
}

bool NetConnectionObject::invokeOn(ScriptObject* target, const std::string& name, const Atom* arguments,
                                   uint32_t count, Atom* result) {
    return callClientFunction(*this, target, name, arguments, count, result, true);
}

bool NetConnectionObject::postRemoting(net::RemotingChannel& channel, const std::string& gatewayUrl,
                                       std::vector<uint8_t> body) {
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return false;
    RemotingStreamLoader* loader =
        RemotingStreamLoader::open(*player, *this, channel, gatewayUrl, std::move(body), m_securityContext);
    if (!loader) return false;
    // Only loaders that opened are listed. The list holds plain pointers, so each loader has to be
    // taken off through loaderGone before it goes away.
    m_remotingLoaders.push_back(loader);
    return true;
}

// The loop ends only if detach takes the loader off the list, which is what loaderGone does.
// Reading back() anew on each turn allows for the list shrinking meanwhile.
void NetConnectionObject::cancelRemoting() {
    while (!m_remotingLoaders.empty()) m_remotingLoaders.back()->detach();
}

void NetConnectionObject::loaderGone(const net::URLStreamCallback* loader) {
    // The pointer is only compared, so a loader that was never listed or is already removed
    // changes nothing.
    std::erase(m_remotingLoaders, loader);
}

void NetConnectionObject::remotingAnswered(net::RemotingChannel* channel,
                                           const std::vector<uint8_t>& answer) {
    if (m_core) m_core->remotingAnswered(*channel, answer);
}

// The details of a failed request name the connection's URL.
void NetConnectionObject::remotingFailed(net::RemotingChannel* channel, std::optional<int32_t> httpStatus) {
    // The uri may have been cleared by then, and an empty string takes its place.
    if (m_core) m_core->remotingFailed(*channel, httpStatus, m_uri.value_or(std::string()));
}

void NetConnectionObject::remotingRefused(int32_t errorId, const std::string& callerUrl,
                                          const std::string& url) {
    AvmCore* vm = core();
    ExceptionFrame frame(vm);
    // Listeners run inside this dispatch; one that raises is reported as uncaught, and the error
    // does not travel on into the native caller.
    try {
        dispatchSecurityErrorEvent(errorId, vm->newStringUTF8FromCString(callerUrl.c_str()),
                                   vm->newStringUTF8FromCString(url.c_str()));
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        vm->reportUncaughtErrorForObject(this, vm->currentException);
    }
}

}  // namespace Quenvar
