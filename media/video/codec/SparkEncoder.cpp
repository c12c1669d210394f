#include "media/video/codec/SparkEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "media/video/codec/CodecMemory.h"
#include "media/video/codec/H263Tables.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkInverseDct.h"
#include "media/video/codec/SparkPrediction.h"

#if defined(__x86_64__) && defined(__GNUC__)
// Lets the AVX2 path be built where GNU-style target attributes and CPU detection exist; whether
// it runs is decided at run time in `forwardDct`.
#define SPARK_ENCODER_X86 1
#include <immintrin.h>
#endif

namespace coreplayer {

namespace {

// Pixels kept around the padded picture in each plane, so that a vector pointing past an edge
// still reads allocated memory.
constexpr int32_t kLumaBorder = 32, kChromaBorder = 16;
// A macroblock whose counter starts at 0 is forced to intra on its 132nd inter picture, which
// bounds how long prediction errors can build up in it.
constexpr uint32_t kRefreshPeriod = 132;
// Search positions are clipped to between -8 and the padded size minus 8, which keeps reads well
// inside the borders.
constexpr int32_t kSearchMargin = 8;
// A cost no real candidate reaches; a quarter of the maximum leaves room to add to it or subtract
// from it without overflow.
constexpr int64_t kUnlimited = std::numeric_limits<int64_t>::max() / 4;

// Sum of absolute differences of a `size` square block; after each row it stops once
// the sum has reached `limit` and gives the partial sum.
int32_t blockDifference(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, int32_t limit,
                        uint32_t size) {
    // `searchBlock` can pass a negative limit. Returning 0 is enough there, since a cost of 0 is
    // not below a best of, say, -60 and the candidate loses.
    if (limit < 1) return 0;
    int32_t sum = 0;
    for (uint32_t row = 0; row < size; ++row) {
        for (uint32_t i = 0; i < size; ++i) sum += std::abs(int32_t(a[i]) - int32_t(b[i]));
        // A partial sum at or above the limit loses the comparison just as the full sum would, so
        // the remaining rows can be skipped.
        if (sum >= limit) return sum;
        a += aStride;
        b += bStride;
    }
    return sum;
}

// The largest possible result is 256 * 255 = 65280; callers that need the exact sum pass 131072 as
// a limit that cannot be reached.
int32_t sad16(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, int32_t limit) {
    return blockDifference(a, aStride, b, bStride, limit, 16);
}

int32_t sad8(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride, int32_t limit) {
    return blockDifference(a, aStride, b, bStride, limit, 8);
}

// Sum of |p - mean| over an 8x8 block, the mean rounded.
int32_t blockDeviation(const uint8_t* pixels, uint32_t stride) {
    int32_t sum = 0;
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t i = 0; i < 8; ++i) sum += pixels[size_t(row) * stride + i];
    // Adding 32 before dividing by 64 rounds to nearest: a sum of 6432, an average of 100.5, gives
    // 101.
    const int32_t mean = (sum + 32) >> 6;
    int32_t deviation = 0;
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t i = 0; i < 8; ++i) deviation += std::abs(pixels[size_t(row) * stride + i] - mean);
    return deviation;
}

// One pass of the accurate integer forward DCT (13-bit constants, two extra bits
// between the passes) over the lanes of a vector type at once: lane i of `v[k]` is
// sample k of the i-th line in, its coefficient k out. The lanes are independent.
template <bool kRowPass, typename V>
__attribute__((always_inline)) inline void forwardDctPass(V* v) {
    // The multipliers below are real factors times 8192, for example 0.2986 * 8192 = 2446, and the
    // later shifts take that scale out again.
    constexpr int32_t kConstBits = 13, kPassBits = 2;
    constexpr int32_t c0298 = 2446, c0390 = 3196, c0541 = 4433, c0765 = 6270, c0899 = 7373, c1175 = 9633,
                      c1501 = 12299, c1847 = 15137, c1961 = 16069, c2053 = 16819, c2562 = 20995,
                      c3072 = 25172;
    // The column pass drops the two extra bits and three more, the division by 8. A flat block of
    // v becomes 8v * 4 = 32v after the row pass, then (8 * 32v + 16) >> 5 = 8v.
    constexpr int32_t evenShift = kPassBits + 3, evenRound = 16;
    // The products carry 13 constant bits. The row pass shifts by 11 and so keeps two fraction
    // bits; the column pass shifts by 18 to remove the constant bits, those two and the factor of
    // 8.
    constexpr int32_t oddShift = kRowPass ? kConstBits - kPassBits : kConstBits + kPassBits + 3;
    constexpr int32_t oddRound = 1 << (oddShift - 1);
    // Mirrored samples are paired: the sums feed the even coefficients and the differences the odd
    // ones. All inputs are read here before any output overwrites `v`.
    const V tmp0 = v[0] + v[7], tmp7 = v[0] - v[7];
    const V tmp1 = v[1] + v[6], tmp6 = v[1] - v[6];
    const V tmp2 = v[2] + v[5], tmp5 = v[2] - v[5];
    const V tmp3 = v[3] + v[4], tmp4 = v[3] - v[4];
    const V tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    if constexpr (kRowPass) {
        v[0] = (tmp10 + tmp11) << kPassBits;
        v[4] = (tmp10 - tmp11) << kPassBits;
    } else {
        v[0] = (tmp10 + tmp11 + evenRound) >> evenShift;
        v[4] = (tmp10 - tmp11 + evenRound) >> evenShift;
    }
    // The shared product lets coefficients 2 and 6 be formed with three multiplications instead of
    // four.
    const V z1 = (tmp12 + tmp13) * c0541;
    v[2] = (z1 + tmp13 * c0765 + oddRound) >> oddShift;
    v[6] = (z1 - tmp12 * c1847 + oddRound) >> oddShift;
    // The four odd coefficients share these pair products and `z5`. Both `y3` and `y4` already
    // include `z5`, so it must not be added again below.
    const V y1 = (tmp4 + tmp7) * -c0899, y2 = (tmp5 + tmp6) * -c2562;
    const V z5 = (tmp4 + tmp6 + tmp5 + tmp7) * c1175;
    const V y3 = (tmp4 + tmp6) * -c1961 + z5, y4 = (tmp5 + tmp7) * -c0390 + z5;
    v[7] = (tmp4 * c0298 + y1 + y3 + oddRound) >> oddShift;
    v[5] = (tmp5 * c2053 + y2 + y4 + oddRound) >> oddShift;
    v[3] = (tmp6 * c3072 + y2 + y3 + oddRound) >> oddShift;
    v[1] = (tmp7 * c1501 + y1 + y4 + oddRound) >> oddShift;
}

// Four 32-bit lanes, one vector register of any target.
using Lanes4 = int32_t __attribute__((vector_size(16)));

// The forward DCT four lanes at a time: the row pass over the transposed block (each
// lane a row), then, on its result transposed back, the column pass (each lane a column).
void forwardDctLanes4(const int32_t* in, int32_t* out) {
    // Line k of the transposed block holds sample k of the eight rows, which is the layout
    // `forwardDctPass` expects.
    alignas(16) int32_t block[8][8];
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t column = 0; column < 8; ++column) block[column][row] = in[row * 8 + column];
    // Runs a pass over lanes 0 to 3 and then 4 to 7. The halves can go one after the other in
    // place because lanes do not mix.
    auto passes = [](int32_t(*lines)[8], auto pass) {
        for (int32_t half = 0; half < 8; half += 4) {
            Lanes4 v[8];
            for (int32_t k = 0; k < 8; ++k) std::memcpy(&v[k], &lines[k][half], sizeof(Lanes4));
            pass(v);
            for (int32_t k = 0; k < 8; ++k) std::memcpy(&lines[k][half], &v[k], sizeof(Lanes4));
        }
    };
    passes(block, [](Lanes4* v) { forwardDctPass<true>(v); });
    alignas(16) int32_t work[8][8];
    // After the row pass `block[k][r]` is coefficient k of row r; swapping the indices makes lanes
    // columns, and the column pass then leaves the result in raster order.
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t column = 0; column < 8; ++column) work[column][row] = block[row][column];
    passes(work, [](Lanes4* v) { forwardDctPass<false>(v); });
    std::memcpy(out, work, sizeof work);
}

