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
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/SfntCharacterFace.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/SfntFont.h"

namespace textclassic {

namespace {

// A font without a movie, or a movie without a player, is skipped quietly, so callers need no null
// checks before reporting bad data.
void outlineSourceSignal(const coreplayer::SCharacter& font) {
    if (font.movie && font.movie->player) font.movie->player->signalResourceLimitHit();
}

// A synthesized italic leans x by a fifth of y.
constexpr float kOutlineSourceSlant = 0.2f;
constexpr float kOutlineSourceUnitsPerEm = 1024.0f;

// Em units to pixels at `size`, leaning for a synthesized italic.
Zunder::MATRIX outlineSourceTransform(const coreplayer::SfntFont& face, float size) {
    // Starting from the identity leaves the other shear and the translation at zero. At size 20
    // both scales are 20 and a synthesized italic gets c = 4, which moves a point one em high by a
    // fifth of an em.
    Zunder::MATRIX transform;
    transform.setFloatIdentity();
    transform.setA(size);
    transform.setD(size);
    if (face.syntheticItalic) transform.setC(kOutlineSourceSlant * size);
    return transform;
}

}  // namespace

// Releasing first means that any failure below leaves the source empty instead of holding the
// previous glyph. The loaded outline is only read here and not freed, unlike the buffer that
// `fromFace` fills.
bool GlyphOutlineSource::fromFontEngine(const coreplayer::SCharacter& font, uint32_t glyph, float size) {
    release();
    const coreplayer::SfntFont* face = font.sfntFont();
    // The negated comparison also refuses NaN. Size must be positive and finite because
    // `fromLoadedOutline` divides by it.
    if (!face || !(size > 0) || !std::isfinite(size)) return false;
    const coreplayer::Outline* loaded = font.loadGlyphOutline(glyph, outlineSourceTransform(*face, size));
    return loaded && fromLoadedOutline(*loaded, glyph, size);
}

bool GlyphOutlineSource::fromFace(const coreplayer::SfntFont& face, coreplayer::FontInstance& instance,
                                  uint32_t glyph, float size) {
    release();
    if (!(size > 0) || !std::isfinite(size)) return false;
    coreplayer::Outline loaded;
    // The conversion runs only after a successful load, and it copies what it keeps into the
    // source's own record, so nothing in `outline` points into `loaded`.
    const bool built =
        coreplayer::loadFaceOutline(instance, glyph, outlineSourceTransform(face, size), loaded) &&
        fromLoadedOutline(loaded, glyph, size);
    // Freed on failure as well as success, since the load or the conversion may fail with a buffer
    // already attached.
    if (loaded.buffer)
        coreplayer::processFontAllocator()->free(coreplayer::processFontAllocator(), loaded.buffer);
    return built;
}

namespace {

// A cubic's pieces are quadratics whose control points lie where each piece's two
// control points point: the error shrinks with the cube of the count, which is chosen
// from the cubic's third difference (pixels) so that it stays under 1/32 pixel.
constexpr float kOutlineSourceCubicTolerance = 1.0f / 32.0f;
// At the cap the tolerance covers 16³ / 32 = 128 pixels of error; a cubic with a larger third
// difference still gets 16 pieces and may exceed 1/32 pixel.
constexpr int kOutlineSourceMostCubicPieces = 16;

struct OutlineSourcePoint {
    float x, y;
};

OutlineSourcePoint outlineSourceLerp(OutlineSourcePoint a, OutlineSourcePoint b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The cubic from `p[0]` through `p[1]`, `p[2]` to `p[3]` (pixels) as curve commands, each
// point scaled by `unit` with y negated.
void outlineSourceCubicAsQuadratics(const OutlineSourcePoint (&p)[4], float unit,
                                    std::vector<OutlineCommand>& commands) {
    // The third difference is zero when the cubic is really a quadratic, which then needs just one
    // piece. The larger of the x and y parts stands for its length.
    const float third = std::max(std::fabs(p[3].x - 3 * p[2].x + 3 * p[1].x - p[0].x),
                                 std::fabs(p[3].y - 3 * p[2].y + 3 * p[1].y - p[0].y));
    // The midpoint quadratic of a cubic is off by at most √3/36 of its third difference.
    const float error = third * 0.0481125f;
    int pieces = 1;
    // For a third difference of 100 pixels the error is about 4.81: five pieces allow 125 / 32 =
    // 3.9, six allow 216 / 32 = 6.75, so the loop stops at six.
    while (pieces < kOutlineSourceMostCubicPieces &&
           error > kOutlineSourceCubicTolerance * float(pieces * pieces * pieces))
        ++pieces;
    OutlineSourcePoint rest[4] = {p[0], p[1], p[2], p[3]};
    for (int piece = 0; piece < pieces; ++piece) {
        // Split off the first 1 / (pieces left) of what is left.
        const float t = 1.0f / float(pieces - piece);
        // De Casteljau's construction: `rest[0]`, ab, abc and the split point control the piece
        // cut off, and the split point, bcd, cd and `rest[3]` control what remains.
        const OutlineSourcePoint ab = outlineSourceLerp(rest[0], rest[1], t),
                                 bc = outlineSourceLerp(rest[1], rest[2], t),
                                 cd = outlineSourceLerp(rest[2], rest[3], t);
        const OutlineSourcePoint abc = outlineSourceLerp(ab, bc, t), bcd = outlineSourceLerp(bc, cd, t);
        // The last piece takes the cubic's end itself, because an interpolated point could differ
        // by rounding and leave a gap before the next segment.
        const OutlineSourcePoint at = piece + 1 == pieces ? rest[3] : outlineSourceLerp(abc, bcd, t);
        const OutlineSourcePoint q[4] = {rest[0], ab, abc, at};
        // This is the quadratic control point that gives back a degree-raised quadratic exactly:
        // there 3(q1 + q2) equals q0 + 4c + q3, so the expression reduces to c.
        const float cx = (3 * (q[1].x + q[2].x) - q[0].x - q[3].x) / 4;
        const float cy = (3 * (q[1].y + q[2].y) - q[0].y - q[3].y) / 4;
        commands.push_back({kOutlineCurveTo, at.x * unit, -at.y * unit, cx * unit, -cy * unit});
        rest[0] = at;
        rest[1] = bcd;
        rest[2] = cd;
    }
}

}  // namespace

// The font engine's records (1 move x y, 2 line x y, 3 quadratic cx cy x y, 4 cubic c1x
// c1y c2x c2y x y, 16.16 pixels at `size`, y downwards) become commands in 1024 units to
// the em with y negated, a cubic as quadratics; a record of another type ends the glyph
// as unusable.
bool GlyphOutlineSource::fromLoadedOutline(const coreplayer::Outline& loadedOutline, uint32_t glyph,
                                           float size) {
    const coreplayer::Outline* loaded = &loadedOutline;
    if (!loaded->buffer || loaded->wordCount == 0) return false;
    // The counts serve to detect an empty glyph and to reserve space. The walk below is bounded by
    // `wordCount` instead, and a cubic may push up to 16 commands, so the vector can outgrow the
    // reservation.
    const uint32_t elements = loaded->moves + loaded->lines + loaded->quads + loaded->cubics;
    if (elements == 0) return false;

    // Turns 16.16 pixels into 1024ths of an em. At size 32 one pixel (65536) becomes 1024 / 32 =
    // 32 units.
    const float unit = kOutlineSourceUnitsPerEm / (size * 65536.0f);
    std::vector<OutlineCommand> commands;
    commands.reserve(elements);
    uint32_t contours = 0;
    const uint32_t* word = loaded->buffer;
    const uint32_t* end = loaded->buffer + loaded->wordCount;
    // The words are unsigned, so the cast to int32_t restores negative coordinates. The lambdas
    // capture `word` by reference and therefore index into whichever record the loop has reached.
    auto x = [&](size_t at) { return float(int32_t(word[at])) * unit; };
    auto y = [&](size_t at) { return -float(int32_t(word[at])) * unit; };
    auto pixels = [&](size_t at) {
        return OutlineSourcePoint{float(int32_t(word[at])) / 65536.0f,
                                  float(int32_t(word[at + 1])) / 65536.0f};
    };
    // The end of the previous record, in pixels with y not yet negated. A cubic record does not
    // store its own start, so the pen supplies it.
    OutlineSourcePoint pen{0, 0};
    while (word < end) {
        const uint32_t type = word[0];
        // Record length including the type word. An unknown type is given three words only to get
        // past this step, and is refused below.
        const ptrdiff_t words = type == coreplayer::kPathCubic ? 7 : type == coreplayer::kPathQuad ? 5 : 3;
        // Must come before any coordinate is read, since the loop condition guarantees only the
        // type word.
        if (end - word < words) return false;
        if (type == coreplayer::kPathMove) {
            commands.push_back({kOutlineMoveTo, x(1), y(2), 0, 0});
            contours++;
        } else if (type == coreplayer::kPathLine) {
            commands.push_back({kOutlineLineTo, x(1), y(2), 0, 0});
        } else if (type == coreplayer::kPathQuad) {
            commands.push_back({kOutlineCurveTo, x(3), y(4), x(1), y(2)});
        } else if (type == coreplayer::kPathCubic) {
            const OutlineSourcePoint cubic[4] = {pen, pixels(1), pixels(3), pixels(5)};
            // The points are already in pixels, so the 16.16 factor is taken back out of the
            // scale, leaving 1024 / size.
            outlineSourceCubicAsQuadratics(cubic, unit * 65536.0f, commands);
        } else {
            return false;
        }
        // The end point is the last pair of every record, at word 1 of a move or line, 3 of a
        // quadratic and 5 of a cubic.
        pen = pixels(size_t(words) - 2);
        word += words;
    }
    if (commands.empty()) return false;
    const uint64_t bytes = uint64_t(commands.size()) * sizeof(OutlineCommand);
    outline.commands = static_cast<OutlineCommand*>(Maravex::allocateRecord(bytes, false));
    if (!outline.commands) return false;
    std::memcpy(outline.commands, commands.data(), bytes);
    outline.type = kFilledGlyph;
    outline.strokeWidth = 0;
    const coreplayer::FontBox& box = loaded->box;
    // Negating y swaps the vertical bounds: a box from −20 to 5 becomes −5 to 20 before scaling.
    outline.xMin = float(box.xMin) * unit;
    outline.yMin = -float(box.yMax) * unit;
    outline.xMax = float(box.xMax) * unit;
    outline.yMax = -float(box.yMin) * unit;
    outline.unitsPerEm = kOutlineSourceUnitsPerEm;
    // Here the record's code is the glyph index, whereas `fromShape` stores the character code.
    outline.code = glyph;
    outline.contourCount = contours;
    outline.commandCount = uint32_t(commands.size());
    outline.zones = AlignmentZones();
    return true;
}

// Resetting the whole record also drops the freed pointer, so a later release, from the destructor
// or the next build, does not free the same commands again.
void GlyphOutlineSource::release() {
    Zunder::systemFree(outline.commands);
    outline = GlyphOutline();
}

bool GlyphOutlineSource::fromShape(const coreplayer::SCharacter& font, uint32_t code) {
    release();
    coreplayer::ScriptPlayer* movie = font.movie;
    if (!movie || !movie->parser.buffer || font.dataPos < 0) return false;
    // Coordinates are summed as integers in the font's own units and divided by q only when a
    // command or the box is written, so rounding does not build up along a contour.
    const float q = font.tagCode == coreplayer::TagCode::DefineFont3 ? 20.0f : 1.0f;
    // The font's range is clamped to the buffer, with 64-bit sums so that a huge stored length
    // cannot wrap.
    const int64_t dataEnd =
        std::min<int64_t>(int64_t(font.dataPos) + int64_t(font.dataLength), movie->parser.bufferLength());
    const int64_t dataLength = dataEnd - font.dataPos;
    // The offset table has one entry more than there are glyphs; the extra one locates the code
    // table. Offsets count from `dataPos`.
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
    // An offset equal to the length is refused, because at least the byte with the bit counts has
    // to be read there.
    if (offset < 0 || offset >= dataLength) {
        outlineSourceSignal(font);
        return false;
    }

    coreplayer::SParser parser;
    // The end given is that of the font's data, not the next glyph's offset, so a glyph normally
    // stops at its own end record.
    parser.attachShared(movie->parser, int32_t(font.dataPos + offset), int32_t(dataEnd));
    // The high half holds the fill bit count and the low half the line bit count: 0x10 means one
    // fill bit and no line bits.
    const uint8_t bits = parser.getByte();
    const int fillBits = bits >> 4, lineBits = bits & 15;
    std::vector<OutlineCommand> commands;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool boxed = false, moved = false, haveReference = false, malformed = false;
    int64_t x = 0, y = 0, referenceX = 0, referenceY = 0;
    uint32_t contours = 0;
    // The first point seeds the box so that it does not stretch to the origin. Edge ends and curve
    // control points are passed in but moves are not, so the box can be larger than the curve.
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
            // Flag 1 is a move, 2 and 4 are the fills, 8 is the line and 16 is new styles. No flag
            // at all is the end record.
            const uint32_t flags = parser.getBits(5);
            if (flags == 0) break;
            if (flags & 16) {
                malformed = true;
                break;
            }
            if (flags & 1) {
                const int moveBits = int(parser.getBits(5));
                // Moves are absolute positions from the glyph's origin and replace x and y, while
                // edges add to them.
                x = parser.getSBits(moveBits);
                y = parser.getSBits(moveBits);
                // A move back to the reference point writes no command and clears the reference,
                // so the next move sets a new one. With moves to A, B, A, C, the first two are
                // written, the second A is dropped, and C is written and becomes the reference.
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
            // The style indexes are read only to keep the bit position right for the next record;
            // their values are not used.
            if (flags & 2) parser.getBits(fillBits);
            if (flags & 4) parser.getBits(fillBits);
            if (flags & 8) parser.getBits(lineBits);
            continue;
        }
        const bool straight = parser.getBit();
        // Four bits plus two give widths from 2 to 17 bits.
        const int edgeBits = int(parser.getBits(4)) + 2;
        if (straight) {
            int64_t dx = 0, dy = 0;
            // The first bit marks a line with both deltas. Otherwise a second bit picks vertical
            // (set) or horizontal (clear), and the other delta stays zero.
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
            // The control point is relative to the pen and the end point to the control point:
            // from (0, 0), deltas (10, 0) and (0, 10) give control (10, 0) and end (10, 10).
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
    // A glyph with no edges, such as a space, fails here without a signal, since its data is
    // valid.
    if (commands.size() < 2) return false;
    const uint64_t bytes = uint64_t(commands.size()) * sizeof(OutlineCommand);
    outline.commands = static_cast<OutlineCommand*>(Maravex::allocateRecord(bytes, false));
    std::memcpy(outline.commands, commands.data(), bytes);
    outline.type = kFilledGlyph;
    outline.strokeWidth = 0;
    // As the y axis is negated, the bounds trade places: for DefineFont3, y from −14000 to 2000
    // gives −100 to 700.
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
