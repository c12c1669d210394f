#pragma once
// Text analysis of a filled glyph buffer: bidi embedding levels, atom (grapheme
// cluster) and word boundaries in the cluster map, the script of every element and the
// resolution of automatic kerning. Later stages read only these annotations.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"

namespace coreplayer {

// The character substitution hook of the faces in a buffer: answers whether `face` has
// a hook and, when it does, the substituted code in *code.
struct CharacterSubstitution {
    void* context = nullptr;
    bool (*substitute)(void* context, const void* face, uint32_t* code) = nullptr;
};

// Replaces the code of every character element whose face substitutes characters;
// groups recurse.
void prepareCharacters(GlyphBuffer* buffer, int32_t start, int32_t end, const CharacterSubstitution& hook);

// Bidi levels, then atom boundaries, word boundaries, scripts and the kerning mode, each
// over the whole range and recursing into groups.
void analyzeText(GlyphBuffer* buffer, int32_t start, int32_t end);

// The kerning mode of a position (map flags bits 7-8): 0 off, 1 on, 2 automatic.
inline uint32_t positionKerning(const ClusterMapEntry& entry) {
    return (entry.flags & kPositionKerningMask) >> kPositionKerningShift;
}

}  // namespace coreplayer
