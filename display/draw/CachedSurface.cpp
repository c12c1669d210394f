/*
 * Keeps a display object's drawing as pixels so that later frames can reuse them, and brings those
 * pixels into a parent rasterizer. A paint measures the subtree, sizes a canvas to it, draws the
 * subtree there through a private BitmapDrawing and runs the filter chain into a second canvas;
 * compositing then copies or fills from the last canvas of that chain. The matrix, colours and
 * scale of the last good paint are remembered, and the next call compares against them to choose
 * between reusing, scrolling, repainting the changed areas and painting everything. In-place,
 * through-matrix and flat 3D paints share the same canvases and are told apart by two flags.
 * Rendering has to come before compositing, which adds nothing without a canvas.
 */
#include "display/draw/CachedSurface.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/RenderClipState.h"
#include "display/draw/Surface3D.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "display/swf/EdgeCollector.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

// Positive width and height are required as well, so a rectangle with xmin equal to xmax counts as
// nothing and never becomes a canvas of zero size.
bool hasArea(const SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

// Rounded outward to multiples of `aa`, in 64 bits and held inside the int32 range.
SRECT toWholePixels(const SRECT& rect, int32_t aa) {
    // The mask works because `aa` is a power of two. At scale 4, 13 goes down to 12 and up to 16,
    // and -5 goes down to -8, which a plain division would round towards zero. The upper limit is
    // itself masked, so a clamped edge is still a multiple of `aa`.
    auto down = [aa](int64_t v) { return std::clamp<int64_t>(v & -int64_t(aa), INT32_MIN, INT32_MAX); };
    auto up = [aa](int64_t v) {
        return std::clamp<int64_t>((v + aa - 1) & -int64_t(aa), INT32_MIN, INT32_MAX & -int64_t(aa));
    };
    return SRECT{int32_t(down(rect.xmin)), int32_t(up(rect.xmax)), int32_t(down(rect.ymin)),
                 int32_t(up(rect.ymax))};
}

// The stage's scale factors, which the kinds' distances are measured in.
render::FilterScale filterScaleOf(const DisplayList* list) {
    // Without a list the scale keeps the values it was constructed with.
    render::FilterScale scale;
    if (list) list->getStageScale(scale.x, scale.y);
    return scale;
}

// The subtree's device bounds with `own` as the root's matrix to device units (its
// content matrix, scroll included), a grid's cells where it paints them; not stored
// anywhere.
SRECT subtreeDeviceBounds(SObject& object, const Zunder::MATRIX& own) {
    // The mapping lives in this frame, and `scale9` points at it or is null, so neither may
    // outlive the call.
    Scale9Mapping mappingStorage;
    const Scale9Mapping* scale9 = object.getScale9MappingWithin(own, mappingStorage);
    Zunder::MATRIX ownMatrix = own;
    SRECT all;
    object.calcDrawnBounds(ownMatrix, scale9, all);
    RenderContext context;
    context.matrix = own;
    // `own` stands in as the parent matrix of the direct children, so the result follows the
    // matrix passed in and not the one the object last had on the stage.
    for (SObject* child = object.firstChild; child; child = child->nextSibling) {
        SRECT childBounds;
        if (child->computeDeviceBounds(context, childBounds, scale9)) SRECT::setUnion(all, all, childBounds);
    }
    return all;
}

bool asksForSurface(const SObject& object, uint32_t bit) {
    return (object.aux().surfaceBits & bit) != 0;
}

// What a canvas starts as: the opaque background, or transparent.
uint32_t canvasFillOf(const SObject& object) {
    // The alpha byte is forced to 255: a background of 0x336699 gives 0xFF336699, and black gives
    // 0xFF000000. An opaque fill is therefore never 0, the value `ensureMainCanvas` takes as
    // transparent.
    const SObjectAuxiliaryData& own = object.aux();
    return (own.surfaceBits & SObjectAuxiliaryData::kOpaqueBackground) ? 0xFF000000u | own.opaqueBackground
                                                                       : 0u;
}

// An opaque background without a scroll rectangle under a turned or skewed matrix: a
// turned rectangle, not the pixel box around it.
bool turnsUnboxedBackground(const SObject& object, const Zunder::MATRIX& matrix) {
    // A scroll rectangle excludes the case because `contentArea` then measures that rectangle and
    // not the content. `render` declines such an object, and `addGeometry` draws its background as
    // a turned rectangle.
    return asksForSurface(object, SObjectAuxiliaryData::kOpaqueBackground) &&
           !asksForSurface(object, SObjectAuxiliaryData::kScrollRect) && matrix.isRotatedOrSkewed();
}

void clearCanvasArea(render::Canvas& canvas, const SRECT& pixels, uint32_t fill) {
    render::fillCanvasRect(&canvas, pixels, fill);
}

}  // namespace

// Tracking starts switched off because there are no pixels yet for a change to lie on;
// `rememberPaint` switches it on after the first successful paint.
CachedSurface::CachedSurface(DisplayList* displayList, CorePlayer* owningPlayer)
    : RasterTarget(displayList, owningPlayer) {
    contentBounds.setEmpty();
    visibleRect.setEmpty();
    trackingOff = 1;
}

// The plane is reference counted and gives back the reference `ensureOwnPlane` took. The edge
// chains go back through `player`, so the player must still exist when a surface holding edges
// dies.
CachedSurface::~CachedSurface() {
    if (m_ownPlane) m_ownPlane->release();
    surface3D.reset();
    releaseComposite();
    releaseGeometry();
    filters.clear();
}

// Both the plain canvas and the filter-grown one must be of a size the player allows, so a small
// object can be refused for its filters alone. The answer depends on `setSizes` having run for the
// current content.
bool CachedSurface::isUnusable() const {
    if (!(requestedState.flags & SurfaceState::kBitmapReasons) || (surfaceFlags & kAllocationFailed))
        return true;
    if (width < 1 || height < 1 || !player) return true;
    return !player->isBitmapSizeAllowed(width, height) ||
           !player->isBitmapSizeAllowed(filterWidth, filterHeight);
}

// Every unknown counts as on screen: no player, no visible rectangle, no view or an empty view
// content. Only a proven miss may let `render` drop the canvases.
bool CachedSurface::isOnScreen(int32_t shift) const {
    if (!player || player->keepsOffscreenSurfaces || visibleRect.isEmpty()) return true;
    DisplayList* list = owner ? owner : &player->displayList;
    if (!list->hasView()) return true;
    list->readViewContentRect();
    const SRECT& content = list->viewContentRect;
    if (content.isEmpty()) return true;
    // `shift` is the base-2 logarithm of the AA scale and brings the rectangle to pixels. At scale
    // 4 the shift is 2, so an xmin of 3300 becomes 825 and misses a content area ending at 800.
    // Touching an edge still counts as visible.
    return visibleRect.xmax >= 0 && visibleRect.ymax >= 0 && (visibleRect.xmin >> shift) <= content.xmax &&
           (visibleRect.ymin >> shift) <= content.ymax;
}

// Looks at what was last applied; the current request is consulted only for its 3D flag. A
// Surface3D that still exists also keeps the answer false.
bool CachedSurface::lostItsBitmapReasons() const {
    return (appliedState.flags & SurfaceState::kBitmapReasons) &&
           !(requestedState.flags & SurfaceState::kSurface3D) && !surface3D;
}

// The composite goes first, since its fill was built from the bitmap wrapper, and the wrapper goes
// before the canvases it is attached to.
void CachedSurface::releaseCanvases() {
    releaseComposite();
    m_bitmapWrapper.reset();
    m_filterCanvas.reset();
    // A borrowed canvas belongs to someone else: the pointer is only forgotten.
    if (!canvasBorrowed) delete canvas;
    canvas = nullptr;
    pixelKind = kNoCanvasKind;
    // With nothing painted and the content marked changed, `keptPixelsFit` refuses and the next
    // `render` paints everything on a new canvas.
    m_painted = false;
    contentChanged = 1;
    forgetChangedAreas();
    appliedState.flags &= ~SurfaceState::kBitmapReasons;
}

