// Glyph shapes of embedded fonts as engine outlines. A glyph's records hold one fill
// bit field and no line bits; style changes only select the fill, and a record with
// new styles is malformed in a glyph.

#include "text/classic/maravex/GlyphOutlineSource.h"

#include <algorithm>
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

namespace textclassic {

namespace {

void outlineSourceSignal(const coreplayer::SCharacter& font) {
    if (font.movie && font.movie->player) font.movie->player->signalResourceLimitHit();
}

}  // namespace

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