#if defined(SPARK_ENCODER_X86)
// Eight 32-bit lanes, a whole block row in one AVX2 register.
using Lanes8 = int32_t __attribute__((vector_size(32)));

// Transposes in three stages: 32-bit interleave, 64-bit interleave, then joining of 128-bit
// halves. The unpack instructions work inside each half, so the last stage is what brings rows 0-3
// and 4-7 together.
__attribute__((target("avx2"), always_inline)) inline void transposeLanes8(Lanes8* v) {
    __m256i r[8], t[8];
    for (int32_t k = 0; k < 8; ++k) r[k] = __m256i(v[k]);
    for (int32_t k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_epi32(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_epi32(r[k], r[k + 1]);
    }
    for (int32_t k = 0; k < 8; k += 4)
        for (int32_t j = 0; j < 2; ++j) {
            r[k + j] = _mm256_unpacklo_epi64(t[k + j], t[k + j + 2]);
            r[k + j + 2] = _mm256_unpackhi_epi64(t[k + j], t[k + j + 2]);
        }
    // r[0] rows 0-3 columns 0 (low) and 4 (high) ... r[4] rows 4-7 likewise.
    static constexpr int32_t kOrder[4] = {0, 2, 1, 3};
    // The second stage leaves columns 0, 2, 1, 3 in r[0] to r[3], and `kOrder` undoes that.
    // Selector 0x20 joins the low halves, giving columns 0 to 3, and 0x31 the high halves, giving
    // columns 4 to 7.
    for (int32_t k = 0; k < 4; ++k) {
        v[kOrder[k]] = Lanes8(_mm256_permute2x128_si256(r[k], r[k + 4], 0x20));
        v[kOrder[k] + 4] = Lanes8(_mm256_permute2x128_si256(r[k], r[k + 4], 0x31));
    }
}

// The same forward DCT with eight lanes, transposing in registers.
__attribute__((target("avx2"))) void forwardDctLanes8(const int32_t* in, int32_t* out) {
    // Copying with memcpy puts no alignment demand on `in` or `out`.
    Lanes8 v[8];
    for (int32_t k = 0; k < 8; ++k) std::memcpy(&v[k], in + k * 8, sizeof(Lanes8));
    // The first transpose makes lanes rows for the row pass, the second makes them columns. The
    // output needs no third one, since register k then holds row k.
    transposeLanes8(v);
    forwardDctPass<true>(v);
    transposeLanes8(v);
    forwardDctPass<false>(v);
    for (int32_t k = 0; k < 8; ++k) std::memcpy(out + k * 8, &v[k], sizeof(Lanes8));
}
#endif

// The accurate integer forward DCT, rows first, scaled down by 8 so that a flat block of
// v gives 8v at (0, 0); with eight lanes where the processor has AVX2.
void forwardDct(const int32_t* in, int32_t* out) {
#if defined(SPARK_ENCODER_X86)
    // The processor is asked once and the answer kept. The test must come before the call, as
    // `forwardDctLanes8` holds AVX2 instructions whatever the rest of the build targets. Both
    // paths run the same integer steps and give equal coefficients.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return forwardDctLanes8(in, out);
#endif
    forwardDctLanes4(in, out);
}

// Keeps a coefficient usable as an index into one quantiser's 4096 entries, which are addressed
// from -2048 to 2047 around `quant * 4096`.
int32_t clampCoefficient(int32_t value) {
    return std::clamp(value, -2048, 2047);
}

// Maps the largest macroblock difference to a percentage, 100 for no difference, then raises it
// more at low frame rates. With 6528 of 65280 at 30 frames per second, the level is 90 and the
// result 90 + 10 * 4.2 / 30 = 91.4, cut to 91.
int32_t similarityLevel(uint32_t maxDifference, double largest, float frameRate) {
    double level = std::trunc((1.0 - double(maxDifference) / largest) * 100.0);
    // A difference above `largest` makes the level negative; it counts as no similarity.
    if (level < 0) level = 0;
    // Rates below 10 count as 10, which also keeps a zero rate out of the division.
    const double reported =
        std::trunc(level + (100.0 - level) * 30.0 * 0.14 / std::max(double(frameRate), 10.0));
    return int32_t(std::clamp(reported, 0.0, 100.0));
}

}  // namespace

// Returns null with `result` set to failure on a bad size or a failed allocation; the failure code
// is stored first so that every early return reports it. The upper limit of 65535 is what the
// 16-bit size fields of the picture header can carry.
std::unique_ptr<SparkEncoderCore> SparkEncoderCore::create(int32_t width, int32_t height, int32_t* result) {
    if (result) *result = SparkEncodeResult::kCreationFailed;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return nullptr;
    std::unique_ptr<SparkEncoderCore> core(new (std::nothrow) SparkEncoderCore());
    if (!core) return nullptr;
    core->m_width = width;
    core->m_height = height;
    // Sizes are rounded up to whole macroblocks: a width of 175 becomes (175 + 15) & ~15 = 176.
    // The header still carries the unrounded size.
    core->m_paddedWidth = (uint32_t(width) + 15) & ~15u;
    core->m_paddedHeight = (uint32_t(height) + 15) & ~15u;
    core->m_columns = core->m_paddedWidth / 16;
    core->m_rows = core->m_paddedHeight / 16;
    core->m_macroblockCount = core->m_columns * core->m_rows;
    core->m_lumaStride = core->m_paddedWidth + 2 * kLumaBorder;
    core->m_lumaPlaneSize = core->m_lumaStride * (core->m_paddedHeight + 2 * kLumaBorder);
    core->m_chromaStride = core->m_paddedWidth / 2 + 2 * kChromaBorder;
    core->m_chromaPlaneSize = core->m_chromaStride * (core->m_paddedHeight / 2 + 2 * kChromaBorder);
    // The last start position the search may try, 8 pixels before the padded right or bottom end.
    core->m_xMax = int32_t(core->m_paddedWidth) - kSearchMargin;
    core->m_yMax = int32_t(core->m_paddedHeight) - kSearchMargin;
    const size_t lumaOrigin = size_t(kLumaBorder) * core->m_lumaStride + kLumaBorder;
    const size_t chromaOrigin = size_t(kChromaBorder) * core->m_chromaStride + kChromaBorder;
    for (uint32_t f = 0; f < 2; ++f) {
        uint8_t** blocks = core->m_blocks[f];
        // One allocation holds four luma planes of equal layout: full-pel, half-pel horizontal,
        // half-pel vertical and half-pel diagonal. Chroma has one plane per component.
        blocks[0] = codecAllocAligned(core->m_lumaPlaneSize * 4, 32);
        blocks[1] = codecAllocAligned(core->m_chromaPlaneSize, 32);
        blocks[2] = codecAllocAligned(core->m_chromaPlaneSize, 32);
        if (!blocks[0] || !blocks[1] || !blocks[2]) return nullptr;
        // Plane pointers address the first visible pixel, so negative offsets down to the border
        // size are valid.
        for (uint32_t plane = 0; plane < 4; ++plane)
            core->m_frames[f].luma[plane] = blocks[0] + size_t(plane) * core->m_lumaPlaneSize + lumaOrigin;
        core->m_frames[f].chroma[0] = blocks[1] + chromaOrigin;
        core->m_frames[f].chroma[1] = blocks[2] + chromaOrigin;
    }
    // These start zeroed. Each vector record has ten numbers: x and y of the macroblock vector at
    // 0 and 1, then x and y of its four blocks from 2 to 9.
    core->m_refreshCounters.reset(new (std::nothrow) uint32_t[core->m_macroblockCount]());
    core->m_vectors.reset(new (std::nothrow) int32_t[size_t(core->m_macroblockCount) * 10]());
    core->m_modes.reset(new (std::nothrow) int16_t[core->m_macroblockCount]());
    if (!core->m_refreshCounters || !core->m_vectors || !core->m_modes) return nullptr;
    // Gives the C library's shared generator a fixed seed; `refreshCounters` draws its refresh
    // phases from it.
    std::srand(0);
    // Inverts the code table so that an event finds its index directly. Indexes are stored plus
    // one, leaving 0 to mean that no short code exists. Run 2 with level 3 lands at 3 + 12 * 2 =
    // 27 in the first table. Despite its name, `m_lastCodes` serves events that are not the last
    // of their block.
    for (int32_t i = 0; i < H263::kTcoefEscape; ++i) {
        const int32_t run = H263::kTcoefRun[i], level = H263::kTcoefLevel[i];
        if (i < H263::kTcoefFirstLast)
            core->m_lastCodes[level + 12 * run] = uint8_t(i + 1);
        else
            core->m_finalCodes[level + 3 * run] = uint8_t(i + 1);
    }
    core->m_words = acquireEncoderCodeWords();
    core->m_quant = acquireQuantTable();
    core->m_dequant = acquireDequantTable();
    if (!core->m_words || !core->m_quant || !core->m_dequant) return nullptr;
    // The dead zone is the largest z for which every coefficient from -z to z quantises to 0.
    // `encodeInterBlock` uses it to dismiss empty blocks without table lookups.
    for (int32_t quant = 1; quant < 32; ++quant) {
        const int16_t* levels = core->m_quant + quant * 4096;
        int32_t zone = 0;
        while (zone < 2047 && levels[zone + 1] == 0 && levels[-zone - 1] == 0) ++zone;
        core->m_deadZone[quant] = zone;
    }
    if (result) *result = SparkEncodeResult::kSuccess;
    return core;
}

