/*
 * Carries out file operations as direct POSIX calls and turns a failed call's errno into an
 * NSError. Trees are removed and copied by recursive helpers that share one directory walker;
 * these report failure by false with errno set, so errno must survive their cleanup until the
 * public method converts it. Moving tries a rename first and falls back on copying and then
 * removing. Enumeration instead keeps a stack of open directories, so that it can stop after each
 * name and resume at the next call.
 */
#include "host/foundation/NSFileManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "host/foundation/NSPathUtilities.h"

namespace host {

// The same errno can give two codes: ENOENT is 260 when reading and 4 otherwise. Space, existence
// and locking failures have one code whichever way the file was used, and an errno with no case
// here, such as EIO, passes through unchanged in the POSIX domain.
NSError errorForErrno(int error, bool reading) {
    switch (error) {
        case ENOENT:
            return {NSError::Domain::Cocoa, reading ? NSFileReadNoSuchFileError : NSFileNoSuchFileError};
        case EACCES:
        case EPERM:
            return {NSError::Domain::Cocoa,
                    reading ? NSFileReadNoPermissionError : NSFileWriteNoPermissionError};
        case ENAMETOOLONG:
        case EILSEQ:
            return {NSError::Domain::Cocoa,
                    reading ? NSFileReadInvalidFileNameError : NSFileWriteInvalidFileNameError};
        case ENOSPC:
        case EDQUOT:
            return {NSError::Domain::Cocoa, NSFileWriteOutOfSpaceError};
        case EEXIST:
            return {NSError::Domain::Cocoa, NSFileWriteFileExistsError};
        case EBUSY:
            return {NSError::Domain::Cocoa, NSFileLockingError};
        default:
            return {NSError::Domain::POSIX, error};
    }
}

namespace {

// The default argument reads errno at the moment of the call, so a caller that relies on it must
// make no other call that could change errno in between. The constant false result lets callers
// write "succeeded || fail(...)" as their return value.
bool fail(NSError* error, bool reading, int code = errno) {
    if (error) *error = errorForErrno(code, reading);
    return false;
}

NSFileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return NSFileType::Regular;
    if (S_ISDIR(mode)) return NSFileType::Directory;
    if (S_ISLNK(mode)) return NSFileType::SymbolicLink;
    return NSFileType::Other;
}

// Calls `visit` with each name in the directory but "." and "..", until it returns
// false; false when the directory cannot be read or a visit failed, with errno kept.
bool forEachName(const std::string& path, const std::function<bool(const std::string&)>& visit) {
    DIR* directory = ::opendir(path.c_str());
    if (!directory) return false;
    bool visited = true;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!visit(name)) {
            visited = false;
            break;
        }
    }
    // closedir may overwrite errno, which still has to describe the failed visit when the caller
    // reads it.
    const int saved = errno;
    ::closedir(directory);
    errno = saved;
    return visited;
}

// Removes a tree without following links; the first failure ends it with errno set.
bool removeTree(const std::string& path) {
    struct stat status;
    // lstat describes a link rather than its target, so a link to a directory is unlinked below
    // and the directory it points to keeps its contents.
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode)) return ::unlink(path.c_str()) == 0;
    // The contents go first because rmdir accepts only an empty directory; when a child cannot be
    // removed, && stops before rmdir and leaves that child's errno in place.
    return forEachName(path, [&](const std::string& name) { return removeTree(path + "/" + name); }) &&
           ::rmdir(path.c_str()) == 0;
}

bool copyFile(const std::string& source, const std::string& destination, mode_t mode) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the open fail with EEXIST if the destination exists, so no file is overwritten.
    // The mask keeps the permission, set-id and sticky bits and drops the file type; the process
    // umask may clear some of them.
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    char buffer[65536];
    bool copied = true;
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A count of zero is the end of the file and means success; a negative one is a read
            // error.
            copied = count == 0;
            break;
        }
        // A write may accept less than was read, so the rest is offered again from where it
        // stopped. With 65536 bytes read and 40000 written, the next write starts at buffer +
        // 40000 with 25536 bytes left.
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(out, buffer + done, size_t(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                copied = false;
                break;
            }
            done += written;
        }
        // The break above leaves only the inner loop; this one ends the reading too.
        if (!copied) break;
    }
    const int saved = errno;
    ::close(in);
    ::close(out);
    errno = saved;
    return copied;
}

