#include "player/globals/PosixFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/foundation/NSURL.h"
#include "player/script/PlayerErrorId.h"

namespace coreplayer {

namespace {

class PosixFileStream final : public FileStream {
public:
    explicit PosixFileStream(int descriptor) : m_descriptor(descriptor) {}
    ~PosixFileStream() override { ::close(m_descriptor); }

    int64_t read(void* buffer, size_t size) override {
        for (;;) {
            const ssize_t count = ::read(m_descriptor, buffer, size);
            if (count >= 0 || errno != EINTR) return count;
        }
    }

    bool write(const void* buffer, size_t size) override {
        const auto* bytes = static_cast<const char*>(buffer);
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
int openRegularFile(const char* path, int openFlags, int* error = nullptr) {
    if (!path || !*path) {
        if (error) *error = ENOENT;
        return -1;
    }
    const int descriptor = ::open(path, openFlags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        if (error) *error = errno;
        return -1;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (error) *error = EPERM;
        ::close(descriptor);
        return -1;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

class PosixFileHandle final : public FileHandle {
public:
    explicit PosixFileHandle(int descriptor) : m_descriptor(descriptor) {}
    ~PosixFileHandle() override { ::close(m_descriptor); }

    bool seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition) override {
        const int whence = origin == SeekOrigin::Start ? SEEK_SET
                           : origin == SeekOrigin::End ? SEEK_END
                                                       : SEEK_CUR;
        const off_t position = ::lseek(m_descriptor, off_t(offset), whence);
        if (position < 0) return fail();
        if (newPosition) *newPosition = uint64_t(position);
        return true;
    }

    bool read(void* buffer, uint64_t count, uint64_t* bytesRead) override {
        ssize_t got;
        do {
            got = ::read(m_descriptor, buffer, size_t(count));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return fail();
        *bytesRead = uint64_t(got);
        return true;
    }

    bool write(const void* buffer, uint64_t count) override {
        const auto* bytes = static_cast<const char*>(buffer);
        while (count > 0) {
            const ssize_t put = ::write(m_descriptor, bytes, size_t(count));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return fail();
            bytes += put;
            count -= uint64_t(put);
        }
        return true;
    }

    bool size(uint64_t* bytes) override {
        struct stat status;
        if (::fstat(m_descriptor, &status) != 0) return fail();
        *bytes = uint64_t(status.st_size);
        return true;
    }

    bool truncate() override {
        const off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(m_descriptor, position) != 0) return fail();
        return true;
    }

    bool synchronize() override { return ::fsync(m_descriptor) == 0 || fail(); }
    int32_t lastError() const override { return m_lastError; }
    std::string openedFilePath() const override { return "/proc/self/fd/" + std::to_string(m_descriptor); }

private:
    bool fail() {
        m_lastError = fileErrorIdForErrno(errno);
        return false;
    }

    int m_descriptor;
    int32_t m_lastError = 0;
};

int openFlagsForBits(uint32_t bits) {
    const bool reads = bits & kOpenRead, writes = bits & kOpenWrite;
    int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (bits & kOpenCreate) flags |= O_CREAT;
    if (bits & kOpenTruncate) flags |= O_TRUNC;
    if (bits & kOpenAppend) flags |= O_APPEND;
    return flags;
}

namespace fs = std::filesystem;

fs::file_status linkStatusOf(const char* path) {
    std::error_code ignored;
    return fs::symlink_status(fs::path(path ? path : ""), ignored);
}

}  // namespace

std::unique_ptr<FileHandle> PosixFileManager::openHandle(const char* path, uint32_t openFlags) {
    int error = 0;
    const int descriptor = openRegularFile(path, openFlagsForBits(openFlags), &error);
    if (descriptor < 0) {
        fail(fileErrorIdForErrno(error));
        return nullptr;
    }
    return std::make_unique<PosixFileHandle>(descriptor);
}

bool PosixFileManager::entryExists(const char* path) {
    return fs::exists(linkStatusOf(path));
}

bool PosixFileManager::entryIsDirectory(const char* path) {
    struct stat status;
    return path && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool PosixFileManager::entryIsHidden(const char* path) {
    if (!entryExists(path)) return fail(PlayerErrorId::FileDoesNotExist);
    const std::string name = fs::path(path).filename().string();
    return !name.empty() && name[0] == '.';
}

bool PosixFileManager::entryIsSymbolicLink(const char* path) {
    return fs::is_symlink(linkStatusOf(path));
}

bool PosixFileManager::removeFile(const char* path) {
    if (fs::is_directory(linkStatusOf(path))) return fail(PlayerErrorId::NotAFile);
    return ::unlink(path) == 0 || fail(fileErrorIdForErrno(errno));
}

bool PosixFileManager::removeDirectory(const char* path, bool recursive) {
    if (!fs::is_directory(linkStatusOf(path)))
        return fail(entryExists(path) ? PlayerErrorId::NotADirectory : PlayerErrorId::FileDoesNotExist);
    if (!recursive) return ::rmdir(path) == 0 || fail(fileErrorIdForErrno(errno));
    std::error_code error;
    fs::remove_all(path, error);
    return !error || fail(fileErrorIdForErrno(error.value()));
}

bool PosixFileManager::removeToTrash(const char* path) {
    if (!entryExists(path)) return fail(PlayerErrorId::FileDoesNotExist);
    std::error_code error;
    fs::remove_all(path, error);
    return !error || fail(fileErrorIdForErrno(error.value()));
}

bool PosixFileManager::prepareDestination(const char* source, const char* destination, bool overwrite) {
    if (!entryExists(source)) return fail(PlayerErrorId::FileDoesNotExist);
    std::error_code error;
    if (overwrite && entryExists(destination)) fs::remove_all(destination, error);
    if (entryExists(destination)) return fail(PlayerErrorId::CannotDeleteFile);
    const fs::path parent = fs::path(destination).parent_path();
    if (!parent.empty()) fs::create_directories(parent, error);
    return !error || fail(fileErrorIdForErrno(error.value()));
}

bool PosixFileManager::copyEntry(const char* source, const char* destination, bool overwrite) {
    if (!prepareDestination(source, destination, overwrite)) return false;
    std::error_code error;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error || fail(fileErrorIdForErrno(error.value()));
}

// Across volumes a rename cannot work, and the entry is copied and the source removed.
bool PosixFileManager::moveEntry(const char* source, const char* destination, bool overwrite) {
    if (!prepareDestination(source, destination, overwrite)) return false;
    if (::rename(source, destination) == 0) return true;
    if (errno != EXDEV) return fail(fileErrorIdForErrno(errno));
    std::error_code error;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error) fs::remove_all(source, error);
    return !error || fail(fileErrorIdForErrno(error.value()));
}

bool PosixFileManager::listDirectory(const char* path, std::vector<DirectoryEntry>& entries) {
    std::error_code error;
    fs::directory_iterator listing(fs::path(path ? path : ""), error);
    if (error) return fail(fileErrorIdForErrno(error.value()));
    for (const fs::directory_entry& entry : listing) {
        std::error_code ignored;
        entries.push_back({entry.is_directory(ignored) ? DirectoryEntry::kDirectory : DirectoryEntry::kFile,
                           entry.path().filename().string()});
    }
    return true;
}

PosixFileManager::PosixFileManager(std::string containerRoot, std::string bundleDirectory)
    : m_root(std::move(containerRoot)), m_bundle(std::move(bundleDirectory)) {}

std::unique_ptr<FileStream> PosixFileManager::open(const char* path, OpenMode mode) {
    const int descriptor = openRegularFile(path, openFlagsFor(mode));
    if (descriptor < 0) return nullptr;
    return std::make_unique<PosixFileStream>(descriptor);
}

bool PosixFileManager::createDirectory(const char* path, bool intermediates) {
    if (!path || !*path) return false;
    const std::string target(path);
    if (intermediates) {
        for (size_t slash = target.find('/', 1); slash != std::string::npos;
             slash = target.find('/', slash + 1)) {
            const std::string parent = target.substr(0, slash);
            if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return false;
    return isDirectoryPath(target);
}

// What was buffered for the old standard error goes there first.
bool PosixFileManager::redirectStandardError(const char* path, bool append) {
    const int descriptor =
        openRegularFile(path, openFlagsFor(append ? OpenMode::WriteAppending : OpenMode::WriteTruncating));
    if (descriptor < 0) return false;
    std::fflush(stderr);
    const bool moved = ::dup2(descriptor, STDERR_FILENO) >= 0;
    ::close(descriptor);
    return moved;
}

bool PosixFileManager::resolvePathOnce(Zunder::VantorFileString& path) {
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

bool PosixFileManager::renameFile(const char* from, const char* to) {
    return from && to && ::rename(from, to) == 0;
}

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

bool PosixFileManager::createTemporaryEntry(const char* directory, bool makeDirectory, std::string& path) {
    std::optional<std::string> made =
        directory ? createTemporaryEntryIn(directory, makeDirectory) : std::nullopt;
    if (!made) return fail(PlayerErrorId::FileIOError);
    path = std::move(*made);
    return true;
}

bool PosixFileManager::setExcludedFromBackup(const char* path, bool excluded) {
    return path && *path && host::NSURL::fileURLWithPath(path).setExcludedFromBackup(excluded);
}

bool PosixFileManager::isExcludedFromBackup(const char* path) {
    return path && *path && host::NSURL::fileURLWithPath(path).isExcludedFromBackup();
}

}  // namespace coreplayer
