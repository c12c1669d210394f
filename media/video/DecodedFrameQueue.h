#pragma once
// Decoded pictures on their way from the video thread to the engine, in timestamp
// order, in a fixed number of slots. A picture becomes due half way between the
// previous picture handed out and its own time; a picture overtaken by a later one
// that is already due is handed back to its decoder and counted as dropped.
//
// Every picture leaves through the owner's `releaseFrame` unless it is handed out.
// While dropping late pictures the queue lets go of its lock before handing a picture
// back, so the engine's thread never holds it while it takes the host's decoder lock;
// `push` and `reset` call the owner under the lock and are used only where the host's
// decoder lock is already held or its threads are stopped.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "media/video/MediaDecoder.h"

namespace coreplayer {

class DecodedFrameQueue {
public:
    DecodedFrameQueue(MediaDecoder& owner, uint32_t slots);
    ~DecodedFrameQueue();
    DecodedFrameQueue(const DecodedFrameQueue&) = delete;
    DecodedFrameQueue& operator=(const DecodedFrameQueue&) = delete;

    // False when no slot is free (the frame stays with the caller).
    bool push(const DecodedFrame& frame, uint32_t now);
    bool take(uint32_t now, DecodedFrame& frame, bool force);
    void reset();

    bool hasFreeSlot() const;
    uint32_t droppedCount() const;

private:
    void dropLateFrames(std::unique_lock<std::recursive_mutex>& lock, uint32_t now);

    MediaDecoder& m_owner;
    mutable std::recursive_mutex m_lock;
    std::deque<DecodedFrame> m_ready;
    uint32_t m_slots;
    uint32_t m_lastDelivered = 0;
    uint32_t m_dropped = 0;
};

}  // namespace coreplayer
