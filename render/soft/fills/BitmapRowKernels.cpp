#include "render/soft/fills/BitmapRowKernels.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#define BITMAP_ROWS_X86 1
#include <immintrin.h>
#endif

namespace render {

namespace bitmaprows {
namespace {

uint32_t loadWord(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

void storeWord(uint8_t* at, uint32_t word) {
    std::memcpy(at, &word, 4);
}

const uint8_t* rowAt(const BitmapRowWalk& walk, int32_t row) {
    return walk.bits + int64_t(row) * walk.rowBytes;
}

// Column u >> 16 and row v >> 16, both signed.
int32_t wholeOf(uint32_t position) {
    return int32_t(position) >> 16;
}

const uint8_t* nearestAt(const BitmapRowWalk& walk, uint32_t u, uint32_t v) {
    return rowAt(walk, wholeOf(v)) + 4 * int64_t(wholeOf(u));
}

// Both lane pairs of a premultiplied word mixed at once with 8-bit weights: each lane's
// weighted sum stays below 256 x 256, so the pairs never carry into each other.
uint32_t mixWords(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
    const uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w01 = (fx * (256 - fy)) >> 8,
                   w10 = ((256 - fx) * fy) >> 8;
    const uint32_t w11 = 256 - w00 - w01 - w10;
    constexpr uint32_t kPairs = 0x00FF00FF;
    const uint32_t even =
        (p00 & kPairs) * w00 + (p01 & kPairs) * w01 + (p10 & kPairs) * w10 + (p11 & kPairs) * w11;
    const uint32_t odd = (p00 >> 8 & kPairs) * w00 + (p01 >> 8 & kPairs) * w01 + (p10 >> 8 & kPairs) * w10 +
                         (p11 >> 8 & kPairs) * w11;
    return (even >> 8 & kPairs) | (odd & ~kPairs);
}

// The four words around a position: [0] at it, [1] right, [2] below, [3] below right.
void cornersAt(const BitmapRowWalk& walk, uint32_t u, uint32_t v, uint32_t (&corners)[4]) {
    const int32_t column = wholeOf(u), row = wholeOf(v);
    const int32_t right = column + 1 >= walk.width ? 0 : column + 1;
    const int32_t below = row + 1 >= walk.height ? 0 : row + 1;
    const uint8_t *top = rowAt(walk, row), *bottom = rowAt(walk, below);
    corners[0] = loadWord(top + 4 * int64_t(column));
    corners[1] = loadWord(top + 4 * int64_t(right));
    corners[2] = loadWord(bottom + 4 * int64_t(column));
    corners[3] = loadWord(bottom + 4 * int64_t(right));
}

uint32_t bilinearAt(const BitmapRowWalk& walk, uint32_t u, uint32_t v) {
    uint32_t c[4];
    cornersAt(walk, u, v, c);
    return mixWords(c[0], c[1], c[2], c[3], (u >> 8) & 255, (v >> 8) & 255);
}

// Pixels [first, count) one at a time.
void nearestFrom(const BitmapRowWalk& walk, int32_t first, int32_t count, uint32_t orMask, uint8_t* out) {
    uint32_t u = walk.u + walk.du * uint32_t(first), v = walk.v + walk.dv * uint32_t(first);
    for (int32_t i = first; i < count; ++i, u += walk.du, v += walk.dv)
        storeWord(out + 4 * i, loadWord(nearestAt(walk, u, v)) | orMask);
}

void bilinearFrom(const BitmapRowWalk& walk, int32_t first, int32_t count, uint32_t orMask, uint8_t* out) {
    uint32_t u = walk.u + walk.du * uint32_t(first), v = walk.v + walk.dv * uint32_t(first);
    for (int32_t i = first; i < count; ++i, u += walk.du, v += walk.dv)
        storeWord(out + 4 * i, bilinearAt(walk, u, v) | orMask);
}

void nearestPlain(const BitmapRowWalk& walk, int32_t count, uint32_t orMask, uint8_t* out) {
    nearestFrom(walk, 0, count, orMask, out);
}

void bilinearPlain(const BitmapRowWalk& walk, int32_t count, uint32_t orMask, uint8_t* out) {
    bilinearFrom(walk, 0, count, orMask, out);
}

#if defined(BITMAP_ROWS_X86)

__m128i fractionsOf(uint32_t position, uint32_t step) {
    const __m128i positions =
        _mm_add_epi32(_mm_set1_epi32(int32_t(position)),
                      _mm_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step)));
    return _mm_and_si128(_mm_srli_epi32(positions, 8), _mm_set1_epi32(255));
}

void nearestSse2(const BitmapRowWalk& walk, int32_t count, uint32_t orMask, uint8_t* out) {
    const __m128i mask = _mm_set1_epi32(int32_t(orMask));
    uint32_t u = walk.u, v = walk.v;
    int32_t i = 0;
    if (walk.dv == 0) {
        const uint8_t* row = rowAt(walk, wholeOf(v));
        for (; i + 4 <= count; i += 4, u += 4 * walk.du) {
            alignas(16) uint32_t words[4];
            for (uint32_t j = 0; j < 4; ++j) words[j] = loadWord(row + 4 * int64_t(wholeOf(u + j * walk.du)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                             _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(words)), mask));
        }
    } else {
        for (; i + 4 <= count; i += 4, u += 4 * walk.du, v += 4 * walk.dv) {
            alignas(16) uint32_t words[4];
            for (uint32_t j = 0; j < 4; ++j)
                words[j] = loadWord(nearestAt(walk, u + j * walk.du, v + j * walk.dv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                             _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(words)), mask));
        }
    }
    nearestFrom(walk, i, count, orMask, out);
}

