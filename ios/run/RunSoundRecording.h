#pragma once
// The sound of a whole headless run: every buffer the capture queues play while the
// recording lives, placed at the time it began to be heard, counted from the
// recording's start. Outputs may open and close their queues during the run; time no
// buffer covers is silence. `stop` ends the run at a time, which fixes the length:
// buffers beyond it are cut there and a quiet end is padded with silence. The format is
// that of the first buffer heard (44.1 kHz 16-bit stereo until one is); a buffer in
// another format is left out.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/audiotoolbox/AudioQueue.h"

namespace ios {

class RunSoundRecording {
public:
    explicit RunSoundRecording(uint64_t startNanos);
    ~RunSoundRecording();
    RunSoundRecording(const RunSoundRecording&) = delete;
    RunSoundRecording& operator=(const RunSoundRecording&) = delete;

    // Ends the recording at `endNanos` (the start when earlier).
    void stop(uint64_t endNanos);
    // The samples so far, and their format.
    std::vector<uint8_t> samples() const;
    host::AudioStreamBasicDescription format() const;
    // Writes the samples as a RIFF WAVE file into an open file; false when a write fails.
    bool writeWav(std::FILE* file) const;

private:
    void heard(const host::AudioStreamBasicDescription& format, uint64_t startNanos, const uint8_t* bytes,
               uint32_t size);
    uint64_t frameAt(uint64_t nanos) const;

    const uint64_t m_start;
    mutable std::mutex m_mutex;
    bool m_recording = true;
    bool m_formatFixed = false;
    host::AudioStreamBasicDescription m_format;
    std::vector<uint8_t> m_samples;
};

}  // namespace ios
