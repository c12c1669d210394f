// The family sections of block-format ZQT levels: which sub-streams each holds, how
// they are stepped over, and how a wanted one is rebuilt into blocks: LZMA streams
// unpacked and their entries placed field by field, endpoint images decoded as JPEG XR
// and their pixels placed as block colours by the macroblock sink.

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "base/lzma/LzmaCodec.h"
#include "base/memory/SystemAlloc.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "stage3d/zqt/TextureBlockDecoders.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "stage3d/zqt/ZqtSectionLayout.h"

namespace stage3d {

namespace {

using codecs::jpegxr::JxrCodec;
using codecs::jpegxr::JxrContainer;

// Turns one family's section of a block-format level into GPU blocks. `sectionOf` lists the
// sub-streams in stored order, and the readers walk that list through big-endian length fields,
// with `m_cursor` as the shared position in the borrowed data. LZMA entries are placed by
// `placeEntries`; decoded endpoint pixels arrive macroblock by macroblock in
// `zqtSubImageCallback`, which places them by assembly. Most fields are ORed into bytes that other
// streams also fill, so order matters: ETC flag bits and mode codes must be in the blocks before
// the endpoint image, because the sink reads them to choose how a colour is packed.
uint8_t freeBitsFor(uint32_t p, uint32_t q) {
    // An ETC2 decoder leaves differential mode when a five-bit base plus its signed three-bit
    // delta falls outside 0 to 31. Here p is the base's low two bits and q the delta's low two.
    // With p + q of 4 or more, 0xE0 makes the base 28 + p, so the sum reaches at least 32.
    // Otherwise 0x04 makes the delta q - 4, so the sum is negative.
    return p + q >= 4 ? 0xE0 : 0x04;
}

uint8_t clampedDelta(int32_t value, int32_t base) {
    // The result is a three-bit two's complement field. Value 10 against base 15 differs by -5, is
    // clamped to -4 and stored as 4; without the clamp, -5 would be stored as 3 and read back as
    // +3.
    return uint8_t(std::clamp(value - base, -4, 3) & 7);
}

// ORs a little-endian word, so the field must still be zero beforehand. It touches exactly two
// bytes, which matters for DXT1, where a worker may be writing bytes 4-7 of the same block at that
// moment.
void orWord16(uint8_t* bytes, uint32_t value) {
    bytes[0] |= uint8_t(value);
    bytes[1] |= uint8_t(value >> 8);
}

void orWord32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] |= uint8_t(value >> (8 * i));
}

