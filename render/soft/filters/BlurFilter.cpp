/*
 * Blurs a source rectangle, widened by the blur margins, into a destination canvas. `applyFilter`
 * either copies the source into the destination and blurs it there through `runFilterBands`, which
 * calls back `applyFilterBand`, or blurs on a temporary surface and copies the result over. The
 * margins come from `blurMargin` in the rectangle, offset and drawing methods alike, and must stay
 * the same in all three or the result shifts against its rectangle.
 */
#include "render/soft/filters/BlurFilter.h"

#include <algorithm>
#include <cstdlib>

#include "base/jobs/BackgroundThreadManager.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BoxBlur.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

int32_t width(const SRECT& r) {
    return r.xmax - r.xmin;
}
int32_t height(const SRECT& r) {
    return r.ymax - r.ymin;
}

bool clipToCanvas(const SRECT& area, const Canvas& canvas, SRECT& clipped) {
    // SRECT is filled in the order xmin, xmax, ymin, ymax. The answer is false when the area
    // misses the canvas altogether.
    clipped = {std::max(area.xmin, 0), std::min(area.xmax, canvas.width.get()), std::max(area.ymin, 0),
               std::min(area.ymax, canvas.height.get())};
    return clipped.xmin < clipped.xmax && clipped.ymin < clipped.ymax;
}

bool sameRect(const SRECT& a, const SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// Sets to transparent the parts of `extended` outside `bounds`, moved by (dx, dy).
void clearOutside(Canvas* canvas, const SRECT& bounds, const SRECT& extended, int32_t dx, int32_t dy) {
    // With bounds from 0, `extended` from -2 and dx = 7, the strip -2..0 is cleared at 5..7.
    SRECT parts[4];
    const int32_t count = subtractRect(bounds, extended, parts);
    for (int32_t i = 0; i < count; ++i)
        fillCanvasRect(canvas,
                       {parts[i].xmin + dx, parts[i].xmax + dx, parts[i].ymin + dy, parts[i].ymax + dy}, 0);
}

}  // namespace

void BlurFilter::generateFilterRect(const SRECT&, const SRECT& in, SRECT& out, int32_t unit,
                                    const FilterScale& scale) const {
    // Widened to 64 bits before the multiplication, so a large `unit` cannot overflow ahead of the
    // clamping in `growFilterRect`.
    growFilterRect(in, out, int64_t(blurMargin(blurX, scale.x, quality)) * unit,
                   int64_t(blurMargin(blurY, scale.y, quality)) * unit);
}

Zunder::SPOINT BlurFilter::leadingMargins(const FilterScale& scale) const {
    return {blurMargin(blurX, scale.x, quality), blurMargin(blurY, scale.y, quality)};
}

bool BlurFilter::applyFilterBand(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                 const SRECT& destinationBand, const SRECT&, const FilterScale& scale) const {
    if (!source || !destination) return false;
    // No surfaces are passed, and only the band's top left corner is used: the size comes from the
    // source band.
    blurCanvasRect(*this, nullptr, source, sourceBand, destination,
                   {destinationBand.xmin, destinationBand.ymin}, scale);
    return true;
}

