#pragma once
// A drawing context of a display context over Mesa and an offscreen surface with depth
// and stencil of a given size to draw frames into, read back as ARGB words; or, for a
// derived world, the surface as the shell's stage: the screen's target with the samples
// of an anti-alias scale. `ready` is false where no such context can be made; tests then
// skip.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/TestDisplayContext.h"

namespace gputest {

struct MesaLayerWorld {
    // `versionOverride` asks Mesa for that ES version ("2.0"); null takes its newest.
    MesaLayerWorld(int32_t width, int32_t height, const char* versionOverride = nullptr)
        : MesaLayerWorld(width, height, versionOverride, 0) {}
    ~MesaLayerWorld() {
        if (!context) return;
        screen.reset();
        context->releaseGLResources();
        context.reset();
    }
    const render::GLFunctions& gl() { return display->getGLContext()->gl(); }

    // The surface's result as ARGB words, row 0 at the top (the y-down rows the drawing
    // context takes).
    std::vector<uint32_t> read() {
        render::GLRenderTarget& target = screen->renderTarget;
        if (target.isScreen && target.renderbuffers[render::GLRenderTarget::kMultisampleColor] != 0) {
            // Resolved into the pbuffer, whose rows GL gives bottom first.
            gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
            std::vector<uint8_t> bytes(size_t(width) * height * 4);
            gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
            mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                                           bytes.data());
            display->invalidateStateCache();
            return argbRowsTopFirst(bytes, width, height);
        }
        const GLuint texture = target.textures[target.textureCount - 1];
        GLuint framebuffer = 0;
        gl().glGenFramebuffers(1, &framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                                       bytes.data());
        gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl().glDeleteFramebuffers(1, &framebuffer);
        display->invalidateStateCache();
        return argbRowsTopFirst(bytes, width, height);
    }

    int32_t width, height;
    GLESVersionOverride override;
    TestDisplayView view;
    HeadlessEGL egl;
    std::unique_ptr<TestGLES2Display> display;
    std::unique_ptr<render::GLDrawContext> context;
    std::unique_ptr<render::GLLayerSurface> screen;
    bool ready = false;

protected:
    // With `antialiasScale`, the surface is drawn as the shell's stage is: the screen's
    // target over a pbuffer of its size, at the quality of that anti-alias scale, with
    // the samples the screen has there, resolved into the pbuffer.
    MesaLayerWorld(int32_t width, int32_t height, const char* versionOverride, int32_t antialiasScale)
        : width(width),
          height(height),
          override(versionOverride),
          egl(antialiasScale ? width : 8, antialiasScale ? height : 8) {
        view.mesa = true;
        if (antialiasScale) view.aaScale = antialiasScale;
        if (!egl.ready() || !egl.makeCurrent()) return;
        display = std::make_unique<TestGLES2Display>(&view, 8, 8);
        if (!display->getGLContext()) return;
        context = std::make_unique<render::GLDrawContext>(display->getGLContext(), display.get());
        context->initialize();
        screen = std::make_unique<render::GLLayerSurface>(display.get(), 0);
        if (antialiasScale) {
            screen->renderTarget.setScreenSize(width, height);
            display->setAntialiasLevel(uint32_t(antialiasScale), false);
            screen->renderTarget.setQuality(int32_t(display->aaLevelRequested));
        } else {
            screen->renderTarget.setOffscreenSize(width, height);
        }
        ready = true;
    }
};

}  // namespace gputest
