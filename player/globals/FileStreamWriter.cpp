/*
 * Guards each write and append with a fresh free-space query, short-circuiting so that the stream
 * stays untouched when it is null or the volume is too full.
 */
#include "player/globals/FileStreamWriter.h"

#include <utility>

namespace coreplayer {

FileStreamWriter::FileStreamWriter(FileManager& files, std::string path, std::unique_ptr<FileStream> stream)
    : m_files(files), m_path(std::move(path)), m_stream(std::move(stream)) {}

bool FileStreamWriter::volumeHasSpace() {
    uint64_t freeBytes = 0;
    return m_files.getFreeSpace(m_path.c_str(), &freeBytes) && freeBytes > kLeastFreeBytes;
}

bool FileStreamWriter::writeIfSpace(const void* data, size_t length) {
    return m_stream && volumeHasSpace() && m_stream->write(data, length);
}

bool FileStreamWriter::appendIfSpace(const void* data, size_t length) {
    // The seek follows the space check, so an append refused for lack of space leaves the position
    // unmoved.
    return m_stream && volumeHasSpace() && m_stream->seekToEnd() && m_stream->write(data, length);
}

}  // namespace coreplayer
