#pragma once
// The bytes a socket has yet to send (or a script socket has received): a list of chunks,
// read from `readPos` in the first chunk to `writePos`, both counted from the first chunk's
// start. A chunk the reads have passed moves to the list's end to be written again, so a
// buffer in use allocates only when what it holds outgrows it. A buffer read or consumed to
// its end starts again at its first chunk. The bytes of all chunks of all buffers are counted
// for the memory metrics.

#include <cstdint>
#include <deque>
#include <memory>

namespace net {

// A byte buffer: appended at its end, read from its front.
class StreamBuffer {
public:
    virtual ~StreamBuffer() = default;
    virtual bool append(const void* data, uint32_t length) = 0;
    virtual bool consume(uint32_t count) = 0;
    virtual bool isEmpty() const = 0;
    virtual uint32_t available() const = 0;
    virtual void setLimit(uint32_t limit) = 0;
    virtual uint64_t size() const = 0;
    // The bytes copied; `peek` leaves them in the buffer.
    virtual uint32_t read(void* buffer, uint32_t length, bool peek) = 0;
    virtual void reset() = 0;
    virtual void seek(uint64_t position) = 0;
    virtual uint64_t position() const = 0;
};

class SocketByteBuffer final : public StreamBuffer {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
    static constexpr uint32_t kChunkAllocation = 65536;
    static constexpr uint32_t kChunkHeaderBytes = 12;
    static constexpr uint32_t kMinimumGrowth = 8192;
    // A buffer of at most this many bytes keeps its chunks when it is reset.
    static constexpr uint32_t kKeptCapacity = 8192;

    SocketByteBuffer() = default;
    ~SocketByteBuffer() override;
    SocketByteBuffer(const SocketByteBuffer&) = delete;
    SocketByteBuffer& operator=(const SocketByteBuffer&) = delete;

    bool append(const void* data, uint32_t length) override;
    bool consume(uint32_t count) override;
    bool isEmpty() const override { return m_readPos == m_writePos; }
    uint32_t available() const override { return m_writePos - m_readPos; }
    // 0 sets no limit.
    void setLimit(uint32_t limit) override { m_limit = limit == 0 ? kNoLimit : limit; }
    uint64_t size() const override { return 0; }
    uint32_t read(void* buffer, uint32_t length, bool peek) override;
    void reset() override;
    void seek(uint64_t) override {}
    uint64_t position() const override { return 0; }

    uint32_t capacity() const { return m_capacity; }
    uint32_t readPos() const { return m_readPos; }
    size_t chunkCount() const { return m_chunks.size(); }
    // The data size of each chunk, first to last.
    uint32_t chunkSize(size_t index) const { return m_chunks[index].size; }
    const uint8_t* chunkData(size_t index) const { return m_chunks[index].data.get(); }

    // The data bytes of every chunk of every buffer of the process.
    static uint64_t allChunkBytes();

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
    };
    bool grow(uint32_t target);
    void freeChunks();
    // Moves the chunks the read position has passed to the end while bytes remain.
    void recyclePassedChunks();

    std::deque<Chunk> m_chunks;
    uint32_t m_capacity = 0;
    uint32_t m_limit = kNoLimit;
    uint32_t m_readPos = 0;
    uint32_t m_writePos = 0;
};

}  // namespace net
