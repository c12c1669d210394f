/*
 * Feeds a sound channel from a queue of packets that each own their bytes. The queue and its two
 * frame counters are shared with the mix, so the methods called from outside it take the mixer's
 * sound lock, while `nextStreamPacket` expects it to be held already.
 */
#include "player/core/StreamSoundChannel.h"

#include <algorithm>
#include <utility>

namespace coreplayer {

StreamSoundChannel::StreamSoundChannel(SoundChannelHost* host, uint32_t format, uint32_t framesPerPacket)
    : CSoundChannel(host, &record) {
    isStream = true;
    record.format = format;
    record.sampleCount = framesPerPacket;
    record.framesPerMs = framesPerPacket;
    record.complete = 1;
}

bool StreamSoundChannel::nextStreamPacket() {
    if (m_queue.empty()) return false;
    m_playing = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedFrames -= m_playing.frames;
    m_framesTaken += m_playing.frames;
    // The record only points into `m_playing`, which must keep these bytes until the next packet
    // replaces it.
    record.data = m_playing.bytes.data();
    record.dataLength = uint32_t(m_playing.bytes.size());
    record.sampleCount = m_playing.frames;
    if (decoder) decoder->setup(&record, false, record.setupFlag);
    return true;
}

void StreamSoundChannel::queuePacket(const uint8_t* data, uint32_t length, uint32_t frames) {
    // Copied before the lock is taken: the audio thread waits for that lock.
    Packet packet{std::vector<uint8_t>(data, data + length), frames};
    // Read once, so that lock and unlock reach the same mixer.
    SoundMix* owner = mixer;
    if (owner) owner->soundLock().lock();
    m_queuedFrames += frames;
    m_queue.push_back(std::move(packet));
    if (owner) owner->soundLock().unlock();
}

uint32_t StreamSoundChannel::queuedFrames() {
    SoundMix* owner = mixer;
    if (owner) owner->soundLock().lock();
    const uint32_t frames = m_queuedFrames;
    if (owner) owner->soundLock().unlock();
    return frames;
}

uint64_t StreamSoundChannel::framesMixed() {
    SoundMix* owner = mixer;
    if (owner) owner->soundLock().lock();
    // A packet counts whole when taken: 3000 frames taken with 400 left give 2600.
    const uint64_t frames = m_framesTaken - uint64_t(std::max(chunkLeft, 0));
    if (owner) owner->soundLock().unlock();
    return frames;
}

}  // namespace coreplayer
