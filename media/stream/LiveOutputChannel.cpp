#include "media/stream/LiveOutputChannel.h"

#include <algorithm>
#include <cstring>

#include "media/sound/SoundMix.h"

namespace coreplayer {

// The mixer no longer reaches the ring once the source is detached under the sound
// lock; the stop then takes the channel off the list.
LiveOutputChannel::~LiveOutputChannel() {
    if (!m_channel) return;
    {
        Zunder::CriticalSectionLocker lock(&m_mix->soundLock());
        m_channel->detach();
    }
    m_channel->stop();
    m_channel->release();
}

bool LiveOutputChannel::join(SoundMix& mix, SoundChannelHost* host, const void* samples, int32_t swfVersion) {
    auto* channel = new StreamAudioChannel(host, this, kFormatWord);
    channel->heardElsewhere = true;
    channel->content = this;
    channel->ownerContext = samples;
    if (!mix.addChannel(channel, swfVersion)) {
        channel->release();
        return false;
    }
    m_mix = &mix;
    m_channel = channel;
    return true;
}

// Each frame of the output's rate becomes 44100 / rate frames by linear steps between
// it and the next (the last one held); mono goes to both sides.
void LiveOutputChannel::takePlayed(const int16_t* samples, int32_t frames, int32_t rate, int channels) {
    if (!samples || frames < 1 || rate < 1 || (channels != 1 && channels != 2)) return;
    const uint64_t outFrames = uint64_t(frames) * 44100 / uint64_t(rate);
    std::lock_guard guard(m_ringLock);
    for (uint64_t i = 0; i < outFrames; ++i) {
        const uint64_t scaled = i * uint64_t(rate);
        const auto at = int32_t(scaled / 44100);
        const auto next = std::min(at + 1, frames - 1);
        const int32_t fraction = int32_t(scaled % 44100);
        int16_t side[2];
        for (int s = 0; s < 2; ++s) {
            const int c = channels == 2 ? s : 0;
            const int32_t from = samples[at * channels + c], to = samples[next * channels + c];
            side[s] = int16_t(from + int32_t(int64_t(to - from) * fraction / 44100));
        }
        if (m_held == kHeldFrames) {
            m_first = (m_first + 1) % kHeldFrames;
            --m_held;
        }
        const uint32_t slot = (m_first + m_held++) % kHeldFrames;
        m_ring[2 * slot] = side[0];
        m_ring[2 * slot + 1] = side[1];
    }
}

uint32_t LiveOutputChannel::heldFrames() {
    std::lock_guard guard(m_ringLock);
    return m_held;
}

int32_t LiveOutputChannel::pullStreamAudio(uint8_t* out, int32_t frames, StreamAudioChannel&) {
    std::lock_guard guard(m_ringLock);
    const uint32_t given = std::min(m_held, uint32_t(std::max(frames, 0)));
    for (uint32_t i = 0; i < given; ++i) {
        const uint32_t slot = (m_first + i) % kHeldFrames;
        std::memcpy(out + 4 * i, &m_ring[2 * slot], 4);
    }
    m_first = (m_first + given) % kHeldFrames;
    m_held -= given;
    return int32_t(given);
}

}  // namespace coreplayer
