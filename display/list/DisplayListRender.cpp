// The per-frame render of a display list: calc recomputes the changed subtrees and
// collects the dirty rectangles of the stage surface; each rectangle is then redrawn on
// its own pass (background, then the tree through the update walk) into the
// compositor's canvas and reported as a present rectangle. A frame with no change has
// no dirty rectangle and draws nothing.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "display/draw/BitmapDrawing.h"
#include "display/draw/CachedSurface.h"
#include "display/draw/GpuTreeDraw.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/FocusHighlight.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/video/VideoPlane.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"

namespace coreplayer {

using render::RColor;
using Zunder::SRECT;

namespace {

// Whether `addPresentRect` keeps any of the rectangles.
bool presentsAnyOf(const SRECT* rects, int count, const SRECT& viewClip) {
    for (int i = 0; i < count; ++i) {
        SRECT clipped = rects[i];
        if (!viewClip.isEmpty()) SRECT::setIntersection(clipped, rects[i], viewClip);
        if (!clipped.isEmpty() && clipped.xmin < clipped.xmax && clipped.ymin < clipped.ymax) return true;
    }
    return false;
}

// The rectangles held from frames left undrawn, before those of the frame drawn: those
// its own rectangles contain are left out. Whether they are presented is the frame's own
// rectangles' to say, as for every frame.
void renderHeldRects(DisplayList& list, bool present) {
    std::vector<SRECT> held = std::move(list.stageSurface->heldRects);
    list.stageSurface->heldRects.clear();
    const int32_t aa = list.getAntialiasScale();
    for (const SRECT& area : held) {
        const SRECT* const own = list.stageSurface->dirtyRects;
        if (std::any_of(own, own + list.stageSurface->dirtyCount,
                        [&](const SRECT& later) { return RasterTarget::contains(later, area); }))
            continue;
        SRECT rect = area;
        if (!rect.isEmpty() && aa != 1) render::RasterContext::divideByScale(rect, aa);
        if (rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) continue;
        list.renderRects(&rect, 1);
        if (present) list.addPresentRect(rect);
        if (list.player->isAborted()) return;
    }
}

}  // namespace

void DisplayList::ensureRasterTables() {
    if (rasterGlobals) return;
    rasterGlobals = std::make_unique<render::RasterGlobals>();
    rasterGlobals->buildTables(1);
    rasterSlots = std::make_unique<render::RasterThreadSlots>(player ? player->backgroundThreads() : nullptr);
}

render::RasterContext* DisplayList::rasterContextFor(const RasterTarget* target) const {
    if (!target || !target->canvas) return nullptr;
    if (target == stageSurface) return rasterContext.get();
    return target->paintContext;
}

BitmapDrawing& DisplayList::bitmapDrawing() {
    if (!bitmapDrawer) bitmapDrawer = std::make_unique<BitmapDrawing>(*this);
    return *bitmapDrawer;
}

// The compositor's canvas becomes the stage surface's; the rasterizer that draws into
// it is made with the first compositor.
void DisplayList::setGPUCompositor(render::IGPUCompositing* newCompositor) {
    compositor = newCompositor;
    if (compositor && !rasterContext) {
        ensureRasterTables();
        rasterContext = std::make_unique<render::RasterContext>(*rasterGlobals, *rasterSlots);
        rasterContext->gradientRamps = &player->gradientRamps;
        rasterContext->telemetry = player->heap() ? player->heap()->telemetry : nullptr;
        applyRasterModeWord();
    }
    stageSurface->setCanvas(compositor ? compositor->getCanvas() : nullptr);
    root->freeCache();
    invalidateSubtree(root.get());
}

RColor* DisplayList::newClipColor(RColor** colourListHead) {
    RColor* colour = new (std::nothrow) RColor();
    if (!colour) return nullptr;
    colour->setKind(RColor::kClip);
    colour->nextInShape = *colourListHead;
    *colourListHead = colour;
    // A clip made while a bitmap or a surface is drawn belongs to that draw's paint.
    const RasterTarget* target = activeDrawTarget ? activeDrawTarget : stageSurface;
    if (render::RasterContext* context = rasterContextFor(target)) colour->buildCache(context);
    return colour;
}

void DisplayList::calc() {
    if (std::memcmp(&stageMatrix, &subtreeBoundsStageMatrix, sizeof(stageMatrix)) != 0 ||
        getAntialiasScale() != subtreeBoundsAntialiasScale) {
        if (root) root->dropSubtreeBoundsOfTree();
        subtreeBoundsStageMatrix = stageMatrix;
        subtreeBoundsAntialiasScale = getAntialiasScale();
    }
    if (needsCalc) {
        RenderContext stage;
        stage.matrix = stageMatrix;
        stage.colorTransform = stageColorTransform;
        root->calc(stage, 0);
        needsCalc = 0;
    }
    collectCoveredRects();
    updateBackgroundHoles();
}

void DisplayList::collectCoveredRects() {
    coveredCount = 0;
    render::DisplayContext* context = view ? view->displayContext : nullptr;
    if (!rasterContext || !root || !context || !context->wantsCoveredRects()) return;
    bool overflow = context->hasVisiblePlanes();
    collectCoveredRectsOf(*root, 0, overflow, stageSurface->bounds);
    if (coveredCount == 0) {
        coveredRects[0].setEmpty();
        coveredCount = 1;
    }
    if (overflow) coveredCount = 0;
    mergeCoveredRects();
    const int32_t aa = getAntialiasScale();
    if (aa != 1)
        for (int i = 0; i < coveredCount; ++i)
            if (!coveredRects[i].isEmpty()) render::RasterContext::divideByScale(coveredRects[i], aa);
}

// Overlapping rectangles merge until none overlap; each merge joins the first
// overlapping pair in index order (lower index, then higher) into its lower index. A
// merge changes only the grown rectangle, so only pairs with it can overlap anew: it
// joins the first rectangle before it that it now overlaps, if any, and the scan goes on
// from the rectangle that grew, which is where a scan from the first would stop next.
void DisplayList::mergeCoveredRects() {
    const auto overlap = [&](int a, int b) {
        return !coveredRects[b].isEmpty() && SRECT::intersects(coveredRects[a], coveredRects[b]);
    };
    const auto join = [&](int into, int from) {
        SRECT::setUnion(coveredRects[into], coveredRects[into], coveredRects[from]);
        coveredRects[from].setEmpty();
    };
    int i = 0;
    while (i < coveredCount) {
        int j = i + 1;
        while (j < coveredCount && !overlap(i, j)) ++j;
        if (j == coveredCount) {
            ++i;
            continue;
        }
        join(i, j);
        for (int k = 0; k < i;) {
            if (!overlap(i, k)) {
                ++k;
                continue;
            }
            join(k, i);
            i = k;
            k = 0;
        }
    }
}

void DisplayList::collectCoveredRectsOf(SObject& object, int32_t depth, bool& overflow, const SRECT& bounds) {
    if (overflow) return;
    if (coveredCount == kMaxCoveredRects) {
        overflow = true;
        return;
    }
    if (object.needsSurface()) {
        const CachedSurface* surface = object.aux().cachedSurface;
        const SRECT area = surface && surface->attached && !surface->bounds.isEmpty() ? surface->bounds
                                                                                      : object.deviceBounds;
        if (area.xmin < area.xmax && area.ymin < area.ymax && SRECT::intersects(area, bounds))
            coveredRects[coveredCount++] = area;
        return;
    }
    if (depth > 0 && !object.deviceBounds.isEmpty()) {
        const int32_t aa = getAntialiasScale();
        const SRECT& own = object.deviceBounds;
        const SRECT grown{own.xmin - aa, own.xmax + aa, own.ymin - aa, own.ymax + aa};
        if (SRECT::intersects(grown, bounds)) {
            if (coveredCount > 0 && SRECT::intersects(coveredRects[coveredCount - 1], grown))
                SRECT::setUnion(coveredRects[coveredCount - 1], coveredRects[coveredCount - 1], grown);
            else
                coveredRects[coveredCount++] = grown;
        }
    }
    for (SObject* child = object.firstChild.get(); child && !overflow; child = child->nextSibling.get())
        collectCoveredRectsOf(*child, depth + 1, overflow, bounds);
}

// Calc, then every dirty rectangle of the stage surface (optimised, in device pixels)
// drawn on its own pass, after those held from frames left undrawn; the dirty list is
// empty afterwards whatever was drawn. A frame held (`holdFrame`) goes through the same
// passes with a rasterizer that drops what it collects, so everything drawing marks
// (the objects drawn, what the kept surfaces paint) is as if it were drawn, and its
// rectangles wait for the next frame drawn.
void DisplayList::render() {
    rendering = 1;
    calc();
    const int32_t aa = getAntialiasScale();
    if (compositor && !compositor->beginFrame(aa)) {
        invalidateAll();
        rendering = 0;
        return;
    }
    SRECT rects[RasterTarget::kMaxDirtyRects];
    int count = 0;
    if (stageSurface->dirtyCount > 0 && stageSurface->canvas) {
        RasterTarget::optimizeDirtyRects(stageSurface->dirtyCount, stageSurface->dirtyRects,
                                         stageSurface->dirtyAreas);
        for (int i = 0; i < stageSurface->dirtyCount; ++i) {
            SRECT rect = stageSurface->dirtyRects[i];
            if (!rect.isEmpty() && aa != 1) render::RasterContext::divideByScale(rect, aa);
            if (rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) continue;
            rects[count++] = rect;
        }
    }
    const bool holding = rasterContext && rasterContext->dropsPixels;
    render::GLDrawContext* gpu = getGPURenderInterface();
    render::DrawSurface* gpuSurface = gpu ? compositor->gpuDrawSurface() : nullptr;
    bool redrawWhole = false;
    if (gpu && gpuSurface) {
        // A GPU frame that keeps nothing of the one presented before it is drawn whole
        // when anything is dirty; one that keeps it redraws the dirty rectangles only.
        if (count > 0 && stageSurface->canvas && !compositor->gpuKeepsFrame()) {
            rects[0] = SRECT{0, stageSurface->canvas->width.get(), 0, stageSurface->canvas->height.get()};
            count = 1;
        }
        // A frame not drawn to its end leaves the kept frame unfinished: the next one
        // draws everything.
        if (count > 0) redrawWhole = !renderRectsWithGPU(*gpu, gpuSurface, rects, count);
        for (int i = 0; i < count; ++i) addPresentRect(rects[i]);
    } else {
        if (!holding && count > 0) renderHeldRects(*this, presentsAnyOf(rects, count, viewClip));
        for (int i = 0; i < count; ++i) {
            renderRects(&rects[i], 1);
            addPresentRect(rects[i]);
            if (player->isAborted()) break;
        }
    }
    if (holding) {
        stageSurface->holdDirt();
    } else {
        stageSurface->dirtyUnion.setEmpty();
        stageSurface->dirtyCount = 0;
    }
    if (redrawWhole) invalidateAll();
    if (compositor) compositor->endFrame();
    rendering = 0;
}

int DisplayList::collectBackgroundHoles(SRECT* holes) const {
    const View* stageView = view.get();
    if (!stageView) return 0;
    int count = 0;
    const auto add = [&](const SRECT& area) {
        if (count < kMaxBackgroundHoles && !area.isEmpty() && area.xmin < area.xmax && area.ymin < area.ymax)
            holes[count++] = area;
    };
    for (const std::unique_ptr<render::VideoPlane>& plane : stageView->videoPlanes)
        if (plane && plane->isVisible() && plane->lastResult) add(plane->destRect);
    add(stage3DHole());
    return count;
}

SRECT DisplayList::stage3DHole() const {
    View* stageView = view.get();
    SRECT none;
    none.setEmpty();
    if (!stageView) return none;
    const SRECT& source = player->fullScreenSourceRect;
    render::DisplayContext* display = stageView->displayContext;
    if (source.isEmpty() || !display || !stageView->getClient() || !stageView->isFullScreen())
        return stageView->stage3DLayerInDevicePixels();
    const SRECT layer = stageView->stage3DLayerAsPlaced();
    if (layer.isEmpty()) return none;
    int32_t pixelWidth = 0, pixelHeight = 0;
    display->view->viewPixelSize(&pixelWidth, &pixelHeight);
    const double contentsScale = double(scaleFactors.get(0));
    return screenToFullScreenSource(layer, pixelWidth / contentsScale, pixelHeight / contentsScale,
                                    source.xmax - source.xmin, source.ymax - source.ymin);
}

// The source is scaled by the smaller of the two ratios and centred on the other axis;
// a screen point p lands at (p - offset) / scale in the source, edges rounded outwards
// so the hole covers every source pixel the layer touches.
SRECT DisplayList::screenToFullScreenSource(const SRECT& layer, double screenWidth, double screenHeight,
                                            int32_t sourceWidth, int32_t sourceHeight) {
    SRECT mapped;
    mapped.setEmpty();
    if (layer.isEmpty() || !(screenWidth >= 1) || !(screenHeight >= 1) || sourceWidth < 1 || sourceHeight < 1)
        return mapped;
    const double scale = std::min(screenWidth / sourceWidth, screenHeight / sourceHeight);
    const double offsetX = (screenWidth - sourceWidth * scale) / 2,
                 offsetY = (screenHeight - sourceHeight * scale) / 2;
    const auto toSource = [scale](double coordinate, double offset, bool upper) {
        const double value = (coordinate - offset) / scale;
        return int32_t(std::clamp(upper ? std::ceil(value) : std::floor(value), -double(SRECT::kEmpty) + 1,
                                  double(SRECT::kEmpty) - 1));
    };
    mapped = SRECT{toSource(layer.xmin, offsetX, false), toSource(layer.xmax, offsetX, true),
                   toSource(layer.ymin, offsetY, false), toSource(layer.ymax, offsetY, true)};
    return mapped;
}

bool DisplayList::backgroundHoleFlag() const {
    if (!player || player->getRenderMode() != CorePlayer::kRenderTransparent) return false;
    View* stageView = view.get();
    if (stageView && stageView->getClient() && stageView->isFullScreen()) return false;
    return player->hostDrawsWindowless() || player->hostDrawsTransparent();
}

void DisplayList::updateBackgroundHoles() {
    SRECT holes[kMaxBackgroundHoles];
    const int count = collectBackgroundHoles(holes);
    const auto same = [](const SRECT& a, const SRECT& b) {
        return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
    };
    if (count == backgroundHoleCount && std::equal(holes, holes + count, backgroundHoles, same)) return;
    std::copy(holes, holes + count, backgroundHoles);
    backgroundHoleCount = count;
    invalidateAll();
}

// Only the rasterizer's own frames are held; a GPU frame is drawn, and so is one that
// finds as many rectangles held as are kept.
void DisplayList::holdFrame() {
    render::RasterContext* rasterizer =
        getGPURenderInterface() || stageSurface->heldRects.size() >= RasterTarget::kMaxHeldRects
            ? nullptr
            : rasterContext.get();
    if (rasterizer) rasterizer->dropsPixels = 1;
    render();
    if (rasterizer) rasterizer->dropsPixels = 0;
}

// One pass over the union of the rectangles: the canvas is locked over it, the
// background painted, the tree added with the stage context, and the paint flushed.
void DisplayList::renderRects(const SRECT* rects, int count) {
    render::Canvas* canvas = stageSurface->canvas;
    if (!canvas || !rasterContext || count < 1) return;
    SRECT area = rects[0];
    for (int i = 1; i < count; ++i) SRECT::setUnion(area, area, rects[i]);
    if (!canvas->lock(&area, 0)) return;
    render::RasterContext& rasterizer = *rasterContext;
    rasterizer.effectiveSwfVersion = player->getEffectiveSwfVersion();
    rasterizer.beginPaint(canvas, &area, getAntialiasScale());
    rasterizer.setDirtyRects(rects, count);
    rasterizer.resetEdges();
    if (transparent) {
        canvas->clearRect(&area);
        rasterizer.readBackTarget = 1;
    } else {
        rasterizer.setBackground(backgroundColor & 0xFFFFFF, backgroundHoleFlag() ? 1u : 0u, backgroundHoles,
                                 backgroundHoleCount);
    }
    RenderClipState stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    root->updateChild(&rasterizer, stage, 0, 0);
    FocusHighlight highlight;
    if (!player->isAborted()) drawFocusHighlight(rasterizer, highlight);
    FocusHighlight indicator;
    SRECT indicatorBands[FocusHighlight::kBands];
    if (!player->isAborted() && renderIndicatorBands(indicatorBands))
        addBands(rasterizer, indicator, indicatorBands, kRenderIndicatorColour);
    FocusHighlight outline;
    if (!player->isAborted()) {
        const int32_t aa = getAntialiasScale();
        drawRedrawOutline(rasterizer, outline,
                          SRECT{area.xmin * aa, area.xmax * aa, area.ymin * aa, area.ymax * aa});
    }
    if (player->isAborted()) {
        rasterizer.resetEdges();
    } else {
        rasterizer.flush();
    }
    if (!transparent) rasterizer.releaseBackgroundColours();
    canvas->unlock(0);
}

// The frame takes up to three rectangles; more are drawn as their union. The focus
// highlight goes over the tree. False when the frame could not begin or the player
// aborted the drawing.
bool DisplayList::renderRectsWithGPU(render::GLDrawContext& gpu, render::DrawSurface* surface,
                                     const SRECT* rects, int count) {
    if (count < 1) return true;
    constexpr int kGPUFrameRects = 3;
    SRECT area = rects[0];
    for (int i = 1; i < count; ++i) SRECT::setUnion(area, area, rects[i]);
    const SRECT* frameRects = count <= kGPUFrameRects ? rects : &area;
    const int frameCount = count <= kGPUFrameRects ? count : 1;
    const int32_t aa = getAntialiasScale();
    gpu.setCoordinateScale(uint32_t(aa));
    const bool clearsWhole = transparent || backgroundHoleFlag();
    const uint32_t clearColor = clearsWhole ? 0u : ((backgroundColor & 0xFFFFFF) | 0xFF000000u);
    if (!gpu.beginRenderCleared(surface, frameRects, frameCount, clearColor)) return false;
    if (!clearsWhole) clearBackgroundHolesWithGPU(gpu, frameRects, frameCount);
    // The planes go into the cleared region, under the tree.
    compositor->composeRegion();
    if (deviceTextNeedsRedraw()) {
        gpu.deviceTextCaches.clear();
        gpu.deviceGlyphs.clear();
        textRescanRequested = 0;
    }
    RenderContext stage;
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    const SRECT stageArea{area.xmin * aa, area.xmax * aa, area.ymin * aa, area.ymax * aa};
    drawTreeWithGPU(gpu, *root, stage, stageArea, aa);
    if (!player->isAborted()) {
        drawFocusHighlightWithGPU(gpu);
        SRECT indicatorBands[FocusHighlight::kBands];
        if (renderIndicatorBands(indicatorBands))
            drawBandsWithGPU(gpu, indicatorBands, kRenderIndicatorColour);
        drawRedrawOutlineWithGPU(gpu, stageArea);
    }
    gpu.endRender(surface);
    return !player->isAborted();
}

// Each hole is cleared to transparent within each rectangle of the frame only, so that
// what earlier frames drew over a hole outside them stays.
void DisplayList::clearBackgroundHolesWithGPU(render::GLDrawContext& gpu, const SRECT* rects, int count) {
    for (int i = 0; i < count; ++i)
        for (int h = 0; h < backgroundHoleCount; ++h) {
            SRECT part;
            SRECT::setIntersection(part, rects[i], backgroundHoles[h]);
            if (!part.isEmpty() && part.xmin < part.xmax && part.ymin < part.ymax)
                gpu.requestColorClear(&part, 0);
        }
}

// Four bands half the square wide tile it; the non-zero fill paints each pixel once.
bool DisplayList::renderIndicatorBands(SRECT (&bands)[4]) {
    if (!player || !player->showRenderIndicator || !stageSurface->canvas ||
        !stageSurface->canvas->asksForRenderIndicator)
        return false;
    const int32_t aa = getAntialiasScale();
    frameBands(SRECT{3 * aa, 11 * aa, 3 * aa, 11 * aa}, 4 * aa, bands);
    return true;
}

void DisplayList::drawRedrawOutline(render::RasterContext& rasterizer, FocusHighlight& shape,
                                    const SRECT& area) {
    if (!player || !player->showRedrawRegions || area.isEmpty()) return;
    SRECT bands[FocusHighlight::kBands];
    frameBands(area, getAntialiasScale(), bands);
    addBands(rasterizer, shape, bands, redrawRegionColor);
}

void DisplayList::drawRedrawOutlineWithGPU(render::GLDrawContext& gpu, const SRECT& area) {
    if (!player || !player->showRedrawRegions || area.isEmpty()) return;
    SRECT bands[FocusHighlight::kBands];
    frameBands(area, getAntialiasScale(), bands);
    drawBandsWithGPU(gpu, bands, redrawRegionColor);
}

// At most four present rectangles: a fifth forces the cheapest merge, and a list that
// still holds more than three takes nothing more.
void DisplayList::addPresentRect(const SRECT& rect) {
    if (presentCount == kMaxPresentRects)
        RasterTarget::mergeCheapestPair(true, presentCount, presentRects, presentAreas);
    if (presentCount > 3) return;
    SRECT clipped = rect;
    if (!viewClip.isEmpty()) SRECT::setIntersection(clipped, rect, viewClip);
    if (clipped.isEmpty() || clipped.xmin >= clipped.xmax || clipped.ymin >= clipped.ymax) return;
    presentRects[presentCount] = clipped;
    presentAreas[presentCount] = Zunder::SRECT::area(clipped);
    ++presentCount;
}

int DisplayList::collectPresentRects(SRECT* out) {
    calc();
    const int32_t aa = getAntialiasScale();
    for (int i = 0; i < stageSurface->dirtyCount; ++i) {
        SRECT rect = stageSurface->dirtyRects[i];
        if (!rect.isEmpty()) render::RasterContext::divideByScale(rect, aa);
        addPresentRect(rect);
    }
    RasterTarget::optimizeDirtyRects(presentCount, presentRects, presentAreas);
    std::copy(presentRects, presentRects + presentCount, out);
    return presentCount;
}

}  // namespace coreplayer
