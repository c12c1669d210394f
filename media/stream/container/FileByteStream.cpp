/*
 * Reads a local file through one C stdio handle that open creates and the destructor closes.
 * Seeks, reads and the queries take no lock themselves, so callers that share the stream put lock
 * and unlock around them.
 */
#include "media/stream/container/FileByteStream.h"

#include <sys/stat.h>

namespace coreplayer {

FileByteStream::~FileByteStream() {
    lock(false);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    unlock(false);
}

bool FileByteStream::open() {
    lock(false);
    // A second open keeps the handle and its position.
    if (!m_file) m_file = std::fopen(m_path.c_str(), "rb");
    const bool opened = m_file != nullptr;
    unlock(false);
    return opened;
}

bool FileByteStream::seek(int64_t offset, int origin, int64_t& newPosition) {
    newPosition = -1;
    if (!m_file) return false;
    const int whence = origin == kFromBegin ? SEEK_SET : origin == kFromEnd ? SEEK_END : SEEK_CUR;
    if (fseeko(m_file, off_t(offset), whence) != 0) return false;
    newPosition = int64_t(ftello(m_file));
    return newPosition >= 0;
}

bool FileByteStream::read(void* buffer, uint64_t count, uint64_t& got) {
    got = 0;
    if (!m_file) return false;
    got = std::fread(buffer, 1, size_t(count), m_file);
    // A short read at the end of the file still succeeds, with got below count; only a read error
    // fails.
    return got == count || !std::ferror(m_file);
}

bool FileByteStream::getPosition(int64_t& position) {
    position = m_file ? int64_t(ftello(m_file)) : -1;
    return position >= 0;
}

bool FileByteStream::getLength(int64_t& length) {
    length = 0;
    struct stat status;
    if (!m_file || fstat(fileno(m_file), &status) != 0) return false;
    length = int64_t(status.st_size);
    return true;
}

}  // namespace coreplayer