// The weights of four pixels as the pairs (w00, w01) and (w10, w11) in 16-bit halves
// of 32-bit lanes, one lane a pixel.
void weightPairs(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, __m128i& top, __m128i& bottom) {
    const __m128i full = _mm_set1_epi32(256);
    const __m128i fx = fractionsOf(u, du), fy = fractionsOf(v, dv);
    const __m128i gx = _mm_sub_epi32(full, fx), gy = _mm_sub_epi32(full, fy);
    const __m128i w00 = _mm_srli_epi32(_mm_madd_epi16(gx, gy), 8);
    const __m128i w01 = _mm_srli_epi32(_mm_madd_epi16(fx, gy), 8);
    const __m128i w10 = _mm_srli_epi32(_mm_madd_epi16(gx, fy), 8);
    const __m128i w11 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(full, w00), w01), w10);
    top = _mm_or_si128(w00, _mm_slli_epi32(w01, 16));
    bottom = _mm_or_si128(w10, _mm_slli_epi32(w11, 16));
}

// One side of a pixel: the two adjacent words at `at` interleaved channel by channel and
// multiplied by their weight pair, the sums in 32-bit lanes blue to alpha.
__m128i sideSums(const uint8_t* at, __m128i weights) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    const __m128i lanes =
        _mm_unpacklo_epi8(_mm_unpacklo_epi8(pair, _mm_srli_epi64(pair, 32)), _mm_setzero_si128());
    return _mm_madd_epi16(lanes, weights);
}

// Pixel j of four: both sides' sums, divided by 256.
template <int j>
__m128i pixelSums(const uint8_t* const (&tops)[4], const uint8_t* const (&bottoms)[4], __m128i top,
                  __m128i bottom) {
    return _mm_srli_epi32(_mm_add_epi32(sideSums(tops[j], _mm_shuffle_epi32(top, j * 0x55)),
                                        sideSums(bottoms[j], _mm_shuffle_epi32(bottom, j * 0x55))),
                          8);
}

