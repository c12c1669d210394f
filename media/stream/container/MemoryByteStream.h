#pragma once
// Downloaded bytes kept in memory: heap pages of 256 KiB made on first write, at most
// 16384 of them (4 GiB). The position never passes the length; a write that would
// reach beyond the last page fails and writes nothing.

#include <array>
#include <memory>

#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

class MemoryByteStream final : public MediaByteStream {
public:
    static constexpr uint64_t kPageSize = 262144;
    static constexpr uint64_t kPageCount = 16384;

    MemoryByteStream();
    ~MemoryByteStream() override;

    bool open() override {
        endOfData = true;
        return true;
    }
    bool seek(int64_t offset, int origin, int64_t& newPosition) override;
    bool read(void* buffer, uint64_t count, uint64_t& got) override;
    bool write(const void* data, uint64_t count) override;
    bool getPosition(int64_t& position) override;
    bool getLength(int64_t& length) override;
    bool isOpen() const override { return endOfData; }

    // Set by the file source when it creates the stream.
    bool endOfData = false;

private:
    std::unique_ptr<std::unique_ptr<uint8_t[]>[]> m_pages;
    int64_t m_length = 0;
    int64_t m_position = 0;
};

}  // namespace coreplayer
