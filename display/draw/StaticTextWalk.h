#pragma once
// The walk both roads draw static text by: each record's font (a text font or none)
// with its glyph scale, its colour, then its glyphs at their pen positions. A glyph
// index past a font's glyph count draws nothing and does not advance; without a font
// glyphs only advance.

#include <cstdint>

#include "base/geom/MATRIX.h"
#include "display/node/StaticTextRecords.h"
#include "display/swf/SCharacter.h"

namespace coreplayer {

// `onColour`(argb) for a record with a colour, false to end the walk (as drawn);
// `onGlyph`(font, index, x, y) for each glyph of a font, false for malformed data.
// `running` counts the glyphs walked; `limitHit` is read before each glyph. False
// when the text stopped at malformed data or a resource limit.
template <typename OnColour, typename OnGlyph>
bool walkStaticText(StaticTextReader& reader, bool floatForm, const bool& limitHit, uint32_t& running,
                    Zunder::MATRIX& glyphScale, OnColour&& onColour, OnGlyph&& onGlyph) {
    SCharacter* font = nullptr;
    while (reader.nextRecord()) {
        if (reader.recordFlags & StaticTextReader::kHasFont) {
            font = isTextFont(reader.font) ? reader.font : nullptr;
            if (font) setGlyphScale(glyphScale, reader.height, fontEmSquare(*font), floatForm);
        }
        if ((reader.recordFlags & StaticTextReader::kHasColour) && !onColour(reader.argb())) return true;
        uint32_t index = 0;
        int32_t advance = 0;
        while (reader.nextGlyph(index, advance)) {
            if (limitHit) return false;
            if (font && font->glyphCount != 0 && index >= font->glyphCount) continue;
            if (font && !onGlyph(*font, index, reader.x, reader.y)) return false;
            ++running;
            reader.x += advance;
        }
    }
    return !reader.malformed();
}

}  // namespace coreplayer
