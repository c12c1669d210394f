#pragma once
// A display context of one render mode over a Mesa pbuffer of the stage size, its GL
// context telling that size as the drawable's, and the drawable read back.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/TestDisplayContext.h"

namespace gputest {

// `versionOverride` asks Mesa for that ES version ("2.0"), null for its newest; with
// `depthAndStencil` the drawable has depth and stencil buffers.
template <typename Display>
struct ModeDisplayWorld {
    ModeDisplayWorld(int32_t stageWidth, int32_t stageHeight, const char* versionOverride = nullptr,
                     bool depthAndStencil = false)
        : width(stageWidth),
          height(stageHeight),
          override(versionOverride),
          egl(width, height, depthAndStencil) {
        view.mesa = true;
        if (!egl.ready() || !egl.makeCurrent()) return;
        display = std::make_unique<Display>(&view, width, height, width, height);
        auto* context = dynamic_cast<FakeGLContext*>(display->getGLContext());
        if (!context) return;
        context->drawableWidth = width;
        context->drawableHeight = height;
        ready = display->initGL();
    }
    const render::GLFunctions& gl() { return display->getGLContext()->gl(); }

    // The drawable as ARGB words, row 0 at the top.
    std::vector<uint32_t> readDrawable() {
        display->bindFramebuffer(0);
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                                       bytes.data());
        return argbRowsTopFirst(bytes, width, height);
    }

    int32_t width, height;
    GLESVersionOverride override;
    TestDisplayView view;
    HeadlessEGL egl;
    std::unique_ptr<Display> display;
    bool ready = false;
};

}  // namespace gputest
