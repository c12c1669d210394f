#include "render/soft/fills/RColor.h"

#include "render/soft/fills/GradRampHashTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterThreadSlots.h"

namespace render {

using Zunder::systemAlloc;
using Zunder::systemFree;

namespace {

void paintNothing(RColor*, int32_t, int32_t, int) {}
void fetchNothing(RColor*, int32_t, int32_t, RGBI*) {}
void pixelNothing(RColor*, int32_t) {}

// The paint functions of solid and erase fills over the target's run functions.
void paintSolid15Run(RColor* colour, int32_t xStart, int32_t xEnd, int) {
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
void erasePixelColour(RColor* colour, int32_t) {
    colour->color = RGBI{};
}

uint8_t clampChannel(int value) {
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The record each kind owns; kinds 3 and 4 own a glyph batch, which comes with the
// glyph renderer, so until then they hold no record.
size_t kindRecordSize(uint8_t kind) {
    switch (kind) {
        case RColor::kSolid:
            return 16 * sizeof(uint16_t);
        case RColor::kGradient:
            return sizeof(GradientFillData);
        default:
            return 0;
    }
}

}  // namespace

RColor::RColor(int noThreadCopies) {
    paintRun = paintNothing;
    fetchRun = fetchNothing;
    fetchPixel = erasePixel;
    if (!(noThreadCopies & 1)) {
        threadCopies = static_cast<RColor**>(
            systemAlloc(sizeof(RColor*) * RasterThreadSlots::kMaxRenderingThreads, Zunder::kSystemAllocZero));
    }
}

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
    freeData();
    releaseKindData();
    systemFree(threadCopies);
}

RColor* RColor::forThread(RasterContext& target) {
    if (m_isThreadCopy || target.isMainContext() || !threadCopies) return this;
    RColor*& slot = threadCopies[target.threadIndex];
    if (!slot) slot = cloneForThread(target);
    return slot ? slot : this;
}

// A clone takes only what painting reads and never the scan's own fields (links,
// counters, the cached pixel), which the main thread keeps changing meanwhile.
RColor* RColor::cloneForThread(RasterContext& target) {
    BlockAllocator* arena = target.temporaryArena();
    void* memory = arena ? arena->allocateBytes(sizeof(RColor)) : nullptr;
    if (!memory) return nullptr;
    auto* copy = new (memory) RColor(ThreadCopyTag{});
    copy->context = &target;
    copy->cachedPixel = kNoCachedPixel;
    if (hasClipChain()) {
        RColor* clip = firstClip()->forThread(target);
        copy->clipChain = reinterpret_cast<uintptr_t>(clip);
    } else {
        copy->clipChain = clipChain;
    }
    copy->data = data;
    if (layerGroups) {
        void* groupMemory = arena->allocateBytes(sizeof(LayerGroupStack));
        if (groupMemory) copy->layerGroups = new (groupMemory) LayerGroupStack(*layerGroups);
        copy->blendMode = 1;
    } else {
        copy->blendMode = blendMode;
        copy->blendContext = blendContext;
    }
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

void RColor::clearThreadCopies() {
    if (threadCopies) std::memset(threadCopies, 0, sizeof(RColor*) * RasterThreadSlots::kMaxRenderingThreads);
}

void RColor::setKind(uint8_t newKind) {
    if (newKind == kind && !(kind == kSolid && !data)) return;
    if (newKind == kErase && kind != kErase) savedKind = kind;
    freeData();
    releaseKindData();
    kind = newKind;
    const size_t size = kindRecordSize(newKind);
    if (size) data = systemAlloc(size, newKind == kSolid ? 0 : Zunder::kSystemAllocZero);
}

void RColor::setSolid(const Zunder::ColorTransform* colorTransform, int red, int green, int blue, int alpha) {
    color = RGBI{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(alpha)};
    if (colorTransform && colorTransform->flags != 0) applyToRGBI(*colorTransform, &color, 1);
    if (color.alpha < 255) {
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
    color = RGBI{0, 0, 255, 255};
    if (kind == kGradient && isPrepared()) freeData();
    setKind(kGradient);
    GradientFillData& gradient = *gradientData();
    gradient.spreadAndInterpolation = spreadAndInterpolation;
    const int32_t raw = focal & 0x1FF;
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
    for (int stop = 0; stop < gradientRecord.count && stop < 16; ++stop) {
        uint32_t& argb = gradient.gradient.colour[stop];
        if (colorTransform && colorTransform->flags != 0) {
            RGBI pixel{uint16_t(argb & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t((argb >> 16) & 0xFF),
                       uint16_t(argb >> 24)};
            applyToRGBI(*colorTransform, &pixel, 1);
            argb = uint32_t(pixel.alpha) << 24 | uint32_t(pixel.red) << 16 | uint32_t(pixel.green) << 8 |
                   pixel.blue;
        }
        if ((argb >> 24) < 255) blendMode = 1;
    }
}

Zunder::SRECT* RColor::getFillExtent() {
    if (!fillExtent) {
        fillExtent = static_cast<Zunder::SRECT*>(systemAlloc(2 * sizeof(Zunder::SRECT), 0));
        for (int i = 0; i < 2; ++i)
            fillExtent[i] = Zunder::SRECT{RasterContext::kEmptyCoordinate, RasterContext::kEmptyCoordinate,
                                          RasterContext::kEmptyCoordinate, RasterContext::kEmptyCoordinate};
    }
    return fillExtent;
}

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
    gradient.owner = target.gradientRamps;
    gradient.ramp = gradient.owner->acquire(gradient);
    if (target.aaScale >= 5) {
        if (!gradient.floatRamp)
            gradient.floatRamp = static_cast<float*>(systemAlloc(257 * 4 * sizeof(float), 0));
        buildGradientRampFloat(gradient.gradient, gradient.floatRamp, gradient.spreadAndInterpolation & 3);
    }
    paintRun = paintGradient;
    fetchRun = blendMode != 0 || layerGroups ? fetchGradientBlended : fetchGradient;
    fetchPixel = gradientPixel;
    markPrepared();
}

void RColor::installBlendingFetch() {
    if (kind == kGradient && isPrepared()) fetchRun = fetchGradientBlended;
}

void RColor::releaseGradientRamps() {
    GradientFillData& gradient = *gradientData();
    if (gradient.owner && gradient.ramp) gradient.owner->release(gradient);
    gradient.owner = nullptr;
    gradient.ramp = nullptr;
    systemFree(gradient.floatRamp);
    gradient.floatRamp = nullptr;
}

// Bitmap, glyph, perspective and shader fills are recognised but have no painters
// yet: they stay unprepared, so the scan never activates their edges.
void RColor::buildCache(RasterContext* rasterContext) {
    if (isPrepared()) return;
    context = rasterContext;
    if (!rasterContext || !rasterContext->canvas) {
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
        case kSubpixelGlyphs:
        case kGreyGlyphs:
        case kPerspectiveBitmap:
        case kShader:
            installNothing();
            return;
        default:
            markPrepared();
            return;
    }
}

void RColor::releaseLayerGroups() {
    if (!layerGroups) return;
    if (!m_isThreadCopy) {
        layerGroups->freeTransformCopies();
        delete layerGroups;
    }
    layerGroups = nullptr;
}

void RColor::freeData() {
    if (isPrepared()) {
        flags &= uint8_t(~kPreparedFlag);
        if (kind == kSolid && !m_isThreadCopy) {
            systemFree(data);
            data = nullptr;
        }
        if (kind == kGradient && !m_isThreadCopy && data) releaseGradientRamps();
    }
    releaseLayerGroups();
    clearThreadCopies();
    context = nullptr;
}

void RColor::releaseKindData() {
    if (!m_isThreadCopy) systemFree(data);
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
    if (colour->blendMode < 2) {
        blendConstantOver(colour->color, run, count);
        return;
    }
    RGBI pixel = colour->color;
    applyLayerTransforms(*colour, &pixel, 1);
    blendRun(&pixel, run, count, colour->blendMode, true, colour->blendContext);
}

void applyLayerTransforms(const RColor& colour, RGBI* pixels, int count) {
    const LayerGroupStack* groups = colour.layerGroups;
    if (!groups || !(groups->current & LayerGroupStack::kSingleColourBit)) return;
    for (int level = groups->current & 0x7F; level < groups->count; ++level)
        if (groups->transforms[level] && groups->transforms[level]->flags != 0)
            applyToPremultipliedRGBI(*groups->transforms[level], pixels, count);
}

void applyToPremultipliedRGBI(const Zunder::ColorTransform& transform, RGBI* pixels, int count) {
    for (int i = 0; i < count; ++i) {
        RGBI& pixel = pixels[i];
        if (pixel.alpha != 0 && pixel.alpha != 255) {
            pixel.red = uint16_t(std::min(255, pixel.red * 255 / pixel.alpha));
            pixel.green = uint16_t(std::min(255, pixel.green * 255 / pixel.alpha));
            pixel.blue = uint16_t(std::min(255, pixel.blue * 255 / pixel.alpha));
        }
        applyToRGBI(transform, &pixel, 1);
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
