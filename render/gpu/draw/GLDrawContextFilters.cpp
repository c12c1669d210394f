// The drawing context's side of the GPU filters: the filter shaders it makes, the
// scratch targets their passes draw into, and the run of a filter list over a surface.

#include <memory>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/filters/GLFilterShader.h"
#include "render/gpu/textures/TextureSource.h"
#include "render/soft/filters/BitmapFilter.h"

namespace render {

std::unique_ptr<GLFilterShader> GLDrawContext::createFilter(const BitmapFilter& filter) {
    return createFilterShader(this, filter);
}

GLLayerSurface* GLDrawContext::filterTarget(int32_t index) {
    if (index < 0 || index >= kFilterTargetCount || !displayContext) return nullptr;
    std::unique_ptr<GLLayerSurface>& target = filterTargets[index];
    // Kind 1: built without antialiasing, depth or stencil.
    if (!target) target = std::make_unique<GLLayerSurface>(displayContext, 1);
    return target.get();
}

// Every filter is given its GPU form before any pass runs, so a list with a filter the
// GPU cannot run fails before it draws anything. Each filter but the last leaves its
// result in a scratch target, which the next one reads from its origin.
bool GLDrawContext::drawFilteredSurface(TextureSource* source, const Zunder::SRECT& sourceRect,
                                        const BitmapFilter* filters, float positionX, float positionY,
                                        float scaleX, float scaleY,
                                        const Zunder::ColorTransform* colorTransform) {
    if (!source || !filters || !displayContext || !topTarget() || sourceRect.isEmpty()) return false;
    const int32_t w = sourceRect.xmax - sourceRect.xmin, h = sourceRect.ymax - sourceRect.ymin;
    if (w <= 0 || h <= 0 || !fitsSurface(w, h, glContext->maxSurfaceSize)) return false;
    std::vector<std::unique_ptr<GLFilterShader>> shaders;
    for (const BitmapFilter* filter = filters; filter; filter = filter->nextFilter) {
        std::unique_ptr<GLFilterShader> shader = createFilter(*filter);
        if (!shader) return false;
        shaders.push_back(std::move(shader));
    }
    if (suspended) return true;
    TextureSource* input = source;
    FilterRect inputRect{float(sourceRect.xmin), float(sourceRect.ymin), float(sourceRect.xmax),
                         float(sourceRect.ymax)};
    FilterRect where{positionX, positionY, positionX + float(w), positionY + float(h)};
    for (size_t i = 0; i < shaders.size(); ++i) {
        GLFilterShader& shader = *shaders[i];
        shader.scaleX = scaleX;
        shader.scaleY = scaleY;
        const bool last = i + 1 == shaders.size();
        FilterRect out = where;
        if (!shader.apply(input, inputRect, out, last, last ? colorTransform : nullptr)) return false;
        if (last) break;
        input = shader.resultTexture();
        if (!input) return false;
        inputRect = {0, 0, out.width(), out.height()};
        where = out;
    }
    return true;
}

}  // namespace render
