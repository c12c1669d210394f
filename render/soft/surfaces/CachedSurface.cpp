/*
 * Paints an object and its children into an off-screen canvas, runs the filter chain over it and
 * adds the result to the parent raster as a bitmap fill. render comes first: it measures the
 * subtree, sets the sizes and offsets, and paints unless the kept pixels still fit. composite then
 * reads the canvas, contentBounds and filter offsets that render left. Bounds and matrices are in
 * device units, `aa` of them to a pixel, while canvas sizes and filter offsets count whole pixels.
 */
#include "render/soft/surfaces/CachedSurface.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "display/draw/BitmapDisplay.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/RenderClipState.h"
#include "display/list/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerBitmapHost.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

bool hasArea(const SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

// Rounded outward to multiples of `aa`, in 64 bits and held inside the int32 range.
SRECT toWholePixels(const SRECT& rect, int32_t aa) {
    // The mask needs `aa` to be a power of two. With aa 4, -5 & -4 gives -8, so negative edges
    // also move outward.
    auto down = [aa](int64_t v) { return std::clamp<int64_t>(v & -int64_t(aa), INT32_MIN, INT32_MAX); };
    auto up = [aa](int64_t v) {
        // The upper limit is itself a multiple of `aa` (2147483644 for 4), so a clamped edge still
        // divides evenly into pixels.
        return std::clamp<int64_t>((v + aa - 1) & -int64_t(aa), INT32_MIN, INT32_MAX & -int64_t(aa));
    };
    return SRECT{int32_t(down(rect.xmin)), int32_t(up(rect.xmax)), int32_t(down(rect.ymin)),
                 int32_t(up(rect.ymax))};
}

// The stage's scale factors, which the kinds' distances are measured in.
render::FilterScale filterScaleOf(const DisplayList* list) {
    render::FilterScale scale;
    if (list) list->getStageScale(scale.x, scale.y);
    return scale;
}

// The subtree's device bounds under `state` (own matrix included), not stored anywhere.
SRECT subtreeDeviceBounds(SObject& object, const RenderClipState& state) {
    Zunder::MATRIX own = state.matrix;
    SRECT all;
    object.calcTransformedBounds(own, all);
    RenderContext context;
    context.matrix = state.matrix;
    for (SObject* child = object.firstChild; child; child = child->nextSibling) {
        SRECT childBounds;
        if (child->computeDeviceBounds(context, childBounds)) SRECT::setUnion(all, all, childBounds);
    }
    return all;
}

}  // namespace

CachedSurface::CachedSurface(DisplayList* displayList, CorePlayer* owningPlayer)
    : RasterTarget(displayList, owningPlayer) {
    contentBounds.setEmpty();
    visibleRect.setEmpty();
    trackingOff = 1;
}

CachedSurface::~CachedSurface() {
    releaseComposite();
    filters.clear();
}

// Reads sizes and flags that render sets just before the call. Both the content and the filtered
// size must be allowed, since a chain can outgrow the limit although its content fits.
bool CachedSurface::isUnusable() const {
    if (!(requestedState.flags & SurfaceState::kBitmapReasons) || (surfaceFlags & kAllocationFailed))
        return true;
    if (width < 1 || height < 1 || !player) return true;
    return !player->isBitmapSizeAllowed(width, height) ||
           !player->isBitmapSizeAllowed(filterWidth, filterHeight);
}

SRECT CachedSurface::filteredArea(const SRECT& content, int32_t aaScale) const {
    if (!hasArea(content)) return content;
    SRECT area = toWholePixels(content, aaScale);
    const render::FilterScale scale = filterScaleOf(owner);
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
        SRECT grown;
        filter->generateFilterRect(area, area, grown, aaScale, scale);
        area = grown;
    }
    return area;
}

// Both pointers end up null, so a second call does nothing.
void CachedSurface::releaseComposite() {
    if (m_compositeEdges && player) player->edgeAllocator.freeChain(m_compositeEdges);
    m_compositeEdges = nullptr;
    while (render::RColor* colour = m_compositeFill) {
        m_compositeFill = colour->nextInShape;
        delete colour;
    }
}

render::Canvas* CachedSurface::compositeSource() const {
    return m_filterCanvas ? m_filterCanvas.get() : canvas;
}

// A main canvas of exactly the content size, cleared; an old one of that size is kept.
bool CachedSurface::ensureMainCanvas() {
    if (canvas && (canvas->width.get() != width || canvas->height.get() != height)) {
        delete canvas;
        canvas = nullptr;
    }
    if (!canvas) {
        PlayerBitmapHost host(player);
        canvas = host.createCanvas(width, height, render::Canvas::kAlpha32).release();
        if (!canvas) {
            surfaceFlags |= kAllocationFailed;
            return false;
        }
        surfaceFlags &= ~kAllocationFailed;
    }
    pixelKind = render::Canvas::kAlpha32;
    // A canvas kept from the last paint still holds its pixels, so it is cleared before each new
    // one.
    if (!canvas->lock(nullptr, 0)) return false;
    canvas->clearRect(nullptr);
    canvas->unlock(0);
    return true;
}

