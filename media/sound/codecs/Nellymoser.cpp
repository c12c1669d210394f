#include "media/sound/codecs/Nellymoser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>

#include "base/math/NumberHelpers.h"
#include "base/platform/PlatformTimer.h"

namespace coreplayer {

namespace {

// The codec's tables, as its bitstream defines them: the reconstruction levels (the
// levels for b bits are the 2^b entries from index 2^b - 1, ascending), the band widths
// over the 124 coded coefficients, band 0's gains and the steps between neighbouring
// bands' gains (gain units: 1/1024 of a doubling of energy).
constexpr float kDequantisation[127] = {
    0.0000000000f,  -0.8472560048f, 0.7224709988f,  -1.5247479677f, -0.4531480074f, 0.3753609955f,
    1.4717899561f,  -1.9822579622f, -1.1929379702f, -0.5829370022f, -0.0693780035f, 0.3909569979f,
    0.9069200158f,  1.4862740040f,  2.2215409279f,  -2.3887870312f, -1.8067539930f, -1.4105420113f,
    -1.0773609877f, -0.7995010018f, -0.5558109879f, -0.3334020078f, -0.1324490011f, 0.0568020009f,
    0.2548770010f,  0.4773550034f,  0.7386850119f,  1.0443060398f,  1.3954459429f,  1.8098750114f,
    2.3918759823f,  -2.3893830776f, -1.9884680510f, -1.7514040470f, -1.5643119812f, -1.3922129869f,
    -1.2164649963f, -1.0469499826f, -0.8905100226f, -0.7645580173f, -0.6454579830f, -0.5259280205f,
    -0.4059549868f, -0.3029719889f, -0.2096900046f, -0.1239869967f, -0.0479229987f, 0.0257730000f,
    0.1001340002f,  0.1737180054f,  0.2585540116f,  0.3522900045f,  0.4569880068f,  0.5767750144f,
    0.7003160119f,  0.8425520062f,  1.0093879700f,  1.1821349859f,  1.3534560204f,  1.5320819616f,
    1.7332619429f,  1.9722349644f,  2.3978140354f,  -2.5756309032f, -2.0573320389f, -1.8984919786f,
    -1.7727810144f, -1.6662600040f, -1.5742180347f, -1.4993319511f, -1.4316639900f, -1.3652280569f,
    -1.3000990152f, -1.2280930281f, -1.1588579416f, -1.0921250582f, -1.0135740042f, -0.9202849865f,
    -0.8287050128f, -0.7374889851f, -0.6447759867f, -0.5590940118f, -0.4857139885f, -0.4110319912f,
    -0.3459700048f, -0.2851159871f, -0.2341620028f, -0.1870580018f, -0.1442500055f, -0.1107169986f,
    -0.0739680007f, -0.0365610011f, -0.0073290002f, 0.0203610007f,  0.0479039997f,  0.0751969963f,
    0.0980999991f,  0.1220389977f,  0.1458999962f,  0.1694349945f,  0.1970459968f,  0.2252430022f,
    0.2556869984f,  0.2870100141f,  0.3197099864f,  0.3525829911f,  0.3889069855f,  0.4334920049f,
    0.4769459963f,  0.5204820037f,  0.5644530058f,  0.6122040153f,  0.6685929894f,  0.7341650128f,
    0.8032159805f,  0.8784040213f,  0.9566209912f,  1.0397069454f,  1.1293770075f,  1.2211159468f,
    1.3080279827f,  1.4024800062f,  1.5056819916f,  1.6227730513f,  1.7724959850f,  1.9430880547f,
    2.2903931141f,
};

constexpr uint8_t kBandWidths[kNellymoserBands] = {2, 2, 2, 2, 2, 2, 2, 2,  2,  3,  3, 4,
                                                   4, 5, 6, 6, 7, 8, 9, 10, 12, 14, 15};

constexpr uint16_t kFirstGain[64] = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116,
    12513, 12925, 13300, 13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804,
    17090, 17401, 17679, 17948, 18238, 18520, 18764, 19078, 19381, 19640, 19921, 20205, 20500,
    20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350, 23636, 23926, 24227, 24521,
    24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355,
};

constexpr int16_t kGainDelta[32] = {
    -11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039, -3507, -3030, -2596,
    -2170,  -1774, -1383, -1016, -660,  -329,  -1,    337,   696,   1085,  1512,
    1962,   2433,  2968,  3569,  4314,  5279,  6622,  8154,  10076, 12975,
};

constexpr int kHalf = 128;
constexpr int kQuarter = 64;
constexpr int kFirstGainBits = 6;
constexpr int kGainDeltaBits = 5;
constexpr int kMaxBits = 6;
// The reciprocal of 124 (the coded coefficients) as a fraction of 2^19.
constexpr int32_t kReciprocalOfCoded = 4228;
constexpr int kReciprocalShift = 19;
constexpr float kNoiseLevel = 0.7071f;

// The sine window's first half, and the factors of the DCT-IV of 128 values computed as
// a 64-point complex FFT between two rotations: the pairs (x[2m], x[127 - 2m]) are
// rotated by -(4m + 1) pi / 512, transformed, and rotated by -k pi / 128 with the scale
// 1/8 (which makes the transform its own inverse); the real parts are the even outputs
// and the negated imaginary parts the odd ones from the top.
struct TransformTables {
    static constexpr int kPoints = kHalf / 2;

