#pragma once
// Reading the lowpass band of a JPEG XR macroblock and the quantiser syntax around it:
// the tile LP header, the per-macroblock quantiser index, the LP coded-block pattern,
// the run-level blocks through the adaptive codes and scan, and the model-bit
// refinement. Every value read from the stream that picks a table entry, a position or
// a quantiser set is checked against its range first; a value out of range sets -5 and
// nothing is stored from it.

#include <cstdint>

#include "codecs/image/jpegxr/JxrBitReader.h"
#include "codecs/image/jpegxr/JxrCodeTables.h"
#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

// USE_DC_QP_FLAG of the current tile, kept in the plane flag byte.
inline constexpr uint8_t kJxrUsesDcQpFlag = 0x10;

// One symbol through a decode table; the table's symbol count when the bits begin no
// word.
inline uint32_t jxrReadCode(JxrBitReader& in, const JxrDecodeTable& table) {
    const JxrDecodeEntry entry = table.entries[in.peek(8)];
    in.bits(entry.length);
    return entry.symbol;
}

// One value of a run-level block and its location in the block.
struct JxrRunLevelPair {
    uint32_t position;
    int32_t level;
};

// DECODE_BLOCK of the LP or HP band from location `start`: up to 16 values with their
// locations (start to 15). Returns the number of values, or -1 with the error set.
int jxrReadRunLevelBlock(JxrCodec& codec, JxrBitReader& in, bool chroma, uint32_t start,
                         JxrRunLevelPair* pairs, bool highpass);

// Places a full-resolution block's values through an adaptive scan, raising the totals
// and swapping an entry ahead of the one before it once its total is larger.
int32_t jxrPlaceThroughScan(JxrCodec& codec, JxrScan& scan, const JxrRunLevelPair* pairs, int count,
                            int32_t* out);

// Model-bit refinement of one value with n bits (n of 1 or more).
int32_t jxrRefine(JxrBitReader& in, int32_t v, int n);

// DECODE_ABS_LEVEL with the two-table state `state`.
uint32_t jxrReadAbsLevel(JxrCodec& codec, JxrBitReader& in, int state);

// One band's quantiser indices of one set (DC_QP, LP_QP or HP_QP).
void jxrReadQp(JxrBitReader& in, uint32_t channels, uint8_t* indices, uint32_t stride, uint32_t& mode);

// NUM_LP_QPS_MINUS1 or NUM_HP_QPS_MINUS1 and that many sets of the band; returns the count.
uint32_t jxrReadQpSets(JxrCodec& codec, JxrBitReader& in, uint8_t (&qp)[16][16], uint32_t& mode);

// TILE_HEADER_LOWPASS of one plane; the tile's LP sets go into its quantiser record.
int32_t jxrReadTileLowpassHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile);

// A QP index of a tile with `sets` (2-16) quantiser sets: "0", or "1" and the index
// less 1 in 1 to 4 bits.
uint32_t jxrReadQpIndexField(JxrBitReader& in, uint32_t sets);

// The macroblock's LP quantiser index (a QP index when the tile has two or more LP sets
// of its own), kept in bits 0-7 of the macroblock's quantiser word.
int32_t jxrReadLowpassQpIndex(JxrCodec& codec, JxrBitReader& in, JxrMacroblock& mb);

// The LP coefficients of the macroblock at (column, row) of the store, the tile-relative
// position (x, y) deciding the resets and adaptation points of the band.
int32_t jxrDecodeMacroblockLowpass(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x,
                                   uint32_t y, uint32_t column, uint32_t row);

// TILE_HEADER_HIGHPASS of one plane; the tile's HP sets go into its quantiser record.
int32_t jxrReadTileHighpassHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile);

// The macroblock's HP quantiser index, kept in bits 8-15 of its quantiser word.
int32_t jxrReadHighpassQpIndex(JxrCodec& codec, JxrBitReader& in, JxrMacroblock& mb);

// The HP coded block pattern and coefficients of the macroblock at (column + x, row + y)
// of the store, after its LP band and DC/LP prediction; with `flexbits` each block's
// flexbits follow it, with `predict` the HP prediction is applied at the end.
int32_t jxrDecodeMacroblockHighpass(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x,
                                    uint32_t y, uint32_t column, uint32_t row, bool flexbits, bool predict);

// The flexbits of every block of every component of a macroblock (frequency order).
int32_t jxrReadMacroblockFlexbits(JxrCodec& codec, JxrBitReader& in, uint32_t column, uint32_t row);

// The HP prediction of every component of a macroblock, by its recorded direction.
void jxrPredictHighpass(JxrCodec& codec, uint32_t column, uint32_t row);

}  // namespace codecs::jpegxr
