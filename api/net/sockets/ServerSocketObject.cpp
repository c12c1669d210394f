#include "api/net/sockets/ServerSocketObject.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/sockets/SocketObject.h"
#include "avm1/actions/ActionList.h"
#include "net/sockets/SocketResolve.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
using coreplayer::SecurityContext;

namespace {

coreplayer::CorePlayer* playerOfCore(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

ServerSocketObject::ServerSocketObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// The object is going: no event reaches it.
ServerSocketObject::~ServerSocketObject() {
    if (m_listener) releaseListener(false);
}

void ServerSocketObject::requireApplicationCaller() {
    SocketObject::requireApplicationCaller(toplevel());
}

String* ServerSocketObject::get_localAddress() {
    if (!m_listener) return nullptr;
    return core()->newStringUTF8FromCString(m_listener->localAddressString().c_str());
}

int32_t ServerSocketObject::get_localPort() {
    return m_listener ? m_listener->localPort() : 0;
}

void ServerSocketObject::internalBind(int32_t localPort, String* localAddress) {
    if (m_bound || m_closed || m_listener) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    if (localPort < 0 || localPort > 65535) toplevel()->throwRangeError(PlayerErrorId::InvalidSocketPort);
    const std::string address =
        localAddress && localAddress->length() != 0 ? utf8Copy(localAddress) : std::string("0.0.0.0");
    net::AddrInfoList addresses;
    const addrinfo* entry =
        addresses.resolve(address.c_str(), std::to_string(localPort).c_str(), AI_NUMERICHOST | AI_PASSIVE,
                          AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    if (!entry) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    coreplayer::CorePlayer* player = playerOfCore(core());
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    auto* listener = new net::ServerSocketListener(*process->asyncManager, &player->asyncMessageOwner, this);
    m_closeEventArmed = true;
    if (!listener->bind(*entry)) {
        listener->release();
        toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    }
    m_listener = listener;
    m_bound = true;
}

void ServerSocketObject::internalListen(int32_t backlog) {
    if (!m_bound) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    if (backlog < 0) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    if (!m_listener) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    m_listener->startListening(backlog);
    m_listening = true;
    m_hold = std::make_unique<storage::ScriptObjectHold>(this);
}

void ServerSocketObject::internalClose() {
    if (!m_listener) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    m_closeEventArmed = false;
    releaseListener(false);
}

void ServerSocketObject::releaseListener(bool announce) {
    if (net::ServerSocketListener* listener = m_listener) listener->release();
    m_listener = nullptr;
    m_listening = m_bound = false;
    m_closed = true;
    m_hold.reset();
    const bool armed = m_closeEventArmed;
    m_closeEventArmed = false;
    coreplayer::CorePlayer* player = playerOfCore(core());
    if (announce && armed && player && !player->closing)
        reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1("close")); });
}

void ServerSocketObject::onAccepted(int fd) {
    ScriptObject* made = nullptr;
    reportingErrors([&] {
        made = constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_net_Socket::classIndex,
                                   {});
    });
    auto* socket = static_cast<SocketObject*>(made);
    if (!socket) {
        ::close(fd);
        return;
    }
    socket->attachAccepted(fd);
    reportingErrors([&] {
        dispatchServerSocketConnectEvent(core()->internStringLatin1("connect"), false, false, socket);
    });
}

// The listener is being deleted while this object still owns it.
void ServerSocketObject::onListenerEnded() {
    m_listener = nullptr;
    releaseListener(true);
}

}  // namespace Quenvar
