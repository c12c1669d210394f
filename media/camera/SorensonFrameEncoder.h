#pragma once
// Camera frames into Sorenson Spark video messages for one destination (a publishing
// stream, or the camera's own motion measurement). The encoder follows the camera's
// settings:
//
// - Key frames: the first frame, and then every `keyFrameInterval` frames (frames 1, 16,
//   31 ... at 15); a change of size or pixel format starts over with a key frame.
// - Rate: a quality of 1 or more codes at that quality with no byte target; quality 0
//   aims each picture at bandwidth / frame rate bytes (1092 for 16384 at 15 fps).
// - Bandwidth control, only while both bandwidth and quality are set: while the bytes
//   sent over the last second exceed the bandwidth, frames are dropped (no message) and
//   the next frame sent is a key frame.
//
// A message is type 9 with the time source's reading (the player's time) as its
// timestamp; its first byte is the
// video tag byte (0x12 key, 0x22 inter, 0x32 disposable inter picture), the coded
// picture follows. Player thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "media/camera/FrameRateHistory.h"
#include "media/camera/VideoFrameEncoder.h"
#include "media/video/codec/YuvRgbConverter.h"

namespace coreplayer {

class SparkEncoder;

class SorensonFrameEncoder final : public VideoFrameEncoder {
public:
    static constexpr uint8_t kSorensonCodec = 2;
    // Milliseconds of the player's clock.
    using TimeSource = std::function<uint32_t()>;

    explicit SorensonFrameEncoder(TimeSource now);
    ~SorensonFrameEncoder() override;
    SorensonFrameEncoder(const SorensonFrameEncoder&) = delete;
    SorensonFrameEncoder& operator=(const SorensonFrameEncoder&) = delete;

    uint8_t codecId() const override { return kSorensonCodec; }
    std::optional<net::RtmpMessage> encodeFrame(const CameraFrame& frame, int32_t& reported) override;
    void requestKeyFrame() override { m_keyRequested = true; }

    // The per-picture byte target and quality the settings gave last.
    uint32_t byteTarget() const { return m_byteTarget; }
    int32_t targetQuality() const { return m_targetQuality; }
    // The output capacity for a frame size.
    static size_t outputCapacity(int32_t width, int32_t height);

private:
    // A new Spark encoder for the frame's size and format, its parameters set for
    // camera pictures, and an output buffer for the size.
    void recreate(const CameraFrame& frame);
    void updateRate(const CameraFrame& frame);
    // False when the frame is to be dropped for the bandwidth.
    bool admitForBandwidth(const CameraFrame& frame, uint32_t size);

    TimeSource m_now;
    bool m_keyRequested = true;
    int32_t m_width = -1;
    int32_t m_height = -1;
    int32_t m_pixelFormat = -1;
    SparkEncoder* m_encoder = nullptr;
    PixelBufferDesc m_input;
    std::vector<uint8_t> m_output;
    uint64_t m_keyFrameCounter = 0;
    int32_t m_lastBandwidth = -1;
    int32_t m_lastQuality = -1;
    uint32_t m_byteTarget = 0;
    int32_t m_targetQuality = 0;
    int32_t m_reported = 0;
    FrameRateHistory m_sentSizes;
};

}  // namespace coreplayer
