// The render calculation of display objects and the small operations drawing shares:
// mask subtrees as clips, device bounds of a subtree, solid colours for ARGB values,
// line edges and child drawing states.
//
// Calc flags handed from parent to child: the parent's flag bits 0, 18, 20, 27 and 29,
// plus kInvisibleSubtree and kInsideMask below. An object is recomputed when it or an
// ancestor changed (kRedrawGroup); a subtree with no change anywhere (kChangedHere) is
// not visited below its root.

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

#include "base/geom/CoordinateUnits.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

using render::RColor;
using render::REdge;
using Zunder::ColorTransform;
using Zunder::MATRIX;
using Zunder::SRECT;

namespace {

constexpr uint32_t kInvisibleSubtree = 0x20000;
constexpr uint32_t kInsideMask = 0x4000000;
constexpr uint32_t kRedrawGroup = 0x8100001;
constexpr uint32_t kChangedHere = 0x8100003;
constexpr uint32_t kInheritedBits = 0x28140001;
constexpr uint32_t kClearedAfterCalc = 0x28140003;

}  // namespace

void SObject::concatState(RenderContext& context, const MATRIX& objectMatrix,
                          const ColorTransform& objectColour) {
    MATRIX object = objectMatrix, outer = context.matrix;
    MATRIX::concat(object, outer, context.matrix);
    ColorTransform::concat(context.colorTransform, objectColour);
}

void SObject::buildChildContext(RenderContext& out, const RenderContext& parent, const MATRIX& objectMatrix,
                                const ColorTransform* objectColour) {
    MATRIX object = objectMatrix, outer = parent.matrix;
    MATRIX::concat(object, outer, out.matrix);
    out.colorTransform = parent.colorTransform;
    if (objectColour) ColorTransform::concat(out.colorTransform, *objectColour);
}

// Only a plain shape that did not change itself, drawn straight into its parent's target
// outside any mask, scale-9 grid, surface or 3D chain: anything else is built again.
bool SObject::keepsDrawnShapeAcrossRedraw(const RenderContext& context, uint32_t calcFlags) {
    constexpr uint32_t kOwnChange =
        kChangedHere | kIsMask | kSurfaceStateChanged | kMaskChanged | kHitTestBuild;
    if (!drawnShape || !edgeCache || characterType != int32_t(CharacterType::Shape) || (flags & kOwnChange) ||
        (calcFlags & kInsideMask) || !parent || parent->getRasterTarget() != rasterTarget || transform3D ||
        hasScale9Grid() || parent->hasScale9Grid() || getMaskLink())
        return false;
    const SObjectAuxiliaryData& side = aux();
    if (side.clipDepth || side.maskPartner || side.cachedSurface || !drawnShapeMatches(context)) return false;
    drawnShape->keptByCalc = true;
    return true;
}