    float window[kHalf];
    std::complex<float> preRotation[kPoints];
    std::complex<float> postRotation[kPoints];
    std::complex<float> twiddle[kPoints / 2];
    uint8_t bitReversed[kPoints];

    TransformTables() {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kHalf; ++n) window[n] = float(std::sin((n + 0.5) * pi / 256));
        for (int m = 0; m < kPoints; ++m) {
            const double pre = (4 * m + 1) * pi / 512;
            const double post = m * pi / 128;
            preRotation[m] = {float(std::cos(pre)), float(-std::sin(pre))};
            postRotation[m] = {float(std::cos(post) / 8), float(-std::sin(post) / 8)};
            int reversed = 0;
            for (int bit = 0; bit < 6; ++bit) reversed |= ((m >> bit) & 1) << (5 - bit);
            bitReversed[m] = uint8_t(reversed);
        }
        for (int k = 0; k < kPoints / 2; ++k)
            twiddle[k] = {float(std::cos(2 * pi * k / kPoints)), float(-std::sin(2 * pi * k / kPoints))};
    }
};

const TransformTables& transformTables() {
    static const TransformTables tables;
    return tables;
}

// A product without the checks for infinities and NaNs of the library's operator.
std::complex<float> times(std::complex<float> a, std::complex<float> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

void dctIv(const float* in, float* out) {
    constexpr int kPoints = TransformTables::kPoints;
    const TransformTables& t = transformTables();
    std::complex<float> z[kPoints];
    for (int m = 0; m < kPoints; ++m)
        z[t.bitReversed[m]] = times({in[2 * m], in[kHalf - 1 - 2 * m]}, t.preRotation[m]);
    for (int size = 2; size <= kPoints; size *= 2) {
        const int half = size / 2;
        const int step = kPoints / size;
        for (int start = 0; start < kPoints; start += size) {
            for (int j = 0; j < half; ++j) {
                const std::complex<float> odd = times(z[start + j + half], t.twiddle[j * step]);
                z[start + j + half] = z[start + j] - odd;
                z[start + j] += odd;
            }
        }
    }
    for (int k = 0; k < kPoints; ++k) {
        const std::complex<float> y = times(z[k], t.postRotation[k]);
        out[2 * k] = y.real();
        out[kHalf - 1 - 2 * k] = -y.imag();
    }
}

// The window over the 256 samples of two halves: w, then w reversed.
float longWindow(int n) {
    const float* w = transformTables().window;
    return n < kHalf ? w[n] : w[2 * kHalf - 1 - n];
}

// One half of coefficients into 128 samples; the state keeps the part of this half's
// output that overlaps the next.
void inverseTransform(const float* coefficients, float* state, float* out) {
    float v[kHalf];
    dctIv(coefficients, v);
    for (int n = 0; n < kQuarter; ++n)
        out[n] = longWindow(n) * v[n + kQuarter] - longWindow(n + kHalf) * state[kQuarter - 1 - n];
    for (int n = kQuarter; n < kHalf; ++n)
        out[n] = -longWindow(n) * v[kHalf + kQuarter - 1 - n] - longWindow(n + kHalf) * state[n - kQuarter];
    std::copy(v, v + kQuarter, state);
}

// 128 new samples into one half of coefficients; the state holds the previous half
// folded (a - b reversed of its windowed quarters a, b).
void forwardTransform(const float* samples, float* state, float* coefficients) {
    float u[kHalf];
    for (int i = 0; i < kQuarter; ++i) {
        const float c = longWindow(kHalf + kQuarter - 1 - i) * samples[kQuarter - 1 - i];
        const float d = longWindow(kHalf + kQuarter + i) * samples[kQuarter + i];
        u[i] = -c - d;
        u[kQuarter + i] = state[i];
    }
    dctIv(u, coefficients);
    for (int i = 0; i < kQuarter; ++i)
        state[i] = longWindow(i) * samples[i] - longWindow(kHalf - 1 - i) * samples[kHalf - 1 - i];
}

int32_t shiftBy(int32_t value, int shift) {
    return shift >= 0 ? int32_t(uint32_t(value) << shift) : value >> -shift;
}

// The doublings that bring a positive value into [2^30, 2^31); 31 for 0.
int doublingsToTop(uint32_t value) {
    return value == 0 ? 31 : std::countl_zero(value) - 1;
}

int bitsFor(int32_t level, int32_t offset, int shift) {
    if (level < offset) return 0;
    return std::min(kMaxBits, (level - offset + (1 << (shift - 1))) >> shift);
}

int32_t totalBits(const int16_t* levels, int32_t offset, int shift) {
    int32_t total = 0;
    for (int j = 0; j < kNellymoserCodedCoefficients; ++j) total += bitsFor(levels[j], offset, shift);
    return total;
}

class BitReader {
public:
    explicit BitReader(NellymoserBuffers& buffers) : b(buffers) {}

    uint32_t read(int count) {
        uint32_t value = 0;
        for (int got = 0; got < count;) {
            const int take = std::min(count - got, 8 - b.readBit);
            const uint32_t bits = (b.packet[b.readByte] >> b.readBit) & ((1u << take) - 1);
            value |= bits << got;
            got += take;
            b.readBit = uint8_t(b.readBit + take);
            if (b.readBit == 8) {
                b.readBit = 0;
                if (++b.readByte >= b.packetLength) b.readByte = 0;
            }
        }
        return value;
    }

private:
    NellymoserBuffers& b;
};

class BitWriter {
public:
    explicit BitWriter(NellymoserBuffers& buffers) : b(buffers) {}

    void write(uint32_t value, int count) {
        for (int put = 0; put < count;) {
            const int take = std::min(count - put, 8 - b.writeBit);
            const uint32_t mask = ((1u << take) - 1) << b.writeBit;
            uint8_t& byte = b.packet[b.writeByte];
            byte = uint8_t((byte & ~mask) | (((value >> put) << b.writeBit) & mask));
            put += take;
            b.writeBit = uint8_t(b.writeBit + take);
            if (b.writeBit == 8) {
                b.writeBit = 0;
                if (++b.writeByte >= b.packetLength) b.writeByte = 0;
            }
        }
    }

private:
    NellymoserBuffers& b;
};

int checkCall(const NellymoserHandle* handle, const NellymoserBuffers* buffers, uint8_t kind) {
    if (!handle || handle->magic != NellymoserHandle::kMagic) return kNellymoserBadHandle;
    if (handle->kind != kind)
        return kind == NellymoserHandle::kEncoder ? kNellymoserNotEncoder : kNellymoserNotDecoder;
    if (!buffers) return kNellymoserNoDescriptor;
    if (!buffers->packet) return kNellymoserNoPacket;
    if (!buffers->pcm) return kNellymoserNoPcm;
    if (buffers->readByte >= buffers->packetLength) return kNellymoserBadReadByte;
    if (buffers->writeByte >= buffers->packetLength) return kNellymoserBadWriteByte;
    if (buffers->readBit >= 8) return kNellymoserBadReadBit;
    if (buffers->writeBit >= 8) return kNellymoserBadWriteBit;
    return kNellymoserOk;
}

int createHandle(NellymoserHandle** handle, uint8_t kind) {
    if (!handle) return kNellymoserNoDescriptor;
    auto* made = new (std::nothrow) NellymoserHandle;
    float* state = made ? new (std::nothrow) float[kQuarter]() : nullptr;
    if (!state) {
        delete made;
        *handle = nullptr;
        return kNellymoserNoMemory;
    }
    made->magic = NellymoserHandle::kMagic;
    made->kind = kind;
    made->state = state;
    *handle = made;
    return kNellymoserOk;
}

int destroyHandle(NellymoserHandle** handle, uint8_t kind) {
    if (!handle) return kNellymoserNoDescriptor;
    NellymoserHandle* h = *handle;
    if (!h || h->magic != NellymoserHandle::kMagic) return kNellymoserBadHandle;
    if (h->kind != kind)
        return kind == NellymoserHandle::kEncoder ? kNellymoserNotEncoder : kNellymoserNotDecoder;
    h->magic = 0;
    h->kind = 0;
    delete[] h->state;
    delete h;
    *handle = nullptr;
    return kNellymoserOk;
}

// Spreads each band's gain over its coefficients.
void gainsPerCoefficient(const int32_t* bandGains, float* gains) {
    int j = 0;
    for (int band = 0; band < kNellymoserBands; ++band)
        for (int i = 0; i < kBandWidths[band]; ++i) gains[j++] = float(bandGains[band]);
}

float amplitudeOf(int32_t gain) {
    return float(std::exp2(double(gain) / 2048));
}

void skipPadding(BitReader& reader, int padding) {
    for (; padding > 0; padding -= 8) reader.read(std::min(padding, 8));
}

void writePadding(BitWriter& writer, int padding) {
    for (; padding > 0; padding -= 8) writer.write(0, std::min(padding, 8));
}

// Gains at the top of the tables overflow the float range, and their output can be NaN,
// which becomes silence.
int16_t nellymoserSample(float value) {
    if (std::isnan(value)) return 0;
    if (value > 32767.0f) return 32767;
    if (value < -32768.0f) return -32768;
    return int16_t(value);
}

// The index among the 2^bits ascending levels nearest to x; a tie goes to the lower.
uint32_t nearestLevel(float x, int bits) {
    const float* levels = kDequantisation + (1 << bits) - 1;
    int low = 0;
    int high = (1 << bits) - 1;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (x >= levels[middle])
            low = middle;
        else
            high = middle;
    }
    if (x <= levels[low]) return uint32_t(low);
    return x - levels[low] <= levels[high] - x ? uint32_t(low) : uint32_t(high);
}

