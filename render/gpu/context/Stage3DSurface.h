#pragma once
// The GL side of a Stage3D plane as its Context3D and render targets see it: the shared
// GL context of the stage view, reached through the plane. A plane that is lost, or that
// has no Context3D registered, refuses `makeCurrent`; `makeCurrent` with `changed` also
// tells the display renderer that its own cached GL state is stale.

#include <cstdint>

namespace stage3d {
class Context3DCore;
}

namespace render {

class Canvas;
class DisplayGPULock;

class Stage3DSurface {
public:
    virtual ~Stage3DSurface() = default;

    virtual bool isValid() = 0;
    virtual void release() = 0;
    // Called before a render target deletes its GL objects.
    virtual bool ensureReady() = 0;
    virtual bool makeCurrent(bool changed) = 0;
    virtual void done() = 0;
    // A GL texture target, GL_TEXTURE_2D for every plane.
    virtual uint32_t textureTarget() = 0;
    virtual bool needsPowerOfTwo() = 0;
    virtual bool hasExtension(const char* name) = 0;
    // The major version of the shared context's OpenGL ES.
    virtual uint32_t glMajorVersion() = 0;
    // The lock every user of the shared GL context holds while it uses GL.
    virtual DisplayGPULock* gpuLock() = 0;
    // Where the plane's part lies in the platform framebuffer, in pixels from its
    // bottom-left corner.
    virtual int32_t originX() { return 0; }
    virtual int32_t originY() { return 0; }

    // ---- the back buffer as the plane's part of the platform framebuffer
    // Without one the back buffer is a framebuffer object of its own.
    virtual bool hasPlatformFramebuffer() { return false; }
    virtual bool configurePlatformBackBuffer(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*antiAlias*/,
                                             bool /*depthAndStencil*/) {
        return false;
    }
    virtual void setPlatformSamples(uint32_t /*antiAlias*/) {}
    virtual bool bindPlatformFramebuffer() { return false; }
    // The plane's height in the platform framebuffer.
    virtual uint32_t height() { return 0; }
    // The platform drawable's size, which a multisampled read-back resolves whole.
    virtual uint32_t drawableWidth() { return 0; }
    virtual uint32_t drawableHeight() { return 0; }
    // The plane lost its GL resources; its Context3D disposes itself after a present.
    virtual bool isLost() { return false; }
    // Puts the Context3D's back buffer on the view; false when the plane does not
    // present it itself (the Stage3D then reads it back into a bitmap).
    virtual bool present() { return false; }
    // Whether the back buffer may be read into this canvas now.
    virtual bool readBackAllowed(Canvas& /*canvas*/) { return true; }
    // The Context3D that draws into the plane, from its construction to its destruction.
    virtual void registerContext(stage3d::Context3DCore*) {}
    virtual void unregisterContext(stage3d::Context3DCore*) {}
};

}  // namespace render