// Recomputes where a changed object lies and dirties both its old and its new area;
// the children follow with the flags of this level. A Bitmap whose pixels alone changed
// dirties only those pixels. Objects drawn into surfaces of their own keep their device
// bounds in the stage's raster, as their children do; the surface records the areas
// that changed under it (`invalidateSurfaceArea`, `invalidateEnclosingSurfaces`).
// Content drawn through a scale-9 grid is measured through the mapping the update walk
// draws it with, so its dirty areas and device bounds cover the stretched cells.
// A kept surface whose subtree did not change ends its calculation early when it moved
// by whole pixels (`endKeptSurfaceCalcEarly`).
void SObject::calc(const RenderContext& parentContext, uint32_t calcFlags, const Scale9Mapping* inherited) {
    if (calcFlags == 0 && !(flags & kChangedHere)) return;
    settle3DChain();
    const bool changedHere = surfaceContentChanged();
    Scale9Mapping mappingStorage;
    const Scale9Mapping* scale9 = getScale9Mapping(parentContext.matrix, mappingStorage, inherited);
    const bool changedBelow = (flags & kChildChanged) != 0;
    CachedSurface* keptSurface = needsSurface() ? aux().cachedSurface : nullptr;
    const bool changedBefore = keptSurface && keptSurface->hasChangedAreas();
    RenderContext context;
    buildChildContext(context, parentContext, matrix, &aux().colorTransform);
    scrollContent(context.matrix, getAntialiasScale());
    if (calcFlags == 0 && (flags & kChangedHere) == kBitmapPixelsChanged &&
        invalidateChangedPixels(context, scale9)) {
        subtreeBounds = deviceBounds;
        subtreeBoundsCurrent = firstChild == nullptr;
        return;
    }
    // A surface whose object no longer asks for one lets its pixels go; the subtree is
    // drawn directly from now on.
    if (CachedSurface* surface = aux().cachedSurface;
        surface && !aux().clipDepth && !needsSurface() && surface->lostItsBitmapReasons()) {
        calcFlags |= kDirty;
        surface->releaseCanvases();
    }
    if ((flags & kIsMask) || aux().clipDepth) calcFlags |= kInsideMask;
    if (!(flags & kVisible) && !(calcFlags & kInsideMask)) calcFlags |= kInvisibleSubtree;
    const uint32_t childFlags = calcFlags | (flags & kInheritedBits);
    const bool redrawn = (calcFlags | flags) & kRedrawGroup;
    if (redrawn) {
        if (!keepsDrawnShapeAcrossRedraw(context, calcFlags)) freeCache();
        // The whole drawing is redrawn: no changed pixels are left to redraw alone.
        if (characterType == int32_t(CharacterType::BitmapDataInstance) && character &&
            character->bitmapDisplay)
            character->bitmapDisplay->takeChangedPixels();
        SRECT wasDrawnAt = deviceBounds;
        SRECT::setUnion(wasDrawnAt, wasDrawnAt, subtreeBounds);
        invalidateEnclosingSurfaces(wasDrawnAt);
        if (flags & kDrawn) {
            getRasterTarget()->addDirtyRect(deviceBounds, true);
            flags &= ~uint32_t(kDrawn);
        }
        if (parent) setRasterTarget(parent->getRasterTarget());
        calcDrawnBounds(context.matrix, scale9, deviceBounds);
        invalidateEnclosingSurfaces(deviceBounds);
        if (!(calcFlags & kInvisibleSubtree)) {
            if (RasterTarget* target = getRasterTarget()) target->addDirtyRect(deviceBounds, true);
        }
        flags &= ~kClearedAfterCalc;
    } else {
        flags &= ~uint32_t(kChildChanged | kSurfaceStateChanged);
        // The stored device bounds may be a mask test's; the subtree bounds want the calc's.
        MATRIX own = context.matrix;
        calcDrawnBounds(own, scale9, subtreeBounds);
    }
    if (redrawn) subtreeBounds = deviceBounds;
    const bool childrenMoved = keptSurface && redrawn && !changedHere && !changedBelow && !changedBefore &&
                               endKeptSurfaceCalcEarly(context, calcFlags, scale9);
    bool childrenCurrent = true;
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        if (!childrenMoved) child->calc(context, childFlags, scale9);
        childrenCurrent = childrenCurrent && child->subtreeBoundsCurrent;
        if (childrenCurrent) SRECT::setUnion(subtreeBounds, subtreeBounds, child->subtreeBounds);
    }
    subtreeBoundsCurrent = childrenCurrent;
    if (keptSurface) {
        if (redrawn) {
            // The subtree moved with the object: what its children recorded is no change
            // of the kept pixels, unless something below changed as well.
            if (changedBelow || changedBefore) keptSurface->contentChanged = 1;
            keptSurface->forgetChangedAreas();
        } else if (keptSurface->hasUnmappedChange() || (changedBelow && keptSurface->dirtyCount == 0)) {
            // A change below that named no area: everything is painted again.
            keptSurface->contentChanged = 1;
        }
    }
    // A surface is made here when first asked for, so the area of its first drawing is
    // known to the next calc.
    if (aux().cachedSurface || needsSurface() || hasSurfaceGeometry())
        invalidateSurfaceArea(parentContext, calcFlags, changedHere, redrawn);
    if (aux().cachedSurface)
        if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData()) own->childCalcMatrix = context.matrix;
}

