#pragma once
// The media a publishing stream has captured and its connection has not sent yet. The
// camera and the microphone push; the connection's sender pulls through two sources,
// audio (0) and video (1), each on a chunk stream of its own.
//
// The queue never holds much more than its buffer time B of media. Its length is the
// span from the oldest head to the newest tail of the two lists. A push that finds more
// than 2 x B queued drops everything, more than 1.5 x B drops the video, more than B
// drops disposable inter frames; after a drop video is refused until a key frame comes.
// Going over B and running empty are latched (player ms) and told to the script at most
// once a second as "NetStream.Buffer.Full" and "NetStream.Buffer.Empty".
//
// A buffer time of 0 turns the queue off: nothing is kept and the sources give nothing,
// as they do while the stream has no message stream id.
//
// Threads: the main thread and the microphone's capture thread push, the connection's
// network thread pulls, the main thread dispatches the events; all under the queue lock,
// which is a leaf (the wake runs after it is left).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {

class PublishQueue {
public:
    enum Index : uint32_t { kAudio = 0, kVideo = 1 };
    static constexpr uint32_t kLists = 2;
    static constexpr uint32_t kShortestBufferTimeMs = 500;
    static constexpr uint32_t kEventIntervalMs = 1000;
    // Video frame types, the high nibble of a video message's first byte.
    static constexpr uint32_t kKeyFrame = 1;
    static constexpr uint32_t kDisposableInterFrame = 3;

    using Clock = std::function<uint32_t()>;
    using Wake = std::function<void()>;
    // A sender's pull: the next message, or null when there is none now.
    using Source = std::function<std::unique_ptr<net::RtmpMessage>()>;
    using Notify = std::function<void(const char* code)>;

    // `clock` reads the player's time in ms; `wake` tells the sender something was queued.
    PublishQueue(Clock clock, Wake wake);
    PublishQueue(const PublishQueue&) = delete;
    PublishQueue& operator=(const PublishQueue&) = delete;

    // No pending events, both lists empty, video waits for a key frame.
    void reset();
    // The pull of list `index`; an empty function for any other index.
    Source source(uint32_t index);
    // 0 turns the queue off; anything else is at least 500 ms.
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const;
    bool isOn() const { return bufferTime() != 0; }
    void setStreamId(uint32_t id);
    uint32_t streamId() const;

    void push(net::RtmpMessage message);
    // The head of list `index`; null while the queue is off or the list is empty.
    std::unique_ptr<net::RtmpMessage> pop(uint32_t index);
    // What a source gives: nothing while off or without a stream id, else the head with
    // the stream id.
    std::unique_ptr<net::RtmpMessage> pull(uint32_t index);

    // The span of the queued media in ms (at least 1), 0 when nothing is queued.
    uint32_t length() const;
    uint32_t bytesQueued(uint32_t index) const;
    // Tail minus head timestamp of list `index`: 1 when they are equal, 0 for an empty
    // list or another index.
    double queueDuration(uint32_t index) const;

    // Tells the latched events through `notify`, at most once every 1000 ms of player
    // time: the earlier one first when both are pending.
    void dispatchBufferEvents(const Notify& notify);

private:
    using List = std::deque<std::unique_ptr<net::RtmpMessage>>;
    static constexpr int64_t kNone = -1;

    uint32_t lengthLocked() const;
    void clearLists();
    // Whether a video message may join its list; it may also end the wait for a key frame.
    bool admitVideo(const net::RtmpMessage& message, bool overBufferTime);

    Clock m_clock;
    Wake m_wake;
    mutable std::mutex m_lock;
    bool m_waitForKeyFrame = true;
    int64_t m_emptyTime = kNone;
    int64_t m_overTime = kNone;
    uint32_t m_bufferTimeMs = 0;
    uint32_t m_lastDispatchMs = 0;
    List m_lists[kLists];
    uint32_t m_streamId = 0;
};

}  // namespace coreplayer
