#pragma once
// The interface through which stream playback hands compressed media to a decoder and
// takes decoded pictures and PCM back. Playback never decodes anything itself: it
// submits markers, asks `getFrame` for the picture due at the playback time and
// `readSamples` for PCM when the sound output needs it.
//
// A decoder is reference counted and shared between threads: `addRef` and `release`
// are atomic and the last `release` deletes it. Decoders report through result flags
// and listener events, never by exceptions. A plain `MediaDecoder` keeps every default
// below and serves as the stand-by decoder when nothing better can be made.
//
// Codec numbering follows FLV: video codec ids 2 Sorenson Spark, 3 screen video, 4 VP6,
// 5 VP6 with alpha, 6 screen video 2, 7 H.264; sound formats are the FLV sound-format
// nibble in the high four bits of a byte. 2048 in either field means "absent".

#include <atomic>
#include <cstdint>
#include <string>

namespace render {
class Canvas;
}

namespace coreplayer {

class DecoderListener;
class MediaDecoder;
class MediaMarker;
class VideoOutputBridge;
class YuvFrameBuffer;

constexpr uint32_t kNoMediaCodec = 2048;
// The playback time that asks for whatever picture is there.
constexpr uint32_t kAnyFrameTime = 2147483647;

namespace VideoCodec {
constexpr uint32_t kSorenson = 2, kScreenVideo = 3, kVp6 = 4, kVp6Alpha = 5, kScreenVideo2 = 6, kAvc = 7;
}
namespace SoundFormat {
constexpr uint32_t kLinearPcm = 0, kAdpcm = 16, kMp3 = 32, kLinearPcmLittleEndian = 48, kNellymoser16k = 64,
                   kNellymoser8k = 80, kNellymoser = 96, kAlaw = 112, kMulaw = 128, kAac = 160, kSpeex = 176,
                   kMp3At8k = 224;
}

struct MediaConfig {
    static constexpr uint32_t kModeNative = 1;
    static constexpr uint32_t kModeDecodedToEngine = 2;
    static constexpr uint32_t kFlagRefuseBroadcom = 1;

    uint32_t videoCodec = kNoMediaCodec;
    uint32_t soundFormat = kNoMediaCodec;
    uint32_t widthHint = 0;
    uint32_t heightHint = 0;
    uint32_t queueLimitMs = 0;  // per input queue; 0 = unlimited
    DecoderListener* listener = nullptr;
    VideoOutputBridge* outputBridge = nullptr;
    uint32_t decodeMode = kModeDecodedToEngine;
    uint32_t flags = 0;
    uint32_t videoFlags = 0;  // bit 0 smoothing, bits 1 to 3 deblocking
    uint8_t avoidHardware = 0;
};

struct MediaFormat {
    static constexpr uint32_t kFlagDecoderHandsOutFrames = 1;

    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    uint8_t bytesPerSample = 0;
    uint32_t pictureWord = 0;
    uint32_t colourSpaceWord = 1;
    uint32_t decoderFlags = 0;
    char decoderName[32] = {};
    uint64_t passThrough = 0;
};

struct MediaDecoderCaps {
    uint32_t* videoCodecs = nullptr;
    uint32_t videoCapacity = 0;
    uint32_t videoCount = 0;
    uint32_t* soundFormats = nullptr;
    uint32_t soundCapacity = 0;
    uint32_t soundCount = 0;
    uint32_t renderModes = 0;  // 1 native, 2 decoded to the engine, 4 may be retried
    uint32_t secondWord = 0;
};

// One decoded picture. It holds a picture when any picture slot is set.
struct DecodedFrame {
    uint32_t timestamp = 0;
    YuvFrameBuffer* yuv = nullptr;
    render::Canvas* canvas = nullptr;
    void* platformSurface = nullptr;
    void* engineSlots[2] = {};
    uint32_t colourSpace = 0;
    uint8_t fullRange = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    MediaDecoder* owner = nullptr;

    bool hasPicture() const { return yuv || canvas || platformSurface || engineSlots[0] || engineSlots[1]; }
};

struct PcmRequest {
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t bytesWritten = 0;
    uint32_t timestamp = 0;
};

struct OutputRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class MediaDecoder {
public:
    MediaDecoder() = default;
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    void addRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    virtual bool getCapabilities(VideoOutputBridge* bridge, MediaDecoderCaps& caps);
    virtual bool open(const MediaConfig& config, MediaFormat& format);
    virtual bool submit(MediaMarker* marker);
    // Adds queued audio bytes, queued video bytes and dropped frames and markers to what
    // the caller put in the first three words.
    virtual void getStatus(uint32_t words[4]);
    virtual void drain();
    virtual void setQueueLimit(uint32_t milliseconds);
    virtual bool reconfigure(const MediaConfig& config, MediaFormat& format);
    virtual bool setVideoFlags(uint32_t flags);
    virtual void seek(uint32_t milliseconds);
    virtual bool suspend(bool keepThreads);
    virtual bool isReady();
    virtual bool getFrame(uint32_t playbackMs, DecodedFrame& frame, bool force);
    virtual void releaseFrame(DecodedFrame& frame);
    virtual bool readSamples(PcmRequest& request);
    virtual bool queryTwoWords(uint32_t first, uint32_t second);
    virtual void setPaused(bool paused);
    virtual void setVolume(uint32_t volume);
    virtual void setOutputRect(const OutputRect& rect);
    virtual void setVideoSize(uint32_t width, uint32_t height);
    virtual bool getDescription(std::string& description);

protected:
    virtual ~MediaDecoder() = default;

private:
    std::atomic<uint32_t> m_references{1};
};

// Whether `text` occurs whole within the first `length` bytes of `data`.
bool payloadContainsText(const uint8_t* data, int32_t length, const char* text);

}  // namespace coreplayer
