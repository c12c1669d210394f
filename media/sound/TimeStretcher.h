#pragma once
// A continuous mono 16-bit stream played `speed` times as fast at the same pitch: the
// input is cut into blocks of trunc(speed x blockLen) samples, each becoming blockLen
// output samples (`TimeScaleModifier`). Samples short of a whole block are staged until
// the next call; a flush plays the staged tail padded with silence and keeps as much of
// it as the tail's own length at this speed.
//
// Speeds whose blocks leave the modifier's limits (a block ratio outside [0.5, 2]) are
// refused and change nothing.

#include <cstdint>
#include <vector>

#include "media/sound/TimeScaleModifier.h"

namespace coreplayer {

class TimeStretcher : public TimeScaleModifier {
public:
    static constexpr int kStagingSlack = 512;

    // Starts over: nothing staged or carried.
    bool configure(int rate, double speed);
    // As configure at the current rate, but what is staged stays unless the staging
    // buffer has to grow.
    bool setSpeed(double speed);

    // `outCount` holds the output's capacity; it returns the samples written, or, with
    // false and nothing changed, the capacity the call needs. `lag` is the hint for the
    // staged block and comes back as the lag it used (-1 when no staged block ran).
    bool process(const int16_t* input, int count, int16_t* output, int& outCount, bool flush, int& lag);

    double speed() const { return speedFactor; }
    int blockLength() const { return blockLen; }
    int inputBlockLength() const { return inBlockLen; }
    int stagedCount() const { return staged; }

private:
    bool apply(int rate, double speed, bool restart);

    std::vector<int16_t> staging;
    int staged = 0;
    double speedFactor = 1;
    int blockLen = 0;
    int inBlockLen = 0;
};

}  // namespace coreplayer
