// The native handler of the legacy XMLSocket class (400), by method index: connect (0),
// send (1) and close (2). Each needs an object as `this`; nothing here throws.
//
// An object with a connection is of kind kXMLSocketKind, the connection its native data;
// the connection lets go of it (the object becomes plain again) when the script closes or
// connects anew, when the connect fails and when the peer closes, and the object's
// finalizer closes a connection it still has. The connection is made at `connect` and
// connects once the socket-policy check allows it, to the address the check settled on or
// by host name; until then its state is closed, so a `send` sends nothing. A connect to
// the host's known address that fails is not reported: a new connection starts over with
// a check that takes no known address (and will not try the failed one again), under the
// same deadline.
//
// The outcome of a connect reaches the object's "onConnect" through the player's connect
// deadlines: a success at once, a failure (a refused check, a refused port, sockets that
// the settings disable) only when the deadline passes. Messages reach "onData", a close
// by the peer "onClose".

#include <memory>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/ObjectWatch.h"
#include "base/net/ASyncManager.h"
#include "net/sockets/SocketPolicyConnect.h"
#include "net/sockets/XMLSocketConnection.h"
#include "net/url/UrlResolution.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

using coreplayer::SecurityContext;

enum XMLSocketMethod : uint32_t { kXMLSocketConnect = 0, kXMLSocketSend = 1, kXMLSocketClose = 2 };

ScriptAtom xmlSocketText(coreplayer::CorePlayer* player, const std::string& text) {
    ScriptAtom value = ScriptAtom::undefined();
    value.setCString(player->strings(), text.c_str(), player->getEffectiveSwfVersion());
    return value;
}

// Calls the object's handler with one argument and runs the actions it queued.
void callXMLSocketHandler(coreplayer::CorePlayer* player, ScriptObject* object, const char* handler,
                          ScriptAtom argument) {
    coreplayer::ActionScriptStack& stack = player->scriptStack();
    stack.push(argument);
    const bool queued = player->callMethodByName(object->atom(), nullptr, handler, 1, nullptr);
    stack.pop();
    if (queued) player->doActions(0);
}

void startConnect(coreplayer::CorePlayer* player, ScriptObject* object, net::SocketConnectRequest request);

class LegacyXMLSocketConnection final : public net::XMLSocketConnection {
public:
    LegacyXMLSocketConnection(coreplayer::CorePlayer* player, ScriptObject* object,
                              net::SocketConnectRequest request);
    // The registry deletes the connection once cancelled: it has let go of its object by then.
    ~LegacyXMLSocketConnection() override { release(); }

    static LegacyXMLSocketConnection* of(const ScriptObject* object) {
        if (!object || object->kind != kXMLSocketKind) return nullptr;
        return reinterpret_cast<LegacyXMLSocketConnection*>(object->nativeData());
    }

    // Lets go of the object, then closes without events and cancels.
    void detach() {
        release();
        if (state() != Closed)
            setState(Closed, true);
        else
            close(), cancel();
    }
    // The object is being collected: it is not touched again.
    void forget() { m_object = nullptr; }

    void onConnect(bool failed) override {
        ScriptObject* object = m_object;
        if (!object) return;
        if (failed) release();
        if (failed && connectMode == net::UrlPolicyCheck::kFromTargetDomain && !m_player->closing.load()) {
            net::SocketConnectRequest retry = m_request;
            retry.retry = true;
            retry.triedAddress = targetAddress;
            startConnect(m_player, object, std::move(retry));
            return;
        }
        m_player->xmlSocketConnectTimers.reportConnect(object, !failed);
    }
    void onMessage(const std::string& text) override {
        if (m_object && !m_player->closing.load())
            callXMLSocketHandler(m_player, m_object, "onData", xmlSocketText(m_player, text));
    }
    void onClose() override {
        ScriptObject* object = m_object;
        if (!object) return;
        release();
        if (!m_player->closing.load())
            callXMLSocketHandler(m_player, object, "onClose", ScriptAtom::undefined());
    }

private:
    static void finalize(ScriptObject*, uint64_t nativeData) {
        if (auto* connection = reinterpret_cast<LegacyXMLSocketConnection*>(nativeData)) {
            connection->forget();
            connection->detach();
        }
    }
    void release() {
        if (!m_object) return;
        m_object->setNativeData(0);
        m_object->kind = kPlainObjectKind;
        m_object = nullptr;
    }

    coreplayer::CorePlayer* const m_player;
    ScriptObject* m_object;
    // What the connect asked, for a retry.
    const net::SocketConnectRequest m_request;
};

LegacyXMLSocketConnection::LegacyXMLSocketConnection(coreplayer::CorePlayer* player, ScriptObject* object,
                                                     net::SocketConnectRequest request)
    : net::XMLSocketConnection(*player->globals()->asyncManager, &player->asyncMessageOwner,
                               player->getEffectiveSwfVersion(), false),
      m_player(player),
      m_object(object),
      m_request(std::move(request)) {
    object->kind = kXMLSocketKind;
    object->setNativeData(reinterpret_cast<uint64_t>(this));
    object->setNativeFinalizer(&LegacyXMLSocketConnection::finalize);
}

