#pragma once
// The sound mixer's channel of a buffered stream's audio. The mix pulls PCM through the
// channel's decoder, a `StreamAudioSource`, which asks the stream for it; what the
// channel has been heard to play is the stream's media clock.
//
// The channel is a stream channel of the mixer whose every packet is the same open-ended
// budget of 1048576 frames: a pull that gets nothing leaves the rest of the output buffer
// silent, and the next buffer asks again. A starved channel (the stream began buffering)
// gives up the buffer at once.
//
// Threads: the mixer's thread calls `nextStreamPacket`, `bufferPlayed` and the source's
// `decompress` with the sound lock held; the stream reads `clockReading` on its own
// threads, so what it reads is atomic. `detach` runs under the sound lock, after which
// the source never calls the stream again.

#include <atomic>
#include <cstdint>

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundRecord.h"
#include "media/stream/MediaClock.h"

namespace coreplayer {

class StreamAudioChannel;

// Where a stream channel's samples come from.
class StreamAudioPull {
public:
    virtual ~StreamAudioPull() = default;
    // Up to `frames` sample frames into `out` in the channel's format; the frames given.
    virtual int32_t pullStreamAudio(uint8_t* out, int32_t frames, StreamAudioChannel& channel) = 0;
};

// The channel's decoder: each decode is a pull from the stream.
class StreamAudioSource final : public SoundDecoder {
public:
    StreamAudioSource(StreamAudioPull* pull, StreamAudioChannel& channel)
        : m_pull(pull), m_channel(channel) {}
    int32_t decompress(void* out, int32_t frames, int flags) override;
    void detach() { m_pull = nullptr; }

protected:
    void init(const SoundRecord*, bool) override {}

private:
    StreamAudioPull* m_pull;
    StreamAudioChannel& m_channel;
};

class StreamAudioChannel final : public CSoundChannel {
public:
    static constexpr uint32_t kBudgetFrames = 0x100000;

    // `formatWord`: the flag bits (rate, 16-bit, stereo) of the PCM the stream gives.
    StreamAudioChannel(SoundChannelHost* host, StreamAudioPull* pull, uint32_t formatWord);

    bool nextStreamPacket() override;
    void bufferPlayed(uint32_t bufferIndex, uint32_t timeMs) override;

    // Under the sound lock (the mixer's thread, inside a pull).
    void markStarved() { starved = true; }
    void markEnded();
    // With the sound lock held: the stream is going.
    void detach();

    StreamAudioChannelClock clockReading() const;
    // One hour of samples went to the clock's time base.
    void rewindHeard(uint32_t samples);
    uint32_t formatWord() const { return record.format & kSoundFormatLayoutMask; }

    SoundRecord record;

private:
    StreamAudioSource* m_source;
    std::atomic<uint32_t> m_heard{0};
    std::atomic<bool> m_ended{false};
};

}  // namespace coreplayer
