#include "avm1/natives/LegacyNetConnection.h"

#include <utility>

#include "avm1/core/ScriptObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerSharedObjects.h"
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
    if (!face || !face->isPlainObject() || face->isFunction()) return nullptr;
    auto* core = new LegacyNetConnection(player);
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

void LegacyNetConnection::close() {
    endConnection(false);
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
    if (accepted) {
        m_connected = true;
        return;
    }
    endConnection(true);
}

void LegacyNetConnection::onLinkMessage(net::SharedObjectMessageType type, const uint8_t* body,
                                        size_t length) {
    if (storage::RemoteSharedObjectRegistry* objects = legacyConnectionRemoteObjects(m_player))
        objects->onSharedObjectMessage(type, body, length, *this);
}

void LegacyNetConnection::onLinkClosed() {
    endConnection(true);
}

}  // namespace avm1
