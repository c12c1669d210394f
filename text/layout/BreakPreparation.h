#pragma once
// Break preparation: before shaping, every element of a text block gets the
// justifier's East Asian width class and break class, and every position the break
// opportunity before it (none, allowed or mandatory), from the Unicode line-breaking
// algorithm refined by the justifier's own no-break marks.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"

namespace coreplayer {

// Combines the rotation of a group with that of its elements.
inline uint32_t rotationSum(uint32_t a, uint32_t b) {
    return (a + b) % 4;
}

void prepareBreaks(GlyphBuffer* buffer, int32_t start, int32_t end, const LineJustifier* justifier);

}  // namespace coreplayer
