// The drawing context's frames, render target stack, deferred clears, scissor
// rectangles and offscreen layers.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"

namespace render {

namespace {

bool targetsSameRect(const Zunder::SRECT& a, const Zunder::SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// Shared edges count as contained. An empty rectangle on either side gives false, so
// `requestColorClear` then keeps the waiting clear and runs it.
bool targetsContains(const Zunder::SRECT& outer, const Zunder::SRECT& inner) {
    return !outer.isEmpty() && !inner.isEmpty() && outer.xmin <= inner.xmin && outer.xmax >= inner.xmax &&
           outer.ymin <= inner.ymin && outer.ymax >= inner.ymax;
}

// Costs at or above this never take a pooled layer.
constexpr int64_t kLayerCostLimit = 0x0FFFFFFF;

}  // namespace

bool RenderTargetState::bind(GLDrawContext& context) {
    apply(context);
    return true;
}

// The scissor belongs to whichever target is being drawn to, so it is set only when this one is on
// top of the stack. `pushTarget` therefore pushes before it binds.
void RenderTargetState::apply(GLDrawContext& context) {
    if (context.topTarget() == this) {
        const Zunder::SRECT* top = scissorStack.empty() ? nullptr : &scissorStack.back();
        context.setScissorRect(top);
    }
    context.applyDepthStencilState(this);
}

// Levels take bits downwards from the second highest. With 8 stencil bits the first level gets
// 0x40, the second 0x20 and the seventh 0x01; an eighth gets 0, so it neither writes nor tests a
// bit. The previous bit is saved for `popLevel`.
void RenderTargetState::pushLevel(uint32_t bits) {
    ++clipLevels;
    m_levelBits.push_back(levelBit);
    levelBit = clipLevels < bits ? 1u << (bits - 1 - clipLevels) : 0;
}

void RenderTargetState::popLevel() {
    if (clipLevels == 0) return;
    --clipLevels;
    // The test has to lose this bit before `levelBit` goes back to the outer level's, whose own
    // test stays in force.
    stencilTestBits &= ~levelBit;
    levelBit = m_levelBits.back();
    m_levelBits.pop_back();
}

// Waiting clears run here, before the draw they must lie beneath. False means nothing may be
// drawn.
bool GLDrawContext::beginDraw() {
    if (suspended) return false;
    flushClears();
    return true;
}

// `beginFrame` enters the lock and `endRender` leaves it. Each failing return of `beginFrame`
// after that point leaves it as well, directly or through `endRender`.
void GLDrawContext::enterLock() {
    if (displayContext && displayContext->gpuLock) displayContext->gpuLock->enter();
}

void GLDrawContext::leaveLock() {
    if (displayContext && displayContext->gpuLock) displayContext->gpuLock->leave();
}

// Takes target coordinates, already flipped. Null means no clipping at all, while an empty
// rectangle keeps the test on with a zero-sized box, so nothing is drawn.
void GLDrawContext::setScissorRect(const Zunder::SRECT* rect) {
    if (suspended) return;
    if (displayContext) {
        displayContext->setScissor(rect);
        return;
    }
    if (!rect) {
        gl().glDisable(GL_SCISSOR_TEST);
        return;
    }
    gl().glEnable(GL_SCISSOR_TEST);
    if (rect->isEmpty())
        gl().glScissor(0, 0, 0, 0);
    else
        gl().glScissor(rect->xmin, rect->ymin, rect->xmax - rect->xmin, rect->ymax - rect->ymin);
}

// Mirrors the rows when `flipY` is set: in a target 100 high, rows 10 to 30 become 70 to 90. The
// two edges trade places so that ymin stays the smaller. An empty rectangle is passed through
// unchanged.
Zunder::SRECT GLDrawContext::toTargetCoordinates(const Zunder::SRECT& rect) const {
    const RenderTargetState* target = topTarget();
    if (!flipY || rect.isEmpty() || !target) return rect;
    const int32_t height = target->height();
    return Zunder::SRECT{rect.xmin, rect.xmax, height - rect.ymax, height - rect.ymin};
}

// A scale of 4 asks for antialias level 2, which is then capped by what the context supports, with
// a negative limit counting as 0. `mipBias` is the number of halvings down to 1, so 4 gives 2
// whatever the cap did.
bool GLDrawContext::setCoordinateScale(uint32_t scale) {
    const uint32_t level = scale <= 1 ? 0 : scale == 2 ? 1 : 2;
    aaLevel = std::min<uint32_t>(level, uint32_t(std::max(glContext->maxAntialiasQuality, 0)));
    coordinateScale = scale;
    uint32_t halvings = 0;
    for (uint32_t value = scale; value > 1; value >>= 1) ++halvings;
    mipBias = halvings;
    return true;
}

// Drops the cached program, attributes and blend state, so that the next draw sets them again
// instead of trusting values from the previous target. The cache is dropped even while suspended;
// the GL calls are not made then.
void GLDrawContext::resetState() {
    forgetVertexAttributes();
    currentProgram = nullptr;
    blendStateId = -1;
    blendEnabled = 0;
    if (suspended) return;
    const GLFunctions& g = gl();
    g.glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    g.glDisable(GL_BLEND);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GLDrawContext::pushTarget(RenderTargetState* target) {
    if (!target) return false;
    // Nothing in the buffers can be relied on yet. Marking them undefined is also what lets later
    // depth and stencil clear requests be accepted.
    target->undefinedBuffers = kEveryBufferBit;
    target->buffersInUse = 0;
    target->clearRequests = 0;
    if (displayContext)
        displayContext->setLogicalSize(target->width(), target->height(), target->scalesScissor());
    targetStack.push_back(target);
    if (!target->bind(*this)) {
        targetStack.pop_back();
        // The failed bind may have left its own state behind, so the target below is bound again
        // and gets its logical size back.
        if (RenderTargetState* below = topTarget()) {
            below->bind(*this);
            if (displayContext)
                displayContext->setLogicalSize(below->width(), below->height(), below->scalesScissor());
        }
        return false;
    }
    resetState();
    return true;
}

void GLDrawContext::popTarget() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    // Depth and stencil are of no use once the target is left, so their waiting clears are
    // dropped. A waiting colour clear must still run, or a target with nothing drawn on it would
    // lose its background.
    target->clearRequests &= kColorBufferBit;
    flushClears();
    targetStack.pop_back();
    RenderTargetState* below = topTarget();
    if (!below) return;
    below->bind(*this);
    if (displayContext)
        displayContext->setLogicalSize(below->width(), below->height(), below->scalesScissor());
}

// Called after `popTarget`, so the top of the stack is already the target below; it is bound again
// once the popped one has finished. An empty stack counts as success.
bool GLDrawContext::finishPopped(RenderTargetState* popped) {
    if (!popped || !popped->finish(*this)) return false;
    RenderTargetState* below = topTarget();
    return !below || below->bind(*this);
}

// A null `rect` gives a count of 0, which `beginFrame` refuses.
bool GLDrawContext::beginRender(DrawSurface* surface, const Zunder::SRECT* rect, bool keepBuffers) {
    return beginFrame(surface, rect, rect ? 1 : 0, keepBuffers, 0, false);
}

bool GLDrawContext::beginRenderCleared(DrawSurface* surface, const Zunder::SRECT* rects, int32_t count,
                                       uint32_t clearColor) {
    return beginFrame(surface, rects, count, false, clearColor, true);
}

// On true the target is pushed and the lock is held until `endRender`; on false both have been
// undone. Empty rectangles are skipped, up to three others are kept, and `area` is their union.
bool GLDrawContext::beginFrame(DrawSurface* surface, const Zunder::SRECT* rects, int32_t count,
                               bool keepBuffers, uint32_t clearColor, bool clear) {
    ensureCurrent();
    dirtyRectMask = 0;
    Zunder::SRECT kept[3];
    int32_t keptCount = 0;
    Zunder::SRECT area;
    area.setEmpty();
    for (int32_t i = 0; rects && i < count && keptCount < 3; ++i) {
        if (rects[i].isEmpty()) continue;
        kept[keptCount++] = rects[i];
        Zunder::SRECT::setUnion(area, area, rects[i]);
    }
    if (keptCount == 0 || area.isEmpty()) return false;

    enterLock();
    RenderTargetState* target = surface ? surface->targetState() : nullptr;
    if (!target) {
        leaveLock();
        return false;
    }
    target->setFrameArea(&area);
    if (!target->prepare(*this, keepBuffers) || !pushTarget(target)) {
        target->setFrameArea(nullptr);
        leaveLock();
        return false;
    }
    dirtyRectCount = keptCount;
    // The conversion reads the height of the top target, so it has to wait until `pushTarget` has
    // succeeded.
    for (int32_t i = 0; i < keptCount; ++i) dirtyRects[i] = toTargetCoordinates(kept[i]);
    target->buffersInUse |= kColorBufferBit;

    // Here the display context clears the buffers itself, so no clear is requested and no clip is
    // pushed.
    if (clear && target->drawsToDisplayFrame() && glContext->rendererOption8 && displayContext) {
        displayContext->clearBuffers(float(clearColor >> 16 & 0xFF) / 255.0f,
                                     float(clearColor >> 8 & 0xFF) / 255.0f,
                                     float(clearColor & 0xFF) / 255.0f, float(clearColor >> 24) / 255.0f,
                                     1.0f, !keepBuffers, 0xFF, !keepBuffers);
        inFrame = 1;
        return true;
    }
    if (!Zunder::SRECT::nearlyEquals(area, target->rect, 0)) pushClipRect(area);
    if (!keepBuffers) requestDepthClear(false);
    if (clear) {
        // One rectangle equals the clip area, so a plain clear fits it. Several leave gaps in
        // their union that must not be cleared: they are drawn one by one, painting the colour and
        // marking a stencil clip together, and that clip then keeps the frame's later draws inside
        // them.
        if (keptCount == 1) {
            requestColorClear(nullptr, clearColor);
        } else {
            // Set before the mask is begun, so that `endRender` pops the clip on the failure path
            // below too.
            dirtyRectMask = 1;
            maskFill.setColor(clearColor | 0xFF000000u);
            maskWritesColor = 1;
            beginClipMask(area);
            DrawState state;
            // The rectangles are in whole pixels, while drawing works in units `coordinateScale`
            // times finer.
            state.matrix.setFixedScale(int32_t(coordinateScale) * Zunder::kFixedOne,
                                       int32_t(coordinateScale) * Zunder::kFixedOne);
            bool drawn = setupFill(&state, nullptr, 0, &maskFill, nullptr, 0, nullptr);
            for (int32_t i = 0; drawn && i < keptCount; ++i)
                drawn = drawRect(float(kept[i].xmin), float(kept[i].ymin), float(kept[i].xmax),
                                 float(kept[i].ymax));
            endClipMask();
            maskWritesColor = 0;
            if (!drawn) {
                endRender(surface);
                return false;
            }
        }
    }
    inFrame = 1;
    return true;
}

// The order matters: the dirty-rectangle clip lives on the target, so it goes while that target is
// still on top; `popTarget` then runs a waiting colour clear before `finish`, and the lock is left
// last.
void GLDrawContext::endRender(DrawSurface* surface) {
    if (dirtyRectMask) {
        popClip();
        dirtyRectMask = 0;
    }
    RenderTargetState* target = topTarget();
    popTarget();
    if (target) {
        target->finish(*this);
        target->setFrameArea(nullptr);
    }
    leaveLock();
    inFrame = 0;
}

// Without a rectangle the clear covers the current clip and waits until something is drawn. With
// one it runs before this method returns, because `popClipRect` flushes the waiting clears.
void GLDrawContext::requestColorClear(const Zunder::SRECT* rect, uint32_t argb) {
    RenderTargetState* target = topTarget();
    if (!target) return;
    // A waiting colour clear that the new one covers would only be painted over.
    Zunder::SRECT area = target->currentClip();
    if (rect) Zunder::SRECT::setIntersection(area, area, toTargetCoordinates(*rect));
    if ((target->clearRequests & kColorBufferBit) && targetsContains(area, target->colorClearRect))
        target->clearRequests &= ~kColorBufferBit;
    // A target records a single waiting colour clear, so one the new area doesn't cover has to run
    // before its colour and rectangle are overwritten.
    flushClears();
    // `flushClears` skips buffers that are not undefined, so without this a clear of a target
    // already cleared once would be dropped.
    target->undefinedBuffers |= kColorBufferBit;
    if (rect) pushClipRect(*rect);
    if (!suspended) {
        target->buffersInUse |= kColorBufferBit;
        target->clearRequests |= kColorBufferBit;
        target->clearColor = argb;
        target->colorClearRect = target->currentClip();
    }
    if (rect) popClipRect();
}

// Only records the clear. It runs once the depth buffer is in use, which `beginSingleCoverage`
// brings about, so a frame without single coverage need not pay for it. `stepped` clears to one
// `depthStep` below 1.
void GLDrawContext::requestDepthClear(bool stepped) {
    RenderTargetState* target = topTarget();
    if (!target || !(target->undefinedBuffers & kDepthBufferBit)) return;
    target->clearRequests |= kDepthBufferBit;
    target->depthClearFlag = stepped;
    target->depthClearRect = target->currentClip();
}

// A request that is already waiting keeps its own mask and rectangle.
void GLDrawContext::requestStencilClear(uint32_t mask) {
    RenderTargetState* target = topTarget();
    if (!target || !(target->undefinedBuffers & kStencilBufferBit) ||
        (target->clearRequests & kStencilBufferBit))
        return;
    target->clearRequests |= kStencilBufferBit;
    target->stencilClearMask = mask;
    target->stencilClearRect = target->currentClip();
}

// Clears at once, inside whatever scissor is set; needs a top target. `glClear` obeys the colour,
// depth and stencil write masks, so each is opened first and `applyDepthStencilState` puts the
// drawing state back afterwards.
void GLDrawContext::clearNow(uint32_t mask) {
    RenderTargetState* target = topTarget();
    const GLFunctions& g = gl();
    GLbitfield bits = 0;
    if (mask & kColorBufferBit) {
        const uint32_t c = target->clearColor;
        g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g.glClearColor(float(c >> 16 & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f,
                       float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
        if (coverageSample) bits |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (mask & kDepthBufferBit) {
        // `d` runs from -1 to 1 and GL takes 0 to 1. With a step of 0.25 and the flag set, `d` is
        // 0.75, the buffer is cleared to 0.875 and `depth` becomes 0.5.
        const float d = target->depthClearFlag ? 1.0f - target->depthStep : 1.0f;
        g.glEnable(GL_DEPTH_TEST);
        g.glDepthFunc(GL_ALWAYS);
        g.glDepthMask(GL_TRUE);
        g.glClearDepthf((d + 1.0f) * 0.5f);
        target->depth = d - target->depthStep;
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask & kStencilBufferBit) {
        g.glStencilMask(target->stencilClearMask);
        g.glClearStencil(0);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    g.glClear(bits);
    applyDepthStencilState(target);
    target->undefinedBuffers &= ~mask;
    target->clearRequests &= ~mask;
}

void GLDrawContext::flushClears() {
    RenderTargetState* target = topTarget();
    if (!target || suspended) return;
    // A clear runs only if it was asked for, the contents are still undefined and the buffer is
    // really used. The others stay recorded.
    uint32_t pending = target->clearRequests & target->undefinedBuffers & target->buffersInUse;
    if (pending == 0) return;
    auto clearIn = [&](const Zunder::SRECT& area, uint32_t mask) {
        setScissorRect(targetsSameRect(area, target->rect) ? nullptr : &area);
        clearNow(mask);
        pending &= ~mask;
    };
    // Buffers that share a rectangle go into a single `glClear`. If colour and depth cover the
    // whole target and stencil a smaller area, two clears run: colour with depth, then stencil.
    // `clearIn` takes each mask out of `pending`, so no buffer is cleared twice.
    if (pending & kColorBufferBit) {
        uint32_t mask = kColorBufferBit;
        if ((pending & kDepthBufferBit) && targetsSameRect(target->depthClearRect, target->colorClearRect))
            mask |= kDepthBufferBit;
        if ((pending & kStencilBufferBit) &&
            targetsSameRect(target->stencilClearRect, target->colorClearRect))
            mask |= kStencilBufferBit;
        clearIn(target->colorClearRect, mask);
    }
    if (pending & kDepthBufferBit) {
        uint32_t mask = kDepthBufferBit;
        if ((pending & kStencilBufferBit) &&
            targetsSameRect(target->stencilClearRect, target->depthClearRect))
            mask |= kStencilBufferBit;
        clearIn(target->depthClearRect, mask);
    }
    if (pending & kStencilBufferBit) clearIn(target->stencilClearRect, kStencilBufferBit);
    // Each clear set its own scissor, so the current clip has to be put back before drawing goes
    // on.
    setScissorRect(target->scissorStack.empty() ? nullptr : &target->scissorStack.back());
}

// Each entry is already cut to the ones beneath it and held in target coordinates, so
// `popClipRect` can restore the previous clip without working it out again.
void GLDrawContext::pushClipRect(const Zunder::SRECT& rect) {
    RenderTargetState* target = topTarget();
    if (!target) return;
    Zunder::SRECT clip;
    Zunder::SRECT::setIntersection(clip, toTargetCoordinates(rect), target->currentClip());
    target->scissorStack.push_back(clip);
    setScissorRect(&target->scissorStack.back());
}

void GLDrawContext::popClipRect() {
    RenderTargetState* target = topTarget();
    if (!target) return;
    flushClears();
    if (!target->scissorStack.empty()) target->scissorStack.pop_back();
    setScissorRect(target->scissorStack.empty() ? nullptr : &target->scissorStack.back());
}

// The caller owns the returned layer until it hands it back to the pool. A kind 0 layer comes from
// `layerPool`, other kinds from `screenLayerPool`.
std::unique_ptr<GLLayerSurface> GLDrawContext::acquireLayer(int32_t kind, int32_t w, int32_t h) {
    std::vector<std::unique_ptr<GLLayerSurface>>& pool = kind == 0 ? layerPool : screenLayerPool;
    int32_t best = -1;
    int64_t bestCost = 0;
    for (size_t i = 0; i < pool.size(); ++i) {
        const int64_t wi = pool[i]->renderTarget.width, hi = pool[i]->renderTarget.height;
        const int64_t grown = std::max<int64_t>(wi, w) * std::max<int64_t>(hi, h);
        // Wasted pixels count once and pixels that must be added count twice, so a layer that is
        // too big beats one that is equally too small. For 100 by 100, a pooled 120 by 100 costs
        // 2000 and an 80 by 100 costs 4000; an exact fit costs 0.
        const int64_t cost = (grown - int64_t(w) * h) + 2 * (grown - wi * hi);
        if (cost >= kLayerCostLimit) continue;
        if (best < 0 || cost < bestCost) {
            best = int32_t(i);
            bestCost = cost;
        }
    }
    std::unique_ptr<GLLayerSurface> layer;
    if (best >= 0) {
        layer = std::move(pool[size_t(best)]);
        // The last entry fills the gap, which is fine because the pool's order carries no meaning.
        pool[size_t(best)] = std::move(pool.back());
        pool.pop_back();
    } else {
        layer = std::make_unique<GLLayerSurface>(displayContext, kind);
    }
    // A pooled layer may still have the quality of its last use, so this is set on both paths.
    layer->renderTarget.setQuality(int32_t(aaLevel));
    return layer;
}

// The layer is as large as the target below, so content keeps the same coordinates in both and
// only the clip limits what is drawn. If preparing or pushing fails, the layer goes back to the
// pool and the stack is as before.
bool GLDrawContext::pushLayer(const Zunder::SRECT* rect) {
    RenderTargetState* target = topTarget();
    if (!target || !displayContext) return false;
    const int32_t w = target->width(), h = target->height();
    // Read from the target below, before `pushTarget` puts the layer on top.
    Zunder::SRECT clip = target->currentClip();
    if (rect) Zunder::SRECT::setIntersection(clip, clip, toTargetCoordinates(*rect));
    std::unique_ptr<GLLayerSurface> layer = acquireLayer(0, w, h);
    layer->renderTarget.setOffscreenSize(w, h);
    if (!layer->prepare(*this, false) || !pushTarget(layer.get())) {
        layerPool.push_back(std::move(layer));
        return false;
    }
    // The clip is already in target coordinates; `pushClipRect` would flip it a second time.
    layer->scissorStack.push_back(clip);
    setScissorRect(&layer->scissorStack.back());
    layer->buffersInUse |= kColorBufferBit;
    // Starts the layer transparent, so that undrawn parts add nothing when it is blended back.
    requestColorClear(nullptr, 0);
    requestDepthClear(false);
    activeLayers.push_back(std::move(layer));
    return true;
}

// Does nothing unless the top target is the innermost layer, so whatever was pushed above it must
// be popped first.
void GLDrawContext::popLayer(int32_t blendHint) {
    if (activeLayers.empty() || topTarget() != activeLayers.back().get()) return;
    std::unique_ptr<GLLayerSurface> layer = std::move(activeLayers.back());
    activeLayers.pop_back();
    popTarget();
    const bool finished = finishPopped(layer.get());
    // `popTarget` has run the layer's clear even if nothing was drawn. Colour that is still
    // undefined means the clear never ran, for example while suspended, and there is nothing to
    // blit.
    if (finished && !(layer->undefinedBuffers & kColorBufferBit) && topTarget()) {
        // Back from the layer's rows to the y-down rectangle the blit takes.
        const Zunder::SRECT& clip = layer->currentClip();
        const int32_t height = layer->height();
        const Zunder::SRECT area =
            flipY && !clip.isEmpty()
                ? Zunder::SRECT{clip.xmin, clip.xmax, height - clip.ymax, height - clip.ymin}
                : clip;
        if (!area.isEmpty() && setupTextureBlit(layer.get(), &area, &area, nullptr, blendHint))
            drawUnitQuad();
    }
    // The blit reads from the layer, so it returns to the pool only now, whether or not it was
    // drawn.
    layerPool.push_back(std::move(layer));
}

}  // namespace render
