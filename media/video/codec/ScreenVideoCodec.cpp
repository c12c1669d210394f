/*
 * Decodes block-based screen video into one 24-bit pixel buffer per block and paints these onto a
 * 32-bit surface. configure lays out the grid and has to run first, since an empty grid decodes
 * nothing. decodePacket then walks the grid row by row, taking one length-prefixed body per block.
 * Blocks keep their pixels between packets, so an empty body leaves a block as it was. Codec 6
 * adds a palette, an optional second pass and blocks built from saved key data, which its plain
 * blocks refresh.
 */
#include "media/video/codec/ScreenVideoCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {

constexpr uint32_t kDefaultPalette[ScreenVideoCodec::kPaletteEntries] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000,
    0xFF0000, 0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC,
    0x0000FF, 0x333300, 0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC,
    0x00FFFF, 0x330033, 0x660066, 0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC,
    0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF, 0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66,
    0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC, 0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC,
    0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699, 0x99CC99, 0x99FF99, 0x339999, 0x669999,
    0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366, 0x669966, 0x66CC66, 0x66FF66,
    0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF, 0x336633, 0x339933,
    0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033, 0x006633,
    0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99,
    0x111111, 0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
};

// Bits 0 to 2 of a block's format byte; bits 3 and 4 hold the colour depth read by colourDepth.
constexpr uint8_t kFormatPrimeFromKeyFrame = 1, kFormatPrimeFromCurrent = 2, kFormatDiffRows = 4;

uint32_t colourDepth(uint8_t format) {
    return (format >> 3) & 3;
}

uint32_t blockBytesFor(uint32_t blockWidth, uint32_t blockHeight, uint32_t minimum) {
    // Allows 3.12 bytes per pixel plus 64, rounded down to a multiple of 16. A 64x64 block gives
    // 12779 + 64 = 12843, so 12832, above its 12288 raw bytes. The product is taken in 64 bits to
    // avoid overflow.
    const uint64_t bytes = ((uint64_t(blockWidth) * blockHeight * 312) / 100 + 64) & ~uint64_t(15);
    return uint32_t(std::max<uint64_t>(bytes, minimum));
}

uint32_t bigEndian16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// An inflater released on every path.
struct Inflater {
    z_stream stream{};
    bool started = false;
    explicit Inflater(int windowBits) { started = inflateInit2(&stream, windowBits) == Z_OK; }
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
    int run(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, int flush,
            uint32_t& produced) {
        // Each call sets new input and output but keeps the stream's window, so successive calls
        // continue one deflate stream. inflateBlock relies on this to prime the window before the
        // real data.
        stream.next_in = const_cast<Bytef*>(src);
        stream.avail_in = srcLength;
        stream.next_out = dst;
        stream.avail_out = dstLength;
        const int result = inflate(&stream, flush);
        produced = dstLength - stream.avail_out;
        return result;
    }
    bool end() {
        // Cleared first so that the destructor does not end the stream a second time.
        started = false;
        return inflateEnd(&stream) == Z_OK;
    }
};

}  // namespace

bool parseScreenVideoHeader(const uint8_t* payload, uint32_t size, ScreenVideoHeader& header) {
    if (size < 7 || payload[0] < 16) return false;
    // The high nibble holds the block size in steps of 16, the low nibble the top 4 bits of the
    // picture size. Bytes 0x31 0x40 give blocks 64 wide and a picture 0x140 = 320 wide.
    header.blockWidth = (uint32_t(payload[1]) >> 4) * 16 + 16;
    header.width = uint32_t(payload[1] & 15) << 8 | payload[2];
    header.blockHeight = (uint32_t(payload[3]) >> 4) * 16 + 16;
    header.height = uint32_t(payload[3] & 15) << 8 | payload[4];
    return header.width != 0 && header.height != 0;
}

