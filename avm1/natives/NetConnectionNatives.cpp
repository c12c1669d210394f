// The native handler of the legacy NetConnection class (2100), by method index: connect
// (0), close (1), call (2) and addHeader (3), the getters connectedProxyType (4),
// usingTLS (5), protocol (6), nearID (7), farID (8), nearNonce (9) and farNonce (10);
// 200 makes a plain object a NetConnection object. A connection's core is the face's
// native data (LegacyNetConnection); a media-server URL starts its transport ("rtmfp:"
// the peer transport, serverless when the URL is that alone), any other names a remoting
// gateway, and the frame step carries either on. The peer getters read the transport's
// peer session: its ids, and its nonces once it is keyed.

#include <strings.h>

#include <optional>
#include <string>
#include <string_view>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/GlobalClassNatives.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacySharedObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/RemoteSharedObject.h"

namespace avm1 {

namespace {

enum NetConnectionMethod : uint32_t {
    kConnectionConnect = 0,
    kConnectionClose = 1,
    kConnectionCall = 2,
    kConnectionAddHeader = 3,
    kConnectionProxyType = 4,
    kConnectionUsingTls = 5,
    kConnectionProtocol = 6,
    kConnectionNearId = 7,
    kConnectionFarId = 8,
    kConnectionNearNonce = 9,
    kConnectionFarNonce = 10,
    kConnectionMake = 200,
};

constexpr uint32_t kConnectionUriFlags =
    uint32_t(kWriteIgnoresReadOnly) | kMemberDontEnum | kMemberDontDelete | kMemberReadOnly;

// The first object along the prototype chain that is not plain decides: a
// NetConnection object when it has the NetConnection kind.
bool isNetConnectionObject(ScriptObject* object) {
    ScriptObject* decisive =
        object ? object->findAlongPrototypes(true, [](ScriptObject* o) { return !o->isPlainObject(); })
               : nullptr;
    return decisive && decisive->kind == kNetConnectionFaceKind;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != prefix[i]) return false;
    return true;
}

// A failure reported to the object itself, without a core of its own.
void reportConnectFailure(ScriptRuntime* runtime, ScriptObject* object) {
    LegacySharedObject::callStatusHandler(runtime, object, {"NetConnection.Connect.Failed", "error", {}, {}});
}

// The peer session's near or far id, or its near or far nonce; empty for a transport
// without one (any but "rtmfp:"), and the nonces also before the session is keyed.
std::string peerSessionText(LegacyNetConnection& core, uint64_t method) {
    net::p2p::RtmfpConnection* session = core.transport() ? core.transport()->rtmfp() : nullptr;
    if (!session) return {};
    switch (method) {
        case kConnectionNearId:
            return session->nearId();
        case kConnectionFarId:
            return session->farId();
        case kConnectionNearNonce:
            return session->nearNonce();
        default:
            return session->farNonce();
    }
}

void setConnectionText(NativeCallInfo& call, const char* text) {
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}

// The old core of the object, if any, is closed first ("NetConnection.Connect.Closed");
// the new URL is kept in "uri". An empty URL fails at once; null connects without a
// server. Any other URL is completed against the content's own and fails when it cannot
// be completed or the content may not read from it: a media-server URL starts a
// transport whose answer arrives later ("rtmfp:" alone has no server, and its transport
// tells the success); any other names a remoting gateway that is never connected. The
// old transport stops and goes before a new one starts.
void connectConnection(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject* object) {
    if (call.argc == 0) return;
    LegacyNetConnection* core = LegacyNetConnection::ofFace(object);
    if (core && core->inStatusDispatch()) return;
    if (core) {
        object->setMember(call.player->nameOf("uri"), ScriptAtom::undefined(), kConnectionUriFlags);
        const bool wasLive = core->isConnected();
        core->close(false);
        core->setConnectedMember(false);
        if (wasLive) core->dispatchStatus("NetConnection.Connect.Closed", "status");
    }
    call.result.setBoolean(0);
    if (objectOf(call.args[0])) call.player->convertObjectToStringRep(call.args[0]);
    const ScriptAtom argument = call.args[0].unboxed();
    const bool isNull = argument.isNull() || argument.isUndefined();
    const std::string text = isNull ? std::string() : textOfAtom(call.player, argument);
    if (object->kind != kSharedObjectDataKind) {
        object->deleteMember(call.player->nameOf("vpadInfo"));
        ScriptAtom uri = ScriptAtom::null();
        if (!isNull)
            uri.setCString(call.player->strings(), text.c_str(), call.player->getEffectiveSwfVersion());
        object->setMember(call.player->nameOf("uri"), uri, kConnectionUriFlags);
    }
    if ((!isNull && text.empty()) || !isNetConnectionObject(object) ||
        startsWithIgnoringCase(text, "asfunction:")) {
        reportConnectFailure(call.player, object);
        return;
    }
    if (!core) core = LegacyNetConnection::attach(player, object);
    if (!core) {
        reportConnectFailure(call.player, object);
        return;
    }
    if (isNull) {
        call.result.setBoolean(1);
        core->connectWithoutServer();
        return;
    }
    // No encrypted media-server connections from SWF 8 on.
    if (player->getEffectiveSwfVersion() >= 8 &&
        (startsWithIgnoringCase(text, "rtmpe:") || startsWithIgnoringCase(text, "rtmpte:"))) {
        core->dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    // Completed against the caller's own URL ("rtmp:/app" takes its host), and only where
    // the caller may read; "rtmfp:" alone names no server to complete.
    coreplayer::SecurityContext* caller = callerSecurityContext(player, call);
    const net::UrlResolution base(caller ? caller->url : std::string());
    const std::optional<std::string> target = net::NetConnectionCore::normalizeUrl(text, base);
    const bool rtmfpOnly = strcasecmp(text.c_str(), "rtmfp:") == 0;
    if ((!target && !rtmfpOnly) || !player->urlDataReadAllowed(target.value_or(text), caller)) {
        core->dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    if (net::NetConnectionCore::protocolKindOf(text) == net::NetConnectionIO::kHttp) {
        core->connectRemoting(*target, caller);
        call.result.setBoolean(1);
        return;
    }
    if (!core->connect(text, target.value_or(text))) {
        core->dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    call.result.setBoolean(1);
}

// "NetConnection.Connect.Closed" first; then the transport stops, and a remoting
// connection sends what it collected and tells an empty status.
void closeConnection(NativeCallInfo& call, ScriptObject* object) {
    LegacyNetConnection* core = LegacyNetConnection::ofFace(object);
    if (!core || core->inStatusDispatch()) return;
    object->setMember(call.player->nameOf("uri"), ScriptAtom::undefined(), kConnectionUriFlags);
    core->setConnectedMember(false);
    core->dispatchStatus("NetConnection.Connect.Closed", "status");
    core->close();
}

// The header's name, whether the gateway must understand it, and its value (undefined
// removes the header).
void addHeader(NativeCallInfo& call, LegacyNetConnection* core) {
    if (!core || call.argc == 0 || call.args[0].unboxed().kind() != kStringKind) return;
    const std::string name = textOfAtom(call.player, call.args[0].unboxed());
    const ScriptAtom mustUnderstand = call.arg(1).unboxed();
    const ScriptAtom value = call.argc >= 3 ? call.args[2].unboxed() : ScriptAtom::null();
    core->addHeader(name, mustUnderstand.kind() == kBooleanKind && mustUnderstand.booleanValue(), value);
}

// The method name, then the responder (an object, or anything else for none), then the
// arguments the server's method takes.
void callServer(NativeCallInfo& call, LegacyNetConnection* core) {
    if (!core || call.argc == 0) return;
    if (objectOf(call.args[0])) call.player->convertObjectToStringRep(call.args[0]);
    const std::string method = textOfAtom(call.player, call.args[0].unboxed());
    ScriptObject* responder = call.argc > 1 ? objectOf(call.args[1].unboxed()) : nullptr;
    std::vector<ScriptAtom> arguments;
    for (uint32_t i = 2; i < call.argc; ++i) arguments.push_back(call.args[i].unboxed());
    core->callServer(method, responder, arguments.data(), uint32_t(arguments.size()));
}

}  // namespace

void netConnectionNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    if (call.nativeData == kConnectionMake) {
        ScriptObject* object = objectOf(call.arg(0));
        if (object && object->isPlainObject() && !LegacyNetConnection::ofFace(object))
            makeNetConnectionObject(object);
        return;
    }
    ScriptObject* object = objectOf(call.thisValue);
    if (!isNetConnectionObject(object)) return;
    LegacyNetConnection* core = LegacyNetConnection::ofFace(object);
    const bool connected = core && core->isConnected();
    switch (call.nativeData) {
        case kConnectionConnect:
            return connectConnection(call, player, object);
        case kConnectionClose:
            return closeConnection(call, object);
        case kConnectionCall:
            return callServer(call, core);
        case kConnectionAddHeader:
            return addHeader(call, core);
        // What the transport found its way to the server through; a connection without
        // one (no server) answers as a direct one.
        case kConnectionProxyType: {
            call.result = ScriptAtom::null();
            if (!connected) return;
            static const char* const kinds[] = {"none", "HTTP", "HTTPS", "CONNECT"};
            const uint32_t kind = core->transport() ? core->transport()->kind() : 0;
            setConnectionText(call, kind < 4 ? kinds[kind] : "none");
            return;
        }
        case kConnectionUsingTls:
            call.result = ScriptAtom::null();
            if (connected) call.result.setBoolean(core->transport() && core->transport()->usingTls() ? 1 : 0);
            return;
        case kConnectionProtocol:
            if (!connected) return;
            setConnectionText(call, core->transport() ? core->transport()->protocolName() : "rtmp");
            return;
        case kConnectionNearId:
        case kConnectionFarId:
        case kConnectionNearNonce:
        case kConnectionFarNonce:
            if (core) setConnectionText(call, peerSessionText(*core, call.nativeData).c_str());
            return;
        default:
            return;
    }
}

}  // namespace avm1
