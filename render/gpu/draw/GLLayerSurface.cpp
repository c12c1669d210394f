/*
 * Forwards a layer's two roles, drawing target and texture, to one `GLRenderTarget`. `prepare`
 * resets the state, the `bind` taking a context reference directs drawing into the layer, and
 * `finish` resolves the result, which the `bind` taking a texture unit then offers for sampling.
 */
#include "render/gpu/draw/GLLayerSurface.h"

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"

namespace render {

GLLayerSurface::GLLayerSurface(GLES2DisplayContext* displayContext, int32_t kind)
    : kind(kind), renderTarget(displayContext) {
    renderTarget.setSimple(kind != 0);
}

bool GLLayerSurface::prepare(GLDrawContext& context, bool keepBuffers) {
    renderTarget.setSimple(kind != 0);
    resetRect();
    return true;
}

bool GLLayerSurface::bind(GLDrawContext& context) {
    renderTarget.copyBackPending = 0;
    if (!renderTarget.bindForDrawing(nullptr, true)) return false;
    apply(context);
    return true;
}

bool GLLayerSurface::finish(GLDrawContext& context) {
    // The innermost scissor rectangle, if there is one, is passed to the resolve; null stands for
    // no scissor.
    const Zunder::SRECT* area = scissorStack.empty() ? nullptr : &scissorStack.back();
    return renderTarget.resolve(area);
}

bool GLLayerSurface::bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) {
    return renderTarget.bindOutputTexture(unit, filter);
}

void GLLayerSurface::unbind(GLDrawContext* context, uint32_t unit) {
    const GLFunctions& gl = context->gl();
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace render