// The bilinear mix reads each pixel's two top and two bottom corners as one 8-byte load
// each, so a group of four pixels one of which sits on the last column (whose right
// neighbour is column 0) is mixed one pixel at a time.
void bilinearSse2(const BitmapRowWalk& walk, int32_t count, uint32_t orMask, uint8_t* out) {
    const __m128i mask = _mm_set1_epi32(int32_t(orMask));
    uint32_t u = walk.u, v = walk.v;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, u += 4 * walk.du, v += 4 * walk.dv) {
        int32_t columns[4];
        const uint8_t *tops[4], *bottoms[4];
        bool lastColumn = false;
        for (uint32_t j = 0; j < 4; ++j) {
            columns[j] = wholeOf(u + j * walk.du);
            lastColumn |= columns[j] + 1 >= walk.width;
            const int32_t row = wholeOf(v + j * walk.dv);
            tops[j] = rowAt(walk, row) + 4 * int64_t(columns[j]);
            bottoms[j] = rowAt(walk, row + 1 >= walk.height ? 0 : row + 1) + 4 * int64_t(columns[j]);
        }
        if (lastColumn) {
            for (uint32_t j = 0; j < 4; ++j)
                storeWord(out + 4 * (i + int32_t(j)),
                          bilinearAt(walk, u + j * walk.du, v + j * walk.dv) | orMask);
            continue;
        }
        __m128i top, bottom;
        weightPairs(u, v, walk.du, walk.dv, top, bottom);
        const __m128i sums[4] = {
            pixelSums<0>(tops, bottoms, top, bottom), pixelSums<1>(tops, bottoms, top, bottom),
            pixelSums<2>(tops, bottoms, top, bottom), pixelSums<3>(tops, bottoms, top, bottom)};
        const __m128i mixed =
            _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(mixed, mask));
    }
    bilinearFrom(walk, i, count, orMask, out);
}

// The AVX2 kernels gather with 32-bit offsets from the bitmap's first byte, so they take
// bitmaps of under 2 GB and leave larger ones to SSE2.
bool offsetsFit(const BitmapRowWalk& walk) {
    return std::llabs(int64_t(walk.height) * walk.rowBytes) <= INT32_MAX;
}

__attribute__((target("avx2"), always_inline)) inline __m256i positionsOf(uint32_t position, uint32_t step) {
    return _mm256_add_epi32(
        _mm256_set1_epi32(int32_t(position)),
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int32_t(step))));
}

// Eight positions of a walk, their row stride and the mask of the words written.
struct EightPositions {
    __attribute__((target("avx2"))) EightPositions(const BitmapRowWalk& walk, uint32_t orMask)
        : u(positionsOf(walk.u, walk.du)),
          v(positionsOf(walk.v, walk.dv)),
          stepU(_mm256_set1_epi32(int32_t(8 * walk.du))),
          stepV(_mm256_set1_epi32(int32_t(8 * walk.dv))),
          mask(_mm256_set1_epi32(int32_t(orMask))),
          rowBytes(_mm256_set1_epi32(walk.rowBytes)),
          base(reinterpret_cast<const int*>(walk.bits)) {}
    // Writes the eight words and moves on to the next eight positions.
    __attribute__((target("avx2"), always_inline)) void store(__m256i words, uint8_t* out) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(words, mask));
        u = _mm256_add_epi32(u, stepU);
        v = _mm256_add_epi32(v, stepV);
    }
    __m256i u, v, stepU, stepV, mask, rowBytes;
    const int* base;
};

// Groups of eight positions of a walk along one row: their positions as a vector and the
// first one's, and the words' mask.
struct RowGroups {
    __attribute__((target("avx2"))) RowGroups(const BitmapRowWalk& walk, uint32_t orMask)
        : walk(walk),
          u(positionsOf(walk.u, walk.du)),
          stepU(_mm256_set1_epi32(int32_t(8 * walk.du))),
          mask(_mm256_set1_epi32(int32_t(orMask))),
          groupU(walk.u) {}
    // The leftmost column of the group when its eight columns lie within `span` of it and
    // the eight words from it are inside the row; -1 otherwise.
    int32_t leftmostWithin(int32_t span) const {
        const int32_t first = wholeOf(groupU), last = wholeOf(groupU + 7 * walk.du);
        const int32_t leftmost = std::min(first, last);
        return std::max(first, last) - leftmost < span && leftmost + 8 <= walk.width ? leftmost : -1;
    }
    __attribute__((target("avx2"), always_inline)) void next() {
        groupU += 8 * walk.du;
        u = _mm256_add_epi32(u, stepU);
    }
    const BitmapRowWalk& walk;
    __m256i u, stepU, mask;
    uint32_t groupU;
};

