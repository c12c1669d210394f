/*
 * Carries out file operations through POSIX calls and reports failure as false or null, without
 * passing on the cause. Opening a stream and redirecting standard error both go through
 * openRegularFile, which hands back a descriptor that its caller must close. A PosixFileStream
 * takes over that duty for its lifetime. The folder getters check the disk at each call and leave
 * their output alone if the folder is missing. The manager's own state is the two paths given at
 * construction.
 */
#include "player/core/PosixFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace coreplayer {

namespace {

// Owns its descriptor and closes it on destruction, so the same descriptor must not be wrapped
// twice or closed elsewhere.
class PosixFileStream final : public FileStream {
public:
    explicit PosixFileStream(int descriptor) : m_descriptor(descriptor) {}
    ~PosixFileStream() override { ::close(m_descriptor); }

    // Returns the bytes read, which may be fewer than asked, 0 at the end of the file and -1 on
    // failure. A read interrupted by a signal is repeated.
    int64_t read(void* buffer, size_t size) override {
        for (;;) {
            const ssize_t count = ::read(m_descriptor, buffer, size);
            if (count >= 0 || errno != EINTR) return count;
        }
    }

    bool write(const void* buffer, size_t size) override {
        const auto* bytes = static_cast<const char*>(buffer);
        // The system may take part of a block: if 6 of 10 bytes are written, the next round offers
        // the other 4. A false result can therefore leave the first part in the file. A size of 0
        // succeeds without a call.
        while (size > 0) {
            const ssize_t count = ::write(m_descriptor, bytes, size);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            bytes += count;
            size -= size_t(count);
        }
        return true;
    }

    bool size(uint64_t* bytes) override {
        struct stat status;
        if (::fstat(m_descriptor, &status) != 0) return false;
        *bytes = uint64_t(status.st_size);
        return true;
    }

    bool seekToEnd() override { return ::lseek(m_descriptor, 0, SEEK_END) >= 0; }

