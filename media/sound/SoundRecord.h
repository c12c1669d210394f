#pragma once
// The description of one sound's encoded data, as movies, script sounds and streams hand
// it to a decoder.
//
// The format word carries the sound flags in its low bits: bit 0 stereo, bit 1 16-bit
// samples, bits 2-3 the rate index (5512, 11025, 22050, 44100 Hz) and bits 4-15 the codec
// id. `data` and `dataLength` are the bytes available now; a loading sound's bytes grow
// and may move (`dataMayMove`), and a decoder never reads past `data + dataLength`.
// `sampleCount` counts frames at the sound's own rate (`kUnknownSampleCount` when not
// known); for a stream record it is the frames of one packet.

#include <cstdint>

namespace coreplayer {

enum SoundCodec : uint32_t {
    kSoundPcmNative = 0,
    kSoundAdpcm = 1,
    kSoundMp3 = 2,
    kSoundPcmLittleEndian = 3,
    kSoundNellymoser16k = 4,
    kSoundNellymoser8k = 5,
    kSoundNellymoser = 6,
    kSoundALaw = 7,
    kSoundMuLaw = 8,
    kSoundAac = 10,
    kSoundSpeex = 11,
    kSoundDynamic = 16,
};

enum SoundFormatBits : uint32_t {
    kSoundStereo = 1,
    kSound16Bit = 2,
    kSoundRateMask = 0xC,
    kSoundCodecShift = 4,
    kSoundCodecMask = 0xFFF0,
};

constexpr uint32_t kUnknownSampleCount = 0x7fffffff;

constexpr uint32_t soundCodec(uint32_t format) {
    return (format & kSoundCodecMask) >> kSoundCodecShift;
}
constexpr bool soundIsStereo(uint32_t format) {
    return format & kSoundStereo;
}
constexpr bool soundIs16Bit(uint32_t format) {
    return format & kSound16Bit;
}
constexpr int soundChannels(uint32_t format) {
    return soundIsStereo(format) ? 2 : 1;
}
constexpr int soundBytesPerFrame(uint32_t format) {
    return (soundIs16Bit(format) ? 2 : 1) * soundChannels(format);
}
// Frames at the sound's rate are frames at 44100 Hz shifted right by this.
constexpr int soundRateShift(uint32_t format) {
    return 3 - int((format & kSoundRateMask) >> 2);
}
constexpr int32_t soundRate(uint32_t format) {
    return 44100 >> soundRateShift(format);
}
constexpr uint32_t soundFormat(uint32_t codec, int rateIndex, bool is16Bit, bool stereo) {
    return codec << kSoundCodecShift | uint32_t(rateIndex) << 2 | (is16Bit ? uint32_t(kSound16Bit) : 0u) |
           (stereo ? uint32_t(kSoundStereo) : 0u);
}

struct SoundRecord {
    uint32_t format = 0;
    const void* dataOwner = nullptr;
    uint32_t sampleCount = 0;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    // MP3 only: frames to drop at the start.
    uint32_t seekSamples = 0;
    uint8_t complete = 1;
    uint8_t buffering = 0;
    // Stream records only: frames per millisecond.
    uint32_t framesPerMs = 0;
    uint8_t setupFlag = 0;
    double duration = 0;
    uint8_t dataMayMove = 0;

    // Starts (with reset) or re-describes the record for `format`, setting sampleCount to
    // the frames of one packet of its codec.
    void setFormat(uint32_t newFormat, int32_t bytesPerPacket, bool reset, int32_t framesPerPacket = 0,
                   int32_t speexMode = 0);
    // Sets duration (frames at the record's rate) from the data and lowers sampleCount to
    // it; nothing for the codecs above Nellymoser.
    void computeDuration();
};

// True for the codecs a record may carry into a channel: 0-8, 10 and 11.
bool isSupportedSoundFormat(uint32_t format);

}  // namespace coreplayer