namespace {

bool sameLinearPart(const MATRIX& m1, const MATRIX& m2) {
    return m1.type == m2.type && m1._fixed.a == m2._fixed.a && m1._fixed.b == m2._fixed.b &&
           m1._fixed.c == m2._fixed.c && m1._fixed.d == m2._fixed.d;
}

bool staysInRange(const SRECT& area, int64_t dx, int64_t dy) {
    if (area.isEmpty()) return true;
    auto inRange = [](int64_t v) { return v > INT32_MIN && v < SRECT::kEmpty; };
    return inRange(area.xmin + dx) && inRange(area.xmax + dx) && inRange(area.ymin + dy) &&
           inRange(area.ymax + dy);
}

void moveArea(SRECT& area, int32_t dx, int32_t dy) {
    if (area.isEmpty()) return;
    area.xmin += dx;
    area.xmax += dx;
    area.ymin += dy;
    area.ymax += dy;
}

// A kept surface inside a moving subtree moves with it when its pixels lie on the
// device raster (no cache-as-bitmap matrix, no 3D drawing) and nothing of it changed.
bool surfaceOnlyMoves(const SObject& node, int64_t dx, int64_t dy) {
    const SObjectAuxiliaryData& side = node.aux();
    const CachedSurface* surface = side.cachedSurface;

    if (!surface) return !node.needsSurface() && !node.hasSurfaceGeometry();
    return node.needsSurface() && !side.cacheAsBitmapMatrix && !node.has3DSurface() && !surface->chained3D &&
           !surface->surface3D && !surface->contentChanged && !surface->hasChangedAreas() &&
           !surface->isUnusable() && side.childCalcMatrix && staysInRange(surface->visibleRect, dx, dy);
}

// Whether a calculation of `node`'s subtree would find nothing but the move: no change
// anywhere, no mask, clip, grid or 3D transform whose drawing a move alters otherwise, no
// surface but kept ones that move with their pixels, and every object drawing into
// `target`.
bool subtreeOnlyMoves(const SObject& node, const RasterTarget* target, int64_t dx, int64_t dy) {
    constexpr uint32_t kChangeBits = kChangedHere | SObject::kSurfaceStateChanged | SObject::kMaskChanged;
    const SObjectAuxiliaryData& side = node.aux();
    if ((node.flags & (kChangeBits | SObject::kIsMask)) || side.clipDepth || side.maskPartner ||
        !surfaceOnlyMoves(node, dx, dy) || node.transform3D || node.hasScale9Grid() ||
        node.rasterTarget != target || !staysInRange(node.deviceBounds, dx, dy) ||
        !staysInRange(node.subtreeBounds, dx, dy))
        return false;
    for (const SObject* child = node.firstChild; child; child = child->nextSibling)
        if (!subtreeOnlyMoves(*child, target, dx, dy)) return false;
    return true;
}

}  // namespace

void SObject::shiftDrawnSubtree(const RasterTarget* target, int32_t dx, int32_t dy) {
    if (rasterTarget != target) return;
    freeCache();
    moveArea(deviceBounds, dx, dy);
    moveArea(subtreeBounds, dx, dy);
    if (CachedSurface* surface = aux().cachedSurface) {
        surface->offset(dx, dy);
        if (SObjectAuxiliaryData* own = ensureOwnAuxiliaryData(); own && own->childCalcMatrix) {
            own->childCalcMatrix->tx += dx;
            own->childCalcMatrix->ty += dy;
        }
    }
    for (SObject* child = firstChild; child; child = child->nextSibling)
        child->shiftDrawnSubtree(target, dx, dy);
}