// The origin always lands on a whole pixel, which lets `blit` divide it by the scale without a
// remainder. Empty content is returned before any growth, so it cannot gain a size.
SRECT CachedSurface::snappedBounds(const SRECT& content, int32_t aa) const {
    SRECT snapped = toWholePixels(content, aa);
    if (!hasArea(snapped) || !player || player->getEffectiveSwfVersion() >= 9) return snapped;
    // Content before SWF 9 reaches one AA unit short of another pixel right and down.
    auto grown = [aa](int32_t v) { return int32_t(std::min<int64_t>(int64_t(v) + aa - 1, INT32_MAX)); };
    // At scale 4 an xmax of 13 is first rounded to 16 and then grown to 19; from an origin of 0,
    // `setSizes` makes that 5 pixels and not 4.
    snapped.xmax = grown(snapped.xmax);
    snapped.ymax = grown(snapped.ymax);
    return snapped;
}

// A surface that cannot be used says so once, while it stays unusable: a 3D surface
// (98) or a filtered one (99) whose size the player refuses, with the filter-grown size.
bool CachedSurface::usableOrWarn() {
    if (!isUnusable()) {
        // Becoming usable again clears the mark, so a later refusal is reported anew.
        surfaceFlags &= ~kTooLargeReported;
        return true;
    }
    if (surfaceFlags & kTooLargeReported || !player) return false;
    surfaceFlags |= kTooLargeReported;
    int32_t code = 0;
    // The 3D case is judged by the unfiltered size and wins over the filtered one, though the
    // message carries the filtered size in both. A failed allocation, or a refused size with
    // neither 3D nor filters, leaves the code at 0 and is not reported.
    if ((requestedState.flags & SurfaceState::kSurface3D) && !player->isBitmapSizeAllowed(width, height))
        code = kTooLarge3DWarning;
    else if (filters.count && !player->isBitmapSizeAllowed(filterWidth, filterHeight))
        code = kTooLargeFilteredWarning;
    if (code) player->reportWarning(code, {std::to_string(filterWidth), std::to_string(filterHeight)});
    return false;
}

// Answers in the AA units of `content`. Each filter is given the area its predecessor produced, so
// the growth adds up along the chain; with no filters the result is just the snapped content.
SRECT CachedSurface::filteredArea(const SRECT& content, int32_t aaScale) const {
    if (!hasArea(content)) return content;
    SRECT area = snappedBounds(content, aaScale);
    const render::FilterScale scale = filterScaleOf(owner);
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
        SRECT grown;
        filter->generateFilterRect(area, area, grown, aaScale, scale);
        area = grown;
    }
    return area;
}

// Frees the shapes of the last composite. They stay alive between frames because the parent's
// `addShape` receives pointers to them, so this may run only once the parent no longer needs them.
void CachedSurface::releaseComposite() {
    if (m_compositeEdges && player) player->edgeAllocator.freeChain(m_compositeEdges);
    m_compositeEdges = nullptr;
    // The head moves on before the delete, as the link is stored inside the colour being freed.
    while (render::RColor* colour = m_compositeFill) {
        m_compositeFill = colour->nextInShape;
        delete colour;
    }
}

// The background colour and the clip colour hang on one chain, so a single walk frees both. The
// edges come from the player's allocator and go back there.
void CachedSurface::releaseGeometry() {
    if (player) {
        player->edgeAllocator.freeChain(m_scrollClipEdges);
        player->edgeAllocator.freeChain(m_backgroundEdges);
    }
    m_scrollClipEdges = m_backgroundEdges = nullptr;
    while (render::RColor* colour = m_geometryColours) {
        m_geometryColours = colour->nextInShape;
        delete colour;
    }
}

// Answers in the device units of `objectMatrix`. With a scroll rectangle the area is that
// rectangle, however large or small the content is; otherwise the subtree is measured.
SRECT CachedSurface::contentArea(SObject& object, const Zunder::MATRIX& objectMatrix, int32_t aaScale) {
    if (asksForSurface(object, SObjectAuxiliaryData::kScrollRect)) {
        const SObjectAuxiliaryData::ScrollRect& scroll = object.aux().scrollRect;
        const SRECT local = scroll.area();
        SRECT area;
        objectMatrix.transformRect(local, area);
        return area;
    }
    // A copy, because `scrollContent` changes the matrix it is given.
    Zunder::MATRIX content = objectMatrix;
    object.scrollContent(content, aaScale);
    return subtreeDeviceBounds(object, content);
}

// Where pixels painted through a cache matrix land under the object's present matrix. Other kinds
// of paint, an unpainted surface and a painted matrix without an inverse give the empty rectangle.
SRECT CachedSurface::compositedArea(const Zunder::MATRIX& objectMatrix) const {
    SRECT area;
    area.setEmpty();
    Zunder::MATRIX inverse;
    if (!m_painted || !m_throughMatrix || !hasArea(contentBounds) || !m_paintedMatrix.invert(inverse, player))
        return area;
    SRECT painted = contentBounds;
    if (m_filterCanvas) painted = filteredArea(contentBounds, std::max(m_paintedScale, 1));
    // Undoes the painting matrix, then applies the current one: an area 100 units wide painted at
    // scale 2 and now shown at scale 4 goes through 50 and comes out 200 wide.
    Zunder::MATRIX toDevice, object = objectMatrix;
    Zunder::MATRIX::concat(inverse, object, toDevice);
    toDevice.transformRect(painted, area);
    return area;
}

// Adds the opaque background and the scroll clip as shapes of the parent itself, without using a
// canvas. `clipColour` goes in as the outer clip and comes out as the new one, so the caller must
// draw the content after this call and with the changed value.
void CachedSurface::addGeometry(SObject& object, const RenderClipState& state, render::RasterContext& parent,
                                uintptr_t& clipColour) {
    releaseGeometry();
    if (!player) return;
    const int32_t aa = std::max(parent.aaScale, 1);
    DisplayList* list = owner ? owner : &player->displayList;
    const render::LayerGroupStack* layers = state.layers.count ? &state.layers : nullptr;
    // A colour joins the owned chain as soon as it exists, so every early exit still leaves it to
    // `releaseGeometry`. It must not be freed here, as the parent is handed the pointer.
    auto newColour = [this]() -> render::RColor* {
        auto* colour = new (std::nothrow) render::RColor();
        if (!colour) return nullptr;
        colour->nextInShape = m_geometryColours;
        m_geometryColours = colour;
        return colour;
    };
    // The background is added before the scroll clip exists and so takes only the outer clip. It
    // needs no more: with a scroll rectangle its area is already that rectangle.
    if (asksForSurface(object, SObjectAuxiliaryData::kOpaqueBackground)) {
        const SRECT area = contentArea(object, state.matrix, aa);
        render::RColor* colour = hasArea(area) ? newColour() : nullptr;
        if (colour) {
            const uint32_t rgb = object.aux().opaqueBackground;
            colour->setKind(render::RColor::kSolid);
            colour->setSolid(nullptr, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), 255);
            colour->buildCache(&parent);
            if (turnsUnboxedBackground(object, state.matrix)) {
                // Turned, the background is the content's own rectangle turned with it.
                SRECT local;
                object.getBoundsInParentSpace(nullptr, local, true, false);
                addRectEdges(player, list, &m_backgroundEdges, local, state.matrix, colour);
            } else {
                // The area is in device units already, so the edges are made with an identity
                // matrix; the object's matrix would be applied twice.
                Zunder::MATRIX identity;
                identity.setIdentity(player);
                addRectEdges(player, list, &m_backgroundEdges, snappedBounds(area, aa), identity, colour);
            }
            if (m_backgroundEdges) parent.addShape(m_backgroundEdges, colour, clipColour, layers);
        }
    }
    if (asksForSurface(object, SObjectAuxiliaryData::kScrollRect)) {
        render::RColor* clip = newColour();
        if (!clip) return;
        clip->setKind(render::RColor::kClip);
        clip->buildCache(&parent);
        const SObjectAuxiliaryData::ScrollRect& scroll = object.aux().scrollRect;
        const SRECT local = scroll.area();
        // The rectangle keeps its local coordinates and goes through the object's matrix, so a
        // turned object gets a turned clip. The shape itself is added under the outer clip, or the
        // end mark when there is none, which nests the two.
        addRectEdges(player, list, &m_scrollClipEdges, local, state.matrix, clip);
        // An empty rectangle still clips: everything inside it is hidden.
        parent.addShape(m_scrollClipEdges, clip, clipColour ? clipColour : render::RColor::kEndOfClipChain,
                        nullptr);
        clipColour = reinterpret_cast<uintptr_t>(clip);
    }
}

