#include "player/globals/PlayerSharedObjects.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/platform/PlatformSecureRandom.h"
#include "base/text/VantorFileString.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/NSBundle.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "storage/sharedobject/SharedObjectPaths.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace coreplayer {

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

bool rootIsApplicationContent(const CorePlayer* player) {
    const SecurityContext* root = player->getRootSecurityContext();
    return !root || root->sandboxType == SecurityContext::kApplication;
}

bool mayHaveLocalSharedObjects(CorePlayer* player) {
    if (player->getNetworkingMode() == CorePlayer::kNetworkingNone && !rootIsApplicationContent(player))
        return false;
    return player->isLocalStorageAllowed();
}

bool mayHaveRemoteSharedObjects(CorePlayer* player, bool localCopy) {
    if (player->getNetworkingMode() == CorePlayer::kNetworkingNone) return false;
    return !localCopy || player->isLocalStorageAllowed();
}

bool maySharedObjectsClose(const CorePlayer* player) {
    return !player->isAborted() && !player->isOutOfMemory();
}

bool SharedObjectRequester::isApplicationContent() const {
    return !context || context->sandboxType == SecurityContext::kApplication;
}

bool SharedObjectRequester::isLocalWithNetwork() const {
    return context && context->sandboxType == SecurityContext::kLocalWithNetwork;
}

// Only a web or ftp movie's objects are filed under its host; the others' paths do not
// ask the sandbox. The exact host stays as the URL writes it, which names the folders
// that objects already stored are in.
std::string SharedObjectRequester::storageDomain() const {
    if (!context || isApplicationContent()) return {};
    const net::UrlResolution movie(movieUrl.substr(0, movieUrl.find('?')));
    if (movie.kind() != net::UrlResolution::KindWeb && movie.kind() != net::UrlResolution::KindFtp) return {};
    std::string domain = movie.getSecurityDomain(context, false);
    return domain == movie.getSecurityDomain(nullptr, true) ? std::string() : domain;
}

SharedObjectRequester sharedObjectRequester(CorePlayer* player) {
    PlayerAvmCore* core = player->avmCore();
    if (const SharedObjectRequester* scoped = core ? core->sharedObjects().scopedRequester() : nullptr)
        return *scoped;
    return {rootContentUrl(player), player->getRootSecurityContext()};
}

PlayerSharedObjects::RequesterScope::RequesterScope(PlayerSharedObjects& objects,
                                                    SharedObjectRequester requester)
    : m_objects(objects), m_outer(objects.m_requester), m_requester(std::move(requester)) {
    m_objects.m_requester = &m_requester;
}

PlayerSharedObjects::RequesterScope::~RequesterScope() {
    m_objects.m_requester = m_outer;
}

namespace {

// A text of the main bundle's info dictionary, empty when absent.
std::string mainBundleText(const char* key) {
    std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const host::PropertyListValue* value = bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// The link of the folder an older build named after the executable, kept inside the
// container that holds the Documents folder, for the application's initial content.
storage::SharedObjectStore::FolderLinker legacyFolderLinker(FileManager& files,
                                                            const std::string& documents) {
    const size_t slash = documents.rfind('/');
    std::string container = slash == std::string::npos ? std::string() : documents.substr(0, slash);
    std::string initialContent = mainBundleText("CTInitialWindowContent");
    std::string executable = mainBundleText("CFBundleExecutable");
    if (container.empty() || executable.empty()) return nullptr;
    return [&files, container = std::move(container), initialContent = std::move(initialContent),
            executable = std::move(executable)](const std::string& filePath) {
        storage::linkLegacySharedObjectDirectory(files, filePath, container, initialContent, executable);
    };
}

}  // namespace

PlayerSharedObjects::PlayerSharedObjects(CorePlayer* player) : m_player(player) {}

// The player may be gone already (its core outlives it): the guard asks it no more.
PlayerSharedObjects::~PlayerSharedObjects() {
    if (m_remote) m_remote->setCloseGuard(nullptr);
    m_remote.reset();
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
    m_documents = documents.utf8();
    m_library = library.utf8();
    m_store = std::make_unique<storage::SharedObjectStore>(toplevel, *m_files, m_documents,
                                                           m_library + "/Local Store", *m_random);
    m_store->setCloseGuard([player = m_player] { return maySharedObjectsClose(player); });
    m_store->setFolderLinker(legacyFolderLinker(*m_files, m_documents));
    return m_store.get();
}

storage::SharedObjectStore* PlayerSharedObjects::storeForLegacyContent() {
    if (m_store || !m_player || !m_player->avmCore() || !m_player->rootMovie) return store(nullptr);
    return store(m_player->avmCore()->getToplevelForMovie(m_player->rootMovie));
}

void PlayerSharedObjects::close(bool playerClose) {
    m_closed = true;
    if (m_player && !m_player->isOutOfMemory()) flushOnClose(playerClose);
    if (m_remote) m_remote->closeAll();
    if (m_store) m_store->closeAll();
    m_remote.reset();
    m_store.reset();
}

void PlayerSharedObjects::flush() {
    if (!m_closed && m_player && !m_player->isOutOfMemory()) flushOnClose(false);
}

// One pass in a script try region: a script error of a flush ends it and is reported as
// an uncaught exception, with no security context or toplevel, unless the player aborted
// or is closing by another road than its own close; the closes that follow still write
// the other objects.
void PlayerSharedObjects::flushOnClose(bool playerClose) {
    PlayerAvmCore* core = m_player->avmCore();
    if (!core) {
        if (m_remote) m_remote->flushAll();
        if (m_store) m_store->flushAll();
        return;
    }
    Quenvar::ExceptionFrame frame(core);
    try {
        if (m_remote) m_remote->flushAll(true);
        if (m_store) m_store->flushAll(true);
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if ((playerClose || !m_player->closing) && !m_player->isAborted())
            core->reportUncaughtException(core->currentException, nullptr, nullptr, nullptr);
    }
}

storage::RemoteSharedObjectRegistry* PlayerSharedObjects::remoteObjects(Quenvar::Toplevel* toplevel) {
    if (!m_remote && !m_closed && toplevel) {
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

void PlayerSharedObjects::releaseUnreached() {
    if (m_remote) m_remote->releaseUnreached();
    if (m_store) m_store->releaseUnreached();
}

namespace {

std::vector<std::string> sharedObjectFolders(const std::string& documents, const std::string& library) {
    return {documents + "/#SharedObjects", library + "/Local Store/#SharedObjects"};
}

}  // namespace

bool PlayerSharedObjects::foldersExcludedFromBackup(Quenvar::Toplevel* toplevel, bool wish) {
    if (!store(toplevel) || !m_files) return wish;
    for (const std::string& folder : sharedObjectFolders(m_documents, m_library)) {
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
