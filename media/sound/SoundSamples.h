#pragma once
// The sample operations the mixer shapes decoded PCM with: conversion of a channel's
// frames to the output format, volume envelopes with linear ramps in fixed point, and
// the sound transform (a 2x2 pan matrix with a volume, in percent). All of them work in
// place on interleaved integer samples, allocate nothing and depend only on their
// arguments.
//
// Samples: 8-bit samples are unsigned with 128 as silence, 16-bit samples signed in
// native byte order, stereo frames interleaved left, right. The format word carries
// stereo in bit 0, 16-bit in bit 1 and the rate index (5512, 11025, 22050, 44100 Hz) in
// bits 2-3; positions "in 44.1 kHz units" count frames at 44100 Hz, and a buffer at rate
// index i holds them shifted right by its rate shift, 3 - i.
//
// Invariants: every result is held at the rails of its depth (`saturated`), so levels,
// transforms and sums outside the documented ranges (envelope levels above unity,
// transform percentages of any size) clip instead of wrapping; transforms compose and
// apply in 64-bit (or wider) arithmetic for the same reason. The identity transform and
// a constant unity gain leave the samples untouched bit for bit.

#include <array>
#include <cstdint>

#include "media/sound/SoundRecord.h"

namespace coreplayer {

constexpr uint32_t kSoundFormatStereo = 1u << 0;
constexpr uint32_t kSoundFormat16Bit = 1u << 1;
constexpr uint32_t kSoundFormatRateMask = 3u << 2;
// The low four bits: channels, depth and rate; the codec bits above them do not change
// the samples' layout.
constexpr uint32_t kSoundFormatLayoutMask = 0xf;

constexpr uint32_t soundRateIndex(uint32_t format) {
    return (format >> 2) & 3;
}
constexpr uint32_t soundChannelCount(uint32_t format) {
    return soundIsStereo(format) ? 2 : 1;
}

// Percent, 100 = unity. As a matrix it maps (L, R) to (L x leftToLeft + R x rightToLeft,
// L x leftToRight + R x rightToRight), scaled by volume.
struct SoundXform {
    int32_t volume = 100;
    int32_t leftToLeft = 100;
    int32_t rightToLeft = 0;
    int32_t leftToRight = 0;
    int32_t rightToRight = 100;

    bool isIdentity() const {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 &&
               rightToRight == 100;
    }
    bool operator==(const SoundXform&) const = default;
};

// Level 0 is silent, 32768 unity.
constexpr uint32_t kSoundUnityLevel = 32768;
// A gain of the per-sample loops: a level in 30-bit fixed point (unity is 2^30).
constexpr int32_t kSoundUnityGain = int32_t(kSoundUnityLevel) << 15;

struct SoundEnvelopePoint {
    uint32_t position;  // 44.1 kHz frames from the sound's start
    uint16_t leftLevel;
    uint16_t rightLevel;
};

// A movie's envelope has at most 255 points (its count is one byte).
constexpr uint32_t kMaxSoundEnvelopePoints = 255;

struct SoundEnvelope {
    uint32_t pointCount = 0;
    std::array<SoundEnvelopePoint, kMaxSoundEnvelopePoints> points{};
};

// The envelope a resumed stream fades in with: silent at 0, full level at
// min(samplesPerBuffer, 11025).
SoundEnvelope fadeInEnvelope(uint32_t samplesPerBuffer);

// Frames of `from` held in a buffer of `to` after `convertSoundFormat`.
uint32_t convertedFrameCount(uint32_t frames, uint32_t from, uint32_t to);

// Converts `frames` frames in place: rate by factors of two (up: linear midpoints, the
// first from `previousFrame`, the last frame of the buffer before, in the `from`
// layout; down: stereo pairs averaged, mono frames decimated), then 8 to 16 bits, then
// the channel count. The buffer has room for the converted frames; the target is 16-bit
// unless the source is 8-bit too. Answers the converted frame count.
uint32_t convertSoundFormat(uint8_t* buffer, uint32_t frames, uint32_t from, uint32_t to,
                            const uint8_t* previousFrame);

// Scales the buffer (in `format`) by the envelope's level at each 44.1 kHz position
// from `position` on, for `samples` 44.1 kHz frames.
void applyEnvelope(uint32_t format, uint8_t* buffer, uint32_t samples, uint32_t position,
                   const SoundEnvelope& envelope);

// Multiply every `stride`-th sample from `samples` on, for `frames` frames, by gain /
// 2^30, stepping the gain by `gainStep` per frame.
void scaleSamples16(int16_t* samples, uint32_t frames, uint32_t stride, int32_t gain, int32_t gainStep);
void scaleSamples8(uint8_t* samples, uint32_t frames, uint32_t stride, int32_t gain, int32_t gainStep);

// The transform that applies `a` and then `b`.
SoundXform composeSoundXform(const SoundXform& a, const SoundXform& b);

// Applies the transform to 16-bit data (nothing for 8-bit data or the identity); on mono
// data only the volume counts.
void applySoundXform(uint32_t format, uint8_t* buffer, uint32_t frames, const SoundXform& xform);

}  // namespace coreplayer
