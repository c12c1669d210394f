// The JPEG XR encoder's driver: the parameters completed and checked, the image
// header, the plane headers, the index table and the profile record written, and the
// tiles coded in spatial or frequency order, each tile pulling its rows through the pipeline.

#include <cstring>

#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrEncoder.h"
#include "codecs/image/jpegxr/JxrStream.h"

namespace codecs::jpegxr {

namespace {

// Encodes one image into a JPEG XR codestream held in memory and hands it to the container in a
// single write once everything has succeeded. encodeImage settles margins, tile tables and header
// flags first, because the header writers and tile coders read those results back from the codec.
// The headers follow, then the index table if there is one, then the profile record and the tiles.
// Each tile writer advances the row pipeline one macroblock row at a time and codes the primary
// plane and then the alpha plane of each macroblock. Failures stay in the codec's error field,
// which most steps test on entry.
constexpr uint8_t kEncodedSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};

// The sizes of `count` tiles over `macroblocks`: the caller's (copied), or divided
// evenly when the first is 0; each but the last at least `minimum` wide, the last
// taking the rest. False when the sizes do not fit.
bool settleTiles(uint32_t* sizes, const uint32_t* given, uint32_t count, uint32_t macroblocks,
                 uint32_t minimum) {
    // The array holds 2 * count entries, sizes in the first half and starts in the second.
    uint32_t* starts = sizes + count;
    for (uint32_t i = 0; i < count; ++i) sizes[i] = given ? given[i] : 0;
    // Ten macroblocks over three tiles give 3, 3 and, from the remainder below, 4, with starts 0,
    // 3 and 6. More tiles than macroblocks divide to 0, which the minimum check refuses.
    if (sizes[0] == 0)
        for (uint32_t i = 0; i + 1 < count; ++i) sizes[i] = macroblocks / count;
    // The sum is 64 bits wide so that large caller sizes cannot wrap round and pass the final
    // check; a start cut to 32 bits before then belongs to a table that is refused anyway.
    uint64_t start = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (sizes[i] < minimum) return false;
        starts[i] = uint32_t(start);
        start += sizes[i];
    }
    if (start + minimum > macroblocks) return false;
    starts[count - 1] = uint32_t(start);
    // The last size is always the remainder, so a caller's value for it is overwritten.
    sizes[count - 1] = uint32_t(macroblocks - start);
    return true;
}

// Mode 0 writes one value for all channels, mode 1 one for the first channel and one for the rest,
// mode 2 one for each channel. The stride is the distance between the values of neighbouring
// channels.
void writeQpSet(JxrStream& out, uint32_t mode, uint32_t channels, const uint8_t* qp, uint32_t stride) {
    switch (mode) {
        case 0:
            out.writeByte(qp[0]);
            break;
        case 1:
            out.writeByte(qp[0]);
            out.writeByte(qp[stride]);
            break;
        case 2:
            for (uint32_t c = 0; c < channels; ++c) out.writeByte(qp[c * stride]);
            break;
        default:
            break;
    }
}