// `create` may give up before the shared tables are acquired, so each one is released only if this
// core holds it.
SparkEncoderCore::~SparkEncoderCore() {
    if (m_words) releaseEncoderCodeWords();
    if (m_quant) releaseQuantTable();
    if (m_dequant) releaseDequantTable();
    for (auto& frame : m_blocks)
        for (uint8_t* block : frame) codecFreeAligned(block);
}

void SparkEncoderCore::setParameters(const SparkEncoderParameters& parameters) {
    m_deblocking = parameters.deblocking != 0;
    m_motionSearchOff = parameters.motionSearchOff != 0;
    m_referenceInterval = parameters.referenceInterval;
    m_quantLimit = parameters.quantLimit != 0;
    m_limitQuality = parameters.limitQuality;
    // Quality maps linearly to the highest quantiser allowed: 100 gives 1, 50 gives (1500 + 50) /
    // 100 + 1 = 16, and 0 gives 31.
    if (m_quantLimit) {
        const int64_t quality = std::min<int64_t>(parameters.limitQuality, 100);
        m_rate.setMaxQuant(int32_t(((100 - quality) * 30 + 50) / 100 + 1));
    }
    m_keyQuantSource = parameters.keyQuantSource != 0 ? 1 : 0;
}

// Reports the stored settings, so switches come back as 0 or 1 rather than as the value first
// passed in.
void SparkEncoderCore::getParameters(SparkEncoderParameters& parameters) const {
    parameters.deblocking = m_deblocking;
    parameters.motionSearchOff = m_motionSearchOff;
    parameters.referenceInterval = m_referenceInterval;
    parameters.quantLimit = m_quantLimit;
    parameters.limitQuality = m_limitQuality;
    parameters.keyQuantSource = uint64_t(m_keyQuantSource);
}

// `input` holds planes of the padded size without row gaps. `outputSize` is the capacity going in
// and the byte count coming out; it is 0 after a failure, and also with success when rate control
// skips the picture, in which case `picture` is not written.
int32_t SparkEncoderCore::encodePicture(const uint8_t* const input[3], bool key, uint32_t budgetBytes,
                                        int32_t quality, uint8_t* output, uint32_t& outputSize,
                                        float frameRate, SparkEncodedPicture& picture, int32_t* similarity) {
    m_writer.attach(output, outputSize, 0, 0);
    m_rate.setBudget(budgetBytes * 8, int32_t(m_macroblockCount), quality, m_keyQuantSource);
    // The skip comes before the temporal reference, the countdown and the frames are touched, so
    // the next picture continues as if this one had not been offered.
    if (m_quantLimit && m_rate.shouldSkip()) {
        outputSize = 0;
        return SparkEncodeResult::kSuccess;
    }
    // The header field has 8 bits, so the count wraps from 255 to 0.
    m_temporalReference = (m_temporalReference + 1) % 256;
    if (key) {
        m_pictureType = 0;
        // `m_referenceInterval` is the number of disposable pictures before each P picture. With 2
        // the sequence after a key picture is disposable, disposable, P; with 0 each inter picture
        // is a P picture.
        m_referenceCountdown = 0;
    } else if (m_referenceCountdown >= m_referenceInterval) {
        m_pictureType = 1;
        m_referenceCountdown = 0;
    } else {
        m_pictureType = 2;
        ++m_referenceCountdown;
    }
    uint32_t intraCount = 0;
    const int32_t result = m_pictureType == 0 ? encodeIntraPicture(input, similarity, frameRate)
                                              : encodeInterPicture(input, similarity, frameRate, intraCount);
    // The stream is aligned and the rate controller closed on failure too, so both have finished
    // this picture before the next one begins.
    m_writer.alignToByte();
    m_rate.endPicture();
    if (result != SparkEncodeResult::kSuccess) {
        // The writer's own error is taken and dropped, since `result` already names the cause. The
        // frames are not swapped, so the old reference stays in use.
        m_writer.takeError();
        outputSize = 0;
        return result;
    }
    // Many macroblocks coded intra together would also come due for refresh together, so their
    // zero counters are spread out. At 352x288 there are 396 macroblocks and the inter case needs
    // at least 119 intra ones.
    if (m_pictureType == 0 || double(intraCount) > 0.3 * double(m_macroblockCount)) refreshCounters();
    if (const uint32_t error = m_writer.takeError()) {
        outputSize = 0;
        return int32_t(error);
    }

    // The delivered planes point into the core's own frame and are taken before the swap below.
    // After a disposable picture the next encode overwrites that same frame.
    const Frame& current = m_frames[m_currentFrame];
    picture.pictureType = m_pictureType;
    picture.planes = {current.luma[0], current.chroma[0], current.chroma[1], nullptr};
    picture.lumaStride = m_lumaStride;
    picture.chromaStride = m_chromaStride;
    ++m_picturesEncoded;
    if (m_pictureType != 2) m_currentFrame = 1 - m_currentFrame;
    outputSize = (m_writer.totalBits() + 7) / 8;
    return SparkEncodeResult::kSuccess;
}

