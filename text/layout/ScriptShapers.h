#pragma once
// The script shapers of the shaping stage: each is a pair of operations. Substitute
// works on characters before glyph mapping (decomposition, reordering, joining forms,
// control characters) and stores its per-character results in the shaping class of
// the format bits; position runs on the mapped glyphs and chooses the script's own
// OpenType features for `applyOpenTypeFeatures`.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"

namespace coreplayer {

struct ScriptShaper {
    int32_t (*substitute)(GlyphBuffer* buffer, int32_t start, int32_t end);
    int32_t (*position)(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t positionFlag);
};

// The shaper of a script code.
const ScriptShaper& shaperForScript(uint32_t scriptCode);

// Line ends become spaces, controls and default-ignorable format characters become
// invisible (merged into the previous element where they may be), right-to-left text
// takes its mirrored characters, and the position after a merged joiner (non-joiner)
// gets the ligature levels `afterJoiner` (`afterNonJoiner`). Returns the new end.
int32_t handleControls(GlyphBuffer* buffer, int32_t start, int32_t end, uint16_t afterJoiner,
                       uint16_t afterNonJoiner);

// Arabic joining forms stored as shaping classes.
enum ArabicForm : uint32_t {
    kArabicIsolated = 0,
    kArabicInitial = 1,
    kArabicMedial = 2,
    kArabicFinal = 3,
    kArabicTransparent = 4,
};

}  // namespace coreplayer
