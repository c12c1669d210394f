/*
 * Holds reference-counted markers in two lists, audio and everything else, with m_segmentStarts
 * giving the index in m_video of each key frame. add makes room before it takes a marker, trim
 * lets go of what a given time has passed, and moveBack hands the contents out. Code that adds or
 * removes a marker must keep its reference, its share of m_bytes and the start indexes in step.
 */
#include "media/stream/SegmentQueue.h"

#include "media/stream/MediaMarker.h"
#include "media/stream/MediaTime.h"
#include "media/video/MediaDecoder.h"

namespace coreplayer {

namespace {

bool isAudioListKind(const MediaMarker& marker) {
    return marker.kind() == MediaMarker::kAudioData || marker.kind() == MediaMarker::kAudioTimeMarker;
}

bool isKeyFrame(const MediaMarker& marker) {
    return marker.frameType() == MediaMarker::kKeyFrame;
}

}  // namespace

SegmentQueue::~SegmentQueue() {
    clear();
}

// On false no reference is taken, though disposable frames may already be gone. The size is
// checked before the marker joins, so the total can pass the soft limit by that marker.
bool SegmentQueue::add(MediaMarker* marker) {
    if (m_bytes > kSoftLimitBytes) {
        dropDisposable(kAnyFrameTime);
        if (m_bytes > kSoftLimitBytes) {
            if (m_segmentStarts.size() >= 2) {
                dropFirstSegment();
            } else if (!isKeyFrame(*marker)) {
                // With fewer than two segments, video data is refused, other markers pass up to
                // the hard limit, and a key frame replaces the queued video.
                if (m_bytes > kHardLimitBytes || marker->kind() == MediaMarker::kVideoData) return false;
            } else if (!m_video.empty()) {
                releaseVideo();
            } else {
                clear();
            }
        }
    }
    marker->addRef();
    // Noted before the push, when the size equals the index the marker will get.
    if (isKeyFrame(*marker)) m_segmentStarts.push_back(uint32_t(m_video.size()));
    (isAudioListKind(*marker) ? m_audio : m_video).push_back(marker);
    m_bytes += marker->payloadSize();
    return true;
}

void SegmentQueue::dropFirstSegment() {
    if (m_segmentStarts.size() < 2) return;
    const uint32_t count = m_segmentStarts[1];
    for (uint32_t index = 0; index < count; ++index) {
        MediaMarker* marker = m_video[index];
        m_bytes -= marker->payloadSize();
        if (marker->frameType() == MediaMarker::kCodecConfiguration) {
            if (m_heldConfiguration) m_heldConfiguration->release();
            // The list's reference passes to the held pointer, so moveBack can still supply the
            // configuration; its bytes no longer count.
            m_heldConfiguration = marker;
        } else {
            marker->release();
        }
    }
    m_video.erase(m_video.begin(), m_video.begin() + count);
    m_segmentStarts.erase(m_segmentStarts.begin());
    // Starts 0, 30 and 55 become 0 and 25 once 30 entries are gone.
    for (uint32_t& start : m_segmentStarts) start -= count;
}

void SegmentQueue::dropDisposable(uint32_t timeMs) {
    size_t cursor = m_segmentStarts.size();
    // Walking backwards, an erase shifts no index still to be visited. The cursor is the first
    // start after the current index: with starts 0, 5 and 9, dropping index 7 moves 9 to 8.
    for (size_t index = m_video.size(); index-- > 0;) {
        MediaMarker* marker = m_video[index];
        if (isKeyFrame(*marker)) {
            if (cursor > 0) --cursor;
            continue;
        }
        const bool before = timeMs == kAnyFrameTime || mediaTimeBefore(marker->timestamp(), timeMs);
        if (marker->frameType() != MediaMarker::kDisposableInterFrame || !before) continue;
        m_bytes -= marker->payloadSize();
        marker->release();
        m_video.erase(m_video.begin() + ptrdiff_t(index));
        for (size_t start = cursor; start < m_segmentStarts.size(); ++start) --m_segmentStarts[start];
    }
}

void SegmentQueue::trim(uint32_t timeMs) {
    size_t current = m_audio.size();
    for (size_t index = m_audio.size(); index-- > 0;) {
        // The newest audio at or before the time is kept: with 0, 20, 40 and 60 queued, time 50
        // drops 0 and 20.
        if (!mediaTimeAfter(m_audio[index]->timestamp(), timeMs)) {
            current = index;
            break;
        }
    }
    if (current != m_audio.size() && current > 0) {
        for (size_t index = 0; index < current; ++index) {
            m_bytes -= m_audio[index]->payloadSize();
            m_audio[index]->release();
        }
        m_audio.erase(m_audio.begin(), m_audio.begin() + ptrdiff_t(current));
    }
    // Until the second key frame's time has come, frames still to be shown depend on the first
    // segment.
    if (m_segmentStarts.size() >= 2 && !mediaTimeAfter(m_video[m_segmentStarts[1]]->timestamp(), timeMs)) {
        dropFirstSegment();
    }
    dropDisposable(timeMs);
}

void SegmentQueue::moveBack(std::vector<MediaMarker*>& markerList) const {
    auto append = [&](MediaMarker* marker) {
        // The queue keeps its own references, so the receiver must release the ones added here.
        marker->addRef();
        markerList.push_back(marker);
    };
    if (m_heldConfiguration) append(m_heldConfiguration);
    for (MediaMarker* marker : m_video) append(marker);
    for (MediaMarker* marker : m_audio) append(marker);
}

int64_t SegmentQueue::resyncTime() const {
    // Markers without payload count as nothing queued.
    if (m_bytes == 0) return -1;
    if (!m_audio.empty()) return m_audio.front()->timestamp();
    if (!m_video.empty()) return m_video.front()->timestamp();
    return -1;
}

void SegmentQueue::releaseVideo() {
    for (MediaMarker* marker : m_video) {
        m_bytes -= marker->payloadSize();
        marker->release();
    }
    m_video.clear();
    // Its bytes were subtracted when it left the list, so m_bytes stays as it is.
    if (m_heldConfiguration) {
        m_heldConfiguration->release();
        m_heldConfiguration = nullptr;
    }
    m_segmentStarts.clear();
}

void SegmentQueue::clear() {
    releaseVideo();
    for (MediaMarker* marker : m_audio) marker->release();
    m_audio.clear();
    m_bytes = 0;
}

}  // namespace coreplayer