// One colour of an ETC2 colour block from 8-bit samples. Blocks with the differential
// bit set take their mode from the version-3 mode code (in byte 7) or from the low
// bits of the samples; the free bits are chosen so that the block decodes in it.
void placeEtc2Colour(uint8_t* b, uint32_t red, uint32_t green, uint32_t blue, bool first, bool v3Layout) {
    // Bit 1 of byte 3 is the differential bit, put there earlier by the flag stream. When clear,
    // the block holds two independent four-bit colours per channel: the first in the high nibbles,
    // the second in the low ones.
    if (!(b[3] & 2)) {
        if (first) {
            b[0] |= uint8_t(red & 0xF0), b[1] |= uint8_t(green & 0xF0), b[2] |= uint8_t(blue & 0xF0);
        } else {
            b[0] |= uint8_t(red >> 4), b[1] |= uint8_t(green >> 4), b[2] |= uint8_t(blue >> 4);
        }
        return;
    }
    enum { T, H, Differential, Planar } mode;
    if (v3Layout) {
        static constexpr decltype(T) kModeOfCode[4] = {T, H, Differential, Planar};
        // The code in byte 7 is a temporary guest: the index stream, held back until after the
        // image, later overwrites bytes 4-7.
        mode = kModeOfCode[b[7] & 3];
    } else {
        // Each pixel of the pair carries the mode in its own low bits, so both halves must agree.
        // Red ending in 0 means T and in 2 differential; for 1 or 3, blue ending in 3 means planar
        // and anything else H.
        const uint32_t low = red & 3;
        mode = low == 0 ? T : low == 2 ? Differential : (blue & 3) == 3 ? Planar : H;
    }
    switch (mode) {
        case T:
            if (first) {
                // T mode splits the four red bits around the free ones. Red 0xB0 gives p = 2 and q
                // = 3, so byte 0 becomes 0xE0 | 0x10 | 0x03 = 0xF3, which reads as base 30 plus
                // delta 3 = 33, and the red overflow selects T.
                const uint32_t p = red >> 6, q = red >> 4 & 3;
                b[0] |= uint8_t(freeBitsFor(p, q) | (red >> 6) << 3 | (red >> 4 & 3));
                b[1] |= uint8_t((green & 0xF0) | blue >> 4);
            } else {
                b[2] |= uint8_t((red & 0xF0) | green >> 4);
                // Only the high nibble is written; the low nibble of byte 3 keeps the distance
                // bits and the differential bit from the flag stream.
                b[3] |= uint8_t((blue >> 4) << 4);
            }
            break;
        case H:
            if (first) {
                // H mode is selected by green leaving its range while red stays inside. Bit 7 of
                // byte 0 therefore repeats green's top bit, which is also the sign of red's delta:
                // a negative delta meets a base of at least 16, a positive one a base of at most
                // 15. Green 0xA0 with blue 0x90 gives p = 1 and q = 0, so byte 1 is 0x0C: base 1,
                // delta -4, sum -3.
                const uint32_t p = 2 * (green >> 4 & 1) + (blue >> 7), q = blue >> 5 & 3;
                b[0] |= uint8_t((green & 0x80) | (red >> 4) << 3 | green >> 5);
                b[1] |= uint8_t(freeBitsFor(p, q) | (green & 0x10) | (blue >> 7) << 3 | (blue >> 5 & 3));
                b[2] |= uint8_t((blue >> 4 & 1) << 7);
            } else {
                b[2] |= uint8_t((red >> 4) << 3 | green >> 5);
                b[3] |= uint8_t((green >> 4 & 1) << 7 | (blue >> 4) << 3);
            }
            break;
        case Differential:
            if (first) {
                b[0] |= uint8_t(red & 0xF8), b[1] |= uint8_t(green & 0xF8), b[2] |= uint8_t(blue & 0xF8);
            } else if (v3Layout) {
                // The base is read back from the block, so the first colour must already have been
                // placed. In this layout the second sample is a full colour and the delta is
                // computed from it.
                b[0] |= clampedDelta(int32_t(red >> 3), b[0] >> 3);
                b[1] |= clampedDelta(int32_t(green >> 3), b[1] >> 3);
                b[2] |= clampedDelta(int32_t(blue >> 3), b[2] >> 3);
            } else {
                // Here the top three bits of the second sample already are the delta field and are
                // stored as they come, without looking at the base.
                b[0] |= uint8_t(red >> 5), b[1] |= uint8_t(green >> 5), b[2] |= uint8_t(blue >> 5);
            }
            break;
        case Planar:
            if (first || !v3Layout) {
                // Planar mode needs blue out of range with red and green inside. Bit 7 of bytes 0
                // and 1 copies the sign bit of the delta field below it, which keeps those two
                // sums in range, and `freeBitsFor` pushes blue out. Only the origin colour is
                // written, at 6, 7 and 6 bits; the other two planar colours lie in the rest of
                // byte 3 and in bytes 4-7, which the LZMA streams supply.
                const uint32_t r0 = red >> 2, g0 = green >> 1, b0 = blue >> 2;
                const uint32_t p = b0 >> 3 & 3, q = b0 >> 1 & 3;
                b[0] |= uint8_t((r0 >> 1 & 1) << 7 | r0 << 1 | (g0 >> 6 & 1));
                b[1] |= uint8_t((green >> 2 & 1) << 7 | (green & 0x7E) | (b0 >> 5 & 1));
                b[2] |= uint8_t(freeBitsFor(p, q) | (b0 >> 3 & 3) << 3 | (b0 >> 1 & 3));
                b[3] |= uint8_t((b0 & 1) << 7);
            }
            break;
    }
}

