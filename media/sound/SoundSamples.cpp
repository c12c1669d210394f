/*
 * Converts, scales and pans interleaved PCM inside the buffer it is given, choosing 8-bit or
 * 16-bit template code from the format word. Format conversion runs rate, then depth, then channel
 * count, each step working on the layout the one before it left. The envelope code cuts a buffer
 * into stretches of constant or linearly changing gain and hands each channel of a stretch to the
 * scaling loop. Nothing is remembered between calls, so continuity across buffers rests on the
 * previous frame and the position passed in.
 */
#include "media/sound/SoundSamples.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

namespace {

int16_t saturated16(int64_t value) {
    return int16_t(std::clamp<int64_t>(value, -32768, 32767));
}
uint8_t saturated8(int64_t value) {
    return uint8_t(std::clamp<int64_t>(value, 0, 255));
}
int32_t saturated32(__int128 value) {
    return int32_t(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

// 16-bit averages round toward zero; 8-bit ones are a plain shift.
int16_t average(int16_t a, int16_t b) {
    return int16_t((int32_t(a) + int32_t(b)) / 2);
}
uint8_t average(uint8_t a, uint8_t b) {
    return uint8_t((uint32_t(a) + uint32_t(b)) >> 1);
}

// Each frame k becomes a midpoint at 2k and the original at 2k + 1. With a previous sample of 0,
// mono 10, 20 becomes 5, 10, 15, 20. The last frame therefore keeps its value, which lets the same
// previous frame serve a further doubling.
template <class Sample>
void doubleRate(Sample* samples, uint32_t frames, uint32_t channels, const Sample* previous) {
    // Runs from the end because the output is twice as long: going forward would overwrite frames
    // not yet read.
    for (uint32_t k = frames; k-- > 0;) {
        for (uint32_t c = 0; c < channels; ++c) {
            const Sample current = samples[k * channels + c];
            const Sample before = k > 0 ? samples[(k - 1) * channels + c] : previous[c];
            samples[(2 * k + 1) * channels + c] = current;
            samples[2 * k * channels + c] = average(before, current);
        }
    }
}

// Runs forward, since the writes never pass the reads. An odd last frame is dropped; mono 10, 20,
// 30, 40 becomes 10, 30.
template <class Sample>
void halveRate(Sample* samples, uint32_t frames, uint32_t channels) {
    for (uint32_t k = 0; k < frames / 2; ++k) {
        if (channels == 2) {
            samples[2 * k] = average(samples[4 * k], samples[4 * k + 2]);
            samples[2 * k + 1] = average(samples[4 * k + 1], samples[4 * k + 3]);
        } else {
            samples[k] = samples[2 * k];
        }
    }
}

template <class Sample>
void convertRate(Sample* samples, uint32_t& frames, uint32_t channels, int32_t doublings,
                 const uint8_t* previousFrame) {
    // A copy, sized for up to two channels, in the source depth because the rate changes before
    // the depth does.
    Sample previous[2] = {};
    if (previousFrame) std::memcpy(previous, previousFrame, sizeof(Sample) * channels);
    for (; doublings > 0; --doublings) {
        doubleRate(samples, frames, channels, previous);
        frames *= 2;
    }
    for (; doublings < 0; ++doublings) {
        halveRate(samples, frames, channels);
        frames /= 2;
    }
}

template <class Sample>
void convertChannels(Sample* samples, uint32_t frames, bool toStereo) {
    if (toStereo) {
        // Backwards for the same reason as in the rate doubling; the sample at k is read before
        // either of its two copies is written.
        for (uint32_t k = frames; k-- > 0;) samples[2 * k] = samples[2 * k + 1] = samples[k];
    } else {
        for (uint32_t k = 0; k < frames; ++k) samples[k] = average(samples[2 * k], samples[2 * k + 1]);
    }
}

// The gain carries 15 fraction bits below the level so that slow ramps still advance; they are
// dropped before the multiplication. At gain 2^29 the factor is 16384, so a 16-bit 1000 becomes
// 500, and an 8-bit 192, which lies 64 above silence, becomes 160.
template <class Sample, class Store>
void scaleSamples(Sample* samples, uint32_t frames, uint32_t stride, int32_t gain, int32_t gainStep,
                  int32_t silence, Store store) {
    if (gainStep == 0 && gain == kSoundUnityGain) return;
    if (gainStep == 0 && gain == 0) {
        for (uint32_t i = 0; i < frames; ++i) samples[i * stride] = Sample(silence);
        return;
    }
    // 64 bits wide, as the step added after the last frame may leave the 32-bit range.
    int64_t g = gain;
    for (uint32_t i = 0; i < frames; ++i, g += gainStep) {
        Sample& s = samples[i * stride];
        s = store(((int64_t(s) - silence) * (g >> 15) >> 15) + silence);
    }
}

}  // namespace

SoundEnvelope fadeInEnvelope(uint32_t samplesPerBuffer) {
    SoundEnvelope envelope;
    envelope.pointCount = 2;
    envelope.points[0] = {0, 0, 0};
    // A zero samplesPerBuffer puts both points at 0, and applyEnvelope then takes the later one:
    // full level from the start.
    envelope.points[1] = {std::min<uint32_t>(samplesPerBuffer, 11025), uint16_t(kSoundUnityLevel),
                          uint16_t(kSoundUnityLevel)};
    return envelope;
}

uint32_t convertedFrameCount(uint32_t frames, uint32_t from, uint32_t to) {
    // Rate indices are one octave apart, so their difference is the number of doublings. From
    // index 0 to index 3, 100 frames become 800; the right shift drops the same odd frames as
    // repeated halving.
    const int32_t doublings = int32_t(soundRateIndex(to)) - int32_t(soundRateIndex(from));
    return doublings >= 0 ? frames << doublings : frames >> -doublings;
}

uint32_t convertSoundFormat(uint8_t* buffer, uint32_t frames, uint32_t from, uint32_t to,
                            const uint8_t* previousFrame) {
    assert(soundIs16Bit(to) || !soundIs16Bit(from));
    const uint32_t channels = soundChannelCount(from);
    const int32_t doublings = int32_t(soundRateIndex(to)) - int32_t(soundRateIndex(from));
    if (soundIs16Bit(from))
        convertRate(reinterpret_cast<int16_t*>(buffer), frames, channels, doublings, previousFrame);
    else
        convertRate(buffer, frames, channels, doublings, previousFrame);

    // Widening goes from the last sample down, because wide[i] covers bytes 2i and 2i + 1, which
    // hold later 8-bit samples. 0 maps to -32768, 128 to 0 and 255 to 32512.
    if (!soundIs16Bit(from) && soundIs16Bit(to)) {
        auto* wide = reinterpret_cast<int16_t*>(buffer);
        for (uint32_t i = frames * channels; i-- > 0;) wide[i] = int16_t(int32_t(buffer[i]) * 256 - 32768);
    }

    // The samples already have the target's depth here, so `to` selects the sample type.
    if (soundIsStereo(from) != soundIsStereo(to)) {
        if (soundIs16Bit(to))
            convertChannels(reinterpret_cast<int16_t*>(buffer), frames, soundIsStereo(to));
        else
            convertChannels(buffer, frames, soundIsStereo(to));
    }
    return frames;
}

void scaleSamples16(int16_t* samples, uint32_t frames, uint32_t stride, int32_t gain, int32_t gainStep) {
    scaleSamples(samples, frames, stride, gain, gainStep, 0,
                 [](int64_t value) { return saturated16(value); });
}

void scaleSamples8(uint8_t* samples, uint32_t frames, uint32_t stride, int32_t gain, int32_t gainStep) {
    scaleSamples(samples, frames, stride, gain, gainStep, 128,
                 [](int64_t value) { return saturated8(value); });
}

void applyEnvelope(uint32_t format, uint8_t* buffer, uint32_t samples, uint32_t position,
                   const SoundEnvelope& envelope) {
    const uint32_t count = std::min(envelope.pointCount, kMaxSoundEnvelopePoints);
    if (count == 0) return;
    const uint32_t shift = soundRateShift(format);
    const uint32_t channels = soundChannelCount(format);
    // Point positions are brought to the buffer's own rate, so distances between them count buffer
    // frames.
    const auto pointAt = [&](uint32_t k) { return uint64_t(envelope.points[k].position >> shift); };
    const auto gainOf = [](uint16_t level) { return int64_t(level) << 15; };
    uint64_t pos = position >> shift;
    const uint64_t end = pos + (samples >> shift);
    uint32_t done = 0;
    uint32_t next = 0;
    // `next` ends on the first point strictly beyond pos, so every stretch has at least one frame
    // and the span divided by below is at least 1. Of several points at one position, the last
    // sets the level.
    while (pos < end) {
        while (next < count && pointAt(next) <= pos) ++next;
        int64_t left, right, leftStep = 0, rightStep = 0;
        uint64_t stretchEnd = end;
        // Before the first point its level holds up to that point; after the last, its level holds
        // to the end of the buffer.
        if (next == 0 || next == count) {
            const SoundEnvelopePoint& p = envelope.points[next == 0 ? 0 : count - 1];
            left = gainOf(p.leftLevel);
            right = gainOf(p.rightLevel);
            if (next == 0) stretchEnd = std::min(pointAt(0), end);
        } else {
            const SoundEnvelopePoint& a = envelope.points[next - 1];
            const SoundEnvelopePoint& b = envelope.points[next];
            const int64_t span = int64_t(pointAt(next) - pointAt(next - 1));
            // From level 0 at frame 0 to unity at frame 2048 the step is 2^30 / 2048 = 524288, so
            // frame 1024 starts at 2^29, half level. Computing the start from the point lets a
            // ramp continue across buffers.
            leftStep = (gainOf(b.leftLevel) - gainOf(a.leftLevel)) / span;
            rightStep = (gainOf(b.rightLevel) - gainOf(a.rightLevel)) / span;
            const int64_t into = int64_t(pos - pointAt(next - 1));
            left = gainOf(a.leftLevel) + leftStep * into;
            right = gainOf(a.rightLevel) + rightStep * into;
            stretchEnd = std::min(pointAt(next), end);
        }
        const uint32_t n = uint32_t(stretchEnd - pos);
        const size_t offset = size_t(done) * channels;
        // A mono sample has no side, so it takes the mean of both levels.
        if (channels == 1) {
            left = (left + right) / 2;
            leftStep = (leftStep + rightStep) / 2;
        }
        for (uint32_t c = 0; c < channels; ++c) {
            const int32_t gain = int32_t(c == 0 ? left : right);
            const int32_t step = int32_t(c == 0 ? leftStep : rightStep);
            if (soundIs16Bit(format))
                scaleSamples16(reinterpret_cast<int16_t*>(buffer) + offset + c, n, channels, gain, step);
            else
                scaleSamples8(buffer + offset + c, n, channels, gain, step);
        }
        done += n;
        pos = stretchEnd;
    }
}

// Each entry sums the two routes through the intermediate channels: left to left goes through a's
// left and a's right output. Two 32-bit products can add up to 2^63, hence the wider type. Volumes
// of 50 and 50 give 25.
SoundXform composeSoundXform(const SoundXform& a, const SoundXform& b) {
    using W = __int128;
    SoundXform out;
    out.volume = saturated32(W(b.volume) * a.volume / 100);
    out.leftToLeft = saturated32((W(b.leftToLeft) * a.leftToLeft + W(b.rightToLeft) * a.leftToRight) / 100);
    out.rightToLeft =
        saturated32((W(b.leftToLeft) * a.rightToLeft + W(b.rightToLeft) * a.rightToRight) / 100);
    out.leftToRight =
        saturated32((W(b.leftToRight) * a.leftToLeft + W(b.rightToRight) * a.leftToRight) / 100);
    out.rightToRight =
        saturated32((W(b.leftToRight) * a.rightToLeft + W(b.rightToRight) * a.rightToRight) / 100);
    return out;
}

namespace {

// W holds every product and sum of the transform's arithmetic.
template <class W>
void applyStereoXform(int16_t* samples, uint32_t frames, const SoundXform& xform) {
    const auto clip = [](W value) { return int16_t(std::clamp<W>(value, -32768, 32767)); };
    for (uint32_t k = 0; k < frames; ++k) {
        // Both inputs are read before either output is written, since each output depends on both.
        // Dividing by 10000 removes two percentages: 1000 and 2000 at 50 each with volume 100 give
        // 1500.
        const W left = samples[2 * k];
        const W right = samples[2 * k + 1];
        samples[2 * k] = clip((left * xform.leftToLeft + right * xform.rightToLeft) * xform.volume / 10000);
        samples[2 * k + 1] =
            clip((left * xform.leftToRight + right * xform.rightToRight) * xform.volume / 10000);
    }
}

// With every percentage within 2^20 a sample's products stay below 2^15 x 2^21 x 2^20,
// so 64 bits compute exactly what 128 bits would, without the wide division.
bool fitsIn64Bits(const SoundXform& xform) {
    constexpr int64_t kBound = int64_t(1) << 20;
    const auto size = [](int32_t percent) { return std::abs(int64_t(percent)); };
    return size(xform.volume) <= kBound && size(xform.leftToLeft) + size(xform.rightToLeft) <= kBound &&
           size(xform.leftToRight) + size(xform.rightToRight) <= kBound;
}

}  // namespace

void applySoundXform(uint32_t format, uint8_t* buffer, uint32_t frames, const SoundXform& xform) {
    if (!soundIs16Bit(format) || xform.isIdentity()) return;
    auto* samples = reinterpret_cast<int16_t*>(buffer);
    if (!soundIsStereo(format)) {
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = saturated16(int64_t(samples[i]) * xform.volume / 100);
        return;
    }
    // Both branches give the same samples; the narrower type is only the faster one.
    if (fitsIn64Bits(xform))
        applyStereoXform<int64_t>(samples, frames, xform);
    else
        applyStereoXform<__int128>(samples, frames, xform);
}

}  // namespace coreplayer
