/*
 * Sets up fills, prepares them for a raster target and paints them in runs of pixels. A set-up
 * call such as setSolid or setBitmap stores the kind and its record in `data`; buildCache then
 * picks the paint, run-fetch and pixel-fetch functions that suit the target and sets the prepared
 * flag. Painting goes through those three pointers, and the blending fetches end in
 * blendFetchedRun. freeData gives back what preparation acquired and has to run before
 * releaseKindData, which frees the record itself. Worker threads paint through clones that borrow
 * the original's `data`, so a release also forgets the clones.
 */
#include "render/soft/fills/RColor.h"

#include "render/soft/fills/GradRampHashTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/ProjectedBitmapFill.h"
#include "render/soft/fills/ShaderFill.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterThreadSlots.h"

namespace render {

using Zunder::systemAlloc;
using Zunder::systemFree;

namespace {

// These stand in for the function pointers of a colour with nothing to paint, so callers can call
// through them without a null test.
void paintNothing(RColor*, int32_t, int32_t, int) {}
void fetchNothing(RColor*, int32_t, int32_t, RGBI*) {}
// For solid fills: `color` already holds the pixel wanted at every x, so nothing has to be
// fetched.
void pixelNothing(RColor*, int32_t) {}

// The paint functions of solid and erase fills over the target's run functions.
void paintSolid15Run(RColor* colour, int32_t xStart, int32_t xEnd, int) {
    // The record is read as four rows of four 15-bit pixels, the layout prepareSolid writes for
    // this format.
    paintSolid15(*colour->context, reinterpret_cast<const uint16_t(*)[4]>(colour->data), xStart, xEnd);
}
void paintSolid32Run(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    paintSolid32(*colour->context, colour->solidWord(), xStart, xEnd, uint32_t(flags));
}
void eraseTargetRun(RColor* colour, int32_t xStart, int32_t xEnd, int) {
    eraseRun(*colour->context, xStart, xEnd);
}
void eraseFetchRun(RColor*, int32_t xStart, int32_t xEnd, RGBI* run) {
    eraseFetch(run, xEnd - xStart);
}
// Leaves the erased pixel in `color` for the single-pixel path, where erasePixel writes straight
// into the target row.
void erasePixelColour(RColor* colour, int32_t) {
    colour->color = RGBI{};
}

// Clamping comes before the narrowing cast; without it 260 would wrap to 4 and -1 to 255.
uint8_t clampChannel(int value) {
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The record each kind owns; kinds 3 and 4 point at the glyph batch their text
// renderer owns, so they own no record.
size_t kindRecordSize(uint8_t kind) {
    switch (kind) {
        // 32 bytes serve both uses of a solid's record: sixteen 15-bit pixels of a 4 by 4 dither
        // pattern, or a single 32-bit word at the start.
        case RColor::kSolid:
            return 16 * sizeof(uint16_t);
        case RColor::kGradient:
            return sizeof(GradientFillData);
        case RColor::kBitmap:
            return sizeof(BitmapFillData);
        case RColor::kPerspectiveBitmap:
            return sizeof(PerspectiveBitmapFillData);
        case RColor::kShader:
            return sizeof(ShaderFillData);
        default:
            return 0;
    }
}

// The level a fill samples: a halving of the bitmap, and of all six coefficients of
// the mapping (toward zero), for each doubling of the mapping's shortest step beyond
// two bitmap pixels per device pixel, as far as the bitmap has levels.
SBitmapCore* reducedLevel(SBitmapCore& bitmap, BitmapFillData& fill) {
    // Works on `sampledInverse`, the fill's scratch copy, so the stored `inverse` keeps its
    // full-size mapping for the next preparation.
    Zunder::MATRIX& mapping = fill.sampledInverse;
    auto squared = [](int32_t v) { return double(v) * v; };
    const double a = squared(mapping._fixed.a), b = squared(mapping._fixed.b);
    const double c = squared(mapping._fixed.c), d = squared(mapping._fixed.d);
    // The shortest of the two row lengths and two column lengths of the matrix, in 16.16. Taking
    // both rows and columns keeps the result right for a quarter turn, where a and d are zero and
    // b and c carry the scale.
    auto step = int64_t(std::sqrt(std::min({a + b, c + d, a + c, b + d})));
    SBitmapCore* level = &bitmap;
    // For a step of five bitmap pixels, 0x50000, the first pass halves it to 0x28000 and the
    // second stops after taking another level. That gives mipLevel 2 and a remaining step of 1.25
    // pixels.
    while (step >= 0x20000) {
        SBitmapCore* half = level->getHalfSizeLevel();
        // Tested before the coefficients are touched, so mapping, mipLevel and returned level
        // agree when the bitmap runs out of levels.
        if (!half) break;
        // The translation is halved along with the linear part, because positions in the half-size
        // level are half as large too.
        for (int32_t* coefficient : {&mapping._fixed.a, &mapping._fixed.b, &mapping._fixed.c,
                                     &mapping._fixed.d, &mapping.tx, &mapping.ty})
            *coefficient /= 2;
        ++fill.mipLevel;
        level = half;
        if (step < 0x40000) break;
        step /= 2;
    }
    return level;
}

}  // namespace

// The slots start zeroed, since forThread takes a null slot to mean that no clone has been made
// yet. A colour built with bit 0 set has no slots and is used as it is by every thread.
RColor::RColor(int noThreadCopies) {
    paintRun = paintNothing;
    fetchRun = fetchNothing;
    fetchPixel = erasePixel;
    if (!(noThreadCopies & 1)) {
        threadCopies = static_cast<RColor**>(
            systemAlloc(sizeof(RColor*) * RasterThreadSlots::kMaxRenderingThreads, Zunder::kSystemAllocZero));
    }
}

// Leaves `threadCopies` null: a clone is never cloned again, and forThread on it returns the clone
// itself.
RColor::RColor(ThreadCopyTag) : m_isThreadCopy(true) {
    paintRun = paintNothing;
    fetchRun = fetchNothing;
    fetchPixel = erasePixel;
}

RColor::~RColor() {
    if (m_isThreadCopy) {
        // A clone shares or borrows its kind data; only its own group record is its own,
        // and that lives in the thread's arena like the clone itself.
        return;
    }
    // The order matters: freeData follows pointers inside the record to give back ramps, locks and
    // tables, and releaseKindData then frees that record.
    freeData();
    releaseKindData();
    systemFree(threadCopies);
}

// Clones are made on first use, one slot per thread index, and reused until clearThreadCopies. If
// the arena has no room the original is returned, so the result is never null.
RColor* RColor::forThread(RasterContext& target) {
    if (m_isThreadCopy || target.isMainContext() || !threadCopies) return this;
    RColor*& slot = threadCopies[target.threadIndex];
    if (!slot) slot = cloneForThread(target);
    return slot ? slot : this;
}

// A clone takes only what painting reads and never the scan's own fields (links,
// counters, the cached pixel), which the main thread keeps changing meanwhile.
RColor* RColor::cloneForThread(RasterContext& target) {
    // Threads working for the same main context take that context's lock, so they make their
    // clones one at a time.
    std::unique_lock resting(target.mainContext ? target.mainContext->colourCopyLock : target.colourCopyLock);
    BlockAllocator* arena = target.temporaryArena();
    void* memory = arena ? arena->allocateBytes(sizeof(RColor)) : nullptr;
    if (!memory) return nullptr;
    auto* copy = new (memory) RColor(ThreadCopyTag{});
    // The clone points at the thread's own target, from which the paint functions take the row,
    // format and run functions.
    copy->context = &target;
    copy->cachedPixel = kNoCachedPixel;
    // A real clip is replaced by its own clone for the same thread. The values 0 and
    // kEndOfClipChain are not pointers and are copied as they stand.
    if (hasClipChain()) {
        RColor* clip = firstClip()->forThread(target);
        copy->clipChain = reinterpret_cast<uintptr_t>(clip);
    } else {
        copy->clipChain = clipChain;
    }
    // Borrowed, not copied: the clone is valid only as long as the original keeps its record,
    // which is why freeData forgets all clones.
    copy->data = data;
    // A glyph batch carries state for the current row, and threads paint different rows at once,
    // so each needs a batch of its own.
    if ((kind == kGreyGlyphs || kind == kSubpixelGlyphs) && data) {
        // Without room for its own row state the copy paints no glyphs.
        copy->data = static_cast<GlyphBatch*>(data)->cloneForThread(*arena);
    }
    if (layerGroups) {
        void* groupMemory = arena->allocateBytes(sizeof(LayerGroupStack));
        if (groupMemory) copy->layerGroups = new (groupMemory) LayerGroupStack(*layerGroups);
        copy->blendMode = 1;
    } else {
        copy->blendMode = blendMode;
        copy->blendContext = blendContext;
    }
    // Only for a solid fill is `color` the fill itself. Elsewhere it can be scratch for the last
    // pixel fetched, as in glyphPixel.
    if (kind == kSolid) copy->color = color;
    copy->flags = flags & kPreparedFlag;
    copy->kind = kind;
    copy->savedKind = savedKind;
    copy->paintRun = paintRun;
    copy->fetchRun = fetchRun;
    copy->fetchPixel = fetchPixel;
    copy->order = order;
    copy->fillExtent = fillExtent;
    return copy;
}

// The slots are only zeroed and nothing is deleted, because the clones' memory belongs to the
// arenas.
void RColor::clearThreadCopies() {
    if (threadCopies) std::memset(threadCopies, 0, sizeof(RColor*) * RasterThreadSlots::kMaxRenderingThreads);
}

void RColor::setKind(uint8_t newKind) {
    // Setting the same kind again keeps the record and the prepared state, so a set-up that
    // refills a record must call freeData first. The exception is a solid without a record, as a
    // new colour is, which goes on to get one.
    if (newKind == kind && !(kind == kSolid && !data)) return;
    // Remembers what the fill was before it became an eraser; setting kErase twice does not
    // overwrite it.
    if (newKind == kErase && kind != kErase) savedKind = kind;
    // Both releases look at the old `kind` to know what `data` points to, so `kind` changes only
    // after them.
    freeData();
    releaseKindData();
    kind = newKind;
    const size_t size = kindRecordSize(newKind);
    // Records other than a solid's start zeroed, so their pointers read as null until preparation
    // fills them. A solid's is written whole, or its first word is, before it is painted.
    if (size) data = systemAlloc(size, newKind == kSolid ? 0 : Zunder::kSystemAllocZero);
}

void RColor::setSolid(const Zunder::ColorTransform* colorTransform, int red, int green, int blue, int alpha) {
    color = RGBI{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(alpha)};
    // The transform works on unpremultiplied channels and may change alpha, so it has to come
    // before the premultiplication and the choice of blend mode.
    if (colorTransform && colorTransform->flags != 0) applyToRGBI(*colorTransform, &color, 1);
    if (color.alpha < 255) {
        // Multiplying by alpha + 1 and shifting by 8 avoids a division. With red 200 and alpha
        // 128, 200 * 129 >> 8 gives 100.
        const uint32_t factor = color.alpha + 1u;
        color.red = uint16_t((color.red * factor) >> 8);
        color.green = uint16_t((color.green * factor) >> 8);
        color.blue = uint16_t((color.blue * factor) >> 8);
    }
    blendMode = color.alpha < 255 ? 1 : 0;
}

void RColor::setGradient(const Zunder::ColorTransform* colorTransform, bool linear,
                         uint8_t spreadAndInterpolation, int32_t focal, const Zunder::MATRIX& matrix,
                         const GradientRecord& gradientRecord) {
    // The lanes run blue, green, red, alpha, so this is opaque red.
    color = RGBI{0, 0, 255, 255};
    // setKind would return early for a colour that is already a gradient, and clearing `ramp`
    // below would then lose a ramp still held from the cache.
    if (kind == kGradient && isPrepared()) freeData();
    setKind(kGradient);
    GradientFillData& gradient = *gradientData();
    gradient.spreadAndInterpolation = spreadAndInterpolation;
    // The focal value is a signed nine-bit number: 0x1FF becomes -1, 0x100 becomes -256 and 0x0FF
    // stays 255.
    const int32_t raw = focal & 0x1FF;
    // A non-zero focal value makes the gradient focal even when `linear` is set. With a zero one,
    // only a non-linear gradient with bit 2 or 3 of the spread byte set becomes focal.
    const bool focalType = raw != 0 || (!linear && ((spreadAndInterpolation >> 2) & 3) != 0);
    gradient.type = focalType ? GradientFillData::kFocal
                    : linear  ? GradientFillData::kLinear
                              : GradientFillData::kRadial;
    gradient.focalPoint = int16_t(focalType ? ((raw ^ 0x100) - 0x100) : raw);
    gradient.ramp = nullptr;
    gradient.floatRamp = nullptr;
    gradient.matrix = matrix;
    gradient.gradient = gradientRecord;
    blendMode = 0;
    // The record has room for 16 stops, so a larger count is cut there. The transform is applied
    // to the fill's copy, and the caller's record stays unchanged.
    for (int stop = 0; stop < gradientRecord.count && stop < 16; ++stop) {
        uint32_t& argb = gradient.gradient.colour[stop];
        if (colorTransform && colorTransform->flags != 0) {
            RGBI pixel{uint16_t(argb & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t((argb >> 16) & 0xFF),
                       uint16_t(argb >> 24)};
            applyToRGBI(*colorTransform, &pixel, 1);
            argb = uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 |
                   pixel.blue;
        }
        // One translucent stop is enough to make the whole fill blend, since isOpaque would
        // otherwise let the scan drop what lies beneath it.
        if ((argb >> 24) < 255) blendMode = 1;
    }
}

static bool lowersAlpha(const Zunder::ColorTransform& transform) {
    // A multiplier of 256 stands for one: 128 turns an alpha of 255 into 127. Such a transform
    // makes even an opaque bitmap need blending.
    const auto& alpha = transform.pairs[Zunder::ColorTransform::kAlpha];
    return transform.flags != 0 && (alpha.multiplier < 256 || alpha.offset < 0);
}

bool RColor::beginBitmapSetUp(SBitmapCore* bitmap, uint8_t bitmapKind) {
    color = RGBI{};
    blendMode = 1;
    // Needed when the colour already has this kind: setKind then returns early and the set-up
    // overwrites the record, which would lose the lock, handle and table it holds.
    if (isPrepared()) freeData();
    if (!bitmap || bitmap->getWidth() == 0 || bitmap->getHeight() == 0) {
        // `color` and `blendMode` were set to blended transparent black above, so the solid fill
        // left here shows nothing.
        setKind(kSolid);
        return false;
    }
    setKind(bitmapKind);
    return true;
}

void RColor::endBitmapSetUp(const Zunder::ColorTransform* colorTransform, const SBitmapCore& bitmap,
                            Zunder::ColorTransform& copy) {
    // Copied by value, so the caller's transform need not outlive the set-up. Without one, the
    // record's default transform stays.
    if (colorTransform) copy = *colorTransform;
    blendMode = bitmap.transparent || (colorTransform && lowersAlpha(*colorTransform)) ? 1 : 0;
}

void RColor::setBitmap(const Zunder::ColorTransform* colorTransform, SBitmapCore* bitmap,
                       const Zunder::MATRIX& matrix, bool clipped, bool smoothed) {
    if (!beginBitmapSetUp(bitmap, kBitmap)) return;
    // Building the record anew also resets one that setKind kept from an earlier bitmap. Only
    // `matrix` is stored here; prepareBitmap samples through `inverse`, which has to be filled in
    // before buildCache.
    BitmapFillData& fill = *new (data) BitmapFillData{};
    fill.mode = BitmapFillData::modeOf(clipped, smoothed);
    fill.matrix = matrix;
    fill.bitmap = bitmap;
    endBitmapSetUp(colorTransform, *bitmap, fill.colorTransform);
}

void RColor::setPerspectiveBitmap(const Zunder::ColorTransform* colorTransform, SBitmapCore* bitmap,
                                  const float (&projection)[3][4], int32_t offsetX, int32_t offsetY,
                                  bool clipped, bool smoothed) {
    if (!beginBitmapSetUp(bitmap, kPerspectiveBitmap)) return;
    PerspectiveBitmapFillData& fill = *new (data) PerspectiveBitmapFillData{};
    fill.mode = BitmapFillData::modeOf(clipped, smoothed);
    fill.bitmap = bitmap;
    std::memcpy(fill.projection, projection, sizeof(fill.projection));
    fill.offsetX = offsetX;
    fill.offsetY = offsetY;
    endBitmapSetUp(colorTransform, *bitmap, fill.colorTransform);
}

Zunder::SRECT* RColor::getFillExtent() {
    // Made on first request as two rectangles, both marked empty. releaseKindData frees them, so
    // the pointer must not be kept across a change of kind.
    if (!fillExtent) {
        fillExtent = static_cast<Zunder::SRECT*>(systemAlloc(2 * sizeof(Zunder::SRECT), 0));
        for (int i = 0; i < 2; ++i)
            fillExtent[i] = Zunder::SRECT{RasterContext::kEmptyCoordinate, RasterContext::kEmptyCoordinate,
                                          RasterContext::kEmptyCoordinate, RasterContext::kEmptyCoordinate};
    }
    return fillExtent;
}

// Resetting `cachedPixel` keeps a pixel fetched for an earlier target from being taken for one of
// this target.
void RColor::markPrepared() {
    flags |= kPreparedFlag;
    cachedPixel = kNoCachedPixel;
}

void RColor::installNothing() {
    paintRun = paintNothing;
    fetchRun = fetchNothing;
    fetchPixel = erasePixel;
}

void RColor::installSolid(RasterContext& target) {
    paintRun = target.pixelFormat == kPixelFormat15         ? paintSolid15Run
               : target.pixelFormat == kPixelFormat32Opaque ? paintSolid32Run
               : target.pixelFormat == kPixelFormat32Alpha  ? paintSolid32Run
                                                            : paintNothing;
    fetchRun = fetchSolid;
    fetchPixel = pixelNothing;
}

// The record may be gone, as freeData frees a prepared solid's, so it is allocated again here.
// What it holds depends on the pixel format, hence the need to release before preparing for
// another target.
void RColor::prepareSolid(RasterContext& target) {
    installSolid(target);
    if (!data) data = systemAlloc(kindRecordSize(kSolid), 0);
    if (target.pixelFormat == kPixelFormat15) {
        auto* pattern = static_cast<uint16_t*>(data);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                pattern[row * 4 + column] =
                    ditherPixel15(color.red, color.green, color.blue, DitherMatrix[row][column]);
    } else if (target.pixelFormat == kPixelFormat32Opaque || target.pixelFormat == kPixelFormat32Alpha) {
        *static_cast<uint32_t*>(data) =
            uint32_t(color.alpha) << 24 | uint32_t(color.red) << 16 | uint32_t(color.green) << 8 | color.blue;
    }
    markPrepared();
}

// A gradient shares its ramp through the context's ramp cache and, at scales of 8 and
// 16, builds a float ramp of its own. Without a cache no ramp can be had: the colour
// takes the solid functions and stays unprepared, so its edges are not painted and the
// next preparation tries again.
void RColor::prepareGradient(RasterContext& target) {
    GradientFillData& gradient = *gradientData();
    if (!target.gradientRamps) {
        installSolid(target);
        return;
    }
    // The cache is remembered in the record so that the ramp goes back to where it came from, even
    // after `context` has been cleared.
    gradient.owner = target.gradientRamps;
    gradient.ramp = gradient.owner->acquireGradientRamp(gradient);
    if (target.aaScale >= 5) {
        // 257 entries of four floats, one more than 256 because both ends of the ramp are
        // included. The buffer belongs to the fill and is freed by releaseGradientRamps.
        if (!gradient.floatRamp)
            gradient.floatRamp = static_cast<float*>(systemAlloc(257 * 4 * sizeof(float), 0));
        buildGradientRampFloat(gradient.gradient, gradient.floatRamp, gradient.spreadAndInterpolation & 3);
    }
    paintRun = paintGradient;
    // The plain fetch overwrites the run, so a fill that is translucent or inside layer groups
    // needs the one that blends.
    fetchRun = blendMode != 0 || layerGroups ? fetchGradientBlended : fetchGradient;
    fetchPixel = gradientPixel;
    markPrepared();
}

namespace {

GlyphBatch* preparedBatchOf(RColor* colour) {
    if (!colour->context) return nullptr;
    auto* batch = static_cast<GlyphBatch*>(colour->data);
    // The row is set on each call because the batch keeps one current row and the context moves on
    // between runs.
    if (batch) batch->prepareRow(colour->context->pixelRow);
    return batch;
}

// Composites the glyphs of the fill's current row into the run.
void fetchGlyphs(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    GlyphBatch* batch = preparedBatchOf(colour);
    if (!batch || xEnd <= xStart) return;
    if (colour->kind == RColor::kSubpixelGlyphs)
        batch->compositeSubpixelRow(xStart, xEnd, run, true);
    else
        batch->compositeRow(xStart, xEnd, run, true);
}

// The glyphs alone, over transparent black, for blending.
void fetchGlyphsAlone(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    if (xEnd <= xStart) return;
    // Alpha 0 everywhere, so that after compositing the scratch run holds only the glyphs' own
    // coverage and colour.
    std::memset(static_cast<void*>(run), 0, sizeof(RGBI) * size_t(xEnd - xStart));
    fetchGlyphs(colour, xStart, xEnd, run);
}

void fetchGlyphsBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    fetchBlendedThrough(colour, xStart, xEnd, run, fetchGlyphsAlone);
}

// The glyphs' pixel at x of the current row, over transparent black: the single-pixel
// path composites it as it would a run's. Composited over what `color` held before it
// would carry the last pixel asked for into this one.
void glyphPixel(RColor* colour, int32_t x) {
    fetchGlyphsAlone(colour, x, x + 1, &colour->color);
}

void paintGlyphs(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    RasterContext* target = colour->context;
    // The run is read from the target and written back, so both run functions and a current row
    // are required; without them nothing is painted.
    if (!target || !target->rowPointer || !target->writeRun || !target->readRun) return;
    constexpr int32_t kGlyphScratchPixels = 256;
    RGBI scratch[kGlyphScratchPixels];
    // Pieces of 256 fit the scratch and also the limit of fetchBlendedThrough. A run from 100 to
    // 700 is painted as 100 to 356, 356 to 612 and 612 to 700.
    for (int32_t x = xStart; x < xEnd; x += kGlyphScratchPixels) {
        const int32_t end = std::min(xEnd, x + kGlyphScratchPixels);
        target->readRun(*target, x, end, scratch);
        // Going through the pointer lets a switch made by installBlendingFetch take effect here
        // too.
        colour->fetchRun(colour, x, end, scratch);
        target->writeRun(*target, x, end, scratch, uint32_t(flags));
    }
}

}  // namespace

GlyphBatch* RColor::plainGreyGlyphsAtRow() {
    // The installed fetch tells whether the fill is plain. It stays installed after freeData, but
    // `context` is null by then, so preparedBatchOf still returns null.
    if (kind != kGreyGlyphs || fetchRun != fetchGlyphs) return nullptr;
    return preparedBatchOf(this);
}

void RColor::setGlyphBatch(GlyphBatch* batch, bool subpixel) {
    // Handing over the batch already owned must do nothing, because the release below would delete
    // it.
    if (glyphBatch() == batch && batch) return;
    freeData();
    releaseKindData();
    // With the old batch gone and the kind reset, setKind cannot return early even when the new
    // kind equals the old one.
    kind = kSolid;
    setKind(subpixel ? kSubpixelGlyphs : kGreyGlyphs);
    // The batch must have been made with `new`, as releaseKindData deletes it. A null batch is
    // accepted and leaves the fill unpainted.
    data = batch;
    // Glyphs cover only part of the fill: what lies below shows through.
    blendMode = kBlendNormalTransparent;
}

void RColor::prepareGlyphs(RasterContext& target) {
    auto* batch = static_cast<GlyphBatch*>(data);
    if (!batch) {
        installNothing();
        return;
    }
    (void)target;
    batch->place();
    paintRun = paintGlyphs;
    // Unlike gradients and bitmaps, plain glyphs already composite over the run, so their normal
    // translucent mode needs no blending fetch; only layer modes and groups do.
    fetchRun = blendMode >= kBlendLayer || layerGroups ? fetchGlyphsBlended : fetchGlyphs;
    fetchPixel = glyphPixel;
    markPrepared();
}

// Needed because the fetch is chosen at preparation, and the blend mode or groups may be set
// afterwards. A solid fill is absent since fetchSolid looks at the blend mode on each call.
void RColor::installBlendingFetch() {
    if ((kind == kGreyGlyphs || kind == kSubpixelGlyphs) && isPrepared()) fetchRun = fetchGlyphsBlended;
    if (kind == kGradient && isPrepared()) fetchRun = fetchGradientBlended;
    if (kind == kBitmap && isPrepared()) fetchRun = fetchBitmapBlended;
    if (kind == kPerspectiveBitmap && isPrepared()) fetchRun = fetchPerspectiveBlended;
}

// The sampling state of a bitmap fill: the samplers of the bitmap's format, smoothed
// when the context and the fill allow it and the mapping is not a plain unit scale,
// the pixel-centre origin of SWF 8 content, and a direct sampler where the target's
// own format can take the pixels as they are. A bitmap whose pixels cannot be had
// makes the colour transparent black. A fill drawn at half its bitmap's size or less
// samples the half-size level of each halving it takes (as far as the bitmap has
// levels, made through its own cache item), with the mapping halved to match.
void RColor::prepareBitmap(RasterContext& target) {
    BitmapFillData& fill = *bitmapData();
    fill.mipLevel = 0;
    SBitmapCore* bitmap = fill.bitmap;
    auto fallBack = [&] { fallBackToTransparent(target); };
    if (!hasPixelSource(bitmap)) return fallBack();
    int32_t format = bitmap->format.get();
    const bool external = format == SBitmapCore::kExternal;
    // A fresh copy each time: reducedLevel halves it in place, and repeated preparations would
    // otherwise shrink the stored mapping again and again.
    fill.sampledInverse = fill.inverse;
    if (fill.sampledInverse.isFloat()) fill.sampledInverse.convertToFixed();
    if (format == SBitmapCore::kIndexed8 || format == SBitmapCore::kRGB555 ||
        format == SBitmapCore::kARGB32) {
        bitmap = reducedLevel(*bitmap, fill);
        format = bitmap->format.get();
    }
    // Locking comes before the test for bits, and a failure undoes the lock before falling back.
    // On success the lock is held until releaseBitmap.
    bitmap->lockBits(false);
    if (!external && !bitmap->hasBits()) {
        bitmap->unlockBits();
        return fallBack();
    }
    paintRun = paintBitmap;
    fetchRun = blendMode != 0 || layerGroups ? fetchBitmapBlended : fetchBitmap;
    fetchPixel = bitmapPixel;
    const auto& linear = fill.sampledInverse._fixed;
    fill.handle = bitmap->handle;
    // This holder is given back by SBitmapCoreHandle::release in releaseBitmap.
    if (fill.handle) ++fill.handle->holders;
    fill.stepA = linear.a;
    fill.stepB = linear.b;
    fill.stepC = linear.c;
    fill.stepD = linear.d;
    fill.owner = this;
    // The level actually locked, which may be a reduced one and not `fill.bitmap`; the unlock has
    // to go to this one.
    fill.source = bitmap;
    fill.rasterContext = &target;
    // A null table means no transform is to be applied, and only then may a direct sampler, which
    // takes pixels as they are, be chosen below.
    fill.transformTable = buildColorTransformTable(target, fill.colorTransform, blendMode != 0);
    fill.directSampler = nullptr;
    fill.sampling = 0;
    fill.originX = fill.originY = 0;
    const bool fromSwf8 = target.swfVersion >= 8;
    if (fromSwf8 && !external) {
        fill.sampling =
            uint8_t(BitmapFillData::kHighQuality | (target.bitmapFlags & RasterContext::kAreaSampleBitmaps));
        // Negative steps move the origin back: with stepA at -0x10000 and stepC at 0, originX
        // starts at -0x10000, one bitmap pixel.
        fill.originX = std::min(std::min(fill.stepA, fill.stepC), 0);
        fill.originY = std::min(std::min(fill.stepB, fill.stepD), 0);
    }
    // Tolerates small rounding in the matrix: magnitudes of a from 65521 to 65552 count as one.
    // 65530 + 15 is 65545, which the mask brings down to 0x10000. The 64-bit type keeps the
    // absolute value of the smallest int32 from overflowing.
    const bool unitScale =
        ((std::abs(int64_t(linear.a)) + 15) & ~int64_t(31)) == 0x10000 && linear.b == 0 && linear.c == 0;
    const bool fractionalTranslation =
        (fill.sampledInverse.tx & 0xFFFF) != 0 || (fill.sampledInverse.ty & 0xFFFF) != 0;
    // At unit scale with whole-pixel translation every sample falls on one bitmap pixel, so
    // smoothing would cost time and change nothing. A fractional translation does matter, but
    // counts only from version 8 on.
    const bool smooth = !external && (target.bitmapFlags & RasterContext::kSmoothBitmaps) &&
                        !(fill.mode & BitmapFillData::kNotSmoothed) &&
                        (!unitScale || (fromSwf8 && fractionalTranslation));
    auto half = [](double v) { return int32_t(std::nearbyint(v * 0.5)); };
    const double lengthX = std::sqrt(double(fill.stepA) * fill.stepA + double(fill.stepC) * fill.stepC);
    const double lengthY = std::sqrt(double(fill.stepB) * fill.stepB + double(fill.stepD) * fill.stepD);
    if (smooth) {
        fill.sampling |= BitmapFillData::kSmoothing;
        fill.pointSampler = smoothedSamplerFor(format);
        if (fromSwf8) {
            // Places the sample at the device pixel's centre, less half a bitmap pixel for the
            // smoothing sampler. At double size, a step of 0x8000, originX moves by -0x4000, a
            // quarter of a pixel; at unit scale it does not move.
            fill.originX -= half(65536.0 - lengthX);
            fill.originY -= half(65536.0 - lengthY);
            if (!(target.bitmapFlags & RasterContext::kAreaSampleBitmaps) && !fill.transformTable)
                fill.directSampler = directSmoothedSamplerFor(target.pixelFormat, format);
        }
    } else {
        fill.pointSampler = pointSamplerFor(format);
        if (!fill.transformTable) fill.directSampler = directSamplerFor(target.pixelFormat, format);
        if (fromSwf8 && !external) {
            // Moves the sample from the device pixel's corner to its centre: with a step of two
            // bitmap pixels, 0x20000, the origin advances by 0x10000.
            fill.originX += half(lengthX);
            fill.originY += half(lengthY);
        }
    }
    // With these steps, neighbouring device pixels read neighbouring pixels of one bitmap row.
    // This has to come last, as it depends on the fetch, smoothing and transform table settled
    // above.
    if (fetchRun == fetchBitmapBlended && fill.stepA == 0x10000 && fill.stepB == 0 && !smooth &&
        !fill.transformTable && format == SBitmapCore::kARGB32)
        fetchRun = fetchBitmapUnitScale32;
    markPrepared();
}

bool RColor::hasPixelSource(const SBitmapCore* bitmap) {
    if (!bitmap) return false;
    if (bitmap->format.get() == SBitmapCore::kExternal) return bitmap->frameSource != nullptr;
    return bitmap->hasBits() || bitmap->cacheItem;
}

// Call it only while the record holds no lock, handle or table, because the record is freed
// without giving them back. The change of kind is lasting: later preparations see a solid fill and
// do not look for the bitmap again.
void RColor::fallBackToTransparent(RasterContext& target) {
    systemFree(data);
    data = nullptr;
    kind = kSolid;
    color = RGBI{};
    blendMode = 1;
    // Prepares the colour a second time, now as a solid. This works because the prepared flag has
    // not been set yet; otherwise buildCache would return at once.
    buildCache(&target);
}

void RColor::releaseBitmap() {
    BitmapFillData& fill = *bitmapData();
    // The unlock comes first, while this fill still counts among the handle's holders. The
    // pointers are then cleared so that a second release finds nothing to do.
    if (fill.source) fill.source->unlockBits();
    if (fill.handle) SBitmapCoreHandle::release(fill.handle, false);
    freeColorTransformTable(fill.transformTable);
    fill.handle = nullptr;
    fill.source = nullptr;
    fill.transformTable = nullptr;
}

void RColor::releaseGradientRamps() {
    GradientFillData& gradient = *gradientData();
    // The shared ramp goes back to its cache, while the float ramp is the fill's own and is freed
    // directly.
    if (gradient.owner && gradient.ramp) gradient.owner->releaseGradientRamp(gradient);
    gradient.owner = nullptr;
    gradient.ramp = nullptr;
    systemFree(gradient.floatRamp);
    gradient.floatRamp = nullptr;
}

// A glyph fill without a batch stays unprepared, so the scan never activates its edges.
void RColor::buildCache(RasterContext* rasterContext) {
    // A prepared colour is left alone even if another context is passed, so freeData has to be
    // called before changing target.
    if (isPrepared()) return;
    // Set before the kind's preparation, since the installed functions reach the target through
    // it.
    context = rasterContext;
    if (!rasterContext || !rasterContext->canvas) {
        // Without a canvas the colour stays unprepared, and a later call can try again.
        installNothing();
        return;
    }
    switch (kind) {
        case kSolid:
            prepareSolid(*rasterContext);
            return;
        case kClip:
            markPrepared();
            return;
        case kErase:
            paintRun = eraseTargetRun;
            fetchRun = eraseFetchRun;
            fetchPixel = erasePixelColour;
            markPrepared();
            return;
        case kGradient:
            prepareGradient(*rasterContext);
            return;
        case kBitmap:
            prepareBitmap(*rasterContext);
            return;
        case kPerspectiveBitmap:
            preparePerspective(*rasterContext);
            return;
        case kShader:
            prepareShader(*rasterContext);
            return;
        case kSubpixelGlyphs:
        case kGreyGlyphs:
            prepareGlyphs(*rasterContext);
            return;
        default:
            markPrepared();
            return;
    }
}

void RColor::releaseLayerGroups() {
    if (!layerGroups) return;
    // A clone's record lies in its thread's arena and is only forgotten; the original's was made
    // with `new` and owns its transform copies.
    if (!m_isThreadCopy) {
        layerGroups->freeTransformCopies();
        delete layerGroups;
    }
    layerGroups = nullptr;
}

// Undoes preparation but keeps the kind and, except for a solid, the record, so buildCache can
// prepare the fill again. Layer groups, clones and context are dropped even when the colour was
// not prepared.
void RColor::freeData() {
    if (isPrepared()) {
        flags &= uint8_t(~kPreparedFlag);
        if (kind == kSolid && !m_isThreadCopy) {
            systemFree(data);
            data = nullptr;
        }
        if (kind == kGradient && !m_isThreadCopy && data) releaseGradientRamps();
        if (kind == kBitmap && !m_isThreadCopy && data) releaseBitmap();
        if (kind == kPerspectiveBitmap && !m_isThreadCopy && data) releasePerspective();
        if (kind == kShader && !m_isThreadCopy && data) releaseShader();
    }
    releaseLayerGroups();
    // Clones borrow `data`, so they must not be found again once its contents have been released.
    clearThreadCopies();
    context = nullptr;
}

// Frees the record without looking inside, so anything preparation stored there must already have
// been released by freeData.
void RColor::releaseKindData() {
    if (!m_isThreadCopy && (kind == kGreyGlyphs || kind == kSubpixelGlyphs))
        delete static_cast<GlyphBatch*>(data);
    else if (!m_isThreadCopy)
        systemFree(data);
    data = nullptr;
    if (!m_isThreadCopy) systemFree(fillExtent);
    fillExtent = nullptr;
}

void erasePixel(RColor* colour, int32_t x) {
    if (colour->kind != RColor::kErase || !colour->context) return;
    RasterContext& target = *colour->context;
    if (!target.rowPointer || x < 0) return;
    if (target.pixelFormat == kPixelFormat15) {
        reinterpret_cast<uint16_t*>(target.rowPointer)[x] = 0;
    } else if (target.pixelFormat == kPixelFormat32Opaque || target.pixelFormat == kPixelFormat32Alpha) {
        reinterpret_cast<uint32_t*>(target.rowPointer)[x] = 0;
    }
}

void fetchSolid(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    const int count = xEnd - xStart;
    if (count <= 0) return;
    // Below mode 2 the premultiplied colour is composited directly, and no layer transforms are
    // applied.
    if (colour->blendMode < 2) {
        blendConstantOver(colour->color, run, count);
        return;
    }
    // A copy, because the transforms change the pixel in place and `color` must stay the same for
    // the next run.
    RGBI pixel = colour->color;
    applyLayerTransforms(*colour, &pixel, 1);
    // The source is a single pixel used for the whole run, hence `true`; blendFetchedRun passes
    // `false` with a full run of pixels.
    blendRun(&pixel, run, count, colour->blendMode, true, colour->blendContext);
}

void blendFetchedRun(const RColor& colour, RGBI* scratch, RGBI* run, int32_t count) {
    if (colour.blendMode >= kBlendLayer) {
        applyLayerTransforms(colour, scratch, count);
        blendRun(scratch, run, count, colour.blendMode, false, colour.blendContext);
    } else {
        blendRunOver(scratch, run, count);
    }
}

void fetchBlendedThrough(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run,
                         RColor::FetchRunFunction plainFetch) {
    constexpr int32_t kScratchPixels = 256;
    // A longer span is cut, not continued: pixels past the first 256 are left untouched, so
    // callers split their runs.
    const int32_t count = std::min(xEnd - xStart, kScratchPixels);
    if (count <= 0) return;
    RGBI scratch[kScratchPixels];
    plainFetch(colour, xStart, xStart + count, scratch);
    blendFetchedRun(*colour, scratch, run, count);
}

void applyLayerTransforms(const RColor& colour, RGBI* pixels, int count) {
    const LayerGroupStack* groups = colour.layerGroups;
    if (!groups || !(groups->current & LayerGroupStack::kSingleColourBit)) return;
    // Goes from the level in the low seven bits up to the last, skipping missing or inactive
    // transforms. With 1 in those bits and a count of 3, the transforms of levels 1 and 2 are
    // applied in that order.
    for (int level = groups->current & 0x7F; level < groups->count; ++level)
        if (groups->transforms[level] && groups->transforms[level]->flags != 0)
            applyToPremultipliedRGBI(*groups->transforms[level], pixels, count);
}

void applyToPremultipliedRGBI(const Zunder::ColorTransform& transform, RGBI* pixels, int count) {
    for (int i = 0; i < count; ++i) {
        RGBI& pixel = pixels[i];
        // Alpha 0 would divide by zero, and at 255 the channels are already plain. With alpha 128,
        // red 100 becomes 199, and the premultiplication below takes it back to 100. The limit of
        // 255 catches a channel larger than its alpha.
        if (pixel.alpha != 0 && pixel.alpha != 255) {
            pixel.red = uint16_t(std::min(255, pixel.red * 255 / pixel.alpha));
            pixel.green = uint16_t(std::min(255, pixel.green * 255 / pixel.alpha));
            pixel.blue = uint16_t(std::min(255, pixel.blue * 255 / pixel.alpha));
        }
        applyToRGBI(transform, &pixel, 1);
        // Uses the alpha after the transform, so a changed alpha scales the colour channels with
        // it.
        if (pixel.alpha != 255) {
            const uint32_t factor = pixel.alpha + 1u;
            pixel.red = uint16_t((pixel.red * factor) >> 8);
            pixel.green = uint16_t((pixel.green * factor) >> 8);
            pixel.blue = uint16_t((pixel.blue * factor) >> 8);
        }
    }
}

void applyToRGBI(const Zunder::ColorTransform& transform, RGBI* pixels, int count) {
    if (transform.flags == 0) return;
    const bool multipliers = (transform.flags & Zunder::ColorTransform::kMultipliers) != 0;
    auto apply = [&](uint16_t& lane, int channel) {
        const auto& pair = transform.pairs[channel];
        const int value =
            multipliers ? pair.offset + ((pair.multiplier * int(lane)) >> 8) : int(lane) + pair.offset;
        lane = clampChannel(value);
    };
    for (int i = 0; i < count; ++i) {
        apply(pixels[i].alpha, Zunder::ColorTransform::kAlpha);
        apply(pixels[i].red, Zunder::ColorTransform::kRed);
        apply(pixels[i].green, Zunder::ColorTransform::kGreen);
        apply(pixels[i].blue, Zunder::ColorTransform::kBlue);
    }
}

}  // namespace render
