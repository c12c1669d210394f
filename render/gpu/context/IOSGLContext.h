#pragma once
// The GL context of the stage view: the player's EAGL context and the stage layer it
// presents into. The layer gives the on-screen colour renderbuffer its storage; with a
// sample count of 1 or more the frame is drawn into a multisampled framebuffer of the
// layer's size and resolved into that renderbuffer at present. Depth and stencil are
// discarded before presenting where the driver can.
//
// A sample-count request waits for the next successful present: the frame drawn with
// the old count is presented first, then the surfaces are rebuilt and the screen target
// takes the new colour renderbuffer. `storageAttached` is set when the layer's storage
// was given to the renderbuffer and is taken by `setScreenTarget`, which then forces the
// target to attach again.
//
// Entry points come from the player's driver; names with the APPLE suffix (the
// multisample storage and resolve of older drivers) answer null unless a table of them
// is installed (`appleEntryPoint`), as tests do.

#include <cstdint>

#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/GLContext.h"

namespace render {

class GLRenderTarget;

class IOSGLContext : public GLContext {
public:
    static constexpr uint32_t kPixelFormatCount = 32;
    static constexpr uint32_t kSurfaceCount = 3;

    IOSGLContext(GLContextOwner* owner, EAGLScreenHost* player);
    ~IOSGLContext() override = default;

    bool shutdown() override { return false; }
    const uint32_t* pixelFormats(uint32_t surface, uint32_t* count) override;
    bool setPixelFormat(uint32_t surface, uint32_t index) override;
    bool createSurfaces() override;
    void destroySurfaces() override;
    bool makeCurrent() override;
    bool queryA() override { return true; }
    bool setScreenTarget(GLRenderTarget* target) override;
    void requestSampleCount(int32_t count) override {
        requestedSampleCount = count;
        sampleCountChangePending = 1;
    }
    bool queryB() override { return true; }
    bool present() override;
    bool drawableSize(int32_t* width, int32_t* height) override;
    bool querySurfaceOption(uint8_t*) override { return false; }
    bool queryD() override { return false; }
    bool attachToView() override;
    bool applyPlatformCapabilities() override;
    GLProc procAddress(const char* name) override;

    // The colour format and retained backing the layer gets for a format index.
    static host::EAGLDrawableProperties drawablePropertiesOf(uint32_t index);

    EAGLScreenHost* player;
    int32_t pixelFormatIndex[kSurfaceCount] = {-1, -1, -1};
    host::EAGLContext* eaglContext = nullptr;
    host::CAEAGLLayer* layer = nullptr;
    uint8_t storageDirty = 0;
    GLuint colorRenderbuffer = 0;
    GLRenderTarget* screenTarget = nullptr;
    int32_t sampleCount = 0;
    int32_t requestedSampleCount = 0;
    uint8_t sampleCountChangePending = 0;
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    GLuint msaaFramebuffer = 0;
    GLuint resolveFramebuffer = 0;
    GLuint msaaColorRenderbuffer = 0;
    GLuint msaaDepthStencilRenderbuffer = 0;
    uint8_t storageAttached = 0;
    uint8_t discardOnPresent = 0;

    // The optional APPLE entry points, by name; null answers null for all of them.
    GLProc (*appleEntryPoint)(const char* name) = nullptr;

private:
    // Gives `colorRenderbuffer` the layer's storage, or none with a null drawable,
    // keeping the caller's renderbuffer binding.
    bool setLayerStorage(const host::EAGLDrawable* drawable);
    GLuint screenColorRenderbuffer() const {
        return sampleCount >= 1 ? msaaColorRenderbuffer : colorRenderbuffer;
    }
    GLint boundRenderbuffer() const;
};

}  // namespace render