    bool sync() override {
        for (;;) {
            if (::fsync(m_descriptor) == 0) return true;
            if (errno != EINTR) return false;
        }
    }

private:
    int m_descriptor;
};

// Both writing modes create a missing file. With O_APPEND the system moves to the end before every
// write, so existing content is not overwritten.
int openFlagsFor(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
            return O_RDONLY;
        case OpenMode::WriteTruncating:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::WriteAppending:
            return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

// stat follows links, so a link to a directory counts as one.
bool isDirectoryPath(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool answerFolder(const std::string& path, Zunder::VantorFileString& directory) {
    if (!isDirectoryPath(path)) return false;
    directory.assign(path.c_str());
    return true;
}

// O_NONBLOCK keeps the open of a named pipe from waiting for a writer; the descriptor
// is then refused unless it is a regular file. -1 when the file cannot be opened so.
int openRegularFile(const char* path, OpenMode mode) {
    if (!path || !*path) return -1;
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The mode 0644 applies to
    // newly created files and is reduced by the process's umask.
    const int descriptor = ::open(path, openFlagsFor(mode) | O_CLOEXEC | O_NONBLOCK, 0644);
    if (descriptor < 0) return -1;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    // The flag was needed for the open alone, so it is taken off again and the other status flags,
    // such as O_APPEND, are kept.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

}  // namespace

PosixFileManager::PosixFileManager(std::string containerRoot, std::string bundleDirectory)
    : m_root(std::move(containerRoot)), m_bundle(std::move(bundleDirectory)) {}

std::unique_ptr<FileStream> PosixFileManager::open(const char* path, OpenMode mode) {
    const int descriptor = openRegularFile(path, mode);
    if (descriptor < 0) return nullptr;
    return std::make_unique<PosixFileStream>(descriptor);
}

bool PosixFileManager::createDirectory(const char* path, bool intermediates) {
    if (!path || !*path) return false;
    const std::string target(path);
    if (intermediates) {
        // The search starts at index 1 so that a leading slash does not yield an empty parent. For
        // /a/b/c the loop makes /a and /a/b, and the call after it makes /a/b/c.
        for (size_t slash = target.find('/', 1); slash != std::string::npos;
             slash = target.find('/', slash + 1)) {
            const std::string parent = target.substr(0, slash);
            if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // EEXIST is also reported when a plain file has that name, so success depends on a directory
    // really being there.
    return isDirectoryPath(target);
}

// What was buffered for the old standard error goes there first.
bool PosixFileManager::redirectStandardError(const char* path, bool append) {
    const int descriptor =
        openRegularFile(path, append ? OpenMode::WriteAppending : OpenMode::WriteTruncating);
    if (descriptor < 0) return false;
    std::fflush(stderr);
    // Descriptor 2 now refers to the new file by itself, so the first descriptor can be closed.
    // The duplicate does not inherit close-on-exec.
    const bool moved = ::dup2(descriptor, STDERR_FILENO) >= 0;
    ::close(descriptor);
    return moved;
}

bool PosixFileManager::resolvePathOnce(Zunder::VantorFileString& path) {
    // Given null, realpath allocates the result, which has to be freed here after it is copied. On
    // failure, such as a missing component, the path keeps its old value.
    char* resolved = ::realpath(path.utf8(), nullptr);
    if (!resolved) return false;
    path.assign(resolved);
    std::free(resolved);
    return true;
}

bool PosixFileManager::getFreeSpace(const char* path, uint64_t* bytes) {
    struct statvfs volume;
    if (!path || ::statvfs(path, &volume) != 0) return false;
    *bytes = uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize);
    return true;
}

bool PosixFileManager::fileExists(const char* path) {
    struct stat status;
    // A link whose target is missing counts as absent, because stat looks at the target.
    return path && ::stat(path, &status) == 0;
}

bool PosixFileManager::isDirectory(const char* path) {
    return path && isDirectoryPath(path);
}

bool PosixFileManager::removeFile(const char* path) {
    // For a symbolic link this removes the link and leaves its target alone.
    return path && ::unlink(path) == 0;
}

bool PosixFileManager::removeDirectory(const char* path) {
    // rmdir refuses a directory that still has entries; nothing is deleted recursively.
    return path && ::rmdir(path) == 0;
}

bool PosixFileManager::renameFile(const char* from, const char* to) {
    // An existing file at `to` is replaced in one step. The call fails when the two paths are on
    // different file systems.
    return from && to && ::rename(from, to) == 0;
}

// Syncing a file does not necessarily make its directory entry durable, so a caller that creates
// or renames files can flush the directory as well.
bool PosixFileManager::syncDirectory(const char* path) {
    if (!path || !*path) return false;
    const int descriptor = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int result;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    ::close(descriptor);
    return result == 0;
}

// Found entries are appended to whatever the vector already holds.
bool PosixFileManager::listDirectory(const char* path, std::vector<DirectoryListEntry>& entries) {
    if (!path) return false;
    DIR* directory = ::opendir(path);
    if (!directory) return false;
    const std::string base(path);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat status;
        // An entry that cannot be examined, for instance because it was removed after being read,
        // is skipped and the listing goes on.
        if (::lstat((base + "/" + name).c_str(), &status) != 0) continue;
        // lstat describes the link itself, so a second look decides whether it leads to a
        // directory. Other links are listed as files with the link's own size.
        const bool directoryEntry =
            S_ISDIR(status.st_mode) || (S_ISLNK(status.st_mode) && isDirectoryPath(base + "/" + name));
        entries.push_back({name, directoryEntry, directoryEntry ? 0 : uint64_t(status.st_size)});
    }
    ::closedir(directory);
    return true;
}

// The target is stored as given and need not exist, but an existing `linkPath` makes the call
// fail.
bool PosixFileManager::createSymbolicLink(const char* target, const char* linkPath) {
    return target && linkPath && ::symlink(target, linkPath) == 0;
}

bool PosixFileManager::getBundleDirectory(Zunder::VantorFileString& directory) {
    return answerFolder(m_bundle, directory);
}

bool PosixFileManager::getDocumentsDirectory(Zunder::VantorFileString& directory) {
    return answerFolder(m_root + "/Documents", directory);
}

bool PosixFileManager::getLibraryDirectory(Zunder::VantorFileString& directory) {
    return answerFolder(m_root + "/Library", directory);
}

bool PosixFileManager::getTemporaryDirectory(Zunder::VantorFileString& directory) {
    return answerFolder(m_root + "/tmp", directory);
}

}  // namespace coreplayer
