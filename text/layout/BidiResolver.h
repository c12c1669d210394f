#pragma once
// The bidirectional algorithm for one paragraph: explicit embeddings, overrides and
// isolates (at most 125 deep), weak and neutral types, paired brackets and implicit
// levels, with whitespace at the paragraph end and around separators reset to the
// paragraph level. The caller owns the working arrays, so that a failure to get them
// is its own to report.

#include <cstdint>

namespace coreplayer {

constexpr uint32_t kBidiMaxDepth = 125;
constexpr uint32_t kBidiAutomaticLevel = 0xFFFFFFFF;

struct BidiParagraph {
    int32_t count = 0;
    // In: the bidi class of each character (`BidiClass`) and its code point (for paired
    // brackets; 0 for an element that is not a character). Classes are rewritten.
    uint16_t* classes = nullptr;
    const uint32_t* codes = nullptr;
    // Out: the resolved level of each character.
    uint8_t* levels = nullptr;
    // Scratch, `count` entries each.
    int32_t* matches = nullptr;
    int32_t* sequence = nullptr;
};

// The level of a paragraph from its first strong character outside isolates, 0 when
// there is none.
uint32_t bidiParagraphLevel(const uint16_t* classes, int32_t start, int32_t end);

// Resolves the levels; `paragraphLevel` is 0, 1 or automatic. Returns the paragraph level.
uint32_t resolveBidiParagraph(BidiParagraph& paragraph, uint32_t paragraphLevel);

}  // namespace coreplayer