// Needs the quantiser that `startPicture` settles, so it must follow that call. The field order
// and widths are fixed by the format.
void SparkEncoderCore::writePictureHeader(uint32_t type) {
    m_writer.writeBits(33, 22);
    m_writer.writeBits(m_temporalReference, 8);
    static constexpr int32_t kSizes[5][3] = {
        {352, 288, 2}, {176, 144, 3}, {128, 96, 4}, {320, 240, 5}, {160, 120, 6}};
    // Codes 2 to 6 name a common size and carry no dimensions; 0 and 1 are followed by 8-bit or
    // 16-bit width and height. So 352x288 sends just 2, 200x100 sends 0 and two bytes, and 640x480
    // sends 1 and two 16-bit values.
    uint32_t code = m_width < 256 && m_height < 256 ? 0 : 1;
    for (const auto& size : kSizes)
        if (size[0] == m_width && size[1] == m_height) code = uint32_t(size[2]);
    m_writer.writeBits(code, 3);
    if (code <= 1) {
        const uint32_t bits = code == 0 ? 8 : 16;
        m_writer.writeBits(uint32_t(m_width), bits);
        m_writer.writeBits(uint32_t(m_height), bits);
    }
    m_writer.writeBits(type, 2);
    // This bit only signals the filter to the decoder. The reconstruction here is left unfiltered,
    // which matches the decoder keeping its unfiltered frame as the reference.
    m_writer.writeBits(m_deblocking ? 1 : 0, 1);
    m_writer.writeBits(uint32_t(m_rate.quant()), 5);
    m_writer.writeBits(0, 1);
}

int32_t SparkEncoderCore::encodeIntraPicture(const uint8_t* const input[3], int32_t* similarity,
                                             float frameRate) {
    if (similarity) {
        *similarity = 0;
        // The comparison reads the frame this picture is about to overwrite, so it must run before
        // the macroblock loop. For the first picture that frame holds no earlier picture and the
        // similarity stays 0.
        if (m_picturesEncoded > 0)
            *similarity = similarityLevel(measureKeySimilarity(input[0]), 65280.0, frameRate);
    }
    m_rate.startPicture(m_writer, false);
    writePictureHeader(0);
    for (uint32_t row = 0; row < m_rows; ++row) {
        for (uint32_t column = 0; column < m_columns; ++column) {
            // Mode 3 is intra with the quantiser unchanged, mode 4 intra with a change.
            // `startMacroblock` takes the mode by reference and may alter it, so it is stored
            // after the call.
            int32_t mode = 3;
            m_rate.startMacroblock(mode);
            m_modes[row * m_columns + column] = int16_t(mode);
            const int32_t result = encodeIntraMacroblock(input, column, row, mode, false);
            if (result != SparkEncodeResult::kSuccess) return result;
            m_rate.endMacroblock();
        }
        m_rate.endRow();
    }
    return SparkEncodeResult::kSuccess;
}

