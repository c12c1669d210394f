/*
 * Runs a thread that makes synthetic video frames on a fixed schedule and hands them to a
 * delegate. `startRunning` fixes the device identifier, size and rate before creating the thread,
 * which then reads them without the mutex. The mutex and condition variable guard only `stopping`,
 * through which `stopRunning` ends the wait and then joins.
 */
#include "host/avfoundation/AVCaptureSession.h"

#include <algorithm>
#include <cmath>

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"

namespace host {

AVCaptureSession::AVCaptureSession() {
    pthread_mutex_init(&mutex, nullptr);
    Zunder::vmpiCondVarInit(&changed);
}

AVCaptureSession::~AVCaptureSession() {
    // Must come first: the thread uses the mutex and condition variable, and destroying a
    // `std::thread` that is still joinable terminates the process.
    stopRunning();
    pthread_cond_destroy(&changed);
    pthread_mutex_destroy(&mutex);
}

// The real Low preset is 192 x 144.
AVCaptureSession::Size AVCaptureSession::presetSize(const std::string& name) {
    if (name == AVCaptureSessionPreset1280x720 || name == AVCaptureSessionPresetHigh) return {1280, 720};
    if (name == AVCaptureSessionPreset640x480) return {640, 480};
    if (name == AVCaptureSessionPresetMedium) return {480, 360};
    if (name == AVCaptureSessionPresetLow) return {192, 144};
    // A width of 0 marks an unknown name; `canSetSessionPreset` tests for it, so
    // `setSessionPreset` keeps the old preset.
    return {};
}

void AVCaptureSession::setSessionPreset(const std::string& name) {
    if (canSetSessionPreset(name)) preset = name;
}

bool AVCaptureSession::addInput(const AVCaptureDevice& inputDevice) {
    if (input || !inputDevice.hasInput) return false;
    // Keeps a pointer, not a copy, so changes made to the device afterwards count at the next
    // start.
    input = &inputDevice;
    return true;
}

// Needs an input; `startRunning` checks for one first. With a range of 2 to 30, a duration of 1/15
// s gives 15, 1/60 s gives 60 and is cut to 30, and 1 s gives 1 and is raised to 2.
int32_t AVCaptureSession::grantedRate() const {
    const AVFrameRateRange range = input->videoSupportedFrameRateRanges.empty()
                                       ? AVFrameRateRange{1, 30}
                                       : input->videoSupportedFrameRateRanges.front();
    // A duration is set when it is a positive number of seconds; an unset one is invalid.
    auto isSet = [](CMTime d) { return CMTimeIsNumeric(d) && d.value > 0; };
    const CMTime duration =
        isSet(connectionMinFrameDuration) ? connectionMinFrameDuration : input->activeVideoMinFrameDuration;
    double wanted =
        isSet(duration) ? double(duration.timescale) / double(duration.value) : range.maxFrameRate;
    // `std::clamp` is undefined when its upper bound is below its lower one; the `max` rules that
    // out for a reversed range.
    wanted = std::clamp(wanted, range.minFrameRate, std::max(range.minFrameRate, range.maxFrameRate));
    // Rounds to the nearest whole rate, so 30000/1001 becomes 30. The floor of 1 keeps
    // `frameQueue` from dividing by zero.
    return std::max(1, int32_t(std::lround(wanted)));
}

void AVCaptureSession::setSampleBufferDelegate(SampleBufferDelegate newDelegate) {
    delegate = std::move(newDelegate);
}

void AVCaptureSession::startRunning() {
    if (running || !input) return;
    device = input->uniqueID;
    size = presetSize(preset);
    rate = grantedRate();
    pthread_mutex_lock(&mutex);
    stopping = false;
    pthread_mutex_unlock(&mutex);
    delivered = 0;
    running = true;
    // Read before the thread exists, so a slow thread start does not shift the schedule.
    const uint64_t startedAt = Zunder::clockSource().monotonicNanos();
    thread = std::thread([this, startedAt] { frameQueue(startedAt); });
}

void AVCaptureSession::stopRunning() {
    if (!running) return;
    pthread_mutex_lock(&mutex);
    // Set under the mutex, so the thread cannot test the flag, miss the broadcast and then go to
    // sleep.
    stopping = true;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&mutex);
    // The mutex must be free by now, as the thread takes it again before it can see `stopping` and
    // leave.
    thread.join();
    running = false;
}

// Frame n is due at start + n intervals; a thread that falls behind delivers the frames
// it missed one after another, each with its own number.
void AVCaptureSession::frameQueue(uint64_t startedAt) {
    pthread_setname_np(pthread_self(), "frame-queue");
    Zunder::ClockSource& clock = Zunder::clockSource();
    const uint64_t interval = 1'000'000'000ull / uint64_t(rate);
    std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
    uint64_t frameNumber = 0;
    pthread_mutex_lock(&mutex);
    while (!stopping) {
        // Counted from the start rather than from the previous frame, so delays do not add up. At
        // 30 frames a second the interval is 33333333 ns.
        const uint64_t due = startedAt + (frameNumber + 1) * interval;
        const uint64_t now = clock.monotonicNanos();
        if (now < due) {
            clock.timedWait(&changed, &mutex, due - now);
            // The wait may end early or because of a stop, so both conditions are tested again.
            continue;
        }
        ++frameNumber;
        // The delegate runs unlocked, so `stopRunning` can set the flag meanwhile instead of
        // blocking on the mutex.
        pthread_mutex_unlock(&mutex);
        // The number has already advanced, so an unplugged device leaves a gap in the numbering
        // instead of delaying later frames.
        if (AVCaptureDevice::isConnected(device)) {
            fill(pixels, frameNumber);
            // Points into `pixels`, which the next frame overwrites; a delegate that keeps the
            // image must copy it.
            CMSampleBuffer buffer{pixelFormat, size.width, size.height,  size.width * 4,
                                  frameNumber, due,        pixels.data()};
            if (delegate) delegate(buffer);
            delivered.fetch_add(1);
        }
        pthread_mutex_lock(&mutex);
    }
    pthread_mutex_unlock(&mutex);
}

// The casts wrap at 256: pixel (300, 2) of frame 257 is written as 44, 2, 1, 255.
void AVCaptureSession::fill(std::vector<uint8_t>& pixels, uint64_t frameNumber) const {
    uint8_t* out = pixels.data();
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
            *out++ = uint8_t(x);
            *out++ = uint8_t(y);
            *out++ = uint8_t(frameNumber);
            *out++ = 0xFF;
        }
}

}  // namespace host