// The whole chain from the main canvas: each filter writes a new canvas of its grown
// size, the last one the filter canvas. A filter that fails leaves the surface unusable.
bool CachedSurface::runFilters() {
    // Dropped first, so that an empty chain or a failure makes compositeSource fall back to the
    // main canvas, not to an outdated result.
    m_filterCanvas.reset();
    if (!filters.head) return true;
    PlayerBitmapHost host(player);
    const render::FilterEnvironment environment{&host, host.pixelBandWorkers(),
                                                player->getEffectiveSwfVersion()};
    const render::FilterScale scale = filterScaleOf(owner);
    render::Canvas* source = canvas;
    std::unique_ptr<render::Canvas> output;
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
        // Canvases are measured in whole pixels from 0, hence a scale of 1 in place of the
        // surface's own.
        const SRECT sourceRect{0, source->width.get(), 0, source->height.get()};
        SRECT out;
        filter->generateFilterRect(sourceRect, sourceRect, out, 1, scale);
        const int64_t outWidth = int64_t(out.xmax) - out.xmin, outHeight = int64_t(out.ymax) - out.ymin;
        if (!hasArea(out) || outWidth > INT32_MAX || outHeight > INT32_MAX ||
            !host.isBitmapSizeAllowed(int32_t(outWidth), int32_t(outHeight)))
            return false;
        std::unique_ptr<render::Canvas> next =
            host.createCanvas(int32_t(outWidth), int32_t(outHeight), render::Canvas::kAlpha32);
        if (!next) {
            surfaceFlags |= kAllocationFailed;
            return false;
        }
        // Puts source pixel (0, 0) `lead` pixels inside the new canvas: with a lead of 4 and a
        // width of 108, x runs from -4 to 104.
        const Zunder::SPOINT lead = filter->leadingMargins(scale);
        const SRECT destinationRect{-lead.x, int32_t(outWidth) - lead.x, -lead.y,
                                    int32_t(outHeight) - lead.y};
        if (!filter->applyFilter(environment, source, sourceRect, next.get(), destinationRect, sourceRect,
                                 scale))
            return false;
        // `output` keeps the current source alive while the next filter reads it; the older canvas
        // is freed here, once it has been used.
        output = std::move(next);
        source = output.get();
    }
    m_filterCanvas = std::move(output);
    return true;
}

// Reuse needs the same scale, the same matrix apart from its translation and the same colour
// transform, which is baked into the pixels. Filters are not compared: a change to them shows only
// once one of the tests here fails, for instance through contentChanged.
bool CachedSurface::keptPixelsFit(const RenderClipState& state, int32_t aa) const {
    if (!m_painted || contentChanged || !canvas || aa != m_paintedScale) return false;
    const Zunder::MATRIX& was = m_paintedMatrix;
    const Zunder::MATRIX& now = state.matrix;
    if (was.getA() != now.getA() || was.getB() != now.getB() || was.getC() != now.getC() ||
        was.getD() != now.getD())
        return false;
    // Only moves by whole pixels keep the antialiasing valid: with aa 4 a move of 8 is two pixels,
    // but 6 would need new edge coverage.
    if ((int64_t(now.tx) - was.tx) % aa != 0 || (int64_t(now.ty) - was.ty) % aa != 0) return false;
    const Zunder::ColorTransform& colours = state.colorTransform;
    return colours.flags == m_paintedColorTransform.flags &&
           std::memcmp(colours.words, m_paintedColorTransform.words, sizeof colours.words) == 0;
}

void CachedSurface::rememberPaint(const RenderClipState& state, int32_t aa) {
    m_paintedMatrix = state.matrix;
    m_paintedColorTransform = state.colorTransform;
    m_paintedScale = aa;
    m_painted = true;
    contentChanged = 0;
}

