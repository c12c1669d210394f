#pragma once
// A render-target texture the drawing context can begin frames and passes on: the
// stage surface of the GPU mode and the textures of cached content. It carries its own
// `RenderTargetState`, whose size is the canvas's guarded size; binding the state binds
// the texture for drawing (with the `simple` flag of its last preparation) and then
// applies the state's scissor, depth and stencil, and finishing it ends the drawing
// over the top scissor rectangle (all of it without one).
//
// The stage surface (`kStorageByRenderInterface`) draws into the display frame itself.
// Where that frame is the screen target's own multisampled colour, kept from frame to
// frame, a cleared frame clears only the rectangles it redraws.

#include <cstdint>

#include "render/gpu/context/RenderTargetState.h"
#include "render/gpu/textures/GLTargetTexture.h"

namespace render {

class GLDrawTargetTexture final : public GLTargetTexture, public DrawSurface {
public:
    GLDrawTargetTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags);

    RenderTargetState* targetState() override { return &state; }
    // Takes `simple` for the next draws and starts the state afresh: no scissor, the
    // whole surface as its rectangle.
    void prepareForDraw(GLDrawContext& context, bool simpleDraw);
    bool bindForDraw(GLDrawContext& context);
    bool finishDraw(GLDrawContext& context);
    // The stage surface draws straight into the presented frame unless the display
    // context keeps the frame it draws into from one frame to the next.
    bool drawsToDisplayFrame() const;
    // The stage surface tells the display context what a frame draws into.
    void setFrameArea(const Zunder::SRECT* area);

    bool simple = true;

private:
    class State final : public RenderTargetState {
    public:
        explicit State(GLDrawTargetTexture& surface) : surface(surface) {}
        int32_t width() const override { return surface.width.get(); }
        int32_t height() const override { return surface.height.get(); }
        bool prepare(GLDrawContext& context, bool keepBuffers) override {
            surface.prepareForDraw(context, surface.simple);
            return true;
        }
        bool bind(GLDrawContext& context) override { return surface.bindForDraw(context); }
        bool finish(GLDrawContext& context) override { return surface.finishDraw(context); }
        bool drawsToDisplayFrame() const override { return surface.drawsToDisplayFrame(); }
        void setFrameArea(const Zunder::SRECT* area) override { surface.setFrameArea(area); }

        GLDrawTargetTexture& surface;
    };

    State state{*this};
};

}  // namespace render