// The kept pixels serve the move: a whole-pixel move under the same linear part leaves
// every descendant where the canvas has it, so what a calculation of the children would
// give is their device bounds moved as the object moved.
bool SObject::endKeptSurfaceCalcEarly(const RenderContext& context, uint32_t calcFlags,
                                      const Scale9Mapping* scale9) {
    const CachedSurface* surface = aux().cachedSurface;
    const std::optional<MATRIX>& before = aux().childCalcMatrix;
    if (!surface || !before || scale9 || hasScale9Grid() || transform3D || has3DSurface() ||
        surface->chained3D || surface->contentChanged || surface->hasChangedAreas() ||
        surface->isUnusable() || (calcFlags & (kInsideMask | kMaskChanged)) || (flags & kIsMask) ||
        aux().clipDepth || getMaskLink())
        return false;
    const MATRIX& now = context.matrix;
    if (!sameLinearPart(*before, now)) return false;
    const int64_t dx = int64_t(now.tx) - before->tx, dy = int64_t(now.ty) - before->ty;
    const int32_t aa = getAntialiasScale();
    if (aa <= 0 || dx % aa != 0 || dy % aa != 0) return false;
    for (const SObject* child = firstChild; child; child = child->nextSibling)
        if (!subtreeOnlyMoves(*child, rasterTarget, dx, dy)) return false;
    for (SObject* child = firstChild; child; child = child->nextSibling)
        child->shiftDrawnSubtree(rasterTarget, int32_t(dx), int32_t(dy));
    return true;
}

// Only a Bitmap drawn straight into its raster target: one with a surface or in 3D is
// painted again whole. The changed pixels are its drawing's twips (20 to a pixel) inside
// the character's bounds, grown by a pixel when the bitmap is smoothed, as its filter
// reads the pixels beside each one.
bool SObject::invalidateChangedPixels(const RenderContext& context, const Scale9Mapping* scale9) {
    BitmapDisplayRef* shown = character ? character->bitmapDisplay : nullptr;
    RasterTarget* target = getRasterTarget();
    if (characterType != int32_t(CharacterType::BitmapDataInstance) || !shown || !target ||
        aux().cachedSurface || transform3D || has3DSurface())
        return false;
    MATRIX toDevice = context.matrix;
    SRECT now;
    calcDrawnBounds(toDevice, scale9, now);
    if (now.xmin != deviceBounds.xmin || now.xmax != deviceBounds.xmax || now.ymin != deviceBounds.ymin ||
        now.ymax != deviceBounds.ymax)
        return false;
    const SRECT pixels = shown->takeChangedPixels();
    flags &= ~uint32_t(kBitmapPixelsChanged);
    freeCache();
    if (pixels.isEmpty()) return true;
    const int64_t grow = shown->smoothing ? 1 : 0;
    auto twips = [](int64_t pixel) {
        return int32_t(std::clamp<int64_t>(pixel * kTwipsPerPixel, INT32_MIN, INT32_MAX));
    };
    SRECT changed{twips(pixels.xmin - grow), twips(pixels.xmax + grow), twips(pixels.ymin - grow),
                  twips(pixels.ymax + grow)};
    SRECT::setIntersection(changed, changed, character->bounds);
    if (changed.isEmpty() || changed.xmin >= changed.xmax || changed.ymin >= changed.ymax) return true;
    SRECT area;
    context.matrix.transformRect(changed, area);
    if (area.isEmpty()) return true;
    target->addDirtyRect(area, true);
    invalidateEnclosingSurfaces(area);
    return true;
}

// What a surface shows changed as a whole: its surface requests, its bitmap pixels, its
// mask, or, marked dirty, its own drawing. A container's own dirty mark with no drawing of
// its own is a move or a property change, which the surface follows without painting
// again; a leaf (shape, text, bitmap) paints again whenever it is dirty. A change below
// it paints only the areas the changed descendants record (`invalidateEnclosingSurfaces`).
bool SObject::surfaceContentChanged() const {
    if (!aux().cachedSurface) return false;
    if (flags & (kSurfaceStateChanged | kBitmapPixelsChanged | kMaskChanged)) return true;
    if (!(flags & kDirty)) return false;
    const bool container =
        isSpriteKind(characterType) || characterType == int32_t(CharacterType::MainMovieClip);
    return !container || graphics();
}

