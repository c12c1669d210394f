/*
 * Turns a capture into display values, the left channel first and then the right. Waveform mode
 * only picks and scales samples; spectrum mode copies them into a zero-padded complex buffer,
 * transforms it in place and takes logarithms of the real parts. The buffer is refilled for each
 * channel, because the transform overwrites it.
 */
#include "media/sound/SoundAnalysis.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace coreplayer {

namespace {

// In-place radix-2 decimation in time with the positive exponent over interleaved
// (real, imaginary) pairs; the twiddles advance by the trigonometric recurrence.
void transform(std::vector<double>& data) {
    const uint32_t n = uint32_t(data.size());
    // Bit-reversal reordering with 1-based indexes, where `i` and `j` point at real parts. With 8
    // points `n` is 16: at `i` = 3, `j` is 9, so points 1 and 4 trade places. Testing `j > i`
    // swaps each pair once.
    for (uint32_t i = 1, j = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j - 1], data[i - 1]);
            std::swap(data[j], data[i]);
        }
        uint32_t m = n >> 1;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    for (uint32_t span = 2; n > span; span <<= 1) {
        const uint32_t step = span << 1;
        const double theta = 2 * std::numbers::pi / span;
        const double half = std::sin(0.5 * theta);
        // This equals cos(theta) - 1, written with the half angle to keep precision when theta is
        // small.
        const double wpr = -2.0 * half * half;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (uint32_t m = 1; m < span; m += 2) {
            for (uint32_t i = m; i <= n; i += step) {
                const uint32_t j = i + span;
                const double tempr = wr * data[j - 1] - wi * data[j];
                const double tempi = wr * data[j] + wi * data[j - 1];
                data[j - 1] = data[i - 1] - tempr;
                data[j] = data[i] - tempi;
                data[i - 1] += tempr;
                data[i] += tempi;
            }
            // The line for `wi` needs the old `wr`, which the next line overwrites.
            const double previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
}

}  // namespace

SoundSpectrumValues computeSoundSpectrum(const SoundSpectrumCapture& capture, bool fftMode,
                                         int32_t stretchFactor) {
    SoundSpectrumValues values{};
    const int16_t* channels[2] = {capture.left, capture.right};
    std::vector<double> bins;
    for (uint32_t side = 0; side < 2; ++side) {
        float* out = values.data() + side * kSpectrumValuesPerChannel;
        const int16_t* samples = channels[side];
        if (!fftMode) {
            for (uint32_t i = 0; i < kSpectrumValuesPerChannel; ++i) {
                const uint32_t at = spectrumIndex(i, stretchFactor);
                // A negative factor can step past the capture: at -1, output 200 asks for sample
                // 600 and gets 0.
                out[i] = at < SoundSpectrumCapture::kFrames ? float(samples[at] / 32768.0) : 0.0f;
            }
            continue;
        }
        bins.assign(2 * kSpectrumPoints, 0.0);
        for (uint32_t i = 0; i < SoundSpectrumCapture::kFrames; ++i) bins[2 * i] = samples[i] / 32768.0;
        transform(bins);
        for (uint32_t i = 0; i < kSpectrumValuesPerChannel; ++i) {
            double r = bins[2 * spectrumIndex(i, stretchFactor)];
            // The logarithm of 0 is minus infinity, so an empty bin skips it and gives 0.
            if (r != 0) r = std::log(std::fabs(r));
            out[i] = r * 0.25 > 0 ? float(r * 0.25) : 0.0f;
        }
    }
    return values;
}

}  // namespace coreplayer
