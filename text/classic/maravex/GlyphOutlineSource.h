#pragma once
// Builds the outline of one glyph of an embedded font for the anti-aliased glyph engine,
// in the engine's font units (1024 to the em for font-engine fonts), y negated as the
// engine's pen is. A shape font's glyph records become move, line and curve commands
// (the third font form's twentieths divided out) with the box of its edges; a
// DefineFont4 font's glyph comes from the font engine at a pixel size, hinted for it,
// and is scaled back to 1024 units, as is a glyph of a text-engine line's face. The source owns the commands
// it made until it is destroyed or builds another outline.

#include <cstdint>

#include "text/classic/maravex/MaravexRecords.h"

namespace coreplayer {
class FontInstance;
struct Outline;
struct SCharacter;
struct SfntFont;
}  // namespace coreplayer

namespace textclassic {

class GlyphOutlineSource {
public:
    GlyphOutlineSource() = default;
    ~GlyphOutlineSource() { release(); }
    GlyphOutlineSource(const GlyphOutlineSource&) = delete;
    GlyphOutlineSource& operator=(const GlyphOutlineSource&) = delete;

    // The outline of the glyph of `code`; false when the font has no such glyph, when
    // the glyph has fewer than two commands, or when its data is truncated or malformed
    // (which also signals the player's resource limit).
    bool fromShape(const coreplayer::SCharacter& font, uint32_t code);
    // The outline of glyph `glyph` of a DefineFont4 font asked for at `size` pixels to
    // the em (slanted when the face is a synthesized italic); false when the font has no
    // face, the glyph does not load or it has no element.
    bool fromFontEngine(const coreplayer::SCharacter& font, uint32_t glyph, float size);
    // The same from a font-engine face that text-engine lines draw with, through the
    // face's hinting instance (`coreplayer::createOutlineInstance`).
    bool fromFace(const coreplayer::SfntFont& face, coreplayer::FontInstance& instance, uint32_t glyph,
                  float size);

    void release();

    GlyphOutline outline;

private:
    bool fromLoadedOutline(const coreplayer::Outline& loaded, uint32_t glyph, float size);
};

}  // namespace textclassic
