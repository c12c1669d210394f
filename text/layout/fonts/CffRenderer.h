#pragma once
// The CFF glyph engine of a `FontInstance`: it parses the font's CFF table once, keeps
// the decomposition of the last transform multiplied by the font matrix (the factors
// from font units to device pixels), and runs a glyph's charstring through a glyph path
// that maps every point to device space and hands the segments to a `PathSlots`
// receiver (the outline sink or the scan converter). With hinting on, y coordinates go
// through the hint maps of the glyph's stems and the font's alignment zones.

#include <cstdint>

#include "text/layout/fonts/CffFont.h"
#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

struct CffRenderer {
    FontAllocator* allocator = nullptr;
    FontStatus* status = nullptr;
    SfntFont* font = nullptr;
    CffCursor cursor;
    CffFont* cff = nullptr;
    int32_t cachedTransform[4] = {};
    uint32_t oversampling = 0;
    bool setUp = false;
    int32_t cachedFontMatrix[6] = {};
    int32_t xScale = 0, shear = 0, yScale = 0;
    int32_t rotation[4] = {};
    int32_t ppem = 0;
    uint32_t monoThreshold = 128;
    // Stem darkening of the last glyph (font units, 16.16): nominal stems and amounts.
    int32_t stemWidthX = 0, stemWidthY = 0;
    int32_t darkenX = 0, darkenY = 0;
};

// The darkening of a stem `stemWidth` font units wide at `ppem` (16.16) for a font with
// `emRatio` (1000 × the font matrix scale), plus half of `bolden`: the amount each side
// of a stem moves out, in font units.
int32_t cffComputeDarkening(int32_t emRatio, int32_t ppem, int32_t stemWidth, int32_t bolden, bool enabled);

// Parses the font's CFF table into the renderer; false with the status set on failure.
bool cffRendererOpen(CffRenderer& renderer, FontAllocator* allocator, FontStatus* status, SfntFont* font);
void cffRendererClose(CffRenderer& renderer);
uint32_t cffRendererGlyphCount(const CffRenderer& renderer);

// Render flags: bit 0 hinting, bit 1 stem darkening (stems grow by an amount that
// depends on their width in pixels; it also turns the overshoot boost off).
constexpr uint32_t kCffHinting = 1;
constexpr uint32_t kCffDarkening = 2;

// Interprets `glyph` (glyph 0 for an id beyond the count) under the transform a, b, c,
// d with its origin at `origin` into `sink`, with the x axis `oversampling` times wider;
// `advance` receives the advance vector (without the origin). A charstring that cannot
// be read is 0x1492E07, or 0x1BC2E07 for a `bitmap`. With darkening the segments are
// offset outward; `reversed` offsets them for the opposite winding, and the result is
// true when the glyph wound the other way (negative area) and must be run again reversed
// into a reset sink.
bool cffRenderGlyph(CffRenderer& renderer, uint32_t glyph, const int32_t transform[4], uint32_t oversampling,
                    FontPoint origin, uint32_t flags, bool reversed, PathSlots* sink, bool bitmap,
                    FontPoint& advance);

}  // namespace coreplayer
