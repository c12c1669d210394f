/*
 * Encodes each camera frame into a video message, or returns nothing when there is no usable
 * encoder or the stream is over its bandwidth. encodeFrame rebuilds the encoder if the size or
 * format changed, refreshes the rate targets, chooses key or inter, encodes into m_output and then
 * asks the bandwidth check whether the result may go out. That check follows encoding, so a
 * dropped picture has already passed through the encoder without reaching the receiver; the drop
 * therefore resets the key frame counter, and the next frame does not depend on it.
 */
#include "media/camera/SorensonFrameEncoder.h"

#include <algorithm>
#include <utility>

#include "media/camera/CoreCamera.h"
#include "media/stream/StreamMessage.h"
#include "media/video/codec/SparkEncoder.h"

namespace coreplayer {

namespace {

// The video tag byte of a picture type: the frame type (1 key, 2 inter, 3 disposable
// inter) in the high half, the codec in the low one.
uint8_t videoTagByte(uint32_t pictureType) {
    // Types 0, 1 and 2 give 0x12, 0x22 and 0x32; a larger one leaves the frame type zero.
    return pictureType <= 2 ? uint8_t((pictureType + 1) * 16 + SorensonFrameEncoder::kSorensonCodec)
                            : SorensonFrameEncoder::kSorensonCodec;
}

}  // namespace

SorensonFrameEncoder::SorensonFrameEncoder(TimeSource now) : m_now(std::move(now)) {}

SorensonFrameEncoder::~SorensonFrameEncoder() {
    SparkEncoder::destroy(m_encoder);
}

size_t SorensonFrameEncoder::outputCapacity(int32_t width, int32_t height) {
    // Four bytes per pixel make the row a multiple of 4, so adding 60 is enough to round up to 64.
    // A 160 by 120 frame gives 640 * 128 + 1024 = 82944.
    const size_t rowBytes = (size_t(width) * 4 + 60) & ~size_t(63);
    const size_t rows = (size_t(height) + 15) & ~size_t(15);
    return 1024 + rowBytes * rows;
}

// Key frames every frame of the reference interval, no quantiser limit, no motion search,
// no deblocking, the key frame's quantiser from the rate control.
void SorensonFrameEncoder::recreate(const CameraFrame& frame) {
    SparkEncoder::destroy(m_encoder);
    m_encoder = nullptr;
    m_output.clear();
    // Stored before the early returns, so a size that yields no encoder is not tried again on
    // every frame; the null encoder then makes encodeFrame report 0.
    m_width = frame.width;
    m_height = frame.height;
    m_pixelFormat = frame.pixelFormat;
    m_keyFrameCounter = 0;
    if (frame.width < 1 || frame.height < 1) return;
    m_encoder = SparkEncoder::create(frame.width, frame.height);
    if (!m_encoder) return;
    SparkEncoderParameters parameters;
    m_encoder->getParameters(parameters);
    parameters.referenceInterval = 1;
    parameters.quantLimit = 0;
    parameters.limitQuality = 0;
    parameters.motionSearchOff = 1;
    parameters.deblocking = 0;
    parameters.keyQuantSource = 1;
    m_encoder->setParameters(parameters);
    m_output.assign(outputCapacity(frame.width, frame.height), 0);
    const bool wide = frame.pixelFormat == CameraFrame::kPixels32;
    m_input.format = wide ? PixelBufferDesc::kFormat32 : PixelBufferDesc::kFormat24;
    m_input.width = uint32_t(frame.width);
    m_input.height = uint32_t(frame.height);
    m_input.bottomUp = 1;
    m_input.stride = uint32_t(frame.width) * (wide ? 4 : 3);
}

void SorensonFrameEncoder::updateRate(const CameraFrame& frame) {
    const CameraSettings& settings = *frame.settings;
    if (settings.bandwidth == m_lastBandwidth && settings.quality == m_lastQuality) return;
    m_lastBandwidth = settings.bandwidth;
    m_lastQuality = settings.quality;
    if (settings.quality >= 1) {
        m_targetQuality = settings.quality;
        m_byteTarget = 0;
    } else {
        m_targetQuality = 0;
        // Without a positive rate there is no share per picture to compute, and the target stays
        // 0.
        m_byteTarget = frame.fps > 0 ? uint32_t(float(settings.bandwidth) / frame.fps) : 0;
    }
}

bool SorensonFrameEncoder::admitForBandwidth(const CameraFrame& frame, uint32_t size) {
    const CameraSettings& settings = *frame.settings;
    if (settings.bandwidth < 1 || settings.quality < 1) {
        m_sentSizes.clear();
        return true;
    }
    // Judges the frames before this one. With a bandwidth of 16384 and two records of 3000 bytes
    // 100 ms apart, the rate is 30000 and the frame is dropped; its zero record stretches the
    // time, giving 20000 and another drop, then 15000, which admits the next.
    if (m_sentSizes.rates().valuePerSecond > double(settings.bandwidth)) {
        m_sentSizes.record(0, frame.fps);
        m_keyFrameCounter = 0;
        return false;
    }
    m_sentSizes.record(size, frame.fps);
    return true;
}

std::optional<net::RtmpMessage> SorensonFrameEncoder::encodeFrame(const CameraFrame& frame,
                                                                  int32_t& reported) {
    if (!frame.pixels || !frame.settings) return std::nullopt;
    if (frame.width != m_width || frame.height != m_height || frame.pixelFormat != m_pixelFormat)
        recreate(frame);
    if (!m_encoder || m_output.empty()) {
        reported = 0;
        return std::nullopt;
    }
    updateRate(frame);
    const bool key = m_keyFrameCounter == 0 || m_keyRequested;
    m_keyRequested = false;
    const uint64_t interval = uint64_t(std::max(frame.settings->keyFrameInterval, 1));
    // Advanced before the bandwidth check, so the zero a drop sets survives to the next frame. A
    // requested key frame does not restart the count, and the minimum of 1 keeps the modulo valid.
    m_keyFrameCounter = (m_keyFrameCounter + 1) % interval;

    m_input.pixels = const_cast<uint8_t*>(frame.pixels);
    uint32_t size = uint32_t(m_output.size());
    SparkEncodedPicture picture;
    int32_t similarity = m_reported;
    const int32_t result = m_encoder->encode(m_input, key, m_byteTarget, m_targetQuality, m_output.data(),
                                             size, frame.fps, picture, &similarity);
    // A failed or empty encode keeps the last good reading as the reported value.
    if (result == SparkEncodeResult::kSuccess && size > 0) m_reported = similarity;
    reported = m_reported;
    if (!admitForBandwidth(frame, size)) return std::nullopt;

    std::vector<uint8_t> payload;
    payload.reserve(size_t(size) + 1);
    payload.push_back(videoTagByte(picture.pictureType));
    payload.insert(payload.end(), m_output.begin(), m_output.begin() + std::ptrdiff_t(size));
    return net::RtmpMessage::make(StreamMessageType::kVideo, 0, m_now ? m_now() : 0, std::move(payload));
}

}  // namespace coreplayer