// A walk along one row: eight pixels within eight columns of each other are one load
// of eight words and a permutation; others are gathered.
__attribute__((target("avx2"))) void nearestAlongRowAvx2(const BitmapRowWalk& walk, int32_t count,
                                                         uint32_t orMask, uint8_t* out) {
    const uint8_t* row = rowAt(walk, wholeOf(walk.v));
    RowGroups group(walk, orMask);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8, group.next()) {
        const int32_t leftmost = group.leftmostWithin(8);
        const __m256i columns = _mm256_srai_epi32(group.u, 16);
        __m256i words;
        if (leftmost >= 0) {
            const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * leftmost));
            words =
                _mm256_permutevar8x32_epi32(eight, _mm256_sub_epi32(columns, _mm256_set1_epi32(leftmost)));
        } else {
            words =
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), _mm256_slli_epi32(columns, 2), 1);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_or_si256(words, group.mask));
    }
    nearestFrom(walk, i, count, orMask, out);
}

__attribute__((target("avx2"))) void nearestAvx2(const BitmapRowWalk& walk, int32_t count, uint32_t orMask,
                                                 uint8_t* out) {
    if (!offsetsFit(walk)) return nearestSse2(walk, count, orMask, out);
    if (walk.dv == 0) return nearestAlongRowAvx2(walk, count, orMask, out);
    EightPositions at(walk, orMask);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(at.v, 16), at.rowBytes),
                                                 _mm256_slli_epi32(_mm256_srai_epi32(at.u, 16), 2));
        at.store(_mm256_i32gather_epi32(at.base, offsets, 1), out + 4 * i);
    }
    nearestFrom(walk, i, count, orMask, out);
}

// Eight 32-bit values below 65536 in 16-bit lanes, each repeated for the four channels
// of its pixel, in the order unpacking gives the pixels: `low` holds pixels 0, 1 and 4,
// 5, `high` 2, 3 and 6, 7 (unpacking works within each 128-bit half).
__attribute__((target("avx2"), always_inline)) inline void spreadEight(__m256i values, __m256i& low,
                                                                       __m256i& high) {
    const __m256i halves = _mm256_packus_epi32(values, values);
    const __m256i pairs = _mm256_unpacklo_epi16(halves, halves);
    low = _mm256_unpacklo_epi32(pairs, pairs);
    high = _mm256_unpackhi_epi32(pairs, pairs);
}

// One half of eight pixels mixed from its corners' bytes with the weights of its spread
// fractions, each weight computed on 16-bit lanes as mixWords computes it:
// ((256 - fx)(256 - fy)) >> 8 is 256 - fx - fy + (fx fy >> 8), the two cross weights'
// products stay below 65536, and the last weight is the rest of 256.
template <bool kHigh>
__attribute__((target("avx2"), always_inline)) inline __m256i mixHalf(__m256i p00, __m256i p01, __m256i p10,
                                                                      __m256i p11, __m256i fx, __m256i fy) {
    const __m256i full = _mm256_set1_epi16(256), zero = _mm256_setzero_si256();
    const __m256i w01 = _mm256_srli_epi16(_mm256_mullo_epi16(fx, _mm256_sub_epi16(full, fy)), 8);
    const __m256i w10 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(full, fx), fy), 8);
    const __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(full, fx), fy),
                                         _mm256_srli_epi16(_mm256_mullo_epi16(fx, fy), 8));
    const __m256i w11 = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(full, w00), w01), w10);
    if constexpr (kHigh) {
        p00 = _mm256_unpackhi_epi8(p00, zero), p01 = _mm256_unpackhi_epi8(p01, zero);
        p10 = _mm256_unpackhi_epi8(p10, zero), p11 = _mm256_unpackhi_epi8(p11, zero);
    } else {
        p00 = _mm256_unpacklo_epi8(p00, zero), p01 = _mm256_unpacklo_epi8(p01, zero);
        p10 = _mm256_unpacklo_epi8(p10, zero), p11 = _mm256_unpacklo_epi8(p11, zero);
    }
    __m256i sum = _mm256_mullo_epi16(p00, w00);
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(p01, w01));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(p10, w10));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(p11, w11));
    return _mm256_srli_epi16(sum, 8);
}