namespace {

// DQUANT of a quantiser change, or -1 for a change it cannot carry.
int32_t quantChangeCode(int32_t change) {
    // The two-bit code can express steps of -1, -2, 1 and 2, numbered in that order. A change of 0
    // or a larger jump gives -1, which callers turn into `kBadQuantChange`.
    switch (change) {
        case -1:
            return 0;
        case -2:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

int32_t SparkEncoderCore::encodeInterPicture(const uint8_t* const input[3], int32_t* similarity,
                                             float frameRate, uint32_t& intraCount) {
    // With the search off, the vectors remain zero and luma prediction reads just the full-pel
    // plane inside the picture, so the borders and half-pel planes need no filling.
    if (!m_motionSearchOff) interpolateReference();
    uint32_t maxDifference = 0;
    // Runs over the whole picture first, leaving a mode and a vector record per macroblock for the
    // loop below.
    estimateMotion(input, similarity != nullptr, maxDifference);
    // A difference above 56064 is possible here, and `similarityLevel` reports it from a level of
    // 0.
    if (similarity) *similarity = similarityLevel(maxDifference, 56064.0, frameRate);
    m_rate.startPicture(m_writer, true);
    writePictureHeader(m_pictureType);
    const Frame& current = m_frames[m_currentFrame];
    const uint32_t inputStride = m_paddedWidth, inputChromaStride = m_paddedWidth / 2;
    // Tells `predictedVector` that no row lies above; it is cleared once the first row is
    // finished.
    m_firstRow = true;
    for (uint32_t row = 0; row < m_rows; ++row) {
        for (uint32_t column = 0; column < m_columns; ++column) {
            const uint32_t index = row * m_columns + column;
            int32_t mode = m_modes[index];
            // May change the mode, for example to the variant that carries a new quantiser, so
            // `m_rate.quant()` is read only afterwards.
            m_rate.startMacroblock(mode);
            m_modes[index] = int16_t(mode);
            if (mode >= 0 && mode <= 2) {
                const bool fourVectors = mode == 2;
                // Writes the prediction straight into the current frame. `encodeInterBlock`
                // subtracts it from the source there and adds the decoded residual on top, so this
                // must come first.
                predictMacroblock(column, row, fourVectors);
                const int32_t quant = m_rate.quant();
                uint32_t pattern = 0;
                // Blocks 0 to 3 are luma in raster order, 4 and 5 the two chroma blocks. Block 0
                // sets bit 32 of the pattern and block 5 sets bit 1.
                for (uint32_t block = 0; block < 6; ++block) {
                    const uint8_t* source;
                    uint8_t* recon;
                    uint32_t sourceStride = inputStride, reconStride = m_lumaStride;
                    if (block < 4) {
                        const uint32_t x = column * 16 + (block % 2) * 8, y = row * 16 + (block / 2) * 8;
                        source = input[0] + size_t(y) * inputStride + x;
                        recon = current.luma[0] + size_t(y) * m_lumaStride + x;
                    } else {
                        sourceStride = inputChromaStride;
                        reconStride = m_chromaStride;
                        source = input[block - 3] + size_t(row) * 8 * inputChromaStride + column * 8;
                        recon = current.chroma[block - 4] + size_t(row) * 8 * m_chromaStride + column * 8;
                    }
                    if (encodeInterBlock(source, sourceStride, recon, reconStride, quant,
                                         m_blocksOfMacroblock[block]))
                        pattern |= 32u >> block;
                }
                // One zero vector and no coefficients need just a single bit. Such a macroblock
                // has no field for a quantiser step, so a pending step is cancelled and mode 1
                // falls back to 0. With four vectors this short form is not used, even if they are
                // zero.
                const int32_t* record = vectors(index);
                if (!fourVectors && pattern == 0 && record[0] == 0 && record[1] == 0) {
                    m_rate.cancelQuantChange();
                    m_modes[index] = 0;
                    m_writer.writeBits(1, 1);
                } else {
                    m_writer.writeBits(0, 1);
                    // The two chroma bits share a code with the mode, while the four luma bits go
                    // out inverted in inter macroblocks. A pattern of 33 (block 0 and block 5)
                    // gives chroma 1 and luma 8, sent as 8 ^ 15 = 7.
                    m_words->interMcbpc.write(m_writer, int32_t(pattern & 3) | mode * 4);
                    m_words->cbpy.write(m_writer, int32_t(pattern >> 2) ^ 15);
                    if (mode == 1) {
                        const int32_t code = quantChangeCode(m_rate.quantChange());
                        if (code < 0) return SparkEncodeResult::kBadQuantChange;
                        m_writer.writeBits(uint32_t(code), 2);
                    }
                    // A single vector is read from block 0's slots, into which `estimateMotion`
                    // copied the macroblock vector.
                    for (uint32_t block = 0; block < (fourVectors ? 4u : 1u); ++block) {
                        const int32_t result = writeVector(column, row, block);
                        if (result != SparkEncodeResult::kSuccess) return result;
                    }
                    // Inter blocks have no separate DC field, so their events start at scan
                    // position 0.
                    for (const Block& block : m_blocksOfMacroblock)
                        if (block.coded) writeEvents(block, 0);
                }
            } else if (mode == 3 || mode == 4) {
                const int32_t result = encodeIntraMacroblock(input, column, row, mode, true);
                if (result != SparkEncodeResult::kSuccess) return result;
                ++intraCount;
            } else {
                return SparkEncodeResult::kBadMacroblockMode;
            }
            m_rate.endMacroblock();
        }
        m_rate.endRow();
        m_firstRow = false;
    }
    return SparkEncodeResult::kSuccess;
}

// Codes the six blocks before writing a bit, because the coded-block pattern stands ahead of the
// coefficients. With `inP` the macroblock gets the leading 0 bit of one that is not skipped and
// the code table of inter pictures.
int32_t SparkEncoderCore::encodeIntraMacroblock(const uint8_t* const input[3], uint32_t column, uint32_t row,
                                                int32_t mode, bool inP) {
    const Frame& current = m_frames[m_currentFrame];
    const int32_t quant = m_rate.quant();
    const uint32_t inputStride = m_paddedWidth, inputChromaStride = m_paddedWidth / 2;
    uint32_t pattern = 0;
    for (uint32_t block = 0; block < 6; ++block) {
        bool coded;
        if (block < 4) {
            const uint32_t x = column * 16 + (block % 2) * 8, y = row * 16 + (block / 2) * 8;
            coded = encodeIntraBlock(input[0] + size_t(y) * inputStride + x, inputStride,
                                     current.luma[0] + size_t(y) * m_lumaStride + x, m_lumaStride, quant,
                                     m_blocksOfMacroblock[block]);
        } else {
            coded = encodeIntraBlock(
                input[block - 3] + size_t(row) * 8 * inputChromaStride + column * 8, inputChromaStride,
                current.chroma[block - 4] + size_t(row) * 8 * m_chromaStride + column * 8, m_chromaStride,
                quant, m_blocksOfMacroblock[block]);
        }
        // The pattern reflects AC coefficients alone; an intra block's DC is written whether its
        // bit is set or not.
        if (coded) pattern |= 32u >> block;
    }
    if (inP) {
        m_writer.writeBits(0, 1);
        m_words->interMcbpc.write(m_writer, int32_t(pattern & 3) | mode * 4);
    } else {
        // Mode 3 has bit 4 clear and mode 4 has it set, so the indexes are 0 to 3 without and 4 to
        // 7 with a quantiser change.
        m_words->intraMcbpc.write(m_writer, (mode & 4) | int32_t(pattern & 3));
    }
    // Unlike in inter macroblocks, the luma pattern is sent as it is, without inversion.
    m_words->cbpy.write(m_writer, int32_t(pattern >> 2));
    if (mode == 4) {
        const int32_t code = quantChangeCode(m_rate.quantChange());
        if (code < 0) return SparkEncodeResult::kBadQuantChange;
        m_writer.writeBits(uint32_t(code), 2);
    }
    for (const Block& block : m_blocksOfMacroblock) writeIntraCoefficients(block);
    return SparkEncodeResult::kSuccess;
}

// Fills `block` with levels in raster order, writes the reconstruction to `recon` and returns
// whether an AC level is nonzero.
bool SparkEncoderCore::encodeIntraBlock(const uint8_t* source, uint32_t sourceStride, uint8_t* recon,
                                        uint32_t reconStride, int32_t quant, Block& block) {
    int32_t samples[64], transform[64];
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t i = 0; i < 8; ++i) samples[row * 8 + i] = source[size_t(row) * sourceStride + i];
    forwardDct(samples, transform);
    const int16_t* quantTable = m_quant + quant * 4096;
    // DC is divided by a fixed 8, independent of the quantiser: a flat block of 100 transforms to
    // 800 and gives 100. Clamping to 1..254 keeps 0 out of the stream and leaves 255 free for the
    // special case in `writeIntraCoefficients`.
    const int32_t dc = std::clamp((transform[0] + 4) >> 3, 1, 254);
    block.levels[0] = dc;
    bool anyAc = false;
    for (uint32_t i = 1; i < 64; ++i) {
        block.levels[i] = quantTable[clampCoefficient(transform[i])];
        anyAc |= block.levels[i] != 0;
    }
    block.coded = anyAc;
    // With DC alone the rebuilt block is flat, so filling it with `dc` replaces the inverse
    // transform.
    if (!anyAc) {
        for (uint32_t row = 0; row < 8; ++row) std::memset(recon + size_t(row) * reconStride, dc, 8);
        return false;
    }
    // The reconstruction comes from the quantised levels rather than the source, so that later
    // pictures predict from the pixels a decoder has. `dc * 8` restores the forward transform's
    // scale.
    const int16_t* dequantTable = m_dequant + quant * 2048;
    int32_t coefficients[64];
    coefficients[0] = dc * 8;
    for (uint32_t i = 1; i < 64; ++i) coefficients[i] = dequantTable[block.levels[i]];
    inverseDctToPixels(coefficients, recon, reconStride);
    return true;
}

// Expects the prediction in `recon` and turns it into the reconstruction. When it returns false,
// the prediction is left there untouched and is itself the result.
bool SparkEncoderCore::encodeInterBlock(const uint8_t* source, uint32_t sourceStride, uint8_t* recon,
                                        uint32_t reconStride, int32_t quant, Block& block) {
    int32_t samples[64], transform[64];
    for (uint32_t row = 0; row < 8; ++row)
        for (uint32_t i = 0; i < 8; ++i)
            samples[row * 8 + i] =
                int32_t(source[size_t(row) * sourceStride + i]) - recon[size_t(row) * reconStride + i];
    forwardDct(samples, transform);
    // Most inter blocks quantise to nothing: every coefficient inside the dead zone.
    int32_t outside = 0;
    // One unsigned comparison tests both ends of the range. With a dead zone of 9, a value of 9
    // gives 18, not above 18, while -10 gives -1, which wraps to a huge number and counts as
    // outside.
    for (uint32_t i = 0; i < 64; ++i)
        outside |= int32_t(uint32_t(transform[i] + m_deadZone[quant]) > 2u * uint32_t(m_deadZone[quant]));
    if (!outside) {
        std::fill(std::begin(block.levels), std::end(block.levels), 0);
        block.coded = false;
        return false;
    }
    const int16_t* quantTable = m_quant + quant * 4096;
    bool any = false;
    for (uint32_t i = 0; i < 64; ++i) {
        block.levels[i] = quantTable[clampCoefficient(transform[i])];
        any |= block.levels[i] != 0;
    }
    block.coded = any;
    // Still possible after the test above: the dead zone is symmetric and ends where either sign
    // first gives a level, so a value just outside it may quantise to 0.
    if (!any) return false;
    const int16_t* dequantTable = m_dequant + quant * 2048;
    int32_t coefficients[64];
    for (uint32_t i = 0; i < 64; ++i) coefficients[i] = dequantTable[block.levels[i]];
    int16_t residual[64];
    inverseDctToResidual(coefficients, residual, 8);
    sparkAddResidual(recon, reconStride, residual, 8);
    return true;
}

// Builds the prediction in the current frame from the other one. Luma is copied as four 8x8 blocks
// even for a single vector, so both cases share one path.
void SparkEncoderCore::predictMacroblock(uint32_t column, uint32_t row, bool fourVectors) {
    const Frame& current = m_frames[m_currentFrame];
    const Frame& reference = m_frames[1 - m_currentFrame];
    const int32_t* record = vectors(row * m_columns + column);
    int32_t sumX = 0, sumY = 0;
    for (uint32_t block = 0; block < 4; ++block) {
        const int32_t vx = fourVectors ? record[2 + 2 * block] : record[0];
        const int32_t vy = fourVectors ? record[3 + 2 * block] : record[1];
        sumX += vx;
        sumY += vy;
        const uint32_t x = column * 16 + (block % 2) * 8, y = row * 16 + (block / 2) * 8;
        // Vectors are in half pixels: the low bits choose the interpolated plane and the shift
        // gives the whole-pixel position, rounding down. For -3 that is the half-pel plane at -2,
        // meaning -1.5.
        const uint8_t* plane = reference.luma[(vy & 1) * 2 + (vx & 1)];
        const uint8_t* from =
            plane + ptrdiff_t(int32_t(y) + (vy >> 1)) * ptrdiff_t(m_lumaStride) + (int32_t(x) + (vx >> 1));
        uint8_t* to = current.luma[0] + size_t(y) * m_lumaStride + x;
        for (uint32_t line = 0; line < 8; ++line)
            std::memcpy(to + size_t(line) * m_lumaStride, from + size_t(line) * m_lumaStride, 8);
    }
    // Chroma gets one vector per macroblock, derived from the single luma vector or from the sum
    // of the four.
    const int32_t cx = fourVectors ? sparkFourVectorChroma(sumX) : sparkOneVectorChroma(record[0]);
    const int32_t cy = fourVectors ? sparkFourVectorChroma(sumY) : sparkOneVectorChroma(record[1]);
    const size_t chroma = size_t(row) * 8 * m_chromaStride + column * 8;
    for (uint32_t plane = 0; plane < 2; ++plane)
        sparkPredictBlock(reference.chroma[plane] + chroma, m_chromaStride, cx, cy, 8,
                          current.chroma[plane] + chroma, m_chromaStride);
}

// Prepares the reference for motion search: borders first, then the three half-pel planes computed
// from the bordered full-pel plane.
void SparkEncoderCore::interpolateReference() {
    const Frame& reference = m_frames[1 - m_currentFrame];
    auto pad = [](uint8_t* first, uint32_t width, uint32_t height, uint32_t stride, uint32_t border) {
        for (uint32_t row = 0; row < height; ++row) {
            uint8_t* line = first + size_t(row) * stride;
            std::memset(line - border, line[0], border);
            std::memset(line + width, line[width - 1], border);
        }
        // Whole extended rows are copied up and down, so the side borders must be filled first;
        // that also fills the corners.
        uint8_t* top = first - border;
        uint8_t* bottom = first + size_t(height - 1) * stride - border;
        for (uint32_t row = 1; row <= border; ++row) {
            std::memcpy(top - size_t(row) * stride, top, width + 2 * border);
            std::memcpy(bottom + size_t(row) * stride, bottom, width + 2 * border);
        }
    };
    pad(reference.luma[0], m_paddedWidth, m_paddedHeight, m_lumaStride, kLumaBorder);
    for (uint8_t* plane : reference.chroma)
        pad(plane, m_paddedWidth / 2, m_paddedHeight / 2, m_chromaStride, kChromaBorder);
    // Stepping back to the start of the allocation makes the half-pel planes cover the border too,
    // since vectors may point there.
    const size_t origin = size_t(kLumaBorder) * m_lumaStride + kLumaBorder;
    const uint8_t* full = reference.luma[0] - origin;
    uint8_t* horizontal = reference.luma[1] - origin;
    uint8_t* vertical = reference.luma[2] - origin;
    uint8_t* diagonal = reference.luma[3] - origin;
    const uint32_t rows = m_lumaPlaneSize / m_lumaStride, stride = m_lumaStride;
    for (uint32_t row = 0; row < rows; ++row) {
        const uint8_t* s = full + size_t(row) * stride;
        // The bottom row has no row beneath it and is averaged with itself.
        const uint8_t* w = row + 1 < rows ? s + stride : s;
        uint8_t* h = horizontal + size_t(row) * stride;
        uint8_t* v = vertical + size_t(row) * stride;
        uint8_t* d = diagonal + size_t(row) * stride;
        for (uint32_t i = 0; i + 1 < stride; ++i) {
            h[i] = uint8_t((s[i] + s[i + 1] + 1) >> 1);
            v[i] = uint8_t((s[i] + w[i] + 1) >> 1);
            d[i] = uint8_t((s[i] + s[i + 1] + w[i] + w[i + 1] + 2) >> 2);
        }
        // The rightmost column has no pixel to its right, so the horizontal plane takes the pixel
        // itself and the diagonal plane the vertical average.
        h[stride - 1] = s[stride - 1];
        v[stride - 1] = uint8_t((s[stride - 1] + w[stride - 1] + 1) >> 1);
        d[stride - 1] = v[stride - 1];
    }
}

// The best position of a block within [xFrom, xTo] x [yFrom, yTo] of the reference, then
// its half-pel refinement inside that window; gives the vector in half-pel units from
// (x, y) and the cost. A candidate replaces the best only when strictly smaller.
int32_t SparkEncoderCore::searchBlock(const uint8_t* source, int32_t x, int32_t y, int32_t size,
                                      int32_t xFrom, int32_t xTo, int32_t yFrom, int32_t yTo, int32_t best,
                                      bool skipCentre, int32_t& vx, int32_t& vy) {
    // If no candidate beats the `best` passed in, the vector comes out as zero and that same value
    // is returned as the cost. With an empty window this holds for the half-pel stage as well.
    const Frame& reference = m_frames[1 - m_currentFrame];
    auto difference = [&](uint32_t plane, int32_t px, int32_t py, int32_t limit) {
        const uint8_t* at = reference.luma[plane] + ptrdiff_t(py) * ptrdiff_t(m_lumaStride) + px;
        return size == 16 ? sad16(source, m_paddedWidth, at, m_lumaStride, limit)
                          : sad8(source, m_paddedWidth, at, m_lumaStride, limit);
    };
    int32_t bx = x, by = y;
    for (int32_t py = yFrom; py <= yTo; ++py)
        for (int32_t px = xFrom; px <= xTo; ++px) {
            // Set when the caller has already measured the zero vector and passed its cost in as
            // `best`.
            if (skipCentre && px == x && py == y) continue;
            // The current best is also the limit, so a worse candidate is dropped after a few
            // rows.
            const int32_t cost = difference(0, px, py, best);
            if (cost < best) {
                best = cost;
                bx = px;
                by = py;
            }
        }
    // Tries the eight half-pel positions around the best full-pel one. `best` carries over, so a
    // half-pel vector must strictly beat it.
    int32_t hx = 0, hy = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            // A half step towards a pixel outside the window is refused, which keeps the
            // refinement within the same bounds as the full-pel search.
            if (bx + dx < xFrom || bx + dx > xTo || by + dy < yFrom || by + dy > yTo) continue;
            const uint32_t plane = (dx != 0 ? 1u : 0u) + (dy != 0 ? 2u : 0u);
            // An interpolated plane stores the value between two pixels at the left or upper one.
            // Half a pixel left of `bx` is therefore found at `bx - 1`, and half a pixel right at
            // `bx`.
            const int32_t cost = difference(plane, bx + std::min(dx, 0), by + std::min(dy, 0), best);
            if (cost < best) {
                best = cost;
                hx = dx;
                hy = dy;
            }
        }
    // For x = 16, bx = 14 and hx = 1 the result is 28 + 1 - 32 = -3, or 1.5 pixels to the left.
    vx = 2 * bx + hx - 2 * x;
    vy = 2 * by + hy - 2 * y;
    return best;
}

// Decides for each macroblock between one vector (0), four vectors (2) and intra (3), and stores
// vectors in half pixels. Quantiser-change modes are not chosen here.
void SparkEncoderCore::estimateMotion(const uint8_t* const input[3], bool wantSimilarity,
                                      uint32_t& maxDifference) {
    const uint8_t* reference = m_frames[1 - m_currentFrame].luma[0];
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            const uint32_t index = row * m_columns + column;
            const int32_t x = int32_t(column) * 16, y = int32_t(row) * 16;
            const uint8_t* source = input[0] + size_t(y) * m_paddedWidth + size_t(x);
            const uint8_t* colocated = reference + size_t(y) * m_lumaStride + size_t(x);
            int32_t* record = vectors(index);
            // The periodic refresh skips the search and codes the macroblock intra. Its record is
            // zeroed because neighbouring macroblocks read it when predicting their own vectors.
            if (++m_refreshCounters[index] >= kRefreshPeriod) {
                m_refreshCounters[index] = 0;
                m_modes[index] = 3;
                std::fill(record, record + 10, 0);
                // This sum serves the similarity alone here, so it is computed only on request.
                if (wantSimilarity)
                    maxDifference =
                        std::max(maxDifference,
                                 uint32_t(sad16(source, m_paddedWidth, colocated, m_lumaStride, 131072)));
                continue;
            }
            const int32_t s0 = sad16(source, m_paddedWidth, colocated, m_lumaStride, 131072);
            maxDifference = std::max(maxDifference, uint32_t(s0));
            // The zero vector gets a bonus of 100, so another position must be clearly better to
            // replace it.
            int64_t s16 = s0 - 100, s4 = kUnlimited;
            std::fill(record, record + 10, 0);
            if (!m_motionSearchOff) {
                // The full-pel window runs from 4 pixels before to 3 after the macroblock's own
                // position, clipped to the search margins.
                const int32_t xFrom = std::max(x - 4, -kSearchMargin), xTo = std::min(x + 3, m_xMax);
                const int32_t yFrom = std::max(y - 4, -kSearchMargin), yTo = std::min(y + 3, m_yMax);
                s16 = searchBlock(source, x, y, 16, xFrom, xTo, yFrom, yTo, s0 - 100, true, record[0],
                                  record[1]);
                // The block searches start around the macroblock's vector, rounded down to whole
                // pixels, and try just two positions per axis plus the half steps between them.
                const int32_t bx = x + (record[0] >> 1), by = y + (record[1] >> 1);
                s4 = 0;
                for (int32_t block = 0; block < 4; ++block) {
                    const int32_t i = block % 2, j = block / 2;
                    const int32_t xb = bx + 8 * i, yb = by + 8 * j;
                    const int32_t blockX = x + 8 * i, blockY = y + 8 * j;
                    // Near the right or bottom edge clipping can leave the window empty. The cost
                    // then stays at the int32 maximum, so four vectors lose; the 64-bit `s4` can
                    // hold four such costs.
                    s4 += searchBlock(input[0] + size_t(blockY) * m_paddedWidth + size_t(blockX), blockX,
                                      blockY, 8, std::max(xb - 1, -kSearchMargin), std::min(xb, m_xMax),
                                      std::max(yb - 1, -kSearchMargin), std::min(yb, m_yMax),
                                      std::numeric_limits<int32_t>::max(), false, record[2 + 2 * block],
                                      record[3 + 2 * block]);
                }
            }
            // Four vectors must save more than another 100. With `s16` 1200, a sum of 1050 selects
            // them and 1100 does not. With the search off, `s4` is unlimited and mode 0 stands.
            int32_t mode = s16 - 100 > s4 ? 2 : 0;
            const int64_t chosen = mode == 2 ? s4 : s16;
            // The spread around each 8x8 mean estimates the intra cost. Intra wins only by a
            // margin above 500: against a chosen cost of 3000 a deviation of 2400 selects it.
            int64_t deviation = 0;
            for (uint32_t block = 0; block < 4; ++block)
                deviation += blockDeviation(source + size_t(block / 2) * 8 * m_paddedWidth + (block % 2) * 8,
                                            m_paddedWidth);
            if (deviation < chosen - 500) {
                mode = 3;
                std::fill(record, record + 10, 0);
                // Intra coding refreshes the macroblock already, so its period starts again.
                m_refreshCounters[index] = 0;
            }
            // Vector prediction and `writeVector` read the block slots alone, so a single vector
            // is repeated in all four.
            if (mode == 0)
                for (uint32_t block = 0; block < 4; ++block) {
                    record[2 + 2 * block] = record[0];
                    record[3 + 2 * block] = record[1];
                }
            m_modes[index] = int16_t(mode);
        }
}

