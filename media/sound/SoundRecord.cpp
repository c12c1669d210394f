/*
 * Works out how many frames a sound's packet holds and how many the whole sound lasts, from its
 * format word and its data. `setFormat` comes first: it settles the format and the packet's frame
 * count, `sampleCount`. `computeDuration` then reads that format and the data, and lowers
 * `sampleCount` when the sound is shorter than one packet.
 */
#include "media/sound/SoundRecord.h"

#include <cmath>

#include "media/sound/codecs/MpegAudioDecoder.h"

namespace coreplayer {

void SoundRecord::setFormat(uint32_t newFormat, int32_t bytesPerPacket, bool reset, int32_t framesPerPacket,
                            int32_t speexMode) {
    // Without `reset` the stored format stays and `newFormat` is not read. With it everything but
    // `dataOwner` is cleared, so data and length must be set afterwards.
    if (reset) {
        const void* owner = dataOwner;
        *this = SoundRecord{};
        dataOwner = owner;
        format = newFormat;
    }
    const int shift = soundRateShift(format);
    switch (soundCodec(format)) {
        case kSoundPcmNative:
        case kSoundPcmLittleEndian:
            sampleCount = bytesPerPacket > 0 ? uint32_t(bytesPerPacket) / uint32_t(soundBytesPerFrame(format))
                                             : 1024u >> shift;
            break;
        case kSoundAdpcm:
            sampleCount = 2048u >> shift;
            break;
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
            if (bytesPerPacket > 0) {
                // Only whole 64-byte blocks count, each giving 256 frames: 130 bytes round down to
                // 128 and give 512.
                sampleCount = (uint32_t(bytesPerPacket) & ~63u) * 4;
            } else if (soundCodec(format) == kSoundNellymoser16k) {
                sampleCount = 768;
            } else if (soundCodec(format) == kSoundNellymoser8k) {
                sampleCount = 256;
            } else {
                const int32_t rate = soundRate(format);
                // A rate of 11025 is above 11000 and gives 512; 22050 gives 1024 and 44100 gives
                // 2048.
                sampleCount = rate <= 11000 ? 256 : 512;
                if (rate > 20000) sampleCount *= 2;
                if (rate > 40000) sampleCount *= 2;
            }
            break;
        case kSoundALaw:
        case kSoundMuLaw:
            sampleCount = uint32_t(framesPerPacket) * 80;
            break;
        case kSoundSpeex:
            sampleCount = uint32_t(framesPerPacket) * (speexMode < 9 ? 160 : 320);
            break;
        default:  // MP3, AAC: the packet says
            break;
    }
}

void SoundRecord::computeDuration() {
    const uint32_t codec = soundCodec(format);
    switch (codec) {
        case kSoundPcmNative:
        case kSoundPcmLittleEndian:
            duration = double(dataLength / uint32_t(soundBytesPerFrame(format)));
            break;
        case kSoundAdpcm:
            // The top two bits of the first byte give the sample width less 2: 0x80 means 4 bits,
            // so 1000 stereo bytes give 1000 frames. The 64-bit product keeps long data from
            // overflowing.
            duration = dataLength && data ? double(uint64_t(dataLength) * 8 / uint32_t((data[0] >> 6) + 2) /
                                                   uint32_t(soundChannels(format)))
                                          : 0.0;
            break;
        case kSoundMp3: {
            double frames = 0;
            const double rate = soundRate(format);
            for (uint32_t p = 0; data && p + 4 <= dataLength;) {
                MpegAudioHeaderInfo info;
                // A frame under 8 bits would advance `p` by zero and loop forever, so it is
                // skipped bytewise like a bad header.
                if (!parseMpegAudioHeader(data + p, info) || info.frameBits < 8) {
                    ++p;
                    continue;
                }
                // Scaled to the record's rate: 1152 samples at 22050 count as 2304 in a 44100
                // format.
                frames += double(info.samplesPerFrame) * rate / info.sampleRate;
                p += uint32_t(info.frameBits / 8);
            }
            duration = frames;
            break;
        }
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
            duration = double(uint64_t(dataLength) * 4);
            break;
        default:
            // The other codecs keep their duration and `sampleCount` as they were.
            return;
    }
    const double rounded = std::rint(duration);
    // An empty sound ends with a `sampleCount` of 0.
    if (double(sampleCount) > rounded) sampleCount = uint32_t(rounded);
}

bool isSupportedSoundFormat(uint32_t format) {
    const uint32_t codec = soundCodec(format);
    // The range test depends on the numeric order of the codec constants.
    return codec <= kSoundMuLaw || codec == kSoundAac || codec == kSoundSpeex;
}

}  // namespace coreplayer
