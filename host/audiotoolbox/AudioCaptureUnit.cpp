#include "host/audiotoolbox/AudioCaptureUnit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"

namespace host {

namespace {

std::mutex& captureSignalLock() {
    static std::mutex lock;
    return lock;
}

CaptureSignal& currentCaptureSignal() {
    static CaptureSignal signal;
    return signal;
}

uint32_t nextNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

class CaptureLocked {
public:
    explicit CaptureLocked(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~CaptureLocked() { pthread_mutex_unlock(&mutex); }
    CaptureLocked(const CaptureLocked&) = delete;
    CaptureLocked& operator=(const CaptureLocked&) = delete;

private:
    pthread_mutex_t& mutex;
};

}  // namespace

void setCaptureSignal(const CaptureSignal& signal) {
    std::lock_guard<std::mutex> hold(captureSignalLock());
    currentCaptureSignal() = signal;
}

CaptureSignal captureSignal() {
    std::lock_guard<std::mutex> hold(captureSignalLock());
    return currentCaptureSignal();
}

AudioCaptureUnit::AudioCaptureUnit() {
    pthread_mutex_init(&mutex, nullptr);
    Zunder::vmpiCondVarInit(&changed);
}

AudioCaptureUnit::~AudioCaptureUnit() {
    pthread_cond_destroy(&changed);
    pthread_mutex_destroy(&mutex);
}

bool AudioCaptureUnit::open(int32_t rate, int channels, int32_t framesPerBuffer) {
    if (rate <= 0 || channels < 1 || channels > 2 || framesPerBuffer <= 0) return false;
    CaptureLocked hold(mutex);
    sampleRate = rate;
    channelCount = channels;
    frames = framesPerBuffer;
    openedAt = Zunder::clockSource().monotonicNanos();
    captured = 0;
    dropped = 0;
    sampleCounter = 0;
    filled.clear();
    exiting = false;
    opened = true;
    return true;
}

void AudioCaptureUnit::close() {
    CaptureLocked hold(mutex);
    opened = false;
    filled.clear();
    pthread_cond_broadcast(&changed);
}

bool AudioCaptureUnit::isOpen() {
    CaptureLocked hold(mutex);
    return opened;
}

void AudioCaptureUnit::requestExit() {
    CaptureLocked hold(mutex);
    exiting = true;
    pthread_cond_broadcast(&changed);
}

bool AudioCaptureUnit::exitRequested() {
    CaptureLocked hold(mutex);
    return exiting;
}

uint32_t AudioCaptureUnit::readyBuffers() {
    CaptureLocked hold(mutex);
    if (opened) captureDue(Zunder::clockSource().monotonicNanos());
    return uint32_t(filled.size());
}

uint64_t AudioCaptureUnit::droppedBuffers() {
    CaptureLocked hold(mutex);
    return dropped;
}

bool AudioCaptureUnit::read(std::vector<int16_t>& out, bool& gotData) {
    CaptureLocked hold(mutex);
    if (exiting) return false;
    if (opened) captureDue(Zunder::clockSource().monotonicNanos());
    if (!filled.empty()) {
        out = std::move(filled.front());
        filled.pop_front();
        gotData = true;
        return true;
    }
    gotData = false;
    Zunder::clockSource().timedWait(&changed, &mutex, kReadWaitNanos);
    return !exiting;
}

// Under the mutex: every buffer whose end time has come is captured.
void AudioCaptureUnit::captureDue(uint64_t now) {
    const double bufferNanos = double(frames) * 1e9 / sampleRate;
    while (double(openedAt) + double(captured + 1) * bufferNanos <= double(now)) {
        std::vector<int16_t> buffer(size_t(frames) * size_t(channelCount));
        generate(buffer);
        filled.push_back(std::move(buffer));
        ++captured;
        if (filled.size() > size_t(kBufferCount)) {
            filled.pop_front();
            ++dropped;
        }
    }
}

void AudioCaptureUnit::generate(std::vector<int16_t>& buffer) {
    const CaptureSignal signal = captureSignal();
    if (signal.kind == CaptureSignalKind::kNoise && sampleCounter == 0)
        noiseState = signal.seed ? signal.seed : 1;
    for (int32_t i = 0; i < frames; ++i, ++sampleCounter) {
        int32_t value = 0;
        switch (signal.kind) {
            case CaptureSignalKind::kSilence:
                break;
            case CaptureSignalKind::kTone:
                value =
                    int32_t(std::lrint(signal.amplitude * std::sin(2 * std::numbers::pi * signal.frequency *
                                                                   double(sampleCounter) / sampleRate)));
                break;
            case CaptureSignalKind::kNoise:
                value =
                    int32_t(nextNoise(noiseState) % uint32_t(2 * signal.amplitude + 1)) - signal.amplitude;
                break;
            case CaptureSignalKind::kPattern:
                if (!signal.pattern.empty()) value = signal.pattern[sampleCounter % signal.pattern.size()];
                break;
        }
        const auto sample = int16_t(std::clamp(value, -32768, 32767));
        for (int c = 0; c < channelCount; ++c) buffer[size_t(i) * size_t(channelCount) + size_t(c)] = sample;
    }
}

}  // namespace host