// The single place that decides which pixels are shown. Null means there is nothing to composite.
render::Canvas* CachedSurface::compositeSource() const {
    return m_filterCanvas ? m_filterCanvas.get() : canvas;
}

// A main canvas of exactly the content size, filled with `fill`; an old one of that size
// is kept.
bool CachedSurface::ensureMainCanvas(uint32_t fill) {
    // A canvas cannot change size, so another size means a new one. The sizes must have come from
    // `setSizes` and passed `usableOrWarn` beforehand.
    if (canvas && (canvas->width.get() != width || canvas->height.get() != height)) {
        delete canvas;
        canvas = nullptr;
    }
    if (!canvas) {
        PlayerBitmapHost host(player);
        // Ownership leaves the smart pointer here; from now on `delete canvas` is what frees the
        // pixels.
        canvas = host.createCanvas(width, height, render::Canvas::kAlpha32).release();
        if (!canvas) {
            surfaceFlags |= kAllocationFailed;
            return false;
        }
        surfaceFlags &= ~kAllocationFailed;
    }
    pixelKind = render::Canvas::kAlpha32;
    // A kept canvas is wiped as well, or the previous frame would show through wherever the new
    // content is transparent.
    if (fill != 0) {
        clearCanvasArea(*canvas, SRECT{0, width, 0, height}, fill);
        return true;
    }
    if (!canvas->lock(nullptr, 0)) return false;
    canvas->clearRect(nullptr);
    canvas->unlock(0);
    return true;
}

// The whole chain from the main canvas: each filter writes a new canvas of its grown
// size, the last one the filter canvas. A filter that fails leaves the surface unusable.
bool CachedSurface::runFilters() {
    // Dropping the old result first makes `compositeSource` fall back to the main canvas when no
    // filter is left. The main canvas is only read, so partial paints can go on building on
    // unfiltered pixels.
    m_filterCanvas.reset();
    if (!filters.head) return true;
    PlayerBitmapHost host(player);
    const render::FilterEnvironment environment{&host, host.pixelBandWorkers(),
                                                player->getEffectiveSwfVersion()};
    const render::FilterScale scale = filterScaleOf(owner);
    render::Canvas* source = canvas;
    std::unique_ptr<render::Canvas> output;
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
        const SRECT sourceRect{0, source->width.get(), 0, source->height.get()};
        SRECT out;
        // The rectangles here are canvas pixels, hence the scale of 1 where `filteredArea` passes
        // the AA scale.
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
        // Destination coordinates are counted from the source's first pixel. A filter with a
        // leading margin of 5 and an output 110 wide covers -5 to 105, so source pixel 0 lands on
        // output pixel 5.
        const Zunder::SPOINT lead = filter->leadingMargins(scale);
        const SRECT destinationRect{-lead.x, int32_t(outWidth) - lead.x, -lead.y,
                                    int32_t(outHeight) - lead.y};
        if (!filter->applyFilter(environment, source, sourceRect, next.get(), destinationRect, sourceRect,
                                 scale))
            return false;
        // This frees the canvas of the previous filter, which `source` still named during
        // `applyFilter`; it can happen only after the filter has run, and `source` must be set
        // again at once.
        output = std::move(next);
        source = output.get();
    }
    m_filterCanvas = std::move(output);
    return true;
}

// Answers whether the kept pixels would come out the same at a shifted place. Scroll changes and
// recorded dirty areas are not judged here; `render` looks at those afterwards.
bool CachedSurface::keptPixelsFit(const RenderClipState& state, int32_t aa) const {
    if (!m_painted || m_throughMatrix || m_flat || contentChanged || !canvas || aa != m_paintedScale)
        return false;
    const Zunder::MATRIX& was = m_paintedMatrix;
    const Zunder::MATRIX& now = state.matrix;
    if (was.getA() != now.getA() || was.getB() != now.getB() || was.getC() != now.getC() ||
        was.getD() != now.getD())
        return false;
    // Only a move by whole pixels keeps the edge coverage valid. At scale 4 a move of 8 units is
    // two pixels and passes, while 6 units would shift the anti-aliasing and needs a new paint.
    if ((int64_t(now.tx) - was.tx) % aa != 0 || (int64_t(now.ty) - was.ty) % aa != 0) return false;
    const Zunder::ColorTransform& colours = state.colorTransform;
    return colours.flags == m_paintedColorTransform.flags &&
           std::memcmp(colours.words, m_paintedColorTransform.words, sizeof colours.words) == 0;
}

// Called only after a paint has succeeded, or has found nothing to paint. `m_painted` staying
// false until then is what makes a failed paint be tried again in full.
void CachedSurface::rememberPaint(const RenderClipState& state, int32_t aa) {
    m_paintedMatrix = state.matrix;
    m_paintedColorTransform = state.colorTransform;
    m_paintedScale = aa;
    m_painted = true;
    contentChanged = 0;
    // From now on changes of the subtree are recorded over the canvas, AA units.
    auto extent = [aa](int32_t pixels) {
        return int32_t(std::min<int64_t>(int64_t(std::max(pixels, 0)) * aa, INT32_MAX));
    };
    // The tracking area starts at 0, the canvas origin, and not at the content's place on the
    // stage: a canvas 50 pixels wide at scale 4 tracks 0 to 200.
    bounds = SRECT{0, extent(width), 0, extent(height)};
    attached = 1;
    trackingOff = 0;
    // Earlier changes are already in the pixels just painted, so keeping them would repaint the
    // same areas again.
    forgetChangedAreas();
}

void CachedSurface::forgetChangedAreas() {
    dirtyCount = 0;
    dirtyUnion.setEmpty();
    m_unmappedChange = false;
}

// Moves the visible rectangle alone. The content bounds stay where the pixels were painted;
// `render` works out their move from the matrices.
void CachedSurface::offset(int32_t dx, int32_t dy) {
    if (visibleRect.isEmpty()) return;
    visibleRect.xmin += dx;
    visibleRect.xmax += dx;
    visibleRect.ymin += dy;
    visibleRect.ymax += dy;
}

