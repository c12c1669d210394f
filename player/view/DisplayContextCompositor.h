#pragma once
// The display list's compositor while its view has a display context: the list draws
// into the context's canvas and frames each render with the context's begin and end.

#include <cstdint>

#include "render/gpu/DisplayContext.h"
#include "render/gpu/IGPUCompositing.h"

namespace coreplayer {

class DisplayContextCompositor final : public render::IGPUCompositing {
public:
    explicit DisplayContextCompositor(render::DisplayContext* context) : context(context) {}
    render::Canvas* getCanvas() override { return context->getCanvas(); }
    bool beginFrame(int32_t antialiasScale) override { return context->beginFrame(antialiasScale); }
    void endFrame() override { context->endFrame(); }

    render::DisplayContext* const context;
};

}  // namespace coreplayer
