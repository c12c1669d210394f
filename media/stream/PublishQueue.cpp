/*
 * Buffers captured messages between the threads that push them and the sender that pulls them,
 * shedding media when the sender falls behind. push measures the queued span, sheds by it, files
 * the message by kind and wakes the sender after leaving the lock; a source runs pull, which
 * stamps the stream id on what pop takes. Both sides leave times that dispatchBufferEvents
 * collects and reports. m_lock is not recursive: lengthLocked, clearLists and admitVideo expect it
 * held, and the clock must not call back into the queue.
 */
#include "media/stream/PublishQueue.h"

#include <algorithm>
#include <utility>

#include "media/stream/StreamMessage.h"

namespace coreplayer {

PublishQueue::PublishQueue(Clock clock, Wake wake) : m_clock(std::move(clock)), m_wake(std::move(wake)) {
    m_lastDispatchMs = m_clock ? m_clock() : 0;
    reset();
}

void PublishQueue::reset() {
    std::lock_guard guard(m_lock);
    m_emptyTime = kNone;
    m_overTime = kNone;
    m_waitForKeyFrame = true;
    clearLists();
}

void PublishQueue::clearLists() {
    for (List& list : m_lists) list.clear();
}

PublishQueue::Source PublishQueue::source(uint32_t index) {
    if (index >= kLists) return {};
    // The function holds a bare pointer to the queue, so it must not be called once the queue is
    // gone.
    return [this, index] { return pull(index); };
}

void PublishQueue::setBufferTime(uint32_t ms) {
    std::lock_guard guard(m_lock);
    // Turning the queue off leaves its messages in their lists; pop withholds them until a time
    // above 0 is set.
    m_bufferTimeMs = ms == 0 ? 0 : std::max(ms, kShortestBufferTimeMs);
}

uint32_t PublishQueue::bufferTime() const {
    std::lock_guard guard(m_lock);
    return m_bufferTimeMs;
}

void PublishQueue::setStreamId(uint32_t id) {
    std::lock_guard guard(m_lock);
    m_streamId = id;
}

uint32_t PublishQueue::streamId() const {
    std::lock_guard guard(m_lock);
    return m_streamId;
}

// The drop rules run against the length before the message joins, so one late push
// after a stall empties the queue at once rather than growing it further.
void PublishQueue::push(net::RtmpMessage message) {
    {
        std::lock_guard guard(m_lock);
        const uint32_t bufferTime = m_bufferTimeMs;
        if (bufferTime == 0 || m_streamId == 0) return;
        const uint32_t length = lengthLocked();
        bool overBufferTime = false;
        // With a buffer time of 1000, a length of 2001 clears both lists, 1501 clears the video
        // and 1001 sheds just a disposable frame being pushed. Audio joins even after a full
        // clear, while video must then be a key frame.
        if (length > 2 * bufferTime) {
            clearLists();
            m_waitForKeyFrame = true;
            m_overTime = m_clock();
        } else if (length > bufferTime + bufferTime / 2) {
            m_lists[kVideo].clear();
            m_waitForKeyFrame = true;
            m_overTime = m_clock();
        } else if (length > bufferTime) {
            m_overTime = m_clock();
            overBufferTime = true;
        }
        const bool video = isVideoMessage(message);
        if (video && !admitVideo(message, overBufferTime)) return;
        m_lists[video ? kVideo : kAudio].push_back(std::make_unique<net::RtmpMessage>(std::move(message)));
    }
    if (m_wake) m_wake();
}

bool PublishQueue::admitVideo(const net::RtmpMessage& message, bool overBufferTime) {
    const uint32_t frameType = videoFrameType(message);
    if (overBufferTime && frameType == kDisposableInterFrame) return false;
    if (!m_waitForKeyFrame) return true;
    // Inter frames build on frames that were dropped, so they stay out until a key frame restarts
    // decoding.
    if (frameType != kKeyFrame) return false;
    m_waitForKeyFrame = false;
    return true;
}

// Running empty is latched only by a pop that took something: a sender that keeps
// pulling from an idle queue does not keep telling the script it is empty.
std::unique_ptr<net::RtmpMessage> PublishQueue::pop(uint32_t index) {
    if (index >= kLists) return nullptr;
    std::lock_guard guard(m_lock);
    if (m_bufferTimeMs == 0 || m_lists[index].empty()) return nullptr;
    std::unique_ptr<net::RtmpMessage> message = std::move(m_lists[index].front());
    m_lists[index].pop_front();
    // A non-empty list makes the length at least 1, so 0 means both lists are empty.
    if (lengthLocked() == 0) m_emptyTime = m_clock();
    return message;
}

std::unique_ptr<net::RtmpMessage> PublishQueue::pull(uint32_t index) {
    // streamId and pop each take the lock, so they run one after the other; without an id the
    // message stays queued.
    const uint32_t id = streamId();
    if (id == 0) return nullptr;
    std::unique_ptr<net::RtmpMessage> message = pop(index);
    if (message) message->streamId = id;
    return message;
}

uint32_t PublishQueue::length() const {
    std::lock_guard guard(m_lock);
    return lengthLocked();
}

uint32_t PublishQueue::lengthLocked() const {
    bool any = false;
    int64_t earliest = 0;
    int64_t latest = 0;
    for (const List& list : m_lists) {
        if (list.empty()) continue;
        // Heads and tails stand for the extremes, which relies on time order within a list. Audio
        // 100 to 400 and video 50 to 380 give 350.
        const int64_t head = list.front()->timestamp;
        const int64_t tail = list.back()->timestamp;
        earliest = any ? std::min(earliest, head) : head;
        latest = any ? std::max(latest, tail) : tail;
        any = true;
    }
    if (!any) return 0;
    return uint32_t(std::max<int64_t>(latest - earliest, 1));
}

uint32_t PublishQueue::bytesQueued(uint32_t index) const {
    if (index >= kLists) return 0;
    std::lock_guard guard(m_lock);
    uint32_t bytes = 0;
    for (const auto& message : m_lists[index]) bytes += uint32_t(message->payload.size());
    return bytes;
}

double PublishQueue::queueDuration(uint32_t index) const {
    if (index >= kLists) return 0;
    std::lock_guard guard(m_lock);
    const List& list = m_lists[index];
    if (list.empty()) return 0;
    const int64_t span = int64_t(list.back()->timestamp) - int64_t(list.front()->timestamp);
    return span > 0 ? double(span) : 1.0;
}

// An event is told only when its time is latched: with one of the two pending, the
// order rule has nothing to compare.
void PublishQueue::dispatchBufferEvents(const Notify& notify) {
    const uint32_t now = m_clock();
    if (now - m_lastDispatchMs < kEventIntervalMs) return;
    // The interval restarts even when nothing is latched: after an idle pass at 5000, an event
    // latched at 5010 waits for the first call from 6000 on.
    m_lastDispatchMs = now;
    bool sendEmpty = false;
    bool sendFull = false;
    bool emptyFirst = false;
    {
        std::lock_guard guard(m_lock);
        sendEmpty = m_emptyTime != kNone;
        sendFull = m_overTime != kNone;
        emptyFirst = sendEmpty && sendFull && m_emptyTime < m_overTime;
        // Cleared under the lock but told after it, so a handler may call back into the queue.
        m_emptyTime = kNone;
        m_overTime = kNone;
    }
    if (emptyFirst) {
        notify("NetStream.Buffer.Empty");
        notify("NetStream.Buffer.Full");
        return;
    }
    if (sendFull) notify("NetStream.Buffer.Full");
    if (sendEmpty) notify("NetStream.Buffer.Empty");
}

}  // namespace coreplayer
