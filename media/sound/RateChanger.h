#pragma once
// Plays a live stream's 16-bit PCM faster at the same pitch to catch up on audio that
// piled up: one `TimeStretcher` per channel. The catch-up factor picks the speed: 0 is
// normal speed, 128, 64, 32 and 16 ever faster (1 + 16 / factor, so 16 is twice as
// fast). The stretchers stage partial blocks between calls, so a call may give fewer
// frames than its speed alone says, and the next more.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound/TimeStretcher.h"

namespace coreplayer {

class RateChanger {
public:
    virtual ~RateChanger() = default;
    // Replaces `frames` frames in `samples` with the stretched frames, at most
    // `capacityFrames`; answers how many were written.
    virtual int32_t process(int16_t* samples, int32_t frames, int32_t capacityFrames, int factor,
                            int32_t rate) = 0;

    static double speedForFactor(int factor) { return factor > 0 ? 1.0 + 16.0 / factor : 1.0; }
};

class MonoRateChanger final : public RateChanger {
public:
    int32_t process(int16_t* samples, int32_t frames, int32_t capacityFrames, int factor,
                    int32_t rate) override;

private:
    TimeStretcher stretcher;
    std::vector<int16_t> scratch;
    int32_t configuredRate = 0;
};

class StereoRateChanger final : public RateChanger {
public:
    int32_t process(int16_t* samples, int32_t frames, int32_t capacityFrames, int factor,
                    int32_t rate) override;

private:
    MonoRateChanger left, right;
    std::vector<int16_t> leftSamples, rightSamples;
};

std::unique_ptr<RateChanger> createRateChanger(bool stereo);

}  // namespace coreplayer
