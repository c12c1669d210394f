#pragma once
// The offscreen bitmap a display object and its subtree are drawn into instead of
// straight into the parent: an object gets one when cacheAsBitmap is on or it has
// filters. The subtree is painted into the main canvas at whole-pixel alignment, the
// filter chain runs from the main canvas into the filter canvas, and the result is
// composited into the parent: copied pixel for pixel when nothing but a whole-pixel
// placement lies between the two (no clip, blend layer or colour transform), else as a
// bitmap-filled rectangle at the pixel position the content was cut from.
//
// The pixels are kept between draws: they are painted again only when something in
// the subtree changed (`contentChanged`, set by the calc walk and the setters), the
// linear part of the drawing matrix or the baked colour transform changed, or the
// object moved by a fraction of a pixel. A whole-pixel move only moves the composited
// rectangle. A change of a descendant while the object itself stays where it is only
// records the areas it covered and covers (`addChangedArea`, at most four rectangles in
// the canvas's AA units, the dirty list of the RasterTarget part): only those are
// painted again, and the filters then run over the whole canvas. A fade (an alpha-only colour transform) is
// not baked into the pixels but applied when compositing, unless the object has an opaque background.
//
// A scroll rectangle cuts the canvas to the rectangle's area at the object's origin,
// and the content is drawn moved by the rectangle's origin in whole pixels. A new
// origin of a container's scroll rectangle moves the kept pixels by the difference and
// paints only the exposed strips. An opaque background fills the canvas before the
// content is painted.
//
// With a cache-as-bitmap matrix the content is painted through that matrix (twips to
// the parent's AA units at the stage scale) whatever the object's own matrix, and
// composited through the object's matrix after the inverse of that: moving, turning or
// scaling the object keeps its pixels. Its canvas is not cut at whole pixels but has a
// margin of two AA units all round, and it is never copied.
//
// Without a bitmap reason (only a scroll rectangle or an opaque background) the surface
// holds no canvas: the object is drawn directly, and the surface keeps the clip of the
// scroll rectangle and the background rectangle it adds to the parent rasterizer.
//
// Invariants:
// - contentOnWholePixels: `contentBounds` is the subtree's device bounds rounded
//   outward to multiples of the AA scale, so canvas pixel (0, 0) lies on the device
//   pixel (contentBounds.xmin / AA, contentBounds.ymin / AA) and compositing at 1:1
//   moves no pixel by a fraction.
// - sizesAllowedOrDirect: a surface draws only when the main size and the filter-grown
//   size both pass the player's bitmap size rule and every canvas could be made; else
//   it answers false and the object is drawn directly, never half-drawn.
// - compositeLivesUntilNextDraw: the bitmap fill and edges handed to a parent
//   rasterizer, and the canvas they read, stay alive until the surface draws again or
//   goes, so a parent's paint never reads freed memory; so do the clip and background
//   shapes of a surface without a canvas.
//
// Counted through its RasterTarget part; the side record of its object holds one count.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/MATRIX3D.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "display/list/RasterTarget.h"
#include "render/soft/filters/FilterList.h"

namespace render {
class Canvas;
class RColor;
class RasterContext;
class SBitmapCore;
struct REdge;
}  // namespace render

namespace coreplayer {

class BitmapDrawing;
class Surface3D;
struct ProjectionParams;
struct RenderClipState;
struct SObject;

// The surface reasons an object asks for; bits 1 to 5 of `flags`.
struct SurfaceState {
    static constexpr uint32_t kCacheAsBitmap = 0x02;
    static constexpr uint32_t kOpaqueBackground = 0x04;
    static constexpr uint32_t kScrollRect = 0x08;
    static constexpr uint32_t kFilters = 0x10;
    static constexpr uint32_t kSurface3D = 0x20;
    // The reasons that need a bitmap.
    static constexpr uint32_t kBitmapReasons = kCacheAsBitmap | kFilters | kSurface3D;

