#pragma once
// A stream's play buffer: four queues (audio, video, data, other) of received messages
// waiting for the decode thread, the buffering state and the buffer's status events.
//
// While the buffer time is above 0 it admits whatever the server sends, apart from what
// the stream cannot use (disabled or unsupported audio, inter frames while a key frame
// is awaited, stale and repeated messages when in-buffer seeking keeps a back buffer):
// those are released at once and never count in the buffered length. Its bytes are
// bounded per stream: over the bound the network thread that pushes waits (the socket
// then holds the rest), so nothing is dropped and time and sync are kept.
//
// While in-buffer seeking is possible the buffer also keeps a back buffer: copies of what
// was handed on (audio, video, data and other lists, in time order), trimmed to the
// stream's backBufferTime behind the play position and cut at a key frame, so that a seek
// into it or into the queues is done here (`seekTo`) and a step walks its frames
// (`stepTarget`). The newest H.264 configuration and "onMetaData" message trimmed off the
// front are held, so the oldest kept key frame can still be decoded and described.
//
// Status events are latched under the buffer lock and sent by `statusPump` on the main
// thread after the lock is left, at most every 100 ms of player time. Lock order within
// a stream: decode lock, live queue lock, buffer lock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "media/stream/StreamMessage.h"

namespace coreplayer {

class NetStreamCore;

class NetStreamBuffer {
public:
    static constexpr uint32_t kPumpIntervalMs = 100;
    static constexpr uint32_t kLiveFullMs = 40;
    // Over this many payload bytes a push waits for the decode thread to take some.
    static constexpr uint64_t kByteBound = 16777216;
    static constexpr int64_t kNone = -1;

    explicit NetStreamBuffer(NetStreamCore& core) : m_core(core) {}
    ~NetStreamBuffer();
    NetStreamBuffer(const NetStreamBuffer&) = delete;
    NetStreamBuffer& operator=(const NetStreamBuffer&) = delete;

    std::recursive_mutex& lock() { return m_lock; }

    // Admission; a message the buffer does not keep is released. True when kept.
    bool push(StreamMessagePtr message, bool force);
    bool pushData(StreamMessagePtr message);
    // Network thread, with no stream lock held: waits while the buffer is over its bound.
    void waitForRoom();
    // Wakes a waiting push for good (the stream closes).
    void stopWaiting();

    const net::RtmpMessage* head(uint32_t queue) const;
    StreamMessagePtr popHead(uint32_t queue);
    void popAndRelease(uint32_t queue);
    uint64_t bytesQueued(uint32_t queue) const;
    double queueDuration(uint32_t queue) const;
    size_t count(uint32_t queue) const {
        std::lock_guard guard(m_lock);
        return m_queues[queue].size();
    }
    bool empty() const;
    uint32_t bufferLength(bool useClock) const;
    uint32_t lastQueuedTime() const;
    // Releases every queued message.
    void releaseAll();
    // Moves the queue's messages out in order (to the live queue).
    std::deque<StreamMessagePtr> takeQueue(uint32_t queue);

    bool isFull(const net::RtmpMessage* message) const;
    void checkFull(const net::RtmpMessage* message);
    void startBuffering();

    struct Status {
        std::string code;
        std::string description;
    };
    // Main thread: the latched events, in their order; sends them through the core.
    void statusPump();
    // What one pump would send now (taking the latches), without the 100 ms gate.
    std::vector<Status> takeLatchedStatus();

    void latchSeekNotify(uint32_t ms);
    void latchStepNotify();
    void latchPauseNotify();
    void latchUnpauseNotify();
    void latchPlayStatus(bool isStop);
    void setEndOfData();
    void setBufferTimeMs(uint32_t ms) { m_bufferTimeMs = ms; }
    uint32_t bufferTimeMs() const { return m_bufferTimeMs; }
    void reset(bool flushPending, bool keepQueues);
    void truncate(uint32_t timeMs, bool endSequence);

    // ----- the back buffer (under the buffer lock)
    // Keeps a copy of `message`, the head of its queue, which was just handed on.
    void addToBackBuffer(const net::RtmpMessage& message);
    // A seek to `targetMs` within the back buffer and the queues; false (nothing changed)
    // when the target lies outside both.
    bool seekTo(uint32_t targetMs);
    // The span kept behind the play position in ms: 0 when empty, 1 when it cannot be told.
    double backBufferLength() const;
    // The largest number of messages in one back-buffer list.
    size_t backBufferCount() const;
    // The time of the first message of the video back buffer, else of the audio back
    // buffer, while in-buffer seeking is possible; else -1.
    int64_t backBufferFrontTime() const;
    // The presentation time `frames` frames away from the one last shown, or -1.
    int64_t stepTarget(int32_t frames) const;
    // A held back-buffer message: the H.264 configuration, else the metadata.
    const net::RtmpMessage* heldBackBufferMessage() const;

