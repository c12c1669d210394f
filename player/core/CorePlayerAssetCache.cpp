// The player's signed-library cache: its folder in the installation's cache root, read
// and written through the player's file manager, and its size settings.

#include <memory>
#include <string>
#include <vector>

#include "net/security/SignedLibraryCache.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/FileManager.h"
#include "storage/settings/SettingsManager.h"

namespace coreplayer {

namespace {

// Adapter through which the signed-library cache reaches disk and settings. File calls go to the
// one FileManager it owns, while the two size queries go to the player.
class PlayerLibraryCacheHost final : public net::SignedLibraryCacheHost {
public:
    PlayerLibraryCacheHost(CorePlayer& player, std::unique_ptr<FileManager> files)
        : m_player(player), m_files(std::move(files)) {}

    bool exists(const char* path) override { return m_files->entryExists(path); }

    // Returns the number of bytes placed in the buffer, which is below size when the file is
    // shorter, or -1 if the open or a read fails. With size 100 and a 60-byte file, the reads
    // might give 60 and then 0, so the result is 60.
    int64_t readPrefix(const char* path, void* buffer, size_t size) override {
        std::unique_ptr<FileStream> stream = m_files->open(path, OpenMode::Read);
        if (!stream) return -1;
        size_t total = 0;
        // A single read may deliver less than requested, so keep asking for the remainder until
        // the buffer is full or a read returns 0.
        while (total < size) {
            const int64_t read = stream->read(static_cast<char*>(buffer) + total, size - total);
            if (read < 0) return -1;
            if (read == 0) break;
            total += size_t(read);
        }
        return int64_t(total);
    }

    // The output is written only on success; on false the caller's value is unchanged.
    bool fileSize(const char* path, int64_t* size) override {
        std::unique_ptr<FileStream> stream = m_files->open(path, OpenMode::Read);
        uint64_t bytes = 0;
        if (!stream || !stream->size(&bytes)) return false;
        *size = int64_t(bytes);
        return true;
    }

    // Appends to entries without clearing them, and adds nothing if the listing fails. Whatever is
    // not a directory is reported as Regular.
    bool listDirectory(const char* path, std::vector<Zunder::PlatformDirectoryEntry>& entries) override {
        std::vector<DirectoryEntry> listed;
        if (!m_files->listDirectory(path, listed)) return false;
        for (const DirectoryEntry& entry : listed)
            entries.push_back({Zunder::VantorString(entry.name.c_str()),
                               entry.kind == DirectoryEntry::kDirectory ? Zunder::FileKind::Directory
                                                                        : Zunder::FileKind::Regular});
        return true;
    }

    bool cacheRoot(std::string& path) override {
        Zunder::VantorFileString directory;
        if (!m_files->getCacheDirectory(directory)) return false;
        path = directory.utf8();
        return true;
    }

    bool createDirectory(const char* path, bool intermediates) override {
        return m_files->createDirectory(path, intermediates);
    }

    bool writeFile(const char* path, const std::string& bytes) override {
        return m_files->writeBuffer(path, bytes.data(), bytes.size(), OpenMode::WriteTruncating);
    }

    bool removeFile(const char* path) override { return m_files->removeFile(path); }

    bool readWholeFile(const char* path, std::string& bytes) override {
        size_t length = 0;
        SystemBytes whole = m_files->readWholeFile(path, &length);
        if (!whole) return false;
        // The explicit length keeps zero bytes inside binary content.
        bytes.assign(whole.get(), length);
        return true;
    }

    // -1 means that no fixed size was set or that there are no globals; a size explicitly set to 0
    // is still returned as 0.
    int64_t fixedSizeMegabytes() override {
        CoreGlobals* process = m_player.globals();
        return process && process->assetCacheSizeSet ? process->assetCacheSize : -1;
    }

    int64_t sizeSettingKilobytes() override {
        return m_player.settings().getIntSetting("secureCrossDomainCacheSize");
    }

private:
    // Held by reference, so the player must outlive this host.
    CorePlayer& m_player;
    std::unique_ptr<FileManager> m_files;
};

}  // namespace

// Builds the cache on the first call and returns that same object afterwards.
net::SignedLibraryCache& CorePlayer::assetCache() {
    if (!m_assetCache) {
        std::unique_ptr<FileManager> files = createFileManager();
        // Without a file manager the cache is still created, with a null host, and later calls do
        // not retry.
        std::unique_ptr<PlayerLibraryCacheHost> host =
            files ? std::make_unique<PlayerLibraryCacheHost>(*this, std::move(files)) : nullptr;
        m_assetCache = std::make_unique<net::SignedLibraryCache>(std::move(host), "AssetCache");
    }
    return *m_assetCache;
}

}  // namespace coreplayer