    uint32_t flags = 0;
    int32_t scrollX = 0, scrollY = 0, scrollWidth = 0, scrollHeight = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;
};

class CachedSurface final : public RasterTarget {
public:
    // `surfaceFlags` bits.
    static constexpr uint32_t kAllocationFailed = 0x002;
    static constexpr uint32_t kHadFilters = 0x010;
    static constexpr uint32_t kTooLargeReported = 0x040;
    // The debugger warnings of a surface too large for the player.
    static constexpr int32_t kTooLarge3DWarning = 98;
    static constexpr int32_t kTooLargeFilteredWarning = 99;

    CachedSurface(DisplayList* displayList, CorePlayer* player);
    ~CachedSurface() override;

    // Whether the object can be drawn from this surface at the sizes last computed.
    bool isUnusable() const;
    // Whether the area the surface covers (`visibleRect`, AA units of the stage raster at
    // `shift`, the base-2 logarithm of the AA scale) reaches into the view's content
    // rectangle. Always true while the player keeps off-screen surfaces, without a view
    // or content rectangle, or when the surface covers nothing. A surface off screen lets
    // its canvases go and is painted whole when it comes back.
    bool isOnScreen(int32_t shift) const;
    // The subtree's device bounds `content` (AA units) rounded outward to whole pixels;
    // for content before SWF 9 the right and bottom edges reach AA - 1 units further.
    Zunder::SRECT snappedBounds(const Zunder::SRECT& content, int32_t aa) const;

    // Paints `object`'s subtree, whose drawing state (its own matrix and colour
    // transform included, AA units of `parent`) is `state`, and runs the filters. False
    // when the surface cannot be used and the object must be drawn directly; true also
    // when there is nothing to draw.
    bool render(SObject& object, const RenderClipState& state, render::RasterContext& parent);
    // Adds the rendered pixels to `parent` with the clip and blend layers of `state`:
    // by a pixel copy where `canBlit` allows, else as a bitmap fill.
    void composite(render::RasterContext& parent, const RenderClipState& state, uintptr_t clipColour);
    // While the subtree is being painted into the main canvas at its place (not through
    // a cache-as-bitmap matrix): true, with where the canvas's pixel (0, 0) lies in the
    // parent raster, AA units.
    bool paintingAtPlace(Zunder::SPOINT& origin) const;
    // Whether the pixels can be copied into `parent`'s canvas as they are.
    bool canBlit(const render::RasterContext& parent, const RenderClipState& state,
                 uintptr_t clipColour) const;

    // For an object drawn directly: clips what follows to the scroll rectangle (at the
    // object's own device matrix `objectMatrix`, before the scroll) and adds the opaque
    // background under it. `clipColour` becomes the scroll rectangle's clip.
    void addGeometry(SObject& object, const RenderClipState& state, render::RasterContext& parent,
                     uintptr_t& clipColour);
    // The device area, AA units, that a subtree with device bounds `content` covers once
    // filtered: rounded out to whole pixels and grown by every filter.
    Zunder::SRECT filteredArea(const Zunder::SRECT& content, int32_t aaScale) const;
    // The device area the object's surface covers under `objectMatrix` (the object's own
    // matrix to device units): its scroll rectangle at the object's origin, else its
    // subtree's bounds; AA units, not rounded.
    static Zunder::SRECT contentArea(SObject& object, const Zunder::MATRIX& objectMatrix, int32_t aaScale);
    // Something in the subtree changed at `area`, AA units of the raster the kept pixels
    // were painted for: that part of them is painted again at the next draw. Answers the
    // area in the canvas's AA units, where the subtree draws; none when the kept pixels
    // cannot be mapped (none yet, or painted through a cache-as-bitmap matrix), and then
    // the change counts as one of unknown area (`markUnmappedChange`).
    std::optional<Zunder::SRECT> addChangedArea(const Zunder::SRECT& area);
    // A change below whose area is not known: unless the object itself moved, the whole
    // surface paints again.
    void markUnmappedChange() { m_unmappedChange = true; }
    bool hasChangedAreas() const { return dirtyCount > 0 || m_unmappedChange; }
    bool hasUnmappedChange() const { return m_unmappedChange; }
    // Drops the recorded areas: the subtree moved with the object, so no kept pixel
    // changed.
    void forgetChangedAreas();
    // The recorded changed areas as the parent raster sees them once composited: back at
    // the canvas's place, grown by every filter (a blur or a shadow spreads a change) and
    // cut to `visibleRect`; each is added to `parentTarget` and written to `reported`.
    // Answers how many.
    int32_t propagateDirty(RasterTarget& parentTarget, Zunder::SRECT (&reported)[kMaxDirtyRects]);
    // The object moved by (dx, dy) AA units of the stage raster with the kept surface it
    // is drawn into, nothing else changed: the area it covers on the stage moves. Its
    // pixels, where they were painted and what changed in them are in the canvas of that
    // enclosing surface, which moved with them.
    void offset(int32_t dx, int32_t dy);
    // Where pixels painted through a cache-as-bitmap matrix land under `objectMatrix`,
    // margin included; empty for other surfaces.
    Zunder::SRECT compositedArea(const Zunder::MATRIX& objectMatrix) const;

