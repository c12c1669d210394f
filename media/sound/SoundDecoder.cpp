/*
 * Maps a record format to the decoder that reads it, either as a fresh object from
 * `createSoundDecoder` or from a cache with one slot per decoder family. Only the codec part of
 * the format picks the decoder; the record reaches it later, through `setup`.
 */
#include "media/sound/SoundDecoder.h"

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

void SoundDecoder::setup(SoundRecord* rec, bool reset, int) {
    record = rec;
    // Set before `init`, so a decoder's own start code finds the record and its read pointer in
    // place.
    dataPtr = rec->data;
    init(rec, reset);
}

std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t format) {
    // The low four bits describe rate, sample size and channels, and callers must clear them
    // first: 0x2F is refused, 0x20 gives the MP3 decoder.
    if (format & 0xF) return nullptr;
    switch (soundCodec(format)) {
        case kSoundPcmNative:
        case kSoundPcmLittleEndian:
            return std::make_unique<PcmSoundDecoder>();
        case kSoundAdpcm:
            return std::make_unique<AdpcmSoundDecoder>();
        case kSoundMp3:
            return std::make_unique<Mp3SoundDecoder>();
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
            return std::make_unique<NellymoserSoundDecoder>();
        case kSoundALaw:
        case kSoundMuLaw:
            return std::make_unique<G711SoundDecoder>();
        case kSoundSpeex:
            return std::make_unique<SpeexSoundDecoder>();
        case kSoundDynamic:
            return std::make_unique<SampleDataSoundDecoder>();
        default:
            return nullptr;
    }
}

int SoundDecoderCache::familyOf(uint32_t codec) {
    switch (codec) {
        case kSoundPcmNative:
        case kSoundPcmLittleEndian:
            return kPcm;
        case kSoundAdpcm:
            return kAdpcm;
        case kSoundMp3:
            return kMp3;
        case kSoundNellymoser16k:
        case kSoundNellymoser8k:
        case kSoundNellymoser:
            return kNellymoser;
        case kSoundSpeex:
            return kSpeex;
        case kSoundALaw:
        case kSoundMuLaw:
            return kG711;
        default:
            // `kSoundDynamic` ends up here as well, so the cache returns null for it.
            return -1;
    }
}

SoundDecoder* SoundDecoderCache::get(uint32_t format, bool create) {
    const int family = familyOf(soundCodec(format));
    if (family < 0) return nullptr;
    // Codecs of one family share a slot, so switching between A-law and mu-law returns the same
    // object.
    std::unique_ptr<SoundDecoder>& slot = slots[family];
    if (!slot && create) {
        const uint32_t codecFormat = format & ~0xFu;
        if (factory) slot = factory->createSoundDecoder(codecFormat);
        // The built-in decoder steps in when there is no factory or the factory returns null.
        if (!slot) slot = coreplayer::createSoundDecoder(codecFormat);
    }
    return slot.get();
}

}  // namespace coreplayer
