#pragma once
// The zero-buffer queue: while a stream's buffer time is 0 (direct mode) received media
// bypasses the play buffer and waits here only until it is due. A message earlier than
// its queue's tail empties that queue first, so nothing is ever queued out of order.
//
// Guarded by the live queue lock, which comes after the decode lock and before the
// buffer lock.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>

#include "media/stream/StreamMessage.h"

namespace coreplayer {

class NetStreamCore;

class LiveMessageQueue {
public:
    explicit LiveMessageQueue(NetStreamCore& core) : m_core(core) {}
    ~LiveMessageQueue();
    LiveMessageQueue(const LiveMessageQueue&) = delete;
    LiveMessageQueue& operator=(const LiveMessageQueue&) = delete;

    std::recursive_mutex& lock() { return m_lock; }

    void push(StreamMessagePtr message);
    // The head when it is due at `maxTime`. Video skips due disposable inter frames when
    // the next head is due as well.
    StreamMessagePtr pop(uint32_t queue, uint32_t maxTime);
    const net::RtmpMessage* head(uint32_t queue) const;
    std::deque<StreamMessagePtr> takeQueue(uint32_t queue);
    void clear();
    uint32_t length() const;
    uint64_t bytesQueued(uint32_t queue) const;
    double queueDuration(uint32_t queue) const;
    uint32_t msSinceLastArrival() const;
    bool empty() const;

private:
    NetStreamCore& m_core;
    mutable std::recursive_mutex m_lock;
    std::array<std::deque<StreamMessagePtr>, StreamQueue::kCount> m_queues;
    bool m_arrived = false;
    uint32_t m_lastArrival = 0;
};

}  // namespace coreplayer
