#pragma once
// Downloaded bytes kept in a temporary file (storage/file/TemporaryFile.h), read and
// written: the maker the player gives makes the file, in its file manager's temporary
// folder and under a name of the file manager's (never one from the download's URL);
// the file is removed when the stream closes or is reset. Without an open file every
// operation fails as a closed file stream's do.

#include <functional>
#include <memory>
#include <string>

#include "media/stream/container/MediaByteStream.h"

namespace storage {
class TemporaryFile;
}

namespace coreplayer {

class TempFileByteStream final : public MediaByteStream {
public:
    // Makes a new temporary file; null when none can be made.
    using FileMaker = std::function<std::unique_ptr<storage::TemporaryFile>()>;

    explicit TempFileByteStream(FileMaker makeFile);
    ~TempFileByteStream() override;

    // Makes and opens a new temporary file; true when one is open.
    bool open() override;
    bool seek(int64_t offset, int origin, int64_t& newPosition) override;
    bool read(void* buffer, uint64_t count, uint64_t& got) override;
    bool write(const void* data, uint64_t count) override;
    bool getPosition(int64_t& position) override;
    bool getLength(int64_t& length) override;
    bool isOpen() const override { return m_file != nullptr; }
    // An open file is removed and a fresh empty one takes its place.
    bool reset();
    // The file's path while one is open, else empty.
    std::string path() const;

private:
    FileMaker m_makeFile;
    std::unique_ptr<storage::TemporaryFile> m_file;
    int64_t m_position = 0;
};

}  // namespace coreplayer