template <size_t N, typename T>
int nearestEntry(const T (&table)[N], int32_t target) {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < N; ++i) {
        const int64_t d = int64_t(table[i]) - target;
        if (d * d < bestDistance) {
            bestDistance = d * d;
            best = int(i);
        }
    }
    return best;
}

}  // namespace

int nellymoserBitAllocation(const float* gains, int targetBits, int* bits) {
    float largest = 0;
    for (int j = 0; j < kNellymoserCodedCoefficients; ++j) largest = std::max(largest, gains[j]);
    const int headroom = doublingsToTop(uint32_t(int32_t(largest)));

    int16_t levels[kNellymoserCodedCoefficients];
    int32_t sum = 0;
    const int gainShift = headroom - 16;
    for (int j = 0; j < kNellymoserCodedCoefficients; ++j) {
        const int16_t scaled = int16_t(shiftBy(int32_t(gains[j]), gainShift));
        levels[j] = int16_t((3 * int32_t(scaled)) >> 2);
        sum += levels[j];
    }

    const int shift = headroom - 5;
    sum -= shiftBy(targetBits, shift);
    const int sumHeadroom = doublingsToTop(uint32_t(std::abs(sum)));
    sum = int32_t(int64_t(sum) * (int64_t(1) << sumHeadroom));
    int32_t offset = int16_t(shiftBy(((sum >> 16) * kReciprocalOfCoded) >> 15, 12 - sumHeadroom));

    int32_t bitSum = totalBits(levels, offset, shift);
    if (bitSum != targetBits) {
        int32_t excess = int16_t(bitSum - targetBits);
        int doublings = 0;
        while (std::abs(excess) <= 16383) {
            excess *= 2;
            ++doublings;
        }
        const int32_t step =
            shiftBy((excess * kReciprocalOfCoded) >> 15, shift - (kReciprocalShift + doublings - 15));

        int32_t lastOffset = offset;
        int32_t lastSum = bitSum;
        int round = 1;
        do {
            lastOffset = offset;
            offset = int16_t(offset + step);
            lastSum = bitSum;
            bitSum = totalBits(levels, offset, shift);
            ++round;
        } while (round < 20 && (bitSum - targetBits) * (lastSum - targetBits) > 0);

        if (bitSum != targetBits) {
            int32_t smallOffset = offset, smallSum = bitSum, bigOffset = lastOffset, bigSum = lastSum;
            if (bitSum > targetBits) {
                std::swap(smallOffset, bigOffset);
                std::swap(smallSum, bigSum);
            }
            while (round < 20 && bitSum != targetBits) {
                const int32_t middle = int16_t((smallOffset + bigOffset) >> 1);
                bitSum = totalBits(levels, middle, shift);
                ++round;
                if (bitSum <= targetBits) {
                    smallOffset = middle;
                    smallSum = bitSum;
                } else {
                    bigOffset = middle;
                    bigSum = bitSum;
                }
            }
            offset =
                std::abs(bigSum - targetBits) < std::abs(smallSum - targetBits) ? bigOffset : smallOffset;
        }
    }

    int32_t total = 0;
    for (int j = 0; j < kNellymoserCodedCoefficients; ++j) {
        bits[j] = bitsFor(levels[j], offset, shift);
        total += bits[j];
    }
    if (total > targetBits) {
        int32_t running = 0;
        int j = 0;
        for (; j < kNellymoserCodedCoefficients && running < targetBits; ++j) {
            running += bits[j];
            if (running > targetBits) bits[j] -= running - targetBits;
        }
        for (; j < kNellymoserCodedCoefficients; ++j) bits[j] = 0;
        total = targetBits;
    }
    return targetBits - total;
}

