// Font identities, outline sizes, pen quantisation and LCD skip counts of the glyph
// drawing code.

#include "text/classic/maravex/MaravexFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "text/layout/UnicodeProperties.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/SfntFont.h"

namespace textclassic::Maravex {

namespace {

uint32_t fontsLittle16(const uint8_t* data) {
    return uint32_t(data[0]) | uint32_t(data[1]) << 8;
}

constexpr uint32_t kFontsHeadTag = 0x68656164;  // 'head'

// Beyond 2^22 a float has no eighths left to round to.
constexpr float kFontsLargestPen = 4194304.0f;

// Rounds to multiples of 1 / `steps`, with `bias` counted in those steps: 2.3 with 8 steps and
// bias 4 is 18.4 + 4, rounded to 22, giving 2.75. The negated test also returns NaN unchanged.
float fontsRoundTo(float value, float steps, float bias) {
    if (!(std::fabs(value) < kFontsLargestPen)) return value;
    return float(std::lrintf(value * steps + bias)) / steps;
}

}  // namespace

// Mixes in four bytes per round as two little-endian halves, then the one to three left over, then
// scrambles the result. Bytes are assembled by hand, so the hash does not depend on the machine's
// byte order. Empty or null data gives 0, the value `fontIdentity` treats as not yet computed.
uint32_t superFastHash(const uint8_t* data, uint32_t length) {
    uint32_t hash = length;
    if (length == 0 || !data) return 0;
    const uint32_t remainder = length & 3;
    for (uint32_t blocks = length >> 2; blocks > 0; blocks--, data += 4) {
        hash += fontsLittle16(data);
        const uint32_t mixed = (fontsLittle16(data + 2) << 11) ^ hash;
        hash = (hash << 16) ^ mixed;
        hash += hash >> 11;
    }
    switch (remainder) {
        case 3:
            hash += fontsLittle16(data);
            hash ^= hash << 16;
            // The odd byte is sign-extended, so 0x80 enters as 0xFFFFFF80. Reading it as unsigned
            // would change the identities.
            hash ^= uint32_t(int32_t(int8_t(data[2]))) << 18;
            hash += hash >> 11;
            break;
        case 2:
            hash += fontsLittle16(data);
            hash ^= hash << 11;
            hash += hash >> 17;
            break;
        case 1:
            hash += uint32_t(int32_t(int8_t(data[0])));
            hash ^= hash << 10;
            hash += hash >> 1;
            break;
        default:
            break;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 2;
    hash += hash >> 15;
    hash ^= hash << 10;
    return hash;
}

// Reads entry `index` of the table at `dataPos`, four bytes wide or two, or gives −1 when it does
// not fit before `dataEnd`. The movie and its buffer must exist, which both callers check first.
int64_t glyphOffsetEntry(const coreplayer::SCharacter& font, int64_t index, int64_t dataEnd) {
    const bool wide = font.fontFlags & coreplayer::SCharacter::kFontWideOffsets;
    const int64_t size = wide ? 4 : 2;
    const int64_t at = int64_t(font.dataPos) + index * size;
    if (index < 0 || font.dataPos < 0 || at + size > dataEnd) return -1;
    const uint8_t* e = font.movie->parser.buffer->data + at;
    return wide ? int64_t(uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24)
                : int64_t(fontsLittle16(e));
}

uint32_t fontIdentity(coreplayer::SCharacter& font) {
    // The hash is kept in the font, so the data is walked once; a result of 0 is not remembered
    // and is computed again.
    if (font.maravexIdentity != 0) return font.maravexIdentity;
    coreplayer::ScriptPlayer* movie = font.movie;
    if (!movie || !movie->parser.buffer || font.dataPos < 0) return 0;
    const int64_t bufferLength = movie->parser.bufferLength();
    const int64_t start = font.dataPos;
    const int64_t end = std::min<int64_t>(start + int64_t(font.dataLength), bufferLength);
    const uint8_t* bytes = movie->parser.buffer->data;
    int64_t from = start, to = end;
    if (font.tagCode != coreplayer::TagCode::DefineFont4) {
        const int64_t entrySize = font.fontFlags & coreplayer::SCharacter::kFontWideOffsets ? 4 : 2;
        // Only the glyph shapes between the offset table and the code table are hashed. With 100
        // glyphs and two-byte entries they start 202 bytes in.
        from = start + int64_t(font.glyphCount + 1) * entrySize;
        const int64_t codeTableOffset = glyphOffsetEntry(font, font.glyphCount, end);
        to = start + codeTableOffset;
        if (codeTableOffset < 0 || to < from || to > end) {
            if (movie->player) movie->player->signalResourceLimitHit();
            return 0;
        }
    }
    // Reached with a negative range when the data position lies beyond the end of the buffer.
    if (to < from) return 0;
    font.maravexIdentity = superFastHash(bytes + from, uint32_t(to - from));
    return font.maravexIdentity;
}

uint32_t faceIdentity(const coreplayer::SfntFont& face) {
    coreplayer::FontSource* source = face.source;
    if (!source) return 0;
    // The face's whole data when it is held in memory, else its header table (whose
    // checksum covers the font file).
    uint32_t identity = 0;
    if (source->kind == coreplayer::kEmbeddedFontSource) {
        const auto* container = reinterpret_cast<const coreplayer::SfntContainer*>(source);
        // The hash takes a 32-bit length, so longer data gets no identity instead of a truncated
        // one.
        if (!container->data || container->dataLength > UINT32_MAX) return 0;
        identity = superFastHash(container->data, uint32_t(container->dataLength));
    } else {
        coreplayer::FontStatus status = 0;
        uint32_t length = 0;
        const uint8_t* head = source->getTableData ? source->getTableData(&status, source, face.faceIndex,
                                                                          kFontsHeadTag, &length)
                                                   : nullptr;
        if (!head || status != 0) return 0;
        identity = superFastHash(head, length);
    }
    if (face.faceIndex == 0 && !face.syntheticBold && !face.syntheticItalic) return identity;
    // Another face of the data, or synthesized styles, draw other outlines.
    uint8_t mixed[16];
    const uint32_t words[4] = {identity, face.faceIndex, face.syntheticBold, face.syntheticItalic};
    // The words are spread out low byte first, which keeps the second hash independent of byte
    // order too.
    for (int i = 0; i < 16; ++i) mixed[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    return superFastHash(mixed, sizeof(mixed));
}

float settledAngle(uint32_t gridFit, float angle) {
    return gridFit != kGridFitNone && std::fabs(angle) < 0.001f ? 0.0f : angle;
}

uint32_t renderGridFit(uint32_t gridFit, float angle, uint32_t rootSwfVersion, uint32_t code) {
    // The comparison is exact, so a tiny angle turns fitting off unless `settledAngle` has already
    // snapped it to zero.
    if (angle != 0.0f) return kGridFitNone;
    if (gridFit == kGridFitPixel && rootSwfVersion >= 10) {
        const uint32_t script = coreplayer::scriptOf(code);
        if (script == coreplayer::kScriptHan || script == coreplayer::kScriptHiragana)
            return kGridFitAutomatic;
    }
    return gridFit;
}

int32_t quantisedDegrees(float angle) {
    // A quarter turn of 1.5708 comes to about 90.02 and rounds to 90.
    const float degrees = angle / 3.141f * 180.0f;
    // The negated test catches NaN as well, and the bound keeps the conversion within int32_t.
    if (!(std::fabs(degrees) < 2147483520.0f)) return 1;  // no multiple of 90 beyond reach
    return int32_t(std::lrint(degrees));
}

namespace {

bool fontsMultipleOf90(int32_t degrees, bool* upright) {
    if (degrees % 90 != 0) return false;
    // The remainder of a negative number is negative in C++, hence the added turn: −90 becomes
    // 270, which is sideways, and −180 becomes 180, which is upright. `upright` is written only
    // for multiples of 90.
    const int32_t turn = ((degrees % 360) + 360) % 360;
    *upright = turn == 0 || turn == 180;
    return true;
}

}  // namespace

float hintedOutlineSize(uint32_t gridFit, int32_t degrees, uint16_t quarterSize, float xScale, float yScale) {
    bool upright = false;
    if ((gridFit != kGridFitPixel && gridFit != kGridFitSubpixel) || !fontsMultipleOf90(degrees, &upright))
        return 1024.0f;
    // The size comes in quarters: 50 at scale 1 is 12.5 pixels. A sideways glyph has its height
    // along x, so it takes the x scale.
    return float(quarterSize) * (upright ? yScale : xScale) / 4.0f;
}

// Snaps the pen to a few fractions, so that fewer distinct pen positions reach the glyph-image
// key. At angles other than multiples of 90 the pen is left alone. With pixel fitting an upright
// font-engine glyph at x = 2.3 goes to 2.25, while a shape font's goes to 2.75 through the
// half-pixel bias.
void quantisePen(bool fontEngineFont, uint32_t gridFit, int32_t degrees, float* x, float* y) {
    bool upright = false;
    if (!fontsMultipleOf90(degrees, &upright)) return;
    if (fontEngineFont && upright)
        *x = gridFit == kGridFitPixel ? fontsRoundTo(*x, 8, 0) : fontsRoundTo(*x, 2, 0);
    else if (fontEngineFont)
        *x = gridFit == kGridFitNone ? fontsRoundTo(*x, 2, 0) : fontsRoundTo(*x, 1, 0);
    else
        *x = gridFit == kGridFitPixel ? fontsRoundTo(*x, 8, 4) : fontsRoundTo(*x, 2, 0);
    // Sideways font-engine glyphs keep half pixels in y even when fitted; the others go to whole
    // pixels once fitting is on.
    const bool alwaysHalves = fontEngineFont && !upright;
    *y = gridFit != kGridFitNone && !alwaysHalves ? fontsRoundTo(*y, 1, 0) : fontsRoundTo(*y, 2, 0);
}

// Replaces each pixel's top byte with a skip count, so it must run once per image: a second pass
// would take the counts for coverage.
void encodeLcdSkipCounts(GlyphImage* image) {
    if (!image || !image->colour) return;
    for (uint32_t j = 0; j < image->height; j++) {
        uint8_t* row = image->pixels + size_t(j) * image->width * 4;
        uint32_t counter = 255;
        // Walking from the right, an empty pixel gets the number of further empty pixels before
        // the next covered one on its right, capped at 255, which also stands for none. Empty,
        // empty, covered, empty becomes 1, 0, 0, 255.
        for (uint32_t i = image->width; i-- > 0;) {
            uint32_t word;
            std::memcpy(&word, row + 4 * size_t(i), 4);
            if (word >> 24) {
                word &= 0x00FFFFFFu;
                counter = 0;
            } else {
                word |= counter << 24;
                if (counter < 255) counter++;
            }
            std::memcpy(row + 4 * size_t(i), &word, 4);
        }
    }
}

}  // namespace textclassic::Maravex
