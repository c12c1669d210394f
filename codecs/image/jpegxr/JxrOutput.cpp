// The last step of a macroblock row: samples into raster order, the colour
// conversion, the scaling to the output bit depth, and the macroblock handed to the
// sink with the alpha plane's samples of the same row.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

namespace {

struct Scaling {
    int64_t minimum, maximum, offset, rounding;
};

Scaling scalingFor(uint32_t depth, bool scaled) {
    const int64_t s = scaled ? 3 : 0;
    switch (depth) {
        case 0:
        case 15:
            return {0, 1, 0, scaled ? 4 : 0};
        case 1:
            return {0, 255, 128, s};
        case 2:
            return {0, 65535, 32768, scaled ? 4 : 0};
        case 3:
            return {-32768, 32767, 0, s};
        case 6:
            return {INT32_MIN, INT32_MAX, 0, s};
        case 8:
            return {0, 31, 16, s};
        case 9:
            return {0, 1023, 512, s};
        case 10:
            return {0, 31, 32, s};
        default:
            return {0, 255, 0, s};
    }
}

int32_t clampToOutput(int64_t v, const Scaling& scaling) {
    return int32_t(v < scaling.minimum ? scaling.minimum : v > scaling.maximum ? scaling.maximum : v);
}

// A 16-bit float output word: the sign in bit 15 and the magnitude below it.
int32_t halfFloatOf(int64_t v) {
    const int64_t magnitude = v < 0 ? -v : v;
    return int32_t((v < 0 ? 0x8000 : 0) | (magnitude > 32767 ? 32767 : magnitude));
}

// A 32-bit float output word from a fixed-point value with `mantissaBits` fraction
// bits and the exponent bias of the plane header.
uint32_t floatOf(int64_t v, uint32_t mantissaBits, int8_t bias) {
    if (bias < 0) return 0;
    const uint32_t sign = v < 0 ? 0x80000000u : 0;
    const uint64_t magnitude = uint64_t(v < 0 ? -v : v);
    const uint64_t exponentPart = mantissaBits < 64 ? magnitude >> mantissaBits : 0;
    const uint64_t one = mantissaBits < 64 ? uint64_t(1) << mantissaBits : 0;
    uint64_t fraction = mantissaBits < 64 ? magnitude & (one - 1) : magnitude;
    if (exponentPart) fraction += one;
    int64_t exponent = int64_t(exponentPart > 1 ? exponentPart : 1) + 127 - bias;
    if (exponentPart == 0) {
        while (fraction < one && exponent >= 2) {
            fraction <<= 1;
            --exponent;
        }
    }
    if (fraction < one) exponent = 0;
    const uint64_t below = fraction & (one - 1);
    const uint32_t field = mantissaBits <= 23  ? uint32_t(below << (23 - mantissaBits))
                           : mantissaBits < 87 ? uint32_t(below >> (mantissaBits - 23))
                                               : 0;
    return sign | uint32_t(exponent & 0xFF) << 23 | (field & 0x7FFFFF);
}

// One RGBE pixel from the R, G and B samples at `i`: three mantissas and the shared
// exponent, four values.
void writeRgbe(int32_t (*samples)[256], uint32_t i, int64_t rounding, int shift, int32_t* out) {
    int64_t mantissa[3], exponent[3], largest = 0;
    for (int c = 0; c < 3; ++c) {
        const int64_t v = (samples[c][i] + rounding) >> shift;
        if (v < 1) {
            mantissa[c] = 0, exponent[c] = 0;
        } else if (v < 256) {
            mantissa[c] = v, exponent[c] = 1;
        } else {
            // The value holds the exponent above its low seven mantissa bits.
            mantissa[c] = (v & 127) + 128, exponent[c] = v >> 7;
        }
        if (exponent[c] > largest) largest = exponent[c];
    }
    for (int c = 0; c < 3; ++c) {
        const int64_t drop = 1 + largest - exponent[c];
        if (exponent[c] < largest) mantissa[c] = ((mantissa[c] * 2 + 1) >> (drop > 63 ? 63 : drop)) & 255;
        out[c] = int32_t(mantissa[c]);
    }
    out[3] = int32_t(largest);
}

// The samples of one channel of a macroblock in raster order.
void rasterOf(const JxrMacroblock& mb, int32_t* out) {
    // Each line of a block is 4 samples in a row.
    const int32_t* block = mb.coefficients;
    for (uint32_t by = 0; by < 4; ++by, out += 64)
        for (uint32_t bx = 0; bx < 4; ++bx, block += 16) {
            std::memcpy(out + bx * 4, block, 16);
            std::memcpy(out + 16 + bx * 4, block + 4, 16);
            std::memcpy(out + 32 + bx * 4, block + 8, 16);
            std::memcpy(out + 48 + bx * 4, block + 12, 16);
        }
}

int32_t scaleGeneral(int64_t v, const Scaling& scaling, int shift, int bitShift) {
    bitShift = bitShift < -63 ? -63 : bitShift > 63 ? 63 : bitShift;
    const int64_t offset = bitShift >= 0 ? (scaling.offset >> bitShift) : (scaling.offset << -bitShift);
    int64_t scaledValue = (v + (offset << shift) + scaling.rounding) >> shift;
    scaledValue = bitShift >= 0 ? scaledValue << bitShift : scaledValue >> -bitShift;
    return clampToOutput(scaledValue, scaling);
}

// The samples of a 4:2:0 (8 x 8) or 4:2:2 (8 wide, 16 high) chroma channel of a
// macroblock in raster order, eight to a row, at the start of the 256 values; the rest
// are 0. Its blocks lie two across, in raster order.
void rasterOfSubsampled(const JxrMacroblock& mb, uint32_t rows, int32_t* out) {
    std::memset(out, 0, 256 * 4);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            out[y * 8 + x] = mb.coefficients[16 * ((y / 4) * 2 + x / 4) + (y % 4) * 4 + x % 4];
}

// A 4:2:0 chroma sample at (x, y) of the half-size plane, the nearest one inside the
// image (or the selected tile row) for a position outside it.
int32_t chromaSampleAt(JxrCodec& codec, uint32_t channel, int64_t x, int64_t y) {
    const int64_t width = int64_t(codec.macroblockColumns) * 8;
    const int64_t top = int64_t(codec.firstRow) * 8, bottom = int64_t(codec.endRow) * 8;
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    y = y < top ? top : y >= bottom ? bottom - 1 : y;
    const uint32_t lx = uint32_t(x % 8), ly = uint32_t(y % 8);
    return codec.macroblockAt(channel, uint32_t(x / 8), uint32_t(y / 8))
        .coefficients[16 * ((ly / 4) * 2 + lx / 4) + (ly % 4) * 4 + lx % 4];
}

// One output sample of the 1-D upsampling filter of the centring phase: the even
// (second = false) or odd output of input `current` between `previous` and `next`.
int64_t upsampledWide(uint32_t phase, int64_t previous, int64_t current, int64_t next, bool second) {
    switch (phase) {
        case 1:
            return second ? (5 * current + 3 * next + 4) >> 3 : (previous + 7 * current + 4) >> 3;
        case 2:
            return second ? (6 * current + 2 * next + 4) >> 3 : (2 * previous + 6 * current + 4) >> 3;
        case 3:
            return second ? (7 * current + next + 4) >> 3 : (3 * previous + 5 * current + 4) >> 3;
        case 4:
            return second ? current : ((previous + current) * 4 + 4) >> 3;
        default:
            return second ? ((current + next) * 4 + 4) >> 3 : current;
    }
}

// The same, truncated to 32 bits as the reconstruction carries its values.
int32_t upsampled(uint32_t phase, int32_t previous, int32_t current, int32_t next, bool second) {
    return int32_t(upsampledWide(phase, previous, current, next, second));
}

// The full-size samples of a 4:2:0 chroma channel over macroblock (column, row):
// vertical, then horizontal upsampling.
void upsample420(JxrCodec& codec, uint32_t channel, uint32_t column, uint32_t row, int32_t* out) {
    for (uint32_t y = 0; y < 16; ++y) {
        const int64_t cy = int64_t(row) * 8 + y / 2;
        int32_t line[10];
        for (int i = 0; i < 10; ++i) {
            const int64_t cx = int64_t(column) * 8 + i - 1;
            line[i] = upsampled(codec.chromaCenteringY, chromaSampleAt(codec, channel, cx, cy - 1),
                                chromaSampleAt(codec, channel, cx, cy),
                                chromaSampleAt(codec, channel, cx, cy + 1), y % 2 == 1);
        }
        const int64_t width = int64_t(codec.macroblockColumns) * 8;
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t i = x / 2 + 1;
            const int64_t cx = int64_t(column) * 8 + x / 2;
            const int32_t previous = cx == 0 ? line[i] : line[i - 1];
            const int32_t next = cx + 1 >= width ? line[i] : line[i + 1];
            out[y * 16 + x] = upsampled(codec.chromaCenteringX, previous, line[i], next, x % 2 == 1);
        }
    }
}

