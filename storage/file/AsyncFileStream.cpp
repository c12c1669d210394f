/*
 * Runs a file's input and output on a thread of its own while the player's thread works on a read
 * buffer and a queue of writes, both guarded by m_lock. The stream's thread drains the queue first
 * and reads ahead only when no write waits. Results travel back as pending flags: whichever side
 * sets one posts a state message, and deliverState turns the flags into calls on the target. An
 * error or the close ends delivery, and the thread must be joined before the object goes.
 */
#include "storage/file/AsyncFileStream.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/net/NetworkASyncMessageImpl.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerErrorId.h"
#include "storage/file/FileManagers.h"
#include "storage/file/SyncFileStream.h"
#include "vm/core/ErrorId.h"

namespace storage {

using coreplayer::SeekOrigin;

// Carries no data: the state is read when the message is handled, so one message can report
// several changes. The cast holds because postState posts it on an AsyncFileStream.
class AsyncFileStream::StateMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    void handle(Zunder::NetworkASync* operation) override {
        static_cast<AsyncFileStream*>(operation)->deliverState();
    }
};

AsyncFileStream::AsyncFileStream(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                 AsyncFileStreamTarget& target, std::string path, uint32_t mode,
                                 uint64_t readAhead)
    : NetworkASync(registry, player),
      m_target(&target),
      m_path(std::move(path)),
      m_mode(mode),
      m_readAhead(readAhead) {}