// Reports this surface's changes to the parent target and returns how many rectangles it wrote to
// `reported`. The list is not emptied, since `render` still needs it to bring the canvas up to
// date.
int32_t CachedSurface::propagateDirty(RasterTarget& parentTarget, SRECT (&reported)[kMaxDirtyRects]) {
    int32_t count = 0;
    if (dirtyCount < 1 || !hasArea(contentBounds)) return count;
    optimizeDirtyRects(dirtyCount, dirtyRects, dirtyAreas);
    const int32_t aa = std::max(parentTarget.antialiasScale, 1);
    const render::FilterScale scale = filterScaleOf(owner);
    // The filters see the content as if it started at 0, matching the canvas coordinates of the
    // recorded changes.
    const SRECT atOrigin{0, contentBounds.xmax - contentBounds.xmin, 0,
                         contentBounds.ymax - contentBounds.ymin};
    for (int32_t i = 0; i < dirtyCount; ++i) {
        SRECT changed = dirtyRects[i];
        if (!hasArea(changed)) continue;
        // A change spreads as far as the filters carry it, so each rectangle grows through the
        // chain before it is reported; otherwise the rim of a blur or shadow would stay stale.
        for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
            SRECT grown;
            filter->generateFilterRect(atOrigin, changed, grown, aa, scale);
            changed = grown;
        }
        auto placed = [](int64_t v, int64_t origin) {
            return int32_t(std::clamp<int64_t>(v + origin, INT32_MIN / 2, INT32_MAX / 2));
        };
        // Back from canvas to parent coordinates: with content starting at 400, a change at 16 is
        // reported at 416. The cut to the visible rectangle follows, and a change wholly outside
        // it is not reported.
        SRECT inParent{placed(changed.xmin, contentBounds.xmin), placed(changed.xmax, contentBounds.xmin),
                       placed(changed.ymin, contentBounds.ymin), placed(changed.ymax, contentBounds.ymin)};
        SRECT::setIntersection(inParent, inParent, visibleRect);
        if (!hasArea(inParent)) continue;
        parentTarget.addDirtyRect(inParent, !attached);
        reported[count++] = inParent;
    }
    return count;
}

// Records a change given in the parent's AA units and answers it in canvas units. An empty area
// comes back as it is with nothing recorded; no value means the change has no place on the canvas,
// which is noted in `m_unmappedChange`.
std::optional<SRECT> CachedSurface::addChangedArea(const SRECT& area) {
    if (!hasArea(area)) return area;
    // Flat 3D pixels lie nowhere on the raster: a change below paints them whole.
    if (!m_painted || m_throughMatrix || m_flat || surface3D || !canvas || !hasArea(contentBounds)) {
        m_unmappedChange = true;
        return std::nullopt;
    }
    const int64_t xmin = int64_t(area.xmin) - contentBounds.xmin,
                  xmax = int64_t(area.xmax) - contentBounds.xmin;
    const int64_t ymin = int64_t(area.ymin) - contentBounds.ymin,
                  ymax = int64_t(area.ymax) - contentBounds.ymin;
    // Half the int32 range leaves headroom, so sums or differences of two such coordinates still
    // fit.
    auto fits = [](int64_t v) { return v > INT32_MIN / 2 && v < INT32_MAX / 2; };
    if (!fits(xmin) || !fits(xmax) || !fits(ymin) || !fits(ymax)) {
        m_unmappedChange = true;
        return std::nullopt;
    }
    const SRECT local{int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax)};
    addDirtyRect(local, true);
    return local;
}

// Repaints only the recorded areas. The caller has made sure that the object, its scroll origin
// and its size are unchanged, so the canvas and the remembered matrix stay valid.
bool CachedSurface::paintChangedAreas(SObject& object, const RenderClipState& contentState, int32_t aa) {
    int32_t count = dirtyCount;
    SRECT rects[kMaxDirtyRects];
    uint32_t areas[kMaxDirtyRects];
    std::copy(dirtyRects, dirtyRects + count, rects);
    std::copy(dirtyAreas, dirtyAreas + count, areas);
    // The list is copied and emptied before painting. If a paint then fails, the changes are not
    // lost: `render` goes on to paint the whole canvas.
    forgetChangedAreas();
    optimizeDirtyRects(count, rects, areas);
    for (int32_t i = 0; i < count; ++i) {
        // AA units rounded outward to whole canvas pixels, inside the canvas.
        SRECT pixels{int32_t(std::max<int64_t>(rects[i].xmin / aa, 0)),
                     int32_t(std::min<int64_t>((int64_t(rects[i].xmax) + aa - 1) / aa, width)),
                     int32_t(std::max<int64_t>(rects[i].ymin / aa, 0)),
                     int32_t(std::min<int64_t>((int64_t(rects[i].ymax) + aa - 1) / aa, height))};
        // At scale 4 a change from 6 to 13 covers pixels 1 to 4. One lying wholly outside the
        // canvas ends up without area and is skipped.
        if (!hasArea(pixels)) continue;
        if (!paintContent(object, contentState, aa, pixels)) return false;
    }
    // The filters run over the whole canvas even for a small change, as `runFilters` builds its
    // output canvases from nothing.
    if (!runFilters()) return false;
    ++partialPaintCount;
    return true;
}

// Paints `pixels` of the main canvas (filled first) with the subtree under
// `contentState`, whose matrix is in the parent's AA units. An object with a grid is
// drawn through its mapping onto the canvas, made over the canvas matrix less the
// object's own (`SObject::getScale9MappingWithin`).
bool CachedSurface::paintContent(SObject& object, const RenderClipState& contentState, int32_t aa,
                                 const SRECT& pixels) {
    DisplayList* list = owner ? owner : &player->displayList;
    // The drawer is made on first use and kept, which also lets `paintingAtPlace` ask whether it
    // is drawing.
    if (!m_drawer) m_drawer = std::make_unique<BitmapDrawing>(*list);
    // Filling first is what allows repainting over old pixels: translucent content drawn twice on
    // the same pixels would grow denser.
    clearCanvasArea(*canvas, pixels, canvasFillOf(object));
    paintedPixels +=
        uint64_t(int64_t(pixels.xmax) - pixels.xmin) * uint64_t(int64_t(pixels.ymax) - pixels.ymin);
    RenderClipState onCanvas;
    onCanvas.matrix = contentState.matrix;
    // Moves the content's corner to canvas pixel 0: a translation of 1000 with content starting at
    // 960 becomes 40. The subtraction is done in 64 bits because the two values may have opposite
    // signs.
    onCanvas.matrix.tx = int32_t(int64_t(contentState.matrix.tx) - contentBounds.xmin);
    onCanvas.matrix.ty = int32_t(int64_t(contentState.matrix.ty) - contentBounds.ymin);
    onCanvas.colorTransform = contentState.colorTransform;
    onCanvas.hasScale9 = object.getScale9MappingWithin(onCanvas.matrix, onCanvas.scale9) != nullptr;
    return m_drawer->drawObjectAt(object, *canvas, onCanvas, aa, &pixels);
}