// A 4:2:2 chroma sample at column x of the half-width plane (the nearest one inside
// the image for a column outside it) and row y of macroblock row `row`.
int32_t halfWidthSampleAt(JxrCodec& codec, uint32_t channel, int64_t x, uint32_t row, uint32_t y) {
    const int64_t width = int64_t(codec.macroblockColumns) * 8;
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    const uint32_t lx = uint32_t(x % 8);
    return codec.macroblockAt(channel, uint32_t(x / 8), row)
        .coefficients[16 * ((y / 4) * 2 + lx / 4) + (y % 4) * 4 + lx % 4];
}

// The full-size samples of a 4:2:2 chroma channel over macroblock (column, row):
// horizontal upsampling.
void upsample422(JxrCodec& codec, uint32_t channel, uint32_t column, uint32_t row, int32_t* out) {
    const int64_t width = int64_t(codec.macroblockColumns) * 8;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const int64_t cx = int64_t(column) * 8 + x / 2;
            const int32_t current = halfWidthSampleAt(codec, channel, cx, row, y);
            const int32_t previous = cx == 0 ? current : halfWidthSampleAt(codec, channel, cx - 1, row, y);
            const int32_t next =
                cx + 1 >= width ? current : halfWidthSampleAt(codec, channel, cx + 1, row, y);
            out[y * 16 + x] = upsampled(codec.chromaCenteringX, previous, current, next, x % 2 == 1);
        }
}

}  // namespace

