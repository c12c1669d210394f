/*
 * Feeds the mixer PCM pulled from the stream and publishes how much of it has been heard. The
 * mixer's decoding goes through the source to the pull object until `detach`, while `bufferPlayed`
 * copies the mixer's total into an atomic that `clockReading` can take without the sound lock.
 */
#include "media/stream/StreamAudioChannel.h"

#include <algorithm>
#include <memory>

namespace coreplayer {

int32_t StreamAudioSource::decompress(void* out, int32_t frames, int) {
    if (!m_pull || frames < 1) return 0;
    if (out) return m_pull->pullStreamAudio(static_cast<uint8_t*>(out), frames, m_channel);
    // A channel the pass has no room for still moves on, in silence.
    uint8_t scratch[4096];
    const int32_t frameBytes = soundBytesPerFrame(m_channel.record.format);
    // Capped by the scratch space, so it may give fewer frames than asked: at 4 bytes a frame,
    // 1024.
    return m_pull->pullStreamAudio(scratch, std::min(frames, int32_t(sizeof scratch) / frameBytes),
                                   m_channel);
}

StreamAudioChannel::StreamAudioChannel(SoundChannelHost* host, StreamAudioPull* pull, uint32_t formatWord)
    : CSoundChannel(host, &record) {
    isStream = true;
    record.format = kSoundPcmLittleEndian << kSoundCodecShift | (formatWord & kSoundFormatLayoutMask);
    record.sampleCount = kBudgetFrames;
    record.complete = 1;
    auto source = std::make_unique<StreamAudioSource>(pull, *this);
    // The decoder pointer owns the source; this plain pointer is kept for `detach`.
    m_source = source.get();
    decoder = std::move(source);
}

bool StreamAudioChannel::nextStreamPacket() {
    starved = false;
    record.sampleCount = kBudgetFrames;
    return true;
}

void StreamAudioChannel::bufferPlayed(uint32_t bufferIndex, uint32_t timeMs) {
    CSoundChannel::bufferPlayed(bufferIndex, timeMs);
    m_heard.store(playedTotal, std::memory_order_relaxed);
}

void StreamAudioChannel::markEnded() {
    record.sampleCount = 0;
    m_ended = true;
}

void StreamAudioChannel::detach() {
    m_source->detach();
}

StreamAudioChannelClock StreamAudioChannel::clockReading() const {
    StreamAudioChannelClock reading;
    reading.samplesPlayed = m_heard.load(std::memory_order_relaxed);
    reading.ended = m_ended;
    return reading;
}

void StreamAudioChannel::rewindHeard(uint32_t samples) {
    // The `min` stops the unsigned total from wrapping: rewinding 300 from 100 gives 0.
    playedTotal -= std::min(playedTotal, samples);
    m_heard.store(playedTotal, std::memory_order_relaxed);
}

}  // namespace coreplayer