void startDeadline(coreplayer::CorePlayer* player, ScriptObject* object) {
    ScriptMember* timeout = object->findOwnMemberByName("timeout");
    std::optional<double> property;
    if (timeout) property = double(player->atomToInt(timeout->value.get()));
    // A weak hold on the object for its connect deadline.
    auto watch = std::make_shared<ObjectWatch>(player, object);
    net::XMLSocketConnectTimers::Socket socket;
    socket.alive = [watch] { return !watch->object.isGone(); };
    socket.expire = [watch] {
        if (LegacyXMLSocketConnection* connection = LegacyXMLSocketConnection::of(watch->object.get()))
            connection->detach();
    };
    socket.reportConnect = [player, watch](bool success) {
        ScriptObject* face = watch->object.get();
        if (!face || player->closing.load()) return;
        ScriptAtom value;
        value.setBoolean(success ? 1 : 0);
        callXMLSocketHandler(player, face, "onConnect", value);
    };
    player->xmlSocketConnectTimers.start(object, std::move(socket), uint32_t(player->getTimer()),
                                         net::XMLSocketConnectTimers::timeoutFor(property));
}

bool connectXMLSocket(coreplayer::CorePlayer* player, NativeCallInfo& call, ScriptObject* object) {
    if (call.argc != 2) return false;
    // An object host is its string form; the port converts as a number does.
    if (objectOf(call.args[0])) call.args[0] = xmlSocketText(player, textOfAtom(player, call.args[0]));
    if (LegacyXMLSocketConnection* old = LegacyXMLSocketConnection::of(object)) old->detach();
    const int32_t port = player->atomToInt(call.args[1]);
    if (port >= 65536) return false;
    SecurityContext* context = callerSecurityContext(player, call);
    if (!object->isPlainObject() || object->nativeData() || !context || context->url.empty()) return false;
    const ScriptAtom hostValue = call.args[0];
    std::string host =
        hostValue.isUndefined() || hostValue.isNull() ? std::string() : textOfAtom(player, hostValue);
    if (host.empty()) host = net::UrlResolution(context->url).getHost();
    if (!player->urlDataReadAllowed("http://" + host, context)) return false;
    if (!player->xmlSocketConnectTimers.has(object)) startDeadline(player, object);
    net::SocketConnectRequest request;
    request.requesterUrl = context->url;
    request.requesterSandbox = context->sandboxType;
    request.host = host;
    request.port = port;
    startConnect(player, object, std::move(request));
    return true;
}

// A new connection of the object behind the access check of `request`; a failure to
// start is reported (at the deadline).
void startConnect(coreplayer::CorePlayer* player, ScriptObject* object, net::SocketConnectRequest request) {
    coreplayer::CoreGlobals* process = player->globals();
    if (!process || !process->asyncManager || !player->socketsReach(request.host)) {
        player->xmlSocketConnectTimers.reportConnect(object, false);
        return;
    }
    auto* connection = new LegacyXMLSocketConnection(player, object, request);
    Zunder::ASyncManager& registry = *process->asyncManager;
    const int64_t id = connection->id();
    auto failed = [&registry, id] {
        auto* live = dynamic_cast<LegacyXMLSocketConnection*>(registry.findById(id));
        if (!live) return;
        live->connectMode = net::SocketConnection::kModeByHostName;  // told, not tried again
        live->onConnect(true);
        live->detach();
    };
    net::connectAfterPolicyCheck(*connection, registry, request, player->socketCheckDecider(), failed,
                                 failed);
}

void sendXMLSocket(coreplayer::CorePlayer* player, NativeCallInfo& call, ScriptObject* object) {
    LegacyXMLSocketConnection* connection = LegacyXMLSocketConnection::of(object);
    if (!connection || (connection->state() != net::SocketConnection::ConnectingByAddress &&
                        connection->state() != net::SocketConnection::Connected))
        return;
    for (uint32_t i = 0; i < call.argc; ++i) connection->sendString(textOfAtom(player, call.args[i]));
    connection->sendByte(0);
    connection->flush();
}

}  // namespace

void xmlSocketNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    ScriptObject* object = objectOf(call.thisValue);
    if (!player || !object) return;
    switch (call.nativeData) {
        case kXMLSocketConnect:
            call.result.setBoolean(connectXMLSocket(player, call, object) ? 1 : 0);
            return;
        case kXMLSocketSend:
            sendXMLSocket(player, call, object);
            return;
        case kXMLSocketClose:
            if (LegacyXMLSocketConnection* connection = LegacyXMLSocketConnection::of(object))
                connection->detach();
            return;
        default:
            return;
    }
}

}  // namespace avm1
