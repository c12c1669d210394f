/*
 * Describes each pixel layout to GL and translates rows between those layouts and a common form of
 * four bytes, R, G, B, A. A conversion pairs two `PixelConverter` objects: `readRow` of one
 * expands pixels to that form, and `writeRow` of the other packs them into its own layout. The
 * table supplies the GL upload parameters and the pixel sizes, and its index is the same number
 * that both switches test.
 */
#include "render/gpu/textures/TextureFormats.h"

#include <GLES2/gl2ext.h>

#include <cstring>

#include "render/gpu/draw/OrderedDither.h"

namespace render {

// The position of an entry is its format index, so entries cannot be reordered. Each alias names
// an entry that is its own alias, so following it once is enough: 7 leads to 8, which stores
// 15-bit colour as 5-6-5. For palette entries the bit count describes the source pixels, not the
// 32-bit storage. The last entry lets index 16 be looked up and yields zeros.
const TextureFormatEntry kTextureFormatTable[kTextureFormatCount + 1] = {
    {GL_RGBA, 0, 0, 11, 1, 1},
    {GL_RGBA, 0, 0, 11, 2, 1},
    {GL_RGBA, 0, 0, 11, 4, 1},
    {GL_RGBA, 0, 0, 11, 8, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4, 16, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 5, 16, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 6, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8, 16, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 9, 24, 0},
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 10, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 11, 32, 1},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 12, 32, 1},
    {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE, 13, 32, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 14, 8, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 15, 32, 1},
    {0, 0, 0, 0, 0, 0},
};

// Layout 7 needs no mention: its textures have format 8, so comparing the two formats in `upload`
// already sends it through conversion.
bool formatNeedsConversion(uint32_t sourceFormat, uint32_t textureFormat) {
    auto is1555 = [](uint32_t format) { return format == kFormatARGB1555 || format == kFormatARGB1555Alt; };
    return is1555(sourceFormat) || is1555(textureFormat);
}

namespace {

// Copying bytes rather than shifting puts red first in memory on hosts of either byte order, which
// `unpackRGBA` and the straight copies of layout 15 rely on.
uint32_t packRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

void unpackRGBA(uint32_t word, uint8_t out[4]) {
    std::memcpy(out, &word, 4);
}

uint32_t expand5(uint32_t c) {
    return (c << 3) | (c & 7);
}
uint32_t expand6(uint32_t c) {
    return (c << 2) | (c & 3);
}

// Copies because a row may start at an odd address, where a direct 16-bit access would be
// undefined. The value is in the host's byte order, as GL expects for its packed 16-bit types.
uint16_t load16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}
void store16(uint8_t* at, uint16_t value) {
    std::memcpy(at, &value, 2);
}

}  // namespace

// Keeps the pixel and palette pointers without owning them, so both must outlive the converter.
// The size is there for `scaleRows`; `readRow` and `writeRow` do not check x, y or `count` against
// it.
PixelConverter::PixelConverter(uint32_t format, uint8_t* pixels, size_t rowBytes, const uint32_t* palette,
                               uint32_t width, uint32_t height)
    : m_format(format), m_pixels(pixels), m_rowBytes(rowBytes), m_palette(palette) {
    this->width = width;
    this->height = height;
}

