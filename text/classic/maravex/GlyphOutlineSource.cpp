// Glyph shapes of embedded fonts as engine outlines. A glyph's records hold one fill
// bit field and no line bits; style changes only select the fill, and a record with
// new styles is malformed in a glyph.

#include "text/classic/maravex/GlyphOutlineSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/SParser.h"
#include "player/ScriptPlayer.h"
#include "player/TagCode.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/SfntFont.h"

namespace textclassic {

namespace {

void outlineSourceSignal(const coreplayer::SCharacter& font) {
    if (font.movie && font.movie->player) font.movie->player->signalResourceLimitHit();
}

// A synthesized italic leans x by a fifth of y.
constexpr float kOutlineSourceSlant = 0.2f;
constexpr float kOutlineSourceUnitsPerEm = 1024.0f;

}  // namespace

// The font engine's records (1 move x y, 2 line x y, 3 quadratic cx cy x y, 16.16 pixels
// at `size`, y downwards) become commands in 1024 units to the em with y negated. Outline
// format 1 gives no cubic; a record of another type ends the glyph as unusable.
bool GlyphOutlineSource::fromFontEngine(const coreplayer::SCharacter& font, uint32_t glyph, float size) {
    release();
    const coreplayer::SfntFont* face = font.sfntFont();
    if (!face || !(size > 0) || !std::isfinite(size)) return false;
    Zunder::MATRIX transform;
    transform.setFloatIdentity();
    transform.setA(size);
    transform.setD(size);
    if (face->syntheticItalic) transform.setC(kOutlineSourceSlant * size);
    const coreplayer::Outline* loaded = font.loadGlyphOutline(glyph, transform);
    if (!loaded || !loaded->buffer || loaded->wordCount == 0) return false;
    const uint32_t elements = loaded->moves + loaded->lines + loaded->quads;
    if (elements == 0 || loaded->cubics != 0) return false;

    const float unit = kOutlineSourceUnitsPerEm / (size * 65536.0f);
    std::vector<OutlineCommand> commands;
    commands.reserve(elements);
    uint32_t contours = 0;
    const uint32_t* word = loaded->buffer;
    const uint32_t* end = loaded->buffer + loaded->wordCount;
    auto x = [&](size_t at) { return float(int32_t(word[at])) * unit; };
    auto y = [&](size_t at) { return -float(int32_t(word[at])) * unit; };
    while (word < end) {
        const uint32_t type = word[0];
        const ptrdiff_t words = type == coreplayer::kPathQuad ? 5 : 3;
        if (end - word < words) return false;
        if (type == coreplayer::kPathMove) {
            commands.push_back({kOutlineMoveTo, x(1), y(2), 0, 0});
            contours++;
        } else if (type == coreplayer::kPathLine) {
            commands.push_back({kOutlineLineTo, x(1), y(2), 0, 0});
        } else if (type == coreplayer::kPathQuad) {
            commands.push_back({kOutlineCurveTo, x(3), y(4), x(1), y(2)});
        } else {
            return false;
        }
        word += words;
    }
    if (commands.empty()) return false;
    const uint64_t bytes = uint64_t(commands.size()) * sizeof(OutlineCommand);
    outline.commands = static_cast<OutlineCommand*>(Maravex::allocateRecord(bytes, false));
    std::memcpy(outline.commands, commands.data(), bytes);
    outline.type = kFilledGlyph;
    outline.strokeWidth = 0;
    const coreplayer::FontBox& box = loaded->box;
    outline.xMin = float(box.xMin) * unit;
    outline.yMin = -float(box.yMax) * unit;
    outline.xMax = float(box.xMax) * unit;
    outline.yMax = -float(box.yMin) * unit;
    outline.unitsPerEm = kOutlineSourceUnitsPerEm;
    outline.code = glyph;
    outline.contourCount = contours;
    outline.commandCount = uint32_t(commands.size());
    outline.zones = AlignmentZones();
    return true;
}

void GlyphOutlineSource::release() {
    Zunder::systemFree(outline.commands);
    outline = GlyphOutline();
}

bool GlyphOutlineSource::fromShape(const coreplayer::SCharacter& font, uint32_t code) {
    release();
    coreplayer::ScriptPlayer* movie = font.movie;
    if (!movie || !movie->parser.buffer || font.dataPos < 0) return false;
    const float q = font.tagCode == coreplayer::TagCode::DefineFont3 ? 20.0f : 1.0f;
    const int64_t dataEnd =
        std::min<int64_t>(int64_t(font.dataPos) + int64_t(font.dataLength), movie->parser.bufferLength());
    const int64_t dataLength = dataEnd - font.dataPos;
    const int64_t codeTable = Maravex::glyphOffsetEntry(font, font.glyphCount, dataEnd);
    if (codeTable < 0 || codeTable > dataLength) {
        outlineSourceSignal(font);
        return false;
    }
    // The code table as the font's definition read it; the first glyph of the code wins.
    int64_t index = -1;
    for (size_t n = 0; n < font.glyphCodes.size() && index < 0; n++)
        if (font.glyphCodes[n] == code) index = int64_t(n);
    if (index < 0) return false;
    const int64_t offset = Maravex::glyphOffsetEntry(font, index, dataEnd);
    if (offset < 0 || offset >= dataLength) {
        outlineSourceSignal(font);
        return false;
    }

    coreplayer::SParser parser;
    parser.attachShared(movie->parser, int32_t(font.dataPos + offset), int32_t(dataEnd));
    const uint8_t bits = parser.getByte();
    const int fillBits = bits >> 4, lineBits = bits & 15;
    std::vector<OutlineCommand> commands;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool boxed = false, moved = false, haveReference = false, malformed = false;
    int64_t x = 0, y = 0, referenceX = 0, referenceY = 0;
    uint32_t contours = 0;
    auto widen = [&](int64_t px, int64_t py) {
        const float fx = float(px), fy = float(py);
        if (!boxed) {
            xMin = xMax = fx;
            yMin = yMax = fy;
            boxed = true;
        }
        xMin = std::min(xMin, fx);
        xMax = std::max(xMax, fx);
        yMin = std::min(yMin, fy);
        yMax = std::max(yMax, fy);
    };
    parser.initBits();
    // Every record takes at least six bits, so the data bounds the walk.
    for (;;) {
        if (parser.overrun) break;
        if (!parser.getBit()) {
            const uint32_t flags = parser.getBits(5);
            if (flags == 0) break;
            if (flags & 16) {
                malformed = true;
                break;
            }
            if (flags & 1) {
                const int moveBits = int(parser.getBits(5));
                x = parser.getSBits(moveBits);
                y = parser.getSBits(moveBits);
                if (moved && haveReference && x == referenceX && y == referenceY) {
                    haveReference = false;
                } else {
                    commands.push_back({kOutlineMoveTo, float(x) / q, -float(y) / q, 0, 0});
                    contours++;
                    if (!haveReference) {
                        referenceX = x;
                        referenceY = y;
                        haveReference = true;
                    }
                    moved = true;
                }
            }
            if (flags & 2) parser.getBits(fillBits);
            if (flags & 4) parser.getBits(fillBits);
            if (flags & 8) parser.getBits(lineBits);
            continue;
        }
        const bool straight = parser.getBit();
        const int edgeBits = int(parser.getBits(4)) + 2;
        if (straight) {
            int64_t dx = 0, dy = 0;
            if (parser.getBit()) {
                dx = parser.getSBits(edgeBits);
                dy = parser.getSBits(edgeBits);
            } else if (parser.getBit()) {
                dy = parser.getSBits(edgeBits);
            } else {
                dx = parser.getSBits(edgeBits);
            }
            x += dx;
            y += dy;
            widen(x, y);
            commands.push_back({kOutlineLineTo, float(x) / q, -float(y) / q, 0, 0});
        } else {
            const int64_t cx = x + parser.getSBits(edgeBits), cy = y + parser.getSBits(edgeBits);
            x = cx + parser.getSBits(edgeBits);
            y = cy + parser.getSBits(edgeBits);
            widen(cx, cy);
            widen(x, y);
            commands.push_back({kOutlineCurveTo, float(x) / q, -float(y) / q, float(cx) / q, -float(cy) / q});
        }
    }
    if (parser.overrun || malformed) {
        outlineSourceSignal(font);
        return false;
    }
    if (commands.size() < 2) return false;
    const uint64_t bytes = uint64_t(commands.size()) * sizeof(OutlineCommand);
    outline.commands = static_cast<OutlineCommand*>(Maravex::allocateRecord(bytes, false));
    std::memcpy(outline.commands, commands.data(), bytes);
    outline.type = kFilledGlyph;
    outline.strokeWidth = 0;
    outline.xMin = xMin / q;
    outline.yMin = -yMax / q;
    outline.xMax = xMax / q;
    outline.yMax = -yMin / q;
    outline.unitsPerEm = 1024.0f;
    outline.code = code;
    outline.contourCount = contours;
    outline.commandCount = uint32_t(commands.size());
    outline.zones = AlignmentZones();
    return true;
}

}  // namespace textclassic