// Returns the largest macroblock difference, so a higher value means less similar;
// `similarityLevel` turns it round.
uint32_t SparkEncoderCore::measureKeySimilarity(const uint8_t* luma) const {
    const uint8_t* current = m_frames[m_currentFrame].luma[0];
    uint32_t largest = 0;
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column)
            largest = std::max(
                largest, uint32_t(sad16(luma + size_t(row) * 16 * m_paddedWidth + column * 16, m_paddedWidth,
                                        current + size_t(row) * 16 * m_lumaStride + column * 16, m_lumaStride,
                                        131072)));
    return largest;
}

// Gives counters that stand at 0 a random phase, so that forced intra macroblocks spread over
// later pictures instead of coming all at once. Counters already running keep their phase.
void SparkEncoderCore::refreshCounters() {
    for (uint32_t i = 0; i < m_macroblockCount; ++i)
        if (m_refreshCounters[i] == 0) {
            // The draw is scaled to 0..132 with rounding, and the remainder folds 132 back to 0; a
            // draw in the middle of the range gives 66.
            const double r = double(std::rand());
            m_refreshCounters[i] =
                uint32_t(std::trunc(r / 2147483647.0 * kRefreshPeriod + 0.5)) % kRefreshPeriod;
        }
}

// Predicts a vector component from three neighbouring blocks, numbered 0 and 1 on top and 2 and 3
// below. Those neighbours are already coded at this point, so a decoder can form the same
// prediction.
int32_t SparkEncoderCore::predictedVector(uint32_t column, uint32_t row, uint32_t block,
                                          int32_t component) const {
    const int32_t c = int32_t(column), r = int32_t(row);
    auto neighbour = [&](int32_t nc, int32_t nr, uint32_t slot) {
        // Neighbours beyond the left, right or top edge count as zero, as intra macroblocks do
        // through their zeroed records.
        if (nc < 0 || nr < 0 || nc >= int32_t(m_columns)) return 0;
        return m_vectors[(size_t(nr) * m_columns + size_t(nc)) * 10 + 2 + 2 * slot + uint32_t(component)];
    };
    int32_t left, above, aboveRight;
    switch (block) {
        // Block 0 looks at the right half of the macroblock to the left and at the bottom blocks
        // of the row above.
        case 0:
            left = neighbour(c - 1, r, 1);
            above = neighbour(c, r - 1, 2);
            aboveRight = neighbour(c + 1, r - 1, 2);
            break;
        case 1:
            left = neighbour(c, r, 0);
            above = neighbour(c, r - 1, 3);
            aboveRight = neighbour(c + 1, r - 1, 2);
            break;
        // The lower blocks take the upper two of their own macroblock as neighbours, so they need
        // nothing from the row above.
        case 2:
            left = neighbour(c - 1, r, 3);
            above = neighbour(c, r, 0);
            aboveRight = neighbour(c, r, 1);
            break;
        default:
            left = neighbour(c, r, 2);
            above = neighbour(c, r, 0);
            aboveRight = neighbour(c, r, 1);
            break;
    }
    // In the first row the upper blocks have just their left neighbour, and a median with two
    // zeros would weaken it.
    if (m_firstRow && block <= 1) return left;
    // The sum less the largest and the smallest leaves the median: 4, -2 and 6 give 8 - 6 + 2 = 4.
    return left + above + aboveRight - std::max({left, above, aboveRight}) -
           std::min({left, above, aboveRight});
}

