/*
 * Answers the compositor's GPU questions through one shared check of the context's kind, repeated
 * on each call, so a context of another kind yields null or false.
 */
#include "player/view/DisplayContextCompositor.h"

#include "render/gpu/context/GLES2GPUDisplayContext.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"

namespace coreplayer {

namespace {

render::GLES2GPUDisplayContext* gpuModeContext(render::DisplayContext* context) {
    // The kind is tested before the cast, so callers have a single null result to handle for no
    // context and for a non-GPU one.
    if (!context || context->getRenderKind() != render::kGPURender) return nullptr;
    return dynamic_cast<render::GLES2GPUDisplayContext*>(context);
}

}  // namespace

render::GLDrawContext* DisplayContextCompositor::gpuRenderInterface() {
    render::GLES2GPUDisplayContext* gpu = gpuModeContext(context);
    return gpu ? gpu->gpuRenderInterface() : nullptr;
}

render::DrawSurface* DisplayContextCompositor::gpuDrawSurface() {
    render::GLES2GPUDisplayContext* gpu = gpuModeContext(context);
    return gpu ? gpu->stageSurface() : nullptr;
}

bool DisplayContextCompositor::gpuKeepsFrame() {
    render::GLES2GPUDisplayContext* gpu = gpuModeContext(context);
    return gpu && gpu->keepsDrawnFrame();
}

}  // namespace coreplayer