// The mix of eight pixels' corners with the weights of their spread fractions.
__attribute__((target("avx2"), always_inline)) inline __m256i mixEight(__m256i p00, __m256i p01, __m256i p10,
                                                                       __m256i p11, __m256i fxLow,
                                                                       __m256i fxHigh, __m256i fyLow,
                                                                       __m256i fyHigh) {
    return _mm256_packus_epi16(mixHalf<false>(p00, p01, p10, p11, fxLow, fyLow),
                               mixHalf<true>(p00, p01, p10, p11, fxHigh, fyHigh));
}

__attribute__((target("avx2"), always_inline)) inline __m256i fractionsOfEight(__m256i positions) {
    return _mm256_and_si256(_mm256_srli_epi32(positions, 8), _mm256_set1_epi32(255));
}

// Any walk, each corner gathered.
__attribute__((target("avx2"))) void bilinearGatherAvx2(const BitmapRowWalk& walk, int32_t count,
                                                        uint32_t orMask, uint8_t* out) {
    EightPositions at(walk, orMask);
    const __m256i lastColumn = _mm256_set1_epi32(walk.width - 1),
                  lastRow = _mm256_set1_epi32(walk.height - 1);
    const __m256i one = _mm256_set1_epi32(1);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i column = _mm256_srai_epi32(at.u, 16), row = _mm256_srai_epi32(at.v, 16);
        __m256i right = _mm256_add_epi32(column, one), below = _mm256_add_epi32(row, one);
        right = _mm256_andnot_si256(_mm256_cmpgt_epi32(right, lastColumn), right);
        below = _mm256_andnot_si256(_mm256_cmpgt_epi32(below, lastRow), below);
        const __m256i top = _mm256_mullo_epi32(row, at.rowBytes),
                      bottom = _mm256_mullo_epi32(below, at.rowBytes);
        const __m256i here = _mm256_slli_epi32(column, 2), next = _mm256_slli_epi32(right, 2);
        const __m256i p00 = _mm256_i32gather_epi32(at.base, _mm256_add_epi32(top, here), 1);
        const __m256i p01 = _mm256_i32gather_epi32(at.base, _mm256_add_epi32(top, next), 1);
        const __m256i p10 = _mm256_i32gather_epi32(at.base, _mm256_add_epi32(bottom, here), 1);
        const __m256i p11 = _mm256_i32gather_epi32(at.base, _mm256_add_epi32(bottom, next), 1);
        __m256i fxLow, fxHigh, fyLow, fyHigh;
        spreadEight(fractionsOfEight(at.u), fxLow, fxHigh);
        spreadEight(fractionsOfEight(at.v), fyLow, fyHigh);
        at.store(mixEight(p00, p01, p10, p11, fxLow, fxHigh, fyLow, fyHigh), out + 4 * i);
    }
    bilinearFrom(walk, i, count, orMask, out);
}

