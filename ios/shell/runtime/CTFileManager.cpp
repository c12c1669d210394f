/*
 * Carries out file, directory, link, volume and URL-to-path work on UTF-8 paths, through the host
 * file manager where that suffices and through POSIX calls elsewhere. A path is checked first,
 * then the operation runs, and many failures are turned into a FileErrorId kept as the last error.
 * Opening leads through openFile to a CocoaFile, which keeps its own position apart from the
 * handle's offset and moves the handle only when the two differ. CocoaFileStream wraps that file
 * for the engine. Text results are written to a caller's VantorFileString, with a bool for
 * success.
 */
#include "ios/shell/runtime/CTFileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text/Utf8WellFormed.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSPathUtilities.h"
#include "host/foundation/NSSearchPath.h"
#include "host/foundation/NSURL.h"

namespace iosshell {

using Zunder::VantorFileString;

// The number is cast and not mapped, so FileErrorId and the player's own error ids must keep the
// same values.
FileErrorId fileErrorForErrno(int error) {
    return FileErrorId(coreplayer::fileErrorIdForErrno(error));
}

// A null error or a code of 0 means no error. A POSIX error carries an errno value and takes the
// errno route.
FileErrorId fileErrorForNSError(const host::NSError* error) {
    if (!error || error->code == 0) return kNoFileError;
    switch (error->domain) {
        case host::NSError::Domain::POSIX:
            return fileErrorForErrno(error->code);
        case host::NSError::Domain::URL:
        case host::NSError::Domain::Other:
            return kFileIOError;
        case host::NSError::Domain::Cocoa:
            break;
    }
    // Only Cocoa codes get this far, since the switch above returns for the other domains; the
    // same number in another domain would mean something else.
    switch (error->code) {
        case host::NSFileNoSuchFileError:
        case host::NSFileReadNoSuchFileError:
            return kFileDoesNotExist;
        case host::NSFileLockingError:
            return kFileInUse;
        case host::NSFileReadNoPermissionError:
        case host::NSFileWriteNoPermissionError:
            return kFileAccessDenied;
        case host::NSFileReadInvalidFileNameError:
        case host::NSFileWriteInvalidFileNameError:
            return kIllegalPathName;
        case host::NSFileWriteOutOfSpaceError:
            return kInsufficientFileSpace;
        default:
            return kFileIOError;
    }
}

// Each lead byte admits a range for its first continuation byte: that range is what
// rules out overlong forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and
// values past U+10FFFF (F4 90-BF, F5-FF).
bool isWellFormedUtf8(const char* text) {
    return Zunder::isWellFormedUtf8(text);
}

// Turns a colon-separated path into a slash path: "Disk:Folder:a.txt" becomes
// "/Disk/Folder/a.txt". A path without a colon comes back unchanged, which openFile relies on to
// see that there is no second form to try.
std::string colonPathConversion(const std::string& path) {
    if (path.find(':') == std::string::npos) return path;
    std::string converted = "/" + path;
    for (char& c : converted)
        if (c == ':') c = '/';
    return converted;
}

namespace {

// Gives the composed Unicode form, so "e" followed by a combining accent becomes the single
// accented letter and names from different sources compare equal byte by byte.
std::string normalized(const std::string& path) {
    return host::precomposedStringWithCanonicalMapping(path);
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and the
// comparison would miss it. Empty text counts as ASCII.
bool isPureAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// Returns true in every case, so a method can end in "condition && store(...)". The text passes as
// a C string, so it ends at its first zero byte.
bool store(VantorFileString& out, const std::string& text) {
    out.assign(text.c_str());
    return true;
}

// The 23 characters a file URL escapes: the ones no URL may hold as they are, and the
// reserved ones that would end or split a path.
constexpr const char* kEscapedInFileURL = " %<>\\^`\"{|}[];?:@&=+$,#";

// Escapes byte by byte: "a b#" becomes "a%20b%23". "/" is not in the set, so the path keeps its
// components, and bytes of 0x80 and above pass through as they are. "%" is escaped too, so text
// that already holds escapes must be decoded first or "%20" turns into "%2520".
std::string escapedForFileURL(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // strchr also finds the terminating zero of the set, so a zero byte has to be ruled out
        // before the search.
        if (c && std::strchr(kEscapedInFileURL, c)) {
            static const char digits[] = "0123456789ABCDEF";
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else
            out += char(c);
    }
    return out;
}

// The URL text decoded once, when it holds any escape; null when an escape is broken.
std::optional<std::string> decodedURLText(const char* url) {
    const std::string text = url;
    if (text.find('%') == std::string::npos) return text;
    return host::stringByRemovingPercentEncoding(text);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty one matches at each
// position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// ---- CocoaFile ----

CocoaFile::CocoaFile(CTFileManager* owner, std::unique_ptr<host::NSFileHandle> handle, std::string path)
    : m_owner(owner), m_handle(std::move(handle)), m_path(std::move(path)) {
    // One seek both measures the file and leaves the handle at its end, so the size and the
    // handle's offset start out equal. A failed seek counts as an empty file.
    const int64_t end = m_handle->seekToEndOfFile();
    m_handleOffset = m_size = end < 0 ? 0 : uint64_t(end);
}

// The handle is let go before the name is removed, so a temporary file is finished with by the
// time it is unlinked.
CocoaFile::~CocoaFile() {
    m_handle.reset();
    if (m_deleteOnClose) ::unlink(m_path.c_str());
}

// Returns false in every case so that callers can write "return fail(...)" and record the error in
// the same statement.
bool CocoaFile::fail(int32_t error) {
    m_lastError = error;
    m_previousFailed = true;
    return false;
}

// Origin 1 counts from the start, 2 from the end and any other value from the current position.
// With a size of 10, origin 2 and offset -3 give 7. Only the stored position moves; the handle
// follows at the next read or write. A target before the start or past the 64-bit range fails and
// puts the position back to 0, while one past the end is allowed.
bool CocoaFile::seek(int64_t offset, int origin, uint64_t* newPosition) {
    const uint64_t base = origin == 1 ? 0 : origin == 2 ? m_size : m_position;
    uint64_t moved;
    // The size of a negative offset is taken as -(offset + 1) + 1, because negating the lowest
    // int64_t directly would overflow. For -5 that is 4 + 1 = 5.
    const bool outOfRange = offset >= 0 ? __builtin_add_overflow(base, uint64_t(offset), &moved)
                                        : uint64_t(-(offset + 1)) + 1 > base;
    if (outOfRange) {
        m_position = 0;
        if (newPosition) *newPosition = 0;
        return fail(kFileIOError);
    }
    m_position = offset >= 0 ? moved : base - (uint64_t(-(offset + 1)) + 1);
    m_lastError = kNoFileError;
    if (newPosition) *newPosition = m_position;
    return true;
}

bool CocoaFile::read(void* buffer, uint64_t count, uint64_t* bytesRead) {
    m_lastError = kNoFileError;
    *bytesRead = 0;
    // At or past the end the read succeeds with no bytes, so callers recognise the end by a count
    // of 0 and not by a failure.
    if (m_position >= m_size) return true;
    if (!handleStandsAtPosition()) {
        if (!m_handle->seekToFileOffset(m_position)) return fail(fileErrorForErrno(errno));
        m_handleOffset = m_position;
    }
    ssize_t got;
    // A signal may interrupt the call before any data arrives; that is no error, so the read is
    // tried again. Fewer bytes than asked for may come back, and the position moves by the bytes
    // received.
    do got = ::read(m_handle->fileDescriptor(), buffer, size_t(count));
    while (got < 0 && errno == EINTR);
    if (got < 0) return fail(fileErrorForErrno(errno));
    m_previousFailed = false;
    m_position += uint64_t(got);
    m_handleOffset += uint64_t(got);
    *bytesRead = uint64_t(got);
    return true;
}

// Writes at the stored position, then measures the file again. The handle is left at the end while
// the position stands behind the bytes just written, so a following write in the middle of the
// file seeks once more.
bool CocoaFile::write(const void* buffer, uint64_t count) {
    m_lastError = kNoFileError;
    // An earlier seek may have gone past the end. The file is first lengthened to that point: with
    // a size of 10 and a position of 15 it grows to 15, and the new bytes start there.
    if (m_position > m_size) {
        if (!m_handle->truncateFileAtOffset(m_position)) return fail(fileErrorForErrno(errno));
        m_size = m_handleOffset = m_position;
    } else if (!handleStandsAtPosition()) {
        if (!m_handle->seekToFileOffset(m_position)) return fail(fileErrorForErrno(errno));
        m_handleOffset = m_position;
    }
    // A short write is reported, so no caller believes lost bytes are on the volume.
    const bool written = m_handle->writeData(buffer, size_t(count));
    // The seek below can change errno, so the cause of a failed write is saved first.
    const int writeError = errno;
    if (written) m_position += count;
    const int64_t end = m_handle->seekToEndOfFile();
    // Measured even after a failed write, because part of the data may have reached the file and
    // the size must match what is there.
    if (end >= 0) m_handleOffset = m_size = uint64_t(end);
    if (!written) return fail(fileErrorForErrno(writeError));
    m_previousFailed = end < 0;
    return true;
}

// Looks up the end anew and does not rely on the stored size, so bytes added through another
// handle in the meantime are kept. The position from an earlier seek is given up.
bool CocoaFile::append(const void* buffer, uint64_t count) {
    const int64_t end = m_handle->seekToEndOfFile();
    if (end < 0) return fail(fileErrorForErrno(errno));
    m_position = m_handleOffset = m_size = uint64_t(end);
    m_previousFailed = false;
    return write(buffer, count);
}

bool CocoaFile::truncate() {
    if (!m_handle->truncateFileAtOffset(m_position)) return fail(fileErrorForErrno(errno));
    m_size = m_handleOffset = m_position;
    m_previousFailed = false;
    return true;
}

// The outcome of synchronizeFile is not passed on here; a caller that has to know whether the data
// reached the volume calls sync().
bool CocoaFile::flush() {
    m_handle->synchronizeFile();
    m_lastError = kNoFileError;
    return true;
}

bool CocoaFile::sync() {
    return m_handle->synchronizeFile() || fail(fileErrorForErrno(errno));
}

// Without an owner, or when the volume cannot be asked, the answer is no. The free space must be
// greater than kLeastFreeSpace; an equal amount is not enough.
bool CocoaFile::volumeHasRoom() {
    uint64_t freeBytes = 0;
    return m_owner && m_owner->getFreeSpace(m_path.c_str(), &freeBytes) && freeBytes > kLeastFreeSpace;
}

bool CocoaFile::writeWithFreeSpaceCheck(const void* buffer, uint64_t count) {
    return volumeHasRoom() && write(buffer, count);
}

bool CocoaFile::appendWithFreeSpaceCheck(const void* buffer, uint64_t count) {
    return volumeHasRoom() && append(buffer, count);
}

// ---- CocoaDirectoryIterator ----

bool CocoaDirectoryIterator::next(coreplayer::DirectoryEntry& entry) {
    // An iterator may be built without an enumerator, as getRootVolumes does; it then ends at the
    // first call.
    if (!m_enumerator) return false;
    const std::optional<std::string> name = m_enumerator->nextObject();
    if (!name) return false;
    bool isDirectory = false;
    // The lookup uses the name as the enumerator gave it, and only the name handed out is
    // normalized. An item that is gone by now is reported as a file.
    const bool present = host::NSFileManager::defaultManager()->fileExistsAtPath_isDirectory(
        m_root + "/" + *name, &isDirectory);
    // The enumerator would go down into each directory it meets; skipping the descendants keeps
    // the listing to one level.
    if (present && isDirectory) m_enumerator->skipDescendants();
    entry.kind =
        present && isDirectory ? coreplayer::DirectoryEntry::kDirectory : coreplayer::DirectoryEntry::kFile;
    entry.name = normalized(*name);
    return true;
}

// ---- CTFileManager ----

CTFileManager::CTFileManager(std::string bundleDirectory)
    : m_fileManager(host::NSFileManager::defaultManager()), m_bundleDirectory(std::move(bundleDirectory)) {}

// An empty or null path is told apart from an illegal one: only the illegal name sets the last
// error. openFile uses this difference and lets an empty path through to its own checks.
CTFileManager::PathCheck CTFileManager::checkPath(const char* path) {
    if (!path || !*path) return PathCheck::Empty;
    if (!isWellFormedUtf8(path)) {
        m_lastError = kIllegalPathName;
        return PathCheck::IllegalName;
    }
    return PathCheck::Usable;
}

namespace {

// The output stream the engine writes through: reads and sizes of the file, and every
// write appended, so a stream opened to append never overwrites what was there.
class CocoaFileStream final : public coreplayer::FileStream {
public:
    CocoaFileStream(std::unique_ptr<CocoaFile> file, bool appends)
        : m_file(std::move(file)), m_appends(appends) {}
    // A result of 0 means the end of the file and -1 a failure, since CocoaFile::read succeeds
    // with no bytes at the end.
    int64_t read(void* buffer, size_t size) override {
        uint64_t got = 0;
        return m_file->read(buffer, size, &got) ? int64_t(got) : -1;
    }
    bool write(const void* buffer, size_t size) override {
        return m_appends ? m_file->append(buffer, size) : m_file->write(buffer, size);
    }
    bool size(uint64_t* bytes) override {
        *bytes = m_file->getSize();
        return true;
    }
    bool seekToEnd() override { return m_file->seek(0, 2, nullptr); }
    bool sync() override { return m_file->sync(); }

private:
    std::unique_ptr<CocoaFile> m_file;
    bool m_appends;
};

}  // namespace

// Both writing modes create a missing file and append each write; they differ only in whether
// existing contents are dropped at opening. The returned stream owns the file, so destroying the
// stream closes it.
std::unique_ptr<coreplayer::FileStream> CTFileManager::open(const char* path, coreplayer::OpenMode mode) {
    std::unique_ptr<CocoaFile> file =
        mode == coreplayer::OpenMode::Read
            ? openForReading(path)
            : openOutputStream(path, mode == coreplayer::OpenMode::WriteTruncating);
    if (!file) return nullptr;
    return std::make_unique<CocoaFileStream>(std::move(file), mode != coreplayer::OpenMode::Read);
}

bool CTFileManager::createDirectory(const char* path, bool intermediates) {
    if (intermediates) return createDirectoryPath(path);
    if (!usable(path)) return false;
    host::NSError error;
    // The call also fails when the directory is already there, so its failure is checked against
    // the path: an existing directory counts as success, while a file of that name is still an
    // error.
    if (!m_fileManager->createDirectoryAtPath_withIntermediateDirectories_attributes_error(path, false,
                                                                                           nullptr, &error) &&
        !isDirectory(path))
        return failWith(error);
    return true;
}

bool CTFileManager::getBundleDirectory(VantorFileString& directory) {
    return !m_bundleDirectory.empty() && store(directory, m_bundleDirectory);
}

bool CTFileManager::getDocumentsDirectory(VantorFileString& directory) {
    return getDocumentsDirectoryOfUser(directory);
}

bool CTFileManager::getLibraryDirectory(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::Library, directory);
}

bool CTFileManager::getTemporaryDirectory(VantorFileString& directory) {
    return store(directory, host::NSTemporaryDirectory());
}

// freopen keeps the same stderr stream object, so code that already writes to stderr goes to the
// file without any change.
bool CTFileManager::redirectStandardError(const char* path, bool append) {
    return usable(path) && std::freopen(path, append ? "a" : "w", stderr) != nullptr;
}

// Follows one link only: a link to another link gives that second link. The result goes to a
// separate string, so the path keeps its value on failure and is not rewritten while it is being
// read.
bool CTFileManager::resolvePathOnce(VantorFileString& path) {
    VantorFileString canonical;
    if (!getCanonicalPath(path.utf8(), canonical)) return false;
    path = canonical;
    return true;
}

bool CTFileManager::getFreeSpace(const char* path, uint64_t* bytes) {
    double freeBytes = 0, totalBytes = 0;
    if (!getVolumeSpace(path, &freeBytes, &totalBytes)) return false;
    *bytes = uint64_t(freeBytes);
    return true;
}

// The general open: flags checked, a temporary name made when asked, the colon form
// tried for a missing file opened only to read, the file truncated or created as the
// flags say, then the handle opened in the access asked for.
std::unique_ptr<CocoaFile> CTFileManager::openFile(const char* path, uint32_t flags) {
    // With a temporary name the given path is not used for opening, so its spelling does not
    // matter.
    if (!(flags & kOpenTemporaryName) && checkPath(path) == PathCheck::IllegalName) return nullptr;
    if (isDirectory(path)) {
        fail(kNotAFile);
        return nullptr;
    }
    if (!coreplayer::isValidOpenMode(flags)) return nullptr;
    VantorFileString named(path ? path : "");
    // makeTemporaryName has already created the file when it returns, so the existence check below
    // finds it and the create step is passed over.
    if ((flags & kOpenTemporaryName) && !makeTemporaryName(named)) return nullptr;
    std::string opened = named.utf8();
    bool present = m_fileManager->fileExistsAtPath(opened);
    // Only opens without write access try the colon form. A write to a missing "a:b" thus creates
    // a file of exactly that name, and not one at "/a/b".
    if (!present && !(flags & kOpenWrite)) {
        const std::string converted = colonPathConversion(opened);
        if (converted != opened && m_fileManager->fileExistsAtPath(converted)) {
            opened = converted;
            present = true;
        }
    }
    // Emptied by name before the handle is opened, so the CocoaFile made below measures a size of
    // 0.
    if ((flags & kOpenTruncate) && present && ::truncate(opened.c_str(), 0) != 0) {
        fail(fileErrorForErrno(errno));
        return nullptr;
    }
    if ((flags & kOpenCreate) && !present) {
        if (!m_fileManager->createFileAtPath_contents_attributes(opened, "", nullptr)) {
            fail(kFileIOError);
            return nullptr;
        }
        present = true;
    }
    if (!present) {
        fail(kFileDoesNotExist);
        return nullptr;
    }
    const bool reading = flags & kOpenRead, writing = flags & kOpenWrite;
    std::unique_ptr<host::NSFileHandle> handle =
        reading && writing ? host::NSFileHandle::fileHandleForUpdatingAtPath(opened)
        : writing          ? host::NSFileHandle::fileHandleForWritingAtPath(opened)
                           : host::NSFileHandle::fileHandleForReadingAtPath(opened);
    if (!handle) {
        // These checks run only after the open has failed, to tell missing permission from other
        // causes.
        if ((reading && !m_fileManager->isReadableFileAtPath(opened)) ||
            (writing && !m_fileManager->isWritableFileAtPath(opened)))
            fail(kFileAccessDenied);
        return nullptr;
    }
    // The file's constructor seeks the handle to the end in every case, so seek-to-end
    // leaves nothing more to do here.
    return std::make_unique<CocoaFile>(this, std::move(handle), opened);
}

std::unique_ptr<CocoaFile> CTFileManager::openForReading(const char* path) {
    return openFile(path, kOpenRead);
}

// The name passed is empty because kOpenTemporaryName replaces it. The file lives as long as the
// returned object, whose destructor removes it.
std::unique_ptr<CocoaFile> CTFileManager::openTemporaryFile() {
    auto file = openFile("", kOpenRead | kOpenWrite | kOpenCreate | kOpenTemporaryName);
    if (file) file->setDeleteOnClose(true);
    return file;
}

std::unique_ptr<CocoaFile> CTFileManager::openOutputStream(const char* path, bool overwrite) {
    const uint32_t flags =
        kOpenWrite | kOpenCreate | kOpenSeekToEnd | (overwrite ? uint32_t(kOpenTruncate) : 0u);
    return openFile(path, flags);
}

bool CTFileManager::exists(const char* path) {
    return usable(path) && m_fileManager->fileExistsAtPath(path);
}

bool CTFileManager::getFileSize(const char* path, int64_t* size) {
    if (!usable(path)) return false;
    // attributesOfItemAtPath_error describes a link itself, as isSymbolicLink depends on, so links
    // are resolved first to get the size of the file they lead to.
    const auto attributes =
        m_fileManager->attributesOfItemAtPath_error(host::stringByResolvingSymlinksInPath(path), nullptr);
    if (!attributes) return false;
    *size = int64_t(attributes->size);
    return true;
}

// Unlike getFileSize this opens the file, so it needs read permission, and it also accepts a path
// in the colon form. A directory counts as 0 bytes.
bool CTFileManager::getSizeOrZero(const char* path, int64_t* size) {
    if (isDirectory(path)) {
        *size = 0;
        return true;
    }
    const auto file = openForReading(path);
    if (!file) return false;
    *size = int64_t(file->getSize());
    return true;
}

// The dates are in seconds and the results in milliseconds, so 1.5 becomes 1500. Without a
// creation date the modification date serves for both. The outputs are written only on success.
bool CTFileManager::getFileTimes(const char* path, double* creationMs, double* modificationMs) {
    if (!usable(path)) return false;
    const auto attributes =
        m_fileManager->attributesOfItemAtPath_error(host::stringByResolvingSymlinksInPath(path), nullptr);
    if (!attributes || !attributes->modificationDate) return fail(kFileDoesNotExist);
    *modificationMs = *attributes->modificationDate * 1000.0;
    *creationMs = attributes->creationDate.value_or(*attributes->modificationDate) * 1000.0;
    return true;
}

// The levels are 0 for a missing item, 1 for one that exists but cannot be read, 2 for readable
// and 3 for readable and writable. An item that can be written but not read is therefore 1.
uint32_t CTFileManager::getAccess(const char* path) {
    if (!exists(path)) return 0;
    if (!m_fileManager->isReadableFileAtPath(path)) return 1;
    return m_fileManager->isWritableFileAtPath(path) ? 3 : 2;
}

bool CTFileManager::isDirectory(const char* path) {
    bool directory = false;
    return usable(path) && m_fileManager->fileExistsAtPath_isDirectory(path, &directory) && directory;
}

bool CTFileManager::isHidden(const char* path) {
    // Returning here keeps kIllegalPathName as the last error; the check below would replace it
    // with kFileDoesNotExist.
    if (checkPath(path) == PathCheck::IllegalName) return false;
    if (!exists(path)) return fail(kFileDoesNotExist);
    return host::lastPathComponent(path).starts_with(".");
}

// Acts on the name itself, so for a symbolic link the link goes and its target stays.
bool CTFileManager::deleteFile(const char* path) {
    if (!usable(path)) return false;
    return ::unlink(path) == 0 || fail(fileErrorForErrno(errno));
}

// A name without "/" renames the item where it is; "." and ".." name no item of their
// own and would move it up or onto its directory, so they are illegal names.
bool CTFileManager::rename(const char* newName, const char* path) {
    if (!usable(newName) || !usable(path)) return false;
    std::string destination = newName;
    if (destination.find('/') == std::string::npos) {
        if (destination == "." || destination == "..") return fail(kIllegalPathName);
        const std::string source = path;
        const size_t slash = source.rfind('/');
        // The source's directory, slash included, is put before the new name: "b.txt" for
        // "/d/a.txt" gives "/d/b.txt". A source without a slash leaves the new name relative.
        if (slash != std::string::npos) destination = source.substr(0, slash + 1) + destination;
    }
    host::NSError error;
    return m_fileManager->moveItemAtPath_toPath_error(path, destination, &error) || failWith(error);
}

// Unlike `rename`, the target is replaced in one step when it exists, so a reader sees
// the old file or the new one and never neither.
bool CTFileManager::renameFile(const char* from, const char* to) {
    if (!usable(from) || !usable(to)) return false;
    return ::rename(from, to) == 0 || fail(fileErrorForErrno(errno));
}

// Flushes the directory's own entries, which syncing a file does not cover; after a rename or a
// create this is what puts the new name on the volume.
bool CTFileManager::syncDirectory(const char* path) {
    if (!usable(path)) return false;
    const int descriptor = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return fail(fileErrorForErrno(errno));
    int result;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    // close may change errno, so the result of fsync is saved before the descriptor is released.
    const int error = errno;
    ::close(descriptor);
    return result == 0 || fail(fileErrorForErrno(error));
}

// Entries are added behind those already in the vector, which is not cleared. The names stay as
// the volume spells them, without the normalizing that CocoaDirectoryIterator does.
bool CTFileManager::listDirectory(const char* path, std::vector<coreplayer::DirectoryEntry>& entries) {
    if (!usable(path)) return false;
    host::NSError error;
    const auto names = m_fileManager->contentsOfDirectoryAtPath_error(path, &error);
    if (!names) return failWith(error);
    for (const std::string& name : *names) {
        const std::string item = host::stringByAppendingPathComponent(path, name);
        entries.push_back({isDirectory(item.c_str()) ? coreplayer::DirectoryEntry::kDirectory
                                                     : coreplayer::DirectoryEntry::kFile,
                           name});
    }
    return true;
}

bool CTFileManager::copy(const char* source, const char* destination, bool overwrite) {
    return copyOrMove(source, destination, overwrite, false);
}

bool CTFileManager::move(const char* source, const char* destination, bool overwrite) {
    return copyOrMove(source, destination, overwrite, true);
}

bool CTFileManager::copyOrMove(const char* source, const char* destination, bool overwrite, bool moving) {
    if (!usable(source) || !usable(destination)) return false;
    // Checked before the destination is touched, so a missing source does not cost the caller the
    // existing destination.
    if (!m_fileManager->fileExistsAtPath(source)) return fail(kFileDoesNotExist);
    if (overwrite && m_fileManager->fileExistsAtPath(destination)) {
        if (isDirectory(destination))
            deleteDirectoryTree(destination);
        else
            deleteFile(destination);
    }
    // Covers two cases: overwriting was not asked for, or the removal above did not succeed. The
    // results of the delete calls need no check of their own for that reason.
    if (m_fileManager->fileExistsAtPath(destination)) return fail(kDestinationExists);
    const std::string parent = host::stringByDeletingLastPathComponent(destination);
    // Missing parent directories are made first, so an item can go into a folder that does not
    // exist yet. An empty parent means the current directory and needs nothing.
    if (!parent.empty() && !createDirectoryPath(parent.c_str())) return false;
    host::NSError error;
    const bool done = moving ? m_fileManager->moveItemAtPath_toPath_error(source, destination, &error)
                             : m_fileManager->copyItemAtPath_toPath_error(source, destination, &error);
    return done || failWith(error);
}

bool CTFileManager::deleteItem(const char* path) {
    if (!usable(path)) return false;
    if (!m_fileManager->fileExistsAtPath(path)) return fail(kFileDoesNotExist);
    if (isDirectory(path))
        deleteDirectoryTree(path);
    else
        deleteFile(path);
    // Success is judged by whether the item is gone, not by what the delete calls returned.
    return !m_fileManager->fileExistsAtPath(path);
}

// Each missing prefix is made on its own and takes the owner, group and permissions of
// the directory above it, so a tree made here looks like the one it grows from.
bool CTFileManager::createDirectoryPath(const char* path) {
    if (!usable(path)) return false;
    bool directory = false;
    // An existing directory is success and nothing is changed; an existing file at the path is a
    // failure.
    if (m_fileManager->fileExistsAtPath_isDirectory(path, &directory)) return directory;
    const std::string whole = path;
    // Holds the directory above the one being made, whose attributes are copied. It starts at the
    // root for an absolute path and at the current directory for a relative one.
    std::string previous = whole[0] == '/' ? "/" : ".";
    // For "/a/b" the prefixes are "", "/a" and "/a/b". The first is an empty component and is
    // skipped, as are doubled and trailing slashes. Setting start to end + 1 passes the slash and,
    // after the last component, goes beyond the size and ends the loop.
    for (size_t start = 0; start <= whole.size();) {
        const size_t end = std::min(whole.find('/', start), whole.size());
        const bool emptyComponent = end == start;
        const std::string prefix = whole.substr(0, end);
        start = end + 1;
        if (emptyComponent) continue;
        if (m_fileManager->fileExistsAtPath_isDirectory(prefix, &directory)) {
            if (!directory) return false;
        } else {
            host::NSError error;
            if (!m_fileManager->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
                    prefix, false, nullptr, &error))
                return failWith(error);
            // Best effort: the directory counts as made even when its attributes cannot be read
            // from above or set here.
            if (const auto above = m_fileManager->attributesOfItemAtPath_error(previous, nullptr)) {
                host::NSFileAttributeUpdate update;
                update.ownerAccountID = above->ownerAccountID;
                update.ownerAccountName = above->ownerAccountName;
                update.groupOwnerAccountID = above->groupOwnerAccountID;
                update.groupOwnerAccountName = above->groupOwnerAccountName;
                update.posixPermissions = above->posixPermissions;
                m_fileManager->setAttributes_ofItemAtPath_error(update, prefix, nullptr);
            }
        }
        previous = prefix;
    }
    return true;
}

bool CTFileManager::deleteEmptyDirectory(const char* path) {
    if (!usable(path)) return false;
    // Checked first so that the link itself is removed and the directory it points to stays.
    if (isSymbolicLink(path)) return ::unlink(path) == 0 || fail(fileErrorForErrno(errno));
    if (isPureAscii(path)) return ::rmdir(path) == 0 || fail(fileErrorForErrno(errno));
    host::NSError error;
    const auto contents = m_fileManager->contentsOfDirectoryAtPath_error(path, &error);
    // removeItemAtPath_error would take the contents along, unlike rmdir, so a directory that
    // holds anything is refused before the call.
    if (contents && !contents->empty()) return fail(kDirectoryNotEmpty);
    return m_fileManager->removeItemAtPath_error(path, &error) || failWith(error);
}

bool CTFileManager::deleteDirectoryTree(const char* path) {
    if (!usable(path)) return false;
    if (!m_fileManager->fileExistsAtPath(path)) return fail(kFileDoesNotExist);
    host::NSError error;
    return m_fileManager->removeItemAtPath_error(path, &error) || failWith(error);
}

std::unique_ptr<CocoaDirectoryIterator> CTFileManager::openDirectory(const char* path,
                                                                     coreplayer::DirectoryEntry& first) {
    if (!exists(path)) return nullptr;
    auto enumerator = m_fileManager->enumeratorAtPath(path);
    if (!enumerator) return nullptr;
    auto iterator = std::make_unique<CocoaDirectoryIterator>(std::move(enumerator), path);
    // The first entry is fetched here and handed out separately, so the caller must use it before
    // calling next. An empty directory gives null, just as a missing one does.
    if (!iterator->next(first)) return nullptr;
    return iterator;
}

// The single root is reported through the volumes structure alone; the iterator has no enumerator
// and yields no entries.
std::unique_ptr<CocoaDirectoryIterator> CTFileManager::getRootVolumes(RootVolumes& volumes) {
    volumes.count = 1;
    volumes.firstRoot = "/";
    return std::make_unique<CocoaDirectoryIterator>(nullptr, "/");
}

bool CTFileManager::getVolumeSpace(const char* path, double* freeBytes, double* totalBytes) {
    if (!usable(path)) return false;
    const auto volume = m_fileManager->attributesOfFileSystemForPath_error(path, nullptr);
    if (!volume) return false;
    *freeBytes = volume->freeSize;
    *totalBytes = volume->size;
    return true;
}

// The path is deliberately not resolved, since the question is about the item itself; a link whose
// target is missing is still recognised.
bool CTFileManager::isSymbolicLink(const char* path) {
    if (!usable(path)) return false;
    const auto attributes = m_fileManager->attributesOfItemAtPath_error(path, nullptr);
    return attributes && attributes->type == host::NSFileType::SymbolicLink;
}

// The target is stored as text and need not exist. A relative target is read from the link's own
// directory, not from the current one.
bool CTFileManager::createSymbolicLink(const char* target, const char* linkPath) {
    if (!usable(target) || !usable(linkPath)) return false;
    return ::symlink(target, linkPath) == 0 || fail(fileErrorForErrno(errno));
}

// Works on the directory part of the path, and only when that is missing. For
// "/app/Main.swf/a.png" and the executable "App", the link "/app/Main.swf" is made to point to
// "/app/App.swf". False also covers the cases where no link is called for.
bool CTFileManager::linkMissingMovieDirectory(const char* path) {
    if (!usable(path)) return false;
    const std::string directory = host::stringByDeletingLastPathComponent(path);
    if (directory.empty() || m_fileManager->fileExistsAtPath(directory)) return false;
    const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    // A missing bundle, a missing key and a value that is not a string all come out as no value.
    auto infoString = [&](const char* key) -> std::optional<std::string> {
        const host::PropertyListValue* value = bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
        return value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt;
    };
    const std::string name = host::lastPathComponent(directory);
    // When the bundle names its initial content, the last component must match the missing
    // directory; without that key the name is not checked.
    if (const std::optional<std::string> content = infoString("CTInitialWindowContent"))
        if (host::lastPathComponent(*content) != name) return false;
    const std::optional<std::string> executable = infoString("CFBundleExecutable");
    if (!executable || executable->empty()) return false;
    const std::string movie = host::stringByAppendingPathComponent(
        host::stringByDeletingLastPathComponent(directory), *executable + ".swf");
    if (!m_fileManager->fileExistsAtPath(movie)) return false;
    return createSymbolicLink(movie.c_str(), directory.c_str());
}

bool CTFileManager::readSymbolicLink(const char* path, VantorFileString& target) {
    if (!usable(path)) return false;
    char buffer[1024 + 1];
    // readlink adds no terminating zero. The buffer is one byte longer than the limit passed, so
    // the zero fits even when 1024 bytes come back.
    const ssize_t length = ::readlink(path, buffer, 1024);
    if (length < 0) return fail(fileErrorForErrno(errno));
    buffer[length] = 0;
    return store(target, buffer);
}

// A link gives its destination; any other path is standardised and then rebuilt from
// the names the directories hold, so a path written in another case names the entry
// as it is spelled on the volume.
bool CTFileManager::getCanonicalPath(const char* path, VantorFileString& canonical) {
    if (!usable(path)) return false;
    if (isSymbolicLink(path)) {
        VantorFileString target;
        if (!readSymbolicLink(path, target)) return false;
        std::string destination = target.utf8();
        // A relative destination counts from the link's directory: "/a/link" pointing to "b" gives
        // "/a/b".
        if (destination[0] != '/')
            destination = host::stringByAppendingPathComponent(host::stringByDeletingLastPathComponent(path),
                                                               destination);
        return store(canonical, normalized(destination));
    }
    const std::string standard = host::stringByStandardizingPath(path);
    // For an absolute path the empty string stands for the root until a component is added; a
    // relative path is built up from ".".
    std::string rebuilt = standard[0] == '/' ? "" : ".";
    size_t start = standard[0] == '/' ? 1 : 0;
    while (start < standard.size()) {
        const size_t end = std::min(standard.find('/', start), standard.size());
        std::string name = standard.substr(start, end - start);
        start = end + 1;
        const std::string parent = rebuilt.empty() ? "/" : rebuilt;
        // A name that can be found as written is kept. Otherwise the parent's entries are compared
        // without regard to case, and the first match supplies the spelling: "docs" under "/"
        // becomes "/Docs" when that is the entry. With no match the whole call fails.
        if (!m_fileManager->fileExistsAtPath(host::stringByAppendingPathComponent(parent, name))) {
            const auto names = m_fileManager->contentsOfDirectoryAtPath_error(parent, nullptr);
            if (!names) return false;
            bool found = false;
            for (auto& entry : *names) {
                if (::strcasecmp(entry.c_str(), name.c_str()) == 0) {
                    name = entry;
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        rebuilt = host::stringByAppendingPathComponent(parent, name);
    }
    // The path "/" has no components, so the loop never ran and the root has to be put back.
    if (rebuilt.empty()) rebuilt = "/";
    // Removes the "." that a relative path was started with, so "./a/b" is returned as "a/b".
    if (rebuilt.starts_with("./")) rebuilt.erase(0, 2);
    return store(canonical, rebuilt);
}

bool CTFileManager::createTemporaryItem(const std::string& directory, bool makeDirectory,
                                        VantorFileString& out) {
    const std::optional<std::string> made = coreplayer::createTemporaryEntryIn(directory, makeDirectory);
    if (!made) return fail(kFileIOError);
    return store(out, *made);
}

bool CTFileManager::setExcludedFromBackup(const char* path, bool excluded) {
    // A leading "~" is expanded first, because a file URL would take it for an ordinary name.
    return usable(path) && host::NSURL::fileURLWithPath(host::stringByExpandingTildeInPath(path))
                               .setExcludedFromBackup(excluded);
}

bool CTFileManager::isExcludedFromBackup(const char* path) {
    return usable(path) &&
           host::NSURL::fileURLWithPath(host::stringByExpandingTildeInPath(path)).isExcludedFromBackup();
}

bool CTFileManager::createTemporaryFile(VantorFileString& path) {
    return createTemporaryItem(host::NSTemporaryDirectory(), false, path);
}

bool CTFileManager::createTemporaryDirectory(VantorFileString& path) {
    return createTemporaryItem(host::NSTemporaryDirectory(), true, path);
}

bool CTFileManager::createTemporaryFileIn(const char* directory, VantorFileString& path) {
    // The directory is made first, with any missing parents; createTemporaryDirectoryIn does not
    // take this step.
    return createDirectoryPath(directory) && createTemporaryItem(directory, false, path);
}

bool CTFileManager::createTemporaryDirectoryIn(const char* directory, VantorFileString& path) {
    return usable(directory) && createTemporaryItem(directory, true, path);
}

// Made in the container's temporary directory, so no name is taken from a folder
// that other processes share.
bool CTFileManager::makeTemporaryName(VantorFileString& path) {
    // The parts are joined without a separator, so the temporary directory has to end in "/".
    // mkstemp fills in the X characters in place and creates the file, which reserves the name;
    // the descriptor is closed because openFile opens the file again by its path.
    std::string pattern = host::NSTemporaryDirectory() + "temp.XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return false;
    ::close(descriptor);
    return store(path, pattern);
}

// Takes the first directory found for the user, with "~" expanded. When there is none it returns
// false and leaves the output as it was.
bool CTFileManager::searchPath(host::NSSearchPathDirectory which, VantorFileString& directory) {
    const auto paths =
        host::NSSearchPathForDirectoriesInDomains(which, host::NSSearchPathDomainMask::User, true);
    return !paths.empty() && store(directory, normalized(paths.front()));
}

// The folder lies in the Documents directory, which is what getApplicationStorageDirectory gives.
// The output is set only once the folder exists.
bool CTFileManager::getLogDirectory(VantorFileString& directory) {
    VantorFileString storage;
    if (!getApplicationStorageDirectory(storage)) return false;
    storage.appendComponent("Logs");
    if (!createDirectoryPath(storage.utf8())) return false;
    directory = storage;
    return true;
}

bool CTFileManager::getApplicationStorageDirectory(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::Documents, directory);
}

// Only builds the path; the directories are not created here.
bool CTFileManager::getPlayerTemporaryDirectory(VantorFileString& directory) {
    const std::string temporary = host::NSTemporaryDirectory();
    if (temporary.empty()) return false;
    return store(directory, host::stringByAppendingPathComponent(
                                host::stringByAppendingPathComponent(temporary, ".quarn"), "Vantor_Player"));
}

bool CTFileManager::getCurrentDirectory(VantorFileString& directory) {
    std::string current = m_fileManager->currentDirectoryPath();
    // A process whose current directory is the root gets the home directory instead.
    if (current == "/") current = host::NSHomeDirectory();
    return store(directory, normalized(current));
}

bool CTFileManager::getHomeDirectory(VantorFileString& directory) {
    return store(directory, normalized(host::NSHomeDirectory()));
}

bool CTFileManager::getDesktopDirectory(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::Desktop, directory);
}

bool CTFileManager::getDocumentsDirectoryOfUser(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::Documents, directory);
}

bool CTFileManager::getApplicationSupportDirectory(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::ApplicationSupport, directory);
}

bool CTFileManager::getCachesDirectory(VantorFileString& directory) {
    return searchPath(host::NSSearchPathDirectory::Caches, directory);
}

// A result of 0 stands for failure. A file that has no creator code is reported with the same
// error as a missing file.
uint32_t CTFileManager::getCreatorCode(const char* path) {
    if (!usable(path)) return 0;
    const auto attributes =
        m_fileManager->attributesOfItemAtPath_error(host::stringByResolvingSymlinksInPath(path), nullptr);
    if (!attributes || !attributes->hfsCreatorCode) {
        fail(kFileDoesNotExist);
        return 0;
    }
    return *attributes->hfsCreatorCode;
}

bool CTFileManager::pathToEscapedFileURL(const char* path, VantorFileString& url) {
    if (!usable(path)) return false;
    const std::string text = "file://" + escapedForFileURL(host::stringByExpandingTildeInPath(path));
    const auto parsed = host::NSURL::URLWithString(text);
    return parsed && store(url, parsed->absoluteString());
}

bool CTFileManager::pathToFileURL(const char* path, VantorFileString& url) {
    if (!usable(path)) return false;
    std::string text =
        host::NSURL::fileURLWithPath(host::stringByExpandingTildeInPath(path)).absoluteString();
    const bool keepsSlash = text == "file://" || text == "file:///" || text == "file://localhost/";
    if (!keepsSlash && text.back() == '/') text.pop_back();
    return store(url, text);
}

bool CTFileManager::fileURLToPath(const char* url, VantorFileString& path) {
    if (!usable(url)) return false;
    const auto decoded = decodedURLText(url);
    if (!decoded) return false;
    std::string encoded = escapedForFileURL(*decoded);
    replaceAll(encoded, "%3A//", "://");
    const auto parsed = host::NSURL::URLWithString(encoded);
    return parsed && store(path, parsed->path());
}

bool CTFileManager::urlWithQueryToPath(const char* url, VantorFileString& path) {
    if (!usable(url)) return false;
    const auto decoded = decodedURLText(url);
    if (!decoded) return false;
    std::string encoded = host::stringByAddingPercentEncoding(*decoded, host::NSURLAllowedCharacters::Query);
    replaceAll(encoded, "?", "%3F");
    const auto parsed = host::NSURL::URLWithString(encoded);
    return parsed && store(path, parsed->path());
}

}  // namespace iosshell