// Copies links as links and directories with their contents, refusing an existing
// destination at the top.
bool copyTree(const std::string& source, const std::string& destination) {
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0) return false;
    if (S_ISLNK(status.st_mode)) {
        char target[PATH_MAX];
        // readlink adds no terminator, so one byte of the buffer is held back for the zero stored
        // below.
        const ssize_t length = ::readlink(source.c_str(), target, sizeof target - 1);
        if (length < 0) return false;
        target[length] = 0;
        // The target text is copied as it stands, so a relative link resolves from the new link's
        // own directory.
        return ::symlink(target, destination.c_str()) == 0;
    }
    if (!S_ISDIR(status.st_mode)) return copyFile(source, destination, status.st_mode);
    // The directory must exist before its children are copied into it. mkdir also fails on an
    // existing one, which is what refuses a destination already there.
    if (::mkdir(destination.c_str(), status.st_mode & 07777) != 0) return false;
    return forEachName(source, [&](const std::string& name) {
        return copyTree(source + "/" + name, destination + "/" + name);
    });
}

// An id without an account entry gives an empty name. getpwuid returns storage that later calls
// may reuse, so the name is copied into a string at once.
std::string userName(uid_t id) {
    const passwd* entry = ::getpwuid(id);
    return entry ? entry->pw_name : "";
}
std::string groupName(gid_t id) {
    const group* entry = ::getgrgid(id);
    return entry ? entry->gr_name : "";
}

}  // namespace