// The content moved by (old origin - new origin) of the scroll rectangle: the kept pixels
// move with it and the strips that come into view are painted. A move of the whole
// canvas or more, or filters to run over it, paints everything again.
bool CachedSurface::scrollKeptPixels(SObject& object, const RenderClipState& contentState, int32_t aa) {
    // The scroll is the object's translation less that of its content. `render` must have moved
    // `m_paintedMatrix` to the present matrix first, or a move of the object would be taken for a
    // scroll.
    const int64_t scrollX = int64_t(m_paintedMatrix.tx) - contentState.matrix.tx;
    const int64_t scrollY = int64_t(m_paintedMatrix.ty) - contentState.matrix.ty;
    if (scrollX == m_paintedScrollX && scrollY == m_paintedScrollY) return true;
    if (filters.count || width < 1 || height < 1) return false;
    // In canvas pixels, positive to the right and down. At scale 4 a scroll going from 40 to 80
    // gives -10: the pixels move ten to the left, and the strip from width - 10 to width is
    // painted.
    const int64_t dx = (m_paintedScrollX - scrollX) / aa, dy = (m_paintedScrollY - scrollY) / aa;
    if (dx <= -width || dx >= width || dy <= -height || dy >= height) return false;
    if (!render::scrollCanvas(canvas, int32_t(dx), int32_t(dy), height, width)) return false;
    // Stored once the pixels have really moved. If a strip fails afterwards, `render` paints
    // everything and sets both values again.
    m_paintedScrollX = scrollX;
    m_paintedScrollY = scrollY;
    SRECT strips[2];
    int count = 0;
    if (dx > 0) strips[count++] = SRECT{0, int32_t(dx), 0, height};
    if (dx < 0) strips[count++] = SRECT{width + int32_t(dx), width, 0, height};
    if (dy > 0) strips[count++] = SRECT{0, width, 0, int32_t(dy)};
    if (dy < 0) strips[count++] = SRECT{0, width, height + int32_t(dy), height};
    // A diagonal scroll gives two strips that share a corner. Painting the corner twice does no
    // harm because `paintContent` refills it each time.
    for (int i = 0; i < count; ++i)
        if (!paintContent(object, contentState, aa, strips[i])) return false;
    ++scrollPaintCount;
    return true;
}

// `bounds` sizes the main canvas and `content` is what the filters grow from. All sizes are
// rounded up to whole pixels, and `isUnusable` reads them afterwards.
void CachedSurface::setSizes(const SRECT& bounds, const SRECT& content, int32_t aa) {
    contentBounds = bounds;
    auto pixels = [aa](int64_t from, int64_t to) {
        return int32_t(std::min<int64_t>((to - from + aa - 1) / aa, INT32_MAX));
    };
    width = pixels(contentBounds.xmin, contentBounds.xmax);
    height = pixels(contentBounds.ymin, contentBounds.ymax);
    SRECT filtered = filteredArea(content, aa);
    // Without filters the second size must equal the first, so that the filtered check cannot
    // refuse a canvas the plain check allows.
    if (!filters.count) filtered = contentBounds;
    filterWidth = pixels(filtered.xmin, filtered.xmax);
    filterHeight = pixels(filtered.ymin, filtered.ymax);
    // Where the filtered pixels start relative to the canvas, usually zero or negative: at scale
    // 4, content at 400 and a filtered area from 380 give -5 pixels.
    filterOffsetX = int32_t((int64_t(filtered.xmin) - contentBounds.xmin) / aa);
    filterOffsetY = int32_t((int64_t(filtered.ymin) - contentBounds.ymin) / aa);
}

// The pixels depend on the cache matrix and the stage scale but not on the object's own matrix, so
// the object can turn, scale or move without a repaint; `compositeThroughMatrix` makes up the
// difference.
bool CachedSurface::renderThroughMatrix(SObject& object, const Zunder::MATRIX& cacheMatrix,
                                        const Zunder::ColorTransform& contentColours, int32_t aa) {
    double stageX = 1.0, stageY = 1.0;
    if (const DisplayList* list = owner ? owner : &player->displayList) list->getStageScale(stageX, stageY);
    Zunder::MATRIX scale;
    scale.setIdentity(player);
    scale.convertToFloat();
    // Twips to AA units: at scale 4 and a stage scale of 1 the factor is 4 / 20, or 0.2.
    scale.setComponents(0, 0, stageX * aa / kTwipsPerPixel, 0, 0, stageY * aa / kTwipsPerPixel);
    Zunder::MATRIX through = cacheMatrix;
    RenderClipState contentState;
    Zunder::MATRIX::concat(through, scale, contentState.matrix);
    contentState.colorTransform = contentColours;
    const Zunder::MATRIX& was = m_paintedMatrix;
    const Zunder::MATRIX& now = contentState.matrix;
    // Stricter than `keptPixelsFit`: the translation has to match exactly too, because nothing on
    // this path moves the content bounds along.
    if (m_painted && m_throughMatrix && !contentChanged && canvas && aa == m_paintedScale &&
        was.getA() == now.getA() && was.getB() == now.getB() && was.getC() == now.getC() &&
        was.getD() == now.getD() && was.tx == now.tx && was.ty == now.ty &&
        contentColours.flags == m_paintedColorTransform.flags &&
        std::memcmp(contentColours.words, m_paintedColorTransform.words, sizeof contentColours.words) == 0)
        return true;
    // Cleared before the work starts, so each failure below leaves a surface that will be painted
    // again.
    m_painted = false;
    m_throughMatrix = true;
    m_flat = false;
    const SRECT content = subtreeDeviceBounds(object, contentState.matrix);
    // Empty content is a success and is remembered; the zero size then makes `composite` add
    // nothing.
    if (!hasArea(content)) {
        width = height = 0;
        contentBounds.setEmpty();
        releaseComposite();
        rememberPaint(contentState, aa);
        return true;
    }
    // Not cut at whole pixels: two AA units of margin all round keep the edge coverage.
    auto grown = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const SRECT bounds{grown(int64_t(content.xmin) - 2 * aa), grown(int64_t(content.xmax) + 2 * aa),
                       grown(int64_t(content.ymin) - 2 * aa), grown(int64_t(content.ymax) + 2 * aa)};
    // The margin is 2 * `aa` a side, two canvas pixels: at scale 4, content from 100 to 200
    // becomes 92 to 208, 29 pixels wide.
    setSizes(bounds, bounds, aa);
    // An earlier allocation failure alone would make `usableOrWarn` refuse, so it is cleared to
    // give this paint a new try.
    surfaceFlags &= ~kAllocationFailed;
    if (!usableOrWarn() || !ensureMainCanvas(canvasFillOf(object))) return false;
    if (!paintContent(object, contentState, aa, SRECT{0, width, 0, height})) return false;
    if (!runFilters()) return false;
    ++paintCount;
    rememberPaint(contentState, aa);
    return true;
}