// dstLength carries the capacity in and the produced size out; on failure it keeps the capacity,
// so callers must test the result first. Empty input succeeds with 0 bytes.
bool ZlibScreenVideoCodec::decompress(uint8_t* dst, uint32_t& dstLength, const uint8_t* src,
                                      uint32_t srcLength) {
    if (srcLength == 0) {
        dstLength = 0;
        return true;
    }
    uLongf produced = dstLength;
    if (uncompress(dst, &produced, src, srcLength) != Z_OK) return false;
    dstLength = uint32_t(produced);
    return true;
}

bool ScreenVideoCodec::configure(uint32_t width, uint32_t height, uint32_t blockWidth, uint32_t blockHeight) {
    // An unchanged geometry must keep the grid, because later packets send nothing for unchanged
    // blocks and build others on saved key data.
    if (!m_grid.empty() && width == m_width && height == m_height && blockWidth == m_blockWidth &&
        blockHeight == m_blockHeight)
        return true;
    // Emptied here and sized again by makeTables, which codec 6 packets call before anything
    // touches the scratch buffer.
    m_scratch.clear();
    m_width = width;
    m_height = height;
    m_scratchSize = blockBytesFor(blockWidth, blockHeight, 1024);
    allocateBlocks(blockWidth, blockHeight);
    return !m_grid.empty();
}

void ScreenVideoCodec::allocateBlocks(uint32_t blockWidth, uint32_t blockHeight) {
    m_grid.clear();
    m_blockWidth = blockWidth;
    m_blockHeight = blockHeight;
    // Rounds up so that a partial block gets its own column: width 330 with 64-pixel blocks gives
    // 6 columns, the last 330 % 64 = 10 pixels wide.
    m_columns = blockWidth ? (m_width + blockWidth - 1) / blockWidth : 0;
    m_rows = blockHeight ? (m_height + blockHeight - 1) / blockHeight : 0;
    if (m_columns == 0 || m_rows == 0) {
        m_columns = m_rows = 0;
        return;
    }
    m_grid.resize(size_t(m_columns) * m_rows);
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            auto record = std::make_unique<ScreenVideoBlock>();
            record->height =
                row + 1 == m_rows && m_height % blockHeight ? m_height % blockHeight : blockHeight;
            record->width =
                column + 1 == m_columns && m_width % blockWidth ? m_width % blockWidth : blockWidth;
            // Full block sizes are right here even for edge blocks, since only the last row and
            // column are shorter and nothing follows them.
            record->byteOffset = (blockHeight * row * m_width + blockWidth * column) * 3;
            record->pictureRowBytes = m_width * 3;
            m_grid[size_t(row) * m_columns + column] = std::move(record);
        }
}

ScreenVideoBlock* ScreenVideoCodec::block(uint32_t row, uint32_t column) {
    if (row >= m_rows || column >= m_columns) return nullptr;
    return m_grid[size_t(row) * m_columns + column].get();
}

void ScreenVideoCodec::makeTables() {
    if (m_scratch.size() != m_scratchSize) m_scratch.assign(m_scratchSize, 0);
    if (!m_colours15) {
        m_colours15.reset(new uint32_t[32768]);
        for (uint32_t i = 0; i < 32768; ++i)
            m_colours15[i] = ((i >> 10) & 31) * 8 << 16 | ((i >> 5) & 31) * 8 << 8 | (i & 31) * 8;
    }
    if (!m_palette) {
        // The defaults are copied only when there is no palette yet; one read from a packet
        // therefore stays in force for later packets.
        m_palette.reset(new uint32_t[kPaletteEntries]);
        std::copy(kDefaultPalette, kDefaultPalette + kPaletteEntries, m_palette.get());
    }
}

