/*
 * Keeps received messages in one deque per queue index, all behind one recursive lock. Messages
 * enter at the tail through push and leave from the front when due, or a whole queue at once,
 * while the measuring methods read timestamps and payload sizes in place. Messages that are
 * discarded go back to the stream core, and that happens after the queue's own lock scope has
 * ended. Timestamps are compared with the media time helpers, not with plain operators.
 */
#include "media/stream/LiveMessageQueue.h"

#include <algorithm>

#include "media/stream/MediaTime.h"
#include "media/stream/NetStreamCore.h"

namespace coreplayer {

// Clearing hands messages back to the core, so the core must still be usable when the queue is
// destroyed.
LiveMessageQueue::~LiveMessageQueue() {
    clear();
}

void LiveMessageQueue::push(StreamMessagePtr message) {
    std::vector<StreamMessagePtr> dropped;
    {
        std::lock_guard guard(m_lock);
        // While the core is in buffer pause and the stream has not begun, the message is dropped
        // and does not count as an arrival.
        if (m_core.inBufferPause() && !m_core.streamBegun()) {
            dropped.push_back(std::move(message));
        } else {
            m_arrived = true;
            m_lastArrival = m_core.playerTimeMs();
            auto& list = m_queues[streamQueueOf(*message)];
            // An equal timestamp is kept. With a tail at 500, a message at 500 is appended, while
            // one at 480 drops the queued ones and becomes the sole entry.
            if (!list.empty() && mediaTimeBefore(message->timestamp, list.back()->timestamp)) {
                for (auto& queued : list) dropped.push_back(std::move(queued));
                list.clear();
            }
            list.push_back(std::move(message));
        }
    }
    for (auto& m : dropped) m_core.releaseMessage(std::move(m));
}

StreamMessagePtr LiveMessageQueue::pop(uint32_t queue, uint32_t maxTime) {
    std::vector<StreamMessagePtr> skipped;
    StreamMessagePtr taken;
    {
        std::lock_guard guard(m_lock);
        auto& list = m_queues[queue];
        auto due = [&] { return !list.empty() && !mediaTimeAfter(list.front()->timestamp, maxTime); };
        if (!due()) return nullptr;
        taken = std::move(list.front());
        list.pop_front();
        // Frame type 3 is a disposable inter frame, which no other frame refers to. With
        // disposable frames at 10 and 20, a key frame at 30 and maxTime 25, 10 is skipped and 20
        // returned, since 30 is not yet due.
        while (queue == StreamQueue::kVideo && videoFrameType(*taken) == 3 && due()) {
            skipped.push_back(std::move(taken));
            taken = std::move(list.front());
            list.pop_front();
        }
    }
    for (auto& m : skipped) m_core.releaseMessage(std::move(m));
    return taken;
}

// The queue still owns the message, so the pointer holds only until it is popped, taken or
// cleared; hold lock() across the call and the use.
const net::RtmpMessage* LiveMessageQueue::head(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    return m_queues[queue].empty() ? nullptr : m_queues[queue].front().get();
}

// Ownership passes to the caller, and the arrival state stays as it was.
std::deque<StreamMessagePtr> LiveMessageQueue::takeQueue(uint32_t queue) {
    std::lock_guard guard(m_lock);
    std::deque<StreamMessagePtr> taken;
    taken.swap(m_queues[queue]);
    return taken;
}

void LiveMessageQueue::clear() {
    std::array<std::deque<StreamMessagePtr>, StreamQueue::kCount> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_queues);
        // Makes msSinceLastArrival report 0 until the next push.
        m_arrived = false;
    }
    for (auto& list : taken) {
        for (auto& message : list) m_core.releaseMessage(std::move(message));
    }
}

// Spans from the earliest head to the latest tail over the queues. Heads at 100 and 120 with tails
// at 400 and 380 give 300; a lone message gives 1, so 0 means empty.
uint32_t LiveMessageQueue::length() const {
    std::lock_guard guard(m_lock);
    bool any = false;
    uint32_t head = 0, tail = 0;
    for (const auto& list : m_queues) {
        if (list.empty()) continue;
        if (!any || mediaTimeBefore(list.front()->timestamp, head)) head = list.front()->timestamp;
        if (!any || mediaTimeAfter(list.back()->timestamp, tail)) tail = list.back()->timestamp;
        any = true;
    }
    return any ? uint32_t(std::max(mediaTimeDifference(tail, head), 1)) : 0;
}

uint64_t LiveMessageQueue::bytesQueued(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    uint64_t bytes = 0;
    for (const auto& message : m_queues[queue]) bytes += message->payload.size();
    return bytes;
}

// The result is at least 1, even for an empty queue, so it cannot serve as a test for emptiness.
double LiveMessageQueue::queueDuration(uint32_t queue) const {
    std::lock_guard guard(m_lock);
    const auto& list = m_queues[queue];
    if (list.empty()) return 1.0;
    const int32_t span = mediaTimeDifference(list.back()->timestamp, list.front()->timestamp);
    return span <= 0 ? 1.0 : double(span);
}

uint32_t LiveMessageQueue::msSinceLastArrival() const {
    std::lock_guard guard(m_lock);
    return m_arrived ? m_core.playerTimeMs() - m_lastArrival : 0;
}

bool LiveMessageQueue::empty() const {
    std::lock_guard guard(m_lock);
    return std::all_of(m_queues.begin(), m_queues.end(), [](const auto& list) { return list.empty(); });
}

}  // namespace coreplayer