// Has to run before any header is written or tile coded: it fixes the padded size, the tile tables
// and the flag bits that say which optional header fields follow.
int32_t completeParameters(JxrCodec& codec) {
    if (codec.tileColumnCount == 0) codec.tileColumnCount = 1;
    if (codec.tileRowCount == 0) codec.tileRowCount = 1;
    const bool tiling = codec.tileColumnCount >= 2 || codec.tileRowCount >= 2;
    if (tiling) codec.imageFlags1 |= 0x80;
    // The margins: explicit ones are written only when the top or left is set; the
    // bottom and right always pad to the next multiple of 16.
    if (codec.topMargin || codec.leftMargin)
        codec.imageFlags2 |= 0x20;
    else
        codec.imageFlags2 &= ~0x20;
    // Widened before adding 1, since a stored 0xFFFFFFFF would wrap to 0 in 32 bits.
    const uint64_t height = uint64_t(codec.heightMinus1) + 1, width = uint64_t(codec.widthMinus1) + 1;
    // A height of 100 with no top margin gives 15 - 99 % 16 = 12, and 112 rows are seven
    // macroblocks. A height that is already a multiple of 16 gives 0.
    codec.bottomMargin = uint16_t(15 - (codec.topMargin + height - 1) % 16);
    codec.rightMargin = uint16_t(15 - (codec.leftMargin + width - 1) % 16);
    const uint64_t paddedHeight = codec.topMargin + height + codec.bottomMargin;
    const uint64_t paddedWidth = codec.leftMargin + width + codec.rightMargin;
    // 0xFFFFFFF0 is the largest multiple of 16 that 32 bits can hold.
    if (paddedHeight > 0xFFFFFFF0u || paddedWidth > 0xFFFFFFF0u) return codec.fail(-5);
    codec.paddedHeight = uint32_t(paddedHeight);
    codec.paddedWidth = uint32_t(paddedWidth);
    // Trimming is signalled only when all bands are present, as there are no flexbits to trim
    // otherwise. The tile writers test this same bit before writing the trim count.
    if (codec.bandsPresent == 0 && codec.trimFlexbits != 0)
        codec.imageFlags2 |= 0x10;
    else
        codec.imageFlags2 &= ~0x10;
    const uint32_t external = codec.externalColorFormat;
    if (external == kYuv422 || external == kYuv420) {
        // Chroma at half width needs pairs of columns, so the width and both side margins must be
        // even; 4:2:0 asks the same of the rows.
        if ((width & 1) || (codec.leftMargin & 1) || (codec.rightMargin & 1)) return codec.fail(-5);
        if (external == kYuv420 && ((height & 1) || (codec.topMargin & 1) || (codec.bottomMargin & 1)))
            return codec.fail(-5);
    }
    const bool subsampled = codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422;
    const uint32_t overlap = codec.imageFlags1 & 3;
    if (subsampled) {
        if (codec.paddedWidth < 32 && (overlap & 2)) return codec.fail(-5);
        if (external != codec.internalColorFormat) codec.planeFlags |= 1;
    }
    // The tile tables, with the caller's sizes when given.
    const uint32_t* givenWidths = codec.tileColumnWidths;
    // The caller's tables are kept aside and the codec's pointers replaced only after both new
    // tables have settled, so a refused layout leaves the caller's pointers in place.
    const uint32_t* givenHeights = codec.tileRowHeights;
    // Eight bytes a tile: a 32-bit size and a 32-bit start.
    auto* widths = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(codec.tileColumnCount) * 8));
    auto* heights = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(codec.tileRowCount) * 8));
    if (codec.error) return codec.error;
    // Two macroblocks are required only when second-level overlap, subsampled chroma and hard
    // tiling come together. This applies to columns; rows may be one macroblock high.
    const uint32_t minimumWidth = (overlap & 2) && subsampled && codec.hardTilingFlag ? 2 : 1;
    if (!settleTiles(widths, tiling ? givenWidths : nullptr, codec.tileColumnCount, codec.paddedWidth / 16,
                     minimumWidth) ||
        !settleTiles(heights, tiling ? givenHeights : nullptr, codec.tileRowCount, codec.paddedHeight / 16,
                     1))
        return codec.fail(-5);
    codec.tileColumnWidths = widths, codec.tileColumnStarts = widths + codec.tileColumnCount;
    codec.tileRowHeights = heights, codec.tileRowStarts = heights + codec.tileRowCount;
    // The short form stores the dimensions in 16 bits and tile sizes in 8, so one tile of 256
    // macroblocks forces the long form. The last tile is tested too, although its size is not
    // written.
    bool shortHeader = (codec.widthMinus1 >> 16) == 0 && (codec.heightMinus1 >> 16) == 0;
    for (uint32_t i = 0; tiling && i < codec.tileColumnCount; ++i) shortHeader &= widths[i] <= 255;
    for (uint32_t i = 0; tiling && i < codec.tileRowCount; ++i) shortHeader &= heights[i] <= 255;
    if (shortHeader)
        codec.imageFlags2 |= 0x80;
    else
        codec.imageFlags2 &= ~0x80;
    return 0;
}

