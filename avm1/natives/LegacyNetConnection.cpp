#include "avm1/natives/LegacyNetConnection.h"

#include <utility>

#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacySharedObject.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/RemoteSharedObject.h"

namespace avm1 {

namespace {

void deleteLegacyConnectionCore(ScriptObject*, uint64_t nativeData) {
    delete reinterpret_cast<LegacyNetConnection*>(nativeData);
}

// The player's remote objects, null when it has none (or its core is going away).
storage::RemoteSharedObjectRegistry* legacyConnectionRemoteObjects(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core && !core->shuttingDown ? core->sharedObjects().remoteObjects(nullptr) : nullptr;
}

}  // namespace

// A bound remote object keeps its face, and so this core, alive: a core that goes has
// none, and the player may be gone already. Only the link is closed.
LegacyNetConnection::~LegacyNetConnection() {
    if (m_link) m_link->close();
}

LegacyNetConnection* LegacyNetConnection::attach(coreplayer::CorePlayer* player, ScriptObject* face) {
    if (!face || face->isFunction() || face->nativeData()) return nullptr;
    if (!face->isPlainObject() && face->kind != kNetConnectionFaceKind) return nullptr;
    auto* core = new LegacyNetConnection(player, face);
    face->setNativeData(reinterpret_cast<uint64_t>(core));
    face->setNativeFinalizer(deleteLegacyConnectionCore);
    face->kind = kNetConnectionFaceKind;
    return core;
}

LegacyNetConnection* LegacyNetConnection::ofFace(const ScriptObject* face) {
    if (!face || face->kind != kNetConnectionFaceKind) return nullptr;
    return reinterpret_cast<LegacyNetConnection*>(face->nativeData());
}

void LegacyNetConnection::endConnection(bool linkEnded) {
    if (storage::RemoteSharedObjectRegistry* objects = legacyConnectionRemoteObjects(m_player))
        objects->detachConnection(*this);
    std::unique_ptr<net::MediaServerLink> link = std::move(m_link);
    if (link && !linkEnded) link->close();
    m_connected = false;
}

bool LegacyNetConnection::connect(const std::string& url, const net::MediaServerLinkFactory& factory) {
    endConnection(false);
    m_url = url;
    if (!url.empty() && factory) m_link = factory(url, *this);
    return m_link != nullptr;
}

void LegacyNetConnection::connectWithoutServer() {
    endConnection(false);
    m_url.clear();
    m_connected = true;
    setConnectedMember(true);
    dispatchStatus("NetConnection.Connect.Success", "status");
}

void LegacyNetConnection::close() {
    endConnection(false);
}

void LegacyNetConnection::setConnectedMember(bool connected) {
    if (!m_player || !m_face) return;
    ScriptAtom value;
    value.setBoolean(connected ? 1 : 0);
    m_face->setMember(
        m_player->nameOf("isConnected"), value,
        uint32_t(kWriteIgnoresReadOnly) | kMemberDontEnum | kMemberDontDelete | kMemberReadOnly);
}

// A status raised inside a status handler of this face is not dispatched again.
void LegacyNetConnection::dispatchStatus(const char* code, const char* level) {
    if (!m_player || !m_face || m_inStatusDispatch) return;
    ScriptObject* face = m_face;
    m_inStatusDispatch = true;
    LegacySharedObject::callStatusHandler(m_player, face, {code, level, {}, {}});
    m_inStatusDispatch = false;
}

uint32_t LegacyNetConnection::playerTime() const {
    return m_player ? uint32_t(m_player->getTimer()) : 0;
}

void LegacyNetConnection::sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body,
                                      uint32_t time) {
    if (m_link) m_link->send(type, std::move(body), time);
}

// The core has no status listeners of its own: an error no object's handler took ends here.
void LegacyNetConnection::reportUnhandledStatus(const std::string&, const std::string&) {}

void LegacyNetConnection::onLinkConnected(bool accepted) {
    if (!m_link) return;
    if (accepted) {
        m_connected = true;
        setConnectedMember(true);
        dispatchStatus("NetConnection.Connect.Success", "status");
        return;
    }
    endConnection(true);
    setConnectedMember(false);
    dispatchStatus("NetConnection.Connect.Failed", "error");
}

void LegacyNetConnection::onLinkMessage(net::SharedObjectMessageType type, const uint8_t* body,
                                        size_t length) {
    if (storage::RemoteSharedObjectRegistry* objects = legacyConnectionRemoteObjects(m_player))
        objects->onSharedObjectMessage(type, body, length, *this);
}

void LegacyNetConnection::onLinkClosed() {
    if (!m_link) return;
    const bool wasConnected = m_connected;
    endConnection(true);
    setConnectedMember(false);
    if (wasConnected)
        dispatchStatus("NetConnection.Connect.Closed", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

}  // namespace avm1
