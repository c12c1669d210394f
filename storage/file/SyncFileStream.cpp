#include "storage/file/SyncFileStream.h"

#include <algorithm>
#include <cstring>

#include "player/script/PlayerErrorId.h"
#include "storage/file/FilePath.h"
#include "vm/core/ErrorId.h"

namespace storage {

using coreplayer::SeekOrigin;

SyncFileStream::SyncFileStream(coreplayer::FileManager& files, const std::string& path, uint32_t mode)
    : m_mode(mode) {
    if (mode & coreplayer::kOpenWrite) files.createParentDirectory(path.c_str());
    m_handle = files.openHandle(path.c_str(), mode);
    if (!m_handle) throw FileStreamError{FileStreamError::Kind::IOError, files.lastError()};
    if (isAppending() && !m_handle->seek(0, SeekOrigin::End, &m_position)) throwHandleError();
    refreshSize();
}

SyncFileStream::~SyncFileStream() {
    try {
        close();
    } catch (const FileStreamError&) {
    }
}

void SyncFileStream::throwHandleError() const {
    throw FileStreamError{FileStreamError::Kind::IOError, m_handle->lastError()};
}

void SyncFileStream::refreshSize() {
    uint64_t size = 0;
    if (m_handle->size(&size)) m_size = size;
}

void SyncFileStream::seekHandle(uint64_t offset) {
    if (!m_handle->seek(int64_t(offset), SeekOrigin::Start, nullptr)) throwHandleError();
}

bool SyncFileStream::isOpenInside(const std::string& root) const {
    return !m_closed && FilePath::realLocationInside(m_handle->openedFilePath(), root);
}

uint32_t SyncFileStream::bytesAvailable() {
    if (m_closed) return 0;
    if (m_position >= m_size) refreshSize();
    if (m_size <= m_position) return 0;
    return uint32_t(std::min<uint64_t>(m_size - m_position, UINT32_MAX));
}

void SyncFileStream::readBytes(void* destination, uint32_t count) {
    if (bytesAvailable() < count)
        throw FileStreamError{FileStreamError::Kind::EndOfFile, Quenvar::ErrorId::EndOfFileEncountered};
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        const uint32_t chunk = readChunk(out, count);
        if (chunk == 0)
            throw FileStreamError{FileStreamError::Kind::EndOfFile, Quenvar::ErrorId::EndOfFileEncountered};
        m_position += chunk;
        out += chunk;
        count -= chunk;
    }
}

// A refill ends on a 4096-byte boundary of the file, and the cache holds what the
// handle gave: at the end of the file that is fewer bytes than asked for.
uint32_t SyncFileStream::readChunk(uint8_t* destination, uint32_t count) {
    if (isDirty()) flush();
    if (m_cursor == m_limit) {
        uint64_t got = 0;
        if (count > kBufferSize) return m_handle->read(destination, count, &got) ? uint32_t(got) : 0;
        m_cursor = m_limit = 0;
        if (!m_handle->read(m_buffer.data(), kBufferSize - m_position % kBufferSize, &got)) return 0;
        m_limit = uint32_t(got);
    }
    const uint32_t chunk = std::min(m_limit - m_cursor, count);
    std::memcpy(destination, m_buffer.data() + m_cursor, chunk);
    m_cursor += chunk;
    return chunk;
}

void SyncFileStream::writeBytes(const void* source, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(source);
    while (count > 0) {
        const uint32_t chunk = writeChunk(in, count);
        m_position += chunk;
        in += chunk;
        count -= chunk;
    }
    m_size = std::max(m_size, m_position);
}

uint32_t SyncFileStream::writeChunk(const uint8_t* source, uint32_t count) {
    if (count > kBufferSize) {
        if (isDirty())
            flush();
        else if (isAppending() && !m_handle->seek(0, SeekOrigin::End, &m_position))
            throwHandleError();
        m_cursor = m_limit = 0;
        seekHandle(m_position);
        if (!m_handle->write(source, count)) throwHandleError();
        return count;
    }
    if (!isDirty()) {
        m_cursor = 0;
        m_limit = kBufferSize - uint32_t(m_position % kBufferSize);
        m_windowOffset = m_position;
    }
    const uint32_t chunk = std::min(m_limit - m_cursor, count);
    std::memcpy(m_buffer.data() + m_cursor, source, chunk);
    m_cursor += chunk;
    m_dirty = true;
    if (m_cursor == m_limit) flush();
    return chunk;
}

void SyncFileStream::flush() {
    const uint32_t count = m_cursor;
    m_cursor = m_limit = 0;
    m_dirty = false;
    if (isAppending()) {
        uint64_t end = 0;
        if (!m_handle->seek(0, SeekOrigin::End, &end)) throwHandleError();
        m_position = end + count;
    } else {
        seekHandle(m_windowOffset);
    }
    if (!m_handle->write(m_buffer.data(), count)) {
        m_position -= count;
        throwHandleError();
    }
    m_handle->synchronize();
}

void SyncFileStream::setPosition(uint64_t position) {
    if (isAppending())
        throw FileStreamError{FileStreamError::Kind::IllegalOperation,
                              coreplayer::PlayerErrorId::CallsOutOfSequence};
    if (isDirty()) flush();
    const int64_t cursor = int64_t(m_cursor) + int64_t(position - m_position);
    if (cursor >= 0 && cursor < int64_t(m_limit)) {
        m_cursor = uint32_t(cursor);
        m_position = position;
        return;
    }
    m_cursor = m_limit = 0;
    if (!m_handle->seek(int64_t(position), SeekOrigin::Start, &m_position)) throwHandleError();
    refreshSize();
}

void SyncFileStream::truncate() {
    if (isDirty()) flush();
    m_cursor = m_limit = 0;
    seekHandle(m_position);
    if (!m_handle->truncate()) throwHandleError();
    refreshSize();
}

// The handle goes and the mode is cleared even when the last flush fails.
void SyncFileStream::close() {
    if (m_closed) return;
    m_closed = true;
    struct Release {
        SyncFileStream& stream;
        ~Release() {
            stream.m_handle.reset();
            stream.m_mode = 0;
        }
    } release{*this};
    if (isDirty()) flush();
}

}  // namespace storage
