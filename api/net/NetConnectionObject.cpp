#include "api/net/NetConnectionObject.h"

#include <string_view>
#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

coreplayer::PlayerAvmCore* connectionPlayerCore(AvmCore* core) {
    return dynamic_cast<coreplayer::PlayerAvmCore*>(core);
}

}  // namespace

NetConnectionObject::NetConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    auto* connections = static_cast<NetConnectionClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_NetConnection::classIndex));
    m_objectEncoding = connections ? connections->get_defaultObjectEncoding() : 3;
}

// No remote object is bound to a connection that is collected (a bound object keeps its
// connection alive through its script object), and the core may be gone already: only
// the link is closed.
NetConnectionObject::~NetConnectionObject() {
    if (m_link) m_link->close();
}

// The player's remote objects, null when it has none (or its core is going away).
storage::RemoteSharedObjectRegistry* NetConnectionObject::remoteObjects() const {
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    return playerCore && !playerCore->shuttingDown ? playerCore->sharedObjects().remoteObjects(nullptr)
                                                   : nullptr;
}

bool NetConnectionObject::endConnection(bool linkEnded) {
    if (storage::RemoteSharedObjectRegistry* objects = remoteObjects()) objects->detachConnection(*this);
    std::unique_ptr<net::MediaServerLink> link = std::move(m_link);
    if (link && !linkEnded) link->close();
    return std::exchange(m_connected, false);
}

void NetConnectionObject::connect(String* command, const Atom* rest, uint32_t /*restCount*/) {
    (void)rest;
    if (endConnection(false)) dispatchStatus("NetConnection.Connect.Closed", "status");
    if (!command) {
        m_uri = "null";
        m_hasUri = true;
        m_connected = true;
        dispatchStatus("NetConnection.Connect.Success", "status");
        return;
    }
    const std::string text = utf8Copy(command);
    if (text.empty()) {
        dispatchStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    m_uri = text;
    m_hasUri = true;
    if (!net::isMediaServerUrl(text)) return;  // an HTTP gateway: never connected
    auto* connections = static_cast<NetConnectionClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_NetConnection::classIndex));
    if (connections && connections->linkFactory()) m_link = connections->linkFactory()(text, *this);
    if (!m_link) dispatchStatus("NetConnection.Connect.Failed", "error");
}

void NetConnectionObject::close() {
    if (endConnection(false)) dispatchStatus("NetConnection.Connect.Closed", "status");
}

String* NetConnectionObject::get_uri() {
    if (!m_hasUri) return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(m_uri.data()), int32_t(m_uri.size()));
}

void NetConnectionObject::set_objectEncoding(uint32_t version) {
    if (version != 0 && version != 3)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "objectEncoding");
    m_objectEncoding = version;
}

uint32_t NetConnectionObject::playerTime() const {
    coreplayer::PlayerAvmCore* playerCore = connectionPlayerCore(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player ? uint32_t(player->getTimer()) : 0;
}

void NetConnectionObject::sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body,
                                      uint32_t time) {
    if (m_link) m_link->send(type, std::move(body), time);
}

// A shared object's error that none of its listeners took is the connection's to tell.
void NetConnectionObject::reportUnhandledStatus(const std::string& code, const std::string& level) {
    dispatchStatus(code.c_str(), level.c_str());
}

void NetConnectionObject::onLinkConnected(bool accepted) {
    if (!m_link) return;
    if (accepted) {
        m_connected = true;
        dispatchStatus("NetConnection.Connect.Success", "status");
        return;
    }
    endConnection(false);
    dispatchStatus("NetConnection.Connect.Failed", "error");
}

void NetConnectionObject::onLinkMessage(net::SharedObjectMessageType type, const uint8_t* body,
                                        size_t length) {
    if (!m_link) return;
    if (storage::RemoteSharedObjectRegistry* objects = remoteObjects())
        objects->onSharedObjectMessage(type, body, length, *this);
}

void NetConnectionObject::onLinkClosed() {
    if (!m_link) return;
    if (endConnection(true))
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

void NetConnectionObject::dispatchStatus(const char* code, const char* level) {
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    info->setAtomProperty(core()->internStringLatin1("code")->toAtom(),
                          core()
                              ->newStringUTF8(reinterpret_cast<const uint8_t*>(code),
                                              int32_t(std::char_traits<char>::length(code)))
                              ->toAtom());
    info->setAtomProperty(core()->internStringLatin1("level")->toAtom(),
                          core()->newStringLatin1(level)->toAtom());
    dispatchNetStatusEvent(core()->internStringLatin1("netStatus"), false, false, info);
}

}  // namespace Quenvar
