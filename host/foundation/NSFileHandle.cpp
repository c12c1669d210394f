/*
 * Each opener differs only in access mode, and later calls act on the descriptor's own offset, so
 * a write lands where the last seek, truncation or write left it.
 */
#include "host/foundation/NSFileHandle.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace host {

std::unique_ptr<NSFileHandle> NSFileHandle::open(const std::string& path, int flags) {
    // No O_CREAT or O_TRUNC is passed, so a missing file fails and existing bytes stay. O_CLOEXEC
    // keeps the descriptor out of executed programs.
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    return std::unique_ptr<NSFileHandle>(new NSFileHandle(descriptor));
}

std::unique_ptr<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(const std::string& path) {
    return open(path, O_RDONLY);
}
std::unique_ptr<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(const std::string& path) {
    return open(path, O_WRONLY);
}
std::unique_ptr<NSFileHandle> NSFileHandle::fileHandleForUpdatingAtPath(const std::string& path) {
    return open(path, O_RDWR);
}

int64_t NSFileHandle::seekToEndOfFile() {
    return ::lseek(m_descriptor, 0, SEEK_END);
}

bool NSFileHandle::seekToFileOffset(uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    return offset <= uint64_t(INT64_MAX) && ::lseek(m_descriptor, off_t(offset), SEEK_SET) >= 0;
}

int64_t NSFileHandle::offsetInFile() const {
    return ::lseek(m_descriptor, 0, SEEK_CUR);
}

bool NSFileHandle::truncateFileAtOffset(uint64_t offset) {
    if (offset > uint64_t(INT64_MAX) || ::ftruncate(m_descriptor, off_t(offset)) != 0) return false;
    // ftruncate leaves the offset where it was, so it is moved to the new end here.
    return seekToFileOffset(offset);
}

bool NSFileHandle::writeData(const void* bytes, size_t count) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        // A write may take only part: of 10 bytes it may accept 6, and the next pass sends the
        // other 4.
        const ssize_t written = ::write(m_descriptor, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        next += written;
        count -= size_t(written);
    }
    return true;
}

bool NSFileHandle::synchronizeFile() {
    return ::fsync(m_descriptor) == 0;
}

void NSFileHandle::closeFile() {
    if (m_descriptor >= 0) ::close(m_descriptor);
    // The -1 makes a second close, such as the destructor's, do nothing.
    m_descriptor = -1;
}

}  // namespace host