int nellymoserEncoderCreate(NellymoserHandle** handle) {
    return createHandle(handle, NellymoserHandle::kEncoder);
}
int nellymoserDecoderCreate(NellymoserHandle** handle) {
    return createHandle(handle, NellymoserHandle::kDecoder);
}
int nellymoserEncoderDestroy(NellymoserHandle** handle) {
    return destroyHandle(handle, NellymoserHandle::kEncoder);
}
int nellymoserDecoderDestroy(NellymoserHandle** handle) {
    return destroyHandle(handle, NellymoserHandle::kDecoder);
}

int nellymoserDecodeBlock(NellymoserHandle* handle, NellymoserBuffers* buffers) {
    if (const int error = checkCall(handle, buffers, NellymoserHandle::kDecoder)) return error;
    BitReader reader(*buffers);

    int32_t bandGains[kNellymoserBands];
    int32_t gain = kFirstGain[reader.read(kFirstGainBits)];
    bandGains[0] = gain;
    for (int band = 1; band < kNellymoserBands; ++band) {
        gain += kGainDelta[reader.read(kGainDeltaBits)];
        bandGains[band] = gain;
    }
    float gains[kNellymoserCodedCoefficients];
    float amplitudes[kNellymoserCodedCoefficients];
    gainsPerCoefficient(bandGains, gains);
    for (int j = 0; j < kNellymoserCodedCoefficients; ++j) amplitudes[j] = amplitudeOf(int32_t(gains[j]));

    int bits[kNellymoserCodedCoefficients];
    const int padding = nellymoserBitAllocation(gains, kNellymoserDetailBits, bits);

    for (int half = 0; half < 2; ++half) {
        float coefficients[kHalf] = {};
        const float noise =
            Zunder::hashNoise32(int32_t(Zunder::platformTimerMillis())) <= 16384 ? -kNoiseLevel : kNoiseLevel;
        for (int j = 0; j < kNellymoserCodedCoefficients; ++j) {
            if (bits[j] > 0) {
                const uint32_t index = (1u << bits[j]) - 1 + reader.read(bits[j]);
                coefficients[j] = amplitudes[j] * kDequantisation[index];
            } else {
                coefficients[j] = noise * amplitudes[j];
            }
        }
        skipPadding(reader, padding);
        float out[kHalf];
        inverseTransform(coefficients, handle->state, out);
        for (int n = 0; n < kHalf; ++n) buffers->pcm[half * kHalf + n] = nellymoserSample(out[n]);
    }
    buffers->pcmCount = kNellymoserBlockSamples;
    return kNellymoserOk;
}

