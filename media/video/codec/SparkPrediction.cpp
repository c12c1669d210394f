/*
 * Derives chroma vectors, builds half-pel predictions and adds residuals, one value or block per
 * call. The functions keep no state: a chroma vector serves as the vx or vy of the block
 * predictor, and the residual is then added over the predicted pixels in place.
 */
#include "media/video/codec/SparkPrediction.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

namespace {

// The chroma rounding of a four-vector macroblock's summed luma vectors, by |sum| mod 16.
constexpr int32_t kFourVectorChromaRounding[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};

}  // namespace

int32_t sparkOneVectorChroma(int32_t v) {
    if (v == 0) return 0;
    const int32_t magnitude = std::abs(v);
    // Quarter positions move to the half position: 5 gives 2 | 1 = 3 and 1 gives 1, while 8 gives
    // 4.
    const int32_t rounded = (magnitude & 3) ? (magnitude >> 1) | 1 : magnitude >> 1;
    return v < 0 ? -rounded : rounded;
}

int32_t sparkFourVectorChroma(int32_t sum) {
    const int32_t magnitude = std::abs(sum);
    // Each whole 16 is worth two half-pel steps: a sum of -30 leaves remainder 14, so 2 + 2 = 4,
    // returned as -4.
    const int32_t rounded = kFourVectorChromaRounding[magnitude % 16] + (magnitude / 16) * 2;
    return sum < 0 ? -rounded : rounded;
}

void sparkPredictBlock(const uint8_t* reference, uint32_t stride, int32_t vx, int32_t vy, uint32_t size,
                       uint8_t* out, uint32_t outStride) {
    // The shift floors, so -3 splits into -2 whole pixels plus the half found by `& 1`. A half
    // reads one column or row beyond `size`.
    const uint8_t* source = reference + ptrdiff_t(vy >> 1) * ptrdiff_t(stride) + (vx >> 1);
    const bool halfX = vx & 1, halfY = vy & 1;
    for (uint32_t row = 0; row < size; ++row) {
        const uint8_t* s = source + size_t(row) * stride;
        uint8_t* o = out + size_t(row) * outStride;
        if (!halfX && !halfY)
            std::memcpy(o, s, size);
        else if (halfX && !halfY)
            for (uint32_t i = 0; i < size; ++i) o[i] = uint8_t((s[i] + s[i + 1] + 1) >> 1);
        else if (!halfX)
            for (uint32_t i = 0; i < size; ++i) o[i] = uint8_t((s[i] + s[i + stride] + 1) >> 1);
        else
            for (uint32_t i = 0; i < size; ++i)
                o[i] = uint8_t((s[i] + s[i + 1] + s[i + stride] + s[i + stride + 1] + 2) >> 2);
    }
}

void sparkAddResidual(uint8_t* pixels, uint32_t stride, const int16_t* residual, uint32_t residualStride) {
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t i = 0; i < 8; ++i) {
            const int32_t value =
                pixels[size_t(row) * stride + i] + residual[size_t(row) * residualStride + i];
            pixels[size_t(row) * stride + i] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
}

}  // namespace coreplayer
