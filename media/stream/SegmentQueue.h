#pragma once
// What the stream has handed its decoder since the key frame at or before the playback
// position, so that a decoder made anew is fed from there instead of waiting for the
// next key frame. A segment is a key frame and the video markers after it up to the next
// one; `segmentStarts` holds the video-list index of each key frame, ascending.
//
// The queue holds one reference on every marker it lists, and its size is bounded by the
// payload bytes: above 3 MB disposable frames go first, then whole first segments; down
// to one segment it takes no further video inter frames above 3 MB and nothing but a
// key frame (which starts the video side afresh) above 4 MB.
//
// No lock of its own: the stream calls it under its queue locks.

#include <cstdint>
#include <vector>

namespace coreplayer {

class MediaMarker;

class SegmentQueue {
public:
    static constexpr uint32_t kSoftLimitBytes = 3145728;
    static constexpr uint32_t kHardLimitBytes = 4194304;

    SegmentQueue() = default;
    ~SegmentQueue();
    SegmentQueue(const SegmentQueue&) = delete;
    SegmentQueue& operator=(const SegmentQueue&) = delete;

    // Keeps a marker the decoder accepted (with a reference of its own); false when the
    // limits leave it out.
    bool add(MediaMarker* marker);
    // Drops what lies wholly before the playback time `timeMs`.
    void trim(uint32_t timeMs);
    // Appends new references to every held marker: the held configuration, the video
    // markers, then the audio markers.
    void moveBack(std::vector<MediaMarker*>& markerList) const;
    // Where a new decoder resumes: the first audio marker's time, else the first video
    // marker's, else -1.
    int64_t resyncTime() const;

    void dropFirstSegment();
    // Drops disposable inter frames before `timeMs` (all of them for 2147483647).
    void dropDisposable(uint32_t timeMs);
    void releaseVideo();
    void clear();

    uint32_t byteCount() const { return m_bytes; }
    const std::vector<uint32_t>& segmentStarts() const { return m_segmentStarts; }
    size_t videoCount() const { return m_video.size(); }
    size_t audioCount() const { return m_audio.size(); }
    const MediaMarker* heldConfiguration() const { return m_heldConfiguration; }

private:
    std::vector<MediaMarker*> m_audio;
    std::vector<MediaMarker*> m_video;
    MediaMarker* m_heldConfiguration = nullptr;
    std::vector<uint32_t> m_segmentStarts;
    uint32_t m_bytes = 0;
};

}  // namespace coreplayer