// Relies on completeParameters for the flags: a reader learns from them which of the fields below
// exist and how wide they are, so flags and fields must agree.
void writeImageHeader(JxrCodec& codec, JxrStream& out) {
    for (uint8_t byte : kEncodedSignature) out.writeByte(byte);
    out.write4Bits(1);
    out.writeBit(codec.hardTilingFlag ? 1 : 0);
    out.write3Bits(1);
    out.writeByte(codec.imageFlags1);
    out.writeByte(codec.imageFlags2);
    out.writeByte(codec.outputFormat);
    const bool shortHeader = codec.imageFlags2 & 0x80;
    if (shortHeader) {
        out.writeU16(codec.widthMinus1);
        out.writeU16(codec.heightMinus1);
    } else {
        out.writeU32(codec.widthMinus1);
        out.writeU32(codec.heightMinus1);
    }
    if (codec.imageFlags1 & 0x80) {
        out.write12Bits(codec.tileColumnCount - 1);
        out.write12Bits(codec.tileRowCount - 1);
        // The last size is left out in each direction, since it is what remains of the padded
        // image.
        for (uint32_t i = 0; i + 1 < codec.tileColumnCount; ++i)
            shortHeader ? out.writeByte(codec.tileColumnWidths[i]) : out.writeU16(codec.tileColumnWidths[i]);
        for (uint32_t i = 0; i + 1 < codec.tileRowCount; ++i)
            shortHeader ? out.writeByte(codec.tileRowHeights[i]) : out.writeU16(codec.tileRowHeights[i]);
    }
    if (codec.imageFlags2 & 0x20) {
        out.write6Bits(codec.topMargin);
        out.write6Bits(codec.leftMargin);
        out.write6Bits(codec.bottomMargin);
        out.write6Bits(codec.rightMargin);
    }
}

// The alpha plane's codec: the primary one's parameters over a one-channel plane.
int32_t makeAlphaCodec(JxrCodec& codec) {
    JxrCodec::Margins margins;
    if (codec.topMargin || codec.rightMargin)
        margins = {1, codec.topMargin, codec.leftMargin, codec.bottomMargin, codec.rightMargin};
    // Adding 1 cannot wrap here, because completeParameters has already refused sizes that large.
    JxrCodec* alpha = JxrCodec::createForSize(codec.widthMinus1 + 1, codec.heightMinus1 + 1, margins);
    if (!alpha) return codec.fail(-6);
    codec.alphaCodec = alpha;
    // The copy comes first and the single-channel format after it; the other way round, the
    // primary plane's format could replace it.
    alpha->copyParametersOf(codec);
    alpha->setInternalColorFormat(kYOnly, 1);
    alpha->allocateBuffers(true);
    // A one-channel plane has no component mode field, and writeComponentMode fails on any mode
    // but 0 there, so modes copied from a colour image must be cleared.
    alpha->channelModes[0] = alpha->channelModes[1] = alpha->channelModes[2] = 0;
    alpha->currentRow = -5;
    if (alpha->error) return codec.fail(alpha->error == -6 ? -6 : -5);
    return 0;
}

}  // namespace

// Four bytes in all, two of them made by the 15 zero bits and the final 1; encodeImage announces
// this length as 4 before each call.
int32_t JxrCodec::writeProfileLevelInfo(JxrStream& out) {
    out.writeByte(profile);
    out.writeByte(level);
    out.write15Bits(0);
    out.writeBit(1);
    return 0;
}

// Returns 0 both for mode 0 and on failure, so callers must test error before using the result.
uint32_t JxrCodec::writeComponentMode(JxrStream& out) {
    if (error) return 0;
    const uint32_t mode = channelModes[0];
    if (channelCount > 1)
        out.write2Bits(mode);
    else if (mode != 0)
        return fail(-5), 0;
    return mode;
}

int32_t JxrCodec::writeDcQp(JxrStream& out) {
    if (error) return error;
    const uint32_t mode = writeComponentMode(out);
    if (error) return error;
    writeQpSet(out, mode, channelCount, dcQp, 1);
    return 0;
}

