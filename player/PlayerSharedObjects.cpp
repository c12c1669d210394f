#include "player/PlayerSharedObjects.h"

#include <string>

#include "base/platform/PlatformSecureRandom.h"
#include "base/text/VantorFileString.h"
#include "player/CorePlayer.h"
#include "player/core/FileManager.h"
#include "storage/sharedobject/SharedObject.h"

namespace coreplayer {

PlayerSharedObjects::PlayerSharedObjects(CorePlayer* player) : m_player(player) {}

PlayerSharedObjects::~PlayerSharedObjects() {
    m_store.reset();
    Zunder::PlatformSecureRandom::release(m_random);
}

storage::SharedObjectStore* PlayerSharedObjects::store(Quenvar::Toplevel* toplevel) {
    if (m_store || m_closed || !m_player || !toplevel) return m_store.get();
    std::unique_ptr<FileManager> files = m_player->createFileManager();
    if (!files) return nullptr;
    Zunder::VantorFileString documents, library;
    if (!files->getDocumentsDirectory(documents) || !files->getLibraryDirectory(library)) return nullptr;
    if (!m_random && !(m_random = Zunder::PlatformSecureRandom::create())) return nullptr;
    m_files = std::move(files);
    m_store = std::make_unique<storage::SharedObjectStore>(
        toplevel, *m_files, documents.utf8(), std::string(library.utf8()) + "/Local Store", *m_random);
    return m_store.get();
}

void PlayerSharedObjects::close() {
    m_closed = true;
    if (m_store) m_store->flushAll();
    m_store.reset();
}

}  // namespace coreplayer
