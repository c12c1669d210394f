#pragma once
// The platform's file manager: the engine's files, directories, links, temporary items,
// special directories and file URLs over the Foundation stand-ins, inside the
// application's container.
//
// A failing operation returns false (or null) and leaves why in the last error, a
// script error id (`FileErrorId`); no successful operation clears it. A path handed in
// must be well-formed UTF-8: an overlong form (C0 AF spells "/"), a surrogate, a value
// past U+10FFFF or a broken sequence makes the path an illegal path name, refused before
// any call sees it, so no byte sequence can stand for "." or "/" except those bytes
// themselves. An empty path fails without an error, as the engine expects.
//
// An open file keeps a logical position apart from where its handle stands; the handle
// is moved only when the two differ or the previous operation failed. Opening with
// seek-to-end moves only the handle: writes still start at position 0, and append (or
// an output stream, which appends) adds at the end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/NSError.h"
#include "host/foundation/NSFileHandle.h"
#include "host/foundation/NSFileManager.h"
#include "player/globals/FileManager.h"

namespace iosshell {

enum FileErrorId : int32_t {
    kNoFileError = 0,
    kFileIOError = 2038,
    kIllegalPathName = 3000,
    kFileAccessDenied = 3001,
    kFileDoesNotExist = 3003,
    kInsufficientFileSpace = 3004,
    kNotAFile = 3006,
    kNotADirectory = 3007,
    kReadOnlyMedia = 3008,
    kDirectoryNotEmpty = 3010,
    kDestinationExists = 3011,
    kFileInUse = 3013,
};

FileErrorId fileErrorForErrno(int error);
FileErrorId fileErrorForNSError(const host::NSError* error);

// True for well-formed UTF-8 (shortest forms only, no surrogates, nothing past U+10FFFF).
bool isWellFormedUtf8(const char* text);

// Bits of the open flags; a valid set is `coreplayer::isValidOpenMode`.
enum OpenFlag : uint32_t {
    kOpenRead = 1,
    kOpenWrite = 2,
    kOpenCreate = 16,
    kOpenTruncate = 32,
    kOpenSeekToEnd = 64,
    kOpenTemporaryName = 128,
};

class CTFileManager;

class CocoaFile {
public:
    CocoaFile(CTFileManager* owner, std::unique_ptr<host::NSFileHandle> handle, std::string path);
    CocoaFile(const CocoaFile&) = delete;
    CocoaFile& operator=(const CocoaFile&) = delete;
    ~CocoaFile();

    uint64_t getPosition() const { return m_position; }
    uint64_t getSize() const { return m_size; }
    // Origin 1 counts from 0, 2 from the size, anything else from the position.
    bool seek(int64_t offset, int origin, uint64_t* newPosition);
    bool read(void* buffer, uint64_t count, uint64_t* bytesRead);
    const std::string& getPath() const { return m_path; }
    int32_t getLastError() const { return m_lastError; }
    bool truncate();
    bool flush();
    // Puts what was written on the storage device; false when that is not known.
    bool sync();
    // Writes at the position, extending the file up to it first when it lies beyond.
    bool write(const void* buffer, uint64_t count);
    bool append(const void* buffer, uint64_t count);
    // Each refused when the volume holding the file has kLeastFreeSpace bytes or fewer.
    bool writeWithFreeSpaceCheck(const void* buffer, uint64_t count);
    bool appendWithFreeSpaceCheck(const void* buffer, uint64_t count);
    void setDeleteOnClose(bool deleteOnClose) { m_deleteOnClose = deleteOnClose; }

    static constexpr uint64_t kLeastFreeSpace = 104857600;

private:
    bool handleStandsAtPosition() const { return !m_previousFailed && m_handleOffset == m_position; }
    bool fail(int32_t error);
    bool volumeHasRoom();

    CTFileManager* m_owner;
    std::unique_ptr<host::NSFileHandle> m_handle;
    std::string m_path;
    bool m_deleteOnClose = false;
    bool m_previousFailed = false;
    uint64_t m_position = 0, m_handleOffset = 0, m_size = 0;
    int32_t m_lastError = kNoFileError;
};

// One level of a directory: a subdirectory is listed and not entered. Entry names are
// relative to the root, in NFC.
class CocoaDirectoryIterator {
public:
    CocoaDirectoryIterator(std::unique_ptr<host::NSDirectoryEnumerator> enumerator, std::string root)
        : m_enumerator(std::move(enumerator)), m_root(std::move(root)) {}
    bool next(coreplayer::DirectoryEntry& entry);

private:
    std::unique_ptr<host::NSDirectoryEnumerator> m_enumerator;  // null: no entries
    std::string m_root;
};

struct RootVolumes {
    uint32_t count = 0;
    std::string firstRoot;
};

class CTFileManager final : public coreplayer::FileManager {
public:
    // The bundle directory is the application's, as the launch finds it.
    explicit CTFileManager(std::string bundleDirectory);

    // The engine's file manager.
    std::unique_ptr<coreplayer::FileStream> open(const char* path, coreplayer::OpenMode mode) override;
    bool createDirectory(const char* path, bool intermediates) override;
    bool getBundleDirectory(Zunder::VantorFileString& directory) override;
    bool getDocumentsDirectory(Zunder::VantorFileString& directory) override;
    bool getLibraryDirectory(Zunder::VantorFileString& directory) override;
    bool getTemporaryDirectory(Zunder::VantorFileString& directory) override;
    bool redirectStandardError(const char* path, bool append) override;
    bool resolvePathOnce(Zunder::VantorFileString& path) override;
    bool getFreeSpace(const char* path, uint64_t* bytes) override;
    // The steps of a replacing write and of a directory walk.
    bool entryExists(const char* path) override { return exists(path); }
    bool entryIsDirectory(const char* path) override { return isDirectory(path); }
    bool removeFile(const char* path) override { return deleteFile(path); }
    // Only an empty directory: a whole tree goes through the file API's own manager.
    bool removeDirectory(const char* path, bool recursive) override {
        return !recursive && deleteEmptyDirectory(path);
    }
    bool renameFile(const char* from, const char* to) override;
    bool syncDirectory(const char* path) override;
    bool listDirectory(const char* path, std::vector<coreplayer::DirectoryEntry>& entries) override;
    // The resource value of the item the tilde-expanded path names.
    bool setExcludedFromBackup(const char* path, bool excluded) override;
    bool isExcludedFromBackup(const char* path) override;

