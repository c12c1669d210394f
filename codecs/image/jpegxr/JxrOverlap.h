#pragma once
// The overlap filters of one level of one channel, laid on a lattice of block corners
// across the image: block DC values (the second level) or samples (the first). The
// decoder runs the post-filters on its macroblock store, the encoder the pre-filters
// on its row buffers; both walk the same lattice, so what the encoder filters is
// exactly what the decoder undoes.
//
// Lattice lines are counted per macroblock row: line 0 is the boundary at the top of
// the row, lines 1 to n - 1 lie inside it and line n is the boundary at its bottom
// (n = `jxrOverlapLinesPerRow`). The filters of one level touch disjoint values, so
// the lines may be filtered in any order once the values they reach are in place.

#include <cstdint>

#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

enum class JxrOverlapLevel : uint8_t { kSamples, kBlockDc };

// Where the filters find a channel's macroblocks, and which way they run. The region
// rules come from the codec: macroblockColumns across, rows firstRow to endRow - 1,
// and with hard tiling the tile of every column (tileOfColumn) and row (tileOfRow).
struct JxrOverlapRows {
    JxrCodec& codec;
    bool preFilter;
    JxrMacroblock& (*macroblock)(const JxrOverlapRows& rows, uint32_t channel, uint32_t column, uint32_t row);
    // For the encoder's buffers: the absolute row held in the newest one.
    int64_t newestRow = 0;
};

uint32_t jxrOverlapLinesPerRow(const JxrCodec& codec, uint32_t channel, JxrOverlapLevel level);

// Filters lattice lines firstLine to endLine - 1 of macroblock row `row`.
void jxrFilterOverlapLines(const JxrOverlapRows& rows, uint32_t channel, JxrOverlapLevel level, uint32_t row,
                           uint32_t firstLine, uint32_t endLine);

}  // namespace codecs::jpegxr
