#pragma once
// The synchronous stream of a FileStream: one open file, read at once on the calling
// thread through a 4096-byte buffer. The buffer holds the file's bytes from
// `position - cursor` up to `position - cursor + limit`, so `cursor <= limit` always,
// and the bytes from the position on are the buffer's tail and then the file's. The
// size is the file's as last asked, refreshed whenever the buffered bytes run out.
//
// This stream only reads; a closed stream keeps no file open and answers no bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace storage {

class SyncFileStream {
public:
    static constexpr uint32_t kBufferSize = 4096;

    // The stream of the file at `path`, or null with the player's IOError id of the
    // failure in `errorId` (missing, access denied, not a file, other I/O failure).
    static std::unique_ptr<SyncFileStream> openForReading(const std::string& path, int32_t& errorId);

    ~SyncFileStream();
    SyncFileStream(const SyncFileStream&) = delete;
    SyncFileStream& operator=(const SyncFileStream&) = delete;

    bool isClosed() const { return m_descriptor < 0; }
    // Whether the file this stream has open lies inside the real location of `root`:
    // what was opened, whatever links the path went through on the way.
    bool isOpenInside(const std::string& root) const;
    uint64_t position() const { return m_position; }
    // The bytes from the position to the end of the file.
    uint64_t bytesAvailable();
    // Copies `count` bytes and advances; false, with nothing consumed past what was
    // copied, when the file gives fewer.
    bool read(void* destination, uint32_t count);
    void close();

private:
    explicit SyncFileStream(int descriptor) : m_descriptor(descriptor) {}
    bool refreshSize();
    bool refillBuffer();

    int m_descriptor;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint32_t m_cursor = 0;
    uint32_t m_limit = 0;
    std::array<uint8_t, kBufferSize> m_buffer{};
};

}  // namespace storage
