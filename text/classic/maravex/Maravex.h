#pragma once
// The distance-field glyph engine. A render computes, for every sample within the filter
// radius of the outline (the larger magnitude of the two cutoffs, in pixels), minus its
// distance to the nearest edge or corner; the non-zero winding rule then makes inside
// samples positive, and the cutoffs map the signed distance to coverage: 0 below the
// outside cutoff, 255 from the inside cutoff, linear in between. Samples out of reach
// keep the far value −1000 and come out fully inside or outside by their sign alone.
//
// Records come from the system allocator and the caller frees them with `systemFree`;
// a record whose size would reach 2^32 − 1 bytes ends the process as too large. The
// engine keeps no state between calls.

#include <cstdint>

#include "text/classic/maravex/MaravexRecords.h"

namespace textclassic::Maravex {

// Centres the box (widened by half the stroke for stroke glyphs) in the unit square with
// a margin of 20 % of its larger side.
void normalizeGlyphBox(const GlyphOutline& outline, float* scale, float* xOffset, float* yOffset,
                       float* emSize);

ImplicitGlyph* buildImplicitGlyph(MaravexContext* context, const GlyphOutline* outline);

// 0 when encoded; 1 when too large (nothing written); −1 when too small (0 written).
int encodeZoneFloat(uint16_t* code, float value);
float decodeZoneFloat(uint16_t code);
void packAlignmentZones(const ImplicitGlyph& source, GlyphOutline* target);
void unpackAlignmentZones(const GlyphOutline& source, ImplicitGlyph* target);

// `halfPixel`: sample (i, j) stands for the centre of pixel (i, j). `info` may be null.
void computeGlyphPlacement(MaravexContext* context, const ImplicitGlyph* glyph,
                           const GlyphRenderRequest& request, GlyphRenderAttributes* attributes,
                           GlyphPlacement* placement, GlyphScales* scales, PlacementInfo* info,
                           bool halfPixel);
void computeOutlinePlacement(MaravexContext* context, const GlyphOutline& outline,
                             const GlyphRenderRequest& request, GlyphRenderAttributes* attributes,
                             GlyphPlacement* placement, GlyphScales* scales, PlacementInfo* info,
                             bool halfPixel);
// Origin and phase of an image rendered earlier, for a new pen position; the placement's
// width and height are left as they are.
void placeCachedGlyph(MaravexContext* context, const GlyphRenderRequest& request, const PlacementInfo& info,
                      GlyphPlacement* placement, GlyphScales* scales, bool halfPixel);

// Clears the target's pixels and draws the glyph into them (grey or horizontal LCD).
void renderImplicitGlyph(MaravexContext* context, const ImplicitGlyph* glyph,
                         const GlyphRenderAttributes& attributes, GlyphImage* target);
// width × height signed distances in pixels of a square of min(width, height) pixels
// spanning the unit square, positive inside; `radius` limits how far edges reach.
void renderDistanceGrid(MaravexContext* context, const ImplicitGlyph* glyph, float* distances, uint32_t width,
                        uint32_t height, float radius);

// Automatic grid fitting of commands already mapped to image pixels, in place.
// `pixelsPerUnit` is the placement's pixels per unit-square unit. 0 when the commands are
// unusable (null, none, a line or curve before the first move, no point at all).
int fitOutlineStems(MaravexContext* context, OutlineCommand* commands, uint32_t count, float pixelsPerUnit);
// Rounds `strokeWidth` (pixels) to whole pixels; (x0, y0) and (x1, y1) are the glyph's
// box corners in image pixels. 0 for null commands or none.
int fitStrokeGlyph(MaravexContext* context, OutlineCommand* commands, uint32_t count, float* strokeWidth,
                   float x0, float y0, float x1, float y1);

// The render's steps, exposed for the grid and the tests.
bool flattenOutline(const ImplicitGlyph& glyph, const GlyphRenderAttributes& attributes, FlatOutline* flat);
void freeFlatOutline(FlatOutline* flat);
void accumulateEdgeDistances(const FlatOutline& flat, const GlyphRenderAttributes& attributes,
                             DistanceBuffer* buffer);
void applyWindingSign(const FlatOutline& flat, DistanceBuffer* buffer);
void mapDistancesToPixels(const DistanceBuffer& buffer, const GlyphRenderAttributes& attributes,
                          GlyphImage* target);

// A record from the system allocator (zero-filled when asked); a size of 2^32 − 1 bytes
// or more ends the process as too large.
void* allocateRecord(uint64_t bytes, bool zeroed);

// One allocation for the header, the extra words and the pixels (not cleared); use count 0.
GlyphImage* newGlyphImage(MaravexContext* context, bool colour, uint16_t width, uint16_t height,
                          uint16_t extraWords);

}  // namespace textclassic::Maravex
