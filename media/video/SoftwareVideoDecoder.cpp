#include "media/video/SoftwareVideoDecoder.h"

#include "media/stream/MediaMarker.h"
#include "media/stream/MediaTime.h"
#include "media/stream/VideoOutputBridge.h"
#include "media/video/DecoderListener.h"
#include "media/video/YuvFrameBuffer.h"

namespace coreplayer {

SoftwareVideoDecoder::~SoftwareVideoDecoder() {
    returnPending();
}

void SoftwareVideoDecoder::returnPending() {
    if (m_pending.hasPicture()) releaseFrame(m_pending);
    m_pending = DecodedFrame();
    m_pendingFlag = false;
}

bool SoftwareVideoDecoder::getCapabilities(VideoOutputBridge*, MediaDecoderCaps& caps) {
    caps.renderModes = MediaConfig::kModeDecodedToEngine;
    caps.secondWord = MediaConfig::kModeDecodedToEngine;
    return true;
}

bool SoftwareVideoDecoder::open(const MediaConfig& config, MediaFormat&) {
    m_pendingFlag = false;
    if (config.decodeMode != MediaConfig::kModeDecodedToEngine || config.soundFormat != kNoMediaCodec)
        return false;
    m_config = config;
    m_videoFlags = config.videoFlags;
    return acceptsCodec();
}

bool SoftwareVideoDecoder::submit(MediaMarker* marker) {
    if (marker->kind() == MediaMarker::kVideoConfiguration) {
        marker->release();
        return true;
    }
    if (m_pendingFlag) return false;
    m_pending.yuv = nullptr;
    m_pending.canvas = nullptr;
    decodeInto(*marker, m_pending);
    marker->release();
    m_pendingFlag = m_pending.hasPicture();
    return true;
}

void SoftwareVideoDecoder::drain() {
    if (m_config.listener) m_config.listener->drained(DecoderListener::kVideoKind);
}

bool SoftwareVideoDecoder::setVideoFlags(uint32_t flags) {
    m_videoFlags = flags;
    return true;
}

void SoftwareVideoDecoder::seek(uint32_t milliseconds) {
    returnPending();
    m_skipUntil = milliseconds;
    m_hasSkipTime = true;
}

bool SoftwareVideoDecoder::getFrame(uint32_t, DecodedFrame& frame, bool) {
    if (!m_pendingFlag) return false;
    frame = m_pending;
    m_pending = DecodedFrame();
    m_pendingFlag = false;
    return true;
}

void SoftwareVideoDecoder::releaseFrame(DecodedFrame& frame) {
    if (m_config.outputBridge) {
        m_config.outputBridge->releaseFrame(frame);
        return;
    }
    VideoOutputBridge().releaseFrame(frame);
}

bool SoftwareVideoDecoder::beforeSkipTime(const MediaMarker& marker) const {
    return m_hasSkipTime && mediaTimeBefore(marker.timestamp(), m_skipUntil);
}

bool SoftwareVideoDecoder::writeFrameOutput(DecodedFrame& frame, const SoftwareVideoHandle& picture,
                                            uint32_t width, uint32_t height) {
    if (width == 0) width = uint32_t(picture.width);
    if (height == 0) height = uint32_t(picture.height);
    VideoOutputBridge fallback;
    VideoOutputBridge& bridge = m_config.outputBridge ? *m_config.outputBridge : fallback;
    YuvFrameBuffer* buffer = bridge.acquireYuvFrame(width, height, 3);
    if (!buffer) return frame.hasPicture();
    frame.yuv = buffer;
    buffer->setColorSpace(frame.colourSpace, frame.fullRange != 0);
    buffer->copyPlanes(picture, width, height);
    if (buffer->layout() == YuvFrameBuffer::kLayoutEmpty) {
        DecodedFrame unused;
        unused.yuv = buffer;
        bridge.releaseFrame(unused);
        frame.yuv = nullptr;
    }
    return frame.hasPicture();
}

}  // namespace coreplayer