// Returns the bytes used after the fixed prefix, which is 5 bytes, or 6 for codec 6 with its flags
// byte, or -1 on failure. Flag bit 0 announces a palette, bit 1 a second pass over the blocks.
int32_t ScreenVideoCodec::decodePacket(const uint8_t* data, uint32_t size, uint32_t codecId) {
    if (codecId != 6) return size < 5 ? -1 : decodeBlocks(data + 5, size - 5, codecId);
    if (size < 6) return -1;
    makeTables();
    for (auto& record : m_grid) record->updated = false;
    const uint8_t flags = data[5];
    uint32_t at = 6;
    if (flags & 1) at += readPalette(data + at, size - at);
    // readPalette reports 2 bytes even when fewer are left, so the position can pass the end; the
    // subtraction in the next call would then wrap.
    if (at > size) return -1;
    const int32_t first = decodeBlocks(data + at, size - at, codecId);
    if (first <= 0) return -1;
    int32_t consumed = int32_t(at - 6) + first;
    at += uint32_t(first);
    if ((flags & 2) && at < size) {
        // Without this reset the second pass would skip each block that the first one decoded.
        for (auto& record : m_grid) record->updated = false;
        const int32_t second = decodeBlocks(data + at, size - at, codecId);
        if (second < 0) return -1;
        consumed += second;
    }
    return consumed;
}

uint32_t ScreenVideoCodec::readPalette(const uint8_t* data, uint32_t size) {
    if (size < 2) return 2;
    const uint32_t n = bigEndian16(data);
    // An empty or oversized palette uses up only its length field, and reading goes on right
    // behind it.
    if (n == 0 || n > size - 2) return 2;
    uint32_t produced = m_scratchSize;
    // A palette is taken over only if it unpacks to exactly the full size; otherwise the current
    // one stays, and its bytes are still stepped over.
    if (decompress(m_scratch.data(), produced, data + 2, n) && produced == kPaletteEntries * 3)
        for (uint32_t i = 0; i < kPaletteEntries; ++i)
            m_palette[i] =
                uint32_t(m_scratch[i * 3]) << 16 | uint32_t(m_scratch[i * 3 + 1]) << 8 | m_scratch[i * 3 + 2];
    return 2 + n;
}

int32_t ScreenVideoCodec::decodeBlocks(const uint8_t* data, uint32_t size, uint32_t codecId) {
    // Edge blocks get the capacity of a full block too, so the buffers all have one size for a
    // given geometry.
    const uint32_t capacity = blockBytesFor(m_blockWidth, m_blockHeight, 256);
    uint32_t at = 0;
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            // at never exceeds size, so the unsigned subtractions here cannot wrap.
            if (size - at < 2) return -1;
            const uint32_t n = bigEndian16(data + at);
            at += 2;
            if (n > size - at) return -1;
            const uint8_t* body = data + at;
            at += n;
            if (n == 0) continue;
            uint8_t format = 0, diffStart = 0, diffCount = 0;
            uint32_t header = 0;
            if (codecId == 6) {
                format = body[0];
                header = 1;
                if (format & kFormatDiffRows) {
                    if (n < 3) return -1;
                    diffStart = body[1];
                    diffCount = body[2];
                    header = 3;
                }
            }
            ScreenVideoBlock* record = block(row, column);
            if (!record) continue;
            if (codecId != 6) {
                record->pixels.resize(capacity);
                uint32_t produced = capacity;
                if (!decompress(record->pixels.data(), produced, body, n)) return -1;
                // A body that unpacks to nothing leaves the earlier length in place.
                if (produced) record->length = produced;
                continue;
            }
            if (record->updated) continue;
            // After the first time the size is unchanged, so the resize keeps the old pixels.
            record->pixels.resize(capacity);
            record->format = format;
            record->diffStart = diffStart;
            record->diffCount = diffCount;
            if (!decodeBlockV2(*record, body + header, n - header, capacity)) return -1;
        }
    return int32_t(at);
}

