#pragma once
// What a test or a headless run sees of an audio queue (AudioQueue.h): pumping a capture
// queue on the clock source, the bytes and buffers it played, and one-shot failures of
// the queue calls.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"

namespace host {

struct PlayedAudioBuffer {
    uint32_t bytes;
    uintptr_t userData;  // the buffer's user data when it was enqueued
    uint64_t startNanos;
};

// Plays every queued buffer whose end time has come, in order, calling back for each
// from the calling thread; answers how many were played. Nothing for another form or a
// queue that is not running.
uint32_t audioQueuePumpDue(AudioQueueRef queue);
// The same for every queue not yet disposed of, in no particular order: a headless run
// that does not know its outputs' queues advances them all.
uint32_t audioQueuePumpAllDue();
AudioQueueOutputForm audioQueueForm(AudioQueueRef queue);
std::vector<uint8_t> audioQueueCapturedBytes(AudioQueueRef queue);
std::vector<PlayedAudioBuffer> audioQueuePlayedBuffers(AudioQueueRef queue);
uint32_t audioQueueQueuedCount(AudioQueueRef queue);
// Writes the bytes played so far as a RIFF WAVE file in the queue's format; false when
// the file cannot be written.
bool audioQueueWriteWav(AudioQueueRef queue, const std::string& path);
// Writes `samples`, integer PCM in `format`, as a RIFF WAVE file; false when the file
// cannot be written.
bool writeWavFile(const std::string& path, const AudioStreamBasicDescription& format,
                  const std::vector<uint8_t>& samples);
// The same into an open file, which the caller closes; false when a write fails.
bool writeWavFile(std::FILE* file, const AudioStreamBasicDescription& format,
                  const std::vector<uint8_t>& samples);

// Sees every buffer a queue that is not the device's plays from now on, across the
// queues outputs open and dispose of: its queue's format, the time it began to be
// heard and its bytes. It is called in play order on the thread that plays, with that
// queue's state locked, so it calls no queue function. Null removes it.
using AudioCaptureRecorder = std::function<void(const AudioStreamBasicDescription& format,
                                                uint64_t startNanos, const uint8_t* bytes, uint32_t size)>;
void setAudioCaptureRecorder(AudioCaptureRecorder recorder);

enum class AudioQueueCall { kNewOutput, kStart, kEnqueue, kGetParameter };
// The next call of that kind fails with `status` (once).
void failNextAudioQueueCall(AudioQueueCall call, OSStatus status);
// Drops the failures not used yet.
void clearAudioQueueFailures();

}  // namespace host
