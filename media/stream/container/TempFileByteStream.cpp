/*
 * Passes stream calls to a temporary file owned by m_file, while m_position mirrors the file's
 * position so that getPosition() need not ask it. Reads, writes and seeks update the mirror after
 * they succeed. The lock is taken where the file is made or removed; the read, write and seek
 * methods take none themselves.
 */
#include "media/stream/container/TempFileByteStream.h"

#include "storage/file/TemporaryFile.h"

namespace coreplayer {

TempFileByteStream::TempFileByteStream(FileMaker makeFile) : m_makeFile(std::move(makeFile)) {}

TempFileByteStream::~TempFileByteStream() {
    lock(false);
    m_file.reset();
    unlock(false);
}

bool TempFileByteStream::open() {
    lock(false);
    // Opening an open stream keeps its file and position; a new file starts at 0.
    if (!m_file && m_makeFile) {
        m_file = m_makeFile();
        m_position = 0;
    }
    const bool opened = m_file != nullptr;
    unlock(false);
    return opened;
}

bool TempFileByteStream::reset() {
    lock(false);
    const bool wasOpen = m_file != nullptr;
    m_file.reset();
    // open() takes the lock again while it is held here, so the lock must allow nesting. A stream
    // that was closed stays closed and reports true; if no new file can be made, the stream ends
    // up closed.
    const bool opened = !wasOpen || open();
    unlock(false);
    return opened;
}

std::string TempFileByteStream::path() const {
    return m_file ? m_file->path() : std::string();
}

bool TempFileByteStream::seek(int64_t offset, int origin, int64_t& newPosition) {
    newPosition = -1;
    if (!m_file) return false;
    // Any origin other than begin or end counts as relative to the current position.
    const storage::TemporaryFile::Origin from = origin == kFromBegin ? storage::TemporaryFile::kFromStart
                                                : origin == kFromEnd ? storage::TemporaryFile::kFromEnd
                                                                     : storage::TemporaryFile::kFromCurrent;
    uint64_t reached = 0;
    if (!m_file->seek(offset, from, reached)) return false;
    m_position = int64_t(reached);
    newPosition = m_position;
    return true;
}

bool TempFileByteStream::read(void* buffer, uint64_t count, uint64_t& got) {
    got = 0;
    if (!m_file || !m_file->read(buffer, count, got)) return false;
    // Advances by the bytes delivered, which may be fewer than requested.
    m_position += int64_t(got);
    return true;
}

bool TempFileByteStream::write(const void* data, uint64_t count) {
    if (!m_file || !m_file->write(data, count)) return false;
    m_position += int64_t(count);
    return true;
}

bool TempFileByteStream::getPosition(int64_t& position) {
    position = m_file ? m_position : -1;
    return m_file != nullptr;
}

bool TempFileByteStream::getLength(int64_t& length) {
    length = 0;
    uint64_t size = 0;
    if (!m_file || !m_file->size(size)) return false;
    length = int64_t(size);
    return true;
}

}  // namespace coreplayer
