#pragma once
// The 512 values `SoundMixer.computeSpectrum` writes from a spectrum capture: 256 of the
// left channel, then 256 of the right, each either the captured samples scaled to
// [-1, 1) or a log-magnitude spectrum of them.
//
// The stretch factor picks the sample (or bin) of output value i: `spectrumIndex`.
// The spectrum of a channel is the 2048-point transform of its 512 samples padded with
// zeros, so bin k is k x 44100 / 2048 Hz; only the real part r of a bin is used:
// ln(|r|) x 0.25 where that is positive, else 0.

#include <array>
#include <cstdint>

#include "media/sound/SoundMix.h"

namespace coreplayer {

constexpr uint32_t kSpectrumValuesPerChannel = 256;
constexpr uint32_t kSpectrumPoints = 2048;

using SoundSpectrumValues = std::array<float, 2 * kSpectrumValuesPerChannel>;

// Factor 0 and 1 read every (2 - factor)th sample, 2 every sample, 3 and more repeat each
// sample factor - 1 times.
constexpr uint32_t spectrumIndex(uint32_t i, int32_t stretchFactor) {
    if (stretchFactor <= 1) return i * uint32_t(2 - stretchFactor);
    if (stretchFactor == 2) return i;
    return i / uint32_t(stretchFactor - 1);
}

SoundSpectrumValues computeSoundSpectrum(const SoundSpectrumCapture& capture, bool fftMode,
                                         int32_t stretchFactor);

}  // namespace coreplayer
