// Gradient ramps: 257 colours, one per gradient position 0..256, interpolated between
// the stops and premultiplied, so that painting a gradient is one lookup per pixel.

#include <cmath>

#include "render/soft/fills/RColor.h"

namespace render {

namespace {

struct Channels {
    int alpha, red, green, blue;
};

Channels channelsOf(uint32_t argb) {
    return Channels{int(argb >> 24), int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// Alpha passes through unchanged: it is coverage, not light, and has no sRGB curve.
Channels toLinear(Channels c) {
    return Channels{c.alpha, srgbToLinear8(c.red), srgbToLinear8(c.green), srgbToLinear8(c.blue)};
}

}  // namespace

// Truncates to a whole value, so the round trip through linearToSrgb8 can lose a step: 128 becomes
// 55, and 55 comes back as 127.
int srgbToLinear8(int channel) {
    const float x = float(channel) / 255.0f;
    const double linear = x <= 0.04045f ? double(x / 12.92f) : std::pow((double(x) + 0.055) / 1.055, 2.4);
    return int(linear * 255.0);
}

// Whole linear values are coarse in the dark tones: 0 gives 0, but 1 already gives 12.
int linearToSrgb8(int channel) {
    const float x = float(channel) / 255.0f;
    const float srgb = x <= 0.003130805f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return int(srgb * 255.0f);
}

// Same curve on the 0..255 scale, but fractions are kept on the way in and out, which avoids those
// dark steps.
float linearToSrgbFloat(float channel) {
    const float x = channel / 255.0f;
    const float srgb = x <= 0.003130805f ? x * 12.92f : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return srgb * 255.0f;
}

// Walks the 257 ramp positions, handing each with the stops on either side of it
// (converted to linear light when asked) and their ratios.
template <typename Visit>
void walkRamp(const GradientRecord& record, bool linear, Visit visit) {
    auto stop = [&](int index) {
        const Channels c = channelsOf(record.colour[index]);
        return linear ? toLinear(c) : c;
    };
    // With the first stop on both sides, positions 0 up to its ratio come out flat in its colour.
    Channels previous = stop(0), next = previous;
    int nextRatio = record.ratio[0], previousRatio = 0, k = 1;
    for (int i = 0; i <= 256; ++i) {
        // A stop's own position still belongs to the segment that ends there. With ratios 64 and
        // 192, positions 0..64 show the first colour, 65..192 blend (128 is halfway) and 193..256
        // show the last.
        if (i > nextRatio) {
            previous = next;
            previousRatio = nextRatio;
            if (k < record.count) {
                nextRatio = record.ratio[k];
                next = stop(k);
                ++k;
            } else {
                // Both sides now hold the last stop, so the rest of the ramp is flat, and no
                // position exceeds 256 to advance again.
                nextRatio = 256;
            }
        }
        visit(i, previous, next, previousRatio, nextRatio);
    }
}

// `ramp` must have room for 257 words, written as premultiplied 0xAARRGGBB.
void buildGradientRamp(const GradientRecord& record, uint32_t* ramp, int interpolation) {
    const bool linear = interpolation == 1;
    walkRamp(record, linear,
             [&](int i, const Channels& previous, const Channels& next, int previousRatio, int nextRatio) {
                 const int span = nextRatio - previousRatio;
                 Channels entry = previous;
                 // The span is 0 at position 0 when the first ratio is 0, and where two stops
                 // share a ratio; the previous colour is used then, which also avoids dividing by
                 // zero.
                 if (span >= 1) {
                     auto mix = [&](int a, int b) {
                         return (a * (nextRatio - i) + b * (i - previousRatio)) / span;
                     };
                     entry = Channels{mix(previous.alpha, next.alpha), mix(previous.red, next.red),
                                      mix(previous.green, next.green), mix(previous.blue, next.blue)};
                 }
                 // Converting back must come before premultiplying, because the curve applies to
                 // the plain colour and not to one scaled by alpha.
                 if (linear) {
                     entry = Channels{entry.alpha, linearToSrgb8(entry.red), linearToSrgb8(entry.green),
                                      linearToSrgb8(entry.blue)};
                 }
                 if (entry.alpha == 0) {
                     entry.red = entry.green = entry.blue = 0;
                 } else if (entry.alpha != 255) {
                     // Adding 1 to alpha lets a shift replace the division by 255: red 255 at
                     // alpha 128 gives 255 × 129 >> 8 = 128.
                     entry.red = (entry.red * (entry.alpha + 1)) >> 8;
                     entry.green = (entry.green * (entry.alpha + 1)) >> 8;
                     entry.blue = (entry.blue * (entry.alpha + 1)) >> 8;
                 }
                 ramp[i] = uint32_t(entry.alpha) << 24 | uint32_t(entry.red) << 16 |
                           uint32_t(entry.green) << 8 | uint32_t(entry.blue);
             });
}

// Needs room for 257 × 4 floats, in the order red, green, blue, alpha on the 0..255 scale. In
// linear mode the stops are still rounded down to whole linear values; only the mixing and the way
// back keep fractions.
void buildGradientRampFloat(const GradientRecord& record, float* floatRamp, int interpolation) {
    const bool linear = interpolation == 1;
    walkRamp(record, linear,
             [&](int i, const Channels& previous, const Channels& next, int previousRatio, int nextRatio) {
                 const float span = float(nextRatio - previousRatio);
                 float rgba[4] = {float(previous.red), float(previous.green), float(previous.blue),
                                  float(previous.alpha)};
                 if (span >= 1) {
                     auto mix = [&](int a, int b) {
                         return (float(a) * float(nextRatio - i) + float(b) * float(i - previousRatio)) /
                                span;
                     };
                     rgba[0] = mix(previous.red, next.red);
                     rgba[1] = mix(previous.green, next.green);
                     rgba[2] = mix(previous.blue, next.blue);
                     rgba[3] = mix(previous.alpha, next.alpha);
                 }
                 if (linear)
                     for (int c = 0; c < 3; ++c) rgba[c] = linearToSrgbFloat(rgba[c]);
                 if (rgba[3] == 0) {
                     // The scaling below would leave up to 255 / 256 of a colour at alpha 0, so it
                     // is cleared explicitly.
                     rgba[0] = rgba[1] = rgba[2] = 0;
                 } else if (rgba[3] != 255) {
                     for (int c = 0; c < 3; ++c) rgba[c] *= (rgba[3] + 1) / 256.0f;
                 }
                 for (int c = 0; c < 4; ++c) floatRamp[i * 4 + c] = rgba[c];
             });
}

void makeGradientRecord(GradientRecord& record, int count, const int* ratios, const uint32_t* colours,
                        const double* alphas) {
    record.count = uint8_t(count);
    for (int i = 0; i < count && i < 16; ++i) {
        record.ratio[i] = uint8_t(ratios[i]);
        // Alphas are percentages and replace the top byte of the given colour; the product is
        // truncated, so 50 gives 127 and 100 gives 255.
        record.colour[i] = (colours[i] & 0xFFFFFF) | (uint32_t(int(alphas[i] / 100 * 255)) & 255) << 24;
    }
}

}  // namespace render
