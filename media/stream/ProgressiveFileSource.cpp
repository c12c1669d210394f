/*
 * Reads a media file, either a local one or one arriving as download bytes, on its own reader
 * thread and feeds the resulting messages to a NetStreamCore. Bytes go into a backing byte stream,
 * an FLV or MP4 reader turns them into messages, `deliver` puts these in a bounded queue, and the
 * main thread moves them from there into the stream's buffer. The reader thread reports back
 * through bits in `m_events`, which `dispatchPendingStatus` turns into status events. `m_mainLock`
 * guards the queue, the pending blocks and the event bits, and is let go around stream and reader
 * calls, because a stream's own lock comes before it.
 */
#include "media/stream/ProgressiveFileSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/stream/NetStreamCore.h"
#include "media/stream/container/ContainerProbe.h"
#include "media/stream/container/FileByteStream.h"
#include "media/stream/container/FlvTagReader.h"
#include "media/stream/container/MemoryByteStream.h"
#include "media/stream/container/Mp4Parser.h"
#include "media/stream/container/Mp4SampleReader.h"
#include "media/stream/container/Mp4XmpScanner.h"

namespace coreplayer {

namespace {
constexpr uint32_t kThreadKind = 102;
}

// The event must be initialised before the thread starts, because `run` may wait on it at once.
// The thread is started last, when the members it uses have been set up.
ProgressiveFileSource::ProgressiveFileSource(NetStreamCore& core, int32_t swfVersion, bool useAmf3,
                                             TemporaryStreamMaker makeTemporary)
    : m_core(core),
      m_swfVersion(swfVersion),
      m_useAmf3(useAmf3),
      m_makeTemporary(std::move(makeTemporary)),
      m_thread(kThreadKind) {
    m_wakeEvent.init(this);
    m_thread.start(&ProgressiveFileSource::threadEntry, this, Zunder::TSafeThread::kSchedulingNormal,
                   kThreadName, nullptr);
}

// The order matters: the stop flag is set, the thread is signalled until it has exited, and only
// then is the event it waits on destroyed. `m_stop` is also handed to the MP4 parser and the XMP
// scanner by address, so they can see it during a long pass.
ProgressiveFileSource::~ProgressiveFileSource() {
    {
        std::lock_guard guard(m_mainLock);
        m_stop = true;
    }
    m_wakeEvent.signal();
    // The thread only waits on the event and on the backing stream, so it always ends.
    while (!m_thread.waitForExit(kStopWaitMs)) m_wakeEvent.signal();
    clearQueue();
    m_wakeEvent.destroy();
}

void ProgressiveFileSource::threadEntry(void* source) {
    static_cast<ProgressiveFileSource*>(source)->run();
}

// ----- main thread: opening, download bytes, the queue

void ProgressiveFileSource::open(std::string url, std::string localPath) {
    {
        std::lock_guard guard(m_mainLock);
        // `clearQueue` takes `m_mainLock` again, which works because the mutex is recursive.
        clearQueue();
        // A new generation makes `deliver` refuse messages from a step that began before this
        // open.
        ++m_generation;
        m_url = std::move(url);
        m_localPath = std::move(localPath);
        m_totalLength = -1;
        m_bytesLoaded = 0;
        m_lengthKnown = false;
        // Assigned, not or-ed in: status bits, a seek or an end of file left from the previous
        // file must not be reported for the new one.
        m_events = kOpenRequested;
    }
    wake();
}

void ProgressiveFileSource::clearQueue() {
    std::deque<StreamMessagePtr> dropped;
    {
        std::lock_guard guard(m_mainLock);
        // Swapping keeps the time under this lock short: the messages are destroyed with
        // `dropped`, after the inner guard has gone.
        dropped.swap(m_queue);
    }
    // Made here, never handed to the stream: they go without the connection.
}

size_t ProgressiveFileSource::queuedMessages() {
    std::lock_guard guard(m_mainLock);
    return m_queue.size();
}

// Throws away what was read for the old position and moves the generation on, so a step still
// running cannot add to the emptied queue. `dropped` is declared before the guard, so its messages
// are destroyed after the lock is released. Nothing is signalled here; `dispatchPendingStatus`
// wakes the reader while the seek is pending.
void ProgressiveFileSource::requestSeek(uint32_t targetMs) {
    std::deque<StreamMessagePtr> dropped;
    std::lock_guard guard(m_mainLock);
    dropped.swap(m_queue);
    ++m_generation;
    m_seekTarget = targetMs;
    m_events |= kSeekRequested;
}

uint64_t ProgressiveFileSource::pendingBytes() {
    std::lock_guard guard(m_mainLock);
    return m_pendingBytes;
}

void ProgressiveFileSource::wake() {
    m_wakeEvent.signal();
    m_core.wakeDecodeThread();
}

// The caller holds `m_mainLock`. The queue may hold more than `kQueueSlots`, so the comparison
// comes first: a plain unsigned subtraction would wrap round to a huge number of free slots.
uint32_t ProgressiveFileSource::freeSlots() const {
    return m_queue.size() >= kQueueSlots ? 0 : uint32_t(kQueueSlots - m_queue.size());
}

// Called by the readers on the reader thread, without `mainLock`. The reader checks for
// room before each step, so the queue holds at most a few more than its slots after a
// seek's configurations; nothing read is dropped.
void ProgressiveFileSource::deliver(net::RtmpMessage message) {
    auto owned = std::make_unique<net::RtmpMessage>(std::move(message));
    std::lock_guard guard(m_mainLock);
    // With a step begun at generation 4, a seek raises `m_generation` to 5, and whatever that step
    // still delivers belongs to the old position and is discarded.
    if (m_stepGeneration != m_generation) return;
    m_queue.push_back(std::move(owned));
}

// Takes the next block of a download on the main thread; null `data` means the download has ended.
// For a disk-backed stream the end is queued as a marker behind the pending blocks, so the length
// is settled only after they are written. A memory-backed stream has no pending blocks, so its end
// is handled at once. An end without any earlier block is reported as StreamNotFound.
void ProgressiveFileSource::appendData(const uint8_t* data, uint64_t length, int64_t total) {
    if (!data) {
        bool missing;
        bool memory;
        {
            std::lock_guard guard(m_mainLock);
            missing = !m_backing;
            memory = !missing && !m_diskBacked;
            if (!missing && !memory) {
                m_pending.push_back(PendingBuffer{{}, true});
            }
        }
        if (missing) {
            dispatchStatus("NetStream.Play.StreamNotFound", "error");
            return;
        }
        if (memory) endOfDownload();
        wake();
        return;
    }
    // A total of zero or less counts as unknown and leaves the earlier value in place.
    if (total > 0) m_totalLength = total;
    bool missing;
    {
        std::lock_guard guard(m_mainLock);
        missing = !m_backing;
    }
    // Only this thread makes a download's stream; it is opened before `mainLock` is
    // taken, as a stream may lock itself.
    std::unique_ptr<MediaByteStream> made;
    bool disk = false;
    // A temporary stream is preferred; when there is no maker, it returns null or its stream does
    // not open, the download is kept in memory instead.
    if (missing && m_makeTemporary) {
        made = m_makeTemporary();
        disk = made && made->open();
        if (!disk) made.reset();
    }
    if (missing && !made) {
        made = std::make_unique<MemoryByteStream>();
        made->open();
    }
    std::unique_lock lock(m_mainLock);
    if (made) {
        m_backing = std::move(made);
        m_diskBacked = disk;
    }
    if (!m_backing->isOpen()) return;
    // Small blocks for a disk-backed stream are left to the reader thread, so the main thread does
    // not wait for the write. Once `kDirectWriteBytes` or more are pending, or the block itself is
    // that large, this thread writes directly, which keeps the pending total below twice that
    // limit.
    if (m_diskBacked && length < kDirectWriteBytes && m_pendingBytes < kDirectWriteBytes) {
        m_pending.push_back(PendingBuffer{std::vector<uint8_t>(data, data + length), false});
        m_pendingBytes += length;
        lock.unlock();
        wake();
        return;
    }
    lock.unlock();
    bool written;
    {
        // Every block pending goes before this one.
        std::lock_guard writing(m_writeLock);
        // `flushPending` holds the same write lock while it works, so a block the reader thread
        // has already taken off the list is written before this one too, and the file's bytes stay
        // in order.
        writePending(true);
        written = writeBlock(data, length);
    }
    if (!written) {
        m_core.close();
        return;
    }
    wake();
}

// Appends at the end of the stream, wherever a reader last was. The caller does not hold
// `m_mainLock`, since the stream's lock is taken here. `m_bytesLoaded` comes from the stream's
// real length and changes only when the whole write succeeded.
bool ProgressiveFileSource::writeBlock(const uint8_t* data, uint64_t length) {
    MediaByteStream& stream = *m_backing;
    stream.lock(false);
    int64_t end = 0;
    int64_t loaded = 0;
    const bool ok = stream.seek(0, MediaByteStream::kFromEnd, end) && stream.write(data, length) &&
                    stream.getLength(loaded);
    if (ok) m_bytesLoaded = loaded;
    stream.unlock(false);
    return ok;
}

// The download has ended: the length is known, and a reader already at that length has
// read the whole file.
void ProgressiveFileSource::endOfDownload() {
    MediaByteStream& stream = *m_backing;
    stream.lock(false);
    m_lengthKnown = true;
    int64_t length = 0;
    if (!stream.getLength(length)) {
        stream.unlock(false);
        m_core.close();
        return;
    }
    const bool changed = length != m_totalLength;
    m_totalLength = length;
    const int64_t position = stream.rememberedPosition();
    // If 1000 bytes were announced but only 900 came, a reader remembered at 900 was still
    // expecting more, so the end of file is raised here for it. When the length matches the
    // announced one, nothing is raised here, and the reader's own steps report the end.
    if (changed && (position < 0 || position >= length)) {
        std::lock_guard guard(m_mainLock);
        m_events |= kEndOfFile;
    }
    stream.unlock(false);
}

// ----- the reader thread

void ProgressiveFileSource::sleepUnlocked(std::unique_lock<std::recursive_mutex>& lock, uint32_t ms) {
    lock.unlock();
    m_wakeEvent.wait(ms);
    lock.lock();
}

// The sample reader goes before the scanner and the parser, because it was built on a reference to
// the parser and given a pointer to the scanner. The backing stream is kept.
void ProgressiveFileSource::resetReader() {
    m_format = Format::kUnknown;
    m_flv.reset();
    m_mp4.reset();
    m_xmpScanner.reset();
    m_mp4Parser.reset();
    m_flvHeaderRead = false;
}

// Each pass writes pending blocks first, then handles an open, then does one read step, so a step
// sees the newest bytes. The thread goes round again at once while there is work; otherwise it
// sleeps until a signal. A full queue counts as idle: `pump` wakes the thread after taking
// messages out.
void ProgressiveFileSource::run() {
    for (;;) {
        bool again = false;
        bool idle = true;
        bool pending;
        {
            std::unique_lock lock(m_mainLock);
            flushPending(lock);
            if (!m_stop) {
                if ((m_events & kEndOfFile) && m_flv) {
                    lock.unlock();
                    m_flv->queueEndOfSequence(m_swfVersion);
                    lock.lock();
                }
                if (m_events & kOpenRequested) again = openLocal(lock);
                if (!again && !m_stop && m_backing && m_backing->isOpen()) readStep(lock, idle);
            }
            pending = !m_pending.empty();
            if (m_stop) break;
        }
        if (again || pending || !idle) continue;
        m_wakeEvent.wait(Zunder::PlatformEvent::kWaitForever);
    }
    // Taken out under the locks, destroyed after them: a stream takes its own lock as it
    // goes, and that lock comes before `mainLock`.
    std::unique_ptr<MediaByteStream> backing;
    {
        std::lock_guard guard(m_mainLock);
        std::lock_guard deleting(m_deleteLock);
        resetReader();
        backing = std::move(m_backing);
    }
}

// Called with the lock held; returns true when the caller should start a new pass instead of
// reading. A local file counts as fully loaded as soon as it opens. A download has no stream until
// its first block, so the request is set again and retried after `kRetryMs` or an earlier signal.
bool ProgressiveFileSource::openLocal(std::unique_lock<std::recursive_mutex>& lock) {
    m_events &= ~uint32_t(kOpenRequested);
    resetReader();
    if (!m_localPath.empty() && !m_backing) {
        m_backing = std::make_unique<FileByteStream>(m_localPath);
        m_diskBacked = false;
        MediaByteStream* stream = m_backing.get();
        lock.unlock();
        int64_t length = 0;
        const bool opened = stream->open() && stream->getLength(length);
        lock.lock();
        if (opened) {
            m_totalLength = length;
            m_bytesLoaded = length;
            m_lengthKnown = true;
            return false;
        }
        m_events |= kStreamNotFound;
        // The failed stream is taken out under the lock but destroyed outside it, because its
        // destruction may take the stream's own lock. With `kOpenRequested` already cleared, the
        // file is not tried again until another `open`.
        std::unique_ptr<MediaByteStream> unopened = std::move(m_backing);
        lock.unlock();
        unopened.reset();
        lock.lock();
        sleepUnlocked(lock, kRetryMs);
        return true;
    }
    if (!m_backing || !m_backing->isOpen()) {
        m_events |= kOpenRequested;
        sleepUnlocked(lock, kRetryMs);
        return true;
    }
    return false;
}

bool ProgressiveFileSource::flushPending(std::unique_lock<std::recursive_mutex>& lock) {
    if (m_pending.empty()) return false;
    // `m_mainLock` must be released before the write lock is taken: `appendData` holds the write
    // lock while `writePending` asks for `m_mainLock`, so the opposite order here could deadlock
    // the two threads.
    lock.unlock();
    {
        std::lock_guard writing(m_writeLock);
        writePending(false);
    }
    lock.lock();
    return !m_pending.empty();
}

// The caller holds the write lock and not `m_mainLock`. With `all` it runs until the list is
// empty; otherwise the number of blocks follows the free message slots, so with 5 free up to 5 are
// written. With none free one block still goes, so the download moves on while playback is paused.
void ProgressiveFileSource::writePending(bool all) {
    uint32_t moves;
    {
        std::lock_guard guard(m_mainLock);
        moves = all ? 0xFFFFFFFF : std::max<uint32_t>(1, freeSlots());
    }
    while (moves-- > 0) {
        PendingBuffer buffer;
        {
            std::lock_guard guard(m_mainLock);
            if (m_pending.empty() || m_stop) return;
            buffer = std::move(m_pending.front());
            m_pending.pop_front();
            m_pendingBytes -= buffer.data.size();
        }
        if (buffer.endMarker) {
            endOfDownload();
        } else if (!writeBlock(buffer.data.data(), buffer.data.size())) {
            // The download is lost: the stream closes on the main thread.
            m_writeFailed = true;
            std::lock_guard guard(m_mainLock);
            m_pending.clear();
            m_pendingBytes = 0;
            return;
        }
    }
}

// Finds the container format from the first 8 bytes and prepares its reader. Leaving `m_format` at
// `kUnknown` means that more bytes may help, and the next pass probes again; `kGaveUp` stops all
// reading until a new open. The lock is held on entry and on return but let go in between.
void ProgressiveFileSource::probe(std::unique_lock<std::recursive_mutex>& lock) {
    MediaByteStream& stream = *m_backing;
    lock.unlock();
    stream.lock(false);
    int64_t length = 0;
    uint8_t first[8] = {};
    bool readable =
        stream.getLength(length) && length >= 8 && stream.seekTo(0) && stream.readExactly(first, 8);
    // Rewound so that the format's own parser starts at the first byte again.
    if (readable) stream.seekTo(0);
    stream.unlock(false);
    lock.lock();
    if (!readable) {
        // Too short for any format, and no more is coming.
        if (m_lengthKnown && length < 8) {
            m_events |= kStreamNotFound;
            m_format = Format::kGaveUp;
        }
        return;
    }
    switch (probeContainer(first)) {
        case ContainerKind::kFlv: {
            // The reader is kept from one probe to the next, so a header that has not fully
            // arrived does not create a second one.
            if (!m_flv) m_flv = std::make_unique<FlvTagReader>(stream, *this, knownTotal());
            lock.unlock();
            const bool header = m_flv->readHeader();
            lock.lock();
            if (header) {
                m_format = Format::kFlv;
                m_events |= kPlayStart;
            } else if (m_lengthKnown) {
                m_events |= kStructureInvalid;
                m_format = Format::kGaveUp;
            }
            return;
        }
        case ContainerKind::kMp4: {
            if (!m_mp4Parser) {
                m_mp4Parser = std::make_unique<Mp4Parser>();
                m_xmpScanner = std::make_unique<Mp4XmpScanner>();
            }
            const int64_t total = knownTotal();
            lock.unlock();
            const bool parsed = m_mp4Parser->parseBoxes(stream, &m_stop, total, -1);
            lock.lock();
            if (!parsed) {
                // A whole file without its movie box is broken too.
                if (m_mp4Parser->invalid || (m_lengthKnown && m_bytesLoaded >= m_totalLength)) {
                    m_events |= kStructureInvalid;
                    m_format = Format::kGaveUp;
                }
                return;
            }
            if (m_mp4Parser->totalSamples == 0) {
                m_events |= kNoSupportedTrack;
                m_format = Format::kGaveUp;
                return;
            }
            m_mp4 = std::make_unique<Mp4SampleReader>(stream, *m_mp4Parser, *this, m_useAmf3, total);
            m_mp4->setXmpScanner(m_xmpScanner.get());
            lock.unlock();
            m_xmpScanner->scan(stream, &m_stop, total);
            const size_t entries = m_mp4->buildIndex();
            lock.lock();
            if (entries == 0) {
                m_events |= kNoSupportedTrack;
                m_format = Format::kGaveUp;
                return;
            }
            m_format = Format::kMp4;
            // A seek requested before the index was built is cleared here, so no seek notice
            // follows for it.
            m_events = (m_events | kPlayStart) & ~uint32_t(kSeekRequested);
            return;
        }
        case ContainerKind::kPlaylist:
            // Only the platform's own player plays a playlist; there is none here.
            return;
        case ContainerKind::kUnknown:
            m_events |= kStreamNotFound;
            m_format = Format::kGaveUp;
            return;
    }
}

// Carries out one round of a seek with the lock let go. A seek that is neither done nor invalid
// keeps `kSeekRequested`, so a later pass tries again: at once if the reader says it is still
// pending, otherwise after the next signal, such as the one for new bytes.
void ProgressiveFileSource::seekInIndex(std::unique_lock<std::recursive_mutex>& lock, bool& idle) {
    const uint32_t target = m_seekTarget;
    // Taken before unlocking, so that configurations the reader delivers during the seek are
    // accepted under the current generation.
    m_stepGeneration = m_generation;
    lock.unlock();
    bool done = false, invalid = false, end = false, stillPending = false;
    uint32_t lastValid = 0;
    if (m_flv) {
        const FlvTagReader::SeekResult result = m_flv->seek(target, m_swfVersion);
        done = result.seekDone;
        invalid = result.seekInvalid;
        end = result.endReached;
        stillPending = result.stillPending;
        lastValid = result.lastValidTime;
    } else if (m_mp4) {
        const Mp4SampleReader::SeekResult result = m_mp4->seek(target);
        done = result.seekDone;
        invalid = result.seekInvalid;
        end = result.endReached;
    }
    lock.lock();
    // A newer seek came in meanwhile: this result is stale.
    if (m_stepGeneration != m_generation || !(m_events & kSeekRequested)) return;
    if (invalid) {
        m_lastValidTime = lastValid;
        m_events = (m_events | kSeekInvalidTime) & ~uint32_t(kSeekRequested);
    } else if (done) {
        m_events = (m_events | kSeekNotify) & ~uint32_t(kSeekRequested);
        // The new position may lie before the old end, so the old end of file is dropped first;
        // the check below then raises it again if this seek itself reached the end.
        m_events &= ~uint32_t(kEndOfFile);
    }
    if (end) m_events |= kEndOfFile;
    if (stillPending || done) idle = false;
}

void ProgressiveFileSource::readStep(std::unique_lock<std::recursive_mutex>& lock, bool& idle) {
    if (m_format == Format::kGaveUp) return;
    if (m_format == Format::kUnknown) {
        probe(lock);
        if (m_format == Format::kUnknown || m_format == Format::kGaveUp) return;
        idle = false;
    }
    // The total can become known or be corrected during the download, so the FLV reader is told
    // before every step.
    if (m_flv) m_flv->setTotalLength(knownTotal());
    if (m_events & kSeekRequested) seekInIndex(lock, idle);
    // Room for the step's message and the configurations a seek sends again.
    if (freeSlots() <= 3 || (m_events & kSeekRequested) || (m_events & kEndOfFile)) return;
    // Ties what this step delivers to the current position: a seek arriving while the lock is
    // released changes `m_generation`, and `deliver` then refuses the message.
    m_stepGeneration = m_generation;
    lock.unlock();
    uint32_t tagTime;
    bool end;
    if (m_flv) {
        const FlvTagReader::Step step = m_flv->readNext();
        tagTime = step.tagTime;
        end = step.endReached;
    } else {
        const Mp4SampleReader::Step step = m_mp4->readNext();
        tagTime = step.tagTime;
        end = step.endReached;
    }
    lock.lock();
    if (end) m_events |= kEndOfFile;
    // When nothing could be read, `idle` stays true and the thread sleeps until more bytes arrive
    // instead of spinning.
    if (tagTime != FlvTagReader::kNothingRead) idle = false;
}

// ----- main thread: the frame's work

bool ProgressiveFileSource::dispatchStatus(const char* code, const char* level, const std::string& details) {
    if (m_released) return false;
    // Kept alive through the handler, which may close the stream and let go of it.
    std::shared_ptr<ProgressiveFileSource> self = weak_from_this().lock();
    m_core.notifyStatus(code, level, {}, details);
    return !m_released;
}

StreamMessagePtr ProgressiveFileSource::takeQueued() {
    std::lock_guard guard(m_mainLock);
    if (m_queue.empty()) return nullptr;
    StreamMessagePtr message = std::move(m_queue.front());
    m_queue.pop_front();
    return message;
}

void ProgressiveFileSource::handOn(StreamMessagePtr message) {
    // Adopted before the push, because the push moves the message away.
    m_core.adoptMadeMessage(message.get());
    m_core.buffer().push(std::move(message), false);
}

// Moves messages into the stream's buffer until it holds more than the target, the queue is empty
// or `kPumpLimit` is reached. With a 100 ms buffer time and no larger adaptive step, 150 ms
// buffered ends the loop, provided the buffer is not still filling and any audio queue holds at
// least 100 ms. Message types not listed in the switch are dropped.
void ProgressiveFileSource::pump() {
    const uint32_t target = std::max<uint32_t>(m_core.bufferTime(), m_core.adaptiveBufferStep());
    NetStreamBuffer& buffer = m_core.buffer();
    bool delivered = false;
    uint32_t moved = 0;
    for (; moved < kPumpLimit; ++moved) {
        const uint32_t buffered = buffer.bufferLength(false);
        // `queueDuration` is multiplied by 1000 to compare it with the buffer time: 0.25 becomes
        // 250, enough for a buffer time of 100.
        const bool audioReady = m_core.hasAudio() && buffer.count(StreamQueue::kAudio) != 0 &&
                                buffer.queueDuration(StreamQueue::kAudio) * 1000 >= m_core.bufferTime();
        if ((!m_core.hasAudio() || audioReady) && buffered != 0xFFFFFFFF && buffered > target &&
            !buffer.buffering())
            break;
        StreamMessagePtr message = takeQueued();
        if (!message) break;
        switch (message->type) {
            case StreamMessageType::kAudio:
            case StreamMessageType::kVideo:
            case StreamMessageType::kDataAmf3:
            case StreamMessageType::kData:
            case StreamMessageType::kDataGroup:
                handOn(std::move(message));
                delivered = true;
                break;
            default:
                break;
        }
    }
    // Slots have become free, so the reader can go on. The limit is checked as well, because a
    // full round of dropped messages frees slots without delivering anything.
    if (delivered || moved == kPumpLimit) wake();
}

// Hands on data messages and discards the others. A run of discarded messages is replaced by a
// single made data message, at the first one with a non-zero timestamp: for video at 0, video at
// 40 and audio at 40, only the second leads to a marker. The next real data message allows a new
// marker.
void ProgressiveFileSource::drainDataOnly() {
    if (m_released || m_core.bufferTime() == 0) return;
    for (uint32_t moved = 0; moved < kPumpLimit; ++moved) {
        StreamMessagePtr message = takeQueued();
        if (!message) break;
        switch (message->type) {
            case StreamMessageType::kDataAmf3:
            case StreamMessageType::kData:
            case StreamMessageType::kDataGroup:
                m_dataOnlyMarkerSent = false;
                handOn(std::move(message));
                break;
            default:
                if (message->timestamp != 0 && !m_dataOnlyMarkerSent) {
                    handOn(std::make_unique<net::RtmpMessage>(
                        net::RtmpMessage::make(StreamMessageType::kData, message->streamId, 0, {})));
                    m_dataOnlyMarkerSent = true;
                }
                break;
        }
        wake();
    }
}

// Does the main thread's regular work: sends the statuses the reader raised, fills the buffer and
// detects the end of playback. Returns false once the source is released or the stream has been
// closed over a failed write.
bool ProgressiveFileSource::dispatchPendingStatus() {
    if (m_released) return false;
    // Holds the source through the whole call, as several handlers may run and each may let go of
    // it.
    std::shared_ptr<ProgressiveFileSource> self = weak_from_this().lock();
    if (m_writeFailed) {
        m_core.close();
        return false;
    }
    uint32_t taken;
    uint32_t lastValidTime;
    {
        std::lock_guard guard(m_mainLock);
        lastValidTime = m_lastValidTime;
        if (m_queue.empty() && m_events == 0) return true;
        constexpr uint32_t kTaken = kPlayStart | kStreamNotFound | kSeekInvalidTime | kSeekNotify |
                                    kStructureInvalid | kNoSupportedTrack;
        taken = m_events & kTaken;
        // Taken bits are cleared before a handler runs, so an event raised meanwhile is kept for
        // the next call. The seek request and the end of file stay set, as both last until they
        // are resolved.
        m_events &= ~kTaken;
    }
    auto sendStartAndSeek = [&] {
        if ((taken & kPlayStart) && !dispatchStatus("NetStream.Play.Start", "status")) return false;
        if ((taken & kStreamNotFound) && !dispatchStatus("NetStream.Play.StreamNotFound", "error"))
            return false;
        if (taken & kSeekInvalidTime) {
            char details[32];
            // The script gets seconds: a last valid time of 12345 ms is sent as "12.345".
            std::snprintf(details, sizeof details, "%.15g", lastValidTime / 1000.0);
            if (!dispatchStatus("NetStream.Seek.InvalidTime", "error", details)) return false;
        }
        if ((taken & kSeekNotify) && !dispatchStatus("NetStream.Seek.Notify", "status")) return false;
        return true;
    };
    bool seekPending;
    {
        std::lock_guard guard(m_mainLock);
        seekPending = (m_events & kSeekRequested) != 0;
    }
    // While a seek is outstanding nothing is pumped and no end is reported, since both would
    // concern the old position.
    if (seekPending) {
        if (!sendStartAndSeek()) return false;
        wake();
        return true;
    }
    if (m_core.bufferTime() != 0) pump();
    bool ended = false;
    {
        // The buffer's lock is taken before `m_mainLock`; code that needs both must keep this
        // order.
        std::lock_guard bufferGuard(m_core.buffer().lock());
        std::lock_guard guard(m_mainLock);
        // An empty queue only means that no more data will come, so the buffer is told first.
        // Playback has ended only when the buffer has run empty too, often several calls later;
        // until then `kEndOfFile` stays set and this check is repeated.
        if ((m_events & kEndOfFile) && m_queue.empty()) {
            m_core.buffer().setEndOfData();
            if (m_core.buffer().empty()) {
                m_events &= ~uint32_t(kEndOfFile);
                ended = true;
            }
        }
    }
    if (!sendStartAndSeek()) return false;
    if (ended) {
        // Version 10 content gets Buffer.Flush and then Play.Stop; version 11 gets Play.Stop
        // alone.
        if (m_swfVersion <= 10 && !dispatchStatus("NetStream.Buffer.Flush", "status")) return false;
        if (!dispatchStatus("NetStream.Play.Stop", "status")) return false;
    }
    if ((taken & kStructureInvalid) && !dispatchStatus("NetStream.Play.FileStructureInvalid", "status"))
        return false;
    if ((taken & kNoSupportedTrack) && !dispatchStatus("NetStream.Play.NoSupportedTrackFound", "status"))
        return false;
    return true;
}

}  // namespace coreplayer