NSFileManager* NSFileManager::defaultManager() {
    static NSFileManager manager;
    return &manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) const {
    struct stat status;
    // stat follows links, so a link whose target is gone counts as not existing, unlike in the
    // methods below that use lstat.
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

bool NSFileManager::fileExistsAtPath_isDirectory(const std::string& path, bool* isDirectory) const {
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
    // Written only when the item exists; on a false result the caller's variable keeps its old
    // value.
    if (isDirectory) *isDirectory = S_ISDIR(status.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(const std::string& path) const {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}
bool NSFileManager::isWritableFileAtPath(const std::string& path) const {
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

// With intermediates, the method calls itself on the parent until it meets a directory that
// exists, then creates on the way back. If only "/a" exists, asking for "/a/b/c" creates "/a/b"
// and then "/a/b/c". The given attributes reach the last directory alone, since parents are made
// with null ones.
bool NSFileManager::createDirectoryAtPath_withIntermediateDirectories_attributes_error(
    const std::string& path, bool intermediates, const NSFileAttributeUpdate* attributes, NSError* error) {
    if (path.empty()) return fail(error, false, ENOENT);
    if (intermediates) {
        bool isDirectory = false;
        // A directory already there is a success with intermediates, and its attributes are left
        // as they are; any other kind of item in its place is an error. Without intermediates,
        // mkdir itself reports the existing item.
        if (fileExistsAtPath_isDirectory(path, &isDirectory))
            return isDirectory || fail(error, false, EEXIST);
        const std::string parent = stringByDeletingLastPathComponent(path);
        // The parent != path test ends the recursion where deleting the last component changes
        // nothing. An empty parent means that the path is a single relative name, made in the
        // current directory.
        if (!parent.empty() && parent != path &&
            !createDirectoryAtPath_withIntermediateDirectories_attributes_error(parent, true, nullptr, error))
            return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0) return fail(error, false);
    return !attributes || setAttributes_ofItemAtPath_error(*attributes, path, error);
}

bool NSFileManager::createFileAtPath_contents_attributes(const std::string& path, const std::string& contents,
                                                         const NSFileAttributeUpdate* attributes) {
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return false;
    bool written = size_t(::write(out, contents.data(), contents.size())) == contents.size();
    // The close comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, since some file systems report a write error only then.
    written = ::close(out) == 0 && written;
    return written && (!attributes || setAttributes_ofItemAtPath_error(*attributes, path, nullptr));
}

bool NSFileManager::removeItemAtPath_error(const std::string& path, NSError* error) {
    return removeTree(path) || fail(error, false);
}

bool NSFileManager::moveItemAtPath_toPath_error(const std::string& source, const std::string& destination,
                                                NSError* error) {
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0) return fail(error, false);
    // rename would replace an existing file without complaint, so the destination is looked for
    // first. lstat makes even a dangling link count as existing.
    if (::lstat(destination.c_str(), &status) == 0) return fail(error, false, EEXIST);
    if (::rename(source.c_str(), destination.c_str()) == 0) return true;
    // EXDEV means that the two paths lie on different file systems, which rename cannot cross.
    // Only then is the item copied, and the source is removed only after the whole copy succeeded.
    if (errno != EXDEV) return fail(error, false);
    if (!copyTree(source, destination)) return fail(error, false);
    return removeItemAtPath_error(source, error);
}

bool NSFileManager::copyItemAtPath_toPath_error(const std::string& source, const std::string& destination,
                                                NSError* error) {
    struct stat status;
    // A missing source is a read failure here and gives 260, while the move above reports the same
    // case with the write code 4.
    if (::lstat(source.c_str(), &status) != 0) return fail(error, true);
    if (::lstat(destination.c_str(), &status) == 0) return fail(error, false, EEXIST);
    return copyTree(source, destination) || fail(error, false);
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath_error(
    const std::string& path, NSError* error) const {
    std::vector<std::string> names;
    const bool listed = forEachName(path, [&](const std::string& name) {
        names.push_back(name);
        return true;
    });
    if (!listed) {
        fail(error, true);
        return std::nullopt;
    }
    return names;
}

std::optional<NSFileAttributes> NSFileManager::attributesOfItemAtPath_error(const std::string& path,
                                                                            NSError* error) const {
    struct statx status;
    // statx is used because plain stat carries no creation time.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        fail(error, true);
        return std::nullopt;
    }
    NSFileAttributes attributes;
    attributes.type = typeOf(status.stx_mode);
    attributes.size = status.stx_size;
    attributes.modificationDate = double(status.stx_mtime.tv_sec) + status.stx_mtime.tv_nsec / 1e9;
    // The returned mask tells which fields were filled in; without this bit the creation date
    // stays absent instead of reading as 1970.
    if (status.stx_mask & STATX_BTIME)
        attributes.creationDate = double(status.stx_btime.tv_sec) + status.stx_btime.tv_nsec / 1e9;
    attributes.ownerAccountID = status.stx_uid;
    attributes.groupOwnerAccountID = status.stx_gid;
    attributes.ownerAccountName = userName(status.stx_uid);
    attributes.groupOwnerAccountName = groupName(status.stx_gid);
    attributes.posixPermissions = status.stx_mode & 07777;
    return attributes;
}

bool NSFileManager::setAttributes_ofItemAtPath_error(const NSFileAttributeUpdate& attributes,
                                                     const std::string& path, NSError* error) {
    // Every attribute asked for is tried; the first failure is the one reported.
    int failure = 0;
    // chmod comes before the ownership change, and its failure does not stop that change from
    // being tried.
    if (attributes.posixPermissions && ::chmod(path.c_str(), mode_t(*attributes.posixPermissions)) != 0)
        failure = errno;
    if (attributes.ownerAccountID || attributes.groupOwnerAccountID) {
        // An id of -1 tells lchown to leave that owner or group unchanged, so one can be set
        // without the other.
        const uid_t owner = attributes.ownerAccountID ? uid_t(*attributes.ownerAccountID) : uid_t(-1);
        const gid_t group =
            attributes.groupOwnerAccountID ? gid_t(*attributes.groupOwnerAccountID) : gid_t(-1);
        // A name is only compared with the account that its id resolves to. Names given without
        // any id never reach this check and change nothing; a mismatch prevents the ownership
        // change and reports EINVAL.
        const bool namesMatch =
            (!attributes.ownerAccountName || *attributes.ownerAccountName == userName(owner)) &&
            (!attributes.groupOwnerAccountName || *attributes.groupOwnerAccountName == groupName(group));
        if (!namesMatch)
            failure = failure ? failure : EINVAL;
        else if (::lchown(path.c_str(), owner, group) != 0)
            failure = failure ? failure : errno;
    }
    return failure == 0 || fail(error, false, failure);
}

std::optional<NSFileSystemAttributes> NSFileManager::attributesOfFileSystemForPath_error(
    const std::string& path, NSError* error) const {
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0) {
        fail(error, true);
        return std::nullopt;
    }
    // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. f_bavail
    // counts the blocks open to unprivileged users, leaving out any reserve. Multiplying as
    // doubles avoids integer overflow.
    return NSFileSystemAttributes{double(volume.f_bavail) * double(volume.f_frsize),
                                  double(volume.f_blocks) * double(volume.f_frsize)};
}

std::unique_ptr<NSDirectoryEnumerator> NSFileManager::enumeratorAtPath(const std::string& path) const {
    auto enumerator = std::make_unique<NSDirectoryEnumerator>(path);
    // The constructor opens nothing, so the root is opened here to let an unreadable one give null
    // at once.
    if (!enumerator->opened()) return nullptr;
    return enumerator;
}

std::string NSFileManager::currentDirectoryPath() const {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::vector<std::string> NSFileManager::URLsForDirectory_inDomains(NSSearchPathDirectory directory,
                                                                   NSSearchPathDomainMask domains) const {
    std::vector<std::string> urls;
    for (auto& path : NSSearchPathForDirectoriesInDomains(directory, domains, true))
        urls.push_back("file://" + path + "/");
    return urls;
}

struct NSDirectoryEnumerator::Level {
    DIR* directory;
    std::string prefix;  // relative to the root, "" or ending in "/"
};

// Levels remain only when the enumeration was dropped before its end; finished ones were closed by
// nextObject.
NSDirectoryEnumerator::~NSDirectoryEnumerator() {
    for (Level* level : m_levels) {
        ::closedir(level->directory);
        delete level;
    }
}

// The root is opened once at most, so a finished enumeration does not start over. After the last
// name the stack is empty and this answers false.
bool NSDirectoryEnumerator::opened() {
    if (!m_started) {
        m_started = true;
        if (DIR* directory = ::opendir(m_root.c_str())) m_levels.push_back(new Level{directory, ""});
    }
    return !m_levels.empty();
}

// Entering waits until the next call so that skipDescendants can cancel it in between. The flag is
// cleared first, and a directory that cannot be opened is passed over without ending the
// enumeration.
void NSDirectoryEnumerator::enterLastDirectory() {
    if (!m_enterLast) return;
    m_enterLast = false;
    if (DIR* directory = ::opendir((m_root + "/" + m_last).c_str()))
        m_levels.push_back(new Level{directory, m_last + "/"});
}

// The top of the stack is the directory being read. Given a root holding "a" with "b" inside, the
// first call returns "a" and marks it for entry; the second pushes a level with the prefix "a/"
// and returns "a/b". An exhausted level is popped and reading resumes in its parent.
std::optional<std::string> NSDirectoryEnumerator::nextObject() {
    opened();
    enterLastDirectory();
    while (!m_levels.empty()) {
        Level* level = m_levels.back();
        dirent* entry = ::readdir(level->directory);
        if (!entry) {
            ::closedir(level->directory);
            delete level;
            m_levels.pop_back();
            continue;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        m_last = level->prefix + name;
        struct stat status;
        // lstat keeps links to directories from being entered, so a link back to an ancestor
        // cannot cause an endless walk.
        m_enterLast = ::lstat((m_root + "/" + m_last).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        return m_last;
    }
    return std::nullopt;
}

}  // namespace host
