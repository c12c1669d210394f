/*
 * Answers each file query with direct system calls through one shared object that holds no state,
 * so calls do not depend on each other. A null path is reported as a failure before any system
 * call is made. Descriptors opened here are closed again on each way out.
 */
#include "base/platform/PosixFileSystem.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zunder {

namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    return FileKind::Other;
}

}  // namespace

PosixFileSystem& PosixFileSystem::instance() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

// Since lstat looks at the link itself, a link whose target is gone still counts as existing.
bool PosixFileSystem::exists(const char* path) {
    struct stat status;
    return path && ::lstat(path, &status) == 0;
}

int64_t PosixFileSystem::readPrefix(const char* path, void* buffer, size_t size) {
    if (!path) return -1;
    // O_NOFOLLOW fails the open when the last path component is a link, and O_NONBLOCK lets a pipe
    // open at once so that the type check below can turn it away.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    // One read may deliver less than asked, so reading goes on until the buffer is full or the
    // file ends: a 10-byte file with a size of 64 returns 10.
    while (filled < size) {
        const ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return -1;
        }
        if (got == 0) break;
        filled += size_t(got);
    }
    ::close(fd);
    return int64_t(filled);
}

bool PosixFileSystem::fileSize(const char* path, int64_t* size) {
    struct stat status;
    if (!path || ::lstat(path, &status) != 0) return false;
    *size = int64_t(status.st_size);
    return true;
}

bool PosixFileSystem::listDirectory(const char* path, std::vector<PlatformDirectoryEntry>& entries) {
    if (!path) return false;
    const int directoryFd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) return false;
    // On success the stream takes over the descriptor and closedir closes it; only a failure
    // leaves it to be closed by hand.
    DIR* directory = ::fdopendir(directoryFd);
    if (!directory) {
        ::close(directoryFd);
        return false;
    }
    while (dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat status;
        // An entry that vanishes before this query is still listed, as Other.
        const FileKind kind = ::fstatat(directoryFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                                  ? kindOf(status.st_mode)
                                  : FileKind::Other;
        entries.push_back(PlatformDirectoryEntry{VantorString(entry->d_name), kind});
    }
    ::closedir(directory);
    return true;
}

}  // namespace Zunder
