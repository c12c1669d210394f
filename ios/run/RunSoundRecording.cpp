/*
 * Collects the sound of a run into one block of samples by registering itself as the audio
 * capture's recorder. Each buffer arrives in `heard`, which turns its start time into a byte
 * offset and copies it there; `stop` then sets the final length. One mutex guards the samples, the
 * format and the recording flag, so buffers and readers may come from different threads. Call
 * `stop` before `writeWav` if the file should span the whole run.
 */
#include "ios/run/RunSoundRecording.h"

#include <cstring>

#include "host/audiotoolbox/AudioQueueCapture.h"

namespace ios {

namespace {

host::AudioStreamBasicDescription runSoundDefaultFormat() {
    host::AudioStreamBasicDescription format;
    format.mSampleRate = 44100.0;
    format.mFormatID = host::kAudioFormatLinearPCM;
    format.mFormatFlags = host::kLinearPCMFormatFlagIsSignedInteger | host::kLinearPCMFormatFlagIsPacked;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = 2;
    format.mBitsPerChannel = 16;
    return format;
}

// The packet fields are not compared; the rate, layout and sample size decide.
bool runSoundSameFormat(const host::AudioStreamBasicDescription& a,
                        const host::AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

}  // namespace

RunSoundRecording::RunSoundRecording(uint64_t startNanos)
    : m_start(startNanos), m_format(runSoundDefaultFormat()) {
    host::setAudioCaptureRecorder([this](const host::AudioStreamBasicDescription& format, uint64_t startNanos,
                                         const uint8_t* bytes,
                                         uint32_t size) { heard(format, startNanos, bytes, size); });
}

RunSoundRecording::~RunSoundRecording() {
    // The registered callback holds a bare `this`, so it must be taken back before the object
    // goes.
    host::setAudioCaptureRecorder(nullptr);
}

// Reads m_format, so `heard` and `stop` call it with the mutex held. At 44.1 kHz, 1 ms after the
// start is 44.1 frames and gives 44.
uint64_t RunSoundRecording::frameAt(uint64_t nanos) const {
    if (nanos <= m_start) return 0;
    // Whole frames: the time of a frame is that of its first sample.
    return uint64_t(double(nanos - m_start) * m_format.mSampleRate / 1e9);
}

void RunSoundRecording::heard(const host::AudioStreamBasicDescription& format, uint64_t startNanos,
                              const uint8_t* bytes, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A frame size of zero would make the remainder below divide by zero.
    if (!m_recording || format.mBytesPerFrame == 0) return;
    if (!m_formatFixed) {
        m_format = format;
        m_formatFixed = true;
    } else if (!runSoundSameFormat(format, m_format)) {
        return;
    }
    const uint64_t frameBytes = m_format.mBytesPerFrame;
    // Drops a trailing partial frame: with 4-byte frames, 1026 bytes become 1024.
    size -= size % uint32_t(frameBytes);
    // A buffer begun before the start is heard from the start on.
    uint64_t skipped = 0;
    if (startNanos < m_start) {
        // A buffer begun 10 ms early at 44.1 kHz loses 441 frames, 1764 bytes at 4 bytes a frame.
        // Counting whole frames first keeps the cut on a frame boundary.
        skipped = uint64_t(double(m_start - startNanos) * m_format.mSampleRate / 1e9) * frameBytes;
        if (skipped >= size) return;
    }
    const uint64_t at = frameAt(startNanos) * frameBytes;
    const uint64_t length = size - skipped;
    // Growing with zeros fills a gap before the buffer with silence. Where two buffers overlap,
    // the later call overwrites the earlier one; nothing is mixed.
    if (m_samples.size() < at + length) m_samples.resize(at + length, 0);
    std::memcpy(m_samples.data() + at, bytes + skipped, length);
}

void RunSoundRecording::stop(uint64_t endNanos) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recording = false;
    // With no buffer heard, the default format still sets the size: one second gives 44100 frames,
    // 176400 bytes of silence.
    m_samples.resize(frameAt(endNanos) * m_format.mBytesPerFrame, 0);
}

std::vector<uint8_t> RunSoundRecording::samples() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

host::AudioStreamBasicDescription RunSoundRecording::format() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_format;
}

bool RunSoundRecording::writeWav(std::FILE* file) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return host::writeWavFile(file, m_format, m_samples);
}

}  // namespace ios
