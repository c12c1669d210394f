#pragma once
// What the glyph drawing code asks of a font and of a draw before the engine renders:
// the font's identity in the cache keys, the outline size of font-engine fonts, the pen's
// quantised position, and the skip counts of colour images.

#include <cstdint>

#include "text/classic/maravex/MaravexRecords.h"

namespace coreplayer {
struct SCharacter;
struct SfntFont;
}  // namespace coreplayer

namespace textclassic::Maravex {

// The 32-bit hash of the cache keys (seeded with the length); `data` may be null when
// `length` is 0.
uint32_t superFastHash(const uint8_t* data, uint32_t length);

// The offset-table entry `index` of an embedded font's glyph data, which ends at
// `dataEnd` (a position in the movie's buffer); -1 when the entry lies outside.
int64_t glyphOffsetEntry(const coreplayer::SCharacter& font, int64_t index, int64_t dataEnd);

// The font's identity, computed once and kept in the font: the hash of a font-engine
// font's whole data, or of another font's glyph shapes (between the offset table's
// code-table entry and the code table). Glyph data that does not hold that range
// signals the player's resource limit and leaves the identity 0.
uint32_t fontIdentity(coreplayer::SCharacter& font);
// The identity of a font-engine face of a text-engine line: the hash of its data when
// it is held in memory (the character of the same bytes has the same identity), else of
// its header table; another face of the data or synthesized styles mix in. Callers keep
// it with the face.
uint32_t faceIdentity(const coreplayer::SfntFont& face);

// The angle in whole degrees as the pen quantisation sees it (3.141 stands for π).
int32_t quantisedDegrees(float angle);

// Grid-fitted text turned by less than 0.001 radians is drawn unrotated.
float settledAngle(uint32_t gridFit, float angle);

// The grid fit a glyph is rendered with: none for rotated text, automatic fitting for
// whole-pixel fitted Han and Hiragana characters of movies of version 10 and later.
uint32_t renderGridFit(uint32_t gridFit, float angle, uint32_t rootSwfVersion, uint32_t code);

// The size font-engine outlines are asked for: 1024 units, or the pixel size along the
// glyph's vertical axis when grid fit 1 or 2 draws it at a multiple of 90°.
float hintedOutlineSize(uint32_t gridFit, int32_t degrees, uint16_t quarterSize, float xScale, float yScale);

// Moves the pen (on the drawing surface) to eighths, halves or whole pixels when the
// angle is a multiple of 90°, so that repeated draws hit the glyph-image cache.
void quantisePen(bool fontEngineFont, uint32_t gridFit, int32_t degrees, float* x, float* y);

// For each row from right to left: an inked pixel's alpha becomes 0, an empty pixel's
// alpha counts the empty pixels to its right since the last inked one (255 at most, and
// 255 up to the first), so that the compositor skips runs of untouched pixels.
void encodeLcdSkipCounts(GlyphImage* image);

}  // namespace textclassic::Maravex
