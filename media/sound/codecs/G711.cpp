/*
 * Converts samples to and from A-law and mu-law codes, and bridges lost frames by repeating the
 * last pitch period. At the first loss the concealer copies its history, finds the pitch in the
 * copy and replays the copy's end; further losses lengthen the replayed block and fade it. The
 * next good frame is cross-faded with the continuing replica. Good and concealed frames alike pass
 * through the history, which delays them, so frames must be handed over in stream order.
 */
#include "media/sound/codecs/G711.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

constexpr int kALawSegmentEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kMuLawSegmentEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kMuLawClip = 8159;
constexpr int kMuLawBias = 0x84;

// Gives 8 for a value above the last end, which the encoders turn into the largest code.
int segmentOf(int value, const int (&ends)[8]) {
    int segment = 0;
    while (segment < 8 && value > ends[segment]) ++segment;
    return segment;
}

int16_t clampToSample(double t) {
    return int16_t(std::clamp(t, -32768.0, 32767.0));
}

// Old weight from (1 - 1/n) down, new weight from 1/n up; o may alias either input.
void overlapAdd(const int16_t* older, const int16_t* newer, int16_t* out, int n) {
    // With n = 4 the old weights are 0.75, 0.5, 0.25, 0 and the new ones 0.25, 0.5, 0.75, 1, so
    // the last sample is the newer input alone.
    const double step = 1.0 / n;
    double oldWeight = 1.0 - step;
    double newWeight = step;
    for (int i = 0; i < n; ++i) {
        out[i] = clampToSample(oldWeight * older[i] + newWeight * newer[i]);
        oldWeight -= step;
        newWeight += step;
    }
}

}  // namespace

// Example: 1000 >> 3 is 125, which falls in segment 2 with mantissa 15; 0x2F ^ 0xD5 gives 0xFA,
// and aLawToLinear turns that back into 1008.
uint8_t linearToALaw(int16_t sample) {
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // The extra -1 maps -1 to 0 and -4096 to 4095, so the lowest sample still fits the last
        // segment.
        value = -value - 1;
    }
    const int segment = segmentOf(value, kALawSegmentEnds);
    if (segment >= 8) return uint8_t(0x7F ^ mask);
    const int mantissa = segment < 2 ? (value >> 1) & 0xF : (value >> segment) & 0xF;
    return uint8_t((segment << 4 | mantissa) ^ mask);
}

