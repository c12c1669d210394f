#pragma once
// The decoder of one playing or extracted sound: it turns the encoded bytes of its
// `SoundRecord` into PCM frames at the record's own rate and channel count.
//
// Counts are frames (one sample per channel). A decoder never writes more frames than it
// reports, and never reads past `record->data + record->dataLength`; frames it reports
// but could not produce are silence. `decompress` with a null buffer skips.
//
// Decoders are made by codec id (`createSoundDecoder`); codecs without a decoder here
// (AAC, the reserved ids) get none and their sounds do not play.

#include <cstdint>
#include <memory>

#include "media/sound/SoundRecord.h"

namespace coreplayer {

class SoundDecoder {
public:
    static constexpr int kRateHistoryFrames = 32;

    virtual ~SoundDecoder() = default;

    // Binds the record and starts over when reset is set.
    virtual void setup(SoundRecord* rec, bool reset, int arg);
    virtual void restart(SoundRecord*) {}
    virtual int32_t decompress(void* out, int32_t frames, int flags) = 0;
    virtual int status() const { return 0; }
    virtual int32_t concealLoss(void*, int32_t) { return 0; }
    virtual int32_t framesAvailable() const { return 0x40000000; }
    virtual int activity() const { return 100; }
    virtual bool usesBuffer(const uint8_t*, uint32_t) const { return false; }

protected:
    virtual void init(const SoundRecord* rec, bool reset) = 0;

    // The MP3 decoder's rate conversion: a phase and the last frames pushed.
    double ratePhase = 0;
    uint32_t historyIndex = 0;
    float rateHistory[kRateHistoryFrames][2] = {};
    const uint8_t* dataPtr = nullptr;
    SoundRecord* record = nullptr;
};

// A decoder for the format word (its low four bits clear), or none.
std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t format);

// Makes the decoders of a SoundDecoderCache: a component factory may offer its own.
class SoundDecoderFactory {
public:
    virtual ~SoundDecoderFactory() = default;
    virtual std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t format) = 0;
};

struct SoundDecoderSlot {
    explicit SoundDecoderSlot(void* owner) : owner(owner) {}
    void* owner;
    std::unique_ptr<SoundDecoder> decoder;
    SoundRecord record;
};

// One decoder per codec family for a stream that switches codecs.
class SoundDecoderCache {
public:
    enum Family { kPcm, kAdpcm, kMp3, kNellymoser, kSpeex, kG711, kFamilyCount };

    explicit SoundDecoderCache(SoundDecoderFactory* factory = nullptr) : factory(factory) {}
    // The family's decoder, made on first use when create is set; none for other codecs.
    SoundDecoder* get(uint32_t format, bool create);

private:
    static int familyOf(uint32_t codec);

    SoundDecoderFactory* factory;
    std::unique_ptr<SoundDecoder> slots[kFamilyCount];
};

}  // namespace coreplayer
