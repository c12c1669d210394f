/*
 * Turns the first image of a GIF into palette indices laid out over the whole logical screen.
 * readHeader has to succeed before decodeFirstImage, because it sets the screen size, the global
 * palette and the position where the blocks start. decodeFirstImage walks the blocks up to the
 * first image descriptor, and decodeImageData then has the target allocate the pixels and runs the
 * LZW decode into them. Bytes are consumed through m_pos, which stays at or below m_length, so the
 * subtraction in has() cannot wrap. The work area shares one sub-block buffer between the
 * extensions and the code reader.
 */
#include "codecs/image/gif/GifDecoder.h"

#include <cassert>
#include <cstring>

namespace codecs {

namespace {

constexpr uint8_t kExtension = 0x21, kImageDescriptor = 0x2C, kGraphicControl = 0xF9;
// A code reader's results besides a code.
constexpr int32_t kTerminator = -1, kTruncated = -2;
constexpr int32_t kMaxCodeSize = 12;

// Little-endian, so the bytes 0x40 0x01 give 320.
uint16_t word(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

}  // namespace

// Null data is given length 0, so has() refuses the first read and the pointer is never followed.
GifDecoder::GifDecoder(const uint8_t* data, size_t length, GifTarget* target)
    : m_length(data ? length : 0), m_data(data), m_target(target), m_work(new WorkArea()) {}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::readHeader() {
    if (!has(13)) return false;
    if (std::memcmp(m_data, "GIF87a", 6) != 0 && std::memcmp(m_data, "GIF89a", 6) != 0) return false;
    const uint8_t* screen = m_data + 6;
    m_screenWidth = word(screen);
    m_screenHeight = word(screen + 2);
    const uint8_t flags = screen[4];
    m_background = screen[5];
    m_pos = 13;
    // The low three bits give a power of two from 2 to 256: a value of 0 means 2 entries, 7 means
    // 256.
    m_globalCount = 2 << (flags & 7);
    if (flags & 0x80) return readColorTable(m_globalPalette, m_globalCount);
    return true;
}

// Clears all 257 words first, so entries past `count` are transparent black even when the array
// held something else, as the caller's uninitialised local one does.
bool GifDecoder::readColorTable(uint32_t* paletteWithCount, int32_t count) {
    if (!has(size_t(count) * 3)) return false;
    std::memset(paletteWithCount, 0, sizeof(uint32_t) * (1 + 256));
    paletteWithCount[0] = uint32_t(count);
    for (int32_t i = 0; i < count; ++i, m_pos += 3) {
        const uint8_t* rgb = m_data + m_pos;
        paletteWithCount[1 + i] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

// Returns the length of the sub-block copied into the work area, 0 for the block that ends a
// chain, or -1 when the data stops short. A cut sub-block also moves the position to the end, so
// later reads fail too.
int32_t GifDecoder::readSubBlock() {
    if (!has(1)) return -1;
    const int32_t length = m_data[m_pos];
    if (!has(1 + size_t(length))) {
        m_pos = m_length;
        return -1;
    }
    std::memcpy(m_work->block, m_data + m_pos + 1, size_t(length));
    m_pos += 1 + size_t(length);
    return length;
}

bool GifDecoder::skipSubBlocks() {
    for (;;) {
        const int32_t length = readSubBlock();
        if (length < 0) return false;
        if (length == 0) return true;
    }
}

void GifDecoder::resetCodeReader() {
    m_work->bits = 0;
    m_work->bitCount = 0;
    m_work->blockPos = 0;
    m_work->blockLength = 0;
}

// Codes are packed from the low bit up and may straddle sub-blocks. With size 3, the byte 0x8C
// gives 4 first and then 1, leaving two bits for the next code. At most 11 bits are left over when
// a byte is added, so the 32-bit buffer cannot overflow.
int32_t GifDecoder::readCode(int32_t size) {
    if (size == 0) return 0;
    WorkArea& work = *m_work;
    while (work.bitCount < size) {
        if (work.blockPos >= work.blockLength) {
            const int32_t length = readSubBlock();
            if (length == 0) return kTerminator;
            if (length < 0) return kTruncated;
            work.blockPos = 0;
            work.blockLength = length;
        }
        work.bits |= uint32_t(work.block[work.blockPos++]) << work.bitCount;
        work.bitCount += 8;
    }
    const int32_t code = int32_t(work.bits & ((1u << size) - 1));
    work.bits >>= size;
    work.bitCount -= size;
    return code;
}

bool GifDecoder::decodeFirstImage() {
    uint32_t local[1 + 256];
    for (;;) {
        if (!has(1)) return false;
        const uint8_t introducer = m_data[m_pos++];
        if (introducer == kExtension) {
            if (!has(1)) return false;
            const uint8_t label = m_data[m_pos++];
            if (label == kGraphicControl) {
                if (readSubBlock() != 4) return false;
                // The index is a byte, so 1 + index stays within the 257 palette words. The value
                // applies to the image that follows.
                if (m_work->block[0] & 1) m_transparent = m_work->block[3];
            }
            if (!skipSubBlocks()) return false;
            continue;
        }
        // Whatever is neither an extension nor an image, the file's trailer included, ends the
        // search without a picture.
        if (introducer != kImageDescriptor || !has(9)) return false;
        const uint8_t* descriptor = m_data + m_pos;
        const int32_t left = word(descriptor), top = word(descriptor + 2);
        const int32_t width = word(descriptor + 4), height = word(descriptor + 6);
        const uint8_t flags = descriptor[8];
        m_pos += 9;
        uint32_t* palette = m_globalPalette;
        if (flags & 0x80) {
            if (!readColorTable(local, 2 << (flags & 7))) return false;
            palette = local;
        }
        return decodeImageData(left, top, width, height, (flags & 0x40) != 0, palette);
    }
}

bool GifDecoder::decodeImageData(int32_t left, int32_t top, int32_t width, int32_t height, bool interlaced,
                                 uint32_t* palette) {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    if (m_target) {
        // Done before the target sees the palette: transparency lives in the palette entry, while
        // the pixels keep the plain index.
        if (m_transparent >= 0) palette[1 + m_transparent] = 0;
        pixels =
            m_target->allocateIndexed(m_screenWidth, m_screenHeight, palette, m_transparent >= 0, rowBytes);
        if (!pixels) return false;
        assert(rowBytes >= m_screenWidth && "the target's rows hold the screen's width");
        // The image may cover only part of the screen and its data may stop early; what it does
        // not write keeps the background index.
        for (int32_t y = 0; y < m_screenHeight; ++y)
            std::memset(pixels + size_t(y) * size_t(rowBytes), m_background, size_t(m_screenWidth));
    }
    if (!has(1)) return false;
    const int32_t minimumSize = m_data[m_pos++];
    // A root size above 11 leaves no room for the clear and end codes in 12 bits.
    if (minimumSize >= kMaxCodeSize) return false;
    const int32_t clear = 1 << minimumSize, end = clear + 1;
    int32_t codeSize = minimumSize + 1, next = clear + 2, previous = -1;
    // The count is a power of two, so count - 1 works as a mask: with 4 entries, index 6 becomes
    // 2. Without a color table the count word is 0 and the mask keeps every bit.
    const uint32_t mask = palette[0] - 1;
    int32_t x = 0, row = 0, pass = 1;
    // Indexed by pass, 1 to 4. A height of 10 gives the rows 0, 8, then 4, then 2, 6, then 1, 3,
    // 5, 7, 9. A short image can skip whole passes, which is why the start is looked up in a loop.
    static constexpr int32_t kPassStep[5] = {1, 8, 8, 4, 2};
    static constexpr int32_t kPassStart[5] = {0, 0, 4, 2, 1};
    WorkArea& work = *m_work;
    resetCodeReader();
    for (;;) {
        const int32_t code = readCode(codeSize);
        if (code == kTerminator) return true;
        if (code < 0) return false;
        if (code == clear) {
            codeSize = minimumSize + 1;
            next = clear + 2;
            // With no previous string, the next code defines no table entry.
            previous = -1;
            continue;
        }
        if (code == end) {
            // Reads on to the chain's terminator, so the position ends up behind the image data; a
            // chain that is cut off still counts as failure.
            for (;;) {
                const int32_t after = readCode(codeSize);
                if (after == kTerminator) return true;
                if (after < 0) return false;
            }
        }
        // Expand the code's string onto the stack, last byte first.
        int32_t count = 0;
        int32_t at = code;
        if (code >= next) {
            // The code being defined: the previous string and its own first byte.
            if (previous < 0) return false;
            at = previous;
            count = 1;  // the first byte, filled in once known
        }
        while (at >= clear + 2) {
            // The count check stops a chain of prefixes longer than the stack.
            if (at >= kMaxCodes || count >= kMaxCodes) return false;
            work.stack[count++] = work.suffix[at];
            at = work.prefix[at];
        }
        if (count >= kMaxCodes) return false;
        const uint8_t first = uint8_t(at);
        work.stack[count++] = first;
        if (code >= next) work.stack[0] = first;
        if (previous >= 0) {
            if (next >= kMaxCodes) return false;
            work.prefix[next] = uint16_t(previous);
            work.suffix[next] = first;
            ++next;
            // Codes widen as soon as the next free code needs another bit. For a minimum size of 2
            // the first free code is 6 and codes have 3 bits; once 6 and 7 are defined, next is 8
            // and codes take 4 bits.
            if (next == 1 << codeSize && codeSize < kMaxCodeSize) ++codeSize;
        }
        previous = code;
        while (count > 0) {
            const uint8_t index = uint8_t(work.stack[--count] & mask);
            // Surplus data past the last row is still decoded but not stored, and the image's
            // rectangle is clipped to the screen.
            if (pixels && row < height) {
                const int32_t px = left + x, py = top + row;
                if (px < m_screenWidth && py < m_screenHeight)
                    pixels[size_t(py) * size_t(rowBytes) + size_t(px)] = index;
            }
            if (++x < width) continue;
            x = 0;
            if (!interlaced) {
                ++row;
                continue;
            }
            row += kPassStep[pass];
            while (row >= height && pass < 4) row = kPassStart[++pass];
        }
    }
}

}  // namespace codecs