int nellymoserEncodeBlock(NellymoserHandle* handle, NellymoserBuffers* buffers) {
    if (const int error = checkCall(handle, buffers, NellymoserHandle::kEncoder)) return error;
    float coefficients[2][kHalf];
    for (int half = 0; half < 2; ++half) {
        float samples[kHalf];
        for (int n = 0; n < kHalf; ++n) samples[n] = float(buffers->pcm[half * kHalf + n]);
        forwardTransform(samples, handle->state, coefficients[half]);
    }

    BitWriter writer(*buffers);
    int32_t bandGains[kNellymoserBands];
    int32_t gain = 0;
    for (int band = 0, start = 0; band < kNellymoserBands; start += kBandWidths[band++]) {
        double energy = 0;
        for (int j = start; j < start + kBandWidths[band]; ++j)
            energy += double(coefficients[0][j]) * coefficients[0][j] +
                      double(coefficients[1][j]) * coefficients[1][j];
        energy = std::max(1.0, energy / (2 * kBandWidths[band]));
        const int32_t target = int32_t(std::floor(1024 * std::log(energy) * 1.442695 + 0.5));
        if (band == 0) {
            const int index = nearestEntry(kFirstGain, target);
            writer.write(uint32_t(index), kFirstGainBits);
            gain = kFirstGain[index];
        } else {
            const int index = nearestEntry(kGainDelta, target - gain);
            writer.write(uint32_t(index), kGainDeltaBits);
            gain += kGainDelta[index];
        }
        bandGains[band] = gain;
    }
    float gains[kNellymoserCodedCoefficients];
    gainsPerCoefficient(bandGains, gains);

    int bits[kNellymoserCodedCoefficients];
    const int padding = nellymoserBitAllocation(gains, kNellymoserDetailBits, bits);
    for (int half = 0; half < 2; ++half) {
        for (int j = 0; j < kNellymoserCodedCoefficients; ++j) {
            if (bits[j] == 0) continue;
            const float inverseAmplitude = 1.0f / amplitudeOf(int32_t(gains[j]));
            writer.write(nearestLevel(coefficients[half][j] * inverseAmplitude, bits[j]), bits[j]);
        }
        writePadding(writer, padding);
    }
    return kNellymoserOk;
}

}  // namespace coreplayer