// Brings the canvases up to date and answers whether they stand for the object; false means they
// do not, because it is off screen, unsuited to a canvas or could not be painted. The pixels reach
// the parent only through a later `composite`.
bool CachedSurface::render(SObject& object, const RenderClipState& state, render::RasterContext& parent) {
    const int32_t aa = std::max(parent.aaScale, 1);
    antialiasScale = aa;
    requestedState.flags = object.aux().surfaceBits & SurfaceState::kBitmapReasons;
    if (filters.count) requestedState.flags |= SurfaceState::kFilters;
    appliedState = requestedState;
    m_opaqueBackground = asksForSurface(object, SObjectAuxiliaryData::kOpaqueBackground);
    // Counting trailing zeros gives the shift for a power of two: scale 4 has two. An off-screen
    // object gives its canvases back and is painted whole when it returns.
    if (!isOnScreen(std::countr_zero(uint32_t(aa)))) {
        if (canvas) releaseCanvases();
        return false;
    }

    // A fade is applied when compositing: the pixels keep the content's own colours.
    const bool fadeWhenCompositing = state.colorTransform.flags != 0 && state.colorTransform.isAlphaOnly() &&
                                     !asksForSurface(object, SObjectAuxiliaryData::kOpaqueBackground) &&
                                     !((object.flags & SObject::kIsMask) && object.getMaskLink());
    RenderClipState objectState;
    objectState.matrix = state.matrix;
    // With the fade held back, `objectState` keeps its default colours, so `keptPixelsFit` sees no
    // difference as an object fades from full to half alpha: only the compositing changes. Any
    // other colour change is painted into the pixels.
    if (fadeWhenCompositing) {
        compositeColorTransform = state.colorTransform;
    } else {
        compositeColorTransform.setIdentity();
        objectState.colorTransform = state.colorTransform;
    }
    // The cache matrix counts only together with the cache-as-bitmap request and never for a mask.
    const std::optional<Zunder::MATRIX>& cacheMatrix = object.aux().cacheAsBitmapMatrix;
    if (cacheMatrix && asksForSurface(object, SObjectAuxiliaryData::kCacheAsBitmap) &&
        !(object.flags & SObject::kIsMask)) {
        return renderThroughMatrix(object, *cacheMatrix, objectState.colorTransform, aa);
    }
    // A canvas filled whole would show the box around a turned background: such an
    // object is drawn directly.
    if (turnsUnboxedBackground(object, state.matrix)) return false;
    // Two states from here on: `contentState` includes the scroll and is what gets painted, while
    // `objectState` does not and is what gets remembered. Mixing them up would make a scroll look
    // like a move of the object.
    RenderClipState contentState;
    contentState.matrix = state.matrix;
    object.scrollContent(contentState.matrix, aa);
    contentState.colorTransform = objectState.colorTransform;

    if (keptPixelsFit(objectState, aa)) {
        const int64_t dx = int64_t(state.matrix.tx) - m_paintedMatrix.tx;
        const int64_t dy = int64_t(state.matrix.ty) - m_paintedMatrix.ty;
        // Changed areas are recorded where the kept pixels lie: they are painted only
        // while the object and its scroll origin stay put; otherwise everything is.
        const bool changedInPlace = dirtyCount > 0 && width >= 1 && height >= 1;
        // The scroll is compared as well as the move, since scrolling also shifts the pixels under
        // the recorded areas.
        const bool inPlace = dx == 0 && dy == 0 &&
                             int64_t(state.matrix.tx) - contentState.matrix.tx == m_paintedScrollX &&
                             int64_t(state.matrix.ty) - contentState.matrix.ty == m_paintedScrollY;
        SRECT moved;
        if (changedInPlace && inPlace) {
            // A subtree that grew or shrank needs a canvas of its new size, painted whole.
            const bool sameSize = SRECT::nearlyEquals(
                snappedBounds(contentArea(object, state.matrix, aa), aa), contentBounds, 0);
            // A failed partial paint falls through to the full paint below, as does a changed
            // size.
            if (sameSize && paintChangedAreas(object, contentState, aa)) return true;
        } else if (!changedInPlace &&
                   (width < 1 || height < 1 || render::moveFilterRect(contentBounds, dx, dy, moved))) {
            // The kept pixels are the same, only placed elsewhere, so the bounds move with the
            // object and nothing is drawn unless the scroll changed too.
            if (width >= 1 && height >= 1) contentBounds = moved;
            const Zunder::MATRIX previous = m_paintedMatrix;
            m_paintedMatrix = state.matrix;
            RenderClipState scrolled = contentState;
            // The scroll is measured against the object's own translation, now moved.
            const bool kept = width < 1 || height < 1 || scrollKeptPixels(object, scrolled, aa);
            if (kept) return true;
            // The matrix is put back since the pixels did not follow it. The moved bounds need no
            // undoing: the full paint below sets them afresh.
            m_paintedMatrix = previous;
        }
    }
    // Reached when nothing can be reused. The mode flags are cleared too, so pixels left from a
    // through-matrix or flat paint are not placed by the wrong rule.
    m_painted = false;
    m_throughMatrix = false;
    m_flat = false;

    const SRECT content = contentArea(object, state.matrix, aa);
    if (!hasArea(content)) {
        width = height = 0;
        contentBounds.setEmpty();
        releaseComposite();
        // Remembering the empty paint spares measuring the subtree again until something changes.
        rememberPaint(objectState, aa);
        return true;
    }
    setSizes(snappedBounds(content, aa), content, aa);
    surfaceFlags &= ~kAllocationFailed;
    if (!usableOrWarn() || !ensureMainCanvas(canvasFillOf(object))) return false;

    if (!paintContent(object, contentState, aa, SRECT{0, width, 0, height})) return false;
    if (!runFilters()) return false;
    if (filters.count)
        surfaceFlags |= kHadFilters;
    else
        surfaceFlags &= ~kHadFilters;
    ++paintCount;
    rememberPaint(objectState, aa);
    // Kept apart from the painted matrix so that the next call can tell a scroll from a move of
    // the whole object.
    m_paintedScrollX = int64_t(state.matrix.tx) - contentState.matrix.tx;
    m_paintedScrollY = int64_t(state.matrix.ty) - contentState.matrix.ty;
    return true;
}

// True only while the drawer paints content at its place on the raster; `origin` is then the
// content's corner in the parent's AA units. On false it is left untouched.
bool CachedSurface::paintingAtPlace(Zunder::SPOINT& origin) const {
    if (!m_drawer || !m_drawer->isDrawing() || m_throughMatrix || m_flat) return false;
    origin = Zunder::SPOINT{contentBounds.xmin, contentBounds.ymin};
    return true;
}

// A plain copy is possible only when nothing has to be computed per shape: no clip, no layer
// group, no held-back fade, no matrix but a move. In other cases `composite` goes through the
// rasterizer as a bitmap fill.
bool CachedSurface::canBlit(const render::RasterContext& parent, const RenderClipState& state,
                            uintptr_t clipColour) const {
    const render::Canvas* source = compositeSource();
    if (m_throughMatrix || m_flat || clipColour || state.layers.count || compositeColorTransform.flags != 0 ||
        !source)
        return false;
    if (!parent.canvas || !parent.pixelBase || parent.aaScale < 1) return false;
    // A 15-bit parent takes the copy only from an unfiltered canvas with an opaque background.
    if (parent.pixelFormat == render::kPixelFormat15 && (m_filterCanvas || !m_opaqueBackground)) return false;
    return render::pixelRowFunction(parent.canvas->kind.get(), source->kind.get()) != nullptr;
}

// The pixels onto the parent's canvas at the device pixel the content was cut from,
// inside the parent's paint area. What the parent collected so far is painted first, so
// it lies below; an opaque copy over the whole area drops it instead.
void CachedSurface::blit(render::RasterContext& parent) {
    render::Canvas* source = compositeSource();
    const int32_t aa = std::max(parent.aaScale, 1);
    // The division has no remainder for bounds snapped by `render`: at scale 4, -8 is pixel -2. A
    // filtered canvas starts earlier by its offset, which is already in pixels.
    const int64_t left = int64_t(contentBounds.xmin) / aa + (m_filterCanvas ? filterOffsetX : 0);
    const int64_t top = int64_t(contentBounds.ymin) / aa + (m_filterCanvas ? filterOffsetY : 0);
    PlayerBitmapHost host(player);
    render::blitIntoPaint(parent, render::BlitSource(*source), left, top,
                          !m_filterCanvas && m_opaqueBackground, host.pixelBandWorkers());
    ++blitCount;
}

// The source canvas as a bitmap fill over its own rectangle, placed 1:1 at the pixel
// the content was cut from (less the filters' leading growth).
void CachedSurface::composite(render::RasterContext& parent, const RenderClipState& state,
                              uintptr_t clipColour) {
    // Last frame's shapes go first, even when the pixels are then copied directly and no new
    // shapes are made.
    releaseComposite();
    render::Canvas* source = compositeSource();
    if (!source || width < 1 || height < 1) return;
    if (canBlit(parent, state, clipColour)) {
        blit(parent);
        return;
    }
    const int32_t aa = std::max(parent.aaScale, 1);
    if (m_throughMatrix) {
        compositeThroughMatrix(parent, state, clipColour, *source, aa);
        return;
    }
    // Here the filter offset is multiplied back to AA units, where `blit` needs pixels. The sum is
    // checked in 64 bits, and a place outside int32 draws nothing.
    const int64_t left = int64_t(contentBounds.xmin) + int64_t(m_filterCanvas ? filterOffsetX : 0) * aa;
    const int64_t top = int64_t(contentBounds.ymin) + int64_t(m_filterCanvas ? filterOffsetY : 0) * aa;
    if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
    Zunder::MATRIX toDevice;
    toDevice.setIdentity(player);
    // A bitmap's own coordinates are twips, 20 to a pixel. At scale 4 the factor is 0.2, so canvas
    // pixel 10, at 200 twips, lands 40 units, or ten device pixels, from the corner.
    const double pixelsToDevice = double(aa) / kTwipsPerPixel;
    toDevice.setComponents(int32_t(left), int32_t(top), pixelsToDevice, 0, 0, pixelsToDevice);
    addCompositeRectangle(parent, state, clipColour, *source, toDevice, false);
}

