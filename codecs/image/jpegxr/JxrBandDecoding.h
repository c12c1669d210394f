#pragma once
// Reading the lowpass band of a JPEG XR macroblock and the quantiser syntax around it:
// the tile LP header, the per-macroblock quantiser index, the LP coded-block pattern,
// the run-level blocks through the adaptive codes and scan, and the model-bit
// refinement. Every value read from the stream that picks a table entry, a position or
// a quantiser set is checked against its range first; a value out of range sets -5 and
// nothing is stored from it.

#include <cstdint>

#include "codecs/image/jpegxr/JxrBitReader.h"
#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

// USE_DC_QP_FLAG of the current tile, kept in the plane flag byte.
inline constexpr uint8_t kJxrUsesDcQpFlag = 0x10;

// DECODE_ABS_LEVEL with the two-table state `state`.
uint32_t jxrReadAbsLevel(JxrCodec& codec, JxrBitReader& in, int state);

// One band's quantiser indices of one set (DC_QP, LP_QP or HP_QP).
void jxrReadQp(JxrBitReader& in, uint32_t channels, uint8_t* indices, uint32_t stride, uint32_t& mode);

// TILE_HEADER_LOWPASS of one plane; the tile's LP sets go into its quantiser record.
int32_t jxrReadTileLowpassHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile);

// The macroblock's LP quantiser index (a QP index when the tile has two or more LP sets
// of its own), kept in bits 0-7 of the macroblock's quantiser word.
int32_t jxrReadLowpassQpIndex(JxrCodec& codec, JxrBitReader& in, JxrMacroblock& mb);

// The LP coefficients of the macroblock at (column, row) of the store, the tile-relative
// position (x, y) deciding the resets and adaptation points of the band.
int32_t jxrDecodeMacroblockLowpass(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x,
                                   uint32_t y, uint32_t column, uint32_t row);

}  // namespace codecs::jpegxr
