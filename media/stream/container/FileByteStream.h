#pragma once
// A local file, read only. Without an open file every operation fails: seeks and
// positions report -1, reads 0 bytes, the length 0.

#include <cstdio>
#include <string>

#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

class FileByteStream final : public MediaByteStream {
public:
    explicit FileByteStream(std::string path) : m_path(std::move(path)) {}
    ~FileByteStream() override;

    bool open() override;
    bool seek(int64_t offset, int origin, int64_t& newPosition) override;
    bool read(void* buffer, uint64_t count, uint64_t& got) override;
    bool write(const void*, uint64_t) override { return false; }
    bool getPosition(int64_t& position) override;
    bool getLength(int64_t& length) override;
    bool isOpen() const override { return m_file != nullptr; }

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
};

}  // namespace coreplayer
