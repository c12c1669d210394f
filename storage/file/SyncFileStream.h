#pragma once
// The synchronous stream of a FileStream: one file opened by the file API's mode bits,
// read and written at once on the player's thread through a 4096-byte buffer aligned to
// 4096-byte file offsets.
//
// The buffer is either a read cache or a write window, never both:
// - a read cache (not dirty) holds the file's bytes from `position - cursor` to
//   `position - cursor + limit`, and the handle stands at the cache's end; with
//   `cursor == limit` nothing is cached and the handle stands at `position`;
// - a write window (dirty) holds `cursor` bytes not yet written, which belong at
//   `windowOffset`, and `limit` is where the window ends. Every read, seek, direct
//   transfer, truncate and close writes the window first.
// So `cursor <= limit <= kBufferSize` always. Transfers above kBufferSize bypass the
// buffer. A stream opened for appending writes at the end of the file whatever the
// position and refuses to be positioned.
//
// Failures are FileStreamError exceptions carrying the player's error id; a failed
// flush leaves the position as it was before the buffered bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "player/globals/FileManager.h"
#include "storage/file/FileStreamBase.h"

namespace storage {

struct FileStreamError {
    enum class Kind { IOError, EndOfFile, IllegalOperation };
    Kind kind;
    int32_t id;
};

class SyncFileStream final : public FileStreamBase {
public:
    static constexpr uint32_t kBufferSize = 4096;

    // Opens the path through `files` with the mode bits (coreplayer::FileOpenFlag),
    // making the parent directories first when the mode writes. IOError with the file
    // manager's last error when the file cannot be opened so.
    SyncFileStream(coreplayer::FileManager& files, const std::string& path, uint32_t mode);
    // Writes what the window holds; a failure then is lost with the stream.
    ~SyncFileStream() override;
    SyncFileStream(const SyncFileStream&) = delete;
    SyncFileStream& operator=(const SyncFileStream&) = delete;

    bool isClosed() override { return m_closed; }
    bool isReadable() override { return !m_closed && (m_mode & coreplayer::kOpenRead); }
    bool isWritable() override { return !m_closed && (m_mode & coreplayer::kOpenWrite); }
    // Whether the file this stream has open lies inside the real location of `root`:
    // what was opened, whatever links the path went through on the way.
    bool isOpenInside(const std::string& root) const;

    uint64_t position() override { return m_position; }
    // The bytes from the position to the end of the file, at most 2^32 - 1.
    uint32_t bytesAvailable() override;
    // EndOfFile when fewer than `count` bytes are available; nothing is consumed then.
    void readBytes(void* destination, uint32_t count) override;
    void writeBytes(const void* source, uint32_t count) override;
    // IllegalOperation 2037 for a stream opened for appending.
    void setPosition(uint64_t position) override;
    // Cuts the file at the position.
    void truncate() override;
    void close() override;

private:
    bool isAppending() const { return m_mode & coreplayer::kOpenAppend; }
    bool isDirty() const { return m_dirty; }
    uint32_t readChunk(uint8_t* destination, uint32_t count);
    uint32_t writeChunk(const uint8_t* source, uint32_t count);
    void flush();
    void seekHandle(uint64_t offset);
    void refreshSize();
    [[noreturn]] void throwHandleError() const;

    std::unique_ptr<coreplayer::FileHandle> m_handle;
    uint32_t m_mode;
    bool m_closed = false;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint64_t m_windowOffset = 0;
    uint32_t m_cursor = 0;
    uint32_t m_limit = 0;
    bool m_dirty = false;
    std::array<uint8_t, kBufferSize> m_buffer{};
};

}  // namespace storage