// The canvas as one bitmap rectangle through `toDevice`, added to the parent's shapes.
void CachedSurface::addCompositeRectangle(render::RasterContext& parent, const RenderClipState& state,
                                          uintptr_t clipColour, render::Canvas& source,
                                          const Zunder::MATRIX& toDevice, bool smooth) {
    const int32_t sourceWidth = source.width.get(), sourceHeight = source.height.get();
    if (!m_bitmapWrapper) m_bitmapWrapper = std::make_unique<render::SBitmapCore>();
    // Attached anew each time because a repaint or a filter run may have replaced the canvas since
    // the last composite.
    m_bitmapWrapper->attachCanvas(&source, sourceWidth, sourceHeight);
    const BitmapRectangle rectangle{m_bitmapWrapper.get(),
                                    SRECT{0, sourceWidth * kTwipsPerPixel, 0, sourceHeight * kTwipsPerPixel},
                                    toDevice,
                                    &compositeColorTransform,
                                    smooth,
                                    false};
    DisplayList* list = owner ? owner : &player->displayList;
    // The edges and the fill are stored in the members, so they outlast this call and are freed by
    // the next `releaseComposite`. The held-back fade takes effect here through
    // `compositeColorTransform`.
    addBitmapRectangle(player, list, &parent, rectangle, true, &m_compositeFill, &m_compositeEdges);
    if (m_compositeEdges && m_compositeFill)
        parent.addShape(m_compositeEdges, m_compositeFill, clipColour,
                        state.layers.count ? &state.layers : nullptr);
}

// The canvas through the object's matrix after the inverse of the matrix it was painted
// with: canvas pixels to the painted content's AA units, back to the object's twips,
// then to the device.
void CachedSurface::compositeThroughMatrix(render::RasterContext& parent, const RenderClipState& state,
                                           uintptr_t clipColour, render::Canvas& source, int32_t aa) {
    Zunder::MATRIX inverse;
    // A matrix that flattens the content to a line or point has no inverse, and nothing is drawn.
    if (!m_paintedMatrix.invert(inverse, player)) return;
    const int64_t left = int64_t(contentBounds.xmin) + int64_t(m_filterCanvas ? filterOffsetX : 0) * aa;
    const int64_t top = int64_t(contentBounds.ymin) + int64_t(m_filterCanvas ? filterOffsetY : 0) * aa;
    if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
    Zunder::MATRIX toContent;
    toContent.setIdentity(player);
    toContent.convertToFloat();
    const double pixelsToContent = double(aa) / kTwipsPerPixel;
    toContent.setComponents(int32_t(left), int32_t(top), pixelsToContent, 0, 0, pixelsToContent);
    Zunder::MATRIX toObject, toDevice, objectToDevice = state.matrix;
    // The order matters: canvas to content, content to object, object to device. Painted at 0.2
    // and shown at 0.4 with scale 4, one canvas pixel is 4 content units, 20 twips and then 8
    // device units, so two pixels wide. Smoothing is asked for since pixels no longer map one to
    // one.
    Zunder::MATRIX::concat(toContent, inverse, toObject);
    Zunder::MATRIX::concat(toObject, objectToDevice, toDevice);
    addCompositeRectangle(parent, state, clipColour, source, toDevice, true);
}

// ----- 3D drawing

Surface3D* CachedSurface::ensureSurface3D() {
    // The allocation may fail without throwing, so callers must test the result for null.
    if (!surface3D) surface3D.reset(new (std::nothrow) Surface3D(this));
    return surface3D.get();
}

// The surface holds one reference, taken here and given back in the destructor. A failed
// allocation returns null and is tried again on the next call.
CachedSurface* CachedSurface::ensureOwnPlane() {
    if (!m_ownPlane) {
        m_ownPlane = new (std::nothrow) CachedSurface(owner, player);
        if (m_ownPlane) m_ownPlane->retain();
    }
    return m_ownPlane;
}

// The object's twips to AA units with no move or turn, 0.2 at scale 4: the object lies flat and
// face on, and its 3D placement comes later in the projection.
Zunder::MATRIX CachedSurface::flatMatrix(const CorePlayer* player, int32_t aa) {
    Zunder::MATRIX flat;
    flat.setIdentity(player);
    flat.convertToFloat();
    const double scale = double(aa) / kTwipsPerPixel;
    flat.setComponents(0, 0, scale, 0, 0, scale);
    return flat;
}

// Measures without painting, so `projectedArea` can ask before there is a canvas. Two pixels are
// added on each side, and empty content gives a rectangle at 0 without area.
SRECT CachedSurface::flatContentBounds(SObject& object, int32_t aa) const {
    Zunder::MATRIX flat = flatMatrix(player, aa);
    object.scrollContent(flat, aa);
    const SRECT content = subtreeDeviceBounds(object, flat);
    if (!hasArea(content)) return SRECT{0, 0, 0, 0};
    const SRECT snapped = toWholePixels(content, aa);
    auto grown = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return SRECT{grown(int64_t(snapped.xmin) - 2 * aa), grown(int64_t(snapped.xmax) + 2 * aa),
                 grown(int64_t(snapped.ymin) - 2 * aa), grown(int64_t(snapped.ymax) + 2 * aa)};
}

// The canvas's rectangle in the object's twips, the inverse of `flatMatrix`. At scale 4, a left
// edge of -8 units is -40 twips, and a canvas 50 pixels wide ends at 960, 1000 twips further on.
// The size is that of the filtered canvas when there is one.
SRECT CachedSurface::flatTextureRect(int32_t aa) const {
    const int64_t left = int64_t(contentBounds.xmin) + int64_t(m_filterCanvas ? filterOffsetX : 0) * aa;
    const int64_t top = int64_t(contentBounds.ymin) + int64_t(m_filterCanvas ? filterOffsetY : 0) * aa;
    const render::Canvas* source = compositeSource();
    const int64_t w = source ? source->width.get() : 0, h = source ? source->height.get() : 0;
    auto twips = [aa](int64_t v) {
        return int32_t(std::clamp<int64_t>(v * kTwipsPerPixel / aa, INT32_MIN / 2, INT32_MAX / 2));
    };
    return SRECT{twips(left), twips(left + w * aa), twips(top), twips(top + h * aa)};
}

