/*
 * Turns a PNG held in memory into premultiplied 32-bit pixels in a bitmap that the target
 * supplies. readHeader must succeed first: it checks the IHDR, walks the chunks to learn whether
 * there is transparency and records how far the CRCs are good. decode then walks the chunks again,
 * inflates the IDAT data into one buffer holding the rows of all passes, and lets drawRows
 * unfilter and store each row once it is complete. A Drawing carries the pass, row and offset
 * between those calls, so drawing resumes where the last IDAT left off.
 */
#include "codecs/image/png/PngDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/image/ImageStream.h"
#include "codecs/image/png/PngCrc.h"

namespace codecs::png {

namespace {

// Packs the four letters with the first in the highest byte, the order in which bigEndian32 reads
// a type field, so the two compare as plain numbers: "IHDR" gives 0x49484452. The array length of
// 5 counts the terminating zero and rejects names of any other length at compile time.
constexpr uint32_t chunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

constexpr uint32_t kIHDR = chunkType("IHDR");
constexpr uint32_t kIDAT = chunkType("IDAT");
constexpr uint32_t kIEND = chunkType("IEND");
constexpr uint32_t kPLTE = chunkType("PLTE");
constexpr uint32_t kTRNS = chunkType("tRNS");
constexpr uint32_t kGAMA = chunkType("gAMA");

enum ColourType : uint32_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

// Adam7; entry 0 is the whole image.
constexpr uint32_t kXStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
// Pixel x of a pass row lands in column kXStart + x * kXStep, so pass 2 fills columns 4, 12, 20
// and so on. Each start is smaller than its step, and passSize relies on this to keep its unsigned
// subtraction from wrapping.
constexpr uint32_t kXStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr uint32_t kYStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};
constexpr uint32_t kYStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t bigEndian16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// A gray sample of `depth` bits widened to 8.
uint32_t expandGray(uint32_t sample, uint32_t depth) {
    switch (depth) {
        case 1:
            return sample ? 255 : 0;
        case 2:
            // The factors repeat the sample's bits across the byte, so the largest sample becomes
            // 255: 3 * 0x55 here and 15 * 0x11 for 4 bits.
            return sample * 0x55;
        case 4:
            return sample * 0x11;
        default:
            // Reached for a depth of 8, when a tRNS gray key is widened: the key is stored in two
            // bytes and only the low one is the sample.
            return sample & 0xFF;
    }
}

uint32_t premultiplied(uint32_t pixel) {
    return premultipliedArgb(pixel);
}

// The Paeth predictor: a when |p - a| is least (ties included), else b when |p - b| is
// at most |p - c|, else c, for p = a + b - c.
inline int paeth(int a, int b, int c) {
    // The sum p cancels out of each distance: p - a is b - c, p - b is a - c, and p - c is a + b -
    // 2c. For a = 10, b = 20, c = 15 the distances are 5, 5 and 0, so c is chosen.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// The filters that read the byte one pixel to the left, for a fixed pixel size, so the
// bytes of one pixel are worked on together.
template <uint32_t kBpp>
void unfilterLeft(uint8_t filter, uint8_t* __restrict row, const uint8_t* __restrict up, uint32_t count) {
    // The finished pixel to the left and the one above it, carried in registers.
    int left[kBpp], corner[kBpp];
    // A row shorter than one pixel stays as it is; the first-pixel step below would otherwise run
    // past its end.
    if (count < kBpp) return;
    for (uint32_t k = 0; k < kBpp; ++k) {
        // At the row start a = c = 0: Sub adds nothing, Average half of b, Paeth b.
        if (filter == 3) row[k] = uint8_t(row[k] + (up[k] >> 1));
        if (filter == 4) row[k] = uint8_t(row[k] + up[k]);
        left[k] = row[k];
        corner[k] = up[k];
    }
    switch (filter) {
        case 1:
            // The first pixel is finished, so the loop starts at the second. Each byte adds the
            // unfiltered byte kBpp places before it, which is why pixels must be worked on from
            // left to right.
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp)
#pragma GCC unroll 8
                for (uint32_t k = 0; k < kBpp; ++k) left[k] = row[i + k] = uint8_t(row[i + k] + left[k]);
            return;
        case 3:
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp)
#pragma GCC unroll 8
                for (uint32_t k = 0; k < kBpp; ++k)
                    left[k] = row[i + k] = uint8_t(row[i + k] + ((left[k] + up[i + k]) >> 1));
            return;
        case 4:
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp)
#pragma GCC unroll 8
                for (uint32_t k = 0; k < kBpp; ++k) {
                    const int above = up[i + k];
                    left[k] = row[i + k] = uint8_t(row[i + k] + paeth(left[k], above, corner[k]));
                    // The byte above this pixel is the upper-left neighbour of the next one, so it
                    // may only replace the corner after the predictor has used it.
                    corner[k] = above;
                }
            return;
        default:
            return;
    }
}