    // 3D drawing (`surface3D`): the subtree is painted flat, twips to AA units at the
    // uniform scale AA / 20 with the object's own transform left out, into a canvas
    // covering its bounds snapped to whole pixels and grown by two pixels all round; the
    // pixels are kept until something in the subtree changes. The canvas (or the
    // filtered one) is then projected through `world` and filled into `parent`, whose
    // raster starts at `rasterOrigin` on the stage (AA units). False when the surface
    // cannot be used.
    bool render3D(SObject& object, const RenderClipState& state, const Zunder::MATRIX3D& world,
                  ProjectionParams& projection, render::RasterContext& parent, uintptr_t clipColour,
                  Zunder::SPOINT rasterOrigin);
    // A flattened container (`object` has filters or a blend mode and 3D children): its
    // main canvas covers `stageArea` (stage AA units), what its 3D descendants show,
    // which `drawDescendants` projects into a rasterizer over the canvas whose raster
    // starts at the given stage point; the filters run over those pixels and they are
    // composited flat into `parent`, whose raster starts at `rasterOrigin`. False when
    // the surface cannot be used.
    bool renderFlattened(SObject& object, const RenderClipState& state, const Zunder::SRECT& stageArea,
                         render::RasterContext& parent, uintptr_t clipColour, Zunder::SPOINT rasterOrigin,
                         const std::function<void(render::RasterContext&, Zunder::SPOINT)>& drawDescendants);
    // A flattened container's own drawing: a surface of its own that paints the
    // container flat (its children, all in 3D, paint nothing there) and is projected as
    // one plane into the container's surface before the 3D descendants. Made when first
    // asked for, it lives with this surface.
    CachedSurface* ensureOwnPlane();
    // The stage area, AA units, the projected drawing of `object` through `world` covers;
    // empty when nothing shows.
    Zunder::SRECT projectedArea(SObject& object, const Zunder::MATRIX3D& world, ProjectionParams& projection,
                                int32_t aaScale);
    // Local twips to the flat surface's AA units at `aa`, in float form.
    static Zunder::MATRIX flatMatrix(const CorePlayer* player, int32_t aa);
    // Whether the surface still holds what it drew for bitmap reasons its object no
    // longer asks for; `releaseCanvases` lets the pixels go: the canvases, the composite
    // that read them and what was painted, so a later drawing through it paints anew.
    bool lostItsBitmapReasons() const;
    void releaseCanvases();

    // Made when the object first draws in 3D; dropped with its 3D transform.
    Surface3D* ensureSurface3D();
    std::unique_ptr<Surface3D> surface3D;
    // The object is a link of a 3D surface chain (`SObject::ensure3DSurface`): drawn
    // projected through its 2D matrix, with no 3D transform of its own.
    bool chained3D = false;

