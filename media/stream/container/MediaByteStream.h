#pragma once
// The seekable byte source the MP4 parser and the file source read from. A stream is
// shared between the reader thread, which parses and reads tags, and the thread that
// appends downloaded bytes, so every multi-step use (seek then read, seek to the end
// then write) runs between `lock` and `unlock`. The lock is recursive. A lock holder
// that passes `restore`/`remember` gets back the position it had when it last let go,
// even when another user moved the stream in between; -1 means nothing is remembered.

#include <cstdint>
#include <mutex>

namespace coreplayer {

class MediaByteStream {
public:
    enum Origin : int { kFromCurrent = 0, kFromBegin = 1, kFromEnd = 2 };

    MediaByteStream() = default;
    MediaByteStream(const MediaByteStream&) = delete;
    MediaByteStream& operator=(const MediaByteStream&) = delete;
    virtual ~MediaByteStream() = default;

    // With `restore`, returns to the remembered position, or remembers the current one
    // when nothing is remembered yet.
    virtual void lock(bool restore);
    // With `remember`, keeps the current position for the next restoring lock.
    virtual void unlock(bool remember);

    virtual bool open() = 0;
    virtual bool seek(int64_t offset, int origin, int64_t& newPosition) = 0;
    virtual bool read(void* buffer, uint64_t count, uint64_t& got) = 0;
    virtual bool write(const void* data, uint64_t count) = 0;
    virtual bool getPosition(int64_t& position) = 0;
    virtual bool getLength(int64_t& length) = 0;
    virtual bool isOpen() const = 0;
    virtual bool isWindow() const { return false; }

    int64_t rememberedPosition() const { return m_rememberedPosition; }

    bool skip(int64_t count) {
        int64_t position;
        return seek(count, kFromCurrent, position);
    }
    bool seekTo(int64_t position) {
        int64_t reached;
        return seek(position, kFromBegin, reached) && reached == position;
    }
    // Reads exactly `count` bytes; a short read is a failure.
    bool readExactly(void* buffer, uint64_t count) {
        uint64_t got = 0;
        return read(buffer, count, got) && got == count;
    }

private:
    std::recursive_mutex m_lock;
    int64_t m_rememberedPosition = -1;
};

// An unsigned big-endian integer of `byteCount` bytes (1 to 8). A short read, or a count
// outside that range, sets `error` and yields 0; a set flag stays set, so one flag
// covers every read of a walk.
uint64_t readBigEndian(MediaByteStream& stream, int byteCount, bool& error);

}  // namespace coreplayer
