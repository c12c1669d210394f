#pragma once
// A GL Context3D whose back buffer is a framebuffer object of the caller's (colour, depth
// and stencil renderbuffers of the configured size), standing for the plane's part of
// the platform framebuffer on a headless Mesa context; everything else is the backend's.

#include <memory>

#include "stage3d/gles/GLContext3D.h"

namespace stage3d::gltest {

// The back buffer: a framebuffer object with RGBA8 colour and, when asked, a packed
// depth and stencil renderbuffer.
class MesaBackBuffer final : public RenderTarget3D {
public:
    explicit MesaBackBuffer(const Stage3DGLFunctions& gl) : gl(gl) {}
    ~MesaBackBuffer() override { deleteObjects(); }
    bool matches(const RenderTargetConfig& wanted, uint32_t, bool) const override {
        return framebuffer && wanted.width == config.width && wanted.height == config.height &&
               wanted.enableDepthAndStencil == config.enableDepthAndStencil;
    }
    bool configure(const RenderTargetConfig& wanted, uint32_t, bool) override {
        deleteObjects();
        config = wanted;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glGenRenderbuffers(2, renderbuffers);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(wanted.width), GLsizei(wanted.height));
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        if (wanted.enableDepthAndStencil) {
            gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(wanted.width),
                                     GLsizei(wanted.height));
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                         renderbuffers[1]);
        }
        return gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void attach(uint32_t, TextureCore*, uint32_t) override {}
    void detach(uint32_t) override {}

    void deleteObjects() {
        if (!framebuffer) return;
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(2, renderbuffers);
        framebuffer = 0;
    }

    const Stage3DGLFunctions& gl;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    RenderTargetConfig config;
};

class MesaContext3D final : public GLContext3D {
public:
    using GLContext3D::GLContext3D;
    std::unique_ptr<RenderTarget3D> createRenderTarget(bool backBuffer) override {
        if (!backBuffer) return nullptr;
        return std::make_unique<MesaBackBuffer>(gl());
    }
    void bindTargetForDrawing(RenderTarget3D* target) override {
        const GLuint framebuffer = static_cast<MesaBackBuffer*>(target)->framebuffer;
        if (stateCache().framebuffer == framebuffer) return;
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        stateCache().framebuffer = framebuffer;
    }
    MesaBackBuffer* backBuffer() const { return static_cast<MesaBackBuffer*>(backBufferTarget()); }
};

}  // namespace stage3d::gltest
