#include "media/video/codec/SparkInverseDct.h"

#include <algorithm>

namespace coreplayer {

namespace {

constexpr int32_t kConstBits = 13, kPassBits = 2;
constexpr int32_t kFix0_298631336 = 2446, kFix0_390180644 = 3196, kFix0_541196100 = 4433,
                  kFix0_765366865 = 6270, kFix0_899976223 = 7373, kFix1_175875602 = 9633,
                  kFix1_501321110 = 12299, kFix1_847759065 = 15137, kFix1_961570560 = 16069,
                  kFix2_053119869 = 16819, kFix2_562915447 = 20995, kFix3_072711026 = 25172;

constexpr int32_t descale(int32_t value, int32_t bits) {
    return (value + (1 << (bits - 1))) >> bits;
}

// One 8-point transform of in[0], in[step], ..., in[7 step] into out[0..7 ostep],
// descaled by `bits`.
template <typename In>
void transform8(const In* in, int32_t step, int32_t* out, int32_t outStep, int32_t bits) {
    int32_t z2 = in[2 * step], z3 = in[6 * step];
    int32_t z1 = (z2 + z3) * kFix0_541196100;
    const int32_t tmp2 = z1 - z3 * kFix1_847759065;
    const int32_t tmp3 = z1 + z2 * kFix0_765366865;
    z2 = in[0];
    z3 = in[4 * step];
    const int32_t tmp0 = (z2 + z3) * (1 << kConstBits);
    const int32_t tmp1 = (z2 - z3) * (1 << kConstBits);
    const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    int32_t o0 = in[7 * step], o1 = in[5 * step], o2 = in[3 * step], o3 = in[step];
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    int32_t z4 = o1 + o3;
    const int32_t z5 = (z3 + z4) * kFix1_175875602;
    o0 *= kFix0_298631336;
    o1 *= kFix2_053119869;
    o2 *= kFix3_072711026;
    o3 *= kFix1_501321110;
    z1 *= -kFix0_899976223;
    z2 *= -kFix2_562915447;
    z3 = z3 * -kFix1_961570560 + z5;
    z4 = z4 * -kFix0_390180644 + z5;
    o0 += z1 + z3;
    o1 += z2 + z4;
    o2 += z2 + z3;
    o3 += z1 + z4;

    out[0] = descale(tmp10 + o3, bits);
    out[7 * outStep] = descale(tmp10 - o3, bits);
    out[1 * outStep] = descale(tmp11 + o2, bits);
    out[6 * outStep] = descale(tmp11 - o2, bits);
    out[2 * outStep] = descale(tmp12 + o1, bits);
    out[5 * outStep] = descale(tmp12 - o1, bits);
    out[3 * outStep] = descale(tmp13 + o0, bits);
    out[4 * outStep] = descale(tmp13 - o0, bits);
}

void inverseDct(const int32_t coefficients[64], int32_t result[64]) {
    int32_t workspace[64];
    for (int32_t column = 0; column < 8; ++column) {
        const int32_t* in = coefficients + column;
        if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
            const int32_t dc = in[0] * (1 << kPassBits);
            for (int32_t row = 0; row < 8; ++row) workspace[row * 8 + column] = dc;
            continue;
        }
        transform8(in, 8, workspace + column, 8, kConstBits - kPassBits);
    }
    for (int32_t row = 0; row < 8; ++row) {
        const int32_t* in = workspace + row * 8;
        int32_t* out = result + row * 8;
        if (!in[1] && !in[2] && !in[3] && !in[4] && !in[5] && !in[6] && !in[7]) {
            const int32_t value = descale(in[0], kPassBits + 3);
            std::fill(out, out + 8, value);
            continue;
        }
        transform8(in, 1, out, 1, kConstBits + kPassBits + 3);
    }
}

}  // namespace

void inverseDctToPixels(const int32_t coefficients[64], uint8_t* pixels, uint32_t stride) {
    int32_t result[64];
    inverseDct(coefficients, result);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t i = 0; i < 8; ++i)
            pixels[size_t(row) * stride + i] = uint8_t(std::clamp(result[row * 8 + i], 0, 255));
}

void inverseDctToResidual(const int32_t coefficients[64], int16_t* residual, uint32_t stride) {
    int32_t result[64];
    inverseDct(coefficients, result);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t i = 0; i < 8; ++i) residual[size_t(row) * stride + i] = int16_t(result[row * 8 + i]);
}

}  // namespace coreplayer