// Writes x and then y as differences from the prediction, and fails if a difference cannot be
// brought into the code's range.
int32_t SparkEncoderCore::writeVector(uint32_t column, uint32_t row, uint32_t block) {
    const int32_t* record = vectors(row * m_columns + column);
    for (int32_t component = 0; component < 2; ++component) {
        int32_t difference =
            record[2 + 2 * block + uint32_t(component)] - predictedVector(column, row, block, component);
        // Differences are sent modulo 64. A vector of 20 predicted as -20 differs by 40 and is
        // sent as -24; the decoder reaches -44 and adds 64 to get 20.
        if (difference <= -33) difference += 64;
        if (difference >= 32) difference -= 64;
        if (difference < -32 || difference > 31) return SparkEncodeResult::kBadVectorDifference;
        m_words->mvd.write(m_writer, difference);
    }
    return SparkEncodeResult::kSuccess;
}

void SparkEncoderCore::writeIntraCoefficients(const Block& block) {
    // DC 128 travels as 255, a value the clamp in `encodeIntraBlock` leaves unused.
    m_writer.writeBits(block.levels[0] == 128 ? 255u : uint32_t(block.levels[0]), 8);
    if (block.coded) writeEvents(block, 1);
}

// The events of a coded block in scan order from `first`: each nonzero level with the
// zeros before it, the last one marked.
void SparkEncoderCore::writeEvents(const Block& block, uint32_t first) {
    // The last nonzero position must be known beforehand, since each event says whether it is the
    // final one. Scan levels 5, 0, 0, -1 become run 0 level 5, then run 2 level -1 marked last.
    uint32_t last = first;
    for (uint32_t position = first; position < 64; ++position)
        if (block.levels[H263::kZigzag[position]]) last = position;
    uint32_t run = 0;
    for (uint32_t position = first; position <= last; ++position) {
        const int32_t level = block.levels[H263::kZigzag[position]];
        if (!level) {
            ++run;
            continue;
        }
        writeEvent(position == last, run, level);
        run = 0;
    }
}