    // Files.
    std::unique_ptr<CocoaFile> openFile(const char* path, uint32_t flags);
    std::unique_ptr<CocoaFile> openForReading(const char* path);
    std::unique_ptr<CocoaFile> openTemporaryFile();
    // The file positioned for appending; overwrite empties it first.
    std::unique_ptr<CocoaFile> openOutputStream(const char* path, bool overwrite);
    bool exists(const char* path);
    bool getFileSize(const char* path, int64_t* size);
    bool getSizeOrZero(const char* path, int64_t* size);
    bool getFileTimes(const char* path, double* creationMs, double* modificationMs);
    // 0 missing, 1 present but not readable, 2 readable only, 3 readable and writable.
    uint32_t getAccess(const char* path);
    bool isDirectory(const char* path);
    bool isHidden(const char* path);
    bool deleteFile(const char* path);
    // A new name without "/" keeps the item in its directory under that name.
    bool rename(const char* newName, const char* path);
    bool copy(const char* source, const char* destination, bool overwrite);
    bool move(const char* source, const char* destination, bool overwrite);
    bool deleteItem(const char* path);

    // Directories.
    bool createDirectoryPath(const char* path);
    bool deleteEmptyDirectory(const char* path);
    bool deleteDirectoryTree(const char* path);
    std::unique_ptr<CocoaDirectoryIterator> openDirectory(const char* path,
                                                          coreplayer::DirectoryEntry& first);
    bool nextEntry(CocoaDirectoryIterator& iterator, coreplayer::DirectoryEntry& entry) {
        return iterator.next(entry);
    }
    std::unique_ptr<CocoaDirectoryIterator> getRootVolumes(RootVolumes& volumes);
    bool getVolumeSpace(const char* path, double* freeBytes, double* totalBytes);

    // Links.
    bool isSymbolicLink(const char* path);
    bool createSymbolicLink(const char* target, const char* linkPath) override;
    // When the directory of `path` is missing, and the Info.plist names no initial content
    // or content whose last component is that directory's name: a link at the directory's
    // place to the movie named after the executable (its name and ".swf") beside it, when
    // that movie is there. True when the link was made.
    bool linkMissingMovieDirectory(const char* path);
    bool readSymbolicLink(const char* path, Zunder::VantorFileString& target);
    bool getCanonicalPath(const char* path, Zunder::VantorFileString& canonical);

    // Temporary items.
    bool createTemporaryFile(Zunder::VantorFileString& path);
    bool createTemporaryDirectory(Zunder::VantorFileString& path);
    bool createTemporaryFileIn(const char* directory, Zunder::VantorFileString& path);
    bool createTemporaryDirectoryIn(const char* directory, Zunder::VantorFileString& path);
    bool makeTemporaryName(Zunder::VantorFileString& path);

    // Special directories.
    bool getLogDirectory(Zunder::VantorFileString& directory);
    bool getApplicationStorageDirectory(Zunder::VantorFileString& directory);
    bool getPlayerTemporaryDirectory(Zunder::VantorFileString& directory);
    bool getCurrentDirectory(Zunder::VantorFileString& directory);
    bool getHomeDirectory(Zunder::VantorFileString& directory);
    bool getUserDirectory(Zunder::VantorFileString& directory) { return getHomeDirectory(directory); }
    bool getDesktopDirectory(Zunder::VantorFileString& directory);
    bool getDocumentsDirectoryOfUser(Zunder::VantorFileString& directory);
    bool getApplicationSupportDirectory(Zunder::VantorFileString& directory);
    bool getCachesDirectory(Zunder::VantorFileString& directory);
    uint32_t getCreatorCode(const char* path);

    // File URLs.
    bool pathToEscapedFileURL(const char* path, Zunder::VantorFileString& url);
    bool pathToFileURL(const char* path, Zunder::VantorFileString& url);
    bool fileURLToPath(const char* url, Zunder::VantorFileString& path);
    bool urlWithQueryToPath(const char* url, Zunder::VantorFileString& path);

    int32_t getLastError() const { return m_lastError; }
    void setLastError(int32_t code) { m_lastError = code; }

private:
    enum class PathCheck { Empty, IllegalName, Usable };
    PathCheck checkPath(const char* path);
    bool usable(const char* path) { return checkPath(path) == PathCheck::Usable; }
    bool fail(int32_t error) {
        m_lastError = error;
        return false;
    }
    bool failWith(const host::NSError& error) { return fail(fileErrorForNSError(&error)); }
    bool copyOrMove(const char* source, const char* destination, bool overwrite, bool moving);
    bool createTemporaryItem(const std::string& directory, bool makeDirectory, Zunder::VantorFileString& out);
    bool searchPath(host::NSSearchPathDirectory which, Zunder::VantorFileString& directory);

    host::NSFileManager* m_fileManager;  // the process's, not owned
    std::string m_bundleDirectory;
    int32_t m_lastError = kNoFileError;
};

// "a:b:c" as "/a/b/c"; a path without ":" as it is.
std::string colonPathConversion(const std::string& path);

}  // namespace iosshell
