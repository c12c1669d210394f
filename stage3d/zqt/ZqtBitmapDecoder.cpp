/*
 * Lays out a decoded texture as one bitmap by running the ZQT decoder and copying its pixels. The
 * constructor decodes once for `Rgba`, and `readHeader` derives the size and alpha from that
 * result, which `decode` needs before it can allocate the bitmap. Formats 0 and 1 are drawn
 * straight from this first result, while for the block formats 2 to 5 the decoder runs again for
 * each family. `drawLevels` reads whatever the decoder holds at that moment, so each run must be
 * drawn before the next one replaces the output.
 */
#include "stage3d/zqt/ZqtBitmapDecoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/image/ImageStream.h"
#include "render/bitmaps/SBitmapCore.h"

namespace stage3d {

namespace {

uint32_t formatFamilyCode(uint8_t formatByte) {
    return formatByte & 15;
}

bool isBlockSheet(uint32_t code) {
    return code >= 2 && code <= 5;
}

// The top-left corner of a cube face in the cross of a level of side s.
void facePosition(uint32_t face, uint32_t side, uint32_t& x, uint32_t& y) {
    // Entries are in units of the face side: with side 16, face 4 goes to (48, 16).
    static constexpr uint8_t kCross[6][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {3, 1}, {1, 1}};
    x = kCross[face][0] * side;
    y = kCross[face][1] * side;
}

}  // namespace

// The decoder is told to accept the compressed alpha formats 4 and 5, and to take a block with the
// short header as version 0. A refused block is not reported here; `m_decoded` carries the result
// to `readHeader`.
ZqtBitmapDecoder::ZqtBitmapDecoder(const uint8_t* data, size_t length, render::SBitmapCore* bitmap,
                                   int32_t applicationSwfVersion)
    : m_bitmap(bitmap), m_decoder(applicationSwfVersion, data, length, true, 0) {
    m_decoded = m_decoder.decode(ZqtTarget::Rgba);
}

bool ZqtBitmapDecoder::readHeader(uint8_t* headerRead) {
    if (!m_decoded) return false;
    const int32_t width = 1 << m_decoder.log2Width(), height = 1 << m_decoder.log2Height();
    const uint32_t code = formatFamilyCode(m_decoder.formatByte());
    const int32_t cube = m_decoder.isCube() ? 1 : 0;
    // A 64 x 32 cube in a block format gives 64 x 3 x 4 = 768 by (32 + 16) x 3 = 144.
    m_width = width * (isBlockSheet(code) ? 3 : 1) * (cube ? 4 : 1);
    m_height = (height + height / 2) * (cube ? 3 : 1);
    m_alpha = code == 1 || code == 4 || code == 5;
    if (headerRead) *headerRead = 1;
    return true;
}

bool ZqtBitmapDecoder::decode() {
    if (!m_bitmap || !readHeader()) return false;
    if (!m_bitmap->allocBits(render::SBitmapCore::kARGB32, m_width, m_height, nullptr, false, false))
        return false;
    m_bitmap->transparent = m_alpha ? 1 : 0;
    // From here on every return has to unlock the bitmap first.
    m_bitmap->lockBits(true);
    uint8_t* pixels = m_bitmap->getBits();
    if (!pixels) {
        m_bitmap->unlockBits();
        return false;
    }
    const int64_t rowBytes = m_bitmap->rowBytes.get();
    // The format byte as the decoder read it, from either header form.
    const uint32_t code = formatFamilyCode(m_decoder.formatByte());
    bool drawn = true;
    if (code <= 5) {
        // The fill comes before any drawing because `drawLevels` skips empty levels and leaves the
        // gaps of the layout alone. It goes row by row since the bitmap's stride need not equal
        // the width times 4.
        for (int32_t y = 0; y < m_height; ++y)
            std::memset(pixels + y * rowBytes, m_alpha ? 0x00 : 0xFF, size_t(m_width) * 4);
        if (!isBlockSheet(code)) {
            drawn = drawLevels(0, pixels, rowBytes);
        } else {
            // The array order is the column order on the sheet.
            const ZqtTarget families[3] = {ZqtTarget::DxtToRgba, ZqtTarget::PvrtcToRgba,
                                           ZqtTarget::Etc1ToRgba};
            for (uint32_t column = 0; column < 3 && drawn; ++column)
                drawn = m_decoder.decode(families[column]) && drawLevels(column, pixels, rowBytes);
        }
    }
    m_bitmap->unlockBits();
    return drawn;
}

// Copies every face of every non-empty level of the decoder's output to its place in
// family column `column`. Formats 0 and 1 come out as red, green, blue, alpha bytes and
// the CPU targets as blue, green, red, alpha; both become premultiplied words.
bool ZqtBitmapDecoder::drawLevels(uint32_t column, uint8_t* pixels, int64_t rowBytes) {
    const bool rgbaBytes = !isBlockSheet(formatFamilyCode(m_decoder.formatByte()));
    const bool cube = m_decoder.isCube();
    const uint32_t textureWidth = 1u << m_decoder.log2Width(), textureHeight = 1u << m_decoder.log2Height();
    const uint32_t columnWidth = textureWidth * (cube ? 4 : 1);
    uint32_t levelX = column * columnWidth;
    for (uint32_t level = 0; level < m_decoder.levelCount(); ++level) {
        const uint32_t width = std::max(1u, textureWidth >> level),
                       height = std::max(1u, textureHeight >> level);
        const uint32_t levelY = level == 0 ? 0 : textureHeight * (cube ? 3 : 1);
        if (level == 0) levelX = column * columnWidth;
        if (!m_decoder.levelEmpty(level)) {
            for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
                uint32_t faceX = 0, faceY = 0;
                if (cube) facePosition(face, width, faceX, faceY);
                const uint32_t x = levelX + faceX, y = levelY + faceY;
                // The sums are widened to 64 bits so that they cannot wrap before the comparison.
                if (uint64_t(x) + width > uint32_t(m_width) || uint64_t(y) + height > uint32_t(m_height))
                    return false;
                const uint8_t* source = m_decoder.levelData(level, face);
                for (uint32_t row = 0; row < height; ++row) {
                    uint32_t* out = reinterpret_cast<uint32_t*>(pixels + (y + row) * rowBytes) + x;
                    const uint8_t* in = source + size_t(row) * width * 4;
                    for (uint32_t i = 0; i < width; ++i, in += 4) {
                        const uint32_t red = rgbaBytes ? in[0] : in[2], blue = rgbaBytes ? in[2] : in[0];
                        const uint32_t word = uint32_t(in[3]) << 24 | red << 16 | uint32_t(in[1]) << 8 | blue;
                        // Without alpha the source's alpha byte is ignored and forced to 255.
                        out[i] = m_alpha ? codecs::premultipliedArgb(word) : word | 0xFF000000u;
                    }
                }
            }
        }
        // Level 1 starts at the column's left edge; each later one a level width (four
        // for a cube) further right.
        if (level >= 1) levelX += width * (cube ? 4 : 1);
    }
    return true;
}

}  // namespace stage3d