namespace {

// The LP or HP quantiser sets: each set's component mode and its QPs.
int32_t writeQpSets(JxrCodec& codec, JxrStream& out, uint32_t count, const uint8_t (&qp)[16][16]) {
    if (codec.error) return codec.error;
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        const uint32_t mode = codec.writeComponentMode(out);
        if (codec.error) return codec.error;
        // The arrays are indexed by channel and then by set, so starting at set i and stepping 16
        // reaches the same set in the next channel: for i = 3, channel 2 is read from qp[2][3].
        writeQpSet(out, mode, codec.channelCount, &qp[0][i], 16);
    }
    return 0;
}

}  // namespace

int32_t JxrCodec::writeLpQps(JxrStream& out) {
    return writeQpSets(*this, out, lpQpCount, lpQp);
}

int32_t JxrCodec::writeHpQps(JxrStream& out) {
    return writeQpSets(*this, out, hpQpCount, hpQp);
}

// bandsPresent counts downwards: 0 is everything, 1 drops the flexbits, 2 also the highpass, 3
// leaves DC alone. The quantiser fields below are nested the same way, each present only if its
// band is.
int32_t JxrCodec::writePlaneHeader(JxrStream& out) {
    if (error) return error;
    out.write3Bits(internalColorFormat);
    out.writeBit(planeFlags & 1);
    out.write4Bits(bandsPresent);
    setInternalColorFormat(internalColorFormat, channelCount);
    if (internalColorFormat == kYuv420 || internalColorFormat == kYuv422 || internalColorFormat == kYuv444) {
        out.writeByte(0);
    } else if (internalColorFormat == kNComponent) {
        out.write4Bits(channelCount - 1u);
        out.write4Bits(0);
    }
    // The low four bits of the output format choose the extra fields: a shift for 2, 3 and 6,
    // mantissa and exponent bias for 7, nothing for the others.
    const uint32_t depth = outputFormat & 15;
    if (depth == 2 || depth == 3 || depth == 6) out.writeByte(uint8_t(shiftBits));
    if (depth == 7) {
        out.writeByte(mantissa);
        out.writeByte(uint8_t(exponentBias));
    }
    out.writeBit(planeFlags & 2 ? 1 : 0);
    if ((planeFlags & 2) && writeDcQp(out)) return error;
    if (bandsPresent != 3) {
        out.writeBit(0);
        out.writeBit(planeFlags & 8 ? 1 : 0);
        if (planeFlags & 8) {
            // A set flag promises quantisers to the reader, so an empty LP list is refused.
            if (lpQpCount == 0) return fail(-5);
            if (writeLpQps(out)) return error;
        }
        if (bandsPresent != 2) {
            out.writeBit(0);
            out.writeBit(planeFlags & 0x20 ? 1 : 0);
            if ((planeFlags & 0x20) && writeHpQps(out)) return error;
        }
    }
    out.padWriteBits();
    return 0;
}

// Spatial order keeps all bands of a macroblock together in one stream, so the tile can be written
// straight to the output.
int32_t JxrCodec::writeSpatialTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow) {
    if (error) return error;
    JxrCodec* alpha = alphaCodec;
    for (uint8_t byte : {0x00, 0x00, 0x01, 0x00}) out.writeByte(byte);
    if (imageFlags2 & 0x10) out.write4Bits(trimFlexbits);
    // Only plane-uniform quantisers are coded: the tile headers carry nothing.
    for (JxrCodec* plane : {this, alpha}) {
        if (!plane) continue;
        if (!(plane->planeFlags & 2)) return fail(-5);
        if (bandsPresent != 3 && !(plane->planeFlags & 8)) return fail(-5);
        if (bandsPresent < 2 && !(plane->planeFlags & 0x20)) return fail(-5);
    }
    const uint32_t rows = tileRowHeights[tileRow], columns = tileColumnWidths[tileColumn];
    for (uint32_t y = 0; y < rows && !error; ++y) {
        // Called once for each row, before its macroblocks are coded, since the coders work on the
        // oldest row of the pipeline.
        if (advanceRows(tileColumn, tileRow, y, true)) return error;
        for (uint32_t x = 0; x < columns; ++x) {
            for (JxrCodec* plane : {this, alpha}) {
                if (!plane) continue;
                plane->encodeMacroblockDc(out, tileColumn, x, y);
                if (plane->bandsPresent != 3) plane->encodeMacroblockLowpass(out, tileColumn, x, y);
                if (plane->bandsPresent != 3 && plane->bandsPresent != 2) {
                    plane->encodeMacroblockCbp(out, tileColumn, x, y);
                    // The highpass coder takes separate streams for its main data and its
                    // flexbits; here both are the same, so they interleave.
                    plane->encodeMacroblockHighpass(out, out, tileColumn, x, y);
                }
                // The alpha codec has its own error field, so a failure there is copied to this
                // codec, the one callers look at.
                if (plane->error) return fail(plane->error);
            }
        }
    }
    // Padding ends the tile on a whole byte, which the offset taken by writeTiles depends on.
    out.padWriteBits();
    out.flushWriteBits();
    return error;
}