// A texture pixel of an uncompressed format at image position (x, y).
void placeTexturePixel(const ZqtSubImageTarget& target, uint32_t channels, uint32_t x, uint32_t y,
                       const int32_t* samples) {
    const uint32_t red = uint32_t(samples[0]) & 0xFF, green = uint32_t(samples[1]) & 0xFF;
    const uint32_t blue = uint32_t(samples[2]) & 0xFF;
    // An image without its alpha plane has three samples per pixel.
    const bool hasAlpha = (target.formatCode == 1 || target.formatCode == 6) && channels > 3;
    const uint32_t alpha = hasAlpha ? uint32_t(samples[3]) & 0xFF : 255;
    // Both 8-bit formats become four bytes per pixel in red, green, blue, alpha order, with 255 as
    // alpha when the image has none. Rows are spaced by the image's own width.
    if (target.formatCode == 0 || target.formatCode == 1) {
        const uint64_t at = (uint64_t(y) * target.imageWidth + x) * 4;
        if (at + 4 > target.room) return;
        uint8_t* out = target.base + at;
        out[0] = uint8_t(red), out[1] = uint8_t(green), out[2] = uint8_t(blue), out[3] = uint8_t(alpha);
        return;
    }
    // Formats 6 and 8 store their rows bottom-up.
    const uint64_t at = (uint64_t(target.imageHeight - 1 - y) * target.imageWidth + x) * 2;
    // The caller has already limited y to the image height, so the flipped row cannot wrap below
    // zero; this check drops what would still pass the end of the buffer.
    if (at + 2 > target.room) return;
    // Format 6 reduces 8-bit samples to nibbles: red 0xAB, green 0x12, blue 0xCD and alpha 0xFF
    // give 0xA1CF. The other case shifts without reducing, so it expects samples already at 5, 6
    // and 5 bits. The word is stored low byte first.
    const uint32_t word = target.formatCode == 6
                              ? (red >> 4) << 12 | (green >> 4) << 8 | (blue >> 4) << 4 | alpha >> 4
                              : red << 11 | green << 5 | blue;
    target.base[at] = uint8_t(word);
    target.base[at + 1] = uint8_t(word >> 8);
}

// An endpoint image pixel (x, y): the upper half carries the first colour of block
// (x, y), the lower half the second colour of block (x, y - half), with the image's own
// width as the block row length.
void placeEndpointPixel(const ZqtSubImageTarget& target, uint32_t channels, uint32_t x, uint32_t y,
                        const int32_t* samples) {
    // The one-channel image of ETC2 RGBA blocks holds a single base alpha per block, so it is not
    // stacked in two halves and all its rows count as first.
    const bool oneHalf = target.assembly == ZqtAssembly::Etc2RgbaColours && channels == 1;
    const uint32_t half = oneHalf ? target.imageHeight : target.imageHeight / 2;
    const bool first = y < half;
    const uint32_t blockRow = first ? y : y - half;
    // In an image 4 wide and 8 high, half is 4, so pixel (1, 6) is the second colour of block row
    // 2, index 2 * 4 + 1 = 9. PVRTC blocks are stored in twiddled order, so the same position is
    // mapped through `pvrtcTwiddleIndex` instead.
    const uint64_t index = target.twiddled ? pvrtcTwiddleIndex(x, blockRow, target.imageWidth, half)
                                           : uint64_t(blockRow) * target.imageWidth + x;
    if ((index + 1) * target.blockBytes > target.room) return;
    uint8_t* block = target.base + index * target.blockBytes;
    const uint32_t s0 = uint32_t(samples[0]) & 0xFF;
    const uint32_t s1 = channels > 1 ? uint32_t(samples[1]) & 0xFF : 0;
    const uint32_t s2 = channels > 2 ? uint32_t(samples[2]) & 0xFF : 0;
    // Samples in the codec's order: red, green, blue.
    const uint32_t red = s0, green = s1, blue = s2;
    switch (target.assembly) {
        case ZqtAssembly::Dxt1Colours:
            // Samples come at their 565 widths and are packed without scaling: colour 0 into bytes
            // 0-1, colour 1 into bytes 2-3.
            orWord16(block + (first ? 0 : 2), blue | green << 5 | red << 11);
            break;
        case ZqtAssembly::Dxt5Endpoints:
            // One assembly serves both DXT5 images, told apart by channel count: the grey one
            // fills alpha endpoints in bytes 0 and 1, the colour one bytes 8-11.
            if (channels == 1)
                block[first ? 0 : 1] = uint8_t(s0);
            else
                orWord16(block + (first ? 8 : 10), blue | green << 5 | red << 11);
            break;
        case ZqtAssembly::Etc1Bases: {
            // The differential bit must already be in byte 3 from the flag stream. Samples have
            // five bits. Differential bases 20 and 18 give 20 << 3 = 0xA0 and then delta -2,
            // stored as 6, so the byte is 0xA6; the first must be placed before the second.
            // Otherwise each sample loses its lowest bit and fills a nibble.
            const bool differential = block[3] & 2;
            const uint32_t values[3] = {red, green, blue};
            for (int c = 0; c < 3; ++c) {
                if (first)
                    block[c] |= uint8_t(differential ? values[c] << 3 : (values[c] >> 1) << 4);
                else
                    block[c] |= differential ? clampedDelta(int32_t(values[c]), block[c] >> 3)
                                             : uint8_t(values[c] >> 1);
            }
            break;
        }
        case ZqtAssembly::PvrtcOpaqueColours:
        case ZqtAssembly::PvrtcColours: {
            // Both colours share the little-endian word in bytes 4-7: A in the low half, B in the
            // high half. A's blue gives up its lowest bit because bit 0 of the word is the
            // modulation flag. Bits 15 and 31 are the opaque flags, set here for textures without
            // alpha and otherwise left to the flag stream.
            const bool opaque = target.assembly == ZqtAssembly::PvrtcOpaqueColours;
            if (first)
                orWord32(block + 4, red << 10 | green << 5 | (blue & 0x1E) | (opaque ? 0x8000u : 0));
            else
                orWord32(block + 4, red << 26 | green << 21 | blue << 16 | (opaque ? 0x80000000u : 0));
            break;
        }
        case ZqtAssembly::Etc2Colours:
            placeEtc2Colour(block, red, green, blue, first, target.v3Layout);
            break;
        case ZqtAssembly::Etc2RgbaColours:
            if (channels == 1)
                block[0] |= uint8_t(s0);
            else
                placeEtc2Colour(block + 8, red, green, blue, first, target.v3Layout);
            break;
        case ZqtAssembly::None:
            break;
    }
}

}  // namespace

