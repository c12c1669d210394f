#pragma once
// The records the anti-aliased glyph engine works on. Geometry is in 32-bit floats with
// y growing downwards. A glyph outline arrives in font units; an `ImplicitGlyph` keeps the
// same outline normalised into the unit square (its box centred with a 20 % margin of the
// larger side), and every render maps the unit square to image pixels through the
// `GlyphRenderAttributes` matrix and computes distances afresh. The header layouts below
// are fixed (their offsets are checked at compile time) because one allocation holds a
// header and the array that follows it.

#include <cstddef>
#include <cstdint>

namespace textclassic {

enum OutlineCommandType : uint32_t { kOutlineMoveTo = 0, kOutlineLineTo = 1, kOutlineCurveTo = 2 };
enum GlyphOutlineType : uint32_t { kFilledGlyph = 0, kStrokeGlyph = 1 };

// Display modes: one grey sample per pixel, or three samples per pixel horizontally
// (modes 1 and 2) or vertically (modes 3 and 4).
enum GlyphDisplayMode : uint32_t {
    kDisplayGrey = 0,
    kDisplayLcdRgb = 1,
    kDisplayLcdSecond = 2,
    kDisplayLcdVertical = 3,
    kDisplayLcdVerticalSecond = 4,
};
// Grid fit: none, whole-pixel zone snapping, sub-pixel zone snapping, automatic fitting.
enum GlyphGridFit : uint32_t {
    kGridFitNone = 0,
    kGridFitPixel = 1,
    kGridFitSubpixel = 2,
    kGridFitAutomatic = 3
};

// Type, end point, control point (curves only). 20 bytes.
struct OutlineCommand {
    uint32_t type = kOutlineMoveTo;
    float x = 0, y = 0;
    float cx = 0, cy = 0;
};
static_assert(sizeof(OutlineCommand) == 20);

// Four 16-bit zone floats, fractions of the em: x anchor A0, y anchor B0, x extent A1,
// y extent B1. Mask bit 0 validates the x pair, bit 1 the y pair.
struct AlignmentZones {
    uint16_t xAnchor = 0, yAnchor = 0, xExtent = 0, yExtent = 0;
    uint32_t mask = 0;
};
enum : uint32_t { kZoneXValid = 1, kZoneYValid = 2 };

struct GlyphOutline {
    uint32_t type = kFilledGlyph;
    float strokeWidth = 0;  // font units, stroke glyphs only
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    float unitsPerEm = 1024.0f;
    uint32_t code = 0;
    uint32_t contourCount = 0;
    uint32_t commandCount = 0;
    OutlineCommand* commands = nullptr;
    AlignmentZones zones;
    uint32_t unused[2] = {0, 0};
};

// An 80-byte header followed by `commandCount` commands in unit-square units, all in one
// allocation of `totalSize` bytes. The font point (0, 0) lies at (xOffset, yOffset).
struct ImplicitGlyph {
    static constexpr uint32_t kTag = 0x494D5031;  // "IMP1"
    static constexpr uint32_t kHeaderSize = 80;

    uint32_t tag = 0;
    uint32_t totalSize = 0;
    uint32_t commandOffset = 0;
    uint32_t commandCount = 0;
    uint32_t code = 0;
    float scale = 0;  // unit-square units per font unit
    float emSize = 0;
    uint32_t type = kFilledGlyph;
    float strokeWidth = 0;
    float xOffset = 0, yOffset = 0;
    float boxMinX = 0, boxMinY = 0;
    float boxMaxX = 0, boxMaxY = 0;
    float zoneXAnchor = 0, zoneYAnchor = 0;
    float zoneXExtent = 0, zoneYExtent = 0;
    uint32_t zoneMask = 0;

