#pragma once
// A GL Context3D on a headless Mesa context. The plane's surface has no platform
// framebuffer there, so the back buffer is the backend's own render target as a
// framebuffer object of the configured size.

#include <memory>

#include "stage3d/gles/GLContext3D.h"
#include "stage3d/gles/GLRenderTarget.h"

namespace stage3d::gltest {

class MesaContext3D final : public GLContext3D {
public:
    using GLContext3D::GLContext3D;
    GLRenderTarget* backBuffer() const { return static_cast<GLRenderTarget*>(backBufferTarget()); }
};

}  // namespace stage3d::gltest
