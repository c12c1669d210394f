#pragma once
// The output device of one live sound stream over an audio queue of eight buffers of
// 100 ms (40 ms for the G.711 and Speex codecs). Chunks the stream hands over wait in
// the pending list; each queue callback copies the whole chunks that fit into the
// buffer it refills (half a buffer of silence when none is there) and tops the list up
// from the stream.
//
// Invariants: the pending list and its count change only under the device's lock; a
// chunk is in the pending list or back with the stream, never both. Once stopped the
// device is not `enabled` again, and a callback of a device that is not enabled
// enqueues nothing. The queue is stopped outside the device's lock, since stopping
// waits for a callback in progress, which takes that lock.

#include <array>
#include <atomic>
#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"
#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/LiveSoundStream.h"

namespace ios {

class AudioQueueSoundOutput {
public:
    static constexpr uint32_t kQueueBuffers = 8;
    static constexpr uint32_t kMaxPending = 5;
    static constexpr uint32_t kTopUpChunks = 2;

    explicit AudioQueueSoundOutput(coreplayer::LiveSoundStream& stream);
    ~AudioQueueSoundOutput();
    AudioQueueSoundOutput(const AudioQueueSoundOutput&) = delete;
    AudioQueueSoundOutput& operator=(const AudioQueueSoundOutput&) = delete;

    // Bytes per queue buffer for a stream's format and rate.
    static uint32_t bufferBytesFor(uint32_t format, uint32_t sampleRate);

    bool start();
    void stop();
    void close();
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const { return m_paused; }
    void enqueueChunk(coreplayer::SoundChunk* chunk);

    bool running() const { return m_running; }
    bool enabled() const { return m_enabled; }
    uint32_t pendingCount();
    uint32_t bufferBytes() const { return m_bufferBytes; }
    host::AudioQueueRef queue() const { return m_queue; }

private:
    static void fillCallback(void* userData, host::AudioQueueRef queue, host::AudioQueueBufferRef buffer);
    static void interruptionListener(void* clientData, uint32_t interruptionState);
    void fill(host::AudioQueueRef queue, host::AudioQueueBufferRef buffer);
    void createQueue();
    void appendPending(coreplayer::SoundChunk* chunk);

    coreplayer::LiveSoundStream& m_stream;
    std::atomic<bool> m_paused{false};
    host::AudioQueueRef m_queue = nullptr;
    std::array<host::AudioQueueBufferRef, kQueueBuffers> m_buffers{};
    coreplayer::SoundChunk* m_pendingHead = nullptr;
    coreplayer::SoundChunk* m_pendingTail = nullptr;
    uint32_t m_pendingCount = 0;
    std::atomic<bool> m_running{false};
    uint32_t m_bufferBytes = 0;
    bool m_listenerRegistered = false;
    std::atomic<bool> m_enabled{true};
    Zunder::PlatformCriticalSection m_lock;
};

}  // namespace ios
