#pragma once
// A temporary drawing layer of the drawing context: a render target state over a GL
// render target sized per use. Kind 0 layers are drawn into and then blended over the
// target below; kind 1 layers render into a texture someone else owns. A finished layer
// is a texture source, so it is drawn like any texture; it always counts as
// translucent.
//
// Its size as a target is the size asked of the render target; as a texture, the
// storage is the render target's output (which offscreen rounding may make larger) and
// the content is the size asked.

#include <cstdint>

#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/context/RenderTargetState.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

class GLLayerSurface final : public RenderTargetState, public TextureSource, public DrawSurface {
public:
    GLLayerSurface(GLES2DisplayContext* displayContext, int32_t kind);

    // Render target state.
    int32_t width() const override { return renderTarget.width; }
    int32_t height() const override { return renderTarget.height; }
    bool prepare(GLDrawContext& context, bool keepBuffers) override;
    bool bind(GLDrawContext& context) override;
    bool finish(GLDrawContext& context) override;

    // Texture source.
    bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
    void unbind(GLDrawContext* context, uint32_t unit) override;
    void release() override { renderTarget.releaseGL(); }
    uint32_t storageWidth() override { return uint32_t(renderTarget.outputWidth); }
    uint32_t storageHeight() override { return uint32_t(renderTarget.outputHeight); }
    uint32_t descriptionFlags(GLDrawContext*) override { return kTextureTranslucent; }
    uint32_t contentWidth() override { return uint32_t(renderTarget.width); }
    uint32_t contentHeight() override { return uint32_t(renderTarget.height); }

    RenderTargetState* targetState() override { return this; }

    // The area the layer asks for as its growth cost: its current size.
    int64_t area() const { return int64_t(renderTarget.width) * renderTarget.height; }

    const int32_t kind;
    GLRenderTarget renderTarget;
};

}  // namespace render