void SparkEncoderCore::writeEvent(bool last, uint32_t run, int32_t level) {
    const int32_t magnitude = std::abs(level);
    uint32_t code = 0;
    // These bounds keep the index inside the tables built in `create`, the largest being 12 + 12 *
    // 26 = 324 and 3 + 3 * 40 = 123. A 0 found there means no short code, and the escape form
    // below is used.
    if (!last && run < 27 && magnitude < 13)
        code = m_lastCodes[magnitude + 12 * int32_t(run)];
    else if (last && run < 41 && magnitude < 4)
        code = m_finalCodes[magnitude + 3 * int32_t(run)];
    if (code) {
        // Takes off the one added when the tables were filled. The codes cover magnitudes, so the
        // sign follows as its own bit.
        m_words->tcoef.write(m_writer, int32_t(code) - 1);
        m_writer.writeBits(level < 0 ? 1 : 0, 1);
        return;
    }
    m_words->tcoef.write(m_writer, H263::kTcoefEscape);
    // The first bit after the escape selects a 7-bit or an 11-bit level in two's complement. Level
    // -3 goes out as 125 in 7 bits, while -65 no longer fits and goes out as 1983 in 11.
    const bool shortLevel = level >= -64 && level <= 63;
    m_writer.writeBits(shortLevel ? 0 : 1, 1);
    m_writer.writeBits(last ? 1 : 0, 1);
    m_writer.writeBits(run, 6);
    if (shortLevel)
        m_writer.writeBits(uint32_t(level) & 0x7F, 7);
    else
        m_writer.writeBits(uint32_t(level) & 0x7FF, 11);
}

// Returns null only when the handle or its input planes cannot be allocated. If the core cannot be
// made, for example for a bad size, the handle is still returned and `encode` answers
// `kCreationFailed`.
SparkEncoder* SparkEncoder::create(int32_t width, int32_t height) {
    auto* encoder = new (std::nothrow) SparkEncoder();
    if (!encoder) return nullptr;
    encoder->width = width;
    encoder->height = height;
    encoder->m_core = SparkEncoderCore::create(width, height);
    encoder->converter = YuvRgbConverter::create(0, false);
    if (encoder->m_core) {
        // Input planes have the padded size, since the core reads whole macroblocks; both
        // dimensions are multiples of 16, so a chroma plane is exactly a quarter.
        const uint32_t lumaSize = encoder->m_core->paddedWidth() * encoder->m_core->paddedHeight();
        encoder->m_input[0] = codecAlloc(lumaSize);
        encoder->m_input[1] = codecAlloc(lumaSize / 4);
        encoder->m_input[2] = codecAlloc(lumaSize / 4);
        if (!encoder->m_input[0] || !encoder->m_input[1] || !encoder->m_input[2]) {
            destroy(encoder);
            return nullptr;
        }
    }
    return encoder;
}

void SparkEncoder::destroy(SparkEncoder* encoder) {
    delete encoder;
}

// The converter and the input planes belong to the handle; the core is released by its own smart
// pointer.
SparkEncoder::~SparkEncoder() {
    delete converter;
    for (uint8_t* plane : m_input) codecFree(plane);
}

int32_t SparkEncoder::encode(const PixelBufferDesc& source, bool key, uint32_t budgetBytes, int32_t quality,
                             uint8_t* output, uint32_t& outputSize, float frameRate,
                             SparkEncodedPicture& picture, int32_t* similarity) {
    // The size is cleared at once so that the early returns below report no output, and the
    // capacity is put back before the core needs it.
    const uint32_t capacity = outputSize;
    outputSize = 0;
    if (!m_core) return SparkEncodeResult::kCreationFailed;
    if (source.format != PixelBufferDesc::kFormat32 && source.format != PixelBufferDesc::kFormat24)
        return SparkEncodeResult::kUnsupportedFormat;
    // A frame of another size or without pixels cannot be converted into these planes.
    if (!source.pixels || source.width != uint32_t(width) || source.height != uint32_t(height))
        return SparkEncodeResult::kUnsupportedFormat;
    outputSize = capacity;
    const YuvPlanesOut planesOut{m_input[0], m_input[1], m_input[2]};
    if (source.format == PixelBufferDesc::kFormat32)
        rgb32ToYuv420(source, m_core->paddedWidth(), m_core->paddedHeight(), planesOut);
    else
        rgb24ToYuv420(source, m_core->paddedWidth(), m_core->paddedHeight(), planesOut);
    const uint8_t* const input[3] = {m_input[0], m_input[1], m_input[2]};
    const int32_t result = m_core->encodePicture(input, key, budgetBytes, quality, output, outputSize,
                                                 frameRate, picture, similarity);
    // A skipped picture succeeds with size 0 and leaves `picture` unset, so the handle goes on
    // showing the planes delivered last.
    if (result == SparkEncodeResult::kSuccess && outputSize > 0) {
        planes = picture.planes;
        lumaStride = picture.lumaStride;
        chromaStride = picture.chromaStride;
        alphaStride = 0;
    }
    return result;
}

int32_t SparkEncoder::setParameters(const SparkEncoderParameters& parameters) {
    // The record states its own size, and a mismatch is refused before another field is read.
    // Without a core the call succeeds and changes nothing.
    if (parameters.size != sizeof(SparkEncoderParameters)) return SparkEncodeResult::kBadParameterRecord;
    if (m_core) m_core->setParameters(parameters);
    return SparkEncodeResult::kSuccess;
}

int32_t SparkEncoder::getParameters(SparkEncoderParameters& parameters) const {
    // The caller must fill in `size` beforehand. Without a core the other fields keep what the
    // caller put there.
    if (parameters.size != sizeof(SparkEncoderParameters)) return SparkEncodeResult::kBadParameterRecord;
    if (m_core) m_core->getParameters(parameters);
    return SparkEncodeResult::kSuccess;
}

}  // namespace coreplayer
