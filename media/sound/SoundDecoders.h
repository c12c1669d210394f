#pragma once
// The decoders createSoundDecoder makes. Each keeps its read position inside the
// record's data and checks every read against `record->dataLength`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/sound/SoundDecoder.h"
#include "media/sound/codecs/G711.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "media/sound/codecs/Nellymoser.h"

struct SpeexBits;

namespace coreplayer {

// Codecs 0 and 3: samples as they are (native byte order is little-endian here).
class PcmSoundDecoder : public SoundDecoder {
public:
    int32_t decompress(void* out, int32_t frames, int flags) override;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    int32_t bytesPerFrame = 1;
    uint32_t position = 0;
    uint32_t total = 0;
};

// Codec 1. A packet of 4096 frames starts with each channel's 16-bit sample and 6-bit
// step index; every later frame is one code of `codeSize` bits per channel.
class AdpcmSoundDecoder : public SoundDecoder {
public:
    static constexpr int32_t kPacketFrames = 4096;
    static const int16_t kStepTable[89];

    int32_t decompress(void* out, int32_t frames, int flags) override;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    bool hasBits(int count) const { return bitCount >= count || dataPos < dataEnd; }
    void fill();
    int32_t readBits(int count);
    int32_t readSigned16();
    // Decodes up to `frames` frames into out (or nowhere); returns the frames decoded.
    int32_t decodeFrames(int16_t* out, int32_t frames);
    void skipPackets(int32_t packets);

    bool stereo = false;
    bool is16Bit = true;
    int codeSize = 0;
    int32_t sample[2] = {};
    int32_t index[2] = {};
    uint32_t frameCounter = 0;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    const uint8_t* dataPos = nullptr;
    const uint8_t* dataEnd = nullptr;
};

// Codec 2, over the MPEG audio decoder; converts rate and channels to the record's. A
// stream record (`framesPerMs` set) takes one packet per setup, each read from its start.
class Mp3SoundDecoder : public SoundDecoder {
public:
    static constexpr int32_t kPcmBufferBytes = 10240;
    static constexpr int32_t kReservoirSamples = 4608;

    void setup(SoundRecord* rec, bool reset, int scanAll) override;
    void restart(SoundRecord* rec) override { setup(rec, true, 0); }
    int32_t decompress(void* out, int32_t frames, int flags) override;
    int status() const override { return lastStatus; }
    bool usesBuffer(const uint8_t* start, uint32_t length) const override {
        return core && core->usesBuffer(start, length);
    }

protected:
    void init(const SoundRecord*, bool) override {}

private:
    int32_t decodeFrames(int16_t* out, int32_t frames);
    int32_t drainPcm(int16_t* out, int32_t frames);
    void skipByHeaders(int64_t target);
    bool coreIsUsable() const { return core != nullptr; }

    std::unique_ptr<MpegAudioDecoder> core = std::make_unique<MpegAudioDecoder>();
    int16_t pcm[kPcmBufferBytes / 2] = {};
    uint32_t inputOffset = 0;
    int32_t pcmBytes = 0;
    int64_t framesToSkip = 0;
    double decodedRate = 44100;
    int decodedChannels = 2;
    uint32_t lastDataLength = 0;
    int lastStatus = 0;
    const uint8_t* lastData = nullptr;
    // Decoded-rate frames passed over by headers in the current call.
    int64_t headerSkipped = 0;
};

// Codecs 4 to 6: mono 16-bit frames from 64-byte blocks of 256 samples. A setup with reset
// starts a sound over (fresh transform state, nothing buffered); one without hands over the
// next packet of a stream, whose blocks continue the previous ones.
class NellymoserSoundDecoder : public SoundDecoder {
public:
    NellymoserSoundDecoder();
    ~NellymoserSoundDecoder() override;
    int32_t decompress(void* out, int32_t frames, int flags) override;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    bool bufferUsedUp() const { return bufferIndex >= kNellymoserBlockSamples; }
    bool decodeNextBlock();

    NellymoserHandle* handle = nullptr;
    int16_t buffer[kNellymoserBlockSamples] = {};
    int32_t bufferIndex = kNellymoserBlockSamples;
    uint32_t dataOffset = 0;
};

// Codecs 7 and 8.
class G711SoundDecoder : public SoundDecoder {
public:
    static constexpr int32_t kRingBytes = 1280;
    static constexpr int kConcealFrameSize = 80;

    int32_t decompress(void* out, int32_t frames, int flags) override;
    int32_t concealLoss(void* out, int32_t frames) override;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    bool ringIsEmpty() const { return fill < 0; }
    void appendPacket();
    void toConcealer(const int16_t* samples, int32_t count);

    uint8_t ring[kRingBytes] = {};
    int32_t readIndex = 0;
    int32_t fill = -1;
    uint32_t packetOffset = 0;
    bool packetConsumed = false;
    G711Concealer concealer{kConcealFrameSize};
    int16_t pending[kConcealFrameSize] = {};
    int pendingCount = 0;
};

// Codec 11: wideband frames of 320 samples at 16 kHz through the Speex library.
class SpeexSoundDecoder : public SoundDecoder {
public:
    static constexpr int32_t kFrameSamples = 320;
    static constexpr int kMaxPendingBits = 10000;

    SpeexSoundDecoder();
    ~SpeexSoundDecoder() override;
    int32_t decompress(void* out, int32_t frames, int flags) override;
    int32_t concealLoss(void* out, int32_t frames) override;
    int activity() const override;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    bool frameUsedUp() const { return frameIndex >= kFrameSamples; }
    void openState();

    void* state = nullptr;
    std::unique_ptr<SpeexBits> bits;
    int16_t frame[kFrameSamples] = {};
    int32_t frameIndex = kFrameSamples;
    // The record's data is still to be read into the bit stream.
    bool dataPending = false;
    bool wholeSound = false;
};

// Codec 16: a ring of 16-bit stereo frames that the sampleData handlers fill.
class SampleDataSoundDecoder : public SoundDecoder {
public:
    static constexpr int32_t kRingFrames = 44100;

    int32_t decompress(void* out, int32_t frames, int flags) override;
    int32_t framesAvailable() const override;
    // Appends frames to the ring (the main thread); returns the frames taken.
    int32_t write(const int16_t* frames, int32_t count);
    void setRingLength(int32_t frames);
    void signalEnd();
    int64_t position() const;

protected:
    void init(const SoundRecord* rec, bool reset) override;

private:
    int32_t availableLocked() const;

    mutable std::mutex ringLock;
    std::vector<int16_t> ring = std::vector<int16_t>(size_t(kRingFrames) * 2);
    int32_t pending = 0;
    int64_t consumed = 0;
    bool ended = false;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t ringLength = kRingFrames;
    int32_t largestBatch = 0;
};

}  // namespace coreplayer