// The JPEG XR macroblock sink: every pixel of the macroblock inside the image goes to
// its place in the target; the others are skipped.
int zqtSubImageCallback(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels) {
    const ZqtSubImageTarget& target = *static_cast<const ZqtSubImageTarget*>(codec.getUserData());
    // Samples are interleaved, and an alpha plane decoded by a separate codec adds one more to
    // each pixel. This count is the stride through `pixels`, so missing the alpha plane would
    // shift every later pixel.
    const uint32_t channels = codec.getChannelCount() + (codec.alphaCodec ? 1 : 0);
    if (target.assembly == ZqtAssembly::None && channels < 3) return 0;
    for (uint32_t y = 0; y < 16; ++y) {
        // Margins are the macroblock rows and columns cropped from the image's top and left. The
        // arithmetic is signed and 64-bit so that a cropped pixel becomes negative instead of
        // wrapping: row 0, y 2 with a top margin of 4 gives -2 and is skipped.
        const int64_t py = int64_t(row) * 16 + y - codec.topMargin;
        if (py < 0 || py >= int64_t(target.imageHeight)) continue;
        for (uint32_t x = 0; x < 16; ++x) {
            const int64_t px = int64_t(column) * 16 + x - codec.leftMargin;
            if (px < 0 || px >= int64_t(target.imageWidth)) continue;
            const int32_t* samples = pixels + (y * 16 + x) * channels;
            if (target.assembly == ZqtAssembly::None)
                placeTexturePixel(target, channels, uint32_t(px), uint32_t(py), samples);
            else
                placeEndpointPixel(target, channels, uint32_t(px), uint32_t(py), samples);
        }
    }
    return 0;
}

// Families are numbered in stored order, so ETC2, the last, exists only when this returns 4.
int ZqtDecoder::sectionCount() const {
    return m_formatVersion >= 3 ? 4 : 3;
}

