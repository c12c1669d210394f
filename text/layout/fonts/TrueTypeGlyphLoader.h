#pragma once
// The TrueType glyph loader: for one glyph id it reads the glyph's location (loca) and
// data (glyf), decodes a simple glyph's contours or a composite glyph's components,
// scales the points from font units to 26.6 pixels, assembles composites depth first
// and reports the phantom points that carry the glyph's origin and advance.
//
// Glyph data is outside input. Every read is checked against the glyph's own range,
// which is clamped to the glyf table; the end points of a contour must strictly
// increase; the running totals of points and contours, the nesting depth and the number
// of components of one composite are bounded by the font's maxp limits, so a composite
// that names itself (directly or through others) ends at the depth bound with 5131.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

// The engine's own codes; negative values are requests to the caller.
enum TtEngineCode : int32_t {
    kTtOk = 0,
    kTtBadBox = 5120,
    kTtBadPoints = 5121,
    kTtTooManyContours = 5123,
    kTtBadContourCount = 5127,
    kTtNoTableData = 5128,
    kTtTableTooShort = 5129,
    kTtComponentLimit = 5131,
    kTtElementPoolExhausted = 5132,
    kTtDataOverrun = 5133,
    kTtBadUnitsPerEm = 5134,
};

// maxp version 1.0: the fourteen fields after the version, in order.
struct MaxProfile {
    uint16_t numGlyphs, maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones,
        maxTwilightPoints, maxStorage, maxFunctionDefs, maxInstructionDefs, maxStackElements,
        maxSizeOfInstructions, maxComponentElements, maxComponentDepth;
};
// Reads maxp: 5128 when it is missing or unreadable, 5129 when shorter than 32 bytes.
int32_t ttReadMaxProfile(const SfntFont* font, MaxProfile& out, uint32_t& length, uint32_t& version);

// Font units to 26.6 pixels for one axis: round(value × pixelsPerEm / unitsPerEm × 64),
// halves away from zero; `pixelsPerEm` is 16.16.
struct TtScaler {
    int32_t pixelsPerEm = 0;
    uint32_t unitsPerEm = 1;
    // value × pixelsPerEm × 64 / (unitsPerEm × 65536), rounded half away from zero and
    // saturated; inline, since it runs for every point of every glyph.
    int32_t scale(int32_t value) const {
        int64_t numerator = int64_t{value} * pixelsPerEm * 64;
        int64_t denominator = int64_t{unitsPerEm} << 16;
        // Most fonts have a power-of-two em, where the rounded division is a shift.
        int64_t magnitude =
            (unitsPerEm & (unitsPerEm - 1)) == 0
                ? (std::llabs(numerator) + denominator / 2) >> (std::countr_zero(unitsPerEm) + 16)
                : (std::llabs(numerator) + denominator / 2) / denominator;
        int64_t result = numerator < 0 ? -magnitude : magnitude;
        return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
    }
};

// The points of a loaded glyph in 26.6, its contours' end points, and its on-curve
// flags; then the four phantom points that matter to the caller (horizontal origin,
// advance, vertical origin, vertical advance).
struct TtGlyphZone {
    GrowableArray<FontPoint> points;
    GrowableArray<uint8_t> onCurve;
    GrowableArray<uint16_t> contourEnds;
    FontPoint phantom[4];
    // Hinting only: each element's scaled and font-unit positions, touch flags and
    // element-relative contour ends, with room for its eight phantom points.
    GrowableArray<FontPoint> unhinted;
    GrowableArray<FontPoint> fontUnits;
    GrowableArray<uint8_t> touch;
    GrowableArray<uint16_t> elementEnds;
    bool hadInstructions = false;

    void init(FontAllocator* memory, FontStatus* status);
    void clear();
    void release();
};

struct TtHintingEngine;

struct TtGlyphLoader {
    const SfntFont* font = nullptr;
    MaxProfile maxp{};
    TtScaler x, y;
    FontStatus* status = nullptr;
    // When set, every element is grid-fitted by its glyph program (the engine has run
    // `prep` for this glyph already); interpreter errors end the load with their code.
    TtHintingEngine* hinting = nullptr;
};

// Loads glyph `glyph` into `zone` (cleared first); 0 or an engine code.
int32_t ttLoadGlyphZone(const TtGlyphLoader& loader, uint32_t glyph, TtGlyphZone& zone);

// The anti-aliased mode's refit of hinted coordinates to the unhinted ones along the
// oversampled axis (x when `alongX`): a least-squares scale f (64 = 1.0, kept within
// 4096 / r to r, r the hinted range's pixels-per-pixel capped at 72) and an offset of at
// most one pixel, applied to every point.
void ttRefitToUnhinted(FontPoint* hinted, const FontPoint* unhinted, uint32_t count, bool alongX);

// Emits the zone's contours as move, line and quadratic elements: each contour starts
// at its first point when on the curve, else at its last point when that is, else at
// their midpoint; an off-curve point's quadratic ends at the next on-curve point or at
// the midpoint of two off-curve points. Points are 16.16, already in device space. A
// contour of a single point emits nothing.
void ttEmitContours(const FontPoint* points, const uint8_t* onCurve, const uint16_t* contourEnds,
                    uint32_t contourCount, PathSlots* sink, int64_t* signedArea);

}  // namespace coreplayer
