#pragma once
// The Type 2 charstring interpreter: it runs one glyph's charstring (with its global and
// local subroutines, at most 10 levels deep) and turns it into moves, lines, cubic
// curves and closes on a `CharstringPath` in character space (16.16 font units), collects
// the stem hints and hint masks, and reports the advance width. Every token costs one
// unit of a budget of 20,000,000, so a hostile font cannot make one glyph run longer.
// It knows nothing about scaling or pixels.

#include <cstdint>

#include "text/layout/fonts/CffFont.h"
#include "text/layout/fonts/GrowableArray.h"

namespace coreplayer {

struct StemHint {
    uint32_t flags = 0;
    int32_t edge1 = 0, edge2 = 0;  // lower edge first
    int32_t device[2] = {};        // filled by the hinting of the glyph path
};

// The stems a mask covers: at most 96, most significant bit first.
struct HintMask {
    static constexpr uint32_t kMostStems = 96;
    bool valid = false;
    bool isNew = false;
    uint32_t count = 0;
    uint32_t byteCount = 0;
    uint8_t bytes[12] = {};

    void setCount(uint32_t stems);
    // A mask over every one of `stems` stems; the unused low bits of its last byte clear.
    void setAll(uint32_t stems);
};

struct CharstringHints {
    GrowableArray<StemHint> horizontal;
    GrowableArray<StemHint> vertical;
    uint32_t declared = 0;  // stems declared, counting those beyond the lists' limit
    HintMask mask;
    HintMask counterMask;
};

// The receiver of a glyph's path; every coordinate is 16.16 in font units.
struct CharstringPath {
    void (*moveTo)(CharstringPath* self, int32_t x, int32_t y);
    void (*lineTo)(CharstringPath* self, int32_t x, int32_t y);
    void (*curveTo)(CharstringPath* self, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                    int32_t y3);
    void (*closePath)(CharstringPath* self);
    // Called after a counter mask has been read (may be null).
    void (*counterMask)(CharstringPath* self) = nullptr;
    // Set by the interpreter while it runs: the stems and masks so far, which the path's
    // hint maps read and mark.
    CharstringHints* hints = nullptr;
};

constexpr uint32_t kCharstringBudget = 20000000;
constexpr uint32_t kMostSubroutineDepth = 10;

// Runs the charstring under `reader` (released on return, with every subroutine reader)
// into `path`. `outMask` receives the last hint mask and `advanceWidth` the width in
// 16.16 font units (defaultWidthX unless the charstring gives one). Errors go to the
// font's status.
void interpretCharstring(CffFont* font, CharstringReader& reader, CharstringPath* path, HintMask* outMask,
                         int32_t* advanceWidth);

}  // namespace coreplayer
