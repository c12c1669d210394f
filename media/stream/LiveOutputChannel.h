#pragma once
// The output channel of a stream's live audio output (buffer time 0). The live output
// plays on a platform output of its own; this channel is listed in the player's sound
// mixer so that what the output plays is analysed with the mixed sound
// (`SoundMixer.computeSpectrum`) under the security context of the stream's samples,
// whose verdict for every reader is the channel's sample-access mode (allowed or not,
// as the server's "|RtmpSampleAccess" last said). It is `heardElsewhere`: the mix never
// plays it a second time.
//
// What the output plays comes in as 16-bit PCM at the output's rate and channel count
// and waits, as 44.1 kHz stereo, in a ring of at most `kHeldFrames` frames (the oldest
// go first) until the mixer's pass takes it; a pass that finds none reads silence.
//
// Threads: `takePlayed` runs on the threads of the live output (receiving, callback);
// the mixer's thread pulls with the sound lock held. The ring has a lock of its own,
// taken last and around no call. The channel joins and leaves the mixer on the main
// thread with no stream lock held, after the live output has stopped.

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/stream/StreamAudioChannel.h"

namespace coreplayer {

class SoundMix;

class LiveOutputChannel final : private StreamAudioPull {
public:
    static constexpr uint32_t kHeldFrames = 16384;
    // 44.1 kHz, 16-bit, stereo.
    static constexpr uint32_t kFormatWord = 0xF;

    LiveOutputChannel() = default;
    ~LiveOutputChannel() override;
    LiveOutputChannel(const LiveOutputChannel&) = delete;
    LiveOutputChannel& operator=(const LiveOutputChannel&) = delete;

    // Lists the channel in `mix` with `samples` as its owner; false when the mixer
    // refused it (the output then plays unanalysed).
    bool join(SoundMix& mix, SoundChannelHost* host, const void* samples, int32_t swfVersion);
    void takePlayed(const int16_t* samples, int32_t frames, int32_t rate, int channels);
    bool isListed() const { return m_channel != nullptr; }
    // Frames waiting for the mixer.
    uint32_t heldFrames();

private:
    int32_t pullStreamAudio(uint8_t* out, int32_t frames, StreamAudioChannel& channel) override;

    SoundMix* m_mix = nullptr;
    StreamAudioChannel* m_channel = nullptr;
    std::mutex m_ringLock;
    std::vector<int16_t> m_ring = std::vector<int16_t>(size_t(kHeldFrames) * 2);
    uint32_t m_first = 0;
    uint32_t m_held = 0;
};

}  // namespace coreplayer
