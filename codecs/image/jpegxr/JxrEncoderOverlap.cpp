// The encoder's overlap pre-filters: the first level on the samples of the row about
// to be transformed (stage 2) and the second on the block DC values of the row about
// to take its second transform (stage 3). Each filters the lattice lines inside its
// row and on the boundary below it, whose values the younger buffer already holds,
// and the image's top border with the first row.

#include "codecs/image/jpegxr/JxrEncoder.h"
#include "codecs/image/jpegxr/JxrOverlap.h"

namespace codecs::jpegxr {

namespace {

JxrMacroblock& bufferedMacroblock(const JxrOverlapRows& rows, uint32_t channel, uint32_t column,
                                  uint32_t row) {
    return jxrEncodeRow(rows.codec, channel, JxrRowAge(rows.newestRow - int64_t(row)))[column];
}

// The regions the filters keep to: the padded image, cut at every tile boundary with
// hard tiling.
int32_t prepareRegions(JxrCodec& codec) {
    const uint32_t columns = codec.paddedWidth / 16, rows = codec.paddedHeight / 16;
    if (codec.macroblockColumns == columns && codec.endRow == int32_t(rows) &&
        (!codec.hardTilingFlag || (codec.tileOfColumn && codec.tileOfRow)))
        return 0;
    if (columns == 0 || rows == 0 || rows > uint32_t(INT32_MAX)) return codec.fail(-5);
    if (codec.hardTilingFlag) {
        codec.tileOfColumn = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(columns) * 4));
        codec.tileOfRow = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(rows) * 4));
        if (codec.error) return codec.error;
        for (uint32_t x = 0; x < columns; ++x) codec.tileOfColumn[x] = jxrTileColumnOf(codec, x);
        for (uint32_t y = 0; y < rows; ++y) codec.tileOfRow[y] = jxrTileRowOf(codec, y);
    }
    codec.macroblockColumns = columns;
    codec.firstRow = 0;
    codec.endRow = int32_t(rows);
    return 0;
}

// The pre-filters of one level of one channel on the row `rowsAhead` ahead of the
// pipeline's current row.
int32_t preFilter(JxrCodec& codec, uint32_t channel, uint32_t tileRow, JxrOverlapLevel level,
                  int64_t rowsAhead) {
    if (tileRow >= codec.tileRowCount || channel >= codec.channelCount) return codec.fail(-5);
    if (prepareRegions(codec)) return codec.error;
    const int64_t a = int64_t(codec.tileRowStarts[tileRow]) + codec.currentRow;
    const int64_t row = a + rowsAhead;
    if (row < 0 || row >= codec.endRow) return 0;
    const JxrOverlapRows rows{codec, true, bufferedMacroblock, a + 4};
    jxrFilterOverlapLines(rows, channel, level, uint32_t(row), row == 0 ? 0 : 1,
                          jxrOverlapLinesPerRow(codec, channel, level) + 1);
    return codec.error;
}

bool isChromaOf(const JxrCodec& codec, uint32_t channel, uint32_t format) {
    return channel > 0 && codec.internalColorFormat == format;
}

}  // namespace

int32_t JxrCodec::overlapPreFilter1(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (jxrIsSubsampledChroma(*this, channel)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kSamples, 2);
}

int32_t JxrCodec::overlapPreFilter1Chroma420(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (!isChromaOf(*this, channel, kYuv420)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kSamples, 2);
}

int32_t JxrCodec::overlapPreFilter1Chroma422(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (!isChromaOf(*this, channel, kYuv422)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kSamples, 2);
}

int32_t JxrCodec::overlapPreFilter2(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (jxrIsSubsampledChroma(*this, channel)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kBlockDc, 1);
}

// The second-level chroma variants are also refused for a channel that is not
// chroma of their format: their lattice is that format's.
int32_t JxrCodec::overlapPreFilter2Chroma420(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (channel > 15 || !isChromaOf(*this, channel, kYuv420)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kBlockDc, 1);
}

int32_t JxrCodec::overlapPreFilter2Chroma422(uint32_t channel, uint32_t tileRow) {
    if (error) return error;
    if (channel > 15 || !isChromaOf(*this, channel, kYuv422)) return fail(-5);
    return preFilter(*this, channel, tileRow, JxrOverlapLevel::kBlockDc, 1);
}

int32_t jxrPreFilterRow(JxrCodec& codec, uint32_t tileRow, uint32_t level) {
    if (codec.error) return codec.error;
    if (codec.internalColorFormat == kYOnly && codec.channelCount != 1) return codec.fail(-5);
    using Filter = int32_t (JxrCodec::*)(uint32_t, uint32_t);
    const bool first = level == 1;
    for (uint32_t c = 0; c < codec.channelCount && !codec.error; ++c) {
        Filter filter = first ? &JxrCodec::overlapPreFilter1 : &JxrCodec::overlapPreFilter2;
        if (c == 1 || c == 2) {
            if (codec.internalColorFormat == kYuv420)
                filter =
                    first ? &JxrCodec::overlapPreFilter1Chroma420 : &JxrCodec::overlapPreFilter2Chroma420;
            else if (codec.internalColorFormat == kYuv422)
                filter =
                    first ? &JxrCodec::overlapPreFilter1Chroma422 : &JxrCodec::overlapPreFilter2Chroma422;
        }
        (codec.*filter)(c, tileRow);
    }
    return codec.error;
}

}  // namespace codecs::jpegxr
