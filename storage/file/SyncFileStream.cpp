#include "storage/file/SyncFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "player/PlayerErrorId.h"
#include "storage/file/FilePath.h"

namespace storage {

namespace {

int32_t errorIdOf(int error) {
    using namespace coreplayer::PlayerErrorId;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileDoesNotExist;
        case EACCES:
        case EPERM:
        case ELOOP:
            return FileAccessDenied;
        case EISDIR:
            return NotAFile;
        default:
            return FileIOError;
    }
}

}  // namespace

std::unique_ptr<SyncFileStream> SyncFileStream::openForReading(const std::string& path, int32_t& errorId) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        errorId = errorIdOf(errno);
        return nullptr;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        errorId = S_ISDIR(status.st_mode) ? coreplayer::PlayerErrorId::NotAFile
                                          : coreplayer::PlayerErrorId::FileIOError;
        ::close(descriptor);
        return nullptr;
    }
    std::unique_ptr<SyncFileStream> stream(new SyncFileStream(descriptor));
    stream->m_size = uint64_t(status.st_size);
    return stream;
}

SyncFileStream::~SyncFileStream() {
    close();
}

bool SyncFileStream::refreshSize() {
    struct stat status;
    if (::fstat(m_descriptor, &status) != 0) return false;
    m_size = uint64_t(status.st_size);
    return true;
}

uint64_t SyncFileStream::bytesAvailable() {
    if (isClosed()) return 0;
    if (m_cursor == m_limit) refreshSize();
    const uint64_t buffered = m_limit - m_cursor;
    const uint64_t fileEnd = m_size > m_position ? m_size - m_position : 0;
    return fileEnd > buffered ? fileEnd : buffered;
}

// The buffer starts again at the position, so a short read at the end of the file
// leaves `limit` at the bytes there are.
bool SyncFileStream::refillBuffer() {
    ssize_t got;
    do {
        got = ::pread(m_descriptor, m_buffer.data(), kBufferSize, off_t(m_position));
    } while (got < 0 && errno == EINTR);
    m_cursor = 0;
    m_limit = got > 0 ? uint32_t(got) : 0;
    return got > 0;
}

bool SyncFileStream::read(void* destination, uint32_t count) {
    if (isClosed()) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        if (m_cursor == m_limit && !refillBuffer()) return false;
        const uint32_t chunk = std::min(count, m_limit - m_cursor);
        std::memcpy(out, m_buffer.data() + m_cursor, chunk);
        m_cursor += chunk;
        m_position += chunk;
        out += chunk;
        count -= chunk;
    }
    return true;
}

bool SyncFileStream::isOpenInside(const std::string& root) const {
    return !isClosed() && FilePath::realLocationInside("/proc/self/fd/" + std::to_string(m_descriptor), root);
}

void SyncFileStream::close() {
    if (isClosed()) return;
    ::close(m_descriptor);
    m_descriptor = -1;
    m_cursor = m_limit = 0;
}

}  // namespace storage
