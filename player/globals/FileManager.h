#pragma once
// The file system as the player core uses it: the application container's folders (the
// bundle, which is also the configuration directory, Documents, Library and tmp), files
// opened for reading or writing, directory creation, and whole-file and text reading on
// top of them. The platform supplies the implementation; PosixFileManager serves the
// tests and the headless run over a per-run folder.
//
// A text read always ends in UTF-8: a byte-order mark picks UTF-8, UTF-16 little-endian
// or UTF-16 big-endian and is dropped; text without one is in the system code page.
// Every buffer handed out ends with a NUL, so a reader may stop at the first NUL or at
// the length, whichever comes first.
//
// The file API's operations (existence and kind tests, deletion, copy, move, listings,
// files opened by mode bits) return false or null on failure and leave the player's
// IOError id of the failure in `lastError`; a success does not clear it. Each thread
// that works on files has a file manager of its own, so the last error is per thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/jobs/AsyncJobContext.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/VantorFileString.h"

namespace coreplayer {

struct SystemFreeDeleter {
    void operator()(char* block) const { Zunder::systemFree(block); }
};
// A systemAlloc'd byte buffer that ends with a NUL.
using SystemBytes = std::unique_ptr<char, SystemFreeDeleter>;

// The two ways the player core writes a file; reading has one.
enum class OpenMode { Read, WriteTruncating, WriteAppending };

// Open-mode flags as the file API passes them: at least one access bit (1 read,
// 2 write), nothing outside 0xF3, and the high flags (0x10 to 0x80) only with the
// write bit.
constexpr bool isValidOpenMode(uint32_t flags) {
    constexpr uint32_t kRead = 1, kWrite = 2, kHighFlags = 0xF0, kKnownFlags = 0xF3;
    if (!(flags & (kRead | kWrite)) || (flags & ~kKnownFlags)) return false;
    return !(flags & kHighFlags) || (flags & kWrite);
}

// Progress counts narrowed for reporting: negative gives 0, too large gives the
// largest value; true when the value was clamped.
constexpr bool clampToInt32(int64_t value, int32_t* out) {
    *out = value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : int32_t(value);
    return value < 0 || value > INT32_MAX;
}
constexpr bool clampToUInt32(int64_t value, uint32_t* out) {
    *out = value < 0 ? 0 : value > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(value);
    return value < 0 || value > int64_t(UINT32_MAX);
}

class FileStream {
public:
    virtual ~FileStream() = default;
    // The bytes read, 0 at the end of the file, -1 on failure.
    virtual int64_t read(void* buffer, size_t size) = 0;
    // True when every byte was written.
    virtual bool write(const void* buffer, size_t size) = 0;
    virtual bool size(uint64_t* bytes) = 0;
    // Moves the position to the end of the file; false when the stream cannot seek.
    virtual bool seekToEnd() { return false; }
    // Puts what was written on the storage device; false when it is not known to be there
    // (the default: a stream that cannot sync).
    virtual bool sync() { return false; }
};

// A new empty file (permissions 0644) or directory (0755) in `directory`, named
// "VantorTmp." and six characters drawn from the secure random source; it is made only
// where no entry of that name was, so no other entry is ever opened or replaced through
// it. Nothing when the random source fails or no name could be made.
std::optional<std::string> createTemporaryEntryIn(const std::string& directory, bool makeDirectory);

// The player's IOError id for an errno value of the file system (2038 for one the file
// API has no id of its own for).
int32_t fileErrorIdForErrno(int error);

// Open-mode bits of the file API. A file opened with kOpenAppend writes at its end.
enum FileOpenFlag : uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAppend = 0x40,
};

enum class SeekOrigin { Start, Current, End };

// A file opened by mode bits. Its position is where the next read or write happens.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    virtual bool seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition) = 0;
    // At the end of the file `*bytesRead` is 0 and the read succeeds.
    virtual bool read(void* buffer, uint64_t count, uint64_t* bytesRead) = 0;
    // Every byte or failure.
    virtual bool write(const void* buffer, uint64_t count) = 0;
    virtual bool size(uint64_t* bytes) = 0;
    // Cuts the file at the position.
    virtual bool truncate() = 0;
    virtual bool synchronize() = 0;
    virtual int32_t lastError() const = 0;
    // A path naming the open file itself whatever links led to it (the real location of
    // what was opened); empty where the platform has none.
    virtual std::string openedFilePath() const { return {}; }
};

struct DirectoryEntry {
    enum Kind : int32_t { kFile = 0, kDirectory = 1 };
    int32_t kind = kFile;
    std::string name;
};

class FileManager : public Zunder::PlatformFileManager {
public:
    // A whole file larger than this is refused, so its length and the two NULs after it
    // fit 32 bits.
    static constexpr uint64_t kLargestWholeFile = 0xFFFFFFFCu;
    // A path whose resolution has not settled after this many steps is refused.
    static constexpr int kMostResolutionSteps = 30;

