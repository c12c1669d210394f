#pragma once
// The adaptive variable-length codes of the run-level blocks (ITU-T T.832,
// the adaptive VLC tables of its clause on entropy coding): each symbol's code word
// as (value, length), read most significant bit first, one row per code table, and the
// discriminant rows that move a state between neighbouring tables. Delta row r holds,
// per symbol, the length in table r minus the length in table r + 1. Below them the
// orders in which a macroblock's blocks and a block's positions are coded, which the
// decoder and the encoder walk alike.

#include <cstdint>

namespace codecs::jpegxr {

struct JxrCodeWord {
    uint8_t value;
    uint8_t length;
};

// A prefix code of up to 8-bit words as a table of the next 8 bits: the symbol and the
// length of its word, or the symbol count for bits that begin no word.
struct JxrDecodeEntry {
    uint8_t symbol, length;
};
struct JxrDecodeTable {
    JxrDecodeEntry entries[256];
};

inline constexpr JxrDecodeTable jxrDecodeTableOf(const JxrCodeWord* codes, uint32_t symbols) {
    JxrDecodeTable table{};
    for (JxrDecodeEntry& entry : table.entries) entry = {uint8_t(symbols), 8};
    for (uint32_t s = 0; s < symbols; ++s) {
        const uint32_t shift = 8u - codes[s].length;
        for (uint32_t rest = 0; rest < (1u << shift); ++rest)
            table.entries[(uint32_t(codes[s].value) << shift) | rest] = {uint8_t(s), codes[s].length};
    }
    return table;
}

template <uint32_t Tables, uint32_t Symbols>
struct JxrDecodeTables {
    JxrDecodeTable tables[Tables];
};

template <uint32_t Tables, uint32_t Symbols>
constexpr JxrDecodeTables<Tables, Symbols> jxrDecodeTablesOf(const JxrCodeWord (&codes)[Tables][Symbols]) {
    JxrDecodeTables<Tables, Symbols> tables{};
    for (uint32_t t = 0; t < Tables; ++t) tables.tables[t] = jxrDecodeTableOf(codes[t], Symbols);
    return tables;
}

// ITU-T T.832: the index of a value at the second-last location of a block, after which
// only a value at the last location can follow (4 symbols, one fixed code).
inline constexpr JxrCodeWord kJxrIndex4Code[4] = {{0, 1}, {6, 3}, {2, 2}, {7, 3}};

// ITU-T T.832: the index of the second and later run-level pairs (6 symbols, 4 tables).
inline constexpr JxrCodeWord kJxrIndex6Codes[4][6] = {
    {{1, 1}, {0, 5}, {1, 3}, {1, 5}, {1, 2}, {1, 4}},
    {{1, 2}, {0, 4}, {2, 2}, {1, 4}, {3, 2}, {1, 3}},
    {{0, 4}, {1, 4}, {1, 2}, {2, 2}, {3, 2}, {1, 3}},
    {{0, 5}, {1, 5}, {1, 2}, {1, 1}, {1, 4}, {1, 3}},
};
inline constexpr int8_t kJxrIndex6Delta[3][6] = {
    {-1, 1, 1, 1, 0, 1},
    {-2, 0, 0, 2, 0, 0},
    {-1, -1, 0, 1, -2, 0},
};

// ITU-T T.832: the index of the first run-level pair of a block (12 symbols, 5 tables).
inline constexpr JxrCodeWord kJxrFirstIndexCodes[5][12] = {
    {{1, 5}, {1, 6}, {0, 7}, {1, 7}, {4, 5}, {2, 3}, {5, 5}, {1, 1}, {6, 5}, {1, 4}, {7, 5}, {3, 3}},
    {{2, 4}, {2, 5}, {0, 6}, {1, 6}, {3, 4}, {2, 3}, {3, 5}, {3, 2}, {3, 3}, {4, 3}, {1, 5}, {5, 3}},
    {{3, 2}, {1, 3}, {0, 7}, {1, 7}, {1, 5}, {2, 3}, {2, 7}, {3, 3}, {4, 3}, {5, 3}, {3, 7}, {1, 4}},
    {{1, 3}, {3, 2}, {0, 7}, {1, 5}, {2, 5}, {2, 3}, {1, 7}, {3, 3}, {3, 5}, {4, 3}, {1, 6}, {5, 3}},
    {{2, 3}, {1, 1}, {1, 7}, {1, 4}, {2, 7}, {3, 3}, {0, 8}, {2, 4}, {3, 7}, {3, 4}, {1, 8}, {1, 5}},
};
inline constexpr int8_t kJxrFirstIndexDelta[4][12] = {
    {1, 1, 1, 1, 1, 0, 0, -1, 2, 1, 0, 0},
    {2, 2, -1, -1, -1, 0, -2, -1, 0, 0, -2, -1},
    {-1, 1, 0, 2, 0, 0, 0, 0, -2, 0, 1, 1},
    {0, 1, 0, 1, -2, 0, -1, -1, -2, -1, -2, -2},
};

// ITU-T T.832: the HP coded block pattern's count of coded quadrants, and the blocks
// of a quadrant of a format without chroma in the pattern (5 symbols, 2 tables).
inline constexpr JxrCodeWord kJxrCbpCountCodes[2][5] = {
    {{1, 1}, {1, 2}, {1, 3}, {0, 4}, {1, 4}},
    {{1, 1}, {0, 3}, {1, 3}, {2, 3}, {3, 3}},
};
inline constexpr int8_t kJxrCbpCountDelta[5] = {0, -1, 0, 1, 1};

// ITU-T T.832: the blocks of a quadrant of the YUV formats, luma and chroma together
// (9 symbols, 2 tables).
inline constexpr JxrCodeWord kJxrCbpBlockCodes[2][9] = {
    {{2, 3}, {0, 5}, {2, 4}, {1, 5}, {2, 5}, {1, 1}, {3, 3}, {3, 5}, {3, 4}},
    {{1, 1}, {1, 3}, {2, 3}, {1, 4}, {1, 6}, {3, 3}, {1, 5}, {0, 7}, {1, 7}},
};
inline constexpr int8_t kJxrCbpBlockDelta[9] = {2, 2, 1, 1, -1, -2, -2, -2, -3};

// ITU-T T.832: the runs of DECODE_RUN for a largest run of 5 or more, by bin (0 for
// 11-15, 1 for 7-10, 2 for 5 and 6) and prefix symbol: the base and the bits after it.
struct JxrRunStep {
    uint8_t base, bits;
};
inline constexpr JxrRunStep kJxrRunSteps[3][5] = {
    {{1, 0}, {2, 0}, {3, 1}, {5, 1}, {7, 3}},
    {{1, 0}, {2, 0}, {3, 1}, {5, 1}, {7, 2}},
    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}},
};