// One pixel of 3 to 8 bytes in the low lanes of a vector register: the left filters
// of a row are a chain from pixel to pixel, so a whole pixel is worked on at a time.
typedef uint8_t PixelBytes __attribute__((vector_size(16)));
// Signed 16-bit lanes hold the Paeth distances, which run from -510 to 510 and would not fit in a
// byte.
typedef int16_t PixelLanes __attribute__((vector_size(16)));
// Views the register as two 64-bit numbers, so that a whole pixel moves in or out as the first of
// them.
typedef uint64_t PixelQuads __attribute__((vector_size(16)));

// Copies exactly kBpp bytes, so the last pixel of a row is read without touching what follows it.
// The unused lanes are zero.
template <uint32_t kBpp>
inline PixelBytes loadPixel(const uint8_t* p) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, p, kBpp);
    return PixelBytes(PixelQuads{bytes, 0});
}

// Writes only kBpp bytes. The bytes after them are the next pixel, still filtered, and must stay
// intact until the loop loads it.
template <uint32_t kBpp>
inline void storePixel(uint8_t* p, PixelBytes pixel) {
    const uint64_t bytes = PixelQuads(pixel)[0];
    std::memcpy(p, &bytes, kBpp);
}

// The first 8 bytes as 16-bit lanes, and back.
inline PixelLanes widenPixel(PixelBytes pixel) {
    const PixelBytes zero = {};
    return PixelLanes(
        __builtin_shufflevector(pixel, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

// Keeps the low byte of each lane. The eight bytes are repeated in the upper half only to fill the
// register; storePixel takes them from the lower half.
inline PixelBytes narrowPixel(PixelLanes lanes) {
    typedef uint8_t EightBytes __attribute__((vector_size(8)));
    const EightBytes bytes = __builtin_convertvector(lanes, EightBytes);
    return __builtin_shufflevector(bytes, bytes, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline PixelLanes absoluteLanes(PixelLanes v) {
    // The shift gives -1 for negative lanes and 0 for the others. Flipping the bits and
    // subtracting -1 negates: -5 becomes 4, then 5. Other lanes pass through unchanged.
    const PixelLanes sign = v >> 15;
    return (v ^ sign) - sign;
}

// Where `mask` lanes are all ones, `yes`; elsewhere `no`.
inline PixelLanes selectLanes(PixelLanes mask, PixelLanes yes, PixelLanes no) {
    return (mask & yes) | (~mask & no);
}

// Does the work of unfilterLeft with one pixel per register, and must give the same bytes. Lanes
// beyond kBpp are computed too but never stored. `row` and `up` must not overlap, as __restrict
// promises the compiler.
template <uint32_t kBpp>
void unfilterLeftPixels(uint8_t filter, uint8_t* __restrict row, const uint8_t* __restrict up,
                        uint32_t count) {
    if (count < kBpp) return;
    // At the row start a = c = 0: Sub adds nothing, Average half of b, Paeth b.
    const PixelBytes corner = loadPixel<kBpp>(up);
    PixelBytes left = loadPixel<kBpp>(row);
    if (filter == 3) left += corner >> 1;
    if (filter == 4) left += corner;
    storePixel<kBpp>(row, left);
    switch (filter) {
        case 1:
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp) {
                // `left` is a running sum: byte lanes wrap modulo 256, as the filter requires, and
                // the register already holds the finished pixel for the next turn.
                left += loadPixel<kBpp>(row + i);
                storePixel<kBpp>(row + i, left);
            }
            return;
        case 3:
            // The floor of (left + above) / 2 without leaving 8 bits.
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp) {
                const PixelBytes above = loadPixel<kBpp>(up + i);
                // Bits set in both bytes count in full and bits set in only one count half. For
                // left = 7 and above = 4 that is 4 + (3 >> 1) = 5, the floor of 11 / 2.
                left = loadPixel<kBpp>(row + i) + (left & above) + ((left ^ above) >> 1);
                storePixel<kBpp>(row + i, left);
            }
            return;
        case 4: {
            // paeth() lane by lane.
            PixelLanes a = widenPixel(left), c = widenPixel(corner);
            for (uint32_t i = kBpp; i + kBpp <= count; i += kBpp) {
                const PixelLanes b = widenPixel(loadPixel<kBpp>(up + i));
                const PixelLanes pa = absoluteLanes(b - c), pb = absoluteLanes(a - c),
                                 pc = absoluteLanes(a + b - c - c);
                // A vector comparison yields all ones or all zeros in each lane, the form of mask
                // selectLanes expects. Both comparisons use <=, so ties fall to a first and then
                // to b, as in paeth().
                const PixelLanes bc = selectLanes(PixelLanes(pb <= pc), b, c);
                const PixelLanes predictor = selectLanes(PixelLanes(pa <= pb) & PixelLanes(pa <= pc), a, bc);
                // The mask reduces the sum modulo 256 and keeps `a` within 0 to 255, since it is
                // the left neighbour in the next turn and its lanes are wider than a byte.
                a = (widenPixel(loadPixel<kBpp>(row + i)) + predictor) & 0xFF;
                storePixel<kBpp>(row + i, narrowPixel(a));
                c = b;
            }
            return;
        }
        default:
            return;
    }
}

// Up, 16 bytes at a time.
void unfilterUp(uint8_t* __restrict row, const uint8_t* __restrict up, uint32_t count) {
    // This filter depends only on the row above, not on earlier bytes of the same row, so the
    // block size need not match the pixel size. The loop at the end takes the last 0 to 15 bytes.
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        PixelBytes bytes, above;
        std::memcpy(&bytes, row + i, 16);
        std::memcpy(&above, up + i, 16);
        bytes += above;
        std::memcpy(row + i, &bytes, 16);
    }
    for (; i < count; ++i) row[i] = uint8_t(row[i] + up[i]);
}

// Undoes the filter of one row in place; `up` is the unfiltered row above, zeros on a
// pass's first row. Filter 0 and any type above 4 leave the row as it is.
void unfilter(uint8_t filter, uint8_t* row, const uint8_t* up, uint32_t count, uint32_t bpp) {
    if (filter == 0 || filter > 4) return;
    if (filter == 2) return unfilterUp(row, up, count);
    // Rows are whole pixels of bpp bytes (a row of sub-byte samples has bpp 1).
    switch (bpp) {
        case 1:
            return unfilterLeft<1>(filter, row, up, count);
        case 2:
            return unfilterLeft<2>(filter, row, up, count);
        case 3:
            return unfilterLeftPixels<3>(filter, row, up, count);
        case 4:
            return unfilterLeftPixels<4>(filter, row, up, count);
        case 6:
            return unfilterLeftPixels<6>(filter, row, up, count);
        default:
            // Only 8 is left for the default: the header's depths and channel counts give pixel
            // sizes of 1, 2, 3, 4, 6 or 8 bytes.
            return unfilterLeftPixels<8>(filter, row, up, count);
    }
}

// Straight 8-bit RGBA pixels as premultiplied words, (c * a) >> 8 with alpha 255 kept.
void premultiplyRgbaRow(const uint8_t* in, uint8_t* out, uint32_t count) {
    uint32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the factor is alpha (256 for 255), red and
    // blue trade places, and the alpha lanes keep alpha.
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi16(255);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    auto twoPixels = [&](__m128i p) {
        const __m128i a =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        // The comparison gives 0xFFFF where alpha is 255, and its top bit shifted down is the 1
        // that makes 256. The largest product, 255 * 256 = 65280, still fits an unsigned 16-bit
        // lane.
        const __m128i factor = _mm_add_epi16(a, _mm_srli_epi16(_mm_cmpeq_epi16(a, opaque), 15));
        const __m128i bgra =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(bgra, factor), 8);
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, scaled), _mm_and_si128(alphaLanes, a));
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * size_t(x)));
        const __m128i packed =
            _mm_packus_epi16(twoPixels(_mm_unpacklo_epi8(v, zero)), twoPixels(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(x)), packed);
    }
