#pragma once
// The sound mixer's platform output: it plays the mixer's 4096-byte blocks of 44.1 kHz
// 16-bit stereo through an audio queue output, tells the mixer when each block will be
// heard, and follows the audio session (playback mode, speakerphone, interruptions,
// the application resigning active).
//
// The queue has eight buffers of 4096 bytes. A buffer's user data holds the mixer block
// it carries, or a marker: `kFreeBuffer` (filled completely next time) or
// `kUnusedBuffer` (never used yet: filled with a 128-byte primer, so the queue starts
// without waiting for full blocks). Blocks are copied into the queue's own buffers, so
// while the application is active the mixer's buffers of blocks 2 to 7 are given back
// after each play; while it is inactive every free block is queued too.
//
// Invariants: the output is `isOutputOpen` exactly while it holds a queue; `started` is
// set only while that queue runs, and is the one field the queue's thread reads outside
// the sound lock. The buffers' user data change only under the sound lock. The queue's
// callback takes the sound lock and nothing else (it waits for it only while `started`
// holds, so closing the output with the sound lock held cannot deadlock with a callback
// in progress).

#include <array>
#include <atomic>
#include <cstdint>

#include "host/audiotoolbox/AudioQueue.h"
#include "media/sound/SoundMixOutput.h"

namespace ios {

class IosSoundOutput final : public coreplayer::PlatformSoundOutput {
public:
    static constexpr uint32_t kBufferBytes = 4096;
    static constexpr uint32_t kQueueBuffers = 8;
    static constexpr uint32_t kPrimerBytes = 128;
    static constexpr intptr_t kFreeBuffer = -1;
    static constexpr intptr_t kUnusedBuffer = -2;

    explicit IosSoundOutput(coreplayer::SoundMixBuffers& mixer);
    ~IosSoundOutput() override;
    IosSoundOutput(const IosSoundOutput&) = delete;
    IosSoundOutput& operator=(const IosSoundOutput&) = delete;

    void setUseSpeakerphoneForVoice(bool on) override;
    bool useSpeakerphoneForVoice() const override { return m_useSpeakerphone; }
    bool mayCloseWhenIdle() const override { return false; }
    void applyPlaybackMode(coreplayer::SoundPlaybackMode mode) override;
    bool startOutput() override;
    bool stopOutput() override;
    void configure(uint32_t& format, uint32_t& bufferCount, uint32_t& bufferBytes) override;
    void teardown() override { stopOutput(); }
    bool isOutputOpen() const override { return m_queue != nullptr; }
    void prepareBuffer(coreplayer::SoundOutputBuffer&) override {}
    void unprepareBuffer(coreplayer::SoundOutputBuffer&) override {}
    void submitBuffer(coreplayer::SoundOutputBuffer& buffer) override;

    // The application resigns active: free blocks are queued as well from now on and
    // queued at once. The resume hook goes back to two blocks.
    void pauseHook();
    static void resumeHook();
    static bool resignedActive();

    host::OSStatus lastError() const { return m_lastError; }
    float volume() const { return m_volume; }
    host::AudioQueueRef queue() const { return m_queue; }

private:
    static void outputCallback(void* userData, host::AudioQueueRef queue, host::AudioQueueBufferRef buffer);
    static void interruptionListener(void* clientData, uint32_t interruptionState);
    void refillFromQueue(host::AudioQueueBufferRef buffer);
    void handleInterruption(uint32_t interruptionState);
    // Holds the sound lock for the callback while `started`; false once it is not.
    bool enterSoundLockWhileStarted();

    coreplayer::SoundMixBuffers& m_mixer;
    coreplayer::SoundPlaybackMode m_playbackMode = coreplayer::SoundPlaybackMode::kMedia;
    bool m_useSpeakerphone = false;
    host::AudioStreamBasicDescription m_format{};
    host::OSStatus m_lastError = host::noErr;
    host::AudioQueueRef m_queue = nullptr;
    std::array<host::AudioQueueBufferRef, kQueueBuffers> m_buffers{};
    std::atomic<bool> m_started{false};
    float m_volume = -1.0f;
    bool m_interruptionListenerSet = false;
};

}  // namespace ios
