#pragma once
// The asynchronous stream of a FileStream: an operation of the player with a thread of
// its own that opens the file, reads ahead into a read buffer and writes the queued
// write requests, while the player's thread reads from the buffer and queues writes
// without touching the file. The stream's thread reports through one state message at
// a time; its delivery on the player's thread calls the target, so every event is
// dispatched on the player's thread.
//
// Everything the two threads share is guarded by `m_lock`; the file, its handle and the
// thread's file offset belong to the stream's thread alone. Nothing is posted while the
// lock is held, since posting takes the registry's lock, which the player's thread
// holds when it stops the stream. The thread waits on `m_wake` with no time limit, and
// every change that can give it work signals it.
//
// Reads go to the file in chunks of kReadChunk and stop once readAhead bytes are
// buffered; contiguous write requests are merged while a request holds at most
// kMergeLimit bytes; a request is written in passes of at most kWritePass bytes. The
// thread stops to wait once it is kThrottleAfter reports ahead of an undelivered one.
//
// Life: starting -> running -> closing (queued writes are still written, then the file
// is closed and the target hears `close`) -> finished. An error at any point ends it
// with `ioError` instead. `release` detaches the target (no event after it), lets the
// thread write what is queued and close, and joins the thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/net/NetworkASync.h"
#include "storage/file/FileStreamBase.h"

namespace coreplayer {
class FileHandle;
}

namespace storage {

// Hears an asynchronous stream's events on the player's thread.
class AsyncFileStreamTarget {
public:
    virtual ~AsyncFileStreamTarget() = default;
    virtual void streamIOError(int32_t errorId) = 0;
    virtual void streamProgress(uint64_t bytesLoaded, uint64_t bytesTotal) = 0;
    virtual void streamOutputProgress(uint64_t bytesPending, uint64_t bytesTotal) = 0;
    virtual void streamComplete() = 0;
    virtual void streamClosed() = 0;
    // The stream is deleted while the target is still attached (the player stopped it).
    virtual void streamDropped() = 0;
};

class AsyncFileStream final : public Zunder::NetworkASync, public FileStreamBase {
public:
    static constexpr uint32_t kReadChunk = 8192;
    static constexpr uint32_t kMergeLimit = 8192;
    static constexpr uint32_t kWritePass = 65536;
    static constexpr uint32_t kThrottleAfter = 3;
    static constexpr int32_t kStopNowMillis = 2000;

    // `mode` is the file API's open-mode bits. The thread starts with `start`.
    AsyncFileStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                    AsyncFileStreamTarget& target, std::string path, uint32_t mode, uint64_t readAhead);
    // Joins the thread; tells a target still attached that the stream is dropped.
    ~AsyncFileStream() override;

    void start();

    // ----- the player's thread
    uint32_t bytesAvailable() override;
    // EndOfFile 2030 (storage::FileStreamError) when fewer bytes are buffered.
    void readBytes(void* destination, uint32_t count) override;
    void writeBytes(const void* source, uint32_t count) override;
    // IllegalOperation 2037 for a stream opened for appending.
    void setPosition(uint64_t position) override;
    uint64_t position() override;
    void truncate() override;
    void close() override;
    void setReadAhead(uint64_t readAhead) override;
    bool isClosed() override;
    bool isReadable() override { return !isClosed() && readsFile(); }
    bool isWritable() override { return !isClosed() && writesFile(); }
    // Detaches the target, closes, joins the thread and cancels the operation.
    void release();

    // ----- the registry, under its lock
    bool isFinished() const override;
    void stop() override;
    void shutdownStep(int32_t remainingMillis, int32_t budgetMillis) override;

private:
    class StateMessage;

    struct WriteRequest {
        uint64_t offset = 0;
        std::vector<uint8_t> data;
        bool append = false;
        bool truncateAfter = false;
    };

    bool readsFile() const { return m_mode & 0x01; }
    bool writesFile() const { return m_mode & 0x02; }
    bool isAppending() const { return m_mode & 0x40; }

    // Under the lock; answers whether the caller must post a state message once it has
    // left the lock.
    [[nodiscard]] bool needsStateMessage();
    void postState();
    void queueWrite(uint64_t offset, const uint8_t* bytes, size_t count, bool append);
    void dropBuffered(size_t count);
    // The stream's thread.
    void threadMain();
    void runLoop(coreplayer::FileHandle& handle);
    // Under the lock: marks the event pending, or waits while the thread is too far
    // ahead of an undelivered one; answers whether to post.
    [[nodiscard]] bool reportProgress(std::unique_lock<std::mutex>& lock, bool output);
    // The player's thread: delivery of a state message.
    void deliverState();

    AsyncFileStreamTarget* m_target;  // null once detached; the player's thread only
    const std::string m_path;
    const uint32_t m_mode;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<uint8_t> m_readBuffer;
    std::deque<WriteRequest> m_writeQueue;
    uint64_t m_totalQueued = 0, m_pending = 0;
    uint64_t m_position = 0, m_readAhead;
    uint64_t m_fileSize = 0;
    int32_t m_error = 0;
    uint32_t m_reportsAhead = 0;
    bool m_closing = false, m_closed = false, m_endOfFile = false, m_readingEnabled = false;
    bool m_starting = false, m_messagePending = false, m_throttled = false;
    bool m_released = false, m_stopNow = false;
    bool m_progressPending = false, m_outputProgressPending = false, m_completePending = false;
    bool m_closePending = false;
    std::atomic<bool> m_threadEnded{false};

    std::thread m_thread;  // last: joined before the state goes
};

}  // namespace storage