// The sub-streams of one family's section of a level, by format.
ZqtDecoder::Section ZqtDecoder::sectionOf(int family, const Level& level) const {
    using Kind = SubStream::Kind;
    using Place = SubStream::Place;
    // Bit 7 of the format byte is the cube flag and must be masked off before comparing codes.
    const uint32_t code = m_formatByte & 0x7F;
    const bool raw = code == 3 || code == 5 || code == 11;
    const uint64_t bw = level.blockColumns, bh = level.blockRows, n = bw * bh;
    auto lzma = [](uint64_t entries, uint32_t size, uint32_t offset, Place place, bool afterImage = false) {
        SubStream s;
        s.kind = Kind::Lzma, s.entries = entries, s.usedEntries = entries, s.entrySize = size,
        s.offset = offset;
        s.place = place, s.afterImage = afterImage;
        return s;
    };
    auto image = [](uint32_t format, uint64_t columns, uint64_t rows, ZqtAssembly assembly) {
        SubStream s;
        s.kind = Kind::Image, s.pixelFormat = format, s.columns = uint32_t(columns), s.rows = uint32_t(rows);
        s.assembly = assembly;
        return s;
    };
    auto rawBlocks = [](uint64_t bytes) {
        SubStream s;
        s.kind = Kind::Raw, s.rawBytes = bytes;
        return s;
    };

    // The order of the `add` calls below is the order of the sub-streams in the data. Stepping
    // over, testing for emptiness and reading all follow it, so reordering them would misread
    // every length after the change.
    Section section;
    section.family = family;
    switch (family) {
        case kZqtDxt:
            section.blockCount = n;
            section.blockBytes = m_alpha ? 16 : 8;
            if (raw) {
                section.add(rawBlocks(n * section.blockBytes));
            } else if (!m_alpha) {
                section.add(lzma(n, 4, 4, Place::Set));
                section.add(image(kJxr16bppBGR565, bw, 2 * bh, ZqtAssembly::Dxt1Colours));
            } else {
                // DXT5 blocks are filled in four parts: alpha indices at bytes 2-7, alpha
                // endpoints at 0-1, colour indices at 12-15 and colour endpoints at 8-11.
                section.add(lzma(n, 6, 2, Place::Set));
                section.add(image(kJxr8bppGray, bw, 2 * bh, ZqtAssembly::Dxt5Endpoints));
                section.add(lzma(n, 4, 12, Place::Set));
                section.add(image(kJxr16bppBGR565, bw, 2 * bh, ZqtAssembly::Dxt5Endpoints));
            }
            break;
        case kZqtPvrtc: {
            // PVRTC counts sides of at least 8 pixels, so a 4x4 level, a single block in the other
            // families, still has 2 * 2 = 4 blocks here.
            const uint64_t pbw = level.pvrtcColumns, pbh = level.pvrtcRows;
            section.blockCount = pbw * pbh;
            section.blockBytes = 8;
            section.twiddled = true;
            if (raw) {
                section.add(rawBlocks(pbw * pbh * 8));
            } else {
                section.add(lzma(pbw * pbh, 1, 0, Place::PvrtcFlags));
                section.add(lzma(pbw * pbh, 4, 0, Place::Set));
                section.add(image(kJxr16bppBGR555, pbw, 2 * pbh,
                                  m_alpha ? ZqtAssembly::PvrtcColours : ZqtAssembly::PvrtcOpaqueColours));
            }
            break;
        }
        case kZqtEtc1: {
            // ETC1 blocks have no alpha channel, so a texture with alpha carries twice the block
            // rows. A 16x16 level then has 4 * 8 = 32 blocks and an endpoint image 4 wide and 16
            // high.
            const uint64_t rows = m_alpha ? 2 * bh : bh;
            section.blockCount = bw * rows;
            section.blockBytes = 8;
            if (raw) {
                section.add(rawBlocks(bw * rows * 8));
            } else {
                section.add(lzma(bw * rows, 1, 3, Place::Or));
                section.add(lzma(bw * rows, 4, 4, Place::Set));
                section.add(image(kJxr16bppBGR555, bw, 2 * rows, ZqtAssembly::Etc1Bases));
            }
            break;
        }
        default:
            section.blockCount = n;
            section.blockBytes = m_alpha ? 16 : 8;
            if (raw) {
                section.add(rawBlocks(n * section.blockBytes));
            } else if (!m_alpha) {
                section.add(lzma(n, 1, 3, Place::Or));
                if (m_etc2V3Layout) {
                    // Mode codes take two bits per block, four blocks to a byte, so 5 blocks need
                    // (5 + 3) / 4 = 2 bytes. The index stream after them is marked to wait for the
                    // image, because it covers byte 7, where the codes sit.
                    section.add(lzma((n + 3) / 4, 1, 7, Place::ModeCodes));
                    section.add(lzma(n, 4, 4, Place::Set, true));
                } else {
                    section.add(lzma(n, 4, 4, Place::Set));
                }
                section.add(image(kJxr24bppBGR, bw, 2 * bh, ZqtAssembly::Etc2Colours));
            } else {
                // The two alpha streams hold entries for at least 2x2 blocks even when the level
                // is smaller. A level of one block unpacks 4 entries and places the first. With
                // the version 3 layout this branch adds seven sub-streams, exactly
                // `kMaxSubStreams`, and `add` does not check the bound.
                const uint64_t padded = std::max<uint64_t>(bw, 2) * std::max<uint64_t>(bh, 2);
                section.add(lzma(padded, 1, 1, Place::Or)).usedEntries = n;
                section.add(lzma(padded, 6, 2, Place::Set)).usedEntries = n;
                section.add(image(kJxr8bppGray, bw, bh, ZqtAssembly::Etc2RgbaColours));
                section.add(lzma(n, 1, 11, Place::Or));
                if (m_etc2V3Layout) {
                    section.add(lzma((n + 3) / 4, 1, 15, Place::ModeCodes));
                    section.add(lzma(n, 4, 12, Place::Set, true));
                } else {
                    section.add(lzma(n, 4, 12, Place::Set));
                }
                section.add(image(kJxr24bppBGR, bw, 2 * bh, ZqtAssembly::Etc2RgbaColours));
            }
            break;
    }
    return section;
}

