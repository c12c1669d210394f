/*
 * Paints bitmaps through a projection. preparePerspective locks the bitmap, chooses the sampling
 * and installs the paint and fetch functions, so it has to run before any of them. The run
 * painter, the fetches and the single-pixel function lead to perspectiveSpan, which samples one
 * stretch of the context's current row, clears what was not produced and applies the colour
 * transform. releasePerspective gives back the lock, the handle's holder and the transform table.
 */
#include "render/soft/fills/ProjectedBitmapFill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/ProjectedSampler.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"

namespace render {

namespace {

// The size of the run painter's stack buffer and also the longest run a fetch delivers.
constexpr int32_t kProjectedScratchPixels = 256;

// The cast is unchecked, so the colour must be carrying perspective fill data.
PerspectiveBitmapFillData& projectedFillOf(RColor* colour) {
    return *static_cast<PerspectiveBitmapFillData*>(colour->data);
}

// The TexelReader for bitmaps not read directly from memory; source must be the SBitmapCore handed
// to sampleTexels.
RGBI readThroughBitmap(void* source, int32_t column, int32_t row) {
    return static_cast<SBitmapCore*>(source)->fetch(column, row);
}

// `count` pixels of the current row from x into `out`; pixels past where the sampler
// stopped are transparent.
void perspectiveSpan(RColor* colour, int32_t x, int32_t count, RGBI* out) {
    const PerspectiveBitmapFillData& fill = projectedFillOf(colour);
    RasterContext* target = colour->context;
    int32_t produced = 0;
    // If this fails, produced stays 0 and the whole run comes out transparent. That includes a
    // released fill, whose source is null.
    if (fill.source && target && count > 0) {
        SBitmapCore& bitmap = *fill.source;
        const int32_t width = bitmap.getWidth(), height = bitmap.getHeight();
        PerspectiveSampler state;
        // The last column and row in 16.16: a width of 100 gives 99 x 65536 = 6488064.
        state.maxU = int32_t(uint32_t(std::max(width - 1, 0)) << 16);
        state.maxV = int32_t(uint32_t(std::max(height - 1, 0)) << 16);
        // The walk is set up anew from x for each call, so the pieces of a long run do not depend
        // on one another.
        PerspectiveSampler::begin(fill.projection, state, x + fill.offsetX, target->pixelRow + fill.offsetY);
        const bool repeat = !fill.clipped();
        const int32_t format = bitmap.format.get();
        const uint8_t* bits = bitmap.lockedBits.get();
        const int32_t rowBytes = bitmap.rowBytes.get();
        // Row 0 is at `bits` whichever way the rows run; the memory ends past the lower
        // row of the two ends.
        const uint8_t* end =
            bits ? bits + (rowBytes < 0 ? -int64_t(rowBytes) : int64_t(rowBytes) * height) : nullptr;
        // The 32-bit and 5-5-5 formats are read straight from the locked memory. Others go through
        // the bitmap's fetch, for which an external bitmap needs a frame source and the rest need
        // locked bits.
        if (format == SBitmapCore::kARGB32) {
            produced = PerspectiveSampler::sample32(state, bits, rowBytes, width, height, count, out,
                                                    fill.smoothing(), repeat, end);
        } else if (format == SBitmapCore::kRGB555) {
            produced =
                PerspectiveSampler::sample16(state, bits, rowBytes, width, height, count, out, repeat, end);
        } else if (format == SBitmapCore::kExternal ? fill.frameSource != nullptr : bits != nullptr) {
            produced = PerspectiveSampler::sampleTexels(state, &bitmap, readThroughBitmap, width, height,
                                                        count, out, repeat);
        }
    }
    produced = std::clamp(produced, 0, std::max(count, 0));
    if (count > produced)
        std::memset(static_cast<void*>(out + produced), 0, sizeof(RGBI) * size_t(count - produced));
    // Only sampled pixels are transformed; the cleared remainder keeps its zeros.
    if (fill.transformTable && target && target->globals)
        applyColorTransformTable(*fill.transformTable, target->globals->ReciprocalAlpha, out, produced);
}

}  // namespace

bool PerspectiveBitmapFillData::clipped() const {
    return (mode & BitmapFillData::kClipped) != 0;
}

bool PerspectiveBitmapFillData::smoothing() const {
    return (sampling & BitmapFillData::kSmoothing) != 0;
}

// Like a bitmap fill's preparation without mip levels or the bitmap cache; the fill
// samples the bitmap it was given.
void RColor::preparePerspective(RasterContext& target) {
    PerspectiveBitmapFillData& fill = *static_cast<PerspectiveBitmapFillData*>(data);
    SBitmapCore* bitmap = fill.bitmap;
    // Checked before locking, so this exit has nothing to undo.
    if (!hasPixelSource(bitmap)) return fallBackToTransparent(target);
    const bool external = bitmap->format.get() == SBitmapCore::kExternal;
    bitmap->lockBits(false);
    // An external bitmap may lack bits because its pixels come from the frame source. The lock is
    // given back right here, as fill.source is not yet set and releasePerspective unlocks only
    // through that.
    if (!external && !bitmap->hasBits()) {
        bitmap->unlockBits();
        return fallBackToTransparent(target);
    }
    paintRun = paintPerspective;
    fetchRun = blendMode != 0 || layerGroups ? fetchPerspectiveBlended : fetchPerspective;
    fetchPixel = perspectivePixel;
    fill.handle = bitmap->handle;
    // Adds the holder that releasePerspective gives up again.
    if (fill.handle) ++fill.handle->holders;
    fill.owner = this;
    fill.source = bitmap;
    fill.rasterContext = &target;
    fill.frameSource = bitmap->frameSource;
    fill.transformTable = buildColorTransformTable(target, fill.colorTransform, blendMode != 0);
    const uint8_t area = uint8_t(target.bitmapFlags & RasterContext::kAreaSampleBitmaps);
    const bool fromSwf8 = target.swfVersion >= 8;
    fill.sampling = fromSwf8 ? uint8_t(BitmapFillData::kHighQuality | area) : 0;
    // External bitmaps are left out because they are read through sampleTexels, which has no
    // bilinear mode. Below version 8, smoothing is the only sampling flag that can be set.
    if (!external && (target.bitmapFlags & RasterContext::kSmoothBitmaps) &&
        !(fill.mode & BitmapFillData::kNotSmoothed))
        fill.sampling = fromSwf8 ? uint8_t(BitmapFillData::kSmoothing | BitmapFillData::kHighQuality | area)
                                 : uint8_t(BitmapFillData::kSmoothing);
    markPrepared();
}

void RColor::releasePerspective() {
    PerspectiveBitmapFillData& fill = *static_cast<PerspectiveBitmapFillData*>(data);
    // The bits are unlocked while the handle is still held. Clearing the pointers afterwards keeps
    // a second call from unlocking or releasing the handle twice.
    if (fill.source) fill.source->unlockBits();
    if (fill.handle) SBitmapCoreHandle::release(fill.handle, false);
    freeColorTransformTable(fill.transformTable);
    fill.handle = nullptr;
    fill.source = nullptr;
    fill.frameSource = nullptr;
    fill.transformTable = nullptr;
}

void fetchPerspective(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    // Pixels beyond the first 256 are left untouched, so callers have to split longer runs
    // themselves.
    perspectiveSpan(colour, xStart, std::min(xEnd - xStart, kProjectedScratchPixels), run);
}

void fetchPerspectiveBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    fetchBlendedThrough(colour, xStart, xEnd, run, fetchPerspective);
}

void paintPerspective(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    RasterContext* target = colour->context;
    if (!target || !target->rowPointer || !target->writeRun) return;
    RGBI scratch[kProjectedScratchPixels];
    // A run from 0 to 600 is written in pieces of 256, 256 and 88 pixels.
    for (int32_t x = xStart; x < xEnd; x += kProjectedScratchPixels) {
        const int32_t n = std::min(xEnd - x, kProjectedScratchPixels);
        perspectiveSpan(colour, x, n, scratch);
        target->writeRun(*target, x, x + n, scratch, uint32_t(flags));
    }
}

void perspectivePixel(RColor* colour, int32_t x) {
    // The result lands in the colour's own color field, as a run of one pixel.
    perspectiveSpan(colour, x, 1, &colour->color);
}

}  // namespace render
