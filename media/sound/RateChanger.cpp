/*
 * Changes the playing speed of 16-bit samples in place by running them through a time stretcher.
 * The mono changer does the work, and the stereo one splits its input into two planes with a mono
 * changer for each. Both keep stretcher state between calls, so one changer should serve one
 * stream.
 */
#include "media/sound/RateChanger.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

int32_t MonoRateChanger::process(int16_t* samples, int32_t frames, int32_t capacityFrames, int factor,
                                 int32_t rate) {
    const double speed = speedForFactor(factor);
    if (rate != configuredRate) {
        if (!stretcher.configure(rate, speed)) return std::min(frames, capacityFrames);
        // Stored only after configure succeeds, so a failed rate is tried again on the next call;
        // meanwhile the samples pass through unchanged.
        configuredRate = rate;
    } else if (stretcher.speed() != speed && !stretcher.setSpeed(speed)) {
        return std::min(frames, capacityFrames);
    }
    int lag = -1;
    int needed = 0;
    // The first call offers no output buffer; when it returns false, needed gives the size for the
    // second.
    if (!stretcher.process(samples, frames, nullptr, needed, false, lag)) {
        scratch.resize(size_t(std::max(needed, 1)));
        needed = int(scratch.size());
        if (!stretcher.process(samples, frames, scratch.data(), needed, false, lag)) return 0;
    }
    // Output beyond the caller's capacity is dropped: 1200 frames for a capacity of 1024 lose 176.
    const int32_t written = std::min<int32_t>(needed, capacityFrames);
    if (written > 0) std::memcpy(samples, scratch.data(), size_t(written) * sizeof(int16_t));
    return written;
}

int32_t StereoRateChanger::process(int16_t* samples, int32_t frames, int32_t capacityFrames, int factor,
                                   int32_t rate) {
    // Each plane must hold the input as well as a longer stretched result.
    const size_t room = size_t(std::max(frames, capacityFrames));
    leftSamples.assign(room, 0);
    rightSamples.assign(room, 0);
    for (int32_t i = 0; i < frames; ++i) {
        leftSamples[size_t(i)] = samples[2 * i];
        rightSamples[size_t(i)] = samples[2 * i + 1];
    }
    const int32_t fromLeft = left.process(leftSamples.data(), frames, capacityFrames, factor, rate);
    const int32_t fromRight = right.process(rightSamples.data(), frames, capacityFrames, factor, rate);
    // The shorter count keeps left and right paired: 480 and 478 frames give 478.
    const int32_t written = std::min(fromLeft, fromRight);
    for (int32_t i = 0; i < written; ++i) {
        samples[2 * i] = leftSamples[size_t(i)];
        samples[2 * i + 1] = rightSamples[size_t(i)];
    }
    return written;
}

std::unique_ptr<RateChanger> createRateChanger(bool stereo) {
    if (stereo) return std::make_unique<StereoRateChanger>();
    return std::make_unique<MonoRateChanger>();
}

}  // namespace coreplayer
