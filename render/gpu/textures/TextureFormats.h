#pragma once
// The texture formats of the drawing context: how pixels of each source layout are
// stored in GL, and the converters that move rows of each layout to and from bytes R,
// G, B, A. Index 16 is the end of the table and means "no format" on a texture.
//
// A format's `alias` is the entry whose GL format its textures really use; palette
// layouts (0-3) are stored as 32-bit BGRA (11). `swappable` says the stored red and blue
// are exchanged relative to what GL reads as RGBA, which the fill programs undo.
//
// The 16-bit layouts 5 and 6 are read from sources as A1 R5 G5 B5 (alpha in bit 15),
// while GL's 5551 type wants alpha in bit 0; their writers therefore write GL's order,
// and a source of those layouts always goes through conversion on upload.

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

#include "render/gpu/textures/RowScaler.h"

namespace render {

struct TextureFormatEntry {
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t alias;
    uint8_t bitsPerPixel;
    uint8_t swappable;
};

constexpr uint32_t kTextureFormatCount = 16;
constexpr uint32_t kNoTextureFormat = 16;
enum TextureFormatIndex : uint32_t {
    kFormatPalette1 = 0,
    kFormatPalette8 = 3,
    kFormatRGBA4444 = 4,
    kFormatARGB1555 = 5,
    kFormatARGB1555Alt = 6,
    kFormatXRGB1555 = 7,
    kFormatRGB565 = 8,
    kFormatRGB888 = 9,
    kFormatBGRX8888 = 10,
    kFormatBGRA8888 = 11,
    kFormatBGRA8888Alt = 12,
    kFormatRGBX8888 = 13,
    kFormatAlpha8 = 14,
    kFormatRGBA8888 = 15,
};

// The 17 entries as they are before the drawing context adapts them to its driver.
extern const TextureFormatEntry kTextureFormatTable[kTextureFormatCount + 1];

// Whether a source of `sourceFormat` reaches a texture of `textureFormat` only through
// conversion even with equal formats (the two 1555 layouts).
bool formatNeedsConversion(uint32_t sourceFormat, uint32_t textureFormat);

// Rows of one pixel buffer in one layout, read and written as bytes R, G, B, A (one
// 32-bit word per pixel, in memory order). Palette layouts have no writer: writing
// them stores nothing.
class PixelConverter final : public PixelAccessor {
public:
    PixelConverter(uint32_t format, uint8_t* pixels, size_t rowBytes, const uint32_t* palette = nullptr,
                   uint32_t width = 0, uint32_t height = 0);

    void readRow(uint32_t x, uint32_t y, uint32_t* rgba, uint32_t count) override;
    void writeRow(uint32_t x, uint32_t y, const uint32_t* rgba, uint32_t count) override;
    bool hasWriter() const { return m_format > kFormatPalette8 && m_format < kTextureFormatCount; }

private:
    uint32_t m_format;
    uint8_t* m_pixels;
    size_t m_rowBytes;
    const uint32_t* m_palette;
};

}  // namespace render
