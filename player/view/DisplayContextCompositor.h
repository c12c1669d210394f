#pragma once
// The display list's compositor while its view has a display context: the list draws
// into the context's canvas and frames each render with the context's begin and end.
// A GPU-mode context also lends its drawing context and stage surface, so the list
// draws its tree through the GPU.

#include <cstdint>

#include "render/gpu/context/DisplayContext.h"
#include "render/gpu/context/IGPUCompositing.h"

namespace coreplayer {

class DisplayContextCompositor final : public render::IGPUCompositing {
public:
    explicit DisplayContextCompositor(render::DisplayContext* context) : context(context) {}
    render::Canvas* getCanvas() override { return context->getCanvas(); }
    bool beginFrame(int32_t antialiasScale) override { return context->beginFrame(antialiasScale); }
    void endFrame() override { context->endFrame(); }
    // The drawing context of a GPU-mode display context (made on the first ask), else
    // null; the stage surface it draws on.
    render::GLDrawContext* gpuRenderInterface() override;
    render::DrawSurface* gpuDrawSurface() override;
    bool gpuKeepsFrame() override;
    void composeRegion() override { context->composeRegion(); }

    render::DisplayContext* const context;
};

}  // namespace coreplayer
