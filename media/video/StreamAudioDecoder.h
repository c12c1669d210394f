#pragma once
// The decoder of a stream's audio. It holds no codec of its own: it takes the sound
// decoder of the stream's sound format from a per-family set, hands it one audio marker
// at a time and gives out its 16-bit PCM through `readSamples`. The speech codecs' 8 and
// 16 kHz output is stretched on the way to the mixer's 11025 and 22050 Hz.
//
// A marker is active from `submit` until its samples are all handed out (or it decoded
// nothing more); while one is active no other is taken, so the caller offers the next
// one again. Formats that are stretched (Nellymoser, G.711, Speex) decode a whole marker
// into the resampling buffer first; the others decode straight into the caller's buffer.
//
// Only the host's audio thread calls it (and the engine under the host's locks), so its
// state needs no lock of its own.

#include <cstdint>
#include <vector>

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundRecord.h"
#include "media/video/MediaDecoder.h"

namespace coreplayer {

class MediaMarker;

// The SWF/FLV sound flag bits of a PCM layout: the rate code (0 for 5512 or 5513 Hz, 4
// for 11025, 8 for 22050, 12 for any other), 1 for more than one channel, 2 for more
// than one byte per sample.
uint32_t soundFlagsFromFormat(uint32_t rate, uint32_t bytesPerSample, uint32_t channels);

struct PcmLayout {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bytesPerSample = 0;
};
// The layout the flag bits name.
PcmLayout soundFormatFromFlags(uint32_t flags);

// Output samples one marker gives in `output`; `kNoSampleCount` when its format has no
// fixed count. `formatByte` is the sound format with its flag bits. An ADPCM marker gives
// 256 samples for each 5512 Hz of the output rate, or the frames its payload holds when
// those are more (encoders put 4096 frames in a marker at any rate).
constexpr uint32_t kNoSampleCount = 0xFFFFFFFF;
uint32_t samplesInPacket(uint32_t formatByte, const MediaMarker& marker, const MediaFormat& output);

class StreamAudioDecoder final : public MediaDecoder {
public:
    static constexpr uint32_t kHeaderSampleCount = 0x100000;
    static constexpr uint32_t kNoTimestamp = 2147483647;
    static constexpr uint32_t kResampleEntries = 8192;
    // The bytes of one marker's decode into the resampling buffer, before stretching.
    static constexpr uint32_t kResampleLimitBytes = 8192;
    static constexpr float kSpeechStretch = 1.378125f;  // 11025 / 8000 = 22050 / 16000
    // Samples asked of a format whose markers carry no count.
    static constexpr uint32_t kUncountedSamples = 88200;
    static constexpr uint32_t kFlushScratchBytes = 512;

    StreamAudioDecoder() = default;

    bool getCapabilities(VideoOutputBridge* bridge, MediaDecoderCaps& caps) override;
    bool open(const MediaConfig& config, MediaFormat& format) override;
    bool submit(MediaMarker* marker) override;
    void drain() override;
    bool reconfigure(const MediaConfig& config, MediaFormat& format) override;
    void seek(uint32_t milliseconds) override;
    bool readSamples(PcmRequest& request) override;

private:
    ~StreamAudioDecoder() override;

    // The output format of the sound format, and the decoder and header to go with it.
    void prepare();
    bool usesResampling() const;
    bool stretchesRate() const;
    bool readResampled(PcmRequest& request);
    bool readDirect(PcmRequest& request);
    // Decodes up to `frames` frames into `out` in the output format.
    int32_t decompress(uint8_t* out, int32_t frames);
    void endMarker();
    uint32_t bytesPerFrame() const { return m_bytesPerFrame; }

    SoundDecoderCache m_decoders;
    SoundDecoder* m_decompressor = nullptr;
    SoundRecord m_header;
    uint32_t m_headerTimestamp = kNoTimestamp;
    bool m_needsStart = true;
    bool m_aacConfigurationSeen = false;
    MediaConfig m_config;
    MediaFormat m_format;
    MediaMarker* m_marker = nullptr;
    bool m_markerActive = false;
    std::vector<int16_t> m_resampled;
    uint32_t m_bytesPerFrame = 2;
    uint32_t m_bufferedBytes = 0;
    uint32_t m_handedOutBytes = 0;
    // 8-bit linear PCM is decoded here and widened to 16 bits.
    std::vector<uint8_t> m_narrow;
};

// A new stream audio decoder, behind the decoder interface.
MediaDecoder* createStreamAudioDecoder();

}  // namespace coreplayer
