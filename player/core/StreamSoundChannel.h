#pragma once
// The mixer's channel of a timeline's streaming sound.
//
// The timeline's stream reader runs on the main thread, a few output buffers ahead of
// what is heard, and queues a copy of each block it reads as one packet; the mix takes
// the packets one at a time under the sound lock (`nextStreamPacket`) and never reads
// the movie's buffer, which may grow and move while the movie loads. The record holds
// the packet being played: its bytes, its frames and, for the first packet only, the
// frames its decoder drops at its start.

#include <cstdint>
#include <deque>
#include <vector>

#include "media/sound/SoundMix.h"
#include "media/sound/SoundRecord.h"

namespace coreplayer {

class StreamSoundChannel final : public CSoundChannel {
public:
    // A stream of `format` whose packets carry `framesPerPacket` frames, one per movie
    // frame.
    StreamSoundChannel(SoundChannelHost* host, uint32_t format, uint32_t framesPerPacket);

    bool nextStreamPacket() override;
    // On the main thread: one block of the stream, its frames at the sound's rate.
    void queuePacket(const uint8_t* data, uint32_t length, uint32_t frames);
    // The frames queued and not yet taken by the mix.
    uint32_t queuedFrames();
    // The frames of the stream the mix has put into its buffers.
    uint64_t framesMixed();

    SoundRecord record;

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        uint32_t frames = 0;
    };
    std::deque<Packet> m_queue;
    Packet m_playing;
    uint32_t m_queuedFrames = 0;
    uint64_t m_framesTaken = 0;
};

}  // namespace coreplayer
