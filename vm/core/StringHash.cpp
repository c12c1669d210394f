#include "vm/core/StringHash.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quenvar {

namespace {

// What the hash becomes before the next unit is mixed in: shifted four bits up, with
// its top four bits coming back in at the bottom (sign-extended).
constexpr uint32_t hashStep(uint32_t hash) {
    return uint32_t(int32_t(hash) >> 28) ^ (hash << 4);
}

// ---------------------------------------------------------------------------------
// Short texts: a block of units at a time
//
// The step only shifts and combines bits by exclusive or, so n steps of a hash are the
// exclusive or of n steps of each of its four bytes: one table row per byte.

struct HashSteps {
    uint32_t ofByte[4][256];
};
constexpr HashSteps makeHashSteps(int steps) {
    HashSteps table{};
    for (uint32_t position = 0; position < 4; ++position) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t hash = byte << (8 * position);
            for (int step = 0; step < steps; ++step) hash = hashStep(hash);
            table.ofByte[position][byte] = hash;
        }
    }
    return table;
}
constexpr HashSteps kFourHashSteps = makeHashSteps(4);
constexpr HashSteps kEightHashSteps = makeHashSteps(8);
constexpr HashSteps kSixteenHashSteps = makeHashSteps(16);

uint32_t applySteps(const HashSteps& steps, uint32_t hash) {
    const auto& rows = steps.ofByte;
    return rows[0][hash & 0xFF] ^ rows[1][(hash >> 8) & 0xFF] ^ rows[2][(hash >> 16) & 0xFF] ^
           rows[3][hash >> 24];
}

// The hash of four units alone. A unit has at most 16 bits, so three steps never carry
// one into the top four bits and each step is a plain shift.
template <class Unit>
uint32_t hashOfFour(const Unit* units) {
    return (uint32_t(units[0]) << 12) ^ (uint32_t(units[1]) << 8) ^ (uint32_t(units[2]) << 4) ^
           uint32_t(units[3]);
}

// The hash of eight units alone; inlined, so the loop below overlaps it with the steps.
template <class Unit>
[[gnu::always_inline]] inline uint32_t hashOfEight(const Unit* units) {
    return hashStep(hashStep(hashStep(hashStep(hashOfFour(units))))) ^ hashOfFour(units + 4);
}

// Sixteen units at a time, then eight, then four: by the same linearity the hash after
// them is sixteen (eight, four) steps of the hash before them XOR the hash of those
// units alone, which does not wait for the hash before them; at the start there is no
// hash before them to step. Only the last three units at most go one step after another.
template <class Unit>
uint32_t hashInBlocks(const Unit* units, int32_t count) {
    uint32_t hash = 0;
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint32_t ofUnits =
            applySteps(kEightHashSteps, hashOfEight(units + i)) ^ hashOfEight(units + i + 8);
        hash = applySteps(kSixteenHashSteps, hash) ^ ofUnits;
    }
    if (i + 8 <= count) {
        hash = (i ? applySteps(kEightHashSteps, hash) : 0) ^ hashOfEight(units + i);
        i += 8;
    }
    if (i + 4 <= count) {
        hash = (i ? applySteps(kFourHashSteps, hash) : 0) ^ hashOfFour(units + i);
        i += 4;
    }
    for (; i < count; ++i) hash = hashStep(hash) ^ uint32_t(units[i]);
    return hash;
}

