#pragma once
// The unit of compressed media handed to decoders. A marker is reference counted and
// shared between the engine's threads and the decoder threads: it starts with one
// reference, and the one who drops the last reference deletes it. Its payload starts
// with the FLV tag's codec header byte; the marker owns a copy of it.

#include <atomic>
#include <cstdint>
#include <vector>

namespace coreplayer {

class MediaMarker {
public:
    enum Kind : uint32_t {
        kAudioData = 8,
        kVideoData = 9,
        kAudioTimeMarker = 10,
        kAudioConfiguration = 11,
        kVideoConfiguration = 12,
    };
    // The frame class: FLV video frame types for video data; 4 marks both a generated
    // key frame and a codec configuration (a sequence header or its end), which late-video
    // selection and the segment queue alike never skip.
    enum FrameType : uint32_t {
        kKeyFrame = 1,
        kInterFrame = 2,
        kDisposableInterFrame = 3,
        kGeneratedKeyFrame = 4,
        kCodecConfiguration = 4,
        kVideoInfoFrame = 5,
    };

    MediaMarker(uint32_t kind, uint32_t timestamp, std::vector<uint8_t> payload, uint32_t frameType = 0)
        : m_kind(kind), m_timestamp(timestamp), m_frameType(frameType), m_payload(std::move(payload)) {}
    MediaMarker(const MediaMarker&) = delete;
    MediaMarker& operator=(const MediaMarker&) = delete;

    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    uint32_t kind() const { return m_kind; }
    uint32_t timestamp() const { return m_timestamp; }
    uint32_t frameType() const { return m_frameType; }
    uint32_t payloadSize() const { return uint32_t(m_payload.size()); }
    const uint8_t* payload() const { return m_payload.data(); }
    uint32_t payloadOffset() const { return 0; }
    bool isConfiguration() const { return m_kind == kAudioConfiguration || m_kind == kVideoConfiguration; }

    // What a configuration marker carries: the sound format and format word of an audio
    // configuration, the video codec id of a video configuration.
    uint32_t soundFormat = 0;
    uint32_t formatWord = 0;
    uint32_t videoCodec = 0;

protected:
    virtual ~MediaMarker() = default;

private:
    uint32_t m_kind;
    uint32_t m_timestamp;
    uint32_t m_frameType;
    std::vector<uint8_t> m_payload;
    std::atomic<uint32_t> m_references{1};
};

}  // namespace coreplayer
