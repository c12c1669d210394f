#pragma once
// The glyph records of a static text character (DefineText, DefineText2), read in order
// by drawing and by the text snapshot: the text matrix, the glyph-index and advance
// field widths, then records each of which may change the font (with its height), the
// colour and the pen position before its glyphs. The character's data begins at the
// text matrix, after the bounds.
//
// The reader is bounded by the character's own data: a read past it, a position outside
// the movie's buffer or a field width above kMaxFieldBits leaves the reader
// `malformed()`, and every later step answers false.

#include <cstdint>

#include "base/geom/MATRIX.h"
#include "display/swf/SParser.h"

namespace coreplayer {

struct SCharacter;
struct SObject;

// One glyph of the walk over a static text (SObject::forEachGlyph): the font, the colour
// as read (alpha 255 without alpha), the index in the font, the running index in the
// text and the index within its record, the height and advance in twips, the glyph's
// matrix (font units to the walk's space) and its selection value (0 when not selected).
struct GlyphInfo {
    SObject* object = nullptr;
    SCharacter* font = nullptr;
    uint8_t colour[4] = {0, 0, 0, 255};
    uint32_t glyphIndex = 0;
    uint32_t runningIndex = 0;
    uint32_t indexInRecord = 0;
    uint16_t height = 0;
    int32_t advance = 0;
    Zunder::MATRIX matrix;
    uint8_t selected = 0;
};

// A font that static text draws with: a font character not of the fourth form.
bool isTextFont(const SCharacter* character);
// The character code of a glyph: a second- or third-form font's code-table entry, a first
// form's from its font info; false when the font has none for it.
bool fontGlyphCode(const SCharacter& font, uint32_t glyph, char16_t& code);
// The em square of a font's glyph coordinates: 20480 for the third form, 1024 otherwise.
int32_t fontEmSquare(const SCharacter& font);
// The glyph matrix for a height in twips: a scale of height / em, in 16.16 with the
// integer quotient 65536 / em in fixed form, as a float in float form.
void setGlyphScale(Zunder::MATRIX& glyph, int32_t height, int32_t em, bool floatForm);

class StaticTextReader {
public:
    static constexpr int32_t kMaxFieldBits = 32;
    static constexpr uint8_t kHasFont = 0x08, kHasColour = 0x04, kHasY = 0x02, kHasX = 0x01;

    explicit StaticTextReader(const SCharacter& text);
    StaticTextReader(const StaticTextReader&) = delete;
    StaticTextReader& operator=(const StaticTextReader&) = delete;

    bool malformed() const { return m_malformed; }
    // Reads the next record's fields up to its glyphs; false at the end record, at the
    // end of the data and when malformed.
    bool nextRecord();
    // The next entry of the current record; false when the record has none left or the
    // entry reaches past the data (which makes the reader malformed).
    bool nextGlyph(uint32_t& index, int32_t& advance);
    uint32_t argb() const { return uint32_t(colour[3]) << 24 | colour[0] << 16 | colour[1] << 8 | colour[2]; }

    Zunder::MATRIX textMatrix;
    int32_t glyphBits = 0, advanceBits = 0;
    // What the records read so far set: the style flags of the current record, the font
    // it names (any character, or null for an id that names none), the colour as
    // (red, green, blue, alpha), the pen position and the height in twips.
    uint8_t recordFlags = 0;
    SCharacter* font = nullptr;
    uint8_t colour[4] = {0, 0, 0, 255};
    int32_t x = 0, y = 0;
    uint16_t height = 0;
    uint32_t glyphCount = 0;

private:
    bool pastData() const { return m_parser.overrun || m_parser.pos > m_end; }

    const SCharacter& m_text;
    SParser m_parser;
    int32_t m_end = 0;
    uint32_t m_glyphsLeft = 0;
    bool m_withAlpha = false;
    bool m_malformed = false;
};

}  // namespace coreplayer
