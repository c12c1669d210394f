#pragma once
// `LayoutLine`: one line cut from a `LayoutParagraph`, kept as a flat list of what the
// line shows in visual order (glyphs, inline objects, the origin and rotation changes
// of nested runs) with its atoms, the units a line is hit-tested and split by (a
// cluster, a ligature or an inline object). The list is made once, when the line is
// created, from the paragraph's shaped and fitted buffer; the line owns it and no longer
// depends on the paragraph, which may be laid out again or freed.
//
// `enumerate` hands the entries to the client's callbacks in order; positions are
// layout units (2048 to the pixel) relative to the current origin, x along the line
// from its start and y downwards from the baseline. Inside a nested run, the entries are
// relative to the origin given by its transform push; after its pop comes the atom of
// the nested run as a whole, which a client counting the atoms inside skips.

#include <cstdint>

#include "text/layout/BreakPreparation.h"
#include "text/layout/LayoutParagraph.h"

namespace coreplayer {

struct LayoutGlyphStyle {
    uint32_t colour = 0;  // alpha in the top byte
    uint32_t hinting = 0;
    uint32_t rendering = 0;
};

struct LayoutLineGlyph {
    const SfntFont* face = nullptr;
    uint32_t glyph = 0;
    int32_t size = 0;
    LayoutGlyphStyle style;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t rotation = 0;
};

struct LayoutLineObject {
    void* object = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    GraphicBox box;
    uint32_t rotation = 0;
};

struct LayoutLineAtom {
    // The source text [begin, end) of the atom in text order.
    uint32_t begin = 0;
    uint32_t end = 0;
    // Its extent along the line, and the middle of it.
    int32_t left = 0;
    int32_t right = 0;
    int32_t centre = 0;
    uint32_t bidiLevel = 0;
    uint32_t rotation = 0;
    bool wordBoundaryOnLeft = false;
    // A word boundary after the atom's text, and whether a caret may stand before and
    // after it (an atom boundary there, or the end of the text).
    bool wordBoundaryOnRight = false;
    bool cursorOnLeft = false;
    bool cursorOnRight = false;
    // The inline object of an atom that is one, else null.
    void* object = nullptr;
};

// Each callback is optional; a nonzero answer ends the walk and is returned by
// `enumerate`.
struct LayoutLineCallbacks {
    void* client = nullptr;
    int (*glyph)(void* client, const LayoutLineGlyph& glyph) = nullptr;
    int (*inlineObject)(void* client, const LayoutLineObject& object) = nullptr;
    int (*pushTransform)(void* client, int32_t x, int32_t y, uint32_t rotation) = nullptr;
    int (*popTransform)(void* client) = nullptr;
    int (*atom)(void* client, const LayoutLineAtom& atom) = nullptr;
};

struct LayoutLineEntry;

struct LayoutLine {
    FontAllocator* allocator = nullptr;
    int32_t start = 0;
    int32_t contentEnd = 0;
    int32_t lineEnd = 0;
    LayoutLineMetrics metrics;
    // The pen advance of the whole line, hanging elements included.
    int32_t advance = 0;
    int32_t glyphCount = 0;
    int32_t objectCount = 0;
    int32_t atomCount = 0;  // nested runs' atoms and their own included
    LayoutLineEntry* entries = nullptr;
    int32_t entryCount = 0;

    // The line of the elements [start, lineEnd) of a shaped paragraph; the elements
    // from `contentEnd` on hang past its end and take the paragraph's direction. Null
    // with the paragraph's status set when memory is refused or an element was never
    // shaped (kind 3).
    static LayoutLine* create(LayoutParagraph* paragraph, int32_t start, int32_t contentEnd, int32_t lineEnd,
                              const LayoutLineMetrics& metrics);
    static int enumerate(const LayoutLine* line, const LayoutLineCallbacks& callbacks);
    static void destroy(LayoutLine* line);
};

// A point turned by a rotation code about the origin (y downwards): 1 is 270 degrees,
// 2 is 180, 3 is 90.
inline void turnLayoutPoint(uint32_t rotation, int32_t& x, int32_t& y) {
    const int32_t px = x, py = y;
    switch (rotation & 3) {
        case 1:
            x = py;
            y = -px;
            break;
        case 2:
            x = -px;
            y = -py;
            break;
        case 3:
            x = -py;
            y = px;
            break;
        default:
            break;
    }
}

// (a + b) mod 4 of two rotation codes.
inline uint32_t composeRotation(uint32_t a, uint32_t b) {
    return rotationSum(a, b);
}

}  // namespace coreplayer