// ---------------------------------------------------------------------------------
// Long texts: folded to one period of the step
//
// The step is a rotation by four bits, with 0xFFFFFFF0 XORed in when bit 31 is set. Two
// things follow.
//
// The step repeats after 72 steps, so units whose distances from the end of the text
// differ by a multiple of 72 are stepped alike: the hash is that of the 72 units got by
// XORing together the units at equal distances modulo 72. The text is folded so, 16
// bytes at a time, into nine chunks of 16 bytes (144 8-bit units or 72 16-bit ones); its
// front is taken as if zero units came before it, which leave a zero hash as it is.
//
// Take the hash's bits by their position modulo 4: four planes of eight bits, one bit
// per four-bit group. A step rotates every plane by one group and, when bit 31 is set,
// flips groups 1 to 7 in all four planes alike. Bit 31 belongs to plane 3 (bits 3, 7,
// ..., 31), and plane 3 alone decides the flips. So the hash is the rotation-only hash
// (each unit rotated by four bits per unit after it) with the same eight flips in each
// plane: as plane 3 of the hash is plane 3 of the rotation-only hash with the flips, the
// flips are what tells the two apart. Plane 3 of the hash, read as a polynomial of
// degree below 8 over the two-element field, is stepped by multiplying it by x modulo
// x^8 + x^7 + ... + 1, which divides x^9 + 1: it is the units' plane-3 bits (bits 3, 7,
// 11 and 15 as 1, x, x^2, x^3) each rotated within nine bits by its distance from the
// end, XORed together and reduced. The rotation-only hash wants the units by their
// distance modulo 8 and plane 3 by their distance modulo 9, both of which the fold keeps.
//
// The fold is taken with the processor's 16-byte vectors; where it has none, long texts
// go in blocks as short ones do.

#if defined(__SSE2__)

constexpr bool kFoldsLongTexts = true;
// From this many units a text is folded; the fold's fixed cost is then below what the
// blocks cost.
constexpr int32_t kFoldFromUnits = 48;
constexpr size_t kChunkBytes = 16;
constexpr int kFoldChunks = 9;

// Chunk j holds the XOR of the text's chunks that end (8 - j) modulo 9 chunks before
// its end, so chunk 8 ends with the text's last unit.
struct TextFold {
    __m128i chunks[kFoldChunks];
};