bool CachedSurface::render(SObject& object, const RenderClipState& state, render::RasterContext& parent) {
    const int32_t aa = std::max(parent.aaScale, 1);
    antialiasScale = aa;
    requestedState.flags = object.aux().surfaceBits & SurfaceState::kBitmapReasons;
    if (filters.count) requestedState.flags |= SurfaceState::kFilters;
    appliedState = requestedState;
    if (keptPixelsFit(state, aa)) {
        // Kept pixels only need their bounds shifted. If the shifted bounds are refused, the code
        // falls through to a full paint.
        const int64_t dx = int64_t(state.matrix.tx) - m_paintedMatrix.tx;
        const int64_t dy = int64_t(state.matrix.ty) - m_paintedMatrix.ty;
        SRECT moved;
        if (width < 1 || height < 1 || render::moveFilterRect(contentBounds, dx, dy, moved)) {
            if (width >= 1 && height >= 1) contentBounds = moved;
            // The next shift is measured from here; with the old matrix kept, this one would be
            // counted twice.
            m_paintedMatrix = state.matrix;
            return true;
        }
    }
    // Stays false through each early failure below, so the next call paints again.
    m_painted = false;

    const SRECT content = subtreeDeviceBounds(object, state);
    if (!hasArea(content)) {
        width = height = 0;
        contentBounds.setEmpty();
        releaseComposite();
        rememberPaint(state, aa);
        return true;
    }
    contentBounds = toWholePixels(content, aa);
    // Exact, as both edges are multiples of `aa`: content from -5 to 10 with aa 4 becomes -8 to
    // 12, five pixels.
    const int64_t contentWidth = (int64_t(contentBounds.xmax) - contentBounds.xmin) / aa;
    const int64_t contentHeight = (int64_t(contentBounds.ymax) - contentBounds.ymin) / aa;
    width = int32_t(std::min<int64_t>(contentWidth, INT32_MAX));
    height = int32_t(std::min<int64_t>(contentHeight, INT32_MAX));
    const SRECT filtered = filteredArea(content, aa);
    filterWidth = int32_t(std::min<int64_t>((int64_t(filtered.xmax) - filtered.xmin) / aa, INT32_MAX));
    filterHeight = int32_t(std::min<int64_t>((int64_t(filtered.ymax) - filtered.ymin) / aa, INT32_MAX));
    // Relative to the content, so a later shift of contentBounds leaves them valid; negative where
    // the filters grow to the left or top.
    filterOffsetX = int32_t((int64_t(filtered.xmin) - contentBounds.xmin) / aa);
    filterOffsetY = int32_t((int64_t(filtered.ymin) - contentBounds.ymin) / aa);
    // Cleared before isUnusable tests it; otherwise one failed allocation would block all later
    // paints.
    surfaceFlags &= ~kAllocationFailed;
    if (isUnusable() || !ensureMainCanvas()) return false;

    DisplayList* list = owner ? owner : &player->displayList;
    if (!m_drawer) m_drawer = std::make_unique<BitmapDrawing>(*list);
    // Moves the corner of contentBounds to canvas pixel (0, 0). Clip layers are not carried over;
    // composite passes them on with the shape.
    RenderClipState contentState;
    contentState.matrix = state.matrix;
    contentState.matrix.tx = int32_t(int64_t(state.matrix.tx) - contentBounds.xmin);
    contentState.matrix.ty = int32_t(int64_t(state.matrix.ty) - contentBounds.ymin);
    contentState.colorTransform = state.colorTransform;
    if (!m_drawer->drawObjectAt(object, *canvas, contentState, aa)) return false;
    if (!runFilters()) return false;
    if (filters.count)
        surfaceFlags |= kHadFilters;
    else
        surfaceFlags &= ~kHadFilters;
    ++paintCount;
    rememberPaint(state, aa);
    return true;
}

// The source canvas as a bitmap fill over its own rectangle, placed 1:1 at the pixel
// the content was cut from (less the filters' leading growth).
void CachedSurface::composite(render::RasterContext& parent, const RenderClipState& state,
                              uintptr_t clipColour) {
    // Frees the shape of the previous call. The new edges and fill stay owned by the surface after
    // addShape, until the next release.
    releaseComposite();
    render::Canvas* source = compositeSource();
    if (!source || width < 1 || height < 1) return;
    const int32_t aa = std::max(parent.aaScale, 1);
    const int32_t sourceWidth = source->width.get(), sourceHeight = source->height.get();
    if (!m_bitmapWrapper) m_bitmapWrapper = std::make_unique<render::SBitmapCore>();
    m_bitmapWrapper->attachCanvas(source, sourceWidth, sourceHeight);
    // Offsets are pixels and are scaled back to device units: bounds at -8 with offset -4 and aa 4
    // put the fill at -24.
    const int64_t left = int64_t(contentBounds.xmin) + int64_t(m_filterCanvas ? filterOffsetX : 0) * aa;
    const int64_t top = int64_t(contentBounds.ymin) + int64_t(m_filterCanvas ? filterOffsetY : 0) * aa;
    if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
    Zunder::MATRIX toDevice;
    toDevice.setIdentity(player);
    // The fill's rectangle is in twips, so kTwipsPerPixel cancels out and each canvas pixel covers
    // `aa` device units.
    const double pixelsToDevice = double(aa) / kTwipsPerPixel;
    toDevice.setComponents(int32_t(left), int32_t(top), pixelsToDevice, 0, 0, pixelsToDevice);
    // render has already painted the content through the state's colour transform; using it again
    // would apply it twice.
    const Zunder::ColorTransform identity;
    const BitmapRectangle rectangle{m_bitmapWrapper.get(),
                                    SRECT{0, sourceWidth * kTwipsPerPixel, 0, sourceHeight * kTwipsPerPixel},
                                    toDevice,
                                    &identity,
                                    false,
                                    false};
    DisplayList* list = owner ? owner : &player->displayList;
    addBitmapRectangle(player, list, &parent, rectangle, true, &m_compositeFill, &m_compositeEdges);
    if (m_compositeEdges && m_compositeFill)
        parent.addShape(m_compositeEdges, m_compositeFill, clipColour,
                        state.layers.count ? &state.layers : nullptr);
}

}  // namespace coreplayer
