/*
 * Shortens buffered audio in place so that playback can catch up, either by dropping frames or by
 * time-stretching. Both filters take an interval, where n asks for about one frame in n to go, and
 * return the frames left. The stretching filter keeps its engines between calls, so consecutive
 * blocks must come in playing order.
 */
#include "media/video/AudioCatchUpFilter.h"

#include <algorithm>
#include <cstring>

#include "media/video/MediaDecoder.h"

namespace coreplayer {

namespace {

bool isStereo(uint32_t soundFormat) {
    return soundFormat & 1;
}

// The range is symmetric, so -32768 is not produced.
int16_t clampToSample(int32_t value) {
    return int16_t(std::clamp(value, -32767, 32767));
}

// Stretches `count` samples of `input` into `output` (room for `room`); the count made.
int32_t stretch(TimeStretcher& engine, const int16_t* input, int32_t count, int16_t* output, int32_t room) {
    // `written` goes in as the room available and comes back as the number of samples made.
    int written = room;
    int lag = -1;
    if (!engine.process(input, count, output, written, false, lag)) return 0;
    return written;
}

}  // namespace

int32_t SampleDropFilter::processSamples(int16_t* samples, int32_t count, int32_t interval, int32_t,
                                         uint32_t soundFormat) {
    if (interval <= 0 || count <= 0) return count;
    const int32_t width = isStereo(soundFormat) ? 2 : 1;
    int32_t kept = 0;
    for (int32_t frame = 0; frame < count; ++frame) {
        // Interval 4 over 8 frames drops frames 0 and 4 and keeps 6; interval 1 drops everything.
        // Counting restarts with each call.
        if (frame % interval == 0) continue;
        if (kept != frame)
            std::memmove(samples + kept * width, samples + frame * width, sizeof(int16_t) * width);
        ++kept;
    }
    return kept;
}

TimeStretchFilter::TimeStretchFilter()
    : m_input(kWorkBytes / 2), m_midOutput(kWorkBytes / 2), m_sideOutput(kWorkBytes / 2) {}

int32_t TimeStretchFilter::sampleRateOf(uint32_t soundFormat) {
    switch (soundFormat & 0xF0) {
        case SoundFormat::kNellymoser16k:
        case SoundFormat::kSpeex:
            return 16000;
        case SoundFormat::kNellymoser8k:
        case SoundFormat::kAlaw:
        case SoundFormat::kMulaw:
            return 8000;
        default: {
            static constexpr int32_t kRates[] = {5512, 11025, 22050, 44100};
            // Bits 2 and 3 select the rate, so a value of 2 there gives 22050.
            return kRates[(soundFormat >> 2) & 3];
        }
    }
}

int32_t TimeStretchFilter::givePendingOutput(int16_t*, int32_t) {
    // The stretch engine stages input short of a whole block rather than holding output,
    // so nothing waits here: the staged samples come out with the next block.
    return 0;
}

int32_t TimeStretchFilter::processSamples(int16_t* samples, int32_t count, int32_t interval,
                                          int32_t capacityBytes, uint32_t soundFormat) {
    const int32_t rate = sampleRateOf(soundFormat);
    // Interval 5 gives a speed of 1.25, which leaves four fifths of the length; intervals of 1 or
    // less give normal speed.
    const double factor = interval > 1 ? double(interval) / double(interval - 1) : 1.0;
    // Once an engine exists, audio keeps passing through it even at interval 0, so that samples it
    // has staged still come out.
    if (interval == 0 && !m_mid) return count;
    const bool stereo = isStereo(soundFormat);
    // An engine is configured for one rate, and the presence of m_side records that the last
    // format was stereo. A change of either discards both engines with their staged input.
    if (rate != m_rate || stereo != bool(m_side)) {
        m_mid.reset();
        m_side.reset();
    }
    auto makeEngine = [&] {
        auto engine = std::make_unique<TimeStretcher>();
        engine->configure(rate, factor);
        return engine;
    };
    if (!m_mid) m_mid = makeEngine();
    if (stereo && !m_side) m_side = makeEngine();
    m_rate = rate;
    // Both engines must run at the same speed, or mid and side would drift apart.
    if (factor != m_factor) {
        m_mid->setSpeed(factor);
        if (m_side) m_side->setSpeed(factor);
        m_factor = factor;
    }
    if (count > kMostFrames || count <= 0) return count;
    if (!stereo) {
        std::copy(samples, samples + count, m_input.begin());
        return stretch(*m_mid, m_input.data(), count, samples, capacityBytes / 2);
    }
    std::vector<int16_t> side(static_cast<size_t>(count));
    for (int32_t frame = 0; frame < count; ++frame) {
        const int32_t left = samples[2 * frame];
        const int32_t right = samples[2 * frame + 1];
        // Left 1000 and right 600 become mid 800 and side 200, which add and subtract back to 1000
        // and 600. Halving keeps both within 16 bits, at the cost of a rounding step when the sum
        // is odd.
        m_input[size_t(frame)] = int16_t((left + right) / 2);
        side[size_t(frame)] = int16_t((left - right) / 2);
    }
    // A stereo frame takes 4 bytes of the caller's buffer, and each channel must also fit its work
    // buffer.
    const int32_t room = std::min<int32_t>(capacityBytes / 4, int32_t(m_midOutput.size()));
    const int32_t fromMid = stretch(*m_mid, m_input.data(), count, m_midOutput.data(), room);
    const int32_t fromSide = stretch(*m_side, side.data(), count, m_sideOutput.data(), room);
    // Frames need both halves, so the surplus of the longer output is dropped, and a failure of
    // either engine gives 0 frames.
    const int32_t frames = std::min(fromMid, fromSide);
    for (int32_t frame = 0; frame < frames; ++frame) {
        const int32_t mid = m_midOutput[size_t(frame)];
        const int32_t sideValue = m_sideOutput[size_t(frame)];
        samples[2 * frame] = clampToSample(mid + sideValue);
        samples[2 * frame + 1] = clampToSample(mid - sideValue);
    }
    return frames;
}

}  // namespace coreplayer