// Closing lets the thread finish the queued writes before the join, unless a shutdown told it to
// stop at once. The released flag also frees a thread held back in reportProgress.
AsyncFileStream::~AsyncFileStream() {
    {
        std::lock_guard lock(m_lock);
        m_released = m_closing = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    if (AsyncFileStreamTarget* target = std::exchange(m_target, nullptr)) target->streamDropped();
}

void AsyncFileStream::start() {
    setIdle(false);
    {
        std::lock_guard lock(m_lock);
        m_starting = true;
    }
    try {
        m_thread = std::thread([this] { threadMain(); });
    } catch (const std::system_error&) {
        // No thread will run threadMain, so its ending is done here: the error is left for
        // deliverState, and m_threadEnded is set, without which isFinished would stay false.
        bool post;
        {
            std::lock_guard lock(m_lock);
            m_starting = false;
            m_error = coreplayer::PlayerErrorId::InsufficientSystemResources;
            post = needsStateMessage();
        }
        m_threadEnded = true;
        if (post) postState();
        setIdle(true);
    }
}

// Call with m_lock held. It keeps at most one message under way, and a true result obliges the
// caller to post after unlocking; otherwise m_messagePending stays set and no later change is
// announced.
bool AsyncFileStream::needsStateMessage() {
    if (m_messagePending || m_released) return false;
    m_messagePending = true;
    return true;
}

void AsyncFileStream::postState() {
    postMessage(new StateMessage());
}

// ----- the player's thread

uint32_t AsyncFileStream::bytesAvailable() {
    std::lock_guard lock(m_lock);
    return uint32_t(std::min<size_t>(m_readBuffer.size(), UINT32_MAX));
}

void AsyncFileStream::readBytes(void* destination, uint32_t count) {
    std::lock_guard lock(m_lock);
    // All or nothing: a short buffer throws before anything is copied or the position moves.
    if (m_readBuffer.size() < count)
        throw FileStreamError{FileStreamError::Kind::EndOfFile, Quenvar::ErrorId::EndOfFileEncountered};
    const bool wasFull = m_readBuffer.size() >= m_readAhead;
    std::copy_n(m_readBuffer.begin(), count, static_cast<uint8_t*>(destination));
    m_readBuffer.erase(m_readBuffer.begin(), m_readBuffer.begin() + count);
    m_position += count;
    // The thread stops reading at m_readAhead bytes, so it needs waking only when the level falls
    // below that. With a limit of 1000, taking 300 of 1200 bytes leaves 900 and wakes it.
    if (wasFull && m_readBuffer.size() < m_readAhead) m_wake.notify_all();
}

void AsyncFileStream::dropBuffered(size_t count) {
    m_readBuffer.erase(m_readBuffer.begin(), m_readBuffer.begin() + std::min(count, m_readBuffer.size()));
}

// Call with m_lock held. A write joins the last request when it continues it: a tail at offset 100
// with 20 bytes takes a write at 120. A tail that truncates takes no more, as its truncation must
// come before later bytes. The limit is tested before joining, so a request can grow past
// kMergeLimit.
void AsyncFileStream::queueWrite(uint64_t offset, const uint8_t* bytes, size_t count, bool append) {
    const bool wasEmpty = m_writeQueue.empty();
    WriteRequest* tail = wasEmpty ? nullptr : &m_writeQueue.back();
    if (tail && !tail->truncateAfter && tail->data.size() <= kMergeLimit && tail->append == append &&
        (append || tail->offset + tail->data.size() == offset)) {
        tail->data.insert(tail->data.end(), bytes, bytes + count);
    } else {
        m_writeQueue.push_back({offset, std::vector<uint8_t>(bytes, bytes + count), append, false});
    }
    m_totalQueued += count;
    m_pending += count;
    if (wasEmpty) m_wake.notify_all();
}

void AsyncFileStream::writeBytes(const void* source, uint32_t count) {
    if (count == 0) return;
    std::lock_guard lock(m_lock);
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (isAppending()) {
        queueWrite(0, bytes, count, true);
        return;
    }
    // The buffer starts at m_position, so the overwritten bytes must leave it as the position
    // advances. At 100 with 50 bytes buffered, writing 20 leaves position 120 and 30 bytes, still
    // ending at 150.
    dropBuffered(count);
    queueWrite(m_position, bytes, count, false);
    m_position += count;
}

void AsyncFileStream::setPosition(uint64_t position) {
    if (isAppending())
        throw FileStreamError{FileStreamError::Kind::IllegalOperation,
                              coreplayer::PlayerErrorId::CallsOutOfSequence};
    bool post = false;
    {
        std::lock_guard lock(m_lock);
        // The difference wraps for a move back, which is why it counts only together with position
        // > m_position. A short move forward keeps the rest of the buffer; any other move empties
        // it.
        const uint64_t ahead = position - m_position;
        if (position > m_position && ahead < m_readBuffer.size()) {
            dropBuffered(size_t(ahead));
            m_progressPending = true;
            post = needsStateMessage();
        } else {
            m_readBuffer.clear();
        }
        m_endOfFile = m_completePending = false;
        m_position = position;
        m_wake.notify_all();
        // A stream that both reads and writes needs a delivery here, because deliverState is where
        // its reading is switched on again.
        if (readsFile() && writesFile()) post = needsStateMessage() || post;
    }
    if (post) postState();
}

uint64_t AsyncFileStream::position() {
    std::lock_guard lock(m_lock);
    return m_position;
}

void AsyncFileStream::truncate() {
    std::lock_guard lock(m_lock);
    // When the last queued write ends at the current position, the truncation rides on it.
    // Otherwise an empty request carries it, keeping its place among the writes.
    if (!m_writeQueue.empty() && !m_writeQueue.back().append &&
        m_writeQueue.back().offset + m_writeQueue.back().data.size() == m_position) {
        m_writeQueue.back().truncateAfter = true;
        return;
    }
    const bool wasEmpty = m_writeQueue.empty();
    m_writeQueue.push_back({m_position, {}, false, true});
    if (wasEmpty) m_wake.notify_all();
}

// Returns without waiting: the thread first writes what is queued, and the target hears of the
// close later through deliverState.
void AsyncFileStream::close() {
    std::lock_guard lock(m_lock);
    m_closing = m_closed = true;
    m_wake.notify_all();
}

bool AsyncFileStream::isClosed() {
    std::lock_guard lock(m_lock);
    return m_closed;
}

void AsyncFileStream::setReadAhead(uint64_t readAhead) {
    std::lock_guard lock(m_lock);
    m_readAhead = readAhead;
    m_wake.notify_all();
}

// Unlike stop(), this waits for the thread. With the target cleared first, neither a message still
// under way nor the destructor calls it again.
void AsyncFileStream::release() {
    m_target = nullptr;
    {
        std::lock_guard lock(m_lock);
        m_released = m_closing = m_closed = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    cancel();
}

bool AsyncFileStream::isFinished() const {
    return m_threadEnded.load() && NetworkASync::isFinished();
}

void AsyncFileStream::stop() {
    std::lock_guard lock(m_lock);
    m_released = m_closing = m_closed = true;
    m_wake.notify_all();
}

// Messages end at once, but queued writes go on until the remaining time falls below
// kStopNowMillis; then runLoop leaves the rest of the queue unwritten.
void AsyncFileStream::shutdownStep(int32_t remainingMillis, int32_t) {
    std::lock_guard lock(m_lock);
    m_released = true;
    if (remainingMillis < kStopNowMillis) m_stopNow = true;
    m_wake.notify_all();
}

// ----- the stream's thread

void AsyncFileStream::threadMain() {
    coreplayer::FileManager& files = threadFileManager();
    if (writesFile()) files.createParentDirectory(m_path.c_str());
    std::unique_ptr<coreplayer::FileHandle> handle = files.openHandle(m_path.c_str(), m_mode);
    bool post;
    {
        std::lock_guard lock(m_lock);
        m_starting = false;
        if (!handle) m_error = files.lastError();
        // In other modes reading starts switched off, and deliverState enables it for a stream
        // that reads and writes once no write is queued.
        m_readingEnabled = (m_mode & 3) == 1;
        if (handle && readsFile()) handle->size(&m_fileSize);
        post = needsStateMessage();
    }
    if (post) postState();
    if (handle) {
        runLoop(*handle);
        // The handle goes before the close is announced, so the stream no longer holds the file
        // when streamClosed is called.
        handle.reset();
        {
            std::lock_guard lock(m_lock);
            if (!m_error) m_closePending = true;
            post = needsStateMessage();
        }
        if (post) postState();
    }
    m_threadEnded = true;
    setIdle(true);
}

void AsyncFileStream::runLoop(coreplayer::FileHandle& handle) {
    uint64_t offset = 0;
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        std::unique_lock lock(m_lock);
        auto mayRead = [&] { return m_readingEnabled && !m_endOfFile && m_readBuffer.size() < m_readAhead; };
        while (!m_stopNow && m_writeQueue.empty() && !m_closing && !mayRead()) {
            // With nothing left to write, a message gives deliverState the chance to enable
            // reading. The lock was dropped to post it, so the conditions are tested again before
            // waiting.
            if (writesFile() && !m_readingEnabled && needsStateMessage()) {
                lock.unlock();
                postState();
                lock.lock();
                continue;
            }
            m_wake.wait(lock);
        }
        if (m_stopNow) return;
        if (!m_writeQueue.empty()) {
            WriteRequest request = std::move(m_writeQueue.front());
            m_writeQueue.pop_front();
            lock.unlock();
            // `offset` tracks where the handle stands, which saves a seek for consecutive writes.
            // An append seeks to the end each time.
            const bool moved = request.append ? handle.seek(0, SeekOrigin::End, &offset)
                               : request.offset != offset
                                   ? handle.seek(int64_t(request.offset), SeekOrigin::Start, &offset)
                                   : true;
            if (!moved) {
                lock.lock();
                m_error = handle.lastError();
                return;
            }
            size_t done = 0;
            // The body runs at least once, so a request without data still reaches its truncation;
            // its pass of 0 reports no progress.
            do {
                const size_t pass = std::min<size_t>(request.data.size() - done, kWritePass);
                if (pass && !handle.write(request.data.data() + done, pass)) {
                    lock.lock();
                    m_error = handle.lastError();
                    return;
                }
                done += pass;
                offset += pass;
                lock.lock();
                // Reading stays off after a write until deliverState finds the queue empty.
                m_readingEnabled = false;
                m_pending -= pass;
                if (done == request.data.size() && request.truncateAfter) handle.truncate();
                const bool post = pass && !m_released && reportProgress(lock, true);
                lock.unlock();
                if (post) postState();
            } while (done < request.data.size());
            continue;
        }
        // Tested only once the queue is empty, so closing loses no queued write.
        if (m_closing) return;
        const uint64_t readOffset = m_position + m_readBuffer.size();
        lock.unlock();
        if (offset != readOffset && !handle.seek(int64_t(readOffset), SeekOrigin::Start, &offset)) {
            lock.lock();
            // A failed seek ends the data as an empty read does: completion is reported rather
            // than an error, and reading rests until setPosition clears m_endOfFile.
            m_endOfFile = m_completePending = true;
            const bool post = needsStateMessage();
            lock.unlock();
            if (post) postState();
            continue;
        }
        uint64_t got = 0;
        const bool read = handle.read(chunk.data(), kReadChunk, &got);
        lock.lock();
        if (!read) {
            m_error = handle.lastError();
            return;
        }
        offset += got;
        bool post;
        if (got) {
            // Bytes consumed or overwritten meanwhile are skipped; after a move back
            // the chunk belongs nowhere and is dropped.
            const uint64_t wanted = m_position + m_readBuffer.size();
            // Say position 90 with 10 bytes buffered starts a read at 100 that gets 50. A write of
            // 30 meanwhile moves the position to 120 and empties the buffer, so 20 bytes are
            // skipped and 30 kept.
            if (wanted >= readOffset && wanted - readOffset < got)
                m_readBuffer.insert(m_readBuffer.end(), chunk.begin() + (wanted - readOffset),
                                    chunk.begin() + got);
            post = reportProgress(lock, false);
        } else {
            m_endOfFile = m_completePending = true;
            post = needsStateMessage();
        }
        lock.unlock();
        if (post) postState();
    }
}

// Call with m_lock held; true means the caller must post. While an earlier report is undelivered,
// further passes are only counted, and beyond kThrottleAfter the thread waits for deliverState.
// That wait releases the lock, so shared state may change during the call.
bool AsyncFileStream::reportProgress(std::unique_lock<std::mutex>& lock, bool output) {
    bool& pending = output ? m_outputProgressPending : m_progressPending;
    if (!pending) {
        pending = true;
        m_reportsAhead = 0;
        return needsStateMessage();
    }
    if (m_reportsAhead >= kThrottleAfter) {
        m_throttled = true;
        m_wake.wait(lock, [&] { return !m_throttled || m_released || m_stopNow; });
        m_throttled = false;
    }
    ++m_reportsAhead;
    return false;
}

// ----- delivery on the player's thread

void AsyncFileStream::deliverState() {
    int32_t error = 0;
    bool progress = false, outputProgress = false, complete = false, closed = false, finish = false;
    uint64_t loaded = 0, total = 0, pending = 0, queued = 0;
    {
        std::lock_guard lock(m_lock);
        // Cleared before the flags are read, so a change made after this block can post a new
        // message.
        m_messagePending = false;
        if (!m_target || m_released) return;
        if (readsFile() && writesFile() && !m_readingEnabled && m_writeQueue.empty()) {
            m_readingEnabled = true;
            m_wake.notify_all();
        }
        if (m_error) {
            error = m_error;
            m_error = 0;
            // An error replaces the other reports of this delivery and is the last thing the
            // target hears.
            m_completePending = m_outputProgressPending = m_progressPending = false;
            finish = true;
        }
        if (m_progressPending || m_completePending) {
            loaded = m_position + m_readBuffer.size();
            total = m_fileSize;
            progress = !m_readBuffer.empty() || (m_progressPending && m_completePending);
            m_progressPending = false;
        }
        if (m_outputProgressPending) {
            m_outputProgressPending = false;
            outputProgress = true;
            pending = m_pending;
            queued = m_totalQueued;
        }
        if (m_completePending) {
            m_completePending = false;
            complete = true;
        }
        if (m_closePending) {
            m_closePending = false;
            closed = finish = true;
        }
    }
    // The calls are made without m_lock, since a handler may use stream methods that take it. When
    // finishing, m_target is cleared first so that nothing later reaches the target.
    AsyncFileStreamTarget* target = m_target;
    if (finish) m_target = nullptr;
    if (error) target->streamIOError(error);
    if (progress) target->streamProgress(loaded, total);
    if (outputProgress) target->streamOutputProgress(pending, queued);
    if (complete) target->streamComplete();
    if (closed) target->streamClosed();
    {
        std::lock_guard lock(m_lock);
        // The thread is let go only after the handlers ran, so they had their chance to consume
        // data before more arrives.
        if (m_throttled) {
            m_throttled = false;
            m_wake.notify_all();
        }
    }
    if (finish) cancel();
}

}  // namespace storage