// Sends blocks that carry a priming or row-range bit to inflateBlock; a block with none of these
// is complete in itself and becomes the new key data.
bool ScreenVideoCodec::decodeBlockV2(ScreenVideoBlock& record, const uint8_t* src, uint32_t srcLength,
                                     uint32_t capacity) {
    uint32_t produced = 0;
    if (record.format & (kFormatPrimeFromKeyFrame | kFormatPrimeFromCurrent | kFormatDiffRows)) {
        if (!inflateBlock(record, src, srcLength, capacity, produced)) return false;
    } else {
        if (colourDepth(record.format) == 0) {
            produced = capacity;
            if (!decompress(record.pixels.data(), produced, src, srcLength)) return false;
        } else {
            uint32_t coded = m_scratchSize;
            if (!decompress(m_scratch.data(), coded, src, srcLength)) return false;
            // The coded bytes are kept beside the converted pixels because a later primed block
            // with indexed colours needs its window filled with data in that same coded form.
            record.keyCoded.assign(m_scratch.begin(), m_scratch.begin() + coded);
            record.keyCodedLength = coded;
            produced = convertIndexed(record.pixels.data(), capacity, m_scratch.data(), coded, record.format);
        }
        if (produced) {
            record.keyPixels.assign(record.pixels.begin(), record.pixels.begin() + produced);
            record.keyLength = produced;
        }
    }
    // A block that yields no bytes still counts as success, but keeps its previous length and is
    // not marked as updated.
    if (produced) {
        record.length = produced;
        record.updated = true;
    }
    return true;
}

bool ScreenVideoCodec::inflateBlock(ScreenVideoBlock& record, const uint8_t* src, uint32_t srcLength,
                                    uint32_t capacity, uint32_t& produced) {
    if (record.keyLength == 0) return false;
    const bool prime = record.format & kFormatPrimeFromKeyFrame;
    // Negative window bits select raw deflate without the zlib header. The primed stream begins
    // with a stored block made here, where a header check would fail.
    Inflater inflater(prime ? -15 : 15);
    if (!inflater.started) return false;
    const uint32_t depth = colourDepth(record.format);
    if (prime) {
        const std::vector<uint8_t>& data =
            depth && record.keyCodedLength ? record.keyCoded : record.keyPixels;
        const uint32_t length = depth && record.keyCodedLength ? record.keyCodedLength : record.keyLength;
        if (length == 0) return false;
        // One stored block carries at most 65535 bytes; the window keeps only the last
        // 32 KB, so the tail of a longer prime primes the same.
        const uint32_t primed = std::min<uint32_t>(length, 65535);
        // Header of a non-final stored deflate block: the length in little-endian order, then its
        // complement. For 12288 = 0x3000 the bytes are 00 00 30 FF CF.
        const uint8_t stored[5] = {0, uint8_t(primed), uint8_t(primed >> 8), uint8_t(~primed),
                                   uint8_t(~primed >> 8)};
        // The output is thrown away; inflating the key data serves only to put it into the window,
        // where the block's own data can refer back to it.
        std::vector<uint8_t> sink(primed);
        uint32_t out = 0;
        if (inflater.run(stored, 5, sink.data(), primed, Z_NO_FLUSH, out) != Z_OK) return false;
        if (inflater.run(data.data() + (length - primed), primed, sink.data(), primed, Z_NO_FLUSH, out) !=
            Z_OK)
            return false;
    }
    const uint32_t rowBytes = record.width * 3;
    uint32_t start = 0, copied = 0, bandBytes = capacity;
    if (record.format & kFormatDiffRows) {
        // Rows outside the range come from the key pixels. In a 64x64 block with first 8 and count
        // 16, a row is 192 bytes, so start is 1536, the band 3072 and after 4608. With a full key
        // of 12288 bytes, copied is 1536 + 7680 = 9216, and a complete band brings produced to
        // 12288.
        const uint32_t first = record.diffStart, count = record.diffCount;
        if (record.keyLength > capacity || first + count > record.height ||
            uint64_t(first + count) * rowBytes > record.keyLength)
            return false;
        start = first * rowBytes;
        bandBytes = count * rowBytes;
        std::memcpy(record.pixels.data(), record.keyPixels.data(), start);
        const uint32_t after = (first + count) * rowBytes;
        const uint32_t end = std::min(record.height * rowBytes, record.keyLength);
        if (end > after)
            std::memcpy(record.pixels.data() + after, record.keyPixels.data() + after, end - after);
        copied = start + (end > after ? end - after : 0);
    }
    produced = copied;
    // With no data the result is just the copied rows, or 0 bytes when no row range was given.
    if (srcLength == 0) return inflater.end();
    uint32_t out = 0;
    if (depth == 0) {
        const int result =
            inflater.run(src, srcLength, record.pixels.data() + start, capacity - start, Z_SYNC_FLUSH, out);
        // Broken data does not fail the block: the band turns black and only the copied rows
        // count. Other results, such as a stream without its end marker, keep what was inflated.
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR ||
            result == Z_MEM_ERROR) {
            std::memset(record.pixels.data() + start, 0, std::min(bandBytes, capacity - start));
            out = 0;
        }
        produced = copied + out;
    } else {
        const int result = inflater.run(src, srcLength, m_scratch.data(), m_scratchSize, Z_FINISH, out);
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT) out = 0;
        produced = copied + convertIndexed(record.pixels.data() + start, capacity - start, m_scratch.data(),
                                           out, record.format);
    }
    return inflater.end();
}