bool ZqtDecoder::readLength(uint64_t& length) {
    const size_t fieldBytes = m_formatVersion == 0 ? 3 : 4;
    // Testing the cursor first keeps the unsigned subtraction from wrapping.
    if (m_cursor > m_length || m_length - m_cursor < fieldBytes) return false;
    length = 0;
    for (size_t i = 0; i < fieldBytes; ++i) length = length << 8 | m_data[m_cursor + i];
    m_cursor += fieldBytes;
    // Success promises that `length` bytes can be read at the cursor, which now stands behind the
    // field. In version 0 the bytes 00 01 02 mean 258.
    return length <= m_length - m_cursor;
}

bool ZqtDecoder::stepOver(const Section& section) {
    for (int i = 0; i < section.count; ++i) {
        uint64_t length;
        if (!readLength(length)) return false;
        m_cursor += length;
    }
    return true;
}

// Looks ahead without consuming: the cursor is restored on every path. An unreadable length also
// gives false, so false alone does not prove that the section holds data.
bool ZqtDecoder::sectionIsEmpty(const Section& section) {
    const size_t start = m_cursor;
    bool empty = true;
    for (int i = 0; i < section.count && empty; ++i) {
        uint64_t length;
        empty = readLength(length) && length == 0;
        if (empty) m_cursor += length;
    }
    m_cursor = start;
    return empty;
}

bool ZqtDecoder::unpackLzma(const uint8_t* stream, uint64_t length, uint64_t size,
                            std::unique_ptr<uint8_t[], ZqtSystemFree>& unpacked) {
    if (length < Zunder::kLzmaPropsSize) return false;
    unpacked.reset(static_cast<uint8_t*>(Zunder::systemAlloc(size, Zunder::kSystemAllocZero)));
    // The stream opens with the LZMA property bytes, and the packed data follows. The unpacked
    // size is not read from the stream: it is the size the section layout requires, and it bounds
    // what the decoder may write.
    size_t produced = size, consumed = length - Zunder::kLzmaPropsSize;
    return Zunder::LzmaUncompress(unpacked.get(), &produced, stream + Zunder::kLzmaPropsSize, &consumed,
                                  stream, Zunder::kLzmaPropsSize) == 0;
}

// Takes its input as a pointer and leaves the decoder's state alone, so a worker can run it while
// the calling thread moves `m_cursor`.
bool ZqtDecoder::unpackAndPlace(const SubStream& stream, const uint8_t* bytes, uint64_t length,
                                const Section& section, uint8_t* blocks, uint64_t room) const {
    std::unique_ptr<uint8_t[], ZqtSystemFree> unpacked;
    return unpackLzma(bytes, length, stream.entries * stream.entrySize, unpacked) &&
           placeEntries(stream, unpacked.get(), section.blockCount, section.blockBytes, blocks, room);
}

