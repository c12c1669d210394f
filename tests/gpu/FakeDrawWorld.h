#pragma once
// A drawing context over the recording driver (`FakeGLDriver`): the GL context
// initialised over it, the drawing context's format table built, and a render target
// of 4 x 4 pixels pushed. Also the fixed-size render target the Mesa cases push.

#include <cstdint>

#include "render/gpu/draw/GLDrawContext.h"
#include "tests/gpu/FakeGLDriver.h"

namespace gputest {

class FixedRenderTarget : public render::RenderTargetState {
public:
    FixedRenderTarget(int32_t width, int32_t height) : m_width(width), m_height(height) { resetRect(); }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }

private:
    int32_t m_width;
    int32_t m_height;
};

struct FakeDrawWorld {
    FakeDrawWorld() {
        initialized = glContext.initialize(&scratch);
        context.initialize();
        context.pushTarget(&target);
    }
    FakeGLDriver driver;
    FakeConfigOwner owner;
    FakeGLContext glContext{&owner, &driver};
    render::DisplayConfig scratch;
    bool initialized = false;
    render::GLDrawContext context{&glContext, nullptr};
    FixedRenderTarget target{4, 4};
};

}  // namespace gputest
