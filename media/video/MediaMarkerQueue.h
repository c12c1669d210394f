#pragma once
// One input queue of the decoder host: compressed markers in arrival order, fed by the
// engine and drained by a decode thread. The queue holds one reference on each marker
// and keeps the sum of their payload sizes. Late video is skipped to a key frame:
// `popForTime` resumes at the last key frame at or before the playback time and drops
// what lies before it; without such a key frame nothing is dropped.

#include <cstdint>
#include <deque>
#include <mutex>

namespace coreplayer {

class MediaMarker;

class MediaMarkerQueue {
public:
    MediaMarkerQueue() = default;
    ~MediaMarkerQueue();
    MediaMarkerQueue(const MediaMarkerQueue&) = delete;
    MediaMarkerQueue& operator=(const MediaMarkerQueue&) = delete;

    // Takes over the caller's reference.
    void push(MediaMarker* marker);
    // The first marker with its reference, or null.
    MediaMarker* pop();
    // The marker to decode at `now`; `dropped` receives how many markers were released
    // before it.
    MediaMarker* popForTime(uint32_t now, uint32_t& dropped);
    // Releases every marker; with `keepConfiguration` the oldest configuration marker
    // stays as the only element.
    void clear(bool keepConfiguration);

    uint32_t byteCount() const;
    // Timestamp of the last marker minus that of the first, 0 when empty.
    int32_t duration() const;
    bool empty() const;

private:
    mutable std::recursive_mutex m_lock;
    std::deque<MediaMarker*> m_markers;
    uint32_t m_bytes = 0;
};

}  // namespace coreplayer