#endif
    // Takes the pixels left over from the blocks of four, or the whole row without SSE2. With
    // alpha 128 a component of 200 becomes 200 * 128 >> 8 = 100; with alpha 255 the factor 256
    // keeps it at 200.
    for (; x < count; ++x) {
        const uint8_t* p = in + 4 * size_t(x);
        const uint32_t a = p[3], factor = a == 255 ? 256 : a;
        const uint32_t stored =
            a << 24 | ((p[0] * factor) >> 8) << 16 | ((p[1] * factor) >> 8) << 8 | ((p[2] * factor) >> 8);
        std::memcpy(out + 4 * size_t(x), &stored, 4);
    }
}

// Owns the zlib state for the length of one decode, so that every early return frees it. `ready`
// is set only after inflateInit succeeds, and without it the destructor leaves the stream alone.
struct InflateStream {
    z_stream stream{};
    bool ready = false;
    ~InflateStream() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

// Keeps the pointer without copying, so the bytes must outlive the decoder. Null data counts as
// length 0, which makes readHeader fail before it reads anything.
PngDecoder::PngDecoder(const uint8_t* data, uint32_t length, PngTarget& target)
    : m_target(target), m_length(data ? length : 0), m_data(data) {}

// Returns the chunk's data length and leaves m_position at the first data byte; the caller must
// then advance by length + 4 to pass the data and its CRC. A result of -1 ends the walk: too few
// bytes left, a wrong CRC, or IEND.
int64_t PngDecoder::readChunkHeader(uint32_t& type) {
    if (m_position > m_length || m_length - m_position <= 8) return -1;
    const uint32_t length = bigEndian32(m_data + m_position);
    type = bigEndian32(m_data + m_position + 4);
    const uint64_t start = uint64_t(m_position) + 8;
    // Computed in 64 bits, because a damaged length near 4 GiB would wrap a 32-bit sum and pass
    // the bounds test.
    const uint64_t end = start + length;
    // At least one byte must follow the CRC, so a chunk that ends exactly with the data, as IEND
    // normally does, stops the walk here with m_position still at its start.
    if (end + 4 >= m_length) return -1;
    m_position = uint32_t(start);
    // The header's walk already checked the CRCs of the chunks before m_checkedEnd.
    if (end + 4 > m_checkedEnd &&
        pngCrc(0, m_data + start - 4, uint64_t(length) + 4) != bigEndian32(m_data + end))
        return -1;
    if (type == kIEND) return -1;
    return length;
}

// Accepts only a signature followed by a 13-byte IHDR with a valid combination of colour type and
// depth. It then walks the remaining chunks once, before any pixels are allocated, because the
// target must be told about alpha even when the tRNS comes late.
bool PngDecoder::readHeader() {
    m_position = 0;
    m_hasAlpha = 0;
    m_checkedEnd = 0;
    if (m_length < sizeof kPngSignature || std::memcmp(m_data, kPngSignature, sizeof kPngSignature) != 0)
        return false;
    m_position = sizeof kPngSignature;
    uint32_t type = 0;
    if (readChunkHeader(type) != 13 || type != kIHDR) return false;
    const uint8_t* header = m_data + m_position;
    const uint32_t width = bigEndian32(header), height = bigEndian32(header + 4);
    // Refuses zero and anything from 2^31 up, so that both sizes fit the signed members.
    if (int32_t(width) <= 0 || int32_t(height) <= 0) return false;
    m_width = int32_t(width);
    m_height = int32_t(height);
    if (!m_target.isSizeAllowed(m_width, m_height)) return false;
    m_bitDepth = header[8];
    m_colourType = header[9];
    const uint32_t depth = m_bitDepth;
    switch (m_colourType) {
        case kGray:
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
            m_channels = 1;
            break;
        case kRgb:
            if (depth != 8 && depth != 16) return false;
            m_channels = 3;
            break;
        case kPalette:
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
            m_channels = 1;
            break;
        case kGrayAlpha:
        case kRgba:
            if (depth != 8 && depth != 16) return false;
            m_channels = m_colourType == kRgba ? 4 : 2;
            m_hasAlpha = 1;
            break;
        default:
            return false;
    }
    if (header[10] != 0 || header[11] != 0 || header[12] > 1) return false;
    m_interlaced = header[12] == 1;
    // The distance to the left neighbour for the filters. Depths below 8 round up to one byte:
    // 2-bit gray gives 1, 16-bit RGB gives 6.
    m_bytesPerPixel = (depth + 7) / 8 * m_channels;
    // Skips the 13 data bytes and the CRC. With the signature and the chunk header before them
    // this is 8 + 8 + 13 + 4 = 33, and decode starts its own walk here.
    m_afterHeader = m_position + 13 + 4;
    m_position = m_afterHeader;
    for (int64_t length; (length = readChunkHeader(type)) >= 0;) {
        if (type == kTRNS) m_hasAlpha = 1;
        m_position += uint32_t(length) + 4;
    }
    // The walk stopped at the first chunk that is broken or IEND: every chunk before it
    // has a good CRC.
    m_checkedEnd = m_position;
    m_position = m_afterHeader;
    return true;
}

// Gives the pixels, rows and bytes per row of one pass, with rows = 0 when it holds nothing; such
// a pass adds nothing to the buffer and drawRows steps over it.
PngDecoder::Pass PngDecoder::passSize(int pass) const {
    Pass size;
    const uint32_t width = uint32_t(m_width), height = uint32_t(m_height);
    // Rounds up over the columns from the pass's start. An image 5 wide has (5 + 7 - 4) / 8 = 1
    // pixel in pass 2, and one 4 wide has none.
    size.pixels = (width + kXStep[pass] - 1 - kXStart[pass]) / kXStep[pass];
    size.rows = (height + kYStep[pass] - 1 - kYStart[pass]) / kYStep[pass];
    // The extra byte is the filter type in front of each row. Ten 1-bit pixels take 2 bytes and so
    // a row of 3. Depths below 8 occur only with one channel, so rounding before the
    // multiplication loses nothing.
    const uint64_t rowBytes = (uint64_t(m_bitDepth) * size.pixels + 7) / 8 * m_channels + 1;
    if (size.pixels == 0 || size.rows == 0 || rowBytes * size.rows > UINT32_MAX) {
        size.rows = 0;
        return size;
    }
    size.rowBytes = uint32_t(rowBytes);
    return size;
}

// Takes the transparency in the form storeRow and convertRow use: a colour key for gray and RGB,
// alpha values in the palette for palette images. The key's top byte is set to 0xFF so that a
// black key still differs from 0, which means no key.
bool PngDecoder::readTransparency(const uint8_t* chunk, uint32_t length) {
    m_hasAlpha = 1;
    // Kept as the raw file bytes, so that storeRow can compare a 16-bit pixel directly with
    // memcmp.
    if (m_bitDepth == 16 && length <= sizeof(m_wideKey)) std::memcpy(m_wideKey, chunk, length);
    switch (m_colourType) {
        case kGray: {
            if (length != 2) return false;
            const uint32_t gray = bigEndian16(chunk);
            const uint32_t value = m_bitDepth == 16 ? gray >> 8 : expandGray(gray, m_bitDepth);
            m_colourKey = 0xFF000000u | value * 0x010101u;
            return true;
        }
        case kRgb: {
            if (length != 6) return false;
            const int byte = m_bitDepth == 16 ? 0 : 1;
            m_colourKey =
                0xFF000000u | uint32_t(chunk[byte]) << 16 | uint32_t(chunk[2 + byte]) << 8 | chunk[4 + byte];
            return true;
        }
        case kPalette:
            if (length > 256) return false;
            for (uint32_t i = 0; i < length; ++i)
                m_palette[i] = (m_palette[i] & 0x00FFFFFFu) | uint32_t(chunk[i]) << 24;
            return true;
        default:
            return true;
    }
}

// Rows are drawn as soon as inflate has written them, while they are still in the
// cache. A PLTE or tRNS chunk after the first IDAT changes the colours of rows already
// drawn, so they are all stored again at the end; a palette image whose PLTE has not
// come by the first IDAT is drawn only at the end.
bool PngDecoder::decode() {
    // Zero means no header has been accepted, as an accepted one sets at least 33.
    if (m_afterHeader == 0) return false;
    Drawing drawing;
    uint64_t total = 0;
    uint32_t widest = 1;
    // Pass 0 stands for a whole image without interlacing; an interlaced one uses passes 1 to 7,
    // whose rows follow one another in the same buffer.
    drawing.firstPass = drawing.pass = m_interlaced ? 1 : 0;
    drawing.lastPass = m_interlaced ? 7 : 0;
    for (int pass = drawing.pass; pass <= drawing.lastPass; ++pass) {
        drawing.passes[pass] = passSize(pass);
        total += uint64_t(drawing.passes[pass].rows) * drawing.passes[pass].rowBytes;
        widest = std::max(widest, drawing.passes[pass].rowBytes);
    }
    if (total == 0 || total > UINT32_MAX) return false;
    // Whatever inflate does not reach is zeroed once the chunks are read.
    const std::unique_ptr<uint8_t[]> rows(new uint8_t[size_t(total)]);
    // Stands in for the row above the first row of every pass, so it must be as long as the
    // longest row.
    const std::unique_ptr<uint8_t[]> zeros(new uint8_t[widest]());
    const std::unique_ptr<uint32_t[]> words(new uint32_t[size_t(m_width)]);
    drawing.rows = rows.get();
    drawing.zeros = zeros.get();
    drawing.words = words.get();

    InflateStream inflater;
    bool sawIdat = false, sawPalette = false, recolour = false;
    m_position = m_afterHeader;
    m_colourKey = 0;
    uint32_t type = 0;
    for (int64_t length; (length = readChunkHeader(type)) >= 0; m_position += uint32_t(length) + 4) {
        const uint8_t* chunk = m_data + m_position;
        const uint32_t count = uint32_t(length);
        if (sawIdat && (type == kPLTE || type == kTRNS)) recolour = true;
        switch (type) {
            case kIDAT: {
                if (!sawIdat) {
                    sawIdat = true;
                    if (inflateInit(&inflater.stream) != Z_OK) return false;
                    inflater.ready = true;
                    inflater.stream.next_out = rows.get();
                    // `total` was checked against 32 bits above, so it fits, and inflate cannot
                    // write beyond the buffer.
                    inflater.stream.avail_out = uInt(total);
                    if (m_colourType != kPalette || sawPalette) {
                        drawing.pixels =
                            m_target.allocatePixels(m_width, m_height, m_hasAlpha != 0, drawing.rowBytes);
                        if (!drawing.pixels || int64_t(drawing.rowBytes) < 4 * int64_t(m_width)) return false;
                    }
                }
                // An empty IDAT carries nothing to inflate.
                if (count == 0) break;
                inflater.stream.next_in = const_cast<Bytef*>(chunk);
                inflater.stream.avail_in = count;
                // The zlib stream runs on across IDAT chunks, which may split it anywhere, even
                // within a row. inflate keeps its own history between calls, so drawRows may
                // unfilter finished rows in place.
                const int result = inflate(&inflater.stream, Z_SYNC_FLUSH);
                if (result != Z_OK && result != Z_STREAM_END) return false;
                if (drawing.pixels) drawRows(drawing, uint64_t(inflater.stream.next_out - rows.get()));
                break;
            }
            case kPLTE:
                if (count > 768 || count % 3 != 0) return false;
                sawPalette = true;
                // All 256 entries are written, the missing ones as transparent black, so any 8-bit
                // sample is a valid index.
                for (uint32_t i = 0; i < 256; ++i) {
                    const uint8_t* entry = chunk + 3 * i;
                    m_palette[i] = i < count / 3 ? 0xFF000000u | uint32_t(entry[0]) << 16 |
                                                       uint32_t(entry[1]) << 8 | entry[2]
                                                 : 0;
                }
                break;
            case kGAMA:
                if (count != 4) return false;
                break;
            case kTRNS:
                if (!readTransparency(chunk, count)) return false;
                break;
            default:
                break;
        }
    }
    if (!sawIdat) return true;
    if (m_colourType == kPalette && !sawPalette) return false;
    // Rows that never arrived become zeros: filter 0 and zero samples. They are drawn like the
    // others, so a cut file still fills the bitmap.
    std::memset(inflater.stream.next_out, 0, inflater.stream.avail_out);
    if (!drawing.pixels) {
        drawing.pixels = m_target.allocatePixels(m_width, m_height, m_hasAlpha != 0, drawing.rowBytes);
        if (!drawing.pixels || int64_t(drawing.rowBytes) < 4 * int64_t(m_width)) return false;
    } else if (recolour) {
        // Must come before the last drawRows: the drawing offset still marks the rows stored with
        // the old colours, and the rest will get the new ones anyway.
        redrawRows(drawing);
    }
    drawRows(drawing, total);
    return true;
}

// Draws the rows that lie wholly within the first `available` bytes and stops at the first
// incomplete one. Each row is unfiltered exactly once, because the offset moves past it.
void PngDecoder::drawRows(Drawing& drawing, uint64_t available) {
    while (drawing.pass <= drawing.lastPass) {
        const Pass& size = drawing.passes[drawing.pass];
        if (drawing.row >= size.rows) {
            ++drawing.pass;
            drawing.row = 0;
            continue;
        }
        if (drawing.offset + size.rowBytes > available) return;
        uint8_t* row = drawing.rows + drawing.offset;
        // The previous row lies directly before this one in the buffer and is already unfiltered;
        // the + 1 skips its filter byte.
        const uint8_t* up = drawing.row == 0 ? drawing.zeros : row - size.rowBytes + 1;
        unfilter(row[0], row + 1, up, size.rowBytes - 1, m_bytesPerPixel);
        storeRow(drawing, drawing.pass, drawing.row, row + 1);
        drawing.offset += size.rowBytes;
        ++drawing.row;
    }
}

// Repeats only the storing of rows already drawn. Their bytes were unfiltered in place, and
// unfiltering them again would spoil them.
void PngDecoder::redrawRows(const Drawing& drawing) {
    uint64_t offset = 0;
    for (int pass = drawing.firstPass; pass <= drawing.lastPass; ++pass) {
        const Pass& size = drawing.passes[pass];
        for (uint32_t y = 0; y < size.rows; ++y, offset += size.rowBytes) {
            if (offset + size.rowBytes > drawing.offset) return;
            storeRow(drawing, pass, y, drawing.rows + offset + 1);
        }
    }
}

// Straight ARGB words of `count` unfiltered pixels.
void PngDecoder::convertRow(const uint8_t* row, uint32_t count, uint32_t* out) const {
    const uint32_t depth = m_bitDepth;
    switch (m_colourType) {
        case kGray:
        case kPalette: {
            if (depth >= 8) {
                const uint32_t step = depth / 8;
                for (uint32_t x = 0; x < count; ++x) {
                    // For 16-bit gray the step is 2, so only the high byte of each sample is used.
                    const uint32_t sample = row[x * step];
                    out[x] = m_colourType == kPalette ? m_palette[sample] : 0xFF000000u | sample * 0x010101u;
                }
                return;
            }
            const uint32_t mask = (1u << depth) - 1, perByte = 8 / depth;
            for (uint32_t x = 0; x < count; ++x) {
                // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 is in byte 1
                // with k = 2, so it is shifted down by 8 - 4 = 4 and masked with 3.
                const uint32_t k = x % perByte + 1;
                const uint32_t sample = (row[x / perByte] >> (8 - depth * k)) & mask;
                out[x] = m_colourType == kPalette ? m_palette[sample]
                                                  : 0xFF000000u | expandGray(sample, depth) * 0x010101u;
            }
            return;
        }
        case kRgb: {
            const uint32_t step = depth / 8;
            for (uint32_t x = 0; x < count; ++x, row += 3 * step)
                out[x] = 0xFF000000u | uint32_t(row[0]) << 16 | uint32_t(row[step]) << 8 | row[2 * step];
            return;
        }
        case kGrayAlpha: {
            const uint32_t step = depth / 8;
            for (uint32_t x = 0; x < count; ++x, row += 2 * step)
                out[x] = uint32_t(row[step]) << 24 | row[0] * 0x010101u;
            return;
        }
        case kRgba: {
            const uint32_t step = depth / 8;
            for (uint32_t x = 0; x < count; ++x, row += 4 * step)
                out[x] = uint32_t(row[3 * step]) << 24 | uint32_t(row[0]) << 16 | uint32_t(row[step]) << 8 |
                         row[2 * step];
            return;
        }
        default:
            return;
    }
}

// Stores one unfiltered row of a pass at its place in the bitmap; a pixel matching the
// colour key is stored as 0. 16-bit samples are compared with the key in all their bits.
void PngDecoder::storeRow(const Drawing& drawing, int pass, uint32_t y, const uint8_t* row) {
    const uint32_t xStep = kXStep[pass], xStart = kXStart[pass];
    const uint64_t targetY = kYStart[pass] + uint64_t(y) * kYStep[pass];
    if (targetY >= uint64_t(m_height) || xStart >= uint32_t(m_width)) return;
    const uint32_t visible =
        std::min(drawing.passes[pass].pixels, (uint32_t(m_width) - xStart + xStep - 1) / xStep);
    uint8_t* out = drawing.pixels + ptrdiff_t(targetY) * drawing.rowBytes + 4 * size_t(xStart);
    // With a column step of 1 (pass 0 or 7) the pixels are adjacent in the bitmap and can be
    // written in one run. The colour key may be ignored, as readTransparency never sets one for
    // RGBA.
    if (m_colourType == kRgba && m_bitDepth == 8 && xStep == 1) {
        premultiplyRgbaRow(row, out, visible);
        return;
    }
    const uint32_t key = m_colourKey & 0x00FFFFFFu;
    const bool keyed = m_colourKey != 0, wide = m_bitDepth == 16;
    const size_t pixelBytes = 2 * size_t(m_channels);
    convertRow(row, visible, drawing.words);
    for (uint32_t x = 0; x < visible; ++x) {
        const uint32_t pixel = drawing.words[x];
        // The key is compared with the straight colour, before premultiplying. Gray below 8 bits
        // matches because expandGray widened key and sample alike: at depth 4 a key of 5 and a
        // sample of 5 both become 0x55.
        const bool isKey = keyed && (wide ? std::memcmp(row + x * pixelBytes, m_wideKey, pixelBytes) == 0
                                          : (pixel & 0x00FFFFFFu) == key);
        const uint32_t stored = isKey ? 0 : premultiplied(pixel);
        std::memcpy(out + 4 * size_t(x) * xStep, &stored, 4);
    }
}

}  // namespace codecs::png