// A drawing through a surface covers the subtree's bounds (or its scroll rectangle)
// grown by the filters, and so does an opaque background; when anything below changed,
// the area it covered and the one it covers now are redrawn.
// A change inside the subtree (not a move of it) makes the surface paint again, whole
// or in the areas its changed descendants recorded. When only those are painted and the
// surface covers what it covered, they are all the raster target and the enclosing
// surfaces draw again, grown first by the spread of its filters
// (`CachedSurface::propagateDirty`).
void SObject::invalidateSurfaceArea(const RenderContext& parentContext, uint32_t calcFlags, bool changedHere,
                                    bool redrawn) {
    CachedSurface* made = ensureCachedSurface();
    if (!made) return;
    CachedSurface& surface = *made;
    if (changedHere) surface.contentChanged = 1;
    RasterTarget* target = getRasterTarget();
    if (!target) return;
    const SRECT was = surface.visibleRect;
    SRECT now;
    now.setEmpty();
    if (has3DSurface() && !(calcFlags & kInvisibleSubtree)) {
        now = projected3DArea(parentContext);
    } else if ((needsSurface() || hasSurfaceGeometry()) && !(calcFlags & kInvisibleSubtree)) {
        RenderContext own;
        buildChildContext(own, parentContext, matrix, nullptr);
        const SRECT content = CachedSurface::contentArea(*this, own.matrix, getAntialiasScale());
        if (!content.isEmpty()) {
            now = surface.filteredArea(content, getAntialiasScale());
            const SRECT composited = surface.compositedArea(own.matrix);
            if (!composited.isEmpty()) SRECT::setUnion(now, now, composited);
        }
    }
    surface.visibleRect = now;
    const bool onlyChangedAreas = !has3DSurface() && needsSurface() && !redrawn && !surface.contentChanged &&
                                  !surface.hasUnmappedChange() && !was.isEmpty() &&
                                  SRECT::nearlyEquals(was, now, 0);
    if (onlyChangedAreas) {
        // The areas the changed descendants recorded in the surface, spread by its filters,
        // are what the raster target and the enclosing surfaces draw again.
        SRECT reported[RasterTarget::kMaxDirtyRects];
        const int32_t count = surface.propagateDirty(*target, reported);
        for (int32_t i = 0; i < count; ++i) invalidateEnclosingSurfaces(reported[i]);
        return;
    }
    for (const SRECT& area : {was, now}) {
        if (area.isEmpty()) continue;
        target->addDirtyRect(area, true);
        invalidateEnclosingSurfaces(area);
    }
}

namespace {

// `area` (AA units of the raster target) in the coordinates `node`'s children draw in:
// through every surface from the outermost down to `node`'s own, each recording it.
// None once a surface cannot map its kept pixels; the surfaces inside it then paint
// again whole.
std::optional<SRECT> recordInSurfacesDownTo(SObject* node, const SRECT& area) {
    if (!node) return area;
    std::optional<SRECT> outer = recordInSurfacesDownTo(node->parent, area);
    CachedSurface* surface = node->needsSurface() ? node->aux().cachedSurface : nullptr;
    if (!surface) return outer;
    if (!outer) {
        surface->markUnmappedChange();
        return std::nullopt;
    }
    return surface->addChangedArea(*outer);
}

}  // namespace

// A drawing inside cached surfaces changed at `area`: each enclosing surface paints that
// part of its kept pixels again.
void SObject::invalidateEnclosingSurfaces(const SRECT& area) {
    if (!area.isEmpty() && parent) recordInSurfacesDownTo(parent, area);
}

// Builds the edges of the subtree with every fill replaced by the clip colour and adds
// them to the rasterizer with no colours of their own.
void SObject::addMaskEdges(render::RasterContext* rasterizer, const RenderClipState& state,
                           RColor* clipColour) {
    flags |= kDrawn;
    RenderClipState own = state;
    concatState(own, matrix, aux().colorTransform);
    draw(own, 0, 1);
    for (REdge* edge = edgeCache; edge; edge = edge->next) {
        edge->fillRule = REdge::kNonZeroWinding;
        edge->colour1 = clipColour;
        if (edge->colour2) edge->colour2 = clipColour;
    }
    if (rasterizer && edgeCache) rasterizer->addShape(edgeCache, nullptr, 0, nullptr);
    for (SObject* child = firstChild; child; child = child->nextSibling)
        child->addMaskEdges(rasterizer, own, clipColour);
}