uint32_t ScreenVideoCodec::convertIndexed(uint8_t* dst, uint32_t dstLength, const uint8_t* src,
                                          uint32_t srcLength, uint8_t format) const {
    // Two source bytes give at most three output bytes when all colours are 15-bit, which is the
    // ratio tested here. Palette colours grow threefold, so the loop checks the room again for
    // each pixel.
    if (colourDepth(format) != 2 || uint64_t(srcLength) * 3 > uint64_t(dstLength) * 2) return 0;
    uint32_t written = 0;
    for (uint32_t at = 0; at < srcLength && written + 3 <= dstLength;) {
        uint32_t colour;
        // A byte below 128 is a palette index; otherwise its low 7 bits and the next byte form a
        // 15-bit colour. FC 00 gives index 0x7C00, colour 0xF80000, stored as 00 00 F8.
        if (src[at] < 128) {
            colour = m_palette[src[at]];
            at += 1;
        } else {
            // A two-byte colour cut off at the end is dropped, and the pixels before it are kept.
            if (at + 1 >= srcLength) break;
            colour = m_colours15[uint32_t(src[at] & 127) << 8 | src[at + 1]];
            at += 2;
        }
        dst[written++] = uint8_t(colour);
        dst[written++] = uint8_t(colour >> 8);
        dst[written++] = uint8_t(colour >> 16);
    }
    return written;
}

// Block row 0 is the bottom band: the destination row grows by each band's height from
// -1, so that the last block row fills the top, and a block's rows go upwards from it.
void drawScreenVideoBlocks(ScreenVideoCodec& codec, uint8_t* base, ptrdiff_t rowBytes, int32_t width,
                           int32_t height) {
    // With height 100 and 64-row blocks, block row 1 is 36 high and covers y 35 up to 0; row 0
    // then starts at 99 and covers up to 36.
    int32_t position = -1;
    for (uint32_t row = codec.blockRows(); row-- > 0;) {
        const ScreenVideoBlock* first = codec.block(row, 0);
        position += int32_t(first ? first->height : 0);
        for (uint32_t column = 0; column < codec.blockColumns(); ++column) {
            const ScreenVideoBlock* record = codec.block(row, column);
            if (!record) continue;
            const int32_t x = int32_t(column * codec.blockWidth());
            const uint32_t blockRowBytes = record->width * 3;
            for (uint32_t line = 0; line < record->height; ++line) {
                const int32_t y = position - int32_t(line);
                if (y < 0 || y >= height) continue;
                auto* out = reinterpret_cast<uint32_t*>(base + ptrdiff_t(y) * rowBytes) + x;
                // Clips the block at the right edge of the surface; a block starting beyond it
                // gets 0 pixels.
                const uint32_t pixels = uint32_t(std::clamp(width - x, 0, int32_t(record->width)));
                // A block that has not been decoded yet, or a line its buffer does not reach, is
                // painted opaque black.
                const bool filled =
                    record->length > 0 && size_t(line + 1) * blockRowBytes <= record->pixels.size();
                for (uint32_t i = 0; i < pixels; ++i) {
                    if (!filled) {
                        out[i] = 0xFF000000u;
                        continue;
                    }
                    const uint8_t* p = record->pixels.data() + size_t(line) * blockRowBytes + i * 3;
                    // Stored pixels are in blue, green, red order; the top byte makes them opaque.
                    out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
            }
        }
    }
}

}  // namespace coreplayer