    bool buffering() const { return m_buffering; }
    bool endOfData() const { return m_endOfData; }
    bool waitingForKeyFrame() const { return m_waitForKeyFrame; }
    void setWaitForKeyFrame(bool wait) { m_waitForKeyFrame = wait; }
    bool fullReported() const { return m_fullReported; }
    int64_t resumeTime() const { return m_resumeTime; }
    bool skipAudio() const { return m_skipAudio; }
    void setRecordedStream(bool recorded) { m_recordedStream = recorded; }
    bool recordedStream() const { return m_recordedStream; }
    int64_t lastVideoTime() const {
        std::lock_guard guard(m_lock);
        return m_lastVideoTime;
    }
    void setLastVideoTime(int64_t ms) {
        std::lock_guard guard(m_lock);
        m_lastVideoTime = ms;
    }
    void clearResumeTime() {
        std::lock_guard guard(m_lock);
        m_resumeTime = kNone;
    }
    bool timeBaseSet() const { return m_timeBaseSet; }
    void setTimeBase(uint32_t playerMs, uint32_t streamMs) {
        m_timeBaseSet = true;
        m_timeBasePlayerMs = playerMs;
        m_timeBaseStreamMs = streamMs;
    }
    void unsetTimeBase() { m_timeBaseSet = false; }

private:
    using MessageList = std::deque<StreamMessagePtr>;

    // Whether `message` goes before the list's last message or repeats it (the same time
    // and payload): what a list kept in time order refuses.
    static bool repeatsOrPrecedesTail(const net::RtmpMessage& message, const MessageList& list);
    void releaseMessage(StreamMessagePtr message);
    void noteBytesChanged();
    void recountBytes(uint32_t queue);
    void releaseBackBuffer();
    // The position the back buffer is kept behind: the resync time while a resync is
    // pending, else the stream time.
    uint32_t playPosition() const;
    bool keepsInBackBuffer(const net::RtmpMessage& message, uint32_t queue) const;
    void trimBackVideo(uint32_t referenceMs, bool newKeyFrame);
    size_t trimmableFront(uint32_t queue, uint32_t referenceMs) const;
    void trimBackAudio(uint32_t referenceMs);
    void trimBackData(uint32_t referenceMs);
    // A copy the stream owns, re-stamped at `timestampMs` and recording its original's times.
    StreamMessagePtr restampedCopy(const net::RtmpMessage& original, uint32_t timestampMs);
    // The back buffer of `queue` joined in front of its queue.
    MessageList joinBackBuffer(uint32_t queue);
    // Everything before `cut` goes back to the back buffer, the rest becomes the queue.
    void splitJoined(uint32_t queue, MessageList& joined, size_t cut);
    void seekVideo(uint32_t targetMs);
    void seekAudio(uint32_t targetMs);
    void seekData(uint32_t targetMs);

    NetStreamCore& m_core;
    mutable std::recursive_mutex m_lock;
    std::array<std::deque<StreamMessagePtr>, StreamQueue::kCount> m_queues;
    std::array<uint64_t, StreamQueue::kCount> m_bytes{};
    std::mutex m_roomLock;
    std::condition_variable m_room;
    // Under the room lock: what the queues held at their last change, and the close.
    uint64_t m_totalBytes = 0;
    bool m_stopWaiting = false;

    std::atomic<uint32_t> m_bufferTimeMs{0};
    std::atomic<bool> m_buffering{false};
    std::atomic<bool> m_endOfData{false};
    bool m_flushPending = false;
    std::atomic<bool> m_fullReported{false};
    std::atomic<bool> m_waitForKeyFrame{true};
    std::atomic<bool> m_skipAudio{false};
    std::atomic<bool> m_recordedStream{false};
    int64_t m_resumeTime = kNone;
    int64_t m_lastVideoTime = kNone;
    int64_t m_emptyTime = kNone;
    int64_t m_fullTime = kNone;
    int64_t m_lastPump = kNone;
    bool m_timeBaseSet = false;
    uint32_t m_timeBasePlayerMs = 0;
    uint32_t m_timeBaseStreamMs = 0;

    std::array<MessageList, StreamQueue::kCount> m_back;
    StreamMessagePtr m_heldBackKeyFrame;
    StreamMessagePtr m_heldMetaData;
    int64_t m_seekTarget = kNone;

    bool m_pauseNotify = false;
    bool m_unpauseNotify = false;
    bool m_seekNotify = false;
    uint32_t m_seekNotifyMs = 0;
    bool m_stepNotify = false;
    bool m_playStatus = false;
    bool m_playStatusIsStop = false;
};

}  // namespace coreplayer