int16_t aLawToLinear(uint8_t code) {
    const int value = code ^ 0x55;
    int t = (value & 0xF) << 4;
    const int segment = (value & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((value & 0x80) ? t : -t);
}

// Example: 1000 >> 2 is 250, plus the scaled bias 33 makes 283: segment 3, mantissa 1, code 0x31 ^
// 0xFF = 0xCE, which decodes to 988.
uint8_t linearToMuLaw(int16_t sample) {
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    // A clipped value becomes 8159 + 33 = 8192, one above the last segment end, and so takes the
    // largest-code return below.
    value = std::min(value, kMuLawClip) + (kMuLawBias >> 2);
    const int segment = segmentOf(value, kMuLawSegmentEnds);
    if (segment >= 8) return uint8_t(0x7F ^ mask);
    return uint8_t((segment << 4 | ((value >> (segment + 1)) & 0xF)) ^ mask);
}

int16_t muLawToLinear(uint8_t code) {
    // The code is stored inverted, so after the inversion a set top bit means a negative sample.
    const int value = ~code & 0xFF;
    const int t = (((value & 0xF) << 3) + kMuLawBias) << ((value & 0x70) >> 4);
    return int16_t((value & 0x80) ? kMuLawBias - t : t - kMuLawBias);
}

// The step takes 0.1 off the gain over one frame: at 160 samples it is 0.000625.
G711Concealer::G711Concealer(int frameSize) : size(frameSize), attenuationStep(0.2 / (2.0 * frameSize)) {
    assert(frameSize > 0 && frameSize <= kMaxFrameSize);
}

// The lag whose window best matches the last kCorrelationLength samples, scored by the
// correlation's square with its sign kept: a window in opposite phase is the worst match,
// not as good as one in phase.
void G711Concealer::findPitch() {
    const int16_t* segment = pitchBuf + kHistoryLength - kCorrelationLength;
    // The window at offset j lies 60 - j samples before the segment, so offsets 0 to 40 stand for
    // lags 60 down to 20.
    const int16_t* window = pitchBuf + kHistoryLength - kCorrelationBufferLength;
    auto score = [](double correlation, double energy) {
        return correlation * std::fabs(correlation) / std::max(energy, kMinPower);
    };
    double energy = 0;
    for (int i = 0; i < kCorrelationLength; i += 2) energy += double(window[i]) * window[i];
    int best = 0;
    double bestScore = 0;
    for (int j = 0; j <= kPitchSearchRange; j += 2) {
        if (j > 0) {
            // The window moves by two samples, so one even sample leaves the energy and one
            // enters; summing afresh is not needed.
            energy -= double(window[j - 2]) * window[j - 2];
            energy += double(window[j - 2 + kCorrelationLength]) * window[j - 2 + kCorrelationLength];
        }
        double correlation = 0;
        for (int i = 0; i < kCorrelationLength; i += 2) correlation += double(window[j + i]) * segment[i];
        const double s = score(correlation, energy);
        // Offset 0 seeds the best score because scores can be negative. On a tie the later offset,
        // the shorter lag, wins.
        if (j == 0 || s >= bestScore) {
            bestScore = s;
            best = j;
        }
    }
    const int first = std::max(best - 1, 0);
    const int last = std::min(best + 1, kPitchSearchRange);
    // Rescores the neighbours with every sample. The first one reseeds the best score, as sums
    // over half the samples do not compare with these. In silence the coarse pass ends at 40 and
    // this one at 39, a pitch of 21.
    for (int j = first; j <= last; ++j) {
        double fineEnergy = 0;
        double correlation = 0;
        for (int i = 0; i < kCorrelationLength; ++i) {
            fineEnergy += double(window[j + i]) * window[j + i];
            correlation += double(window[j + i]) * segment[i];
        }
        const double s = score(correlation, fineEnergy);
        if (j == first || s > bestScore) {
            bestScore = s;
            best = j;
        }
    }
    pitch = kMaxPitch - best;
}

// Loops over the block that ends at the end of pitchBuf. pOffset survives between calls, so the
// next frame goes on where this one stopped.
void G711Concealer::readReplica(int16_t* out, int count) {
    while (count > 0) {
        const int n = std::min(pitchBlockLength - pOffset, count);
        std::memcpy(out, pitchBuf + pitchBufStart + pOffset, size_t(n) * sizeof(int16_t));
        pOffset += n;
        if (pOffset == pitchBlockLength) pOffset = 0;
        out += n;
        count -= n;
    }
}

// The samples before the replicated block fade into its end, so that it wraps smoothly.
void G711Concealer::blendBlockStart() {
    int16_t* end = pitchBuf + kHistoryLength - pOverlap;
    // lastQ holds the end as it was before any blend, so a second blend for a longer block does
    // not build on the first.
    overlapAdd(lastQ, pitchBuf + pitchBufStart - pOverlap, end, pOverlap);
}

void G711Concealer::attenuate(int16_t* samples) {
    double gain = 1.0 - 0.2 * (eraseCount - 1);
    for (int i = 0; i < size; ++i) {
        samples[i] = int16_t(samples[i] * gain);
        gain -= attenuationStep;
    }
}

// The frame must be appended before the output is read: at 160 samples the output is 30 older
// samples and the first 130 of this frame.
void G711Concealer::updateHistory(int16_t* frame) {
    std::memmove(history, history + size, size_t(kHistoryLength - size) * sizeof(int16_t));
    std::memcpy(history + kHistoryLength - size, frame, size_t(size) * sizeof(int16_t));
    std::memcpy(frame, history + kHistoryLength - size - kOutputDelay, size_t(size) * sizeof(int16_t));
}

int G711Concealer::concealFrame(int16_t* out) {
    if (isReceiving()) {
        // Replication draws on this snapshot, so concealed frames entering the history do not feed
        // back into it.
        std::memcpy(pitchBuf, history, sizeof(history));
        findPitch();
        pOverlap = pitch / 4;
        std::memcpy(lastQ, pitchBuf + kHistoryLength - pOverlap, size_t(pOverlap) * sizeof(int16_t));
        pOffset = 0;
        pitchBlockLength = pitch;
        pitchBufStart = kHistoryLength - pitch;
        blendBlockStart();
        // The blended end goes back into the history. At most 15 samples change, and the output
        // delay of 30 means they have not been handed out yet.
        std::memcpy(history + kHistoryLength - pOverlap, pitchBuf + kHistoryLength - pOverlap,
                    size_t(pOverlap) * sizeof(int16_t));
        readReplica(out, size);
    } else if (eraseCount <= 2) {
        int16_t carried[kOutputDelay];
        const int saved = pOffset;
        // Continues the old block for a moment, before the longer one replaces it, to have
        // something to fade from. Both start at the same phase, hence the saved offset. With pitch
        // 40 the block grows from 40 to 80 and then 120 samples.
        readReplica(carried, pOverlap);
        pOffset = saved;
        while (pOffset > pitch) pOffset -= pitch;
        pitchBlockLength += pitch;
        pitchBufStart = kHistoryLength - pitchBlockLength;
        blendBlockStart();
        readReplica(out, size);
        overlapAdd(carried, out, out, pOverlap);
        attenuate(out);
    } else if (eraseCount < kSilentAfter) {
        readReplica(out, size);
        attenuate(out);
    } else {
        std::memset(out, 0, size_t(size) * sizeof(int16_t));
    }
    eraseCount = std::min(eraseCount + 1, kSilentAfter);
    updateHistory(out);
    return size;
}

void G711Concealer::addGoodFrame(int16_t* samples) {
    if (!isReceiving()) {
        // The fade lengthens with the gap: with pitch 40 and three lost frames it spans 10 + 32 =
        // 42 samples, and the replica starts from a gain of 0.6. After six or more its gain is 0,
        // so the good frame rises from silence.
        const int n = std::min(pOverlap + kEndOverlapIncrement * (eraseCount - 1), size);
        int16_t replica[kMaxFrameSize];
        readReplica(replica, n);
        const double gain = std::max(0.0, 1.0 - 0.2 * (eraseCount - 1));
        const double step = 1.0 / n;
        double newWeight = step;
        double oldWeight = (1.0 - step) * gain;
        for (int i = 0; i < n; ++i) {
            samples[i] = clampToSample(newWeight * samples[i] + oldWeight * replica[i]);
            newWeight += step;
            oldWeight -= gain * step;
        }
        eraseCount = 0;
    }
    updateHistory(samples);
}

}  // namespace coreplayer
