#pragma once
// The scan converter of the font engine: it receives a glyph's outline as path elements
// in 16.16 device coordinates (pixels, y down) and produces 8-bit coverage of the
// pixels (or LCD samples) the glyph touches, by exact area under the nonzero winding
// rule. Curves arrive as lines: quadratics become cubics and cubics are flattened with
// integer arithmetic. The bounding box is that of the end points of the lines; `finish`
// turns it into whole-pixel bounds, and `fill` writes width × height bytes, top row
// first.
//
// Coordinates are bounded: an end point beyond ±32767 pixels, or a segment whose extent
// does not fit in 32 bits, records an error and the glyph draws nothing, so the bitmap
// of a hostile outline stays within a 65534-pixel square.

#include <cstdint>

#include "text/layout/fonts/OutlineSink.h"

namespace coreplayer {

// The bitmap a glyph is rendered into; its buffer is the caller's, grown through the
// client allocator.
struct GlyphBitmap {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
    FontPoint advance;
    int32_t rowBytes = 0;
    uint32_t capacity = 0;
    uint8_t* buffer = nullptr;
};

// One line of the flattened outline; `startsContour` marks the first after a move.
struct ScanSegment {
    FontPoint from, to;
    bool startsContour;
};

struct ScanConverter {
    PathSlots slots;
    FontBox box;
    FontAllocator* allocator = nullptr;
    FontStatus* status = nullptr;
    GrowableArray<ScanSegment> segments;
    GrowableArray<int64_t> accumulation;  // per row: width + 2 cells of 32.32 area
    int32_t bounds[4] = {};               // left, top, right, bottom in whole pixels
    FontPoint current;
    bool moved = true;

    void init(FontAllocator* memory, FontStatus* cell);
    void reset();
    void finish();
    // For LCD (kind 2) the left and right bounds widen by 1 sample (flags bit 3, the
    // light filter) or 2 and are aligned outward to multiples of 3.
    void adjustBounds(uint32_t kind, uint32_t flags);
    uint64_t sampleCount() const;
    void fill(GlyphBitmap& bitmap);
    void release();
};

// The LCD filters, each row in place (samples beyond the row count as 0).
void lcdFilterNormal(GlyphBitmap& bitmap);
void lcdFilterLight(GlyphBitmap& bitmap);

// The coverage byte of an area in 16.16 (65536 a full pixel).
inline uint8_t coverageByte(int64_t area) {
    if (area <= 0) return 0;
    return static_cast<uint8_t>((area + 128 - (area >> 8)) >> 8);
}

}  // namespace coreplayer
