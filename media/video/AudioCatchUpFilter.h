#pragma once
// Filters that shorten a block of live 16-bit audio so that playback catches up: about
// one sample frame in `interval` goes. `SampleDropFilter` drops frames 0, n, 2n, ...;
// `TimeStretchFilter` shortens the block by the same proportion at the same pitch,
// stereo as mid and side through two stretch engines. Counts are sample frames; the
// sound format word carries the rate code (bits 2-3) and the stereo flag (bit 0) in its
// low bits and the codec in its high bits.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/TimeStretcher.h"

namespace coreplayer {

class AudioCatchUpFilter {
public:
    virtual ~AudioCatchUpFilter() = default;
    // Samples the filter still holds for the output, up to `maximum`.
    virtual int32_t givePendingOutput(int16_t* destination, int32_t maximum) = 0;
    // Shortens `count` frames in place (room for `capacityBytes`); the new frame count.
    virtual int32_t processSamples(int16_t* samples, int32_t count, int32_t interval, int32_t capacityBytes,
                                   uint32_t soundFormat) = 0;
};

class SampleDropFilter final : public AudioCatchUpFilter {
public:
    int32_t givePendingOutput(int16_t*, int32_t) override { return 0; }
    int32_t processSamples(int16_t* samples, int32_t count, int32_t interval, int32_t capacityBytes,
                           uint32_t soundFormat) override;
};

class TimeStretchFilter final : public AudioCatchUpFilter {
public:
    static constexpr int32_t kWorkBytes = 8192;
    static constexpr int32_t kMostFrames = 4096;

    TimeStretchFilter();
    int32_t givePendingOutput(int16_t* destination, int32_t maximum) override;
    int32_t processSamples(int16_t* samples, int32_t count, int32_t interval, int32_t capacityBytes,
                           uint32_t soundFormat) override;

    // The stream's rate for a sound format word.
    static int32_t sampleRateOf(uint32_t soundFormat);

private:
    std::unique_ptr<TimeStretcher> m_mid;
    std::unique_ptr<TimeStretcher> m_side;
    int32_t m_rate = 0;
    std::vector<int16_t> m_input;
    std::vector<int16_t> m_midOutput;
    std::vector<int16_t> m_sideOutput;
    double m_factor = 1;
};

}  // namespace coreplayer
