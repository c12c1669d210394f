#include "media/video/codec/SparkInverseDct.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The lane type's operations and the transform are always inlined into the AVX2 function,
// so no vector crosses a call of the other ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace coreplayer {

namespace {

constexpr int32_t kConstBits = 13, kPassBits = 2;
constexpr int32_t kFix0_298631336 = 2446, kFix0_390180644 = 3196, kFix0_541196100 = 4433,
                  kFix0_765366865 = 6270, kFix0_899976223 = 7373, kFix1_175875602 = 9633,
                  kFix1_501321110 = 12299, kFix1_847759065 = 15137, kFix1_961570560 = 16069,
                  kFix2_053119869 = 16819, kFix2_562915447 = 20995, kFix3_072711026 = 25172;

constexpr int32_t descale(int32_t value, int32_t bits) {
    return int32_t(uint32_t(value) + (1u << (bits - 1))) >> bits;
}

// One sample of the plain transform: 32-bit arithmetic that wraps, as the vector lanes
// do, so that the extreme blocks of a damaged stream give the same (meaningless) values
// both ways instead of an undefined overflow.
struct Wrapping32 {
    int32_t value;
    Wrapping32(int32_t v = 0) : value(v) {}
    friend Wrapping32 operator+(Wrapping32 a, Wrapping32 b) {
        return int32_t(uint32_t(a.value) + uint32_t(b.value));
    }
    friend Wrapping32 operator-(Wrapping32 a, Wrapping32 b) {
        return int32_t(uint32_t(a.value) - uint32_t(b.value));
    }
    friend Wrapping32 operator*(Wrapping32 a, Wrapping32 b) {
        return int32_t(uint32_t(a.value) * uint32_t(b.value));
    }
    Wrapping32& operator+=(Wrapping32 b) { return *this = *this + b; }
    Wrapping32& operator*=(Wrapping32 b) { return *this = *this * b; }
    friend int32_t operator>>(Wrapping32 a, int32_t bits) { return a.value >> bits; }
};

// One 8-point transform of in[0], in[step], ..., in[7 step] into out[0..7 ostep],
// descaled by `bits`. `Value` is one sample, or a vector of eight: one sample of each
// of eight transforms side by side.
template <typename Value, typename In, typename Out>
__attribute__((always_inline)) inline void transform8(const In* in, int32_t step, Out* out, int32_t outStep,
                                                      int32_t bits) {
    Value z2 = in[2 * step], z3 = in[6 * step];
    Value z1 = (z2 + z3) * kFix0_541196100;
    const Value tmp2 = z1 - z3 * kFix1_847759065;
    const Value tmp3 = z1 + z2 * kFix0_765366865;
    z2 = in[0];
    z3 = in[4 * step];
    const Value tmp0 = (z2 + z3) * (1 << kConstBits);
    const Value tmp1 = (z2 - z3) * (1 << kConstBits);
    const Value tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    Value o0 = in[7 * step], o1 = in[5 * step], o2 = in[3 * step], o3 = in[step];
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    Value z4 = o1 + o3;
    const Value z5 = (z3 + z4) * kFix1_175875602;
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

    const int32_t round = 1 << (bits - 1);
    out[0] = (tmp10 + o3 + round) >> bits;
    out[7 * outStep] = (tmp10 - o3 + round) >> bits;
    out[1 * outStep] = (tmp11 + o2 + round) >> bits;
    out[6 * outStep] = (tmp11 - o2 + round) >> bits;
    out[2 * outStep] = (tmp12 + o1 + round) >> bits;
    out[5 * outStep] = (tmp12 - o1 + round) >> bits;
    out[3 * outStep] = (tmp13 + o0 + round) >> bits;
    out[4 * outStep] = (tmp13 - o0 + round) >> bits;
}

}  // namespace

// The plain form skips the transforms of columns and rows without AC terms (their
// results are the DC term descaled, exactly what the transform gives).
void sparkInverseDctPlain(const int32_t coefficients[64], int32_t result[64]) {
    int32_t workspace[64];
    for (int32_t column = 0; column < 8; ++column) {
        const int32_t* in = coefficients + column;
        if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
            const int32_t dc = in[0] * (1 << kPassBits);
            for (int32_t row = 0; row < 8; ++row) workspace[row * 8 + column] = dc;
            continue;
        }
        transform8<Wrapping32>(in, 8, workspace + column, 8, kConstBits - kPassBits);
    }
    for (int32_t row = 0; row < 8; ++row) {
        const int32_t* in = workspace + row * 8;
        int32_t* out = result + row * 8;
        if (!in[1] && !in[2] && !in[3] && !in[4] && !in[5] && !in[6] && !in[7]) {
            const int32_t value = descale(in[0], kPassBits + 3);
            std::fill(out, out + 8, value);
            continue;
        }
        transform8<Wrapping32>(in, 1, out, 1, kConstBits + kPassBits + 3);
    }
}

