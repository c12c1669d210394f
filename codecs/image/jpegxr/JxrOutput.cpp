// The last step of a macroblock row: samples into raster order, the colour
// conversion, the scaling to the output bit depth, and the macroblock handed to the
// sink with the alpha plane's samples of the same row.

#include <cstdint>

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
        default:
            return {0, 255, 0, s};
    }
}

int32_t clampToOutput(int64_t v, const Scaling& scaling) {
    return int32_t(v < scaling.minimum ? scaling.minimum : v > scaling.maximum ? scaling.maximum : v);
}

// The samples of one channel of a macroblock in raster order.
void rasterOf(const JxrMacroblock& mb, int32_t* out) {
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            out[y * 16 + x] = mb.coefficients[16 * ((y / 4) * 4 + x / 4) + (y % 4) * 4 + x % 4];
}

int32_t scaleGeneral(int64_t v, const Scaling& scaling, int shift, int bitShift) {
    const int64_t offset = bitShift >= 0 ? (scaling.offset >> bitShift) : (scaling.offset << -bitShift);
    int64_t scaledValue = (v + (offset << shift) + scaling.rounding) >> shift;
    scaledValue = bitShift >= 0 ? scaledValue << bitShift : scaledValue >> -bitShift;
    return clampToOutput(scaledValue, scaling);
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
    if (internalColorFormat == kYuv420 || internalColorFormat == kYuv422) return fail(-5);
    if (depth == 4 || depth == 7 || depth == 10 || clrFmt == 8) return fail(-5);
    const bool planar = clrFmt == 1 || clrFmt == 2 || clrFmt == 3 || clrFmt == 5;
    int32_t samples[16][256];
    for (uint32_t x = 0; x < macroblockColumns; ++x) {
        for (uint32_t c = 0; c < channels; ++c) rasterOf(macroblockAt(c, x, uint32_t(row)), samples[c]);
        if (alpha) rasterOf(alphaCodec->macroblockAt(0, x, uint32_t(row)), samples[channels]);
        int32_t* out = outputBuffer;
        if (!planar && internalColorFormat == kYuv444 && channels >= 3) {
            for (int i = 0; i < 256; ++i) {
                const int32_t y = samples[0][i], u = samples[1][i], v = samples[2][i];
                const int32_t g = y - ((-u) >> 1);
                const int32_t r = g - u + ((-v) >> 1);
                const int32_t b = r + v;
                samples[0][i] = r, samples[1][i] = g, samples[2][i] = b;
            }
        } else if (!planar && internalColorFormat == kYuvK && channels >= 4) {
            for (int i = 0; i < 256; ++i) {
                const int32_t y = samples[0][i], u = samples[1][i], v = samples[2][i], k = samples[3][i];
                const int32_t k2 = k + (y >> 1);
                const int32_t g2 = k2 - y - (u >> 1);
                const int32_t r2 = g2 + u + (v >> 1);
                samples[0][i] = r2, samples[1][i] = g2, samples[2][i] = r2 - v, samples[3][i] = k2;
            }
        }
        const bool yuvkToCmyk = internalColorFormat == kYuvK && clrFmt != 5;
        for (uint32_t c = 0; c < channels; ++c) {
            for (int i = 0; i < 256; ++i) {
                int64_t v = samples[c][i];
                int32_t result;
                if (yuvkToCmyk) {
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
            for (int i = 0; i < 256; ++i) {
                const int32_t result = scaleGeneral(samples[channels][i], alphaScaling, alphaScaled ? 3 : 0,
                                                    alphaCodec->shiftBits);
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
