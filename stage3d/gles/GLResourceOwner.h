#pragma once
// What the GL textures and render targets of a Context3D use of their context: its
// core, the plane's surface and GL entry points, what it learnt of the device, and the
// entries of its GL state cache that they write when they bind GL objects themselves.
// The GL backend implements it; a resource reaches it only while it has an owner
// (`Resource3D::context` not null).
//
// Cache rule: whoever binds a texture on unit 0 for its own work zeroes unit 0's entry,
// whoever binds a framebuffer records it, and whoever changes the viewport or scissor
// behind the backend's back invalidates them, so that the next draw sets them again.

#include <cstdint>

#include "stage3d/gles/GPUContextScope.h"

namespace render {
struct GLFunctions;
class Stage3DSurface;
}  // namespace render

namespace stage3d {

class Context3DCore;
struct GLDeviceCapabilities;

class GLResourceOwner {
public:
    static constexpr uint32_t kTextureUnits = 32;

    virtual ~GLResourceOwner() = default;

    // The core the resources register with; its address is also the context's GL user
    // in the lock record.
    virtual Context3DCore* core() = 0;
    virtual render::Stage3DSurface* surface() = 0;
    virtual const render::GLFunctions& gl() = 0;
    virtual const GLDeviceCapabilities& device() = 0;

    // ---- the GL state cache
    // The resource id bound on a texture unit (0..31).
    virtual uint32_t cachedUnitTexture(uint32_t unit) = 0;
    virtual void setCachedUnitTexture(uint32_t unit, uint32_t resourceId) = 0;
    // The bound framebuffer's GL name, 0 for the platform framebuffer.
    virtual uint32_t cachedFramebuffer() = 0;
    virtual void setCachedFramebuffer(uint32_t name) = 0;
    virtual void invalidateViewport() = 0;
    virtual void invalidateScissor() = 0;
    virtual void setCachedScissorBox(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // A render target cleared depth and stencil with every colour channel, depth and
    // stencil bit writable: the cache takes those masks.
    virtual void noteFullWriteMasks() = 0;
};

// The scope of a context's GL work beside its commands (storage, uploads, releases): it
// records the context's work and keeps the context recorded between its own commands.
class ContextWorkScope : public GPUContextScope {
public:
    explicit ContextWorkScope(GLResourceOwner& owner)
        : GPUContextScope(owner.surface(), GPUUser::Context3DWork, owner.core(), GPUUser::Context3DCommand,
                          owner.core()) {}
};

// Whether GL reports no error now. Every error flag that is set is read (a bounded
// number of times, since a lost context may answer the same error forever), so that
// none is left for the next caller.
bool noGLError(const render::GLFunctions& gl);

}  // namespace stage3d