// ITU-T T.832: the index of DECODE_ABS_LEVEL (7 symbols, 2 tables) and the moves of
// its state's discriminant.
inline constexpr JxrCodeWord kJxrAbsLevelCodes[2][7] = {
    {{1, 2}, {2, 2}, {3, 2}, {1, 3}, {1, 4}, {0, 5}, {1, 5}},
    {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {0, 6}, {1, 6}},
};
inline constexpr int8_t kJxrAbsLevelDelta[7] = {1, 0, -1, -1, -1, -1, -1};

// The blocks of a full-resolution component in the order of their pattern bits and of
// their coefficients in the stream: the four 8 x 8 quadrants in turn.
inline constexpr uint8_t kJxrHighpassBlockOrder[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Where position k of a block (4 x vertical + horizontal frequency) goes in the inverse
// transform's input, for the LP values of a macroblock and the HP values of a block.
inline constexpr uint8_t kJxrTransformInput[16] = {0, 2, 1, 7, 8, 15, 12, 11, 4, 3, 5, 6, 13, 14, 9, 10};

// The positions of a full-resolution component in the order their refinement bits (LP)
// and flexbits (HP) come: down each column of the 4 x 4 grid of frequencies, the
// columns left to right.
inline constexpr uint8_t kJxrRefinementOrder[15] = {4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// The LP positions of 4:2:0 and 4:2:2 chroma by run-level index, and the order of their
// refinement bits.
inline constexpr uint8_t kJxrChroma420Positions[3] = {2, 1, 3};
inline constexpr uint8_t kJxrChroma422Positions[7] = {4, 2, 1, 3, 6, 5, 7};
inline constexpr uint8_t kJxrChroma420Refinement[3] = {2, 1, 3};
inline constexpr uint8_t kJxrChroma422Refinement[7] = {2, 1, 3, 4, 6, 5, 7};

}  // namespace codecs::jpegxr
