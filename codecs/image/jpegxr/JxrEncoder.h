#pragma once
// The JPEG XR encoder's inner steps shared between its files: the macroblock-row
// pipeline's buffers by age and the per-row stages that run between reading a row and
// coding it.
//
// Every channel keeps five macroblock rows: newest (read last, four rows ahead of the
// row being coded), second, third, fourth and oldest (the row the coders write).

#include <cstdint>

#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

enum JxrRowAge { kNewestRow = 0, kSecondRow = 1, kThirdRow = 2, kFourthRow = 3, kOldestRow = 4 };

inline JxrMacroblock* jxrEncodeRow(JxrCodec& codec, uint32_t channel, JxrRowAge age) {
    return codec.channels[channel].rows[age];
}

// The tile row holding absolute macroblock row `row` (the last one for rows past it).
uint32_t jxrTileRowOf(const JxrCodec& codec, uint32_t row);
// The tile column holding macroblock column `column`.
uint32_t jxrTileColumnOf(const JxrCodec& codec, uint32_t column);

// Stage 4 of the pipeline on the fourth row (absolute row `row`): the DC, LP and HP
// predictions, the HP model and the coded-block patterns.
int32_t jxrPredictRow(JxrCodec& codec, uint32_t row);

// The overlap pre-filters of one level (1 on samples, 2 on block DC values) of every
// channel on the row that stage 2 (level 1) or stage 3 (level 2) works on next.
int32_t jxrPreFilterRow(JxrCodec& codec, uint32_t tileRow, uint32_t level);

class JxrStream;

// A level of 2 or more with the two-table code record `state` (the absolute-level code
// of the DC, LP and HP bands), the record's discriminant moved.
void jxrWriteAbsLevel(JxrCodec& codec, JxrStream& out, uint32_t level, int state);

// Reorders the 256 samples of a 16 x 16 raster into sixteen 4 x 4 blocks in raster
// order of blocks, each block's samples in raster order.
void jxrBlockOrder16x16(int32_t* block);

}  // namespace codecs::jpegxr