    bool hasTag() const { return tag == kTag; }
    OutlineCommand* commands() {
        return reinterpret_cast<OutlineCommand*>(reinterpret_cast<char*>(this) + kHeaderSize);
    }
    const OutlineCommand* commands() const {
        return reinterpret_cast<const OutlineCommand*>(reinterpret_cast<const char*>(this) + kHeaderSize);
    }
};
static_assert(sizeof(ImplicitGlyph) == ImplicitGlyph::kHeaderSize);
static_assert(offsetof(ImplicitGlyph, scale) == 20 && offsetof(ImplicitGlyph, xOffset) == 36);
static_assert(offsetof(ImplicitGlyph, boxMaxX) == 52 && offsetof(ImplicitGlyph, zoneMask) == 76);

struct GlyphRenderRequest {
    float penX = 0, penY = 0;
    float size = 0;            // pixels per em at 72 dpi
    uint32_t resolution = 72;  // dots per inch
    float xScale = 1, yScale = 1;
    float originX = 0, originY = 0;  // rotation origin
    float angle = 0;                 // radians
    uint32_t displayMode = kDisplayGrey;
    uint32_t gridFit = kGridFitNone;
    float outsideCutoff = 0, insideCutoff = 0;
    float reservedFactor = 1;
    uint32_t lcdFilter = 0;
    float lcdFilterWeight = 0;
};

// x = a·u + b·v + tx, y = c·u + d·v + ty maps unit-square points to image pixels.
struct GlyphRenderAttributes {
    float a = 0, b = 0, tx = 0, c = 0, d = 0, ty = 0;
    uint32_t zero[2] = {0, 0};
    float one = 1;
    uint32_t displayMode = kDisplayGrey;
    uint32_t gridFit = kGridFitNone;
    float outsideCutoff = 0, insideCutoff = 0;
    float reservedFactor = 1;
    float secondOne = 1;
    uint32_t lcdFilter = 0;
    float lcdFilterWeight = 0;
    float pixelsPerUnit = 0;
};

struct GlyphPlacement {
    int32_t x0 = 0, y0 = 0;  // image's top-left corner on the drawing surface
    uint16_t width = 0, height = 0;
    uint32_t lcdPhase = 1;  // 0, 1 or 2: third of a pixel the glyph was shifted to; 1 none
};

// Pixels per font unit before and after zone snapping, and the snapping's phase shifts.
struct GlyphScales {
    float xBefore = 0, yBefore = 0;
    float xAfter = 0, yAfter = 0;
    float xShift = 0, yShift = 0;
};

// What a cached image keeps to be placed again at another pen position: 12 words.
struct PlacementInfo {
    uint32_t flags = 0;
    float zoneXAnchor = 0, zoneYAnchor = 0;
    float xOffset = 0, yOffset = 0;
    float a = 0, d = 0;
    float unsnappedYScale = 0;
    float scales[4] = {0, 0, 0, 0};
};
static_assert(sizeof(PlacementInfo) == 48);
enum PlacementFlags : uint32_t {
    kPlacementSnapping = 1,
    kPlacementHorizontalThirds = 2,
    kPlacementVerticalLcd = 4,
    kPlacementSubpixel = 8,
    kPlacementXZone = 16,
    kPlacementYZone = 32,
};

// Sample (i, j) stands for the image point (i × xSpacing, j × ySpacing).
struct DistanceBuffer {
    static constexpr float kFarValue = -1000.0f;

    uint32_t width = 0, height = 0;
    float xSpacing = 1, ySpacing = 1;
    float xSamplesPerPixel = 1, ySamplesPerPixel = 1;
    float* samples = nullptr;
};

// The outline in image pixels with every curve replaced by lines.
struct FlatOutline {
    uint32_t type = kFilledGlyph;
    float strokeWidth = 0;  // pixels
    uint32_t count = 0;
    float currentX = 0, currentY = 0;
    float scratchX = 0, scratchY = 0;
    OutlineCommand* entries = nullptr;
};

// One allocation: this 32-byte header, `extraWords` words (a `PlacementInfo` for the
// engine's images) and the pixels (one byte each, four with the colour flag).
struct GlyphImage {
    uint16_t colour = 0;
    uint16_t width = 0, height = 0;
    uint16_t extraWords = 0;
    uint32_t* extra = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t useCount = 0;

    size_t pixelBytes() const { return size_t(width) * height * (colour ? 4 : 1); }
};
static_assert(sizeof(GlyphImage) == 32);

// Handed through to every engine operation. `allocateEntry`, when set, replaces the
// system allocator for the cache entries that may be refused (null answers "no memory").
struct MaravexContext {
    void* userData = nullptr;
    void* (*allocateEntry)(MaravexContext* context, size_t bytes) = nullptr;
};

}  // namespace textclassic
