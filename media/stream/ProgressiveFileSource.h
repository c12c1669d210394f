#pragma once
// The source of a stream that plays a file: a local file, or one that arrives by
// progressive download through `appendData`. Its reader thread opens the file, tells
// FLV from MP4, and turns tags and samples into stream messages that wait in a queue of
// 256; once a frame the main thread moves them into the stream's play buffer at the
// pace of playback and sends the statuses the reader flagged.
//
// Downloaded bytes go to a temporary-file stream when the maker the player gives can
// make one (blocks below 64 MiB wait in a pending list until the reader thread writes
// them), else straight into memory.
//
// Threads: the reader thread and the main thread. `mainLock` guards the events, the
// queue, the pending list and the URL; neither thread holds it while it takes the
// backing stream's lock (the readers queue messages with the stream locked). Orders
// where two are held: the write lock, then the stream's lock; the stream's lock, then
// `mainLock`; the play buffer's lock, then `mainLock`; `mainLock`, then the delete lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"
#include "media/stream/StreamMessage.h"
#include "media/stream/container/FileMessageSink.h"
#include "media/stream/container/MediaByteStream.h"

namespace coreplayer {

class NetStreamCore;
class FlvTagReader;
class Mp4Parser;
class Mp4SampleReader;
class Mp4XmpScanner;
struct SecurityContext;

class ProgressiveFileSource final : public FileMessageSink,
                                    public std::enable_shared_from_this<ProgressiveFileSource> {
public:
    enum Event : uint32_t {
        kOpenRequested = 0x1,
        kSeekRequested = 0x4,
        kPlayStart = 0x8,
        kEndOfFile = 0x10,
        kStreamNotFound = 0x20,
        kSeekInvalidTime = 0x40,
        kSeekNotify = 0x80,
        kStructureInvalid = 0x100,
        kNoSupportedTrack = 0x200,
    };
    static constexpr uint32_t kQueueSlots = 256;
    static constexpr uint64_t kDirectWriteBytes = 67108864;
    static constexpr uint32_t kRetryMs = 50;
    static constexpr uint32_t kStopWaitMs = 10000;
    static constexpr uint32_t kPumpLimit = 256;
    static constexpr const char* kThreadName = "ProgressiveFileSource";

    // Makes the temporary-file stream for a download; null when none can be made.
    using TemporaryStreamMaker = std::function<std::unique_ptr<MediaByteStream>()>;

    // `useAmf3`: the stream has a script object, so MP4 data messages are AMF3 ones.
    ProgressiveFileSource(NetStreamCore& core, int32_t swfVersion, bool useAmf3,
                          TemporaryStreamMaker makeTemporary = {});
    ~ProgressiveFileSource() override;
    ProgressiveFileSource(const ProgressiveFileSource&) = delete;
    ProgressiveFileSource& operator=(const ProgressiveFileSource&) = delete;

    // Starts a play of `url`: with `localPath` set the file there is opened, else the
    // bytes are to come through `appendData`.
    void open(std::string url, std::string localPath);
    // Bytes of the download (`total` > 0 is the whole file's length), or its end
    // (`data` null).
    void appendData(const uint8_t* data, uint64_t length, int64_t total);
    void clearQueue();
    // Empties the queue; the next reader pass seeks to `targetMs`.
    void requestSeek(uint32_t targetMs);
    // Main thread, once a frame: moves messages into the play buffer and sends the
    // flagged statuses. False when a status handler closed the stream (the source is
    // released; the caller stops at once).
    bool dispatchPendingStatus();
    // Main thread, once a frame instead of `dispatchPendingStatus` while the stream is
    // data-only: its data messages go to the play buffer; the first media message
    // (timestamp not 0) brings one empty data message at 0 first, the end of the state;
    // media messages are let go of.
    void drainDataOnly();
    // The owner lets go: no status is sent after this.
    void release() { m_released = true; }
    void wake();

    uint64_t pendingBytes();
    int64_t bytesLoaded() const { return m_bytesLoaded; }
    int64_t totalLength() const { return m_totalLength; }
    bool diskBacked() const { return m_diskBacked; }
    // The context the file's media belongs to (the media context of its URL): what
    // decides whether content of another domain may read its samples and pictures.
    // Main thread.
    SecurityContext* securityContext() const { return m_securityContext; }
    void setSecurityContext(SecurityContext* context) { m_securityContext = context; }
    const std::string& url() const { return m_url; }
    size_t queuedMessages();

private:
    enum class Format { kUnknown, kFlv, kMp4, kGaveUp };
    struct PendingBuffer {
        std::vector<uint8_t> data;
        bool endMarker = false;
    };

    void deliver(net::RtmpMessage message) override;
    static void threadEntry(void* source);
    void run();
    // The passes of the reader loop; each is entered and left with `lock` held.
    bool openLocal(std::unique_lock<std::recursive_mutex>& lock);
    void readStep(std::unique_lock<std::recursive_mutex>& lock, bool& idle);
    void probe(std::unique_lock<std::recursive_mutex>& lock);
    void seekInIndex(std::unique_lock<std::recursive_mutex>& lock, bool& idle);
    // Writes pending blocks (entered and left with `lock` held, let go of meanwhile).
    bool flushPending(std::unique_lock<std::recursive_mutex>& lock);
    // With the write lock held and `mainLock` not: the pending blocks in order, all of
    // them or as many as the queue has free slots (at least one).
    void writePending(bool all);
    void endOfDownload();
    bool writeBlock(const uint8_t* data, uint64_t length);
    void sleepUnlocked(std::unique_lock<std::recursive_mutex>& lock, uint32_t ms);
    uint32_t freeSlots() const;
    int64_t knownTotal() const { return m_lengthKnown ? m_totalLength.load() : -1; }
    void resetReader();
    // The oldest queued message, or null.
    StreamMessagePtr takeQueued();
    // A message of the file into the play buffer.
    void handOn(StreamMessagePtr message);
    // Moves messages into the play buffer while it wants them.
    void pump();
    // False when the stream was let go of during the handler.
    bool dispatchStatus(const char* code, const char* level, const std::string& details = {});

    NetStreamCore& m_core;
    const int32_t m_swfVersion;
    // The end of the data-only state was handed on since the last data message.
    bool m_dataOnlyMarkerSent = false;
    const bool m_useAmf3;
    TemporaryStreamMaker m_makeTemporary;

    std::recursive_mutex m_mainLock;
    std::mutex m_deleteLock;
    // Held through taking a pending block and writing it, so blocks reach the backing
    // stream in their order whichever thread writes them. Taken without `mainLock`.
    std::mutex m_writeLock;
    std::atomic<bool> m_writeFailed{false};
    std::deque<StreamMessagePtr> m_queue;
    std::deque<PendingBuffer> m_pending;
    uint64_t m_pendingBytes = 0;
    uint32_t m_events = 0;
    // Moves on with every open and seek: what a step read for an older one is dropped.
    uint64_t m_generation = 0;
    uint64_t m_stepGeneration = 0;
    uint32_t m_seekTarget = 0;
    uint32_t m_lastValidTime = 0;
    std::string m_url;
    std::string m_localPath;
    std::unique_ptr<MediaByteStream> m_backing;
    bool m_diskBacked = false;
    std::atomic<int64_t> m_totalLength{-1};
    std::atomic<int64_t> m_bytesLoaded{0};
    std::atomic<bool> m_lengthKnown{false};
    std::atomic<bool> m_released{false};
    SecurityContext* m_securityContext = nullptr;

    // Reader state: the format and its reader, remade by every open.
    Format m_format = Format::kUnknown;
    std::unique_ptr<FlvTagReader> m_flv;
    std::unique_ptr<Mp4Parser> m_mp4Parser;
    std::unique_ptr<Mp4XmpScanner> m_xmpScanner;
    std::unique_ptr<Mp4SampleReader> m_mp4;
    bool m_flvHeaderRead = false;

    bool m_stop = false;
    Zunder::PlatformEvent m_wakeEvent;
    Zunder::TSafeThread m_thread;
};

}  // namespace coreplayer
