#pragma once
// What a camera hands a frame encoder, and the encoder's interface: one captured frame
// in, at most one video message of the stream's wire form out.

#include <cstdint>
#include <optional>

#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {

struct CameraSettings;

// One captured frame, bottom row first.
struct CameraFrame {
    static constexpr int32_t kPixels32 = 4;  // any other format: 24-bit pixels

    const CameraSettings* settings = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    float fps = 0;
    const uint8_t* pixels = nullptr;
    int32_t pixelFormat = kPixels32;
};

class VideoFrameEncoder {
public:
    virtual ~VideoFrameEncoder() = default;
    virtual uint8_t codecId() const = 0;
    // The frame's video message, or none (no pixels, no memory, or a frame dropped);
    // `reported` receives the encoder's similarity value of the last picture it coded.
    virtual std::optional<net::RtmpMessage> encodeFrame(const CameraFrame& frame, int32_t& reported) = 0;
    // The next frame is a key frame.
    virtual void requestKeyFrame() = 0;
};

}  // namespace coreplayer