// Macroblocks are coded in one pass but their bands must end up in consecutive packets, so each
// band gathers in memory and is appended when the tile is done. The caller provides room in ends
// for one offset per packet.
int32_t JxrCodec::writeFrequencyTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow, uint64_t* ends) {
    if (error) return error;
    JxrCodec* alpha = alphaCodec;
    // With bandsPresent 0 there are four packets (DC, LP, HP, flexbits), with 1 three, with 2 two
    // and with 3 one.
    const uint32_t packets = bandsPresent >= 3 ? 1 : 4 - bandsPresent;
    // Each band's packet in a stream of its own, after its start code; the flexbits
    // packet carries the trimmed bit count.
    JxrStream bands[4];
    for (uint32_t b = 0; b < packets; ++b)
        for (uint8_t byte : {0x00, 0x00, 0x01, 0x00}) bands[b].writeByte(byte);
    if (packets == 4 && (imageFlags2 & 0x10)) bands[3].write4Bits(trimFlexbits);
    // Only plane-uniform quantisers are coded: the tile headers carry nothing.
    for (JxrCodec* plane : {this, alpha}) {
        if (!plane) continue;
        if (!(plane->planeFlags & 2)) return fail(-5);
        if (packets >= 2 && !(plane->planeFlags & 8)) return fail(-5);
        if (packets >= 3 && !(plane->planeFlags & 0x20)) return fail(-5);
    }
    const uint32_t rows = tileRowHeights[tileRow], columns = tileColumnWidths[tileColumn];
    for (uint32_t y = 0; y < rows && !error; ++y) {
        if (advanceRows(tileColumn, tileRow, y, true)) return error;
        for (uint32_t x = 0; x < columns; ++x)
            for (JxrCodec* plane : {this, alpha}) {
                if (!plane) continue;
                plane->encodeMacroblockDc(bands[0], tileColumn, x, y);
                if (packets >= 2) plane->encodeMacroblockLowpass(bands[1], tileColumn, x, y);
                if (packets >= 3) {
                    plane->encodeMacroblockCbp(bands[2], tileColumn, x, y);
                    // With four packets the flexbits go to bands[3]; with three, packets - 1 is 2
                    // and both arguments name the highpass stream.
                    plane->encodeMacroblockHighpass(bands[2], bands[packets - 1], tileColumn, x, y);
                }
                if (plane->error) return fail(plane->error);
            }
    }
    for (uint32_t b = 0; b < packets; ++b) {
        bands[b].padWriteBits();
        bands[b].flushWriteBits();
        if (bands[b].failed()) return fail(-6);
        const uint8_t* bytes = bands[b].writtenBytes();
        for (int32_t i = 0; i < bands[b].length(); ++i) out.writeByte(bytes[i]);
        out.flushWriteBits();
        // The end of the packet, not its start; writeTiles converts the offsets once all tiles are
        // written.
        ends[b] = uint64_t(out.mark());
    }
    return error;
}