__m128i loadChunk(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The first `front` (1 to 15) of at least 16 bytes, as the end of a chunk of zeros.
__m128i frontChunk(const uint8_t* bytes, size_t front) {
    unsigned __int128 word;
    std::memcpy(&word, bytes, sizeof word);
    word <<= 8 * (kChunkBytes - front);
    return _mm_set_epi64x(int64_t(uint64_t(word >> 64)), int64_t(uint64_t(word)));
}

[[gnu::always_inline]] inline TextFold foldText(const uint8_t* bytes, size_t byteCount) {
    const uint8_t* end = bytes + byteCount;
    const size_t wholeChunks = byteCount / kChunkBytes;
    const size_t front = byteCount % kChunkBytes;
    __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0, c4 = c0, c5 = c0, c6 = c0, c7 = c0, c8 = c0;
    size_t done = 0;
    for (; done + kFoldChunks <= wholeChunks; done += kFoldChunks) {
        const uint8_t* at = end - kChunkBytes * (done + kFoldChunks);
        c0 ^= loadChunk(at);
        c1 ^= loadChunk(at + 16);
        c2 ^= loadChunk(at + 32);
        c3 ^= loadChunk(at + 48);
        c4 ^= loadChunk(at + 64);
        c5 ^= loadChunk(at + 80);
        c6 ^= loadChunk(at + 96);
        c7 ^= loadChunk(at + 112);
        c8 ^= loadChunk(at + 128);
    }
    // The chunk `back` chunks before the end; the one after the whole chunks is the front.
    auto chunkBack = [&](size_t back) {
        return back < wholeChunks ? loadChunk(end - kChunkBytes * (back + 1)) : frontChunk(bytes, front);
    };
    switch (wholeChunks - done + (front ? 1 : 0)) {
        case 9:
            c0 ^= chunkBack(done + 8);
            [[fallthrough]];
        case 8:
            c1 ^= chunkBack(done + 7);
            [[fallthrough]];
        case 7:
            c2 ^= chunkBack(done + 6);
            [[fallthrough]];
        case 6:
            c3 ^= chunkBack(done + 5);
            [[fallthrough]];
        case 5:
            c4 ^= chunkBack(done + 4);
            [[fallthrough]];
        case 4:
            c5 ^= chunkBack(done + 3);
            [[fallthrough]];
        case 3:
            c6 ^= chunkBack(done + 2);
            [[fallthrough]];
        case 2:
            c7 ^= chunkBack(done + 1);
            [[fallthrough]];
        case 1:
            c8 ^= chunkBack(done);
            [[fallthrough]];
        default:
            break;
    }
    return TextFold{{c0, c1, c2, c3, c4, c5, c6, c7, c8}};
}

// Nine bits in the reverse order.
constexpr auto kReversedNine = [] {
    struct Table {
        uint16_t of[512];
    } table{};
    for (uint32_t bits = 0; bits < 512; ++bits)
        for (uint32_t bit = 0; bit < 9; ++bit)
            if (bits & (1u << bit)) table.of[bits] |= uint16_t(1u << (8 - bit));
    return table;
}();

// Plane 3 of the hash from the units' plane-3 bits placed in nine rotating bits: a bit
// that stands for x^e in a unit d from the end is placed at bit 8 - d - e modulo 9 (or
// at that plus a multiple of 9, below bit 36), and reversing the nine bits takes it to
// d + e.
uint32_t planeFromPlaced(uint64_t placed) {
    placed = (placed & 0x3FFFF) ^ (placed >> 18);
    placed = (placed & 0x1FF) ^ (placed >> 9);
    const uint32_t rotated = kReversedNine.of[placed & 0x1FF];
    return (rotated ^ (0u - (rotated >> 8))) & 0xFF;
}

// Bits 3, 7, ..., 31 of `hash` as bits 0 to 7.
uint32_t planeThree(uint32_t hash) {
    uint32_t bits = (hash >> 3) & 0x11111111;
    bits = (bits | bits >> 3) & 0x03030303;
    bits = (bits | bits >> 6) & 0x000F000F;
    return (bits | bits >> 12) & 0xFF;
}

// Four-bit group m all ones for each bit m of `flips`.
uint32_t groupsOf(uint32_t flips) {
    uint32_t bits = (flips | flips << 12) & 0x000F000F;
    bits = (bits | bits << 6) & 0x03030303;
    bits = (bits | bits << 3) & 0x11111111;
    return bits * 0xF;
}

uint32_t hashFromPlanes(uint64_t rotatedUnits, uint32_t plane) {
    // Rotated units lie below bit 64; the bits from 32 up come round to the bottom.
    const uint32_t rotationOnly = uint32_t(rotatedUnits) ^ uint32_t(rotatedUnits >> 32);
    return rotationOnly ^ groupsOf(plane ^ planeThree(rotationOnly));
}

uint64_t lowWord(__m128i chunk) {
    return uint64_t(_mm_cvtsi128_si64(chunk));
}
uint64_t highWord(__m128i chunk) {
    return lowWord(_mm_unpackhi_epi64(chunk, chunk));
}

// The hash of a fold of 8-bit units.
[[gnu::always_inline]] inline uint32_t hashOfFold(const TextFold& fold, const uint8_t*) {
    const __m128i* c = fold.chunks;
    // 144 units are two periods, which hash as one period of their XOR: units 72 to 143
    // go onto 0 to 71, which fill four chunks and the low half of a fifth.
    __m128i period[5];
    for (int j = 0; j < 4; ++j)
        period[j] = c[j] ^ _mm_castpd_si128(
                               _mm_shuffle_pd(_mm_castsi128_pd(c[4 + j]), _mm_castsi128_pd(c[5 + j]), 1));
    period[4] = _mm_move_epi64(c[4]) ^ _mm_unpackhi_epi64(c[8], _mm_setzero_si128());
    // The units by distance modulo 8: byte b of `lastEight` is 7 - b from the end. Each
    // goes to bits 4(7 - b) and up: the bytes reversed, then each byte's place halved.
    const __m128i all = period[0] ^ period[1] ^ period[2] ^ period[3] ^ period[4];
    uint64_t rotated = __builtin_bswap64(lowWord(all) ^ highWord(all));
    rotated = (rotated & 0x00FF00FF00FF00FF) ^ ((rotated & 0xFF00FF00FF00FF00) >> 4);
    rotated = (rotated & 0x0000FFFF0000FFFF) ^ ((rotated & 0xFFFF0000FFFF0000) >> 8);
    rotated = (rotated & 0x00000000FFFFFFFF) ^ ((rotated & 0xFFFFFFFF00000000) >> 16);
    // Unit 16j + b of the period is 71 - 16j - b from the end; its bits 3 and 7 are x^0
    // and x^1 of it, placed at 16j + b and 16j + b + 8 modulo 9.
    constexpr int kChunkPlace[5] = {0, 7, 5, 3, 1};
    uint64_t placed = 0;
#pragma GCC unroll 5
    for (int j = 0; j < 5; ++j) {
        const auto bitThree = uint32_t(_mm_movemask_epi8(_mm_slli_epi16(period[j], 4)));
        const auto bitSeven = uint32_t(_mm_movemask_epi8(period[j]));
        placed ^= uint64_t(bitThree ^ (bitSeven << 8)) << kChunkPlace[j];
    }
    return hashFromPlanes(rotated, planeFromPlaced(placed));
}

// Lanes 0 to 3 of `word`, 16 bits each, to bits 4 x lane and up.
uint64_t lanesCloser(uint64_t word) {
    word = (word & 0x0000FFFF0000FFFF) ^ ((word & 0xFFFF0000FFFF0000) >> 12);
    return (word & 0xFFFFFFFF) ^ ((word >> 32) << 8);
}

// The hash of a fold of 16-bit units.
[[gnu::always_inline]] inline uint32_t hashOfFold(const TextFold& fold, const char16_t*) {
    const __m128i* c = fold.chunks;
    // The units by distance modulo 8: lane l is 7 - l from the end and goes to bits
    // 4(7 - l) and up: the lanes of each half reversed, then their places brought closer.
    __m128i all = c[0];
    for (int j = 1; j < kFoldChunks; ++j) all ^= c[j];
    all = _mm_shufflehi_epi16(_mm_shufflelo_epi16(all, 0x1B), 0x1B);
    const uint64_t rotated = (lanesCloser(lowWord(all)) << 16) ^ lanesCloser(highWord(all));
    // Unit 8j + l is 71 - 8j - l from the end; its bits 3, 7, 11 and 15 are x^0 to x^3
    // of it, placed at 8j + l, 8j + l + 8, 8j + l + 7 and 8j + l + 6 modulo 9. Lanes
    // with one of those bits on top, saturated to bytes, give it as a byte's top bit:
    // two such, for bits 3 and 7 (11 and 15), make a mask with the second one's bit of
    // lane l at l + 8.
    constexpr int kChunkPlace[kFoldChunks] = {0, 8, 7, 6, 5, 4, 3, 2, 1};
    uint64_t placed = 0;
#pragma GCC unroll 9
    for (int j = 0; j < kFoldChunks; ++j) {
        const auto low =
            uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_slli_epi16(c[j], 12), _mm_slli_epi16(c[j], 8))));
        const auto high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_slli_epi16(c[j], 4), c[j])));
        placed ^= uint64_t(low) << kChunkPlace[j];
        placed ^= uint64_t(high) << kChunkPlace[(j + 2) % kFoldChunks];
    }
    return hashFromPlanes(rotated, planeFromPlaced(placed));
}

template <class Unit>
uint32_t hashFolded(const Unit* units, int32_t count) {
    return hashOfFold(foldText(reinterpret_cast<const uint8_t*>(units), size_t(count) * sizeof(Unit)), units);
}

#else

constexpr bool kFoldsLongTexts = false;
constexpr int32_t kFoldFromUnits = 0;
template <class Unit>
uint32_t hashFolded(const Unit* units, int32_t count) {
    return hashInBlocks(units, count);
}

#endif

template <class Unit>
int32_t hashAnyUnits(const Unit* units, int32_t count) {
    if (kFoldsLongTexts && count >= kFoldFromUnits) return int32_t(hashFolded(units, count));
    return int32_t(hashInBlocks(units, count));
}

}  // namespace

int32_t hashUnits(const uint8_t* units, int32_t count) {
    return hashAnyUnits(units, count);
}

int32_t hashUnits(const char16_t* units, int32_t count) {
    return hashAnyUnits(units, count);
}

}  // namespace Quenvar
