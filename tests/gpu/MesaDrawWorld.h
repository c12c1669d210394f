#pragma once
// A drawing context over Mesa's software driver for the real-GL cases: a headless EGL
// context whose pbuffer is the default framebuffer, a GL context initialised over the
// driver's own entry points, and a render target of the pbuffer's size pushed on the
// drawing context. `ready` is false where no such context can be made; tests then skip.
// It also reads textures back through a framebuffer and reads uniforms of the program
// in use.

#include <EGL/egl.h>

#include <cstdint>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLTexture.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GLESVersionOverride.h"
#include "tests/gpu/HeadlessEGL.h"

namespace gputest {

// Mesa's driver with the shell's antialiasing, so that frames drawn on it take the
// samples the shell's frames take.
class MesaDrawGLContext : public FakeGLContext {
public:
    using FakeGLContext::FakeGLContext;
    GLProc procAddress(const char* name) override { return eglGetProcAddress(name); }
    bool applyPlatformCapabilities() override {
        applyShellAntialiasing();
        return true;
    }
};

template <typename F>
F mesaEntry(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

// Pixels read from GL (bytes R, G, B, A, rows bottom first) as ARGB words, rows top
// first.
inline std::vector<uint32_t> argbRowsTopFirst(const std::vector<uint8_t>& bytes, int32_t width,
                                              int32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &bytes[(size_t(height - 1 - y) * width + x) * 4];
            pixels[size_t(y) * width + x] =
                uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return pixels;
}

struct MesaDrawWorld {
    // `versionOverride` asks Mesa for that ES version ("2.0"); null takes its newest.
    explicit MesaDrawWorld(int32_t width = 4, int32_t height = 4, const char* versionOverride = nullptr)
        : override(versionOverride), egl(width, height), target(width, height) {
        ready = egl.ready() && egl.makeCurrent() && context.initialize(&scratch);
        if (!ready) return;
        drawContext = std::make_unique<render::GLDrawContext>(&context, nullptr);
        drawContext->initialize();
        drawContext->pushTarget(&target);
        context.gl().glViewport(0, 0, width, height);
    }
    ~MesaDrawWorld() {
        if (drawContext) drawContext->releaseGLResources();
        drawContext.reset();
    }
    const render::GLFunctions& gl() const { return context.gl(); }

    // The texture's storage as bytes R, G, B, A, rows bottom first; empty when the
    // texture cannot be a colour attachment.
    std::vector<uint8_t> readTexture(GLuint texture, int32_t width, int32_t height) {
        auto genFramebuffers = mesaEntry<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        auto deleteFramebuffers = mesaEntry<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
        auto attach = mesaEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
        auto status = mesaEntry<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> pixels;
        if (status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) pixels = readPixels(0, 0, width, height);
        gl().glBindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return pixels;
    }
    std::vector<uint8_t> readPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        mesaEntry<PFNGLREADPIXELSPROC>("glReadPixels")(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                                                       pixels.data());
        return pixels;
    }
    // The values of a float uniform (up to 16) of the program in use; empty when it has
    // no such uniform.
    std::vector<float> uniform(const char* name, size_t count) {
        GLint program = 0;
        gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        const GLint location = gl().glGetUniformLocation(GLuint(program), name);
        if (location < 0) return {};
        std::vector<float> values(16);
        mesaEntry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(GLuint(program), location, values.data());
        values.resize(count);
        return values;
    }
    // Draws the unit square through the program in use (positions at location 0).
    void drawUnitSquare(float x0, float y0, float x1, float y1) {
        const GLfloat square[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        mesaEntry<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer")(0, 2, GL_FLOAT, GL_FALSE, 0, square);
        mesaEntry<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray")(0);
        mesaEntry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLE_STRIP, 0, 4);
        gl().glDisableVertexAttribArray(0);
    }

    GLESVersionOverride override;
    HeadlessEGL egl;
    FakeConfigOwner owner;
    MesaDrawGLContext context{&owner, nullptr};
    render::DisplayConfig scratch;
    FixedRenderTarget target;
    std::unique_ptr<render::GLDrawContext> drawContext;
    bool ready = false;
};

}  // namespace gputest
