#pragma once
// A ZQT texture shown as a bitmap (bitmap decode kind 5): a contact sheet of every mip
// level and cube face, and for the block formats the DXT, PVRTC and ETC1 families side
// by side, each decoded on the CPU by the ZQT decoder.
//
// Sheet layout, with W x H the texture's size: W wide and H + H/2 high, three times as
// wide for the block formats 2 to 5 (one column per family, DXT, PVRTC, ETC1) and, for
// a cube, four times as wide and three times as high as that. Level 0 of a column sits
// at its top-left corner; levels 1 on follow in one row below it (y = H, or 3H for a
// cube), each placed the previous level's width further right (four widths for a
// cube). A cube level is a cross of its faces, s its side: face 3 at (s, 0); faces 0, 5,
// 1, 4 at (0, s), (s, s), (2s, s), (3s, s); face 2 at (s, 2s). Areas without data keep
// the fill: transparent for the alpha formats 1, 4 and 5, else opaque white.
//
// The sheet's pixels are the bitmap's premultiplied 0xAARRGGBB words.

#include <cstddef>
#include <cstdint>

#include "stage3d/zqt/ZqtDecoder.h"

namespace render {
class SBitmapCore;
}

namespace stage3d {

class ZqtBitmapDecoder {
public:
    // Decodes the block at once (target `Rgba`) and keeps the result for `readHeader`.
    // `data` stays the caller's and must outlive the decoder; `bitmap` is not owned.
    ZqtBitmapDecoder(const uint8_t* data, size_t length, render::SBitmapCore* bitmap,
                     int32_t applicationSwfVersion);
    virtual ~ZqtBitmapDecoder() = default;
    ZqtBitmapDecoder(const ZqtBitmapDecoder&) = delete;
    ZqtBitmapDecoder& operator=(const ZqtBitmapDecoder&) = delete;

    // False when the block was refused; else the sheet's size and alpha are known and
    // `headerRead` (when given) is set to 1.
    bool readHeader(uint8_t* headerRead = nullptr);
    // Draws the sheet into the bitmap; false when a family fails to decode or a level
    // would land outside the sheet.
    bool decode();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool hasAlpha() const { return m_alpha; }

private:
    bool drawLevels(uint32_t column, uint8_t* pixels, int64_t rowBytes);

    render::SBitmapCore* m_bitmap;
    int32_t m_width = 0, m_height = 0;
    bool m_alpha = false;
    ZqtDecoder m_decoder;
    bool m_decoded;
};

}  // namespace stage3d
