#pragma once
// Rectangle operations on canvas pixels shared by cached surfaces, filters and script
// bitmaps: filling, copying with format conversion, blending and an optional alpha
// bitmap, and colour transforms. Rectangles are in pixels, in SRECT order (xmin, xmax,
// ymin, ymax) with the max edges exclusive. Pixels are kept in the canvas kinds: 5-5-5
// (red in bits 10-14), 32-bit opaque, and 32-bit premultiplied (each colour channel at
// most alpha).
//
// Sizes and point-plus-size sums are computed in 64 bits, so a point near the int32
// limits clips the copy away instead of wrapping round into the canvas.
//
// Band invariant: large copies and every colour transform are cut into horizontal
// bands, one per worker and the last one for the caller; a band touches only its own
// rows of the canvases locked before the bands start, and each row's result depends on
// that row's inputs alone, so the bytes are the same for any worker count.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace Zunder {
class BackgroundThreadManager;
}

namespace render {

class Canvas;
class RasterContext;
class SBitmapCore;

// The workers a band operation may take; a null pool (the owner forbids worker
// threads, or there is no pool) runs every band on the caller.
struct PixelBandWorkers {
    static constexpr int32_t kMaxWorkers = 15;
    Zunder::BackgroundThreadManager* threads = nullptr;
    int32_t maxWorkers = kMaxWorkers;
};

// Copies of at most this many pixels stay on the calling thread.
constexpr int64_t kMaxSingleThreadCopyPixels = 65536;

// One row of a row function: `count` pixels from `source` to `destination`; `row` and
// `column` place the first pixel for the 5-5-5 dither.
struct PixelRow {
    void* destination;
    const void* source;
    int32_t count;
    int32_t row;
    int32_t column;
};
using PixelRowFunction = void (*)(const PixelRow& row);

// The row function that converts or blends pixels of `sourceKind` onto `destinationKind`
// (each 0..2); null for other kinds.
PixelRowFunction pixelRowFunction(uint32_t destinationKind, uint32_t sourceKind);

// Each destination pixel scaled by the alpha of the matching source pixel.
void multiplyRowByAlpha(uint32_t* destination, const uint32_t* source, int32_t count);

// Fills the part of `rect` inside a 32-bit canvas with `colour`; 5-5-5 canvases are
// left as they are.
void fillCanvasRect(Canvas* canvas, const Zunder::SRECT& rect, uint32_t colour);

// Clips a copy of `sourceRect` (normalised first) to a source of the given size landing
// with its top-left corner at `destinationPoint` of a destination of the given size.
// False when nothing is left; otherwise both rectangles are equal-sized and inside
// their canvases.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth,
                   int32_t destinationHeight, const Zunder::SRECT& sourceRect,
                   Zunder::SPOINT destinationPoint, Zunder::SRECT& clippedSource,
                   Zunder::SRECT& clippedDestination);

// The alpha bitmap of a copy: its pixel at `point` scales the source's top-left pixel.
struct CopyAlphaSource {
    Canvas* canvas;
    Zunder::SPOINT point;
};

// Copies `sourceRect` of `source` to `destinationPoint` of `destination`, blending
// premultiplied sources over the destination unless `replace` is set (replace matters
// only between two premultiplied canvases). With `alpha`, every source pixel is first
// scaled by the alpha bitmap's pixel; the copy is then also clipped to the alpha
// bitmap. The destination rectangle written goes to `changed` (empty when nothing was
// copied).
void copyPixelsCore(Canvas& source, Canvas& destination, const Zunder::SRECT& sourceRect,
                    Zunder::SPOINT destinationPoint, const CopyAlphaSource* alpha, bool replace,
                    const PixelBandWorkers& workers, Zunder::SRECT* changed = nullptr);

// Moves the top-left `width` x `height` pixels of `canvas` by (dx, dy) in place, row by
// row with overlapping moves; what moves out of the area is lost and what it uncovers
// keeps its old pixels. False when the canvas cannot be locked or is smaller than the
// area; nothing to move (a zero shift, or one of the whole area or more) is true. A
// canvas whose pixels live on the GPU moves them there, and answers whether it could.
bool scrollCanvas(Canvas* canvas, int32_t dx, int32_t dy, int32_t height, int32_t width);

// A pixel source for a blit: a canvas with its size and kind, read as it is, or a
// bitmap, locked for as long as the record lives (its cache item touched first). A
// 5-5-5 bitmap reads as kind 0 and a 32-bit one as kind 2; a bitmap of palette indices,
// or one whose pixels cannot be had, has no canvas kind and blits nothing.
struct BlitSource {
    static constexpr uint32_t kNoKind = 3;

    explicit BlitSource(Canvas& source);
    BlitSource(SBitmapCore& source, bool forWriting);
    ~BlitSource();
    BlitSource(const BlitSource&) = delete;
    BlitSource& operator=(const BlitSource&) = delete;

    int32_t width;
    int32_t height;
    // A Canvas kind: 0 5-5-5, 1 32-bit opaque, 2 32-bit premultiplied.
    uint32_t kind;
    Canvas* canvas = nullptr;
    SBitmapCore* bitmap = nullptr;
    // The bitmap's locked rows; null for a canvas.
    const uint8_t* bits = nullptr;
    int64_t rowBytes = 0;
};

// Copies `sourceRect` of the source to `destinationPoint` of `destination`, a
// premultiplied source blended over what is there.
void blitToCanvas(const BlitSource& source, Canvas& destination, const Zunder::SRECT& sourceRect,
                  Zunder::SPOINT destinationPoint, const PixelBandWorkers& workers);

// Copies the whole source into the canvas `paint` draws into, its top-left pixel at
// (left, top), inside the paint's area: what the paint collected so far is painted
// first so that it lies below, or, when an `opaque` source covers the whole area,
// dropped. Nothing happens when the source misses the area.
void blitIntoPaint(RasterContext& paint, const BlitSource& source, int64_t left, int64_t top, bool opaque,
                   const PixelBandWorkers& workers);

// Applies `transform` to the part of `rect` inside a 32-bit canvas.
void colorTransformCanvas(Canvas* canvas, const Zunder::SRECT& rect, const Zunder::ColorTransform& transform,
                          const PixelBandWorkers& workers);

}  // namespace render
