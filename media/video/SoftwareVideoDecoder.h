#pragma once
// The base of the decoders that turn a stream's video markers into pictures in
// software. The host drives a decoder one call at a time under its decoder lock: a
// `submit` decodes one marker into the pending frame, `getFrame` hands the pending
// frame over. At most one picture waits: while it does, `submit` refuses the next
// marker and the host offers it again later. Markers before the skip-until time (set
// by a seek) are still decoded, since later pictures are predicted from them, but they
// give no picture.

#include <cstdint>

#include "media/video/MediaDecoder.h"

namespace coreplayer {

class CorePlayer;
struct SoftwareVideoHandle;

class SoftwareVideoDecoder : public MediaDecoder {
public:
    explicit SoftwareVideoDecoder(CorePlayer* player) : m_player(player) {}

    bool getCapabilities(VideoOutputBridge* bridge, MediaDecoderCaps& caps) override;
    bool open(const MediaConfig& config, MediaFormat& format) override;
    bool submit(MediaMarker* marker) override;
    void drain() override;
    bool setVideoFlags(uint32_t flags) override;
    void seek(uint32_t milliseconds) override;
    bool getFrame(uint32_t playbackMs, DecodedFrame& frame, bool force) override;
    void releaseFrame(DecodedFrame& frame) override;

    uint32_t decodedFrames() const { return m_decodedFrames; }

protected:
    ~SoftwareVideoDecoder() override;

    // Decodes the marker; true when `frame` now holds a picture to show.
    virtual bool decodeInto(const MediaMarker& marker, DecodedFrame& frame) = 0;
    virtual bool acceptsCodec() = 0;

    // Puts a codec's YUV picture into the frame, in a buffer from the output bridge;
    // width or height 0 stands for the picture's own size. True when the frame holds it.
    bool writeFrameOutput(DecodedFrame& frame, const SoftwareVideoHandle& picture, uint32_t width,
                          uint32_t height);
    bool beforeSkipTime(const MediaMarker& marker) const;
    void countFrame() { ++m_decodedFrames; }

    CorePlayer* m_player;
    MediaConfig m_config;
    uint32_t m_videoFlags = 0;

private:
    void returnPending();

    uint32_t m_skipUntil = 0;
    bool m_hasSkipTime = false;
    DecodedFrame m_pending;
    bool m_pendingFlag = false;
    uint32_t m_decodedFrames = 0;
};

}  // namespace coreplayer
