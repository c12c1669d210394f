#pragma once
// Display contexts for the canvas-texture and quad-program cases: one over the
// recording driver, one over Mesa (a headless EGL pbuffer as the drawable), each with
// the render kind the case asks for and, for the GPU mode, a drawing context as its
// render interface.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/programs/QuadProgramCache.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/TestDisplayContext.h"

namespace gputest {

class CanvasTextureDisplay final : public render::GLES2DisplayContext {
public:
    CanvasTextureDisplay(render::DisplayContextView* view, int32_t width, int32_t height, uint32_t renderKind)
        : GLES2DisplayContext(view, width, height), renderKind(renderKind) {}
    render::Canvas* getCanvas() override { return nullptr; }
    uint32_t getRenderKind() override { return renderKind; }
    bool resize(int32_t, int32_t, int32_t, int32_t) override { return false; }
    render::GLDrawContext* gpuRenderInterface() override { return drawContext.get(); }

    uint32_t renderKind;
    std::unique_ptr<render::GLDrawContext> drawContext;

protected:
    void beginPresentedFrame() override {}
    void finishPresentedFrame() override {}
};

// Over the recording driver; the largest surface is 2048.
struct FakeCanvasTextureWorld {
    explicit FakeCanvasTextureWorld(uint32_t renderKind = render::kDirectRender) {
        display = std::make_unique<CanvasTextureDisplay>(&view, 64, 64, renderKind);
        context()->maxSurfaceSize = 2048;
    }
    render::GLContext* context() { return display->getGLContext(); }
    // Gives the display a render interface: the GPU mode.
    void enterGPUMode() {
        display->renderKind = render::kGPURender;
        display->drawContext = std::make_unique<render::GLDrawContext>(context(), display.get());
    }
    size_t callsSince(size_t start, const std::string& name) const {
        size_t count = 0;
        for (size_t i = start; i < driver.calls.size(); ++i) count += driver.calls[i].name == name;
        return count;
    }

    FakeGLDriver driver;
    TestDisplayView view;
    std::unique_ptr<CanvasTextureDisplay> display;
};

// Over Mesa with a pbuffer of width x height as the drawable; `ready` is false where no
// context can be made (the cases then skip).
struct MesaCanvasTextureWorld {
    MesaCanvasTextureWorld(int32_t width, int32_t height, uint32_t renderKind = render::kDirectRender,
                           const char* versionOverride = nullptr)
        : override(versionOverride), egl(width, height), width(width), height(height) {
        view.mesa = true;
        if (!egl.ready() || !egl.makeCurrent()) return;
        display = std::make_unique<CanvasTextureDisplay>(&view, width, height, renderKind);
        ready = display->getGLContext() != nullptr;
        if (ready && renderKind == render::kGPURender) {
            display->drawContext = std::make_unique<render::GLDrawContext>(context(), display.get());
            display->drawContext->initialize();
        }
    }
    ~MesaCanvasTextureWorld() {
        if (display && display->drawContext) display->drawContext->releaseGLResources();
    }
    render::GLContext* context() { return display->getGLContext(); }
    const render::GLFunctions& gl() { return context()->gl(); }

    // Clears the drawable to the colour (bytes R, G, B, A).
    void clearDrawable(const uint8_t rgba[4]) {
        display->invalidateStateCache();
        display->bindFramebuffer(0);
        gl().glDisable(GL_SCISSOR_TEST);
        gl().glViewport(0, 0, width, height);
        gl().glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT);
    }
    // Draws the texture bound to unit 0 over the drawable's top-left w x h pixels (y down)
    // through the quad program `kind`; texture coordinates span w x h texels of storage
    // allocW x allocH.
    bool drawTexture(int32_t kind, int32_t w, int32_t h, uint32_t allocW, uint32_t allocH, uint32_t blend) {
        const float proj[4] = {2.0f / float(width), -2.0f / float(height), -1.0f, 1.0f};
        render::QuadVertex quad[4];
        render::makeQuad(quad, 0, 0, float(w), float(h), 0, 0, float(w) / float(allocW),
                         float(h) / float(allocH));
        gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return display->quadPrograms().drawQuad(proj, quad, nullptr, blend, kind, 0);
    }
    // The drawable's pixels as bytes R, G, B, A, rows top first (y down).
    std::vector<uint8_t> readDrawable() {
        std::vector<uint8_t> bottomFirst(size_t(width) * height * 4);
        display->bindFramebuffer(0);
        gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl().glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
        std::vector<uint8_t> topFirst(bottomFirst.size());
        const size_t row = size_t(width) * 4;
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(&bottomFirst[size_t(height - 1 - y) * row], row, &topFirst[size_t(y) * row]);
        return topFirst;
    }

    GLESVersionOverride override;
    TestDisplayView view;
    HeadlessEGL egl;
    int32_t width, height;
    std::unique_ptr<CanvasTextureDisplay> display;
    bool ready = false;
};

}  // namespace gputest
