#pragma once
// Builds the outline of one glyph of an embedded font for the anti-aliased glyph engine:
// the glyph's shape records become move, line and curve commands in font units (y down;
// the third font form's twentieths divided out), with the box of its edges. The source
// owns the commands it made until it is destroyed or builds another outline.

#include <cstdint>

#include "text/classic/maravex/MaravexRecords.h"

namespace coreplayer {
struct SCharacter;
}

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

    void release();

    GlyphOutline outline;
};

}  // namespace textclassic
