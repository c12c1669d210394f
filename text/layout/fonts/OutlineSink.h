#pragma once
// Glyph outlines leave the glyph engines as path elements in 16.16 device coordinates
// through `PathSlots`, the four operations every receiver starts with: the outline sink
// below (which stores records in the caller's buffer) and the scan converter (which
// rasterizes them). A receiver's slots take the element with its start point, so that
// a receiver needs no memory of the previous element.
//
// The caller's buffer is a sequence of 32-bit words, one record per element: move and
// line (type, x, y), quadratic (type, x1, y1, x2, y2), cubic (type, x1, y1, x2, y2, x3,
// y3). Records go straight into the buffer while the write position plus 28 bytes stays
// below its end; the first record refused switches the sink to spilling, and
// `outlineSinkFinish` grows the buffer through the client allocator and copies the
// spilled words once.

#include <cstdint>

#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/GrowableArray.h"

namespace coreplayer {

enum PathElementType : uint32_t { kPathMove = 1, kPathLine = 2, kPathQuad = 3, kPathCubic = 4 };

struct FontPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct PathElement {
    uint32_t type = 0;
    FontPoint start;
    FontPoint points[3];
};

struct PathSlots {
    void (*moveTo)(PathSlots* self, const PathElement& element);
    void (*lineTo)(PathSlots* self, const PathElement& element);
    void (*quadTo)(PathSlots* self, const PathElement& element);
    void (*cubicTo)(PathSlots* self, const PathElement& element);
};

struct Outline {
    uint32_t moves = 0, lines = 0, quads = 0, cubics = 0;
    uint32_t wordCount = 0;
    uint32_t capacity = 0;       // bytes
    uint32_t* buffer = nullptr;  // grown through the client allocator
    FontBox box;
    FontPoint advance;
};

// Mode 1 stores quadratics and flattens cubics into lines; mode 2 (0 means 2) stores
// cubics and converts quadratics to them; mode 3 converts and hands them to `raster`.
struct OutlineSink {
    PathSlots slots;
    Outline* outline = nullptr;
    FontBox box;
    bool spilled = false;
    GrowableArray<uint32_t> spill;
    PathSlots* raster = nullptr;
    FontStatus* status = nullptr;
};

void outlineSinkInit(OutlineSink* sink, Outline* outline, uint32_t mode, FontAllocator* memory,
                     FontStatus* status, PathSlots* raster = nullptr);
// Copies the spilled words into the caller's buffer (0x722E0E when it cannot grow) and
// sets the word count; the box goes to the outline.
void outlineSinkFinish(OutlineSink* sink, FontAllocator* clientAllocator, Outline* outline);
void outlineSinkRelease(OutlineSink* sink);

// c1 = p0 + (p1 − p0) × 2/3, c2 = p2 + (p1 − p2) × 2/3 (16.16 divisions by 3.0).
PathElement quadToCubic(const PathElement& quad);

}  // namespace coreplayer