// Entry i of an unpacked stream goes into block i; the last byte written must lie in
// the target buffer.
bool ZqtDecoder::placeEntries(const SubStream& stream, const uint8_t* entries, uint64_t blockCount,
                              uint32_t blockBytes, uint8_t* blocks, uint64_t room) const {
    using Place = SubStream::Place;
    // A mode-code byte serves four blocks, so the loop must run over blocks there, not over
    // entries.
    const uint64_t used =
        stream.place == Place::ModeCodes ? blockCount : std::min(stream.usedEntries, blockCount);
    // Leaving here also keeps `used - 1` below from wrapping.
    if (used == 0) return true;
    const uint64_t span = stream.place == Place::PvrtcFlags  ? 8
                          : stream.place == Place::ModeCodes ? 1
                                                             : stream.entrySize;
    // Checking the last block once covers the whole loop. For 16 blocks of 8 bytes with 4-byte
    // entries at offset 4, the end is 15 * 8 + 4 + 4 = 128. Flag entries are one byte but reach
    // byte 7 of the block, hence their span of 8.
    if ((used - 1) * blockBytes + stream.offset + span > room) return false;
    for (uint64_t i = 0; i < used; ++i) {
        uint8_t* block = blocks + i * blockBytes;
        switch (stream.place) {
            case Place::Set:
                std::memcpy(block + stream.offset, entries + i * stream.entrySize, stream.entrySize);
                break;
            case Place::Or:
                for (uint32_t b = 0; b < stream.entrySize; ++b)
                    block[stream.offset + b] |= entries[i * stream.entrySize + b];
                break;
            case Place::PvrtcFlags: {
                // Bits 0, 1 and 2 become bits 0, 15 and 31 of the colour word in bytes 4-7. Flags
                // of 5 set the modulation bit and the opaque flag of colour B.
                const uint8_t flags = entries[i];
                block[4] |= uint8_t(flags & 1);
                block[5] |= uint8_t((flags >> 1 & 1) << 7);
                block[7] |= uint8_t((flags >> 2 & 1) << 7);
                break;
            }
            case Place::ModeCodes:
                // Block 5 takes bits 2-3 of entry 1. The byte is assigned, not ORed, so it holds
                // nothing but the code when the image is decoded.
                block[stream.offset] = uint8_t(entries[i / 4] >> (2 * (i % 4)) & 3);
                break;
        }
    }
    return true;
}

// A wanted section: raw blocks copied at their exact length, or each present
// sub-stream handled in order; the level is empty when every sub-stream was absent.
ZqtSubImageTarget ZqtDecoder::endpointTarget(const Section& section, const SubStream& stream, uint8_t* blocks,
                                             uint64_t room) const {
    // The image size stays zero here, since the endpoint placement needs the decoded image's own
    // size, which the decode fills in.
    ZqtSubImageTarget target;
    target.base = blocks;
    target.room = room;
    target.assembly = stream.assembly;
    target.blockBytes = section.blockBytes;
    target.twiddled = section.twiddled;
    target.formatCode = m_formatByte & 0x7F;
    target.v3Layout = m_etc2V3Layout;
    return target;
}