    // Null when the file cannot be opened in that mode.
    virtual std::unique_ptr<FileStream> open(const char* path, OpenMode mode) = 0;
    // Creates the directory, and with `intermediates` every missing directory above it;
    // true when it exists afterwards.
    virtual bool createDirectory(const char* path, bool intermediates) = 0;

    // Each false when the container has no such folder.
    virtual bool getBundleDirectory(Zunder::VantorFileString& directory) = 0;
    virtual bool getDocumentsDirectory(Zunder::VantorFileString& directory) = 0;
    virtual bool getLibraryDirectory(Zunder::VantorFileString& directory) = 0;
    virtual bool getTemporaryDirectory(Zunder::VantorFileString& directory) = 0;
    // The installation's cache root: Library/Caches of the container.
    virtual bool getCacheDirectory(Zunder::VantorFileString& directory) {
        if (!getLibraryDirectory(directory)) return false;
        directory.appendComponent("Caches");
        return true;
    }

    // Sends the process's standard error to the file, appending or truncating; false
    // when it stays where it was (the default: a file manager that cannot redirect).
    virtual bool redirectStandardError(const char* /*path*/, bool /*append*/) { return false; }
    // One step of path resolution (symbolic links, standardisation); false when it
    // fails. The default leaves the path as it is.
    virtual bool resolvePathOnce(Zunder::VantorFileString& /*path*/) { return true; }
    // The bytes free to this process on the volume that holds the path; false when the
    // volume cannot be asked (the default).
    virtual bool getFreeSpace(const char* /*path*/, uint64_t* /*bytes*/) { return false; }

    // The operations a replacing write and a directory walk are built of; each answers
    // false where the platform cannot do it (the defaults).
    // Replaces `to` in one step when it exists.
    virtual bool renameFile(const char* /*from*/, const char* /*to*/) { return false; }
    // Puts the directory's entries (a rename into it) on the storage device.
    virtual bool syncDirectory(const char* /*path*/) { return false; }
    virtual bool createSymbolicLink(const char* /*target*/, const char* /*linkPath*/) { return false; }
    // The file API's operations. A file manager without them fails each with 2038.
    int32_t lastError() const { return m_lastError; }
    virtual std::unique_ptr<FileHandle> openHandle(const char* path, uint32_t openFlags);
    virtual bool entryExists(const char* path);
    virtual bool entryIsDirectory(const char* path);
    // A missing path records 3003.
    virtual bool entryIsHidden(const char* path);
    virtual bool entryIsSymbolicLink(const char* path);
    virtual bool removeFile(const char* path);
    // With `recursive` everything under the directory goes too; else it must be empty.
    virtual bool removeDirectory(const char* path, bool recursive);
    // There is no trash: the entry is deleted, a directory with everything under it.
    virtual bool removeToTrash(const char* path);
    // A missing source records 3003. With `overwrite` an existing destination is removed
    // first; a destination that exists then records 3012. The destination's parent
    // directories are made. Links are copied as links, never followed.
    virtual bool copyEntry(const char* source, const char* destination, bool overwrite);
    virtual bool moveEntry(const char* source, const char* destination, bool overwrite);
    // One level of the directory, in the order the file system gives.
    virtual bool listDirectory(const char* path, std::vector<DirectoryEntry>& entries);
    // A new temporary file or directory (createTemporaryEntryIn) in `directory`, its path
    // in `path`; a failure records 2038 (the default fails).
    virtual bool createTemporaryEntry(const char* directory, bool makeDirectory, std::string& path);
    // The entry's exclusion from the device's backups; false where the platform keeps
    // none (the defaults) or the entry is missing.
    virtual bool setExcludedFromBackup(const char* /*path*/, bool /*excluded*/) { return false; }
    virtual bool isExcludedFromBackup(const char* /*path*/) { return false; }

    // Exactly `length` bytes from the start of the file.
    bool readFileInto(const char* path, void* buffer, size_t length);
    // The whole file followed by two zero bytes (so 8-bit and 16-bit text both end), its
    // size in `length`; null when it cannot be opened, sized or fully read, or is larger
    // than kLargestWholeFile.
    SystemBytes readWholeFile(const char* path, size_t* length);
    // The whole file as UTF-8 text, its byte count (up to the NUL) in `length`; null
    // only when the file could not be read. An empty file gives an empty text.
    SystemBytes readTextFile(const char* path, size_t* length);

    // Opens the file in the mode and writes the buffer; false when either fails.
    bool writeBuffer(const char* path, const void* buffer, size_t length, OpenMode mode);
    // Creates the directory above the path's last '/', with its parents; false for a
    // path without '/'.
    bool createParentDirectory(const char* path);
    // Resolves the path step by step until a step leaves it unchanged, then stores it;
    // false when a step fails or kMostResolutionSteps have not settled it, and the path
    // is then left as it was.
    bool canonicalizePath(Zunder::VantorFileString& path);

protected:
    bool fail(int32_t errorId) {
        m_lastError = errorId;
        return false;
    }

private:
    int32_t m_lastError = 0;
};

}  // namespace coreplayer