namespace {

#if defined(__x86_64__)
// The wide form: the eight column transforms as one on rows of eight lanes, a transpose,
// the eight row transforms the same way and a transpose back; every lane computes what
// the plain form does, in the same 32-bit arithmetic.
using EightLanes = int32_t __attribute__((vector_size(32)));

// Eight lanes whose arithmetic wraps, as the plain form's does.
struct WrappingLanes {
    using Unsigned = uint32_t __attribute__((vector_size(32)));
    Unsigned value;
    __attribute__((always_inline)) WrappingLanes(EightLanes v) : value(Unsigned(v)) {}
    __attribute__((always_inline)) WrappingLanes(int32_t v) : value(Unsigned{} + uint32_t(v)) {}
    __attribute__((always_inline)) static WrappingLanes of(Unsigned v) {
        WrappingLanes lanes(0);
        lanes.value = v;
        return lanes;
    }
    __attribute__((always_inline)) friend WrappingLanes operator+(WrappingLanes a, WrappingLanes b) {
        return of(a.value + b.value);
    }
    __attribute__((always_inline)) friend WrappingLanes operator-(WrappingLanes a, WrappingLanes b) {
        return of(a.value - b.value);
    }
    __attribute__((always_inline)) friend WrappingLanes operator*(WrappingLanes a, WrappingLanes b) {
        return of(a.value * b.value);
    }
    __attribute__((always_inline)) WrappingLanes& operator+=(WrappingLanes b) { return *this = *this + b; }
    __attribute__((always_inline)) WrappingLanes& operator*=(WrappingLanes b) { return *this = *this * b; }
    __attribute__((always_inline)) friend EightLanes operator>>(WrappingLanes a, int32_t bits) {
        return EightLanes(a.value) >> bits;
    }
};

__attribute__((target("avx2"), always_inline)) inline void transpose8(EightLanes rows[8]) {
    __m256i r[8], t[8];
    for (int i = 0; i < 8; ++i) r[i] = __m256i(rows[i]);
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        r[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        rows[i] = EightLanes(_mm256_permute2x128_si256(r[i], r[i + 4], 0x20));
        rows[i + 4] = EightLanes(_mm256_permute2x128_si256(r[i], r[i + 4], 0x31));
    }
}

__attribute__((target("avx2"))) void inverseDctWide(const int32_t coefficients[64], int32_t result[64]) {
    EightLanes in[8], out[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&in[i], coefficients + 8 * i, sizeof(EightLanes));
    transform8<WrappingLanes>(in, 1, out, 1, kConstBits - kPassBits);
    transpose8(out);
    transform8<WrappingLanes>(out, 1, in, 1, kConstBits + kPassBits + 3);
    transpose8(in);
    for (int i = 0; i < 8; ++i) std::memcpy(result + 8 * i, &in[i], sizeof(EightLanes));
}

using InverseDct = void (*)(const int32_t*, int32_t*);
const InverseDct chosenInverseDct = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? inverseDctWide : sparkInverseDctPlain;
}();
#else
constexpr auto chosenInverseDct = sparkInverseDctPlain;
#endif

}  // namespace

void sparkInverseDct(const int32_t coefficients[64], int32_t result[64]) {
    chosenInverseDct(coefficients, result);
}

void inverseDctToPixels(const int32_t coefficients[64], uint8_t* pixels, uint32_t stride) {
    int32_t result[64];
    sparkInverseDct(coefficients, result);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t i = 0; i < 8; ++i)
            pixels[size_t(row) * stride + i] = uint8_t(std::clamp(result[row * 8 + i], 0, 255));
}

void inverseDctToResidual(const int32_t coefficients[64], int16_t* residual, uint32_t stride) {
    int32_t result[64];
    sparkInverseDct(coefficients, result);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t i = 0; i < 8; ++i) residual[size_t(row) * stride + i] = int16_t(result[row * 8 + i]);
}

}  // namespace coreplayer