// Offsets count from the beginning of the stream passed in, so an indexed image needs a stream
// holding nothing but tiles.
int32_t JxrCodec::writeTiles(JxrStream& out) {
    if (error) return error;
    const bool indexed = imageFlags1 & 4;
    const bool frequencyMode = imageFlags1 & 0x40;
    // Frequency order: the packets of the bands written, one index entry each.
    const uint32_t packets = indexEntryCount / int32_t(tileColumnCount * tileRowCount);
    for (uint32_t t = 0; t < tileRowCount && !error; ++t)
        for (uint32_t u = 0; u < tileColumnCount && !error; ++u) {
            // Tiles are numbered along each row, then down, and index entries follow that order.
            const uint32_t tile = t * tileColumnCount + u;
            if (frequencyMode) {
                writeFrequencyTile(out, u, t, indexTable + tile * packets);
            } else {
                writeSpatialTile(out, u, t);
                if (indexed) indexTable[tile] = uint64_t(out.mark());
            }
        }
    if (indexed && !error) {
        // Each packet starts where the one before it ends: ends of 40, 90 and 130 become starts of
        // 0, 40 and 90, and the last end is dropped. Going from the top down reads each entry
        // before it is overwritten.
        for (int32_t i = indexEntryCount - 1; i > 0; --i) indexTable[i] = indexTable[i - 1];
        indexTable[0] = 0;
    }
    return error;
}

int32_t JxrCodec::encodeImage(JxrContainer& container) {
    if (error) return error;
    // Frequency order is refused above 3, where 4 - bandsPresent would no longer count packets.
    if ((imageFlags1 & 0x40) && bandsPresent > 3) return fail(-5);
    if (completeParameters(*this)) return error;
    if (allocateBuffers(true)) return error;
    // The alpha codec is given the same starting row, so both planes begin in step.
    currentRow = -5;
    // Room for 4096 values, or sixteen blocks of 256 samples.
    sourceBuffer = static_cast<int32_t*>(allocateOwned(256 * 16 * 4));
    uint64_t entries = uint64_t(tileColumnCount) * tileRowCount;
    if (imageFlags1 & 0x40) entries *= bandsWanted >= 4 ? 4 : 4 - bandsWanted;
    // A codec that already has an index table is refused, so one left from an earlier run stops a
    // second encode.
    if (indexTable) return fail(-5);
    indexTable = static_cast<uint64_t*>(allocateOwned(entries * 8));
    if (error) return error;
    indexEntryCount = int32_t(entries);

    JxrStream out;
    writeImageHeader(*this, out);
    if (writePlaneHeader(out)) return error;
    // The alpha header directly follows the primary one, and the tile writers code alpha whenever
    // this codec has been attached.
    if (imageFlags2 & 1) {
        if (makeAlphaCodec(*this)) return error;
        if (alphaCodec->writePlaneHeader(out)) return fail(-5);
    }
    if (!(imageFlags1 & 4)) {
        out.writeVarLength(4);
        writeProfileLevelInfo(out);
        out.finishWriteBits();
        if (writeTiles(out)) return error;
    } else {
        // The index precedes the tiles but its offsets are known only after coding, so the tiles
        // go to a stream of their own and are appended last.
        JxrStream tiles;
        if (writeTiles(tiles)) return error;
        tiles.flushWriteBits();
        out.writeByte(0x00);
        out.writeByte(0x01);
        for (int32_t i = 0; i < indexEntryCount; ++i) out.writeVarLength(indexTable[i]);
        out.writeVarLength(4);
        writeProfileLevelInfo(out);
        out.finishWriteBits();
        out.flushWriteBits();
        if (tiles.failed()) return fail(-6);
        if (tiles.length() > 0 && out.write(tiles.writtenBytes(), tiles.length()) != tiles.length())
            return fail(-6);
    }
    // Flushed before the length is taken, so that bits still pending are counted. Until the write
    // below, this function has put nothing in the container.
    out.flushWriteBits();
    if (out.failed()) return fail(-6);
    if (container.stream().write(out.writtenBytes(), out.length()) != out.length()) return fail(-6);
    return 0;
}

}  // namespace codecs::jpegxr