// Neither the world matrix nor the projection is compared, so an object turning in space keeps its
// flat pixels until its content, colours or scale change.
bool CachedSurface::paintFlat(SObject& object, const RenderClipState& contentState, int32_t aa) {
    const Zunder::ColorTransform& colours = contentState.colorTransform;
    if (m_painted && m_flat && !contentChanged && !m_unmappedChange && canvas && aa == m_paintedScale &&
        colours.flags == m_paintedColorTransform.flags &&
        std::memcmp(colours.words, m_paintedColorTransform.words, sizeof colours.words) == 0)
        return true;
    m_painted = false;
    m_throughMatrix = false;
    m_flat = true;
    const SRECT bounds = flatContentBounds(object, aa);
    if (!hasArea(bounds)) {
        width = height = 0;
        contentBounds.setEmpty();
        rememberPaint(contentState, aa);
        return true;
    }
    setSizes(bounds, bounds, aa);
    surfaceFlags &= ~kAllocationFailed;
    if (!usableOrWarn() || !ensureMainCanvas(canvasFillOf(object))) return false;
    // Only the paint uses the scrolled matrix; the state remembered below is the unscrolled one.
    RenderClipState scrolled = contentState;
    object.scrollContent(scrolled.matrix, aa);
    if (!paintContent(object, scrolled, aa, SRECT{0, width, 0, height})) return false;
    if (!runFilters()) return false;
    ++paintCount;
    rememberPaint(contentState, aa);
    return true;
}

// A 3D drawing takes the parent's AA scale and asks for a 3D surface, with filters when
// the object has them.
int32_t CachedSurface::take3DState(const SObject& object, const render::RasterContext& parent) {
    const int32_t aa = std::max(parent.aaScale, 1);
    antialiasScale = aa;
    requestedState.flags =
        (object.aux().surfaceBits & SurfaceState::kBitmapReasons) | SurfaceState::kSurface3D;
    if (filters.count) requestedState.flags |= SurfaceState::kFilters;
    appliedState = requestedState;
    return aa;
}

bool CachedSurface::render3D(SObject& object, const RenderClipState& state, const Zunder::MATRIX3D& world,
                             ProjectionParams& projection, render::RasterContext& parent,
                             uintptr_t clipColour, Zunder::SPOINT rasterOrigin) {
    // Paints the object flat, projects the corners of that canvas and draws it as a textured
    // polygon. The shapes of an earlier flat composite are dropped first so that they are not left
    // beside the polygon.
    releaseComposite();
    Surface3D* projected = ensureSurface3D();
    if (!projected || !player) return false;
    const int32_t aa = take3DState(object, parent);
    m_opaqueBackground = asksForSurface(object, SObjectAuxiliaryData::kOpaqueBackground);
    // The object's colours are painted into the flat canvas, so no transform may be left over for
    // compositing.
    compositeColorTransform.setIdentity();
    RenderClipState contentState;
    contentState.matrix = flatMatrix(player, aa);
    contentState.colorTransform = state.colorTransform;
    if (!paintFlat(object, contentState, aa)) return false;
    projected->releaseDrawing();
    render::Canvas* source = compositeSource();
    if (!source || width < 1 || height < 1) {
        // Nothing to show is a success, but the old polygon has to be emptied or its area would
        // still be reported.
        projected->vertexCount = 0;
        projected->projectedRect.setEmpty();
        return true;
    }
    projected->worldMatrix = world;
    projected->projection = &projection;
    projected->project(&projection, flatTextureRect(aa), projected->projectedRect, true, source->width.get(),
                       source->height.get());
    // Copied before the shift below, so these bounds stay in stage units whatever the raster's
    // origin.
    projected->bounds3D = projected->projectedRect;
    // The polygon is in stage AA units; the raster starts at its origin.
    projected->translate(-float(rasterOrigin.x), -float(rasterOrigin.y));
    // The same origin in whole pixels, for a raster that does not start at the stage's corner.
    projected->pixelOffsetX = float(rasterOrigin.x / aa);
    projected->pixelOffsetY = float(rasterOrigin.y / aa);
    if (!m_bitmapWrapper) m_bitmapWrapper = std::make_unique<render::SBitmapCore>();
    m_bitmapWrapper->attachCanvas(source, source->width.get(), source->height.get());
    return projected->draw(parent, state, clipColour, m_bitmapWrapper.get(), true);
}

bool CachedSurface::renderFlattened(
    SObject& object, const RenderClipState& state, const SRECT& stageArea, render::RasterContext& parent,
    uintptr_t clipColour, Zunder::SPOINT rasterOrigin,
    const std::function<void(render::RasterContext&, Zunder::SPOINT)>& drawDescendants) {
    // Draws the descendants through the callback into a transparent canvas and composites it at
    // once. Unlike the other paths it keeps nothing for reuse: `m_painted` stays false, so each
    // call paints again and `addChangedArea` finds no place for a change.
    releaseComposite();
    if (surface3D) surface3D->releaseDrawing();
    if (!player) return false;
    const int32_t aa = take3DState(object, parent);
    m_opaqueBackground = false;
    m_painted = m_throughMatrix = m_flat = false;
    compositeColorTransform.setIdentity();
    if (!hasArea(stageArea)) {
        width = height = 0;
        contentBounds.setEmpty();
        return true;
    }
    const SRECT snapped = toWholePixels(stageArea, aa);
    auto inParent = [](int64_t v, int64_t origin) {
        return int32_t(std::clamp<int64_t>(v - origin, INT32_MIN / 2, INT32_MAX / 2));
    };
    // Stage units less the raster's origin: an area from 480 in a raster starting at 400 begins at
    // 80 in the parent, which is where `composite` will place it.
    const SRECT bounds{inParent(snapped.xmin, rasterOrigin.x), inParent(snapped.xmax, rasterOrigin.x),
                       inParent(snapped.ymin, rasterOrigin.y), inParent(snapped.ymax, rasterOrigin.y)};
    setSizes(bounds, bounds, aa);
    surfaceFlags &= ~kAllocationFailed;
    if (!usableOrWarn() || !ensureMainCanvas(0u)) return false;
    clearCanvasArea(*canvas, SRECT{0, width, 0, height}, 0u);
    DisplayList* list = owner ? owner : &player->displayList;
    if (!m_drawer) m_drawer = std::make_unique<BitmapDrawing>(*list);
    // The callback gets the stage position of canvas pixel 0, not the parent's raster origin, so
    // that its drawing lands inside this canvas.
    const Zunder::SPOINT canvasOrigin{snapped.xmin, snapped.ymin};
    if (!m_drawer->paintWith(*canvas, aa, [&](render::RasterContext& rasterizer) {
            drawDescendants(rasterizer, canvasOrigin);
        }))
        return false;
    // Filters apply to the descendants as one flattened picture, so they must run after all of
    // them are drawn and before compositing.
    if (!runFilters()) return false;
    ++paintCount;
    composite(parent, state, clipColour);
    return true;
}

SRECT CachedSurface::projectedArea(SObject& object, const Zunder::MATRIX3D& world,
                                   ProjectionParams& projection, int32_t aaScale) {
    // Measures where `render3D` would draw, without painting anything. Every failure gives the
    // empty rectangle.
    SRECT area;
    area.setEmpty();
    Surface3D* projected = ensureSurface3D();
    if (!projected) return area;
    const int32_t aa = std::max(aaScale, 1);
    SRECT flat = flatContentBounds(object, aa);
    if (!hasArea(flat)) return area;
    // The growth of the filters is computed and not read from a canvas, since the filtered one may
    // not exist yet or may be out of date.
    flat = filteredArea(flat, aa);
    auto twips = [aa](int64_t v) {
        return int32_t(std::clamp<int64_t>(v * kTwipsPerPixel / aa, INT32_MIN / 2, INT32_MAX / 2));
    };
    const SRECT rect{twips(flat.xmin), twips(flat.xmax), twips(flat.ymin), twips(flat.ymax)};
    // `project` reads the world matrix from the surface, so the asked-for one is swapped in for
    // the call and the old one put back; a mere query must not change what was last drawn.
    const Zunder::MATRIX3D kept = projected->worldMatrix;
    projected->worldMatrix = world;
    SRECT out;
    const bool shows = projected->project(&projection, rect, out, false);
    projected->worldMatrix = kept;
    if (!shows || !hasArea(out)) return area;
    return out;
}

}  // namespace coreplayer
