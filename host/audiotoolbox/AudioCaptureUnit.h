#pragma once
// The audio input a microphone records from. Two units exist: the queue-based capture
// (one per device: eight buffers of the device's frame size, `maxLevel` 16384) and the
// shared voice-processing unit (echo cancellation and gain control; `maxLevel` 4096).
//
// Here the hardware is a PCM generator that the process scripts (`setCaptureSignal`):
// silence, a tone, seeded noise or a recorded pattern played in a loop. Captured audio
// arrives in buffers of the unit's frame size as the clock source moves on; the unit
// keeps the newest eight and drops older ones the reader did not take. Samples are
// 16-bit at the unit's rate, one channel or two carrying the same signal, and the
// generator's sample counter runs on from one buffer to the next, so a tone is
// continuous across buffers.
//
// Threads: `read` runs on the microphone's capture thread, the rest on the main thread.
// `read` waits on the clock source for the next buffer (at most 20 ms at a time) and
// answers false once `requestExit` was called, waking a wait in progress at once.

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace host {

enum class CaptureSignalKind { kSilence, kTone, kNoise, kPattern };

struct CaptureSignal {
    CaptureSignalKind kind = CaptureSignalKind::kSilence;
    double frequency = 440;        // tone
    int32_t amplitude = 8000;      // tone and noise peak
    uint32_t seed = 1;             // noise
    std::vector<int16_t> pattern;  // recorded samples, looped
};

// What every unit made from now on hears; a unit open now switches at its next buffer.
void setCaptureSignal(const CaptureSignal& signal);
CaptureSignal captureSignal();

class AudioCaptureUnit {
public:
    static constexpr int kBufferCount = 8;
    static constexpr uint64_t kReadWaitNanos = 20'000'000;

    virtual ~AudioCaptureUnit();

    // 16-bit PCM; false for a rate, channel count or frame size that is not positive.
    bool open(int32_t rate, int channels, int32_t framesPerBuffer);
    void close();
    bool isOpen();
    // Copies the oldest filled buffer into `out` and sets `gotData`; with none ready it
    // waits up to 20 ms and reports no data. False once the capture thread should exit.
    bool read(std::vector<int16_t>& out, bool& gotData);
    void requestExit();
    bool exitRequested();

    virtual int32_t maxLevel() const = 0;
    virtual bool isVoiceProcessing() const = 0;

    int32_t rate() const { return sampleRate; }
    int channels() const { return channelCount; }
    int32_t framesPerBuffer() const { return frames; }
    // Buffers captured and not read yet.
    uint32_t readyBuffers();
    // Buffers dropped because the reader fell more than eight behind.
    uint64_t droppedBuffers();

protected:
    AudioCaptureUnit();

private:
    void captureDue(uint64_t now);
    void generate(std::vector<int16_t>& buffer);

    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool opened = false;
    bool exiting = false;
    int32_t sampleRate = 0;
    int channelCount = 1;
    int32_t frames = 0;
    uint64_t openedAt = 0;
    uint64_t captured = 0;  // buffers captured since open
    uint64_t dropped = 0;
    uint64_t sampleCounter = 0;
    uint32_t noiseState = 1;
    std::deque<std::vector<int16_t>> filled;
};

// The queue-based capture of one device.
class QueueCaptureUnit final : public AudioCaptureUnit {
public:
    int32_t maxLevel() const override { return 16384; }
    bool isVoiceProcessing() const override { return false; }
};

// The voice-processing unit; it counts as one from API version 55.
class VoiceProcessingUnit final : public AudioCaptureUnit {
public:
    explicit VoiceProcessingUnit(int32_t apiVersion) : apiVersion(apiVersion) {}
    int32_t maxLevel() const override { return 4096; }
    bool isVoiceProcessing() const override { return apiVersion > 54; }

private:
    int32_t apiVersion;
};

}  // namespace host
