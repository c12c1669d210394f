#pragma once
// The shared objects of one player: the store of its live objects over a file manager
// of the player's own (`CorePlayer::createFileManager`), with the container's Documents
// folder as the alternate root and "<Library>/Local Store" as the application content's
// root. The store is made on the first request and keeps the toplevel of that request
// for the data objects it makes; a player without a file manager, or a container
// without those folders, has no store, and every request is refused. The store links a
// missing object folder to the one an older build named after the executable (the main
// bundle's "CFBundleExecutable" with ".swf"), when the missing folder is named after the
// bundle's "CTInitialWindowContent" (or that is absent), inside the container only.
//
// The player's VM core holds this, so no object outlives the toplevel its data lives
// in. `close` flushes every object kept in a local file and deletes the store; the
// player runs it at its close, while its core still runs scripts' data.

#include <memory>
#include <string>
#include <vector>

namespace Quenvar {
class Toplevel;
}

namespace Zunder {
class PlatformSecureRandom;
}

namespace storage {
class RemoteSharedObjectRegistry;
class SharedObjectStore;
}  // namespace storage

namespace coreplayer {

class CorePlayer;
class FileManager;
struct SecurityContext;

// The content a request of the legacy class's natives is made for: the movie URL its
// paths start from and its security context (null: the application's own content).
struct SharedObjectRequester {
    std::string movieUrl;
    SecurityContext* context = nullptr;
    bool isApplicationContent() const;
    bool isLocalWithNetwork() const;
    // The superdomain the sandbox files a web movie's URL under for the requesting
    // content (`UrlResolution::getSecurityDomain`) while the content's
    // `Security.exactSettings` is false; asking locks that value. Empty when the sandbox
    // files it under its exact host, and without a context.
    std::string storageDomain() const;
};
// The requester of the player's legacy natives: the one a `RequesterScope` names while it
// lives (the script VM's getLocal and getRemote, for their calling code), else the root
// content.
SharedObjectRequester sharedObjectRequester(CorePlayer* player);

// The URL of the player's root content: its movie's, else its security context's.
std::string rootContentUrl(const CorePlayer* player);
// A secure object needs root content loaded over "https:" (white space before it and the
// scheme's case aside).
bool rootIsSecure(const CorePlayer* player);
// Only the application's own root content may measure and delete the stored objects; a
// root without a security context is taken as the application's, as `getLocal` takes it.
bool rootIsApplicationContent(const CorePlayer* player);
// The player's refusals before any request is looked at: with networking "none" only the
// application's root content keeps local objects, and a local object needs local storage
// allowed (`CorePlayer::isLocalStorageAllowed`).
bool mayHaveLocalSharedObjects(CorePlayer* player);
// Networking "none" refuses every remote object; one with a local copy needs local
// storage allowed.
bool mayHaveRemoteSharedObjects(CorePlayer* player, bool localCopy);
// Whether the player's objects may be closed now: an aborted player closes none.
bool maySharedObjectsClose(const CorePlayer* player);

class PlayerSharedObjects {
public:
    explicit PlayerSharedObjects(CorePlayer* player);
    ~PlayerSharedObjects();
    PlayerSharedObjects(const PlayerSharedObjects&) = delete;
    PlayerSharedObjects& operator=(const PlayerSharedObjects&) = delete;

    // Null when the player has no store; none is made after `close`.
    storage::SharedObjectStore* store(Quenvar::Toplevel* toplevel);
    // The store, made with the root movie's toplevel when there is none yet: the legacy
    // runtime's requests, which run in no toplevel of their own.
    storage::SharedObjectStore* storeForLegacyContent();
    // The close-time flush of every object kept in a local file (none once memory ran
    // out), then each object is closed (none when the player aborted: no flush, no
    // release to a server) and deleted with the store. A script error of the flush (a
    // value its encoding cannot write) ends that pass and is reported as an uncaught
    // exception (`PlayerAvmCore::reportUncaughtException`) unless the player aborted, or
    // is closing by another road than its own close (`playerClose`, which sets `closing`
    // before it comes here): a failed close-time flush of the player's close is never
    // silent. The closes still write the other objects. None is made after `close`.
    void close(bool playerClose = false);
    // The player's reset: the same pass as the close-time flush, in its script try
    // region, with the objects left open; its script error is reported unless the player
    // is closing or aborted. Nothing once closed or once memory ran out.
    void flush();

    // The player's remote objects, made on the first request with its toplevel; null
    // after `close`.
    storage::RemoteSharedObjectRegistry* remoteObjects(Quenvar::Toplevel* toplevel);
    // The remote objects, made with the root movie's toplevel when there are none yet.
    storage::RemoteSharedObjectRegistry* remoteObjectsForLegacyContent();
    // The frame advance's step: the remote objects' pending closes and changes.
    void tick();
    // Before each sweep of the player's collector and after each reap of its zero-count
    // table: the objects whose face or script object dies in the sweep, or was freed by
    // the reap, are closed (a local object or a remote one's local copy written, a release
    // sent to the server) and deleted, a connected remote object aside.
    void releaseUnreached();

    // Names the requester of the legacy natives' calls made while it lives.
    class RequesterScope {
    public:
        RequesterScope(PlayerSharedObjects& objects, SharedObjectRequester requester);
        ~RequesterScope();
        RequesterScope(const RequesterScope&) = delete;
        RequesterScope& operator=(const RequesterScope&) = delete;

    private:
        PlayerSharedObjects& m_objects;
        const SharedObjectRequester* m_outer;
        SharedObjectRequester m_requester;
    };
    const SharedObjectRequester* scopedRequester() const { return m_requester; }

    // The backup exclusion of the two "#SharedObjects" folders, in the container's
    // Documents folder and in "<Library>/Local Store". Excluded only when both are; a
    // folder not made yet answers `wish`, as does a player without a store.
    bool foldersExcludedFromBackup(Quenvar::Toplevel* toplevel, bool wish);
    // Excludes (or admits) each of the folders that exists.
    void setFoldersExcludedFromBackup(Quenvar::Toplevel* toplevel, bool excluded);

private:
    void flushOnClose(bool playerClose);

    CorePlayer* const m_player;
    bool m_closed = false;
    std::unique_ptr<FileManager> m_files;
    Zunder::PlatformSecureRandom* m_random = nullptr;
    std::unique_ptr<storage::SharedObjectStore> m_store;
    std::unique_ptr<storage::RemoteSharedObjectRegistry> m_remote;
    std::string m_documents, m_library;
    const SharedObjectRequester* m_requester = nullptr;
};

}  // namespace coreplayer