    SurfaceState requestedState;
    SurfaceState appliedState;
    render::FilterList filters;
    int32_t width = -1, height = -1;
    int32_t filterWidth = 0, filterHeight = 0;
    // AA units in the parent raster; the filter canvas's top-left pixel relative to the
    // main canvas's.
    Zunder::SRECT contentBounds;
    int32_t filterOffsetX = 0, filterOffsetY = 0;
    // The parent area last covered, AA units; dirtied again when the surface changes.
    Zunder::SRECT visibleRect;
    uint32_t surfaceFlags = 0;
    // How often the subtree was painted whole; the kept pixels served every other draw.
    uint32_t paintCount = 0;
    // How often the kept pixels were moved for a new scroll origin and only the exposed
    // strips painted.
    uint32_t scrollPaintCount = 0;
    // How often the pixels were copied into the parent instead of filled.
    uint32_t blitCount = 0;
    // How often only the recorded changed areas were painted, and how many canvas
    // pixels every paint into the main canvas covered together.
    uint32_t partialPaintCount = 0;
    uint64_t paintedPixels = 0;
    // The colour transform the pixels are composited with (a fade), identity otherwise.
    Zunder::ColorTransform compositeColorTransform;

private:
    // Whether the kept pixels show the subtree under `state` at `aa`, moved by whole pixels.
    bool keptPixelsFit(const RenderClipState& state, int32_t aa) const;
    // Not `isUnusable`; an unusable surface reports a refused size once.
    bool usableOrWarn();
    void rememberPaint(const RenderClipState& state, int32_t aa);
    bool ensureMainCanvas(uint32_t fill);
    // Moves the kept pixels by the change of the scroll origin and paints the strips it
    // exposes; false when the whole canvas must be painted instead.
    bool scrollKeptPixels(SObject& object, const RenderClipState& contentState, int32_t aa);
    bool paintContent(SObject& object, const RenderClipState& contentState, int32_t aa,
                      const Zunder::SRECT& pixels);
    // Paints the recorded changed areas again and runs the filters.
    bool paintChangedAreas(SObject& object, const RenderClipState& contentState, int32_t aa);
    bool renderThroughMatrix(SObject& object, const Zunder::MATRIX& cacheMatrix,
                             const Zunder::ColorTransform& contentColours, int32_t aa);
    // The flat content's pixel box, AA units of the local plane; empty without content.
    Zunder::SRECT flatContentBounds(SObject& object, int32_t aa) const;
    // The area of the texture the projected drawing shows, twips of the local plane.
    Zunder::SRECT flatTextureRect(int32_t aa) const;
    bool paintFlat(SObject& object, const RenderClipState& contentState, int32_t aa);
    // The state of a 3D drawing into `parent`; answers its AA scale.
    int32_t take3DState(const SObject& object, const render::RasterContext& parent);
    // Canvas sizes for content bounds `bounds` (AA units of the parent) whose drawing
    // covers `content`.
    void setSizes(const Zunder::SRECT& bounds, const Zunder::SRECT& content, int32_t aa);
    void blit(render::RasterContext& parent);
    void compositeThroughMatrix(render::RasterContext& parent, const RenderClipState& state,
                                uintptr_t clipColour, render::Canvas& source, int32_t aa);
    void addCompositeRectangle(render::RasterContext& parent, const RenderClipState& state,
                               uintptr_t clipColour, render::Canvas& source, const Zunder::MATRIX& toDevice,
                               bool smooth);
    void releaseGeometry();
    bool runFilters();
    void releaseComposite();
    render::Canvas* compositeSource() const;

    std::unique_ptr<render::Canvas> m_filterCanvas;
    CachedSurface* m_ownPlane = nullptr;
    // The state the kept pixels were painted for; valid while `m_painted`.
    Zunder::MATRIX m_paintedMatrix;
    Zunder::ColorTransform m_paintedColorTransform;
    // The content's offset from the object's origin when painted, AA units: the scroll
    // origin in whole pixels.
    int64_t m_paintedScrollX = 0, m_paintedScrollY = 0;
    int32_t m_paintedScale = 0;
    bool m_painted = false;
    bool m_unmappedChange = false;
    // The pixels are opaque: the object has an opaque background.
    bool m_opaqueBackground = false;
    // The pixels were painted through a cache-as-bitmap matrix (`m_paintedMatrix`).
    bool m_throughMatrix = false;
    // The pixels were painted flat for a 3D drawing.
    bool m_flat = false;
    std::unique_ptr<BitmapDrawing> m_drawer;
    std::unique_ptr<render::SBitmapCore> m_bitmapWrapper;
    render::RColor* m_compositeFill = nullptr;
    render::REdge* m_compositeEdges = nullptr;
    render::RColor* m_geometryColours = nullptr;
    render::REdge* m_scrollClipEdges = nullptr;
    render::REdge* m_backgroundEdges = nullptr;
};

}  // namespace coreplayer