void PixelConverter::readRow(uint32_t x, uint32_t y, uint32_t* rgba, uint32_t count) {
    const uint8_t* row = m_pixels + size_t(y) * m_rowBytes;
    // The fallback to entry 0 keeps the lookup inside the table for an unknown format, whose
    // pixels then come out as zero words.
    const uint32_t bits = kTextureFormatTable[m_format < kTextureFormatCount ? m_format : 0].bitsPerPixel;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t column = x + i;
        uint32_t word = 0;
        switch (m_format) {
            case 0:
            case 1:
            case 2:
            case 3: {
                const size_t bitIndex = size_t(column) * bits;
                // The leftmost pixel sits in the highest bits. With 2 bits per pixel, column 5
                // starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
                const uint32_t shift = 8 - bits - uint32_t(bitIndex % 8);
                const uint32_t index = (row[bitIndex / 8] >> shift) & ((1u << bits) - 1);
                // Palette words hold alpha in the top byte, then red, green and blue. The index is
                // not checked, so the palette needs an entry for every value the bits can hold,
                // 256 for layout 3. Without a palette the pixels are transparent black.
                const uint32_t argb = m_palette ? m_palette[index] : 0;
                word = packRGBA(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
                break;
            }
            case 4: {
                const uint16_t p = load16(row + column * 2);
                // Repeating the four bits spans the full range: 0xA becomes 0xAA and 15 becomes
                // 255.
                auto c = [&](int shift) { return ((p >> shift & 15) << 4) | (p >> shift & 15); };
                word = packRGBA(c(12), c(8), c(4), c(0));
                break;
            }
            case 5:
            case 6:
            case 7: {
                const uint16_t p = load16(row + column * 2);
                // Bit 15 is ignored in layout 7, which is opaque; in 5 and 6 it alone decides
                // between alpha 0 and 255.
                const uint32_t alpha = m_format == 7 ? 255 : (p & 0x8000 ? 255 : 0);
                word = packRGBA(expand5(p >> 10 & 31), expand5(p >> 5 & 31), expand5(p & 31), alpha);
                break;
            }
            case 8: {
                const uint16_t p = load16(row + column * 2);
                word = packRGBA(expand5(p >> 11 & 31), expand6(p >> 5 & 63), expand5(p & 31), 255);
                break;
            }
            case 9: {
                const uint8_t* p = row + column * 3;
                word = packRGBA(p[0], p[1], p[2], 255);
                break;
            }
            case 10: {
                const uint8_t* p = row + column * 4;
                word = packRGBA(p[2], p[1], p[0], 255);
                break;
            }
            case 11:
            case 12: {
                const uint8_t* p = row + column * 4;
                word = packRGBA(p[2], p[1], p[0], p[3]);
                break;
            }
            case 13: {
                const uint8_t* p = row + column * 4;
                word = packRGBA(p[0], p[1], p[2], 255);
                break;
            }
            case 14: {
                // The value goes into all four bytes, so `writeRow`, which stores the first byte
                // for this layout, gives the same value back.
                const uint8_t v = row[column];
                word = packRGBA(v, v, v, v);
                break;
            }
            case 15:
                std::memcpy(&word, row + column * 4, 4);
                break;
            default:
                break;
        }
        rgba[i] = word;
    }
}

// Not the inverse of `readRow` for layouts 5 and 6: those are written in GL's bit order but read
// in the source order, so a written row must not be read back through this class.
void PixelConverter::writeRow(uint32_t x, uint32_t y, const uint32_t* rgba, uint32_t count) {
    if (!hasWriter()) return;
    uint8_t* row = m_pixels + size_t(y) * m_rowBytes;
    uint32_t dithered[256];
    if (m_format == kFormatRGBA4444) {
        // Dither a copy in pieces so the caller's row stays as it was.
        for (uint32_t done = 0; done < count; done += 256) {
            const uint32_t piece = count - done < 256 ? count - done : 256;
            std::memcpy(dithered, rgba + done, piece * 4);
            // Passing the pixel's own column and row, not its place in the piece, lets the dither
            // pattern run on across pieces: the second piece of a row starts at x + 256.
            ditherRgba(reinterpret_cast<uint8_t*>(dithered), int32_t(x + done), int32_t(y), piece);
            for (uint32_t i = 0; i < piece; ++i) {
                uint8_t c[4];
                unpackRGBA(dithered[i], c);
                store16(row + (x + done + i) * 2,
                        uint16_t((c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | (c[3] >> 4)));
            }
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t column = x + i;
        uint8_t c[4];
        unpackRGBA(rgba[i], c);
        switch (m_format) {
            case 5:
            case 6:  // GL's 5551: red in the high bits, alpha in bit 0
                // Opaque red read from the source word 0xFC00 arrives as 255, 0, 0, 255 and is
                // stored as 31 << 11 | 1 = 0xF801. Alpha is cut at 128.
                store16(row + column * 2, uint16_t((c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 |
                                                   (c[3] >= 128 ? 1 : 0)));
                break;
            case 7:
                store16(row + column * 2, uint16_t((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)));
                break;
            case 8:
                store16(row + column * 2, uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3)));
                break;
            case 9: {
                uint8_t* p = row + column * 3;
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
                break;
            }
            case 10: {
                uint8_t* p = row + column * 4;
                p[2] = c[0], p[1] = c[1], p[0] = c[2];
                break;
            }
            case 11:
            case 12: {
                uint8_t* p = row + column * 4;
                p[2] = c[0], p[1] = c[1], p[0] = c[2], p[3] = c[3];
                break;
            }
            case 13: {
                uint8_t* p = row + column * 4;
                // The fourth byte is left as it was, here and in layout 10; `readRow` ignores it
                // and answers 255.
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
                break;
            }
            case 14:
                row[column] = c[0];
                break;
            case 15:
                std::memcpy(row + column * 4, &rgba[i], 4);
                break;
            default:
                break;
        }
    }
}

}  // namespace render