int32_t JxrCodec::outputRow(int32_t row) {
    if (error || !isPrimary) return error;
    const uint32_t depth = outputFormat & 15;
    const uint32_t clrFmt = outputFormat >> 4;
    const bool scaled = planeFlags & 1;
    const int shift = scaled ? 3 : 0;
    const Scaling scaling = scalingFor(depth, scaled);
    const uint32_t channels = channelCount;
    const uint32_t alpha = alphaCodec ? 1 : 0;
    const uint32_t stride = channels + alpha;
    const bool rgbe = clrFmt == 8;
    if ((depth == 10 || rgbe) && channels != 3) return fail(-5);
    const bool planar = clrFmt == 1 || clrFmt == 2 || clrFmt == 3 || clrFmt == 5;
    int32_t samples[16][256];
    for (uint32_t x = 0; x < macroblockColumns; ++x) {
        for (uint32_t c = 0; c < channels; ++c) {
            // The planar outputs keep subsampled chroma at its own size.
            if (planar && jxrIsSubsampledChroma(*this, c))
                rasterOfSubsampled(macroblockAt(c, x, uint32_t(row)), internalColorFormat == kYuv420 ? 8 : 16,
                                   samples[c]);
            else if (c > 0 && internalColorFormat == kYuv420)
                upsample420(*this, c, x, uint32_t(row), samples[c]);
            else if (c > 0 && internalColorFormat == kYuv422)
                upsample422(*this, c, x, uint32_t(row), samples[c]);
            else
                rasterOf(macroblockAt(c, x, uint32_t(row)), samples[c]);
        }
        if (alpha) rasterOf(alphaCodec->macroblockAt(0, x, uint32_t(row)), samples[channels]);
        int32_t* out = outputBuffer;
        if (!planar &&
            (internalColorFormat == kYuv444 || internalColorFormat == kYuv420 ||
             internalColorFormat == kYuv422) &&
            channels >= 3) {
            // G = Y + ceil(U / 2), R = G - U - ceil(V / 2), B = R + V, kept to 32 bits:
            // the halves are exact, and sums and differences wrap as 32-bit words.
            for (int i = 0; i < 256; ++i) {
                const int32_t u = samples[1][i], v = samples[2][i];
                const uint32_t halfU = uint32_t((u >> 1) + (u & 1)), halfV = uint32_t((v >> 1) + (v & 1));
                const uint32_t g = uint32_t(samples[0][i]) + halfU;
                const uint32_t r = g - uint32_t(u) - halfV;
                samples[0][i] = int32_t(r), samples[1][i] = int32_t(g),
                samples[2][i] = int32_t(r + uint32_t(v));
            }
        } else if (!planar && internalColorFormat == kYuvK && channels >= 4) {
            for (int i = 0; i < 256; ++i) {
                const int64_t y = samples[0][i], u = samples[1][i], v = samples[2][i], k = samples[3][i];
                const int64_t k2 = k + (y >> 1);
                const int64_t g2 = k2 - y - (u >> 1);
                const int64_t r2 = g2 + u + (v >> 1);
                samples[0][i] = int32_t(r2), samples[1][i] = int32_t(g2), samples[2][i] = int32_t(r2 - v),
                samples[3][i] = int32_t(k2);
            }
        }
        const bool yuvkToCmyk = internalColorFormat == kYuvK && clrFmt != 5;
        if (rgbe) {
            for (uint32_t i = 0; i < 256; ++i) writeRgbe(samples, i, scaling.rounding, shift, out + i * 4);
        }
        // The plain scaling of most depths, its constants worked out once per channel
        // (as scaleGeneral does for each sample).
        const bool plain = depth != 4 && depth != 7 && depth != 10 && !yuvkToCmyk;
        const int bitShift = shiftBits < -63 ? -63 : shiftBits > 63 ? 63 : shiftBits;
        const int64_t plainAdd =
            ((bitShift >= 0 ? scaling.offset >> bitShift : scaling.offset << -bitShift) << shift) +
            scaling.rounding;
        const int leftShift = bitShift >= 0 ? bitShift : 0,
                  rightShift = shift + (bitShift < 0 ? -bitShift : 0);
        for (uint32_t c = 0; c < channels && !rgbe && plain; ++c) {
            // The fraction bits and a negative bit shift come off in one arithmetic
            // shift, which past 63 bits leaves only the sign.
            int32_t* const into = planar ? out + c * 256 : out + c;
            const uint32_t step = planar ? 1 : stride;
            const int32_t* const from = samples[c];
            if (rightShift <= 63 && leftShift == 0) {
                // The common case (no bits added back), one shift and the clamp, with the
                // step of three interleaved channels fixed.
                const auto scaleAll = [&](auto fixedStep) {
                    const uint32_t n = decltype(fixedStep)::value ? decltype(fixedStep)::value : step;
                    for (uint32_t i = 0; i < 256; ++i)
                        into[i * n] = clampToOutput((int64_t(from[i]) + plainAdd) >> rightShift, scaling);
                };
                if (step == 3)
                    scaleAll(std::integral_constant<uint32_t, 3>());
                else
                    scaleAll(std::integral_constant<uint32_t, 0>());
                continue;
            }
            for (uint32_t i = 0; i < 256; ++i) {
                const int64_t sum = int64_t(from[i]) + plainAdd;
                const int64_t scaledValue =
                    rightShift > 63 ? (sum < 0 ? -1 : 0) : (sum >> rightShift) << leftShift;
                into[i * step] = clampToOutput(scaledValue, scaling);
            }
        }
        for (uint32_t c = 0; c < channels && !rgbe && !plain; ++c) {
            for (int i = 0; i < 256; ++i) {
                int64_t v = samples[c][i];
                int32_t result;
                if (depth == 4) {
                    result = halfFloatOf((v + scaling.rounding) >> shift);
                } else if (depth == 7) {
                    result = int32_t(floatOf((v + scaling.rounding) >> shift, mantissa, exponentBias));
                } else if (depth == 10) {
                    const bool green = c == 1;
                    const int64_t scaledValue =
                        (v + (scaling.offset << shift) + scaling.rounding) >> (green ? shift : shift + 1);
                    result = int32_t(scaledValue < 0                   ? 0
                                     : scaledValue > (green ? 63 : 31) ? (green ? 63 : 31)
                                                                       : scaledValue);
                } else if (yuvkToCmyk) {
                    const int b = shiftBits;
                    const int64_t half = (scaling.offset >> (b + 1)) << shift;
                    const int64_t sum = c < 3 ? v + half + scaling.rounding : v + scaling.rounding - half;
                    result = clampToOutput((sum >> shift) << b, scaling);
                } else {
                    result = scaleGeneral(v, scaling, shift, shiftBits);
                }
                if (planar)
                    out[c * 256 + uint32_t(i)] = result;
                else
                    out[uint32_t(i) * stride + c] = result;
            }
        }
        if (alpha) {
            const uint32_t alphaDepth = alphaCodec->outputFormat & 15;
            const bool alphaScaled = alphaCodec->planeFlags & 1;
            // The alpha plane rounds by half of its three fraction bits, as the 1- and
            // 16-bit outputs do.
            Scaling alphaScaling = scalingFor(alphaDepth, alphaScaled);
            alphaScaling.rounding = alphaScaled ? 4 : 0;
            const int alphaShift = alphaScaled ? 3 : 0;
            for (int i = 0; i < 256; ++i) {
                const int64_t v = samples[channels][i];
                const int32_t result =
                    alphaDepth == 4   ? halfFloatOf((v + alphaScaling.rounding) >> alphaShift)
                    : alphaDepth == 7 ? int32_t(floatOf((v + alphaScaling.rounding) >> alphaShift,
                                                        alphaCodec->mantissa, alphaCodec->exponentBias))
                                      : scaleGeneral(v, alphaScaling, alphaShift, alphaCodec->shiftBits);
                if (planar)
                    out[channels * 256 + uint32_t(i)] = result;
                else
                    out[uint32_t(i) * stride + channels] = result;
            }
        }
        deliverMacroblock(x, uint32_t(row), out);
    }
    return error;
}

}  // namespace codecs::jpegxr
