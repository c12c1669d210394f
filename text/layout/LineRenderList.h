#pragma once
// The render list of a fitted line: a byte stream of opcodes with a parallel array of
// 32-bit operands, in visual order, that the text line replays whenever it draws,
// hit-tests or measures. The list owns everything it refers to beyond the faces, so the
// glyph buffer may be edited or freed once it is built.
//
// Opcodes (operand words in brackets; a 64-bit value takes two words, low word first):
//   0 end; 1 [2] face; 2, 3, 4 [1] per-run values; 5 [2] owned object reference;
//   6 [1] x; 7 [1] y; 8 [1] next x, y to the midpoint of x and next x (vertical runs);
//   9 [1] text index; 10 [1] next text index; 11 [1] packed colour; 12 [2] graphic at
//   x, y; 13 [4] rule or box; 14 line break; 15 advance; 16 flag off; 17 flag on;
//   18 [1] glyph 237 or above; 19-255 glyph 0-236.
// The encoder emits a state opcode only when the value changes. Opcode 15 moves x by the
// advance the glyph callback answers for the glyph it was handed (unless opcode 8 gave
// the next x), and the text index to the next one, which then defaults to one more.

#include <cstdint>
#include <vector>

#include "text/layout/GlyphBuffer.h"

namespace coreplayer {

enum LineRenderOpcode : uint8_t {
    kRenderEnd = 0,
    kRenderFace = 1,
    kRenderRunValue0 = 2,
    kRenderRunValue1 = 3,
    kRenderRunValue2 = 4,
    kRenderObject = 5,
    kRenderX = 6,
    kRenderY = 7,
    kRenderNextX = 8,
    kRenderTextIndex = 9,
    kRenderNextTextIndex = 10,
    kRenderColour = 11,
    kRenderGraphic = 12,
    kRenderRule = 13,
    kRenderLineBreak = 14,
    kRenderAdvance = 15,
    kRenderFlagOff = 16,
    kRenderFlagOn = 17,
    kRenderWideGlyph = 18,
    kRenderFirstGlyph = 19,
};
constexpr uint32_t kRenderShortGlyphLimit = 255 - kRenderFirstGlyph + 1;  // 237

// How the list holds the graphic objects it refers to: `retain` when an object is
// encoded, `release` once per encoded reference when the list is freed.
struct RenderObjectReferences {
    void* context = nullptr;
    void (*retain)(void* context, void* object) = nullptr;
    void (*release)(void* context, void* object) = nullptr;
};

struct LineRenderList {
    FontAllocator* allocator = nullptr;
    uint8_t* opcodes = nullptr;
    int32_t opcodeCount = 0;
    int32_t opcodeCapacity = 0;
    uint32_t* operands = nullptr;
    int32_t operandCount = 0;
    int32_t operandCapacity = 0;
    RenderObjectReferences references;
    // The horizontal extent covered by graphics (start above end when there is none).
    int32_t graphicStart = 0x7FFFFFFF;
    int32_t graphicEnd = -0x7FFFFFFF - 1;
};

// One glyph as replayed.
struct RenderedGlyph {
    const void* face = nullptr;
    uint32_t glyph = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t textIndex = 0;
    uint32_t colour = 0;
    uint32_t runValues[3] = {};
};

struct LineRenderCallbacks {
    void* context = nullptr;
    // Draws (or measures) a glyph and answers its advance in layout units.
    int32_t (*glyph)(void* context, const RenderedGlyph& glyph) = nullptr;
    void (*graphic)(void* context, void* object, int32_t x, int32_t y) = nullptr;
    void (*rule)(void* context, const int32_t box[4]) = nullptr;
    void (*lineBreak)(void* context) = nullptr;
    void (*flag)(void* context, bool on) = nullptr;
};

// The list of [start, end) whose line ends at `lineEnd` (the elements from there on
// hang past it); null with kind 1 (module 0x22) in the buffer when memory is refused.
LineRenderList* buildLineRenderList(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t lineEnd,
                                    const RenderObjectReferences* references);
// The elements [start, end) in visual order: runs reversed from the highest resolved
// level down to the lowest odd one.
std::vector<int32_t> visualElementOrder(const GlyphBuffer* buffer, int32_t start, int32_t end);
// Gives the elements from `from` to `end` (those hanging past a line's end, nested ones
// included) the paragraph's direction.
void markLineEndElements(GlyphBuffer* buffer, int32_t from, int32_t end);
void replayLineRenderList(const LineRenderList* list, const LineRenderCallbacks& callbacks);
void destroyLineRenderList(FontAllocator* allocator, LineRenderList* list);

}  // namespace coreplayer