bool ZqtDecoder::readSection(const Section& section, uint8_t* blocks, uint64_t room, uint32_t levelIndex) {
    // A raw DXT1 section has one sub-stream, so the count keeps it out; the sections with alpha
    // take the general path too.
    if (m_workers && section.family == kZqtDxt && !m_alpha && section.count == 2 &&
        section.streams[0].kind == SubStream::Kind::Lzma)
        return readDxt1Section(section, blocks, room, levelIndex);
    bool allAbsent = true;
    std::unique_ptr<uint8_t[], ZqtSystemFree> afterImage;
    const SubStream* afterImageStream = nullptr;
    for (int i = 0; i < section.count; ++i) {
        const SubStream& stream = section.streams[i];
        uint64_t length;
        if (!readLength(length)) return false;
        if (length != 0) allAbsent = false;
        bool ok = true;
        // An absent sub-stream is not an error: its fields in the blocks are simply left as they
        // were.
        if (length != 0) {
            switch (stream.kind) {
                case SubStream::Kind::Raw:
                    // Raw blocks must have exactly the size the level's block count gives; a
                    // shorter or longer stream is refused before copying.
                    ok = length == stream.rawBytes && length <= room;
                    if (ok) std::memcpy(blocks, m_data + m_cursor, length);
                    break;
                case SubStream::Kind::Lzma: {
                    std::unique_ptr<uint8_t[], ZqtSystemFree> unpacked;
                    ok = unpackLzma(m_data + m_cursor, length, stream.entries * stream.entrySize, unpacked);
                    if (ok && stream.afterImage) {
                        // Placing these entries now would overwrite the mode codes in byte 7
                        // before the sink has read them.
                        afterImage = std::move(unpacked);
                        afterImageStream = &stream;
                    } else if (ok) {
                        ok = placeEntries(stream, unpacked.get(), section.blockCount, section.blockBytes,
                                          blocks, room);
                    }
                    break;
                }
                case SubStream::Kind::Image: {
                    ZqtSubImageTarget target = endpointTarget(section, stream, blocks, room);
                    ok = decodeSubImage(length, stream.pixelFormat, stream.columns, stream.rows, target);
                    break;
                }
            }
        }
        if (!ok) return false;
        m_cursor += length;
        // The test is on the kind, not the length, so held entries are placed even when the image
        // itself was absent.
        if (stream.kind == SubStream::Kind::Image && afterImage) {
            if (!placeEntries(*afterImageStream, afterImage.get(), section.blockCount, section.blockBytes,
                              blocks, room))
                return false;
            afterImage.reset();
        }
    }
    m_levelEmpty[levelIndex] = allAbsent;
    return true;
}

// The unpacking of the DXT1 index stream on a worker: it writes bytes 4-7 of the
// blocks while the endpoint image writes bytes 0-3 on the calling thread.
struct ZqtDecoder::IndexJob final : Zunder::TextureUnpackWordsJob {
    // The job borrows everything, including a section and buffers owned by callers, and itself
    // lives on the stack of `readDxt1Section`. It must therefore have ended before that function
    // returns.
    const ZqtDecoder* decoder = nullptr;
    const Section* section = nullptr;
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    uint8_t* blocks = nullptr;
    uint64_t room = 0;
    // Written by whichever thread runs the job; the calling thread may read it only after
    // `waitForJob` or after running the job itself.
    bool failed = false;

    void unpackWords() override {
        failed = !decoder->unpackAndPlace(section->streams[0], bytes, length, *section, blocks, room);
    }
};

// The DXT1 section with a pool: the index stream goes to one worker (never the last
// free one, which the endpoint image's tile rows may take) and the endpoint image is
// decoded meanwhile; without a free worker the indices are unpacked here first. The
// worker is waited for before the section returns, whatever failed.
bool ZqtDecoder::readDxt1Section(const Section& section, uint8_t* blocks, uint64_t room,
                                 uint32_t levelIndex) {
    uint64_t indexLength = 0, imageLength = 0;
    if (!readLength(indexLength)) return false;
    IndexJob job;
    job.decoder = this, job.section = &section, job.bytes = m_data + m_cursor, job.length = indexLength;
    job.blocks = blocks, job.room = room;
    Zunder::BackgroundThread* worker = nullptr;
    if (indexLength != 0 && m_workers->acquireThreads(1, &worker, false) == 1) {
        worker->startJob(Zunder::kBackgroundJobTextureUnpackWords,
                         static_cast<Zunder::TextureUnpackWordsJob*>(&job));
    } else {
        worker = nullptr;
        if (indexLength != 0) job.unpackWords();
        // Returning at once is allowed here because no worker was started.
        if (job.failed) return false;
    }
    // The cursor can move on while the worker unpacks, because the job holds its own pointer to
    // the index bytes.
    m_cursor += indexLength;
    // From here on a failure is kept in `ok` instead of returned, since a worker may still be
    // using `job` and the blocks.
    bool ok = readLength(imageLength);
    if (ok && imageLength != 0) {
        ZqtSubImageTarget target = endpointTarget(section, section.streams[1], blocks, room);
        const SubStream& image = section.streams[1];
        ok = decodeSubImage(imageLength, image.pixelFormat, image.columns, image.rows, target);
    }
    if (ok) m_cursor += imageLength;
    // A worker whose thread stopped may not have run the job: it is run here (placing
    // the same entries again changes nothing).
    if (worker && !worker->waitForJob()) job.unpackWords();
    if (!ok || job.failed) return false;
    m_levelEmpty[levelIndex] = indexLength == 0 && imageLength == 0;
    return true;
}

}  // namespace stage3d
