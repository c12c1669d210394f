/*
 * Keeps markers and the sum of their payload sizes in step under one lock. A marker's reference
 * passes to the queue on push and on to the caller on either pop, while skipped and cleared
 * markers are released here.
 */
#include "media/video/MediaMarkerQueue.h"

#include "media/stream/MediaMarker.h"
#include "media/stream/MediaTime.h"

namespace coreplayer {

MediaMarkerQueue::~MediaMarkerQueue() {
    clear(false);
}

void MediaMarkerQueue::push(MediaMarker* marker) {
    std::lock_guard lock(m_lock);
    m_markers.push_back(marker);
    // The size is asked for again on removal, so a marker's payload must not change size while it
    // is queued, or the sum drifts.
    m_bytes += marker->payloadSize();
}

MediaMarker* MediaMarkerQueue::pop() {
    std::lock_guard lock(m_lock);
    if (m_markers.empty()) return nullptr;
    MediaMarker* marker = m_markers.front();
    m_markers.pop_front();
    m_bytes -= marker->payloadSize();
    return marker;
}

MediaMarker* MediaMarkerQueue::popForTime(uint32_t now, uint32_t& dropped) {
    std::lock_guard lock(m_lock);
    dropped = 0;
    if (m_markers.empty()) return nullptr;
    size_t reached = 0;
    // Finds the first marker not before `now`, stopping early at a generated key frame or the last
    // marker. With key frames at 0 and 80, other frames at 40 and 120, and `now` at 100, it stops
    // at 120, steps back to 80, drops two markers and returns the key frame at 80.
    while (reached + 1 < m_markers.size() &&
           m_markers[reached]->frameType() != MediaMarker::kGeneratedKeyFrame &&
           mediaTimeBefore(m_markers[reached]->timestamp(), now)) {
        ++reached;
    }
    if (mediaTimeAfter(m_markers[reached]->timestamp(), now) && reached > 0) --reached;
    // Decoding can't start in the middle of a group, so the position moves back to a key frame. If
    // none is found it ends at 0 and the front marker is returned, even when its time is still
    // ahead.
    if (m_markers[reached]->frameType() != MediaMarker::kGeneratedKeyFrame) {
        while (reached > 0 && m_markers[reached]->frameType() != MediaMarker::kKeyFrame) --reached;
    }
    for (size_t index = 0; index < reached; ++index) {
        MediaMarker* late = m_markers.front();
        m_markers.pop_front();
        m_bytes -= late->payloadSize();
        late->release();
        ++dropped;
    }
    MediaMarker* marker = m_markers.front();
    m_markers.pop_front();
    m_bytes -= marker->payloadSize();
    return marker;
}

void MediaMarkerQueue::clear(bool keepConfiguration) {
    std::lock_guard lock(m_lock);
    MediaMarker* kept = nullptr;
    for (MediaMarker* marker : m_markers) {
        // The kept marker skips the release below, so the queue's reference to it stays valid when
        // it is put back.
        if (keepConfiguration && !kept && marker->isConfiguration()) {
            kept = marker;
            continue;
        }
        marker->release();
    }
    m_markers.clear();
    m_bytes = 0;
    if (kept) {
        m_markers.push_back(kept);
        m_bytes = kept->payloadSize();
    }
}

uint32_t MediaMarkerQueue::byteCount() const {
    std::lock_guard lock(m_lock);
    return m_bytes;
}

int32_t MediaMarkerQueue::duration() const {
    std::lock_guard lock(m_lock);
    if (m_markers.empty()) return 0;
    return mediaTimeDifference(m_markers.back()->timestamp(), m_markers.front()->timestamp());
}

bool MediaMarkerQueue::empty() const {
    std::lock_guard lock(m_lock);
    return m_markers.empty();
}

}  // namespace coreplayer