// A walk along one row: eight pixels that span at most seven columns away from the
// bitmap's right edge take their corners from eight words of each row, loaded once;
// other groups of eight are gathered.
__attribute__((target("avx2"))) void bilinearAlongRowAvx2(const BitmapRowWalk& walk, int32_t count,
                                                          uint32_t orMask, uint8_t* out) {
    const int32_t row = wholeOf(walk.v);
    const uint8_t* topRow = rowAt(walk, row);
    const uint8_t* bottomRow = rowAt(walk, row + 1 >= walk.height ? 0 : row + 1);
    const __m256i fy = _mm256_set1_epi16(int16_t((walk.v >> 8) & 255));
    const __m256i one = _mm256_set1_epi32(1);
    RowGroups group(walk, orMask);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8, group.next()) {
        const int32_t leftmost = group.leftmostWithin(7);
        if (leftmost < 0) {
            BitmapRowWalk eight = walk;
            eight.u = group.groupU;
            bilinearGatherAvx2(eight, 8, orMask, out + 4 * i);
            continue;
        }
        const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topRow + 4 * leftmost));
        const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottomRow + 4 * leftmost));
        const __m256i here = _mm256_sub_epi32(_mm256_srai_epi32(group.u, 16), _mm256_set1_epi32(leftmost));
        const __m256i next = _mm256_add_epi32(here, one);
        __m256i fxLow, fxHigh;
        spreadEight(fractionsOfEight(group.u), fxLow, fxHigh);
        const __m256i mixed =
            mixEight(_mm256_permutevar8x32_epi32(top, here), _mm256_permutevar8x32_epi32(top, next),
                     _mm256_permutevar8x32_epi32(bottom, here), _mm256_permutevar8x32_epi32(bottom, next),
                     fxLow, fxHigh, fy, fy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_or_si256(mixed, group.mask));
    }
    bilinearFrom(walk, i, count, orMask, out);
}

__attribute__((target("avx2"))) void bilinearAvx2(const BitmapRowWalk& walk, int32_t count, uint32_t orMask,
                                                  uint8_t* out) {
    if (!offsetsFit(walk)) return bilinearSse2(walk, count, orMask, out);
    if (walk.dv == 0) return bilinearAlongRowAvx2(walk, count, orMask, out);
    bilinearGatherAvx2(walk, count, orMask, out);
}

#endif

constexpr BitmapRowKernels kPlain{nearestPlain, bilinearPlain};
#if defined(BITMAP_ROWS_X86)
constexpr BitmapRowKernels kSse2{nearestSse2, bilinearSse2};
constexpr BitmapRowKernels kAvx2{nearestAvx2, bilinearAvx2};
#endif

BitmapKernelLevel bestLevel() {
#if defined(BITMAP_ROWS_X86)
    return __builtin_cpu_supports("avx2") ? BitmapKernelLevel::kAvx2 : BitmapKernelLevel::kSse2;
#else
    return BitmapKernelLevel::kPlain;
#endif
}

std::atomic<const BitmapRowKernels*>& inUse() {
    static std::atomic<const BitmapRowKernels*> kernels{&bitmapRowKernelsOf(bestLevel())};
    return kernels;
}

}  // namespace
}  // namespace bitmaprows

bool bitmapKernelLevelRuns(BitmapKernelLevel level) {
    return level <= bitmaprows::bestLevel();
}

const BitmapRowKernels& bitmapRowKernelsOf(BitmapKernelLevel level) {
    if (!bitmapKernelLevelRuns(level)) level = bitmaprows::bestLevel();
#if defined(BITMAP_ROWS_X86)
    if (level == BitmapKernelLevel::kAvx2) return bitmaprows::kAvx2;
    if (level == BitmapKernelLevel::kSse2) return bitmaprows::kSse2;
#endif
    return bitmaprows::kPlain;
}

const BitmapRowKernels& bitmapRowKernels() {
    return *bitmaprows::inUse().load(std::memory_order_relaxed);
}

void useBitmapKernelLevel(BitmapKernelLevel level) {
    bitmaprows::inUse().store(&bitmapRowKernelsOf(level), std::memory_order_relaxed);
}

void widenWords(const uint8_t* words, int32_t count, RGBI* out) {
    int32_t i = 0;
#if defined(BITMAP_ROWS_X86)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(four, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi8(four, zero));
    }
#endif
    for (; i < count; ++i) out[i] = RGBI::fromWord(bitmaprows::loadWord(words + 4 * i));
}

}  // namespace render
