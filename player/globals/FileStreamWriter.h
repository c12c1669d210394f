#pragma once
// A file stream of the file API that keeps the volume from filling up: a write or an
// append runs only while the volume holding the file has more than kLeastFreeBytes
// free, and a volume that cannot be asked counts as full.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "player/globals/FileManager.h"

namespace coreplayer {

class FileStreamWriter {
public:
    // A write needs strictly more than this free on the volume.
    static constexpr uint64_t kLeastFreeBytes = 104857600;  // 100 MiB

    FileStreamWriter(FileManager& files, std::string path, std::unique_ptr<FileStream> stream);

    // Writes at the stream's position; false when the space check or the write fails.
    bool writeIfSpace(const void* data, size_t length);
    // Writes at the end of the file; false when the space check, the seek or the write
    // fails.
    bool appendIfSpace(const void* data, size_t length);

private:
    bool volumeHasSpace();

    FileManager& m_files;
    std::string m_path;
    std::unique_ptr<FileStream> m_stream;
};

}  // namespace coreplayer