// Each canvas origin lies in the raster of the surface around it; (0, 0) on the stage
// itself.
Zunder::SPOINT SObject::paintedRasterOrigin() const {
    Zunder::SPOINT origin{0, 0};
    for (const SObject* at = parent; at; at = at->parent) {
        const CachedSurface* surface = at->aux().cachedSurface;
        Zunder::SPOINT canvasOrigin;
        if (surface && surface->paintingAtPlace(canvasOrigin)) {
            origin.x = int32_t(int64_t(origin.x) + canvasOrigin.x);
            origin.y = int32_t(int64_t(origin.y) + canvasOrigin.y);
        }
    }
    return origin;
}

// Draws the mask's subtree as one clip colour for this object. The mask's context is
// the given state, or the mask's own chain of parent matrices to the stage, moved into
// the raster this object draws into (a surface's canvas while one is painted), so the
// mask clips where it does on the stage.
void SObject::drawMaskTree(render::RasterContext* rasterizer, SObject* mask, uintptr_t& clipColour,
                           const RenderClipState* state) {
    RenderClipState maskState;
    if (state) {
        RenderClipState::copyFrom(maskState, *state);
    } else {
        mask->getParentChainMatrix(maskState, false);
        const Zunder::SPOINT origin = paintedRasterOrigin();
        maskState.matrix.tx = int32_t(int64_t(maskState.matrix.tx) - origin.x);
        maskState.matrix.ty = int32_t(int64_t(maskState.matrix.ty) - origin.y);
    }
    if (mask->colorList && !mask->colorList->context && getRasterContext()) mask->freeCache();
    DisplayList* list = getRasterTarget()->owner;
    if (!list) list = getDisplayList();
    RColor* clip = nullptr;
    RColor* head = nullptr;
    if (list) clip = list->newClipColor(&head);
    if (!clip) return;
    mask->addMaskEdges(rasterizer, maskState, clip);
    while (RColor* colour = mask->colorList) {
        mask->colorList = colour->nextInShape;
        delete colour;
    }
    mask->colorList = clip;
    clip->nextInShape = nullptr;
    if (rasterizer)
        rasterizer->addShape(nullptr, clip, clipColour ? clipColour : RColor::kEndOfClipChain, nullptr);
    clipColour = reinterpret_cast<uintptr_t>(clip);
}

bool SObject::computeDeviceBounds(const RenderContext& context, SRECT& out, const Scale9Mapping* inherited) {
    Scale9Mapping mappingStorage;
    const Scale9Mapping* scale9 = getScale9Mapping(context.matrix, mappingStorage, inherited);
    RenderContext own;
    buildChildContext(own, context, matrix, nullptr);
    scrollContent(own.matrix, getAntialiasScale());
    calcDrawnBounds(own.matrix, scale9, out);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT childBounds;
        if (!child->computeDeviceBounds(own, childBounds, scale9)) return false;
        SRECT::setUnion(out, out, childBounds);
    }
    return true;
}

RColor* SObject::addColorForARGB(uint32_t argb, const RenderContext* context, uint32_t& counter) {
    RColor* colour = new (std::nothrow) RColor();
    if (!colour) return nullptr;
    colour->order = counter++ & 0xFFFF;
    colour->setKind(RColor::kSolid);
    colour->setSolid(context ? &context->colorTransform : nullptr, int((argb >> 16) & 0xFF),
                     int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
    colour->nextInShape = colorList;
    colorList = colour;
    if (render::RasterContext* rasterizer = getRasterContext()) colour->buildCache(rasterizer);
    return colour;
}

// Adds copies of the subtree's edges to the rasterizer; the copies live on the
// object's copy list until its cache is freed.
void SObject::readdClip(render::RasterContext* rasterizer) {
    if (edgeCache) {
        REdge* copies = nullptr;
        for (REdge* edge = edgeCache; edge; edge = edge->next) {
            REdge* copy = player->edgeAllocator.allocate();
            if (!copy) break;
            *copy = *edge;
            copy->next = copies;
            copies = copy;
        }
        if (copies) {
            rasterizer->addShape(copies, nullptr, 0, nullptr);
            REdge* last = copies;
            while (last->next) last = last->next;
            last->next = edgeCopyList;
            edgeCopyList = copies;
        }
    }
    for (SObject* child = firstChild; child; child = child->nextSibling) child->readdClip(rasterizer);
}

}  // namespace coreplayer