bool BlurFilter::applyFilter(const FilterEnvironment& environment, Canvas* source, const SRECT& sourceRect,
                             Canvas* destination, const SRECT& destinationRect, const SRECT& sourceBounds,
                             const FilterScale& scale) const {
    if (!source || !destination) return false;
    const int32_t hx = blurMargin(blurX, scale.x, quality), hy = blurMargin(blurY, scale.y, quality);
    SRECT area, clipped;
    if (!moveFilterRect(destinationRect, hx, hy, area) || !clipToCanvas(area, *destination, clipped))
        return false;
    // No surface is that large; the sums below stay far inside 32 bits.
    constexpr int64_t kLargestSide = int64_t(1) << 28;
    if (int64_t(area.xmax) - area.xmin > kLargestSide || int64_t(area.ymax) - area.ymin > kLargestSide ||
        std::abs(int64_t(sourceRect.xmin)) > kLargestSide ||
        std::abs(int64_t(sourceRect.ymin)) > kLargestSide)
        return false;
    // The source rectangle moved out by the leading margins and given the area's size, so both
    // match pixel for pixel. With a margin of 3, source 0..10 and a destination rectangle 0..16,
    // the area is 3..19 and this is -3..13.
    const SRECT extended = {sourceRect.xmin - hx, sourceRect.xmin - hx + width(area), sourceRect.ymin - hy,
                            sourceRect.ymin - hy + height(area)};
    const SRECT whole = {0, destination->width.get(), 0, destination->height.get()};
    // Scales the reach beyond one pixel, so a width of 1 stays 1 at any scale; a blur of 4 at
    // scale 2 gives 7.
    const double bx = (blurX - 1) * scale.x + 1, by = (blurY - 1) * scale.y + 1;

    bool large = false;
    const int64_t sourcePixels = int64_t(width(sourceRect)) * height(sourceRect);
    if (environment.workers.threads && sourcePixels > kMaxSingleThreadFilterPixels) {
        const int32_t available =
            environment.workers.threads->acquireThreads(PixelBandWorkers::kMaxWorkers, nullptr, false);
        // True when each thread's share of the rows, the caller included, is at least the blur
        // height: 400 rows over 3 workers and the caller make 100 each, enough for a blur of 20.
        large = height(sourceRect) / (available + 1) >= blurY * scale.y;
    }
    const bool fits = width(area) >= 2 * bx && height(area) >= 2 * by && !large;
    // Blurring in place copies the extended source into the destination first; a
    // destination that is also the source would then overwrite pixels still to be read,
    // so that case takes the temporary surface.
    if (source != destination && sameRect(clipped, whole) && (environment.swfVersion < 10 || fits)) {
        clearOutside(destination, sourceBounds, extended, area.xmin - extended.xmin,
                     area.ymin - extended.ymin);
        copyPixelsCore(*source, *destination, extended, {area.xmin, area.ymin}, nullptr, true,
                       environment.workers);
        return runFilterBands(*this, environment.workers, destination, area, destination, area, area, scale,
                              false, false);
    }

    BitmapDataHost* surfaces = environment.surfaces;
    SRECT surfaceRect;
    // The extra border brings in source pixels just beyond `extended`, so they count in the blur
    // at the area's edges. With hx = 3, a 16 pixel wide area needs a 24 pixel surface.
    growFilterRect(extended, surfaceRect, hx + 1, hy + 1);
    const int32_t surfaceWidth = width(surfaceRect), surfaceHeight = height(surfaceRect);
    if (!surfaces || !surfaces->isBitmapSizeAllowed(surfaceWidth, surfaceHeight)) return false;
    std::unique_ptr<Canvas> surface =
        surfaces->createCanvas(surfaceWidth, surfaceHeight, destination->kind.get());
    if (!surface) return false;
    // The cleared parts and the intersection copied below together make up the whole surface.
    // Subtracting the surface rectangle's corner turns source coordinates into surface ones.
    clearOutside(surface.get(), sourceBounds, surfaceRect, -surfaceRect.xmin, -surfaceRect.ymin);
    if (!surface->lock(nullptr, 0)) return false;
    SRECT inside;
    SRECT::setIntersection(inside, surfaceRect, sourceBounds);
    // The side tests also rule out rectangles that merely touch, whose intersection has no width
    // or height; the blur then runs over a cleared surface.
    if (!inside.isEmpty() && inside.xmin < inside.xmax && inside.ymin < inside.ymax)
        copyPixelsCore(*source, *surface, inside,
                       {inside.xmin - surfaceRect.xmin, inside.ymin - surfaceRect.ymin}, nullptr, true,
                       environment.workers);
    const SRECT all = {0, surfaceWidth, 0, surfaceHeight};
    blurCanvasRect(*this, surfaces, surface.get(), all, surface.get(), {0, 0}, scale);
    surface->unlock(0);
    // Skips the border of margin plus one on each side, so just the area's own pixels reach the
    // destination.
    copyPixelsCore(*surface, *destination, {hx + 1, hx + 1 + width(area), hy + 1, hy + 1 + height(area)},
                   {area.xmin, area.ymin}, nullptr, true, environment.workers);
    return true;
}

}  // namespace render
