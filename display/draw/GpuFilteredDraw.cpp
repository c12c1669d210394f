#include "display/draw/GpuFilteredDraw.h"

#include <memory>
#include <utility>

#include "base/geom/SRECT.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/filters/GLFilterShader.h"
#include "render/soft/filters/FilterList.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

// Floor of the minimum and ceiling of the maximum, in whole pixels.
SRECT gpuFilteredPixelRect(const SRECT& rect, int32_t antialiasScale) {
    const int64_t scale = antialiasScale > 1 ? antialiasScale : 1;
    auto down = [&](int64_t v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
    auto up = [&](int64_t v) { return -down(-v); };
    return SRECT{int32_t(down(rect.xmin)), int32_t(up(rect.xmax)), int32_t(down(rect.ymin)),
                 int32_t(up(rect.ymax))};
}

bool gpuFiltersAllRun(render::GLDrawContext& gpu, const render::FilterList& filters) {
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter)
        if (!gpu.createFilter(*filter)) return false;
    return true;
}

}  // namespace

// The layer is the kind the drawing context draws content into (antialiased, with
// depth and stencil), sized to the object's pixels; the subtree is drawn moved so that
// those pixels start at the layer's origin.
bool drawFilteredWithGPU(render::GLDrawContext& gpu, SObject& object, const RenderContext& parent,
                         const Scale9Mapping* parentScale9, const RenderContext& context,
                         int32_t antialiasScale, GpuTargetOrigin origin,
                         const std::function<void(const RenderContext&, GpuTargetOrigin)>& drawSubtree) {
    const render::FilterList* filters = object.filterList();
    render::RenderTargetState* below = gpu.topTarget();
    if (!filters || !filters->head || !below || !gpu.displayContext) return false;
    // The subtree's bounds in the current target; a container keeps none of its own.
    SRECT bounds;
    if (!object.computeDeviceBounds(parent, bounds, parentScale9)) return false;
    if (bounds.isEmpty()) return false;
    if (!gpuFiltersAllRun(gpu, *filters)) return false;
    const SRECT pixels = gpuFilteredPixelRect(bounds, antialiasScale);
    const int32_t w = pixels.xmax - pixels.xmin, h = pixels.ymax - pixels.ymin;
    if (w <= 0 || h <= 0 || !render::fitsSurface(w, h, gpu.glContext->maxSurfaceSize)) return false;

    std::unique_ptr<render::GLLayerSurface> layer = gpu.acquireLayer(0, w, h);
    layer->renderTarget.setOffscreenSize(w, h);
    if (!layer->prepare(gpu, false) || !gpu.pushTarget(layer.get())) {
        gpu.layerPool.push_back(std::move(layer));
        return false;
    }
    layer->buffersInUse |= render::kColorBufferBit;
    gpu.requestColorClear(nullptr, 0);
    gpu.requestDepthClear(false);
    // The layer's origin on the stage, and the subtree's state moved from the current
    // target's units into the layer's.
    const int64_t scale = antialiasScale > 1 ? antialiasScale : 1;
    const int64_t shiftX = int64_t(pixels.xmin) * scale, shiftY = int64_t(pixels.ymin) * scale;
    const GpuTargetOrigin layerOrigin{int32_t(origin.x + shiftX), int32_t(origin.y + shiftY)};
    RenderContext moved = context;
    moved.matrix.tx = int32_t(int64_t(moved.matrix.tx) - shiftX);
    moved.matrix.ty = int32_t(int64_t(moved.matrix.ty) - shiftY);
    drawSubtree(moved, layerOrigin);
    gpu.popTarget();
    bool drawn = false;
    if (gpu.finishPopped(layer.get())) {
        // Distances are measured in the stage's scale, as the software filters measure
        // them.
        double scaleX = 1, scaleY = 1;
        if (object.player) object.player->displayList.getStageScale(scaleX, scaleY);
        // Target rows run upward: the object's top pixel row lies `height - ymin` up.
        const float positionY = float(below->height() - pixels.ymax);
        drawn = gpu.drawFilteredSurface(layer.get(), SRECT{0, w, 0, h}, filters->head, float(pixels.xmin),
                                        positionY, float(scaleX), float(scaleY), nullptr);
    }
    gpu.layerPool.push_back(std::move(layer));
    return drawn;
}

}  // namespace coreplayer
