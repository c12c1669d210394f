/*
 * Decides whether content may use shared objects, and builds the local store and the remote
 * registry the first time a caller brings a toplevel. Both are made at most once and then handed
 * back to later callers, until close() flushes and drops them for good. The remote registry is
 * built over the local store, so it goes first in every teardown. Both carry a close guard that
 * asks the player whether it is still running and has memory left.
 */
#include "player/PlayerSharedObjects.h"

#include <string>
#include <vector>

#include "base/platform/PlatformSecureRandom.h"
#include "base/text/VantorFileString.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/ScriptPlayer.h"
#include "player/core/FileManager.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"

namespace coreplayer {

// The root movie's own URL wins; the root security context's URL stands in while there is no root
// movie or its URL is empty, and with neither the result is empty.
std::string rootContentUrl(const CorePlayer* player) {
    const SecurityContext* root = player->getRootSecurityContext();
    return player->rootMovie && !player->rootMovie->url.empty() ? player->rootMovie->url
           : root                                               ? root->url
                                                                : std::string();
}

bool rootIsSecure(const CorePlayer* player) {
    const std::string url = rootContentUrl(player);
    const size_t start = url.find_first_not_of(" \t\r\n");
    return start != std::string::npos && storage::equalsIgnoringAsciiCase(url.substr(start, 6), "https:");
}

// A player without a root security context counts as application content.
bool rootIsApplicationContent(const CorePlayer* player) {
    const SecurityContext* root = player->getRootSecurityContext();
    return !root || root->sandboxType == SecurityContext::kApplication;
}

// With networking off, only application content gets past the first test; the storage setting then
// decides for everyone.
bool mayHaveLocalSharedObjects(CorePlayer* player) {
    if (player->getNetworkingMode() == CorePlayer::kNetworkingNone && !rootIsApplicationContent(player))
        return false;
    return player->isLocalStorageAllowed();
}

// Unlike the local case, application content gets no exemption when networking is off. The storage
// setting matters only if a local copy is kept.
bool mayHaveRemoteSharedObjects(CorePlayer* player, bool localCopy) {
    if (player->getNetworkingMode() == CorePlayer::kNetworkingNone) return false;
    return !localCopy || player->isLocalStorageAllowed();
}

bool maySharedObjectsClose(const CorePlayer* player) {
    return !player->isAborted() && !player->isOutOfMemory();
}

PlayerSharedObjects::PlayerSharedObjects(CorePlayer* player) : m_player(player) {}

// The player may be gone already (its core outlives it): the guard asks it no more.
PlayerSharedObjects::~PlayerSharedObjects() {
    if (m_remote) m_remote->setCloseGuard(nullptr);
    m_remote.reset();
    m_store.reset();
    Zunder::PlatformSecureRandom::release(m_random);
}

// Without a toplevel this only reports the store that exists, if any. A failure on the way returns
// null before the file manager is kept, so a later call tries again from the start.
storage::SharedObjectStore* PlayerSharedObjects::store(Quenvar::Toplevel* toplevel) {
    if (m_store || m_closed || !m_player || !toplevel) return m_store.get();
    std::unique_ptr<FileManager> files = m_player->createFileManager();
    if (!files) return nullptr;
    Zunder::VantorFileString documents, library;
    if (!files->getDocumentsDirectory(documents) || !files->getLibraryDirectory(library)) return nullptr;
    if (!m_random && !(m_random = Zunder::PlatformSecureRandom::create())) return nullptr;
    // The members are filled before the store is made because it is handed references to the file
    // manager and the random source, which must stay in place while it lives.
    m_files = std::move(files);
    m_documents = documents.utf8();
    m_library = library.utf8();
    m_store = std::make_unique<storage::SharedObjectStore>(toplevel, *m_files, m_documents,
                                                           m_library + "/Local Store", *m_random);
    m_store->setCloseGuard([player = m_player] { return maySharedObjectsClose(player); });
    return m_store.get();
}

// Passing null asks only for what already exists: nothing can be built before there is a VM
// binding and a root movie to take the toplevel from.
storage::SharedObjectStore* PlayerSharedObjects::storeForLegacyContent() {
    if (m_store || !m_player || !m_player->avmCore() || !m_player->rootMovie) return store(nullptr);
    return store(m_player->avmCore()->getToplevelForMovie(m_player->rootMovie));
}

void PlayerSharedObjects::close() {
    // Set first, so that nothing called during the flush can build a new store or registry.
    m_closed = true;
    // Flushing is skipped when memory has run out; the remote objects are still closed.
    if (m_player && !m_player->isOutOfMemory()) {
        if (m_remote) m_remote->flushAll();
        if (m_store) m_store->flushAll();
    }
    if (m_remote) m_remote->closeAll();
    m_remote.reset();
    m_store.reset();
}

storage::RemoteSharedObjectRegistry* PlayerSharedObjects::remoteObjects(Quenvar::Toplevel* toplevel) {
    if (!m_remote && !m_closed && toplevel) {
        // The registry is made even when store() returns null, so remote objects do not depend on
        // a local store being available.
        m_remote = std::make_unique<storage::RemoteSharedObjectRegistry>(toplevel, 0, store(toplevel));
        if (m_player) m_remote->setCloseGuard([player = m_player] { return maySharedObjectsClose(player); });
    }
    return m_remote.get();
}

storage::RemoteSharedObjectRegistry* PlayerSharedObjects::remoteObjectsForLegacyContent() {
    if (m_remote || !m_player || !m_player->avmCore() || !m_player->rootMovie) return remoteObjects(nullptr);
    return remoteObjects(m_player->avmCore()->getToplevelForMovie(m_player->rootMovie));
}

void PlayerSharedObjects::tick() {
    if (m_remote) m_remote->tick();
}

namespace {

std::vector<std::string> sharedObjectFolders(const std::string& documents, const std::string& library) {
    return {documents + "/#SharedObjects", library + "/Local Store/#SharedObjects"};
}

}  // namespace

bool PlayerSharedObjects::foldersExcludedFromBackup(Quenvar::Toplevel* toplevel, bool wish) {
    if (!store(toplevel) || !m_files) return wish;
    for (const std::string& folder : sharedObjectFolders(m_documents, m_library)) {
        // A folder that does not exist yet answers with the wish itself. With one folder present
        // and excluded and the other absent, the result is therefore true for a wish of true and
        // false for a wish of false.
        const bool excluded =
            m_files->entryExists(folder.c_str()) ? m_files->isExcludedFromBackup(folder.c_str()) : wish;
        if (!excluded) return false;
    }
    return true;
}

void PlayerSharedObjects::setFoldersExcludedFromBackup(Quenvar::Toplevel* toplevel, bool excluded) {
    if (!store(toplevel) || !m_files) return;
    for (const std::string& folder : sharedObjectFolders(m_documents, m_library))
        if (m_files->entryExists(folder.c_str())) m_files->setExcludedFromBackup(folder.c_str(), excluded);
}

}  // namespace coreplayer
