/*
 * Pictures enter through push and leave through take, and either call may discard pictures that
 * time has overtaken. The time of the last picture handed out is kept between calls and decides
 * when the next one is due. One lock guards all of this, but dropLateFrames lets go of it for a
 * while, so its callers must look at the queue afresh afterwards.
 */
#include "media/video/DecodedFrameQueue.h"

#include "media/stream/MediaTime.h"

namespace coreplayer {

DecodedFrameQueue::DecodedFrameQueue(MediaDecoder& owner, uint32_t slots) : m_owner(owner), m_slots(slots) {}

DecodedFrameQueue::~DecodedFrameQueue() {
    reset();
}

bool DecodedFrameQueue::push(const DecodedFrame& frame, uint32_t now) {
    std::unique_lock lock(m_lock);
    // A picture not later than the newest queued one replaces it.
    while (!m_ready.empty() && !mediaTimeBefore(m_ready.back().timestamp, frame.timestamp)) {
        DecodedFrame replaced = m_ready.back();
        m_ready.pop_back();
        m_owner.releaseFrame(replaced);
    }
    // Tested after the replacement above, so a picture that replaces another fits even into a full
    // queue.
    if (m_ready.size() >= m_slots) return false;
    m_ready.push_back(frame);
    dropLateFrames(lock, now);
    return true;
}

void DecodedFrameQueue::dropLateFrames(std::unique_lock<std::recursive_mutex>& lock, uint32_t now) {
    // With 1000, 1040 and 1080 queued at time 1050, 1000 goes because 1040 has been reached, and
    // 1040 stays because 1080 has not.
    while (m_ready.size() >= 2 && !mediaTimeAfter(m_ready[1].timestamp, now)) {
        DecodedFrame late = m_ready.front();
        m_ready.pop_front();
        ++m_dropped;
        lock.unlock();
        m_owner.releaseFrame(late);
        lock.lock();
    }
}

bool DecodedFrameQueue::take(uint32_t now, DecodedFrame& frame, bool force) {
    std::unique_lock lock(m_lock);
    if (m_ready.empty()) return false;
    if (now != kAnyFrameTime) {
        dropLateFrames(lock, now);
        // Dropping leaves at least one picture, but another thread may empty the queue while it is
        // unlocked.
        if (m_ready.empty()) return false;
        const uint32_t first = m_ready.front().timestamp;
        // After a picture at 1000, one for 1040 is due at 1020: a call at 1019 gets nothing, one
        // at 1020 gets the picture.
        const uint32_t due = m_lastDelivered + uint32_t(mediaTimeDifference(first, m_lastDelivered) >> 1);
        if (!force && mediaTimeAfter(due, now)) return false;
    }
    frame = m_ready.front();
    m_ready.pop_front();
    m_lastDelivered = frame.timestamp;
    return true;
}

void DecodedFrameQueue::reset() {
    std::lock_guard lock(m_lock);
    while (!m_ready.empty()) {
        DecodedFrame frame = m_ready.front();
        m_ready.pop_front();
        m_owner.releaseFrame(frame);
    }
    m_lastDelivered = 0;
}

bool DecodedFrameQueue::hasFreeSlot() const {
    std::lock_guard lock(m_lock);
    return m_ready.size() < m_slots;
}

uint32_t DecodedFrameQueue::droppedCount() const {
    std::lock_guard lock(m_lock);
    return m_dropped;
}

}  // namespace coreplayer
