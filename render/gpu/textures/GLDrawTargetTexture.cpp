/*
 * Drives one draw on a target texture in three steps: preparation records the kind of draw and
 * resets the state's rectangle, binding makes the texture the destination, and finishing resolves
 * it.
 */
#include "render/gpu/textures/GLDrawTargetTexture.h"

#include "render/gpu/context/GLES2DisplayContext.h"

namespace render {

GLDrawTargetTexture::GLDrawTargetTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height,
                                         uint32_t flags)
    : GLTargetTexture(displayContext, width, height, flags) {}

void GLDrawTargetTexture::prepareForDraw(GLDrawContext& context, bool simpleDraw) {
    simple = simpleDraw;
    state.resetRect();
}

bool GLDrawTargetTexture::drawsToDisplayFrame() const {
    return (flags & kStorageByRenderInterface) && !displayContext->keepsDrawnFrame();
}

void GLDrawTargetTexture::setFrameArea(const Zunder::SRECT* area) {
    if (flags & kStorageByRenderInterface) displayContext->setFrameArea(area, width.get(), height.get());
}

bool GLDrawTargetTexture::bindForDraw(GLDrawContext& context) {
    if (!beginDraw(nullptr, simple)) return false;
    // Applied only after the destination is bound, so a refused draw leaves `context` alone.
    state.apply(context);
    return true;
}

bool GLDrawTargetTexture::finishDraw(GLDrawContext& context) {
    endDraw(state.scissorStack.empty() ? nullptr : &state.scissorStack.back());
    return true;
}

}  // namespace render
