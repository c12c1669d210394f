/*
 * Reads the glyph records of a static text from the movie's buffer and supplies the font scale
 * needed to draw them. The constructor reads the header, then nextRecord() and nextGlyph()
 * alternate; all the glyphs of a record must be read before the next record, since both advance
 * the same parser.
 */
#include "display/node/StaticTextRecords.h"

#include <algorithm>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"

namespace coreplayer {

bool isTextFont(const SCharacter* character) {
    return character && character->type == CharacterType::Font && character->tagCode != TagCode::DefineFont4;
}

int32_t fontEmSquare(const SCharacter& font) {
    return font.tagCode == TagCode::DefineFont3 ? 20480 : 1024;
}

void setGlyphScale(Zunder::MATRIX& glyph, int32_t height, int32_t em, bool floatForm) {
    if (floatForm) {
        glyph.setFloatIdentity();
        const float scale = float(height) * (1.0f / float(em));
        glyph.setFloatScale(scale, scale);
    } else {
        glyph.setFixedIdentity();
        // The division drops its remainder: for an em of 20480 it gives 3, so a height of 240
        // scales by 720 here, against 768 (240 / 20480 in 16.16) in float form. For 1024 the
        // quotient is exactly 64.
        const int32_t scale = height * (0x10000 / em);
        glyph.setFixedScale(scale, scale);
    }
}

StaticTextReader::StaticTextReader(const SCharacter& text) : m_text(text) {
    const ScriptPlayer* movie = text.movie;
    if (!movie || !movie->parser.buffer || text.dataPos < 0 || text.dataPos > movie->parser.bufferLength()) {
        m_malformed = true;
        return;
    }
    // The sum is taken in 64 bits so that a large length cannot wrap before it is cut to the
    // buffer.
    m_end = int32_t(std::min<int64_t>(int64_t(text.dataPos) + text.dataLength, movie->parser.bufferLength()));
    m_parser.attachShared(movie->parser, text.dataPos, m_end);
    m_withAlpha = text.tagCode == TagCode::DefineText2;
    m_parser.getMatrix(textMatrix);
    glyphBits = m_parser.getByte();
    advanceBits = m_parser.getByte();
    m_malformed = pastData() || glyphBits > kMaxFieldBits || advanceBits > kMaxFieldBits;
}

bool StaticTextReader::nextRecord() {
    if (m_malformed) return false;
    m_glyphsLeft = 0;
    if (m_parser.pos >= m_end) return false;
    recordFlags = m_parser.getByte();
    if (recordFlags == 0) return false;
    // A field whose flag is clear keeps its value from earlier records. The reads follow the
    // stream's order, in which the height comes after the position although it shares the font's
    // flag.
    if (recordFlags & kHasFont) font = m_text.movie->findCharacter(m_parser.getWord());
    if (recordFlags & kHasColour) {
        colour[0] = m_parser.getByte();
        colour[1] = m_parser.getByte();
        colour[2] = m_parser.getByte();
        colour[3] = m_withAlpha ? m_parser.getByte() : 255;
    }
    // The cast restores the sign: 0xFFEC is -20.
    if (recordFlags & kHasX) x = int16_t(m_parser.getWord());
    if (recordFlags & kHasY) y = int16_t(m_parser.getWord());
    if (recordFlags & kHasFont) height = m_parser.getWord();
    glyphCount = m_parser.getByte();
    m_parser.initBits();
    if (pastData()) m_malformed = true;
    m_glyphsLeft = glyphCount;
    return !m_malformed;
}

bool StaticTextReader::nextGlyph(uint32_t& index, int32_t& advance) {
    if (m_malformed || m_glyphsLeft == 0) return false;
    // Bits already buffered count as left. With fields of 7 and 9 bits, one unread byte and 5
    // buffered bits make 13, short of 16, so the read fails before either output is written.
    const int64_t bitsLeft = int64_t(m_end - m_parser.pos) * 8 + m_parser.bitCount;
    if (bitsLeft < glyphBits + advanceBits) {
        m_malformed = true;
        return false;
    }
    index = m_parser.getBits(glyphBits);
    advance = m_parser.getSBits(advanceBits);
    // Whole bytes read ahead go back after the last glyph, so that the next record starts at its
    // flags byte.
    if (--m_glyphsLeft == 0) m_parser.unreadBufferedBytes();
    return true;
}

}  // namespace coreplayer
